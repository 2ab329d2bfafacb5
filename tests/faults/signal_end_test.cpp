// The built program ended by signals at seeded random moments while it
// writes. An export of 20,000 companies over an earlier one, ended by
// SIGKILL, SIGTERM or SIGINT: afterwards the destination holds the earlier
// export or the whole new one, and the folder holds nothing else that was
// not there before. An import of 20,000 vCards, ended by SIGTERM, SIGINT or
// SIGHUP: it says so and ends 128+signal with the data folder as it was,
// empty when the import would have made it.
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
#include <vector>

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

// `kembatin -d WORK/data ARGS...`, its standard error into `err`.
pid_t start(const std::string& work, std::vector<std::string> args,
            const std::string& err = "/dev/null") {
    const std::string bin = std::string(KEM_BINARY_DIR) + "/kembatin";
    args.insert(args.begin(), {bin, "-d", work + "/data"});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    if (posix_spawn(&pid, bin.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// `kembatin -d data export --format vcard -o out.vcf`, started in `work`.
pid_t startExport(const std::string& work) {
    return start(work, {"export", "--format", "vcard", "-o", work + "/out.vcf"});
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

// An import ended by a signal it notes: the transaction rolled back, the
// files it made removed. Ends at random moments in the first half of a whole
// import's time, into an empty folder and into one that holds companies.
TEST(ImportEnd, AnImportEndedBySignalLeavesTheFolderAsItWas) {
    TempDir work;
    {
        std::string cards;
        for (int i = 1; i <= kCompanies; ++i) {
            const std::string n = std::to_string(i);
            cards += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Person " + n + "\r\nORG:Imported " + n +
                     "\r\nADR;TYPE=work:;;" + n + " Main St;Town " + std::to_string(i % 300) +
                     ";IL;62701;\r\nCATEGORIES:NEW " + std::to_string(i % 40) +
                     "\r\nEND:VCARD\r\n";
        }
        writeFile("cards.vcf", cards);
    }
    const std::string cards = work.file("cards.vcf"), err = work.file("err");
    fs::create_directory("data");
    const auto begun = Clock::now();
    pid_t pid = start(work.path(), {"import", cards}, err);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(waitFor(pid), 0) << readFile(err);
    const auto length = Clock::now() - begun;

    std::mt19937 random(20270102);
    std::uniform_int_distribution<long> moment(
        0, std::chrono::duration_cast<std::chrono::microseconds>(length).count() / 2);
    const int signals[] = {SIGTERM, SIGINT, SIGHUP};
    // An empty folder first, then one that holds companies: what it held
    // before, read from outside, and its files.
    for (const bool seeded : {false, true}) {
        // The folder as each import finds it.
        const auto prepare = [&] {
            fs::remove_all("data");
            fs::create_directory("data");
            if (!seeded) return;
            fs::current_path("data");
            auto d = rt::makeSqliteDriver();
            seedDataFiles(*d, 50);
            fs::current_path(work.path());
        };
        prepare();
        const std::string counts = seeded ? categoryCounts("data") : "";
        const std::set<std::string> before = names("data");
        int ended = 0;
        for (int i = 0; i < 6; ++i) {
            const long us = moment(random);
            const int sig = signals[i % 3];
            SCOPED_TRACE("signal " + std::to_string(sig) + " after " + std::to_string(us) +
                         " us" + (seeded ? ", into companies" : ", into an empty folder"));
            pid = start(work.path(), {"import", cards}, err);
            ASSERT_GT(pid, 0);
            std::this_thread::sleep_for(std::chrono::microseconds(us));
            ::kill(pid, sig);
            const int status = waitFor(pid);
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
                // Whole before the signal came: made afresh for the next end.
                prepare();
                continue;
            }
            // Ended before its signals were noted, or through the rollback.
            EXPECT_TRUE(WIFSIGNALED(status) ? WTERMSIG(status) == sig
                                            : WIFEXITED(status) && WEXITSTATUS(status) == 128 + sig)
                << "status " << status << ": " << readFile(err);
            EXPECT_EQ(names("data"), before);
            EXPECT_EQ(seeded ? categoryCounts("data") : "", counts);
            if (WIFEXITED(status)) {
                ++ended;
                EXPECT_NE(readFile(err).find("ended by SIG"), std::string::npos) << readFile(err);
            }
            if (HasFailure()) return;
        }
        // Most ends come while the import writes; the test saw them.
        EXPECT_GT(ended, 2);
    }
}

}  // namespace
}  // namespace kemtest
