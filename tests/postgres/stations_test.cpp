// Stations sharing one data set for writing, each a real process, on the
// files of one folder and on a PostgreSQL server: what another station
// commits shows on a list and a form without a key, a stale change is
// refused naming what the other station changed, no company is saved with a
// category another station deleted, and many stations at once lose no
// committed change.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/data_files.h"
#include "app/frame.h"
#include "browse/browses.h"
#include "forms/forms.h"
#include "runtime/files/driver.h"
#include "runtime/files/postgres/postgres_driver.h"
#include "runtime/screen/accept.h"
#include "runtime/screen/keys.h"
#include "tests/browse/browse_test_util.h"
#include "tests/support/procedure_test.h"

extern char** environ;

namespace kemtest {
namespace {

const std::string kStation = std::string(KEM_BINARY_DIR) + "/tests/kem_station";

// The data set the stations share: "." (the test's folder) or a server's URI.
std::string dataSet = ".";

pid_t startStation(const std::vector<std::string>& args) {
    std::vector<std::string> all{kStation, dataSet};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, kStation.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

int waitStation(pid_t pid) {
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Another station does one thing and ends: its exit code. A server's notice
// of the commit reaches this station a moment after.
int station(const std::vector<std::string>& args) {
    const int rc = waitStation(startStation(args));
    if (dataSet != ".") std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return rc;
}

std::string serverUri() {
    const char* dir = std::getenv("KEM_PG_DIR");
    std::ifstream in(std::string(dir ? dir : "") + "/uri");
    std::string uri;
    std::getline(in, uri);
    return uri;
}

enum class Engine { kFiles, kServer };

class SharedStationsTest : public ProcedureTest, public ::testing::WithParamInterface<Engine> {
  protected:
    void SetUp() override {
        ProcedureTest::SetUp();
        dataSet = ".";
        if (GetParam() == Engine::kServer) {
            const std::string uri = serverUri();
            ASSERT_FALSE(uri.empty()) << "no test server: KEM_PG_DIR/uri is missing";
            static int n = 0;
            schema_ = "stations_" + std::to_string(getpid()) + "_" + std::to_string(++n);
            setenv("KEMBATIN_SCHEMA", schema_.c_str(), 1);
            UseServerDataSet(uri);
            dataSet = uri;
        }
        ShareDataFiles(true);
    }
    void TearDown() override {
        ShareDataFiles(false);
        ProcedureTest::TearDown();
        if (GetParam() == Engine::kServer) {
            UseServerDataSet("");
            std::string cmd = "psql -q '" + dataSet + "' -c 'DROP SCHEMA IF EXISTS \"" + schema_ +
                              "\" CASCADE' >/dev/null 2>&1";
            (void)std::system(cmd.c_str());
            unsetenv("KEMBATIN_SCHEMA");
            dataSet = ".";
        }
    }
    std::string schema_;
};

TEST_P(SharedStationsTest, AListShowsAnotherStationsCommitWithoutAKey) {
    AddCompany("Acme Bolt");
    AddCompany("Zed Nut");
    term()
        .key(rt::kDownKey)  // the highlight onto the list, on Acme Bolt
        .expectContains("Zed Nut")
        .call([](rt::ScriptedTerminal&) {
            EXPECT_EQ(station({"add", "Middle Co"}), 0);
            EXPECT_EQ(station({"delete", "Acme Bolt"}), 0);
        })
        .idle()
        .expectContains("Middle Co")
        .expectAbsent("Acme Bolt")
        // The highlight moved on to the next company in order.
        .expectThat("Middle Co highlighted",
                    [](const rt::ScriptedTerminal& t) {
                        int row, col;
                        return t.find("Middle Co", row, col) && t.attr(row, col) != t.attr(row + 1, col);
                    })
        .key(rt::kEscKey);
    BrowseByCompany();
    term().finish();
}

TEST_P(SharedStationsTest, AListNarrowedByFindFollowsAnotherStationsCommits) {
    AddCompany("Acme Bolt");
    AddCompany("Bolt & Nut Co");
    AddCompany("Zed Widgets", "Ann");
    term()
        .key(rt::ctrlKey('F'))
        .expectContains("Find:")
        .type("bolt")
        .key(rt::kEnterKey)
        .expectContains("2 companies hold every word")
        .expectContains("Acme Bolt")
        .expectAbsent("Zed Widgets")
        .call([](rt::ScriptedTerminal&) {
            EXPECT_EQ(station({"add", "Boltworks"}), 0);
            EXPECT_EQ(station({"add", "Other Co"}), 0);
            EXPECT_EQ(station({"delete", "Acme Bolt"}), 0);
            EXPECT_EQ(station({"contact", "Zed Widgets", "Bolton"}), 0);
        })
        .idle()
        .expectContains("Boltworks")
        .expectContains("Zed Widgets")
        .expectContains("Bolt & Nut Co")
        .expectAbsent("Acme Bolt")
        .expectAbsent("Other Co")
        .expectContains("3 companies hold every word")
        .call([](rt::ScriptedTerminal&) {
            EXPECT_EQ(station({"contact", "Zed Widgets", "Cy"}), 0);
        })
        .idle()
        .expectAbsent("Zed Widgets")
        .expectContains("Boltworks")
        .key(rt::kEscKey)  // the whole list again
        .expectContains("Other Co")
        .expectContains("Zed Widgets")
        .key(rt::kEscKey);
    BrowseByCompany();
    term().finish();
}

TEST_P(SharedStationsTest, AFormSaysWhatAnotherStationChangedAndRefusesAStaleChange) {
    AddCompany("Acme Bolt", "Ann");
    term()
        .key(rt::kDownKey)
        .key(rt::kEnterKey)  // the company form on Acme Bolt
        .expectContains("Change this information")
        // The details alone changed: the note names them.
        .call([](rt::ScriptedTerminal&) {
            EXPECT_EQ(station({"detail", "Acme Bolt", "Email", "bea@acme.test"}), 0);
        })
        .idle()
        .expectRowContains(24, "Another station has changed this record: Details")
        .call([](rt::ScriptedTerminal&) { EXPECT_EQ(station({"contact", "Acme Bolt", "Bea"}), 0); })
        .idle()
        .expectRowContains(24, "Another station has changed this record: Contact, Details")
        // The same field changed here: Ok is refused with the message.
        .key(rt::kTabKey)
        .key(rt::kTabKey)
        .type("Cid")
        .key(rt::altKey('O'))
        .expectContains("changed by another station")
        .key(rt::kEnterKey)
        .expectRowContains(24, "Another station has changed this record: Contact, Details")
        .key(rt::kEscKey)
        .key(rt::kEscKey);
    BrowseByCompany();
    term().finish();
    closeDataFiles();
    CheckOpen(FileDriver(), KEMBATIN);
    KEM.COMPANYNAME = "Acme Bolt";
    ASSERT_TRUE(FileDriver().get(KEMBATIN, KEM_COMPANY));
    EXPECT_EQ(KEM.CONTACT.trimmed(), "Bea");
    ASSERT_TRUE(FileDriver().readDetails(KEMBATIN));
    EXPECT_EQ(KEM_DETAILS, (std::vector<rt::DetailLine>{{"Email", "bea@acme.test"}}));
}

TEST_P(SharedStationsTest, AChangeOfAnotherFieldKeepsBothChanges) {
    AddCompany("Acme Bolt", "Ann");
    term()
        .key(rt::kDownKey)
        .key(rt::kEnterKey)
        .call([](rt::ScriptedTerminal&) { EXPECT_EQ(station({"contact", "Acme Bolt", "Bea"}), 0); })
        .idle()
        .expectRowContains(24, "Contact")
        .key(rt::kTabKey)
        .key(rt::kTabKey)
        .key(rt::kTabKey)
        .type("1 Main St")
        .key(rt::altKey('O'))
        .key(rt::kEscKey);
    BrowseByCompany();
    term().finish();
    closeDataFiles();
    CheckOpen(FileDriver(), KEMBATIN);
    KEM.COMPANYNAME = "Acme Bolt";
    ASSERT_TRUE(FileDriver().get(KEMBATIN, KEM_COMPANY));
    EXPECT_EQ(KEM.CONTACT.trimmed(), "Bea");
    EXPECT_EQ(KEM.ADDRESS.trimmed(), "1 Main St");
}

TEST_P(SharedStationsTest, ACompanyIsNotSavedWithACategoryAnotherStationDeleted) {
    AddCategory("Plumbing");
    AddCompany("Acme Bolt");
    term()
        .key(rt::kDownKey)
        .key(rt::kEnterKey)
        .type("Plumbing")
        .key(rt::kTabKey)  // the form finds it in the category list
        .call([](rt::ScriptedTerminal&) { EXPECT_EQ(station({"delete-category", "Plumbing"}), 0); })
        .key(rt::altKey('O'))
        .expectContains("the category was deleted by another")
        .key(rt::kEnterKey)
        .key(rt::kEscKey)
        .key(rt::kEscKey);
    BrowseByCompany();
    term().finish();
    closeDataFiles();
    CheckOpen(FileDriver(), KEMBATIN);
    KEM.COMPANYNAME = "Acme Bolt";
    ASSERT_TRUE(FileDriver().get(KEMBATIN, KEM_COMPANY));
    EXPECT_TRUE(KEM.VENDORTYPE.blank());
}

// A station that denies writing to others and a shared one never write at
// the same time, whichever came first. (On a server every station shares.)
class FileStationsTest : public ProcedureTest {
  protected:
    void SetUp() override {
        ProcedureTest::SetUp();
        dataSet = ".";
        ShareDataFiles(true);
    }
    void TearDown() override {
        ShareDataFiles(false);
        ProcedureTest::TearDown();
    }
};

TEST_F(FileStationsTest, TheSharedModeAndTheSingleStationModeExcludeEachOther) {
    AddCompany("Acme Bolt");
    EXPECT_EQ(station({"add", "Second Co"}), 0);  // shared with a shared station
    closeDataFiles();
    ShareDataFiles(false);
    CheckOpen(FileDriver(), KEMBATIN);
    EXPECT_EQ(station({"add", "Third Co"}), 1);  // refused while this one denies writing
    closeDataFiles();

    const pid_t holder = startStation({"stress", "1", "1", "300", "log"});
    // The station has its files open once its log is there.
    for (int i = 0; i < 500 && !std::filesystem::exists("log"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // While the shared station writes, a station that denies writing is refused.
    rt::Status s = FileDriver().open(KEMBATIN, rt::kOpenReadWriteDenyWrite);
    EXPECT_EQ(s.code, rt::kLocked) << s.text;
    EXPECT_EQ(waitStation(holder), 0);
}

// Many stations at once, each adding, changing and deleting its own
// companies and renaming and deleting the shared categories: every committed
// change is in the files, no refused one is, and no company names a category
// that is not in the list.
TEST_P(SharedStationsTest, ManyStationsLoseNoCommittedChange) {
    const int kStations = GetParam() == Engine::kServer ? 16 : 8, kOps = 150;
    rt::Driver& d = FileDriver();
    const char* cats[] = {"Alpha", "Beta", "Gamma", "Delta", "Epsilon", "Zeta"};
    for (const char* c : cats) AddCategory(c);
    CheckOpen(d, KEMBATIN);
    {
        rt::Transaction tx(d);
        const rt::FileDecl* files[] = {&KEMBATIN};
        ASSERT_TRUE(tx.begin(files, 2));
        for (int i = 0; i < 2000; ++i) {
            rt::clear(KEMBATIN);
            KEM.COMPANYNAME = "Base " + std::to_string(i);
            KEM.VENDORTYPE = cats[i % 6];
            ASSERT_TRUE(d.add(KEMBATIN));
        }
        ASSERT_TRUE(tx.commit());
    }
    closeDataFiles();

    const auto start = std::chrono::steady_clock::now();
    std::vector<pid_t> pids;
    for (int s = 1; s <= kStations; ++s)
        pids.push_back(startStation({"stress", std::to_string(s), std::to_string(s * 7919),
                                     std::to_string(kOps), "log" + std::to_string(s)}));
    for (pid_t p : pids) EXPECT_EQ(waitStation(p), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(120));

    // What the logs say the files must hold.
    std::map<std::string, std::string> company;  // own company -> contact
    std::set<std::string> gone, refusedNames, refusedValues, renamedAway;
    for (int s = 1; s <= kStations; ++s) {
        std::ifstream log("log" + std::to_string(s));
        std::string line;
        while (std::getline(log, line)) {
            std::vector<std::string> f;
            std::stringstream ss(line);
            for (std::string part; std::getline(ss, part, '\t');) f.push_back(part);
            ASSERT_GE(f.size(), 3u) << line;
            const bool ok = f[0] == "ok";
            if (f[1] == "add") {
                if (ok) company[f[2]] = "";
                else refusedNames.insert(f[2]);
            } else if (f[1] == "contact" && company.count(f[2])) {
                if (ok) company[f[2]] = f[3];
                else refusedValues.insert(f[3]);
            } else if (f[1] == "delete" && ok) {
                company.erase(f[2]);
                gone.insert(f[2]);
            } else if (f[1] == "rename") {
                if (ok) renamedAway.insert(f[2]);
                else refusedValues.insert(f[3]);
            }
        }
    }
    ShareDataFiles(false);
    CheckOpen(d, KEMBATIN);
    CheckOpen(d, CATAGORY);
    std::set<std::string> listed;
    ASSERT_TRUE(d.set(CATAGORY, CAT_CATAGORYKEY));
    while (d.next(CATAGORY)) listed.insert(CAT.CATAGORY.trimmed());
    std::map<std::string, std::string> found;
    ASSERT_TRUE(d.set(KEMBATIN, KEM_COMPANY));
    while (d.next(KEMBATIN)) {
        const std::string name = KEM.COMPANYNAME.trimmed(), cat = KEM.VENDORTYPE.trimmed();
        EXPECT_TRUE(cat.empty() || listed.count(cat)) << name << " names " << cat;
        EXPECT_FALSE(renamedAway.count(cat)) << name << " kept the old name " << cat;
        EXPECT_FALSE(refusedValues.count(KEM.CONTACT.trimmed())) << name;
        EXPECT_FALSE(refusedNames.count(name)) << name;
        if (name.rfind("Base ", 0) != 0) found[name] = KEM.CONTACT.trimmed();
    }
    for (const std::string& c : listed) EXPECT_FALSE(refusedValues.count(c)) << c;
    EXPECT_EQ(found, company);
}

// A list step on a server is one round trip: the page is one keyset query,
// and a step inside the page read asks the server nothing.
class ServerListTest : public SharedStationsTest {};

TEST_P(ServerListTest, AListStepIsOneRoundTrip) {
    for (int i = 0; i < 60; ++i) AddCompany("Company " + std::to_string(100 + i));
    std::uint64_t before = 0;
    std::vector<std::pair<std::string, std::uint64_t>> trips;
    auto mark = [&](rt::ScriptedTerminal&) { before = FileDriver().readWork(); };
    auto count = [&](std::string step) {
        return [&trips, &before, step](rt::ScriptedTerminal&) {
            trips.emplace_back(step, FileDriver().readWork() - before);
            before = FileDriver().readWork();
        };
    };
    // Each query is prepared the first time it is used: one round trip more,
    // once per connection.
    term().key(rt::kDownKey).expectContains("Company 100");
    for (int key : {rt::kPgDnKey, rt::kPgUpKey, rt::kCtrlPgDnKey, rt::kCtrlPgUpKey}) term().key(key);
    term().call(mark);
    const std::pair<int, const char*> steps[] = {
        {rt::kPgDnKey, "PgDn"},       {rt::kPgDnKey, "PgDn again"}, {rt::kDownKey, "Down"},
        {rt::kPgUpKey, "PgUp"},       {rt::kCtrlPgDnKey, "End"},    {rt::kCtrlPgUpKey, "Home"},
    };
    for (const auto& [key, name] : steps) term().key(key).call(count(name));
    // A keystroke in the locator reads the page at its text, and nothing
    // more (the highlighted record is not read again first).
    term().key(rt::altKey('F')).call(mark).type("C").call(count("Locator"));
    term().type("ompany 1").call(mark).type("4").call(count("Locator again"));
    term().expectContains("Company 140").expectAbsent("Company 139").key(rt::kEscKey);
    BrowseByCompany();
    term().finish();
    const std::vector<std::pair<std::string, std::uint64_t>> want = {
        {"PgDn", 1}, {"PgDn again", 1}, {"Down", 0},    {"PgUp", 1},
        {"End", 1},  {"Home", 1},       {"Locator", 1}, {"Locator again", 1}};
    EXPECT_EQ(trips, want);
}

INSTANTIATE_TEST_SUITE_P(Server, ServerListTest, ::testing::Values(Engine::kServer),
                         [](const auto&) { return std::string("Server"); });

INSTANTIATE_TEST_SUITE_P(Engines, SharedStationsTest,
                         ::testing::Values(Engine::kFiles, Engine::kServer),
                         [](const auto& info) {
                             return info.param == Engine::kFiles ? "Files" : "Server";
                         });

}  // namespace
}  // namespace kemtest
