// Stations sharing one data folder: what a list's idle look at the files
// costs (the change count over the three open files, once per idle tick),
// and commits per second of 1, 2, 4 and 8 station processes each changing
// random companies of 5,000 for two seconds through the company form's
// write, every commit its own transaction.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/data_files.h"
#include "forms/linked_name.h"
#include "runtime/files/driver.h"

namespace {

constexpr int kCompanies = 5000;

// Succeeds when all three files end up open. A missing file is created and opened again, and the
// result of that second open decides, so create's own result can be ignored. A file that is
// already open counts as success, which lets a caller run this repeatedly.
bool openShared() {
    rt::Driver& d = FileDriver();
    for (const rt::FileDecl* f : {&KEMBATIN, &CATAGORY, &CITYPOP}) {
        rt::Status s = d.open(*f, DataFileMode());
        if (s.code == rt::kNoFile) {
            (void)d.create(*f);
            s = d.open(*f, DataFileMode());
        }
        if (!s.ok() && s.code != rt::kAlreadyOpen) return false;
    }
    return true;
}

void closeAll() {
    for (const rt::FileDecl* f : {&KEMBATIN, &CATAGORY, &CITYPOP}) (void)FileDriver().close(*f);
}

// A fresh folder of kCompanies companies, the current directory.
void enterFolder() {
    // Static, so later benchmark runs in this process return to the same folder, and the record
    // count below then skips the refill.
    static std::string dir;
    if (dir.empty()) {
        char tmpl[] = "/tmp/kem-stations-XXXXXX";
        dir = mkdtemp(tmpl);
    }
    std::filesystem::current_path(dir);
    InitGlobals();
    ShareDataFiles(true);
    if (!openShared()) std::abort();
    rt::Driver& d = FileDriver();
    if (d.records(KEMBATIN) < kCompanies) {
        rt::Transaction tx(d);
        const rt::FileDecl* files[] = {&KEMBATIN};
        if (!tx.begin(files, 2)) std::abort();
        for (int i = 0; i < kCompanies; ++i) {
            rt::clear(KEMBATIN);
            // Names run from "Company 0" to "Company 4999", the same range stationWork draws its
            // keys from.
            KEM.COMPANYNAME = "Company " + std::to_string(i);
            if (!d.add(KEMBATIN)) std::abort();
        }
        if (!tx.commit()) std::abort();
    }
}

void BM_ChangeCount(benchmark::State& state) {
    enterFolder();
    rt::Driver& d = FileDriver();
    for (auto _ : state) benchmark::DoNotOptimize(d.changeCount());
    closeAll();
}

// One station: changes random companies for `seconds`; its commits.
long stationWork(unsigned seed, double seconds) {
    InitGlobals();
    ShareDataFiles(true);
    // The -1 reaches the parent through the pipe, where only counts above zero are added.
    if (!openShared()) return -1;
    std::mt19937 rng(seed);
    rt::Driver& d = FileDriver();
    long commits = 0;
    // The deadline is checked only between changes, so the last one may run slightly past it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        rt::clear(KEMBATIN);
        KEM.COMPANYNAME = "Company " + std::to_string(rng() % kCompanies);
        // A failed lookup just moves on to another random company and is not counted.
        if (!d.get(KEMBATIN, KEM_COMPANY)) continue;
        KEM.CONTACT = "Contact " + std::to_string(rng() % 100000);
        if (forms::WriteCompany(false, false, false)) ++commits;
    }
    return commits;
}

void BM_Stations(benchmark::State& state) {
    enterFolder();
    // Must come before the fork: openShared accepts files that are already open, so a child would
    // otherwise carry on with the parent's open state instead of opening its own.
    closeAll();
    const int stations = static_cast<int>(state.range(0));
    constexpr double kSeconds = 2.0;
    long total = 0;
    for (auto _ : state) {
        std::vector<std::pair<pid_t, int>> children;
        for (int s = 0; s < stations; ++s) {
            int fds[2];
            if (pipe(fds) != 0) std::abort();
            pid_t pid = fork();
            if (pid == 0) {
                close(fds[0]);
                long n = stationWork(static_cast<unsigned>(s + 1), kSeconds);
                if (write(fds[1], &n, sizeof n) != sizeof n) _exit(1);
                // _exit keeps the child from running the exit handlers and flushing the stdio
                // buffers it copied from the parent.
                _exit(0);
            }
            // With the parent's write end closed, a child that dies without reporting gives end of
            // file below rather than a read that blocks forever.
            close(fds[1]);
            children.emplace_back(pid, fds[0]);
        }
        // All stations are already running, so reading them in turn only waits for the slowest.
        for (auto [pid, fd] : children) {
            long n = 0;
            if (read(fd, &n, sizeof n) == sizeof n && n > 0) total += n;
            close(fd);
            waitpid(pid, nullptr, 0);
        }
    }
    // Uses the nominal time: 3,000 commits in one iteration give 3000 / (2.0 * 1) = 1,500 per
    // second.
    state.counters["commits_per_s"] =
        benchmark::Counter(static_cast<double>(total) / (kSeconds * state.iterations()));
}

}  // namespace

BENCHMARK(BM_ChangeCount)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Stations)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
