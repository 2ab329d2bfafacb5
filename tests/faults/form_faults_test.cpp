// A failed write at every write in turn under the forms: the company form's
// add, change and delete, and the category form's rename, whose cascade
// changes 150 companies. The user sees the form's failure message, the form
// stays open until Cancel, and the files on disk pass the integrity check and
// hold the old records exactly when the message was shown, the new ones
// otherwise.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "app/data_files.h"
#include "app/frame.h"
#include "forms/forms.h"
#include "runtime/files/driver.h"
#include "runtime/screen/accept.h"
#include "runtime/screen/keys.h"
#include "tests/faults/seed_files.h"
#include "tests/support/fault_vfs.h"
#include "tests/support/procedure_test.h"

namespace kemtest {
namespace {

namespace fs = std::filesystem;

constexpr int kCompanies = 200;

// What the message window said, as three texts to look for.
struct Message {
    const char* line1;
    const char* line2;
    const char* line3;  // its start; the code and text follow
};

struct FormCase {
    const char* name;
    // Fills the buffers as the browse would and sets the key code.
    std::function<void()> prepare;
    // The keys up to Ok.
    std::function<void(rt::ScriptedTerminal&)> keys;
    std::function<void()> form;
    // The messages a failure may show: the write failure, and for a
    // transaction also the failed commit reported as a failed write.
    std::vector<Message> failures;
};

void readCompany(const char* name) {
    rt::clear(KEMBATIN);
    KEM.COMPANYNAME = name;
    (void)FileDriver().get(KEMBATIN, KEM_COMPANY);
}

const FormCase kCases[] = {
    {"CompanyAdd",
     [] { rt::setKeyCode(rt::kInsertKey); },
     [](rt::ScriptedTerminal& t) { t.key(rt::kTabKey).type("Newcomer Ltd").key(rt::altKey('O')); },
     UpdateCompany,
     {{"Error attempting to ADD Record", "The file: Kembatin could not be updated", "Code:"}}},
    {"CompanyChange",
     [] {
         readCompany("Company 0100");
         rt::setKeyCode(rt::kEnterKey);
     },
     [](rt::ScriptedTerminal& t) {
         t.keys({rt::kTabKey, rt::kTabKey}).type("X").key(rt::altKey('O'));
     },
     UpdateCompany,
     {{"Error attempting to CHANGE Record", "The file: Kembatin could not be updated", "Code:"}}},
    {"CompanyDelete",
     [] {
         readCompany("Company 0100");
         rt::setKeyCode(rt::kDeleteKey);
     },
     [](rt::ScriptedTerminal& t) { t.key(rt::altKey('O')); },
     UpdateCompany,
     {{"Error attempting to DELETE Record", "The file: Kembatin could not be updated", "Code:"}}},
    {"CategoryRename",
     [] {
         CAT.CATAGORY = "OLD";
         (void)FileDriver().get(CATAGORY, CAT_CATAGORYKEY);
         rt::setKeyCode(rt::kEnterKey);
     },
     [](rt::ScriptedTerminal& t) {
         for (int i = 0; i < 25; ++i) t.key(rt::kDeleteKey);
         t.type("NEW").key(rt::altKey('O'));
     },
     UpdateCategory,
     {{"Unable to complete the transaction",
       "Error: ", "Files have been restored to original values"},
      {"Error attempting to CHANGE Record", "The file: catagory could not be updated", "Code:"}}},
};

void PrintTo(const FormCase& c, std::ostream* os) {
    *os << c.name;
}

class FormFaultTest : public ProcedureTest, public ::testing::WithParamInterface<FormCase> {
  protected:
    void SetUp() override {
        ProcedureTest::SetUp();
        seed_ = dir().file("seed");
        fs::create_directories(seed_);
        fs::current_path(seed_);
        {
            auto d = rt::makeSqliteDriver();
            seedDataFiles(*d, kCompanies);
        }
        fs::current_path(dir().path());
        vfs_.watch({"KEMBATIN.db", "CATAGORY.db", "CITYPOP.db", "kem-commit.db"});
    }
    void TearDown() override {
        closeDataFiles();
        fs::current_path(dir().path());
        ProcedureTest::TearDown();
    }

    static std::string state(const std::string& dir) {
        return tableDump(dir + "/KEMBATIN.db") + "--\n" + tableDump(dir + "/CATAGORY.db");
    }

    struct Outcome {
        int writes = 0;
        bool tripped = false;
        std::string seen;  // the screen at the wait after Ok, when there was one
    };

    // Runs the form in a fresh copy of the files with the fault at write
    // `nth` (0: none). After Ok the script looks at the screen and presses
    // Enter twice: the message's Ok, then Cancel, the one button a failure
    // leaves. A form that wrote and left consumes none of it.
    Outcome run(const std::string& dir, int nth) {
        closeDataFiles();
        copyDataFiles(seed_, dir);
        fs::current_path(dir);
        InitGlobals();
        for (const rt::FileDecl* f : {&KEMBATIN, &CATAGORY, &CITYPOP}) CheckOpen(FileDriver(), *f);
        const FormCase& c = GetParam();
        c.prepare();
        Outcome out;
        c.keys(term());
        seenTarget_ = &out.seen;
        term()
            .call([this](const rt::ScriptedTerminal& t) {
                if (!seenTarget_) return;
                for (int r = 0; r < t.rows(); ++r) *seenTarget_ += t.rowText(r) + "\n";
            })
            .key(rt::kEnterKey)
            .key(rt::kEnterKey);
        vfs_.arm(nth > 0 ? nth : 1 << 30, Fault::kFull);
        c.form();
        out.writes = vfs_.writes();
        out.tripped = vfs_.tripped();
        vfs_.disarm();
        // The form returned: with every step used after a failure, with the
        // three after Ok left over after a success.
        EXPECT_TRUE(term().stepsLeft() == 0 || term().stepsLeft() == 3)
            << term().stepsLeft() << " steps left";
        seenTarget_ = nullptr;
        // What a form that left at once did not need goes to two empty
        // messages.
        while (term().stepsLeft() > 0) ShowMessage();
        closeDataFiles();
        fs::current_path(this->dir().path());
        return out;
    }

    std::string seed_;
    std::string* seenTarget_ = nullptr;
    FaultVfs vfs_;
};

TEST_P(FormFaultTest, EveryWriteFailedInTurnIsReportedAndLeavesTheFilesWhole) {
    const std::string before = state(seed_);
    Outcome reference = run(dir().file("reference"), 0);
    ASSERT_TRUE(reference.seen.empty()) << reference.seen;
    ASSERT_GT(reference.writes, 0);
    const std::string after = state(dir().file("reference"));
    ASSERT_NE(before, after);

    int reported = 0;
    for (int nth = 1; nth <= reference.writes; ++nth) {
        SCOPED_TRACE("fault at write " + std::to_string(nth));
        const std::string run_dir = dir().file("run");
        Outcome o = run(run_dir, nth);
        for (const char* f : {"KEMBATIN.db", "CATAGORY.db"})
            EXPECT_EQ(integrityCheck(run_dir + "/" + f), "ok") << f;
        const std::string now = state(run_dir);
        if (o.seen.empty()) {
            EXPECT_EQ(now, after) << "no message, yet the change is not on disk";
            continue;
        }
        ++reported;
        bool known = false;
        for (const Message& m : GetParam().failures) {
            known = known || (o.seen.find(m.line1) != std::string::npos &&
                              o.seen.find(m.line2) != std::string::npos &&
                              o.seen.find(m.line3) != std::string::npos);
        }
        EXPECT_TRUE(known) << o.seen;
        EXPECT_EQ(now, before) << "a failure was shown, but the files changed\n" << o.seen;
        if (HasFailure()) break;
    }
    EXPECT_GT(reported, 0);
}

INSTANTIATE_TEST_SUITE_P(Forms, FormFaultTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kemtest
