// A data set on a server that fails the stations: one that cannot be
// reached at start, a role without rights, a server restarted under an open
// form, and stations killed or stopped inside a cascade rename. Each case
// with a real server and real processes.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/data_files.h"
#include "browse/browses.h"
#include "runtime/files/driver.h"
#include "runtime/files/postgres/postgres_driver.h"
#include "runtime/screen/keys.h"
#include "tests/browse/browse_test_util.h"
#include "tests/support/procedure_test.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace kemtest {
namespace {

using Clock = std::chrono::steady_clock;

const std::string kProgram = std::string(KEM_BINARY_DIR) + "/kembatin";
const std::string kStation = std::string(KEM_BINARY_DIR) + "/tests/kem_station";
const std::string kServerScript = std::string(KEM_SOURCE_DIR) + "/tests/support/pg_server.sh";

std::string readLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

std::string sharedServer() {
    const char* dir = std::getenv("KEM_PG_DIR");
    return readLine(std::string(dir ? dir : "") + "/uri");
}

// A shell command's exit code and what it wrote on standard error.
struct Ran {
    int code;
    std::string err;
    double seconds;
};
Ran runShell(const std::string& cmd) {
    const auto start = Clock::now();
    const std::string errFile = "stderr.txt";
    int status = std::system((cmd + " 2>" + errFile + " >/dev/null").c_str());
    std::ifstream in(errFile);
    std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, err,
            std::chrono::duration<double>(Clock::now() - start).count()};
}

std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

void psql(const std::string& uri, const std::string& sql) {
    ASSERT_EQ(std::system(("psql -q -v ON_ERROR_STOP=1 " + quoted(uri) + " -c " + quoted(sql) +
                           " >/dev/null")
                              .c_str()),
              0)
        << sql;
}

// A server of the test's own, which it may stop and start again.
class PrivateServer {
  public:
    PrivateServer() : dir_(std::string("/tmp/kem-pg-own-") + std::to_string(getpid())) {
        ok_ = std::system(("bash " + kServerScript + " start " + dir_).c_str()) == 0;
        uri_ = readLine(dir_ + "/uri");
    }
    ~PrivateServer() { (void)std::system(("bash " + kServerScript + " stop " + dir_).c_str()); }
    bool ok() const { return ok_ && !uri_.empty(); }
    const std::string& uri() const { return uri_; }
    bool pause() { return std::system(("bash " + kServerScript + " pause " + dir_).c_str()) == 0; }
    bool resume() { return std::system(("bash " + kServerScript + " resume " + dir_).c_str()) == 0; }

  private:
    std::string dir_, uri_;
    bool ok_ = false;
};

TEST(ServerStart, AServerThatCannotBeUsedIsOneLineAndExitOneWithinSeconds) {
    TempDir dir;
    const std::string uri = sharedServer();
    ASSERT_FALSE(uri.empty());
    const std::string port = uri.substr(uri.rfind(':') + 1, uri.rfind('/') - uri.rfind(':') - 1);
    struct Case {
        const char* what;
        std::string dataSet, says;
    };
    const Case cases[] = {
        {"no server at the port", "postgresql://kembatin_admin@127.0.0.1:1/kembatin_test",
         "cannot reach the server"},
        {"no such database", "postgresql://kembatin_admin@127.0.0.1:" + port + "/no_such_db",
         "does not exist"},
        {"a password is never shown", "postgresql://kembatin_admin:s3cret@127.0.0.1:1/x", "****"},
    };
    for (const Case& c : cases) {
        Ran r = runShell(quoted(kProgram) + " -d " + quoted(c.dataSet) + " export --format csv");
        EXPECT_EQ(r.code, 1) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.what << ": " << r.err;
        EXPECT_EQ(r.err.find("s3cret"), std::string::npos) << c.what;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.what << ": " << r.err;
        EXPECT_LT(r.seconds, 6.0) << c.what;
    }
}

// An owner makes the schema and its tables; stations log in as a role that
// may only read and write the rows, and work; a station role cannot make
// tables that are missing, and says so at start.
TEST(ServerRoles, StationsNeedOnlyTheRightsToReadAndWriteTheRows) {
    TempDir dir;
    const std::string admin = sharedServer();
    ASSERT_FALSE(admin.empty());
    const std::string schema = "roles_" + std::to_string(getpid());
    const std::string role = "kem_station_" + std::to_string(getpid());
    psql(admin, "CREATE ROLE " + role + " LOGIN");
    const std::string station = "postgresql://" + role + admin.substr(admin.find('@'));
    std::ofstream("one.vcf") << "BEGIN:VCARD\nVERSION:4.0\nFN:Acme Bolt\nORG:Acme Bolt\n"
                                "CATEGORIES:Plumbing\nEMAIL:ann@acme.example\nEND:VCARD\n";
    // The owner's first import makes the layout.
    Ran made = runShell("KEMBATIN_SCHEMA=" + schema + " " + quoted(kProgram) + " -d " +
                        quoted(admin) + " import one.vcf");
    ASSERT_EQ(made.code, 0) << made.err;
    // Nothing granted yet: the station cannot use the tables.
    Ran refused = runShell("KEMBATIN_SCHEMA=" + schema + " " + quoted(kProgram) + " -d " +
                           quoted(station) + " export --format csv");
    EXPECT_EQ(refused.code, 1) << refused.err;
    EXPECT_NE(refused.err.find("no right"), std::string::npos) << refused.err;
    psql(admin, "GRANT USAGE ON SCHEMA " + schema + " TO " + role + "; GRANT SELECT, INSERT, " +
                    "UPDATE, DELETE ON ALL TABLES IN SCHEMA " + schema + " TO " + role +
                    "; GRANT USAGE ON ALL SEQUENCES IN SCHEMA " + schema + " TO " + role);
    std::ofstream("two.vcf") << "BEGIN:VCARD\nVERSION:4.0\nFN:Zed Nut\nORG:Zed Nut\nEND:VCARD\n";
    Ran imported = runShell("KEMBATIN_SCHEMA=" + schema + " " + quoted(kProgram) + " -d " +
                            quoted(station) + " import two.vcf");
    EXPECT_EQ(imported.code, 0) << imported.err;
    Ran exported = runShell("KEMBATIN_SCHEMA=" + schema + " " + quoted(kProgram) + " -d " +
                            quoted(station) + " export --format vcard -o out.vcf");
    EXPECT_EQ(exported.code, 0) << exported.err;
    std::ifstream in("out.vcf");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(all.find("Zed Nut"), std::string::npos);
    EXPECT_NE(all.find("Acme Bolt"), std::string::npos);
    // A schema the station may not make tables in: one line at start.
    Ran empty = runShell("KEMBATIN_SCHEMA=" + schema + "_new " + quoted(kProgram) + " -d " +
                         quoted(station) + " export --format csv");
    EXPECT_EQ(empty.code, 1) << empty.err;
    EXPECT_NE(empty.err.find("cannot make the table"), std::string::npos) << empty.err;
    psql(admin, "DROP SCHEMA " + schema + " CASCADE; DROP OWNED BY " + role + "; DROP ROLE " + role);
}

// An import looks up the companies of a batch of cards at once: cards that
// are duplicates of, or merge into, a company added earlier in the same
// batch or in the file before it are found as on files, with the same
// report, on the server as in a folder.
TEST(ServerImport, CardsOfOneBatchDuplicateAndMergeAsOnFiles) {
    TempDir dir;
    const std::string uri = sharedServer();
    ASSERT_FALSE(uri.empty());
    const std::string schema = "batch_" + std::to_string(getpid());
    auto vcard = [](const std::string& org, const std::string& fn, const std::string& more = "") {
        return "BEGIN:VCARD\nVERSION:4.0\nFN:" + fn + "\nORG:" + org + "\n" + more + "END:VCARD\n";
    };
    std::string cards;
    for (int i = 0; i < 1200; ++i) {
        const std::string n = std::to_string(i);
        cards += vcard("Firm " + n, "Person " + n);
        if (i == 0 || i == 700) {
            // Within the batch: the name in capitals (one key, another
            // company), with a new value (merged), another contact (another
            // company), the merged card again (a duplicate).
            cards += vcard("FIRM " + n, "Person " + n);
            cards += vcard("Firm " + n, "Person " + n, "EMAIL:p" + n + "@firm.example\n");
            cards += vcard("Firm " + n, "Other " + n);
            cards += vcard("Firm " + n, "Person " + n, "EMAIL:p" + n + "@firm.example\n");
        }
        // A later batch's cards of companies of the first one.
        if (i == 1100)
            cards += vcard("Firm 3", "Person 3") + vcard("Firm 4", "Person 4", "NOTE:n\n");
    }
    std::ofstream("cards.vcf") << cards;
    auto imported = [&](const std::string& dataSet) {
        Ran r = runShell("KEMBATIN_SCHEMA=" + schema + " " + quoted(kProgram) + " -d " +
                         quoted(dataSet) + " import cards.vcf");
        EXPECT_EQ(r.code, 0) << r.err;
        return r.err;
    };
    std::filesystem::create_directory("folder");
    const std::string onFiles = imported("folder");
    EXPECT_NE(onFiles.find("1204 companies added, 3 duplicates, 3 merged"), std::string::npos)
        << onFiles;
    EXPECT_NE(
        onFiles.find(
            "cards.vcf:22: a duplicate of a company in the file, not added: Firm 0 / Person 0"),
        std::string::npos)
        << onFiles;
    EXPECT_NE(onFiles.find("cards.vcf:11: merged into a company in the file, 1 value added to its "
                           "details: Firm 0 / Person 0"),
              std::string::npos)
        << onFiles;
    EXPECT_EQ(imported(uri), onFiles);
    // Again: every card is a duplicate of a company in the data set.
    const std::string again = imported(uri);
    EXPECT_NE(again.find("0 companies added, 1210 duplicates, 0 merged"), std::string::npos)
        << again;
    psql(uri, "DROP SCHEMA " + schema + " CASCADE");
}

class ServerProcedureTest : public ProcedureTest {
  protected:
    void TearDown() override {
        ProcedureTest::TearDown();
        UseServerDataSet("");
    }
};

// The server restarted under an open form: Ok says the connection was lost,
// nothing is half written, and the next action connects again.
TEST_F(ServerProcedureTest, AServerRestartedUnderAFormLosesNothing) {
    PrivateServer server;
    ASSERT_TRUE(server.ok());
    UseServerDataSet(server.uri());
    AddCompany("Acme Bolt", "Ann");
    term()
        .key(rt::kDownKey)
        .key(rt::kEnterKey)
        .expectContains("Change this information")
        .key(rt::kTabKey)
        .key(rt::kTabKey)
        .type("Bea ")
        .call([&](rt::ScriptedTerminal&) { ASSERT_TRUE(server.pause()); })
        .key(rt::altKey('O'))
        .expectContains("server connection lost")
        .key(rt::kEnterKey)
        // The form keeps what was typed.
        .expectContains("Bea Ann")
        .call([&](rt::ScriptedTerminal&) { ASSERT_TRUE(server.resume()); })
        .key(rt::kEscKey)
        // Back in the list, read again from the server.
        .expectContains("Acme Bolt")
        .key(rt::kEnterKey)
        .expectContains("Change this information")
        .expectContains("Ann")
        .expectAbsent("Bea")
        .key(rt::kEscKey)
        .key(rt::kEscKey);
    BrowseByCompany();
    term().finish();
}

pid_t spawnStation(const std::string& dataSet, const std::vector<std::string>& args) {
    std::vector<std::string> all{kStation, dataSet};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, kStation.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

int waitFor(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// How many companies hold each of two names, straight from the server.
std::array<long, 2> holding(const std::string& uri, const std::string& schema, const char* a,
                            const char* b) {
    std::array<long, 2> n{-1, -1};
    const std::string cmd = "psql -Atq " + quoted(uri) + " -c " +
                            quoted("SELECT count(*) FILTER (WHERE \"VENDORTYPE\" = '" +
                                   std::string(a) + "'), count(*) FILTER (WHERE \"VENDORTYPE\" = '" +
                                   b + "') FROM " + schema + ".kembatin");
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return n;
    if (std::fscanf(p, "%ld|%ld", &n[0], &n[1]) != 2) n = {-1, -1};
    pclose(p);
    return n;
}

// How many write locks the stations of a schema hold (each is taken inside
// a transaction): those of other schemas, whose tests run beside this one on
// the same server, are not counted.
long writeLocks(const std::string& uri, const std::string& schema) {
    const std::string cmd = "psql -Atq " + quoted(uri) + " -c " +
                            quoted("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' "
                                   "AND mode = 'ExclusiveLock' AND granted AND classid = hashtext('" +
                                   schema + ":write')::oid");
    long n = -1;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        if (std::fscanf(p, "%ld", &n) != 1) n = -1;
        pclose(p);
    }
    return n;
}

// Until a station of the schema holds a write lock (it is inside its
// transaction), or until none does (the server has rolled back the
// transaction of one that was ended); false after 10 seconds.
bool writeLockTaken(const std::string& uri, const std::string& schema, bool taken = true) {
    for (int i = 0; i < 1000; ++i) {
        const long n = writeLocks(uri, schema);
        if (taken ? n > 0 : n == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A station killed inside a cascade leaves nothing renamed in part and
// nothing locked; one stopped inside it holds the others off for 2 seconds,
// then they say the files are locked.
TEST(ServerStations, AStationKilledOrStoppedInsideACascadeLeavesNothingHalfDone) {
    // Enough that the rename is still under way when the station is stopped.
    constexpr long kCompanies = 20000;
    TempDir dir;
    const std::string uri = sharedServer();
    ASSERT_FALSE(uri.empty());
    const std::string schema = "cascade_" + std::to_string(getpid());
    setenv("KEMBATIN_SCHEMA", schema.c_str(), 1);
    UseServerDataSet(uri);
    InitGlobals();
    ShareDataFiles(true);
    rt::Driver& d = FileDriver();
    for (const rt::FileDecl* f : {&KEMBATIN, &CATAGORY, &CITYPOP}) {
        ASSERT_TRUE(d.create(*f)) << rt::errorText();
        ASSERT_TRUE(d.open(*f, DataFileMode())) << rt::errorText();
    }
    rt::clear(CATAGORY);
    CAT.CATAGORY = "Plumbing";
    ASSERT_TRUE(d.add(CATAGORY));
    {
        rt::Transaction tx(d);
        const rt::FileDecl* files[] = {&KEMBATIN};
        ASSERT_TRUE(tx.begin(files, 2));
        for (long i = 0; i < kCompanies; ++i) {
            rt::clear(KEMBATIN);
            KEM.COMPANYNAME = "Company " + std::to_string(i);
            KEM.VENDORTYPE = "Plumbing";
            ASSERT_TRUE(d.add(KEMBATIN));
        }
        ASSERT_TRUE(tx.commit());
    }
    for (const rt::FileDecl* f : {&KEMBATIN, &CATAGORY, &CITYPOP}) (void)d.close(*f);
    UseServerDataSet("");

    // Killed in the middle: the server rolls its transaction back.
    pid_t killed = spawnStation(uri, {"rename-category", "Plumbing", "Pipes"});
    EXPECT_TRUE(writeLockTaken(uri, schema));
    kill(killed, SIGKILL);
    EXPECT_EQ(waitFor(killed), 128 + SIGKILL);
    ASSERT_TRUE(writeLockTaken(uri, schema, false));
    const auto after = holding(uri, schema, "Plumbing", "Pipes");
    EXPECT_TRUE((after == std::array<long, 2>{kCompanies, 0}) || (after == std::array<long, 2>{0, kCompanies}))
        << after[0] << " on the old name, " << after[1] << " on the new";
    const char* from = after[0] == kCompanies ? "Plumbing" : "Pipes";
    const char* to = after[0] == kCompanies ? "Pipes" : "Plumbing";

    // Stopped in the middle, holding the locks: the other waits 2 s, then
    // is refused with the lock message.
    pid_t stopped = spawnStation(uri, {"rename-category", from, to});
    ASSERT_TRUE(writeLockTaken(uri, schema));
    kill(stopped, SIGSTOP);
    const auto start = Clock::now();
    const int other = waitFor(spawnStation(uri, {"contact", "Company 7", "Someone"}));
    const double waited = std::chrono::duration<double>(Clock::now() - start).count();
    kill(stopped, SIGKILL);
    kill(stopped, SIGCONT);
    waitFor(stopped);
    EXPECT_EQ(other, 3);  // refused: locked by another station
    EXPECT_GE(waited, 1.8);
    EXPECT_LT(waited, 8.0);
    // Nothing is left locked: the rename runs whole now.
    ASSERT_TRUE(writeLockTaken(uri, schema, false));
    EXPECT_EQ(waitFor(spawnStation(uri, {"rename-category", from, to})), 0);
    EXPECT_EQ(holding(uri, schema, from, to), (std::array<long, 2>{0, kCompanies}));
    psql(uri, "DROP SCHEMA " + schema + " CASCADE");
    unsetenv("KEMBATIN_SCHEMA");
}

// Another program holds one company's row and asks for the one this
// station's transaction changed, while the transaction goes on to the row
// the program holds: the server ends the station's transaction as a
// deadlock. The transaction runs once more and commits; when what it read
// was changed meanwhile, the lock message is shown instead.
TEST(ServerStations, ADeadlockIsRetriedOnceThenShown) {
    TempDir dir;
    const std::string uri = sharedServer();
    ASSERT_FALSE(uri.empty());
    const std::string schema = "deadlock_" + std::to_string(getpid());
    const std::string table = schema + ".kembatin";
    InitGlobals();
    auto d = rt::makePostgresDriver(uri, schema);
    ASSERT_TRUE(d->create(KEMBATIN)) << rt::errorText();
    ASSERT_TRUE(d->open(KEMBATIN, rt::kOpenReadWriteDenyNone)) << rt::errorText();
    for (const char* name : {"Acme Bolt", "Zed Nut"}) {
        rt::clear(KEMBATIN);
        KEM.COMPANYNAME = name;
        ASSERT_TRUE(d->add(KEMBATIN));
    }
    auto exec = [](PGconn* c, const std::string& sql) {
        PGresult* r = PQexec(c, sql.c_str());
        const ExecStatusType s = PQresultStatus(r);
        PQclear(r);
        return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
    };
    auto find = [&](const char* name) {
        rt::clear(KEMBATIN);
        KEM.COMPANYNAME = name;
        return d->get(KEMBATIN, KEM_COMPANY).ok();
    };
    PGconn* watch = PQconnectdb(uri.c_str());
    ASSERT_EQ(PQstatus(watch), CONNECTION_OK);
    struct Case {
        const char* then;  // what the program does once it has the row
        bool commits;
    };
    const Case cases[] = {
        {"ROLLBACK", true},
        {"UPDATE \"%s\".kembatin SET \"CONTACT\" = 'Other' WHERE \"COMPANYNAME\" = 'Acme Bolt'; COMMIT",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.then);
        // The server looks for a deadlock after a second of waiting, inside
        // the station's two-second lock wait: on a loaded server the look can
        // come after the wait has ended, which is the lock message and no
        // deadlock. A case that is to commit gets three tries; without the
        // retry every one of them fails.
        for (int attempt = 1; attempt <= 3; ++attempt) {
            SCOPED_TRACE("attempt " + std::to_string(attempt));
            PGconn* other = PQconnectdb(uri.c_str());
            ASSERT_EQ(PQstatus(other), CONNECTION_OK);
            // Its own check for deadlocks comes long after the station's.
            ASSERT_TRUE(exec(other, "SET deadlock_timeout = '30s'"));
            ASSERT_TRUE(exec(other, "BEGIN"));
            ASSERT_TRUE(exec(
                other, "SELECT 1 FROM " + table + " WHERE \"COMPANYNAME\" = 'Zed Nut' FOR UPDATE"));

            rt::Transaction tx(*d);
            const rt::FileDecl* files[] = {&KEMBATIN};
            ASSERT_TRUE(tx.begin(files, 2));
            ASSERT_TRUE(find("Acme Bolt"));
            const std::string contact = c.commits ? "Ann" : "Bea";
            KEM.CONTACT = contact;
            ASSERT_TRUE(d->put(KEMBATIN));
            EXPECT_EQ(d->records(KEMBATIN), 2u);  // a read sends the change with it
            ASSERT_EQ(PQsendQuery(other, ("SELECT 1 FROM " + table +
                                          " WHERE \"COMPANYNAME\" = 'Acme Bolt' FOR UPDATE")
                                             .c_str()),
                      1);
            const std::string waiting =
                "SELECT 1 FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND pid = " +
                std::to_string(PQbackendPID(other));
            bool waits = false;
            for (int i = 0; i < 500 && !waits; ++i) {
                PGresult* r = PQexec(watch, waiting.c_str());
                waits = PQntuples(r) == 1;
                PQclear(r);
                if (!waits) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            ASSERT_TRUE(waits);
            std::thread program([&] {
                while (PGresult* r = PQgetResult(other)) PQclear(r);
                std::string then = c.then;
                if (auto at = then.find("%s"); at != std::string::npos) then.replace(at, 2, schema);
                EXPECT_TRUE(exec(other, then));
            });
            ASSERT_TRUE(find("Zed Nut"));
            KEM.CONTACT = contact;
            // The change goes to the server with the commit, or before.
            rt::Status s = d->put(KEMBATIN);
            if (s.ok()) s = tx.commit();
            program.join();
            PQfinish(other);
            if (c.commits && s.code == rt::kLocked && attempt < 3) continue;
            if (c.commits)
                EXPECT_TRUE(s.ok()) << s.text;
            else
                EXPECT_EQ(s.code, rt::kLocked) << s.text;
            break;
        }
    }
    // The first transaction whole, nothing of the second.
    ASSERT_TRUE(find("Acme Bolt"));
    EXPECT_EQ(KEM.CONTACT.trimmed(), "Other");
    ASSERT_TRUE(find("Zed Nut"));
    EXPECT_EQ(KEM.CONTACT.trimmed(), "Ann");
    PQfinish(watch);
    d.reset();
    psql(uri, "DROP SCHEMA " + schema + " CASCADE");
}

}  // namespace
}  // namespace kemtest
