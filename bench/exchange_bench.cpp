// Import and export of 100,000 contacts. Import of a vCard file and of the
// same contacts as a Google CSV file into an empty folder, beside a plain
// SQLite insert of the same company rows (with their sort keys) in one
// transaction; export of the 100,000 companies as vCard and as CSV, beside
// a plain SELECT in company-name order whose rows are written as the same
// bytes. Apart: the peak memory of an import of 10,000, 100,000 and
// 1,000,000 cards, each in a child process of its own, which must stay
// within the page cache's bound (driver: 64 MB a file) whatever the file. And the cost of
// an import per card as the file grows: 10,000, 100,000 and 1,000,000 cards
// into an empty folder (10,000,000 too with KEM_BENCH_IMPORT_10M=1, a 3 GB
// input), which must stay flat as well.
// The input files and the company file to export are built once into
// $KEM_BENCH_CACHE/exchange (default /tmp/kem-bench-cache/exchange).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/data_files.h"
#include "bench/contact_cards.h"
#include "exchange/exchange.h"
#include "exchange/mapping.h"
#include "exchange/writer.h"
#include "runtime/files/driver.h"
#include "runtime/text/collation.h"

namespace fs = std::filesystem;

namespace {

// The batch size of the timed benchmarks, also given to SetItemsProcessed so that rates are shown
// per contact.
constexpr int kCards = 100000;

// An empty variable counts as unset. The path should be absolute: freshDir changes the current
// directory, and later calls build their paths from this value again.
std::string cacheDir() {
    const char* env = std::getenv("KEM_BENCH_CACHE");
    return std::string(env && *env ? env : "/tmp/kem-bench-cache") + "/exchange";
}

using kembench::Person;
using kembench::person;
using kembench::vcard;

// Eighteen columns, in the order in which csvRow writes its values; a column added here needs its
// value at the same place there.
const char* kCsvHeader =
    "First Name,Last Name,Organization Name,Notes,Labels,E-mail 1 - Label,E-mail 1 - Value,"
    "Phone 1 - Label,Phone 1 - Value,Phone 2 - Label,Phone 2 - Value,Phone 3 - Label,"
    "Phone 3 - Value,Address 1 - Label,Address 1 - Street,Address 1 - City,Address 1 - Region,"
    "Address 1 - Postal Code\r\n";

// The contact is split at its first blank, so "Contact 4711" becomes first name "Contact" and last
// name "4711". Nothing is quoted, so the values must stay free of commas and quotes.
std::string csvRow(const Person& p) {
    std::string first = p.contact.substr(0, p.contact.find(' '));
    std::string last = p.contact.substr(p.contact.find(' ') + 1);
    return first + "," + last + "," + p.company + "," + p.note + ",* myContacts ::: " +
           p.category + ",Work," + p.email + ",Work," + p.voice + ",Work Fax," + p.fax +
           ",Mobile," + p.mobile + ",Work," + p.street + "," + p.city + "," + p.state + "," +
           p.zip + "\r\n";
}

// The count is part of the name, as in cards10000.vcf, so both sizes can stay in the cache side by
// side.
std::string inputFile(const char* ext, int cards) {
    return cacheDir() + "/cards" + std::to_string(cards) + "." + ext;
}

// The input files of `cards` contacts, once; the CSV file only with `csv`.
void buildInput(int cards, bool csv) {
    fs::create_directories(cacheDir());
    if (fs::exists(inputFile(csv ? "csv" : "vcf", cards))) return;
    std::ofstream v(inputFile("vcf", cards), std::ios::binary);
    std::ofstream c;
    if (csv) c.open(inputFile("csv", cards), std::ios::binary);
    if (csv) c << kCsvHeader;
    std::mt19937 rng(7);
    for (int i = 0; i < cards; ++i) {
        Person p = person(rng, i);
        v << vcard(p);
        if (csv) c << csvRow(p);
    }
}
void buildInputs() {
    static bool ready = false;
    if (ready) return;
    ready = true;
    for (int cards : {10000, kCards}) buildInput(cards, true);
}

// The shared driver outlives each benchmark, so its files are closed before the next one moves to
// another folder; an open file would still be the one in the old folder.
void closeAll() {
    rt::Driver& d = FileDriver();
    for (const rt::FileDecl* f : {&KEMBATIN, &CATAGORY, &CITYPOP})
        if (d.isOpen(*f)) (void)d.close(*f);
}

// A fresh empty folder as the current one.
void freshDir(const std::string& name) {
    // Whatever the folder held is deleted, and the current directory changes for the whole
    // process. The data files are then created by relative name inside it.
    fs::path p = fs::path(cacheDir()) / name;
    fs::remove_all(p);
    fs::create_directories(p);
    fs::current_path(p);
}

// Returns the import's exit code, 0 for success. The report is collected in memory and printed
// just on failure, so it does not mix with the benchmark table. Closing the files is part of the
// measured time.
int importFile(const std::string& file) {
    exchange::ImportOptions o;
    o.files = {file};
    std::ostringstream report;
    int code = exchange::ImportContacts(o, report);
    closeAll();
    if (code != 0) std::fprintf(stderr, "%s", report.str().c_str());
    return code;
}

// Each pass imports into an empty folder, so no pass meets the companies of the one before.
// Clearing the folder is kept off the clock, and a failed import aborts the run rather than yield
// a time for partial work.
void importBench(benchmark::State& state, const char* ext) {
    buildInputs();
    for (auto _ : state) {
        state.PauseTiming();
        freshDir("import");
        state.ResumeTiming();
        if (importFile(inputFile(ext, kCards)) != 0) std::abort();
    }
    state.SetItemsProcessed(state.iterations() * kCards);
}

void BM_ImportVcard_Driver(benchmark::State& state) { importBench(state, "vcf"); }
void BM_ImportCsv_Driver(benchmark::State& state) { importBench(state, "csv"); }

// An import of state.range(0) vCards into an empty folder, and its time per
// card.
void BM_ImportScale(benchmark::State& state) {
    const int cards = static_cast<int>(state.range(0));
    buildInput(cards, false);
    double us = 0;
    for (auto _ : state) {
        state.PauseTiming();
        freshDir("scale");
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        if (importFile(inputFile("vcf", cards)) != 0) std::abort();
        us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                 .count();
    }
    state.counters["us_per_card"] = us / cards;
    freshDir("scale");  // gigabytes at the largest
}

// The companies the import makes of the cards, as records, comments and
// details.
struct Row {
    CompanyRecord r;
    rt::Fixed<300> comments;
    std::vector<exchange::Extra> details;
};

const std::vector<Row>& mappedRows() {
    static std::vector<Row> rows = [] {
        std::vector<Row> out;
        std::mt19937 rng(7);
        for (int i = 0; i < kCards; ++i) {
            Person p = person(rng, i);
            exchange::Contact c;
            c.formattedName = p.contact;
            c.organization = {p.company};
            c.addresses.push_back({{"work"}, "", "", p.street, p.city, p.state, p.zip, ""});
            c.phones = {{{"work", "voice"}, p.voice, ""}, {{"fax"}, p.fax, ""},
                        {{"cell"}, p.mobile, ""}};
            c.extras = {{"Email", p.email}};
            c.categories = {p.category};
            c.note = p.note;
            exchange::Mapped m;
            exchange::mapContact(c, m);
            out.push_back({m.record, m.comments, m.details});
        }
        return out;
    }();
    return rows;
}

const rt::Collator& collator() { return rt::Collator::forLocale(rt::stationCollationLocale()); }

sqlite3* openDirect(const char* file) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file, &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) std::abort();
    // A plain insert: the file's triggers, which note another program's
    // writes for the search index, do not run (nor do they in the driver).
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    return db;
}

// Both sides of a pair work on the same rows: the plain insert binds the
// stored texts and the sort keys of the import's companies.
void insertDirect(const std::vector<Row>& rows) {
    sqlite3* db = openDirect("KEMBATIN.db");
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO records(COMPANYNAME, CONTACT, ADDRESS, ADDRESS2, CITY, STATE,"
                       " ZIPCODE, VPHONE, FPHONE, MPHONE, PAGER, VENDORTYPE, EXTENSION, COMMENTS,"
                       " sk_COMPANY, sk_VENDORS, sk_CONTACTS, sk_CITYKEY, sk_ZIPKEY, sk_STATEKEY)"
                       " VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,"
                       " ?15, ?16, ?17, ?18, ?19, ?20)",
                       -1, &s, nullptr);
    sqlite3_stmt* line = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO details(recno, line, label, value) VALUES(?1, ?2, ?3, ?4)",
                       -1, &line, nullptr);
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (const Row& row : rows) {
        const CompanyRecord& r = row.r;
        const std::string texts[] = {
            r.COMPANYNAME.trimmed(), r.CONTACT.trimmed(), r.ADDRESS.trimmed(),
            r.ADDRESS2.trimmed(),    r.CITY.trimmed(),    r.STATE.trimmed(),
            r.ZIPCODE.trimmed(),     r.VPHONE.trimmed(),  r.FPHONE.trimmed(),
            r.MPHONE.trimmed(),      r.PAGER.trimmed(),   r.VENDORTYPE.trimmed(),
            r.EXTENSION.trimmed(),   row.comments.trimmed()};
        int p = 1;
        for (const auto& t : texts)
            sqlite3_bind_text(s, p++, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
        // The keys' fields: company, category, contact, city, zip, state.
        for (int k : {0, 11, 1, 4, 6, 5}) {
            std::string key = collator().sortKey(texts[k]);
            sqlite3_bind_blob(s, p++, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        }
        sqlite3_step(s);
        sqlite3_reset(s);
        const sqlite3_int64 recno = sqlite3_last_insert_rowid(db);
        for (std::size_t i = 0; i < row.details.size(); ++i) {
            const exchange::Extra& e = row.details[i];
            sqlite3_bind_int64(line, 1, recno);
            sqlite3_bind_int64(line, 2, static_cast<sqlite3_int64>(i + 1));
            sqlite3_bind_text(line, 3, e.label.data(), static_cast<int>(e.label.size()),
                              SQLITE_TRANSIENT);
            sqlite3_bind_text(line, 4, e.value.data(), static_cast<int>(e.value.size()),
                              SQLITE_TRANSIENT);
            sqlite3_step(line);
            sqlite3_reset(line);
        }
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(line);
    sqlite3_finalize(s);
    sqlite3_close(db);
}

// The mapped rows are fetched before the loop, and the folder and empty table are made with the
// clock stopped. What is timed is opening the database, making the sort keys and inserting.
void BM_ImportVcard_Direct(benchmark::State& state) {
    const auto& rows = mappedRows();
    for (auto _ : state) {
        state.PauseTiming();
        freshDir("direct");
        {
            // A driver of its own, which ends with this block, so it is gone before insertDirect
            // opens the same file.
            auto d = rt::makeSqliteDriver();
            if (!d->create(KEMBATIN).ok()) std::abort();
        }
        state.ResumeTiming();
        insertDirect(rows);
    }
    state.SetItemsProcessed(state.iterations() * kCards);
}

// The company file to export: the import of the vCard file, once.
void enterExportFixture() {
    buildInputs();
    fs::path p = fs::path(cacheDir()) / "export";
    // The presence of the database is taken as proof of an earlier import; delete the export
    // folder to have it built again.
    if (!fs::exists(p / "KEMBATIN.db")) {
        freshDir("export");
        if (importFile(inputFile("vcf", kCards)) != 0) std::abort();
    }
    // Needed when the fixture already exists, since freshDir was then not called and the current
    // directory may be that of another benchmark.
    fs::current_path(p);
}

// The fixture is prepared before the loop and is not timed. Closing the files inside the loop
// makes each pass open them again, as a separate run of the export would.
void exportBench(benchmark::State& state, exchange::ExportFormat f) {
    enterExportFixture();
    for (auto _ : state) {
        exchange::ExportOptions o;
        o.format = f;
        o.output = cacheDir() + "/export.out";
        std::ostringstream report;
        if (exchange::ExportContacts(o, report) != 0) std::abort();
        closeAll();
    }
    state.SetItemsProcessed(state.iterations() * kCards);
}

void exportDirect(benchmark::State& state, exchange::ExportFormat f) {
    enterExportFixture();
    sqlite3* db = openDirect("KEMBATIN.db");
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT COMPANYNAME, CONTACT, ADDRESS, ADDRESS2, CITY, STATE, ZIPCODE,"
                       " VPHONE, FPHONE, MPHONE, PAGER, VENDORTYPE, EXTENSION, COMMENTS, recno"
                       " FROM records ORDER BY sk_COMPANY, recno",
                       -1, &s, nullptr);
    for (auto _ : state) {
        auto writer = f == exchange::ExportFormat::kVcard ? exchange::makeVcardWriter()
                                                          : exchange::makeCsvWriter();
        std::FILE* out = std::fopen((cacheDir() + "/direct.out").c_str(), "wb");
        std::string buffer;
        writer->begin(buffer);
        CompanyRecord r;
        rt::Fixed<300> comments;
        auto text = [&](int c) {
            const unsigned char* t = sqlite3_column_text(s, c);
            return std::string_view(t ? reinterpret_cast<const char*>(t) : "",
                                    static_cast<std::size_t>(sqlite3_column_bytes(s, c)));
        };
        while (sqlite3_step(s) == SQLITE_ROW) {
            r.COMPANYNAME = text(0);
            r.CONTACT = text(1);
            r.ADDRESS = text(2);
            r.ADDRESS2 = text(3);
            r.CITY = text(4);
            r.STATE = text(5);
            r.ZIPCODE = text(6);
            r.VPHONE = text(7);
            r.FPHONE = text(8);
            r.MPHONE = text(9);
            r.PAGER = text(10);
            r.VENDORTYPE = text(11);
            r.EXTENSION = text(12);
            comments = text(13);
            writer->write(r, comments, {}, static_cast<std::uint32_t>(sqlite3_column_int64(s, 14)),
                          buffer);
            if (buffer.size() >= 64 * 1024) {
                std::fwrite(buffer.data(), 1, buffer.size(), out);
                buffer.clear();
            }
        }
        std::fwrite(buffer.data(), 1, buffer.size(), out);
        std::fclose(out);
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kCards);
}

void BM_ExportVcard_Driver(benchmark::State& state) {
    exportBench(state, exchange::ExportFormat::kVcard);
}
void BM_ExportVcard_Direct(benchmark::State& state) {
    exportDirect(state, exchange::ExportFormat::kVcard);
}
void BM_ExportCsv_Driver(benchmark::State& state) {
    exportBench(state, exchange::ExportFormat::kCsv);
}
void BM_ExportCsv_Direct(benchmark::State& state) {
    exportDirect(state, exchange::ExportFormat::kCsv);
}

// The peak resident memory of a child process that imports `cards` cards.
void BM_ImportPeakMemory(benchmark::State& state) {
    buildInputs();
    const int cards = static_cast<int>(state.range(0));
    buildInput(cards, false);
    long kb = 0;
    for (auto _ : state) {
        freshDir("memory");
        pid_t pid = fork();
        if (pid == 0) _exit(importFile(inputFile("vcf", cards)));
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
        kb = usage.ru_maxrss;
    }
    state.counters["peak_MiB"] = static_cast<double>(kb) / 1024.0;
}

// First, while this process is still small: the child's peak counts the
// pages it shares with it.
BENCHMARK(BM_ImportPeakMemory)->Arg(10000)->Arg(kCards)->Arg(1000000)
    ->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ImportVcard_Driver)->Unit(benchmark::kMillisecond)->Iterations(2);
const bool kImportScaleRegistered = [] {
    auto* b = benchmark::RegisterBenchmark("BM_ImportScale", BM_ImportScale);
    b->Arg(10000)->Arg(kCards)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
    const char* big = std::getenv("KEM_BENCH_IMPORT_10M");
    if (big && std::string(big) == "1") b->Arg(10000000);
    return true;
}();
BENCHMARK(BM_ImportCsv_Driver)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ImportVcard_Direct)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ExportVcard_Driver)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportVcard_Direct)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportCsv_Driver)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportCsv_Direct)->Unit(benchmark::kMillisecond)->Iterations(3);

// Each import and export beside its plain SQLite figure at the end: the
// CSV import is set beside the same direct insert as the vCard import.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    // The library calls this as results come in. The normal table is printed first, then each time
    // is kept for Finalize. The times are in the benchmark's own unit, so both sides of a pair
    // must be registered with the same one.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const std::pair<const char*, const char*> pairs[] = {
            {"BM_ImportVcard_Driver", "BM_ImportVcard_Direct"},
            {"BM_ImportCsv_Driver", "BM_ImportVcard_Direct"},
            {"BM_ExportVcard_Driver", "BM_ExportVcard_Direct"},
            {"BM_ExportCsv_Driver", "BM_ExportCsv_Direct"},
        };
        for (const auto& [ours, direct] : pairs) {
            auto a = find(ours), b = find(direct);
            // A pair is left out when either side has no time, for example because a filter on the
            // command line skipped it. With 3000 ms against 2000 ms the line shows 1.50: the
            // import or export took half as long again as plain SQLite.
            if (a > 0 && b > 0) std::printf("%-24s / plain SQLite = %.2f\n", ours, a / b);
        }
    }

  private:
    // Matches by prefix because the library adds parts such as "/iterations:2" to the name. The
    // first match in name order wins, and 0 means the benchmark did not run.
    double find(const std::string& prefix) const {
        for (const auto& [name, t] : times_)
            if (name.rfind(prefix, 0) == 0) return t;
        return 0;
    }
    std::map<std::string, double> times_;
};

}  // namespace

// Written out instead of using the library's ready-made main, so that RatioReporter can be passed
// in. Initialize has to come first, as it reads the benchmark options, the filter among them, from
// the command line.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
