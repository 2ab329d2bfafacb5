// A failed write says why: the company form's failure message ends with the
// cause in plain words, whole on its 45-character line, and two different
// causes (a full disk, a failing disk, a lock another program holds) read
// differently.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>

#include "app/data_files.h"
#include "app/frame.h"
#include "forms/forms.h"
#include "runtime/screen/accept.h"
#include "runtime/screen/keys.h"
#include "tests/faults/seed_files.h"
#include "tests/support/fault_vfs.h"
#include "tests/support/procedure_test.h"

namespace kemtest {
namespace {

namespace fs = std::filesystem;

// Line 3 of the message window as it stands on the 80 x 25 screen.
std::string messageLine3(const rt::ScriptedTerminal& t) {
    std::string s = t.text(12, 17, 45);
    std::size_t b = s.find_first_not_of(' ');
    return b == std::string::npos ? "" : s.substr(b, s.find_last_not_of(' ') - b + 1);
}

struct Case {
    const char* name;
    std::function<void(FaultVfs&, sqlite3*)> fault;
    const char* line3;
};

class WriteCauseTest : public ProcedureTest {
  protected:
    void SetUp() override {
        ProcedureTest::SetUp();
        auto d = rt::makeSqliteDriver();
        seedDataFiles(*d, 3);
    }
    void TearDown() override {
        closeDataFiles();
        ProcedureTest::TearDown();
    }
};

TEST_F(WriteCauseTest, TheFailedAddEndsWithItsCause) {
    const Case cases[] = {
        {"a full disk",
         [](FaultVfs& vfs, sqlite3*) { vfs.arm(1, Fault::kFull, true); },
         "Code:90: disk full"},
        {"a failing disk",
         [](FaultVfs& vfs, sqlite3*) { vfs.arm(1, Fault::kIoError, true); },
         "Code:90: I/O error"},
        {"another program's lock",
         [](FaultVfs&, sqlite3* other) {
             ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr),
                       SQLITE_OK);
         },
         "Code:32: locked by another program"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FaultVfs vfs;
        vfs.watch({"KEMBATIN.db"});
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open("KEMBATIN.db", &other), SQLITE_OK);
        InitGlobals();
        for (const rt::FileDecl* f : {&KEMBATIN, &CATAGORY, &CITYPOP})
            CheckOpen(FileDriver(), *f);

        std::string seen;
        term()
            .key(rt::kTabKey)
            .type("Newcomer Ltd")
            .key(rt::altKey('O'))
            .call([&](const rt::ScriptedTerminal& t) { seen = messageLine3(t); })
            .key(rt::kEnterKey)   // the message's Ok
            .key(rt::kEnterKey);  // Cancel, the one button left
        c.fault(vfs, other);
        rt::setKeyCode(rt::kInsertKey);
        UpdateCompany();
        vfs.disarm();
        sqlite3_close(other);
        EXPECT_EQ(seen, c.line3);
        EXPECT_EQ(term().stepsLeft(), 0u);
        closeDataFiles();
    }
}

}  // namespace
}  // namespace kemtest
