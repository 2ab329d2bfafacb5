// The reports: the company list and the cards of 100,000 companies, each
// printed to a port pointed at a file, beside reading the same rows straight
// from SQLite and writing the same bytes with plain C++ I/O; and the viewer
// loading a report
// of 10 MB and of 100 MB, with the time until its first page shows and the
// growth of the process's memory while it loads.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/data_files.h"
#include "app/frame.h"
#include "reports/reports.h"
#include "runtime/files/driver.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/terminal.h"
#include "runtime/system/system.h"

namespace {

constexpr int kCompanies = 100000;

std::string cacheDir() {
    const char* env = std::getenv("KEM_BENCH_CACHE");
    std::string base = env && *env ? env : "/tmp/kem-bench-cache";
    return base + "/reports-" + std::to_string(kCompanies);
}

// Resident memory of the process now, in kB.
long residentKb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// A terminal that answers the dialog from a short list of events and never
// has a key waiting, so that printing and loading run to their end; it notes
// when the list first shows a line and the largest resident size it saw.
class BenchTerminal : public rt::Terminal {
  public:
    std::deque<rt::InputEvent> events;
    std::optional<std::chrono::steady_clock::time_point> firstPage;
    long peakKb = 0;

    int rows() const override { return 25; }
    int cols() const override { return 80; }
    bool canShow50() const override { return false; }
    void setRows(int) override {}
    void draw(const std::vector<rt::Cell>& image, int, int) override {
        if (!firstPage && image[0].ch != ' ') firstPage = std::chrono::steady_clock::now();
        if (++draws_ % 64 == 0) peakKb = std::max(peakKb, residentKb());
    }
    rt::InputEvent next(int) override {
        if (events.empty()) return {rt::InputEvent::kKey, rt::kEscKey, 0, 0};
        rt::InputEvent e = events.front();
        events.pop_front();
        return e;
    }
    bool keyWaiting() override { return false; }
    void suspend() override {}
    void resume() override {}
    void beep() override {}

  private:
    long draws_ = 0;
};

BenchTerminal* installTerminal() {
    auto t = std::make_unique<BenchTerminal>();
    BenchTerminal* p = t.get();
    rt::setTerminal(std::move(t));
    rt::resetScreen();
    return p;
}

// The file LPT1 prints into, in the cache directory.
std::string& lptFile() {
    static std::string name = "lpt1.out";
    return name;
}

// The company file of kCompanies, made once in the cache directory.
void enterFixture() {
    static bool ready = false;
    if (ready) return;
    std::filesystem::create_directories(cacheDir());
    std::filesystem::current_path(cacheDir());
    rt::setEnvSource([](const std::string& name) -> std::optional<std::string> {
        if (name == "KEMBATIN_LPT1") return cacheDir() + "/" + lptFile();
        if (name == "PATH") return std::getenv("PATH");
        return std::nullopt;
    });
    InitGlobals();
    if (!std::filesystem::exists("KEMBATIN.db")) {
        CheckOpen(FileDriver(), KEMBATIN);
        const rt::FileDecl* files[] = {&KEMBATIN};
        if (!FileDriver().begin(files, 2).ok()) std::abort();
        for (int i = 0; i < kCompanies; ++i) {
            rt::clear(KEMBATIN);
            KEM.COMPANYNAME = "Company " + std::to_string(100000 + (i * 7919) % kCompanies);
            KEM.CONTACT = "Contact " + std::to_string(i);
            KEM.ADDRESS = std::to_string(i % 9000 + 1) + " Main Street";
            KEM.CITY = "Springfield";
            KEM.STATE = "IL";
            KEM.ZIPCODE = "62701";
            KEM.VPHONE = "(217) 555-0100";
            KEM.VENDORTYPE = "Category " + std::to_string(i % 40);
            KEM_COMMENTS = "Calls on Mondays, ask for the back door, deliveries before noon";
            if (!FileDriver().add(KEMBATIN).ok()) std::abort();
        }
        if (!FileDriver().commit().ok()) std::abort();
    }
    CheckOpen(FileDriver(), KEMBATIN);
    ready = true;
}

// The destination dialog answered: LPT1, then Ok.
void chooseLpt1(BenchTerminal& t) {
    t.events.push_back({rt::InputEvent::kMouse, rt::kMouseLeftKey, 8, 21});
    t.events.push_back({rt::InputEvent::kKey, rt::altKey('O'), 0, 0});
}

// A report of every company, and what the same work takes without the
// program: its printed columns read in its order, and its bytes written a
// record's block at a time.
struct ReportCase {
    const char* file;      // what LPT1 prints into
    void (*print)();       // the procedure, through the destination dialog
    const char* columns;   // the columns it prints
    const char* order;     // the key it reads by
    int linesPerBlock;     // a record's lines in the output
};
const ReportCase kCompanyList{"lpt1.out", PrintCompanyList,
                              "COMPANYNAME, CONTACT, ADDRESS, CITY, STATE, ZIPCODE, VPHONE, "
                              "COMMENTS",
                              "sk_VENDORS", 6};
const ReportCase kCards{"cards.out", PrintAllCards,
                        "COMPANYNAME, CONTACT, ADDRESS, ADDRESS2, CITY, STATE, ZIPCODE, VPHONE, "
                        "FPHONE, MPHONE, PAGER, VENDORTYPE, EXTENSION",
                        "sk_COMPANY", 12};

void printReport(const ReportCase& r) {
    lptFile() = r.file;
    BenchTerminal* t = installTerminal();
    chooseLpt1(*t);
    r.print();
}

void ProgramReport(benchmark::State& state, const ReportCase& r) {
    enterFixture();
    for (auto _ : state) printReport(r);
    state.counters["MB"] = static_cast<double>(std::filesystem::file_size(r.file)) / 1e6;
}

// SQLite alone: every company in the report's key order, every printed
// column read.
void ReadRowsDirect(benchmark::State& state, const ReportCase& r) {
    enterFixture();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2("KEMBATIN.db", &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        std::abort();
    sqlite3_stmt* s = nullptr;
    const std::string sql = std::string("SELECT ") + r.columns + " FROM records ORDER BY " +
                            r.order + ", recno";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) std::abort();
    const int columns = sqlite3_column_count(s);
    for (auto _ : state) {
        std::size_t bytes = 0;
        while (sqlite3_step(s) == SQLITE_ROW)
            for (int c = 0; c < columns; ++c)
                bytes += static_cast<std::size_t>(sqlite3_column_bytes(s, c));
        sqlite3_reset(s);
        benchmark::DoNotOptimize(bytes);
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
}

// The report's bytes written again with an ofstream, a record's block at a
// time.
void WriteBytesPlain(benchmark::State& state, const ReportCase& r) {
    enterFixture();
    if (!std::filesystem::exists(r.file)) printReport(r);
    std::vector<std::string> blocks;
    {
        std::ifstream in(r.file, std::ios::binary);
        std::string line, block;
        int n = 0;
        while (std::getline(in, line)) {
            block += line + "\n";
            if (++n % r.linesPerBlock == 0) blocks.push_back(std::move(block)), block.clear();
        }
        if (!block.empty()) blocks.push_back(block);
    }
    for (auto _ : state) {
        std::ofstream out("plain.out", std::ios::binary | std::ios::trunc);
        for (const std::string& b : blocks) out << b;
    }
}

void BM_CompanyListReport(benchmark::State& s) {
    ProgramReport(s, kCompanyList);
}
void BM_ReadRowsDirect(benchmark::State& s) {
    ReadRowsDirect(s, kCompanyList);
}
void BM_WriteBytesPlain(benchmark::State& s) {
    WriteBytesPlain(s, kCompanyList);
}
void BM_CardsReport(benchmark::State& s) {
    ProgramReport(s, kCards);
}
void BM_CardsReadRowsDirect(benchmark::State& s) {
    ReadRowsDirect(s, kCards);
}
void BM_CardsWriteBytesPlain(benchmark::State& s) {
    WriteBytesPlain(s, kCards);
}
BENCHMARK(BM_CompanyListReport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRowsDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteBytesPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CardsReport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CardsReadRowsDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CardsWriteBytesPlain)->Unit(benchmark::kMillisecond);

// The viewer over a report of state.range(0) MB: the whole load, the first
// page, and how much the resident memory grew.
void BM_ViewerLoad(benchmark::State& state) {
    enterFixture();
    const std::string name = "view-" + std::to_string(state.range(0)) + ".txt";
    const std::size_t want = static_cast<std::size_t>(state.range(0)) * 1000 * 1000;
    if (!std::filesystem::exists(name) || std::filesystem::file_size(name) < want) {
        std::ofstream out(name, std::ios::binary | std::ios::trunc);
        std::size_t written = 0;
        for (int i = 0; written < want; ++i) {
            char line[96];
            int n = std::snprintf(line, sizeof line,
                                  "Company %06d                 Contact %06d  Calls on Mondays\n",
                                  i, i);
            out.write(line, n);
            written += static_cast<std::size_t>(n);
        }
    }
    double firstPageMs = 0, growthKb = 0;
    for (auto _ : state) {
        BenchTerminal* t = installTerminal();
        // The large-file warning is answered by the first Esc; the viewer
        // leaves on the next one.
        PrintDestination = name;
        const long before = residentKb();
        const auto start = std::chrono::steady_clock::now();
        ViewTextFile();
        if (t->firstPage)
            firstPageMs = std::chrono::duration<double, std::milli>(*t->firstPage - start).count();
        growthKb = static_cast<double>(std::max(0L, t->peakKb - before));
    }
    state.counters["first_page_ms"] = firstPageMs;
    state.counters["memory_growth_kB"] = growthKb;
}
BENCHMARK(BM_ViewerLoad)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
