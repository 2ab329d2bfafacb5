// The built program's export, ended by SIGKILL, SIGTERM or SIGINT at seeded
// random moments while it writes 20,000 companies over an earlier export:
// afterwards the destination holds the earlier export or the whole new one,
// and the folder holds nothing else that was not there before.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "runtime/files/driver.h"
#include "tests/faults/seed_files.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace kemtest {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kCompanies = 20000;
constexpr int kEnds = 30;

std::set<std::string> names(const std::string& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

// `kembatin -d data export --format vcard -o out.vcf`, started in `work`.
pid_t startExport(const std::string& work) {
    const std::string bin = std::string(KEM_BINARY_DIR) + "/kembatin";
    const std::string data = work + "/data", out = work + "/out.vcf";
    const char* argv[] = {bin.c_str(), "-d", data.c_str(), "export", "--format",
                          "vcard",     "-o", out.c_str(),  nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, bin.c_str(), &actions, nullptr, const_cast<char**>(argv), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int waitFor(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return status;
}

TEST(ExportKill, AnEndedExportLeavesTheEarlierOneOrTheWholeNewOne) {
    TempDir work;
    fs::create_directory("data");
    fs::current_path("data");
    {
        auto d = rt::makeSqliteDriver();
        seedDataFiles(*d, kCompanies);
    }
    fs::current_path(work.path());

    const auto start = Clock::now();
    pid_t pid = startExport(work.path());
    ASSERT_GT(pid, 0);
    ASSERT_EQ(waitFor(pid), 0);
    const auto length = Clock::now() - start;
    const std::string whole = readFile("out.vcf");
    ASSERT_NE(whole.find("Company 20000"), std::string::npos);

    const std::string earlier = "the earlier export\n";
    writeFile("out.vcf", earlier);
    const std::set<std::string> before = names(work.path()), dataBefore = names("data");
    std::mt19937 random(20270101);
    // Moments in the first half of a whole export's time: under a loaded
    // machine one export may take longer or shorter than the one measured,
    // and most ends must still come while it writes.
    std::uniform_int_distribution<long> moment(
        0, std::chrono::duration_cast<std::chrono::microseconds>(length).count() / 2);
    const int signals[] = {SIGKILL, SIGTERM, SIGINT};
    int earlierKept = 0;
    for (int i = 0; i < kEnds; ++i) {
        const long us = moment(random);
        const int sig = signals[i % 3];
        SCOPED_TRACE("signal " + std::to_string(sig) + " after " + std::to_string(us) + " us");
        pid = startExport(work.path());
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(us));
        ::kill(pid, sig);
        const int status = waitFor(pid);
        const std::string now = readFile("out.vcf");
        EXPECT_TRUE(now == earlier || now == whole)
            << "status " << status << ", " << now.size() << " bytes";
        EXPECT_EQ(names(work.path()), before);
        EXPECT_EQ(names("data"), dataBefore);
        if (HasFailure()) return;
        if (now == earlier) {
            ++earlierKept;
        } else {
            writeFile("out.vcf", earlier);
        }
    }
    // Most ends come before the export is whole; the test saw them.
    EXPECT_GT(earlierKept, kEnds / 3);
}

}  // namespace
}  // namespace kemtest
