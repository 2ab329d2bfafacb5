// A failed write at every write in turn, under each of the driver's writing
// operations: an add, a change, a delete and a transaction that renames a
// category in 150 companies and in its own file. Each run starts from the
// same files; the fault fails the Nth write SQLite makes to a data file, a
// journal or the super-journal, once (a passing fault) or from then on (a
// disk that stays full). Afterwards, through a connection of its own, each
// file passes the integrity check and holds either the state before the
// operation or the state after it: the old one exactly when the operation
// reported a failure. The same driver then does the operation again once the
// disk is sound, as the user pressing Ok again would.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/data_files.h"
#include "runtime/files/driver.h"
#include "tests/faults/seed_files.h"
#include "tests/support/fault_vfs.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kemtest::Fault;

constexpr int kCompanies = 200;

rt::Status findCompany(rt::Driver& d, const char* name) {
    rt::clear(KEMBATIN);
    KEM.COMPANYNAME = name;
    return d.get(KEMBATIN, KEM_COMPANY);
}

rt::Status addCompany(rt::Driver& d) {
    rt::clear(KEMBATIN);
    KEM.COMPANYNAME = "Newcomer Ltd";
    KEM.VENDORTYPE = "OTHER";
    KEM_COMMENTS = "A comment that must arrive with its record or not at all.";
    return d.add(KEMBATIN);
}

rt::Status changeCompany(rt::Driver& d) {
    if (rt::Status s = findCompany(d, "Company 0100"); !s) return s;
    KEM.CONTACT = "Someone Else";
    KEM_COMMENTS = "Changed together with the contact.";
    return d.put(KEMBATIN);
}

rt::Status deleteCompany(rt::Driver& d) {
    if (rt::Status s = findCompany(d, "Company 0100"); !s) return s;
    return d.remove(KEMBATIN);
}

// The category OLD becomes NEW in every company and in CATAGORY, in one
// transaction; any failure rolls the whole of it back.
rt::Status renameCategory(rt::Driver& d) {
    rt::Transaction tx(d);
    const rt::FileDecl* files[] = {&CATAGORY, &KEMBATIN};
    if (rt::Status s = tx.begin(files, 2); !s) return s;
    const std::uint32_t n = d.records(KEMBATIN);
    for (std::uint32_t rn = 1; rn <= n; ++rn) {
        if (rt::Status s = d.getByPointer(KEMBATIN, rn); !s) return s;
        if (KEM.VENDORTYPE == "OLD") {
            KEM.VENDORTYPE = "NEW";
            if (rt::Status s = d.put(KEMBATIN); !s) return s;
        }
    }
    CAT.CATAGORY = "OLD";
    if (rt::Status s = d.get(CATAGORY, CAT_CATAGORYKEY); !s) return s;
    CAT.CATAGORY = "NEW";
    if (rt::Status s = d.put(CATAGORY); !s) return s;
    return tx.commit();
}

struct Case {
    const char* name;
    rt::Status (*operation)(rt::Driver&);
    Fault fault;
    bool sticky;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    return std::string(info.param.name) +
           (info.param.fault == Fault::kFull ? "_DiskFull" : "_IoError") +
           (info.param.sticky ? "_FromThenOn" : "_Once");
}

class DriverFaultTest : public ::testing::TestWithParam<Case> {
  protected:
    void SetUp() override {
        seed_ = dir_.file("seed");
        fs::create_directories(seed_);
        fs::current_path(seed_);
        {
            auto d = rt::makeSqliteDriver();
            kemtest::seedDataFiles(*d, kCompanies);
        }
        fs::current_path(dir_.path());
        vfs_.watch({"KEMBATIN.db", "CATAGORY.db", "CITYPOP.db", "kem-commit.db"});
    }

    // Both files' records, read from outside the program.
    static std::string state(const std::string& dir) {
        return kemtest::tableDump(dir + "/KEMBATIN.db") + "--\n" +
               kemtest::tableDump(dir + "/CATAGORY.db");
    }

    struct Outcome {
        rt::Status status;
        bool tripped = false;
        int writes = 0;
        int pending = 0;  // the pending error right after the operation
        std::string what;
        rt::Status retry;
        // Left in the folder right after the operation.
        std::string superJournals;
        bool journals = false;
    };

    // One run in a fresh copy of the seed: the fault armed at write `nth`
    // (0: none) while the operation runs, then, when it failed, the same
    // driver tries once more on a sound disk when `retry` is set.
    Outcome run(const std::string& dir, int nth, bool retry) {
        kemtest::copyDataFiles(seed_, dir);
        fs::current_path(dir);
        Outcome out;
        {
            auto d = rt::makeSqliteDriver();
            for (const rt::FileDecl* f : {&KEMBATIN, &CATAGORY}) {
                rt::Status s = d->open(*f);
                EXPECT_TRUE(s.ok()) << s.text;
            }
            if (nth > 0)
                vfs_.arm(nth, GetParam().fault, GetParam().sticky);
            else
                vfs_.arm(1 << 30, GetParam().fault);
            out.status = GetParam().operation(*d);
            out.pending = rt::errorCode();
            out.tripped = vfs_.tripped();
            out.writes = vfs_.writes();
            out.what = vfs_.failedWhat();
            vfs_.disarm();
            for (const auto& e : fs::directory_iterator(dir)) {
                const std::string n = e.path().filename().string();
                if (n.find("-mj") != std::string::npos) out.superJournals += n + " ";
                if (n.find("-journal") != std::string::npos) out.journals = true;
            }
            if (retry && !out.status.ok()) out.retry = GetParam().operation(*d);
        }
        fs::current_path(dir_.path());
        return out;
    }

    kemtest::TempDir dir_;
    std::string seed_;
    kemtest::FaultVfs vfs_;
};

TEST_P(DriverFaultTest, EveryWriteFailedInTurnLeavesTheOldOrTheNewStateWhole) {
    const std::string before = state(seed_);
    Outcome reference = run(dir_.file("reference"), 0, false);
    ASSERT_TRUE(reference.status.ok()) << reference.status.text;
    ASSERT_GT(reference.writes, 0);
    const std::string after = state(dir_.file("reference"));
    ASSERT_NE(before, after);

    int failures = 0;
    for (int nth = 1; nth <= reference.writes; ++nth) {
        SCOPED_TRACE("fault at write " + std::to_string(nth));
        const std::string dir = dir_.file("run");
        Outcome o = run(dir, nth, false);
        SCOPED_TRACE("failed: " + o.what + ", status " + std::to_string(o.status.code) + " " +
                     o.status.text);
        for (const char* f : {"KEMBATIN.db", "CATAGORY.db"})
            EXPECT_EQ(kemtest::integrityCheck(dir + "/" + f), "ok") << f;
        const std::string now = state(dir);
        if (o.status.ok()) {
            EXPECT_EQ(now, after) << "reported success, but the files do not hold the change";
        } else {
            ++failures;
            EXPECT_NE(o.status.text, "");
            // A transaction's rollback is an operation of its own and leaves
            // its own outcome pending: there the returned status tells.
            if (GetParam().operation != renameCategory) {
                EXPECT_EQ(o.pending, o.status.code) << "the pending error is the failure";
            }
            EXPECT_EQ(now, before) << "reported a failure, but the files changed";
            // A super-journal stays only while a journal it may name is
            // still to be rolled back (a disk that stays full).
            if (!o.journals) {
                EXPECT_EQ(o.superJournals, "") << "left behind by the rollback";
            }
        }

        // The same driver, once the disk is sound again, does it all.
        const std::string again = dir_.file("again");
        Outcome r = run(again, nth, true);
        if (!r.status.ok()) {
            EXPECT_TRUE(r.retry.ok()) << "retry: " << r.retry.text;
        }
        EXPECT_EQ(kemtest::integrityCheck(again + "/KEMBATIN.db"), "ok");
        EXPECT_EQ(state(again), after) << "after the retry";
        if (HasFailure()) break;  // one faulty write tells enough
    }
    // A fault at the first write can only fail the operation.
    EXPECT_GT(failures, 0);
}

INSTANTIATE_TEST_SUITE_P(Writes, DriverFaultTest,
                         ::testing::Values(Case{"Add", addCompany, Fault::kFull, false},
                                           Case{"Add", addCompany, Fault::kIoError, true},
                                           Case{"Change", changeCompany, Fault::kFull, false},
                                           Case{"Change", changeCompany, Fault::kIoError, true},
                                           Case{"Delete", deleteCompany, Fault::kFull, false},
                                           Case{"Delete", deleteCompany, Fault::kIoError, true},
                                           Case{"Cascade", renameCategory, Fault::kFull, false},
                                           Case{"Cascade", renameCategory, Fault::kFull, true},
                                           Case{"Cascade", renameCategory, Fault::kIoError, false}),
                         caseName);

}  // namespace
