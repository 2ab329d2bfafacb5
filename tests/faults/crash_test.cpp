// The built program in a real terminal (tmux, 80 x 25), killed with SIGKILL at
// random moments while it renames a category held by 15,000 companies, and
// while it prints the company list to a file: afterwards the files pass the
// integrity check and every company holds the old name or every one the new,
// together with the category file; a report changes no byte of them. SIGTERM
// and a hang-up (SIGHUP) end the program cleanly, at the menu or in the
// middle of a rename: the files whole, the terminal given back as it was.
// The randomness is seeded, so a failing moment can be run again.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "runtime/files/driver.h"
#include "tests/faults/seed_files.h"
#include "tests/support/fault_vfs.h"
#include "tests/support/temp_dir.h"

namespace kemtest {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kCompanies = 20000;
constexpr int kKills = 50;
const std::string kOld = "OLD=15000 OTHER=5000";
const std::string kNew = "NEW=15000 OTHER=5000";

std::string quote(const std::string& s) {
    return "'" + s + "'";
}

std::string output(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// One tmux server of our own with one session "kem" running the program in
// `data`. When the program ends, its exit status and the terminal's settings
// are written into `work`, and the pane stays open.
class Session {
  public:
    Session(const std::string& work, const std::string& data) : work_(work) {
        fs::remove(work_ + "/exit_code");
        const std::string bin = std::string(KEM_BINARY_DIR) + "/kembatin";
        const std::string w = quote(work_) + "/";
        std::ofstream(work_ + "/run.sh") << "cd " << quote(data) << "\n"
                                         << "env TERM=tmux-256color " << quote(bin) << "\n"
                                         << "echo $? > " << w << "exit_code.tmp\n"
                                         << "stty -a > " << w << "stty\n"
                                         << "mv " << w << "exit_code.tmp " << w << "exit_code\n"
                                         << "exec sleep 600\n";
        tmux("-f /dev/null new-session -d -s kem -x 80 -y 25 " +
             quote("exec sh " + work_ + "/run.sh"));
    }
    ~Session() { tmux("kill-server"); }

    void tmux(const std::string& args) const {
        (void)!std::system(
            ("tmux -S " + quote(work_ + "/tmux.sock") + " " + args + " >/dev/null 2>&1").c_str());
    }
    std::string query(const std::string& args) const {
        return output("tmux -S " + quote(work_ + "/tmux.sock") + " " + args + " 2>/dev/null");
    }
    std::string screen() const { return query("capture-pane -p -t kem"); }
    void keys(const std::string& k) const { tmux("send-keys -t kem " + k); }
    void literal(const std::string& s) const { tmux("send-keys -t kem -l " + quote(s)); }

    bool waitFor(const std::string& text, bool present = true, int ms = 30000) const {
        auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            if ((screen().find(text) != std::string::npos) == present) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // The program's process: the child of the pane's shell.
    pid_t program() const {
        std::string shell = query("display -p -t kem '#{pane_pid}'");
        for (int i = 0; i < 200; ++i) {
            std::ifstream in("/proc/" + std::to_string(std::atoi(shell.c_str())) + "/task/" +
                             std::to_string(std::atoi(shell.c_str())) + "/children");
            pid_t pid = 0;
            if (in >> pid && pid > 0) return pid;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return 0;
    }

    // The program's exit status once it has ended, -1 if it has not within
    // `ms`.
    int exitStatus(int ms = 10000) const {
        auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            std::ifstream in(work_ + "/exit_code");
            int code;
            if (in >> code) return code;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

  private:
    std::string work_;
};

class CrashTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (!fs::exists(std::string(KEM_BINARY_DIR) + "/kembatin")) return;
        seedDir_ = new TempDir;
        auto d = rt::makeSqliteDriver();
        seedDataFiles(*d, kCompanies);
    }
    static void TearDownTestSuite() {
        delete seedDir_;
        seedDir_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(fs::exists(std::string(KEM_BINARY_DIR) + "/kembatin"))
            << "build the kembatin target first";
        ASSERT_EQ(std::system("command -v tmux >/dev/null"), 0) << "tmux is not installed";
    }

    std::string seed() const { return seedDir_->path(); }
    std::string data() const { return work_.file("data"); }

    // Starts the program on a fresh copy of the files and brings up the
    // category form on OLD: the company list, the first company's form, its
    // category lookup, F2 on the highlighted category. A step that does not
    // come ends the test at once rather than after every later wait.
    std::unique_ptr<Session> openCategoryForm(void (*prepare)(const std::string& data) = nullptr) {
        copyDataFiles(seed(), data());
        if (prepare) prepare(data());
        auto s = std::make_unique<Session>(work_.path(), data());
        EXPECT_TRUE(s->waitFor("The Intelligent choice!"));
        s->keys("C-n");
        EXPECT_TRUE(s->waitFor("Company 0001"));
        s->keys("Enter Enter");  // from the locator onto the list, then the form
        EXPECT_TRUE(s->waitFor("Change this information"));
        s->keys("Enter");
        EXPECT_TRUE(s->waitFor("Choose a CATEGORY"));
        s->keys("F2");
        EXPECT_TRUE(s->waitFor("Record will be changed")) << s->screen();
        std::string deletes;
        for (int i = 0; i < 25; ++i) deletes += " DC";
        s->keys(deletes);
        s->literal("NEW");
        EXPECT_TRUE(s->waitFor("      NEW   "));
        return s;
    }

    // Starts the program and brings up the destination dialog with FILE
    // chosen and list.txt typed.
    std::unique_ptr<Session> openReportDialog() {
        copyDataFiles(seed(), data());
        auto s = std::make_unique<Session>(work_.path(), data());
        EXPECT_TRUE(s->waitFor("The Intelligent choice!"));
        s->keys("F10 Right Down Enter");
        EXPECT_TRUE(s->waitFor("Destination:"));
        s->literal("\x1b[<0;22;11M\x1b[<0;22;11m");  // a click on FILE
        EXPECT_TRUE(s->waitFor("(•) FILE"));
        s->literal("list.txt");
        s->keys("Enter");
        EXPECT_TRUE(s->waitFor("Filename: list.txt"));
        return s;
    }

    // The companies' categories, the category file, and their integrity.
    struct Files {
        std::string integrity, counts, category;
    };
    Files files() const {
        Files f;
        f.integrity =
            integrityCheck(data() + "/KEMBATIN.db") + " " + integrityCheck(data() + "/CATAGORY.db");
        f.counts = categoryCounts(data());
        std::string cats = tableDump(data() + "/CATAGORY.db");
        f.category = cats.find("|NEW|") != std::string::npos   ? "NEW"
                     : cats.find("|OLD|") != std::string::npos ? "OLD"
                                                               : "none: " + cats;
        return f;
    }

    static TempDir* seedDir_;
    TempDir work_;
};
TempDir* CrashTest::seedDir_ = nullptr;

// The rename as it is, without a commit anchor (a folder has its name), and
// with the data files switched to WAL by another tool beforehand.
struct RenameCase {
    const char* name;
    void (*prepare)(const std::string& data);
    const char* refusal;  // what the program says instead of renaming, or nullptr
    int kills;
};

void toWal(const std::string& data) {
    for (const char* f : {"KEMBATIN.db", "CATAGORY.db"})
        ASSERT_EQ(output("sqlite3 " + quote(data + "/" + f) + " 'PRAGMA journal_mode=WAL;'"),
                  "wal\n");
}

void PrintTo(const RenameCase& c, std::ostream* os) {
    *os << c.name;
}

class KilledRenameTest : public CrashTest, public ::testing::WithParamInterface<RenameCase> {};

TEST_P(KilledRenameTest, LeavesEveryCompanyWithTheOldOrTheNewName) {
    const RenameCase& c = GetParam();
    // How long the rename takes, from Ok to the form closing (or to the
    // refusal).
    Clock::duration length;
    {
        auto s = openCategoryForm(c.prepare);
        auto start = Clock::now();
        s->keys("M-o");
        if (c.refusal)
            ASSERT_TRUE(s->waitFor(c.refusal)) << s->screen();
        else
            ASSERT_TRUE(s->waitFor("Record will be changed", false, 30000)) << s->screen();
        length = Clock::now() - start;
    }
    Files f = files();
    ASSERT_EQ(f.counts, c.refusal ? kOld : kNew);
    ASSERT_EQ(f.category, c.refusal ? "OLD" : "NEW");
    for (const char* file : {"KEMBATIN.db", "CATAGORY.db"})
        EXPECT_EQ(output("sqlite3 " + quote(data() + "/" + file) + " 'PRAGMA journal_mode;'"),
                  "delete\n")
            << file;

    std::mt19937 random(20240304);
    std::uniform_int_distribution<long> moment(
        0, std::chrono::duration_cast<std::chrono::microseconds>(length).count() * 6 / 5);
    int old = 0, renamed = 0, mixed = 0;
    for (int kill = 0; kill < c.kills; ++kill) {
        const long us = moment(random);
        SCOPED_TRACE("kill " + std::to_string(kill) + " after " + std::to_string(us) + " us");
        auto s = openCategoryForm(c.prepare);
        if (HasFailure()) return;
        pid_t pid = s->program();
        ASSERT_GT(pid, 0);
        s->keys("M-o");
        std::this_thread::sleep_for(std::chrono::microseconds(us));
        ::kill(pid, SIGKILL);
        ASSERT_EQ(s->exitStatus(), 128 + SIGKILL);
        s.reset();

        f = files();
        EXPECT_EQ(f.integrity, "ok ok");
        if (f.category == "NEW" && f.counts == kNew)
            ++renamed;
        else if (f.category == "OLD" && f.counts == kOld)
            ++old;
        else
            ++mixed;
        EXPECT_EQ(mixed, 0) << "the category is " << f.category << ", the companies " << f.counts;
        if (c.refusal) {
            EXPECT_EQ(f.category, "OLD") << "renamed without a commit anchor";
        }
        if (HasFailure()) return;
    }
    std::printf("rename killed %d times: %d old, %d renamed, %d mixed\n", c.kills, old, renamed,
                mixed);
}

INSTANTIATE_TEST_SUITE_P(Files, KilledRenameTest,
                         ::testing::Values(RenameCase{"AsTheyAre", nullptr, nullptr, kKills},
                                           RenameCase{"WithoutCommitAnchor",
                                                      [](const std::string& data) {
                                                          fs::create_directory(data +
                                                                               "/kem-commit.db");
                                                      },
                                                      "cannot make the rename safe:", 10},
                                           RenameCase{"SwitchedToWal", toWal, nullptr, kKills}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CrashTest, KilledDuringTheReportLeavesTheFilesAsTheyWere) {
    Clock::duration length;
    {
        auto s = openReportDialog();
        auto start = Clock::now();
        s->keys("M-o");
        ASSERT_TRUE(s->waitFor("This is a large file", true, 30000)) << s->screen();
        length = Clock::now() - start;
    }
    const std::string company = readFile(seed() + "/KEMBATIN.db");

    std::mt19937 random(19990101);
    std::uniform_int_distribution<long> moment(
        0, std::chrono::duration_cast<std::chrono::microseconds>(length).count());
    for (int kill = 0; kill < kKills; ++kill) {
        const long us = moment(random);
        SCOPED_TRACE("kill " + std::to_string(kill) + " after " + std::to_string(us) + " us");
        auto s = openReportDialog();
        if (HasFailure()) return;
        pid_t pid = s->program();
        ASSERT_GT(pid, 0);
        s->keys("M-o");
        std::this_thread::sleep_for(std::chrono::microseconds(us));
        ::kill(pid, SIGKILL);
        ASSERT_EQ(s->exitStatus(), 128 + SIGKILL);
        s.reset();
        EXPECT_EQ(integrityCheck(data() + "/KEMBATIN.db"), "ok");
        EXPECT_TRUE(readFile(data() + "/KEMBATIN.db") == company) << "the report changed the file";
        if (HasFailure()) return;
    }
}

struct EndCase {
    const char* name;
    int signal;
    bool duringRename;
};

class SignalEndTest : public CrashTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(SignalEndTest, EndsCleanlyWithTheFilesWholeAndTheTerminalRestored) {
    const EndCase& c = GetParam();
    auto s = openCategoryForm();
    if (HasFailure()) return;
    pid_t pid = s->program();
    ASSERT_GT(pid, 0);
    if (c.duringRename) s->keys("M-o");
    const auto signalled = Clock::now();
    ::kill(pid, c.signal);
    EXPECT_EQ(s->exitStatus(), 128 + c.signal) << s->screen();
    // A program still busy after its few seconds of grace is ended at once,
    // in the middle of its transaction: its journals stay behind, to be
    // rolled back when the files are next opened. A slow machine may get
    // there with the rename; the files must be whole either way.
    const bool endedAtOnce = Clock::now() - signalled > std::chrono::milliseconds(2500);

    // The terminal as the shell had it: no alternate screen, no mouse
    // reports, a cursor, and the line discipline cooked and echoing.
    EXPECT_EQ(s->query("display -p -t kem "
                       "'#{alternate_on}#{mouse_any_flag}#{mouse_standard_flag}#{mouse_sgr_flag}"
                       "#{cursor_flag}'"),
              "00001\n");
    const std::string stty = readFile(work_.file("stty"));
    std::set<std::string> modes;
    std::istringstream words(stty);
    for (std::string w; words >> w;) modes.insert(w);
    for (const char* mode : {"icanon", "echo", "isig", "icrnl", "opost"})
        EXPECT_TRUE(modes.count(mode)) << mode << " in\n" << stty;
    s.reset();

    Files f = files();
    EXPECT_EQ(f.integrity, "ok ok");
    if (f.category == "NEW") {
        EXPECT_EQ(f.counts, kNew);
    } else {
        EXPECT_EQ(f.counts, kOld);
        EXPECT_EQ(f.category, "OLD");
    }
    if (endedAtOnce) return;
    for (const auto& e : fs::directory_iterator(data())) {
        const std::string n = e.path().filename().string();
        EXPECT_EQ(n.find("-journal"), std::string::npos) << n << " left behind";
        EXPECT_EQ(n.find("-mj"), std::string::npos) << n << " left behind";
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalEndTest,
                         ::testing::Values(EndCase{"TermInTheForm", SIGTERM, false},
                                           EndCase{"TermDuringTheRename", SIGTERM, true},
                                           EndCase{"HangUpInTheForm", SIGHUP, false},
                                           EndCase{"HangUpDuringTheRename", SIGHUP, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kemtest
