// Other stations are real processes: share modes refused between them,
// transactions that wait for a lock and give up, and commits that stay
// atomic over two files when a station is killed in the middle.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>

#include "app/data_files.h"
#include "runtime/files/driver.h"
#include "tests/files/test_files.h"
#include "tests/support/temp_dir.h"

using namespace rt;
using kemtest::PEOPLE;

namespace {

// A second station: a child process that runs one command at a time on its
// own driver ("open 34", "begin 2", "rollback", ...) and answers with the
// file error code. It is forked before this process opens any file, so it
// shares no SQLite state with us.
class Station {
  public:
    Station() {
        int toChild[2], toParent[2];
        if (pipe(toChild) != 0 || pipe(toParent) != 0) std::abort();
        pid_ = fork();
        if (pid_ == 0) {
            ::close(toChild[1]);
            ::close(toParent[0]);
            serve(toChild[0], toParent[1]);
            _exit(0);
        }
        ::close(toChild[0]);
        ::close(toParent[1]);
        out_ = toChild[1];
        in_ = toParent[0];
    }
    ~Station() {
        run("exit");
        ::close(out_);
        ::close(in_);
        waitpid(pid_, nullptr, 0);
    }
    int run(const std::string& command) {
        std::string line = command + "\n";
        if (write(out_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return -1;
        std::string answer;
        char c;
        while (read(in_, &c, 1) == 1 && c != '\n') answer += c;
        return answer.empty() ? -1 : std::stoi(answer);
    }

  private:
    static void serve(int in, int out) {
        auto d = makeSqliteDriver();
        std::string line;
        char c;
        while (read(in, &c, 1) == 1) {
            if (c != '\n') {
                line += c;
                continue;
            }
            std::istringstream ss(line);
            std::string op;
            int arg = 0;
            ss >> op >> arg;
            line.clear();
            int code = 0;
            const FileDecl* files[] = {&PEOPLE};
            if (op == "open")
                code = d->open(PEOPLE, arg).code;
            else if (op == "close")
                code = d->close(PEOPLE).code;
            else if (op == "begin")
                code = d->begin(files, arg).code;
            else if (op == "rollback")
                code = d->rollback().code;
            else if (op == "add")
                code = kemtest::addPerson(*d, "station", std::to_string(arg)) ? 0 : errorCode();
            std::string answer = std::to_string(code) + "\n";
            if (write(out, answer.data(), answer.size()) < 0) break;
            if (op == "exit") break;
        }
        d.reset();
    }
    pid_t pid_ = -1;
    int out_ = -1, in_ = -1;
};

void makePeopleFile() {
    auto d = makeSqliteDriver();
    ASSERT_EQ(d->create(PEOPLE).code, 0);
}

TEST(Stations, ShareModesBetweenProcesses) {
    struct Case {
        int theirs, ours;
        int code;
    };
    const Case cases[] = {
        {kOpenReadWriteDenyWrite, kOpenReadWriteDenyWrite, kLocked},  // both want to write
        {kOpenReadWriteDenyWrite, kOpenReadDenyNone, 0},              // reading is let in
        {kOpenReadDenyNone, kOpenReadWriteDenyWrite, 0},              // they only read
        {kOpenReadWriteDenyNone, kOpenReadWriteDenyWrite, kLocked},   // they write already
        {kOpenReadWriteDenyNone, kOpenReadWriteDenyNone, 0},
        {kOpenReadDenyNone, kOpenExclusive, kLocked},  // exclusive while anyone has it
        {kOpenExclusive, kOpenReadDenyNone, kLocked},
        {kOpenReadWriteDenyWrite, kOpenExclusive, kLocked},
    };
    kemtest::TempDir dir;
    makePeopleFile();
    Station other;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << "theirs 0x" << c.theirs << " ours 0x" << c.ours);
        ASSERT_EQ(other.run("open " + std::to_string(c.theirs)), 0);
        auto d = makeSqliteDriver();
        Status s = d->open(PEOPLE, c.ours);
        EXPECT_EQ(s.code, c.code) << s.text;
        if (s.code == kLocked) {
            EXPECT_NE(s.text.find("in use"), std::string::npos) << s.text;
        }
        if (s.ok()) {
            ASSERT_EQ(d->close(PEOPLE).code, 0);
        }
        ASSERT_EQ(other.run("close"), 0);
    }
    // Once the other station has let go, the exclusive open succeeds.
    auto d = makeSqliteDriver();
    EXPECT_EQ(d->open(PEOPLE, kOpenExclusive).code, 0);
    EXPECT_EQ(other.run("open " + std::to_string(kOpenReadDenyNone)), kLocked);
}

// Two folders whose data files are links to one set: a station in each
// meets the same lock, since the lock lies beside the real file.
TEST(Stations, EveryWayToOneFileMeetsOneLock) {
    kemtest::TempDir dir;
    std::filesystem::create_directory("real");
    std::filesystem::current_path("real");
    makePeopleFile();
    Station other;  // works in real/
    std::filesystem::current_path(dir.path());
    std::filesystem::create_directory("linked");
    ASSERT_EQ(symlink("../real/PEOPLE.db", "linked/PEOPLE.db"), 0);
    std::filesystem::create_directory_symlink("real", "folder-link");
    ASSERT_EQ(other.run("open " + std::to_string(kOpenReadWriteDenyWrite)), 0);
    for (const char* folder : {"linked", "folder-link"}) {
        SCOPED_TRACE(folder);
        std::filesystem::current_path(dir.file(folder));
        auto d = makeSqliteDriver();
        Status s = d->open(PEOPLE, kOpenReadWriteDenyWrite);
        EXPECT_EQ(s.code, kLocked) << s.text;
        std::filesystem::current_path(dir.path());
    }
    EXPECT_FALSE(std::filesystem::exists("linked/PEOPLE.db.lck"));
    ASSERT_EQ(other.run("close"), 0);
    std::filesystem::current_path(dir.file("linked"));
    auto d = makeSqliteDriver();
    Status s = d->open(PEOPLE, kOpenReadWriteDenyWrite);
    EXPECT_EQ(s.code, 0) << s.text;
    EXPECT_EQ(other.run("open " + std::to_string(kOpenReadDenyNone)), 0);
    EXPECT_EQ(other.run("close"), 0);
    std::filesystem::current_path(dir.path());
}

// A lock file that another user of the folder planted is never followed nor
// held open: a link (to nowhere or to a file) or a second name of another
// file is refused, and what it points at stays as it was.
TEST(Stations, APlantedLockFileIsRefused) {
    struct Case {
        const char* what;
        void (*plant)();
    };
    const Case cases[] = {
        {"a link to nowhere", [] { ASSERT_EQ(symlink("made-by-us", "PEOPLE.db.lck"), 0); }},
        {"a link to a file", [] { ASSERT_EQ(symlink("victim", "PEOPLE.db.lck"), 0); }},
        {"a second name of a file", [] { ASSERT_EQ(link("victim", "PEOPLE.db.lck"), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kemtest::TempDir dir;
        makePeopleFile();
        std::filesystem::remove("PEOPLE.db.lck");
        kemtest::writeFile("victim", "someone's file\n");
        c.plant();
        auto d = makeSqliteDriver();
        Status s = d->open(PEOPLE);
        EXPECT_EQ(s.code, kAccessDenied);
        EXPECT_NE(s.text.find("PEOPLE.db.lck"), std::string::npos) << s.text;
        EXPECT_FALSE(d->isOpen(PEOPLE));
        EXPECT_FALSE(std::filesystem::exists("made-by-us"));
        EXPECT_EQ(kemtest::readFile("victim"), "someone's file\n");
    }
}

TEST(Stations, ALockFileIsMadeForItsOwnerToWrite) {
    kemtest::TempDir dir;
    makePeopleFile();
    std::filesystem::remove("PEOPLE.db.lck");
    const mode_t mask = umask(0);
    auto d = makeSqliteDriver();
    Status s = d->open(PEOPLE);
    umask(mask);
    ASSERT_EQ(s.code, 0) << s.text;
    struct stat st;
    ASSERT_EQ(lstat("PEOPLE.db.lck", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST(Stations, BeginWaitsForTheLockThenGivesUpWith32) {
    kemtest::TempDir dir;
    makePeopleFile();
    Station other;
    ASSERT_EQ(other.run("open " + std::to_string(kOpenReadWriteDenyNone)), 0);
    ASSERT_EQ(other.run("begin 1"), 0);
    ASSERT_EQ(other.run("add 1"), 0);
    auto d = makeSqliteDriver();
    ASSERT_EQ(d->open(PEOPLE, kOpenReadWriteDenyNone).code, 0);
    const FileDecl* files[] = {&PEOPLE};
    auto t0 = std::chrono::steady_clock::now();
    Status s = d->begin(files, 1);
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(s.code, kLocked);
    EXPECT_EQ(errorFile(), "PEOPLE.db");
    EXPECT_GE(waited, 0.9);
    EXPECT_LT(waited, 3.0);
    EXPECT_FALSE(d->inTransaction());
    // Its uncommitted record is not seen; once it lets go, begin succeeds
    // and the connection waits again (the busy handler is set anew).
    EXPECT_EQ(d->records(PEOPLE), 0u);
    ASSERT_EQ(other.run("rollback"), 0);
    ASSERT_EQ(d->begin(files, 1).code, 0);
    kemtest::addPerson(*d, "mine", "m");
    ASSERT_EQ(d->commit().code, 0);
    EXPECT_EQ(d->records(PEOPLE), 1u);
    // The lock taken by our begin holds the other station off in turn.
    ASSERT_EQ(d->begin(files, 1).code, 0);
    EXPECT_EQ(other.run("begin 1"), kLocked);
    ASSERT_EQ(d->rollback().code, 0);
    EXPECT_EQ(other.run("begin 1"), 0);
}

// Each category and city record holds "<generation>-<i>"; a commit moves
// both files to the next generation together. Every writer starts from
// generations of its own, so that no value clashes with one left before.
constexpr int kRecordsPerFile = 15;

// Each commit is reported by a byte on `reportFd`.
// The one field of CATAGORY and CITYPOP, in the file's record buffer.
void setName(const FileDecl& f, const std::string& v) {
    rt::assignUtf8(reinterpret_cast<char32_t*>(f.buffer), 25, v);
}
std::string nameOf(const FileDecl& f) {
    return rt::toUtf8(std::u32string_view(reinterpret_cast<const char32_t*>(f.buffer), 25));
}

[[noreturn]] void rewriteForever(int firstGeneration, int reportFd) {
    auto d = makeSqliteDriver();
    if (!d->open(CATAGORY).ok() || !d->open(CITYPOP).ok()) _exit(3);
    const FileDecl* files[] = {&CATAGORY, &CITYPOP};
    for (int gen = firstGeneration;; ++gen) {
        if (!d->begin(files, 2).ok()) continue;
        for (const FileDecl* f : files) {
            const KeyDecl& key = f->keys[0];
            if (!d->set(*f, key).ok()) _exit(4);
            std::vector<std::uint32_t> recnos;
            while (d->next(*f).ok()) recnos.push_back(d->pointer(*f));
            for (std::size_t i = 0; i < recnos.size(); ++i) {
                if (!d->getByPointer(*f, recnos[i]).ok()) _exit(5);
                setName(*f, std::to_string(gen) + "-" + std::to_string(i));
                if (Status s = d->put(*f); !s.ok()) {
                    std::fprintf(stderr, "put: %d %s\n", s.code, s.text.c_str());
                    _exit(6);
                }
            }
        }
        if (d->commit().ok()) (void)!write(reportFd, "c", 1);
    }
}

std::string sqliteTool(const std::string& file, const std::string& sql) {
    std::string cmd = "sqlite3 -batch " + file + " '" + sql + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[256];
    std::size_t n;
    while (p && (n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    if (p) pclose(p);
    return out;
}

TEST(Stations, CommitOverTwoFilesIsAtomicThroughKill) {
    kemtest::TempDir dir;
    {
        auto d = makeSqliteDriver();
        for (const FileDecl* f : {&CATAGORY, &CITYPOP}) {
            ASSERT_EQ(d->create(*f).code, 0);
            ASSERT_EQ(d->open(*f).code, 0);
            for (int i = 0; i < kRecordsPerFile; ++i) {
                setName(*f, "0-" + std::to_string(i));
                ASSERT_EQ(d->add(*f).code, 0);
            }
        }
    }
    std::mt19937 rng(42);
    int progressed = 0;
    const int rounds = 150;
    std::string last = "0";
    for (int round = 0; round < rounds; ++round) {
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        pid_t child = fork();
        if (child == 0) {
            close(report[0]);
            rewriteForever((round + 1) * 100000, report[1]);
        }
        close(report[1]);
        // The kill lands among the writer's commits: after its first one, at
        // a random moment, however slow a loaded machine makes it.
        pollfd first{report[0], POLLIN, 0};
        bool committed = poll(&first, 1, 30000) == 1;
        usleep(std::uniform_int_distribution<int>(0, 30000)(rng));
        kill(child, SIGKILL);
        close(report[0]);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself: " << WEXITSTATUS(status);
        ASSERT_TRUE(committed) << "round " << round << ": the writer never committed";

        // Both files at one generation, every record of it.
        auto d = makeSqliteDriver();
        std::string gens[2];
        int i = 0;
        for (const FileDecl* f : {&CATAGORY, &CITYPOP}) {
            Status s = d->open(*f);
            ASSERT_EQ(s.code, 0) << s.text;
            ASSERT_EQ(d->records(*f), static_cast<std::uint32_t>(kRecordsPerFile));
            ASSERT_EQ(d->set(*f, f->keys[0]).code, 0);
            std::set<std::string> seen;
            while (d->next(*f).ok()) {
                std::string v = nameOf(*f);
                seen.insert(v.substr(0, v.find('-')));
            }
            ASSERT_EQ(seen.size(), 1u) << "round " << round << ": a file half written";
            gens[i++] = *seen.begin();
        }
        ASSERT_EQ(gens[0], gens[1]) << "round " << round << ": files of different commits";
        if (gens[0] != last) ++progressed;
        last = gens[0];
        d.reset();
        for (const char* file : {"CATAGORY.db", "CITYPOP.db"})
            ASSERT_EQ(sqliteTool(file, "PRAGMA integrity_check;"), "ok\n") << file;
    }
    // Every kill landed inside work: each round moved the files on.
    EXPECT_EQ(progressed, rounds);
}

}  // namespace
