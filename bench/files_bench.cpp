// The record-file driver beside the same work done straight on SQLite with
// one prepared statement on the same index: reading a whole file in key
// order, positioning at a value and reading a page, adding 100,000
// companies in one transaction, and rebuilding the keys of 1,000,000
// companies keyed as text by the version before collated keys, beside
// SQLite creating the same indexes. Apart: the cost of forming one sort key.
// The 1,000,000-company fixture is built once into $KEM_BENCH_CACHE (default
// /tmp/kem-bench-cache) and reused.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "app/data_files.h"
#include "runtime/files/driver.h"
#include "runtime/text/collation.h"
#include "runtime/text/cp437.h"
#include "runtime/text/unicode.h"
#include "tests/support/keyed_files.h"

namespace {

constexpr int kCompanies = 1000000;

std::string cacheDir() {
    const char* env = std::getenv("KEM_BENCH_CACHE");
    return env && *env ? env : "/tmp/kem-bench-cache";
}

void fillCompany(std::mt19937& rng, int i) {
    static const char* kinds[] = {"Widgets", "Tools", "Paper", "Food", "Services", "Freight"};
    rt::clear(KEMBATIN);
    KEM.COMPANYNAME =
        "Company " + std::to_string(rng() % 900000 + 100000) + " " + std::to_string(i);
    KEM.CONTACT = "Contact " + std::to_string(rng() % 10000);
    KEM.ADDRESS = std::to_string(i % 999) + " Main Street";
    KEM.CITY = "City " + std::to_string(rng() % 500);
    KEM.STATE = "NY";
    KEM.ZIPCODE = "12345-6789";
    KEM.VPHONE = "(555) 123-4567";
    KEM.VENDORTYPE = kinds[rng() % 6];
    KEM_COMMENTS = "A short comment on this company.";
}

// Builds the fixture once and makes the cache the current directory.
void enterFixture() {
    static bool ready = false;
    if (ready) return;
    std::filesystem::create_directories(cacheDir());
    std::filesystem::current_path(cacheDir());
    if (!std::filesystem::exists("KEMBATIN.db")) {
        std::fprintf(stderr, "building %d companies in %s ...\n", kCompanies, cacheDir().c_str());
        auto d = rt::makeSqliteDriver();
        if (!d->create(KEMBATIN).ok() || !d->open(KEMBATIN).ok()) std::abort();
        const rt::FileDecl* files[] = {&KEMBATIN};
        std::mt19937 rng(1);
        for (int i = 0; i < kCompanies; i += 100000) {
            if (!d->begin(files, 2).ok()) std::abort();
            for (int j = i; j < i + 100000; ++j) {
                fillCompany(rng, j);
                if (!d->add(KEMBATIN).ok()) std::abort();
            }
            if (!d->commit().ok()) std::abort();
        }
    }
    ready = true;
}

// The collation a new file of this station is keyed with.
const rt::Collator& collator() {
    return rt::Collator::forLocale(rt::stationCollationLocale());
}

void bindKey(sqlite3_stmt* s, int p, const std::string& key) {
    sqlite3_bind_blob(s, p, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
}

sqlite3* openDirect(const char* file) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file, &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) std::abort();
    // Plain writes: the file's triggers (the search index's note of another
    // program's writes) do not run, as in the driver.
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    return db;
}

const char* kColumns =
    "recno, sk_COMPANY, COMPANYNAME, CONTACT, ADDRESS, ADDRESS2, CITY, STATE, ZIPCODE, VPHONE,"
    " FPHONE, MPHONE, PAGER, VENDORTYPE, EXTENSION, COMMENTS";

// Reads every column of the row, as a caller that uses the record would.
std::size_t touchRow(sqlite3_stmt* s) {
    std::size_t n = 0;
    for (int c = 2; c < 16; ++c) {
        const unsigned char* t = sqlite3_column_text(s, c);
        n += t ? sqlite3_column_bytes(s, c) : 0;
    }
    return n;
}

void BM_ReadAll_Driver(benchmark::State& state) {
    enterFixture();
    auto d = rt::makeSqliteDriver();
    if (!d->open(KEMBATIN).ok()) std::abort();
    std::size_t rows = 0;
    for (auto _ : state) {
        (void)d->set(KEMBATIN, KEM_COMPANY);
        while (d->next(KEMBATIN).ok()) ++rows;
    }
    state.counters["rows/s"] =
        benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
}

void BM_ReadAll_Direct(benchmark::State& state) {
    enterFixture();
    sqlite3* db = openDirect("KEMBATIN.db");
    sqlite3_stmt* s = nullptr;
    std::string sql =
        std::string("SELECT ") + kColumns + " FROM records ORDER BY sk_COMPANY, recno";
    sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
    std::size_t rows = 0, bytes = 0;
    for (auto _ : state) {
        while (sqlite3_step(s) == SQLITE_ROW) {
            bytes += touchRow(s);
            ++rows;
        }
        sqlite3_reset(s);
    }
    benchmark::DoNotOptimize(bytes);
    state.counters["rows/s"] =
        benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
    sqlite3_finalize(s);
    sqlite3_close(db);
}

// Random company names to position at, the same for both sides.
std::vector<std::string> probes() {
    std::mt19937 rng(7);
    std::vector<std::string> out;
    for (int i = 0; i < 1000; ++i)
        out.push_back("COMPANY " + std::to_string(rng() % 900000 + 100000));
    return out;
}
// Their sort keys, formed before the direct reads.
std::vector<std::string> probeKeys() {
    std::vector<std::string> out;
    for (const auto& p : probes()) out.push_back(collator().sortKey(p));
    return out;
}

void BM_SeekPage_Driver(benchmark::State& state) {
    enterFixture();
    auto d = rt::makeSqliteDriver();
    if (!d->open(KEMBATIN).ok()) std::abort();
    auto keys = probes();
    std::size_t i = 0;
    for (auto _ : state) {
        rt::clear(KEMBATIN);
        KEM.COMPANYNAME = keys[i++ % keys.size()];
        (void)d->setAtValue(KEMBATIN, KEM_COMPANY);
        for (int r = 0; r < 25 && d->next(KEMBATIN).ok(); ++r) {
        }
    }
}

void BM_SeekPage_Direct(benchmark::State& state) {
    enterFixture();
    sqlite3* db = openDirect("KEMBATIN.db");
    sqlite3_stmt* s = nullptr;
    std::string sql = std::string("SELECT ") + kColumns +
                      " FROM records WHERE (sk_COMPANY, recno) >= (?1, 0)"
                      " ORDER BY sk_COMPANY, recno";
    sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
    auto keys = probeKeys();
    std::size_t i = 0, bytes = 0;
    for (auto _ : state) {
        const std::string& k = keys[i++ % keys.size()];
        sqlite3_bind_blob(s, 1, k.data(), static_cast<int>(k.size()), SQLITE_STATIC);
        for (int r = 0; r < 25 && sqlite3_step(s) == SQLITE_ROW; ++r) bytes += touchRow(s);
        sqlite3_reset(s);
    }
    benchmark::DoNotOptimize(bytes);
    sqlite3_finalize(s);
    sqlite3_close(db);
}

// Adds go into a fresh, empty company file each time (beside the fixture),
// so the fixture stays as it is.
void freshAddDir() {
    enterFixture();
    std::filesystem::remove_all("add");
    std::filesystem::create_directory("add");
    std::filesystem::current_path("add");
}

void BM_Add100k_Driver(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        freshAddDir();
        auto d = rt::makeSqliteDriver();
        if (!d->create(KEMBATIN).ok() || !d->open(KEMBATIN).ok()) std::abort();
        std::mt19937 rng(3);
        const rt::FileDecl* files[] = {&KEMBATIN};
        state.ResumeTiming();
        if (!d->begin(files, 2).ok()) std::abort();
        for (int j = 0; j < 100000; ++j) {
            fillCompany(rng, j);
            if (!d->add(KEMBATIN).ok()) std::abort();
        }
        if (!d->commit().ok()) std::abort();
        state.PauseTiming();
        d.reset();
        std::filesystem::current_path("..");
        state.ResumeTiming();
    }
}

void BM_Add100k_Direct(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        freshAddDir();
        {
            auto d = rt::makeSqliteDriver();
            if (!d->create(KEMBATIN).ok()) std::abort();
        }
        sqlite3* db = openDirect("KEMBATIN.db");
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(
            db,
            "INSERT INTO records(COMPANYNAME, CONTACT, ADDRESS, ADDRESS2, CITY, STATE,"
            " ZIPCODE, VPHONE, FPHONE, MPHONE, PAGER, VENDORTYPE, EXTENSION, COMMENTS,"
            " sk_COMPANY, sk_VENDORS, sk_CONTACTS, sk_CITYKEY, sk_ZIPKEY, sk_STATEKEY)"
            " VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,"
            " ?15, ?16, ?17, ?18, ?19, ?20)",
            -1, &s, nullptr);
        std::mt19937 rng(3);
        state.ResumeTiming();
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (int j = 0; j < 100000; ++j) {
            fillCompany(rng, j);
            int p = 1;
            std::vector<std::string> texts;  // each field's stored UTF-8
            for (const auto& f : KEMBATIN.fields) {
                texts.push_back(rt::toUtf8(rt::trimRight(std::u32string_view(
                    reinterpret_cast<const char32_t*>(KEMBATIN.buffer + f.offset), f.length))));
                sqlite3_bind_text(s, p++, texts.back().data(),
                                  static_cast<int>(texts.back().size()), SQLITE_TRANSIENT);
            }
            const std::string m = KEM_COMMENTS.trimmed();
            sqlite3_bind_text(s, p++, m.data(), static_cast<int>(m.size()), SQLITE_TRANSIENT);
            // The sort keys in the order of the keys.
            for (const auto& k : KEMBATIN.keys)
                bindKey(s, p++,
                        collator().sortKey(texts[static_cast<std::size_t>(k.components[0] - 1)]));
            sqlite3_step(s);
            sqlite3_reset(s);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        state.PauseTiming();
        sqlite3_finalize(s);
        sqlite3_close(db);
        std::filesystem::current_path("..");
        state.ResumeTiming();
    }
}

// One sort key of a company name, as every add and every positioning forms.
void BM_SortKey(benchmark::State& state) {
    const auto names = probes();
    const rt::Collator& c = collator();
    std::string key;
    std::size_t i = 0;
    for (auto _ : state) {
        key.clear();
        c.appendSortKey(names[i++ % names.size()], key);
        benchmark::DoNotOptimize(key.data());
    }
}

// The upper-cased text key that the version before collated keys formed,
// for comparison.
void BM_TextKey(benchmark::State& state) {
    const auto names = probes();
    std::string key;
    std::size_t i = 0;
    for (auto _ : state) {
        key = rt::cp437ToUtf8(rt::cp437Upper(names[i++ % names.size()]));
        benchmark::DoNotOptimize(key.data());
    }
}

// The fixture as the version with text keys left it, built once beside it;
// each run works on a fresh copy, made outside the timing.
void freshTextKeyedCopy() {
    enterFixture();
    const std::string dir = cacheDir() + "/text-keyed";
    if (!std::filesystem::exists(dir + "/KEMBATIN.db")) {
        std::fprintf(stderr, "keying %d companies as text in %s ...\n", kCompanies, dir.c_str());
        std::filesystem::create_directories(dir);
        std::filesystem::copy_file("KEMBATIN.db", dir + "/KEMBATIN.db");
        std::filesystem::current_path(dir);
        if (!kemtest::sqliteTool("KEMBATIN.db", kemtest::textKeyedSql(KEMBATIN)).empty())
            std::abort();
        std::filesystem::current_path(cacheDir());
    }
    std::filesystem::remove_all("rebuild");
    std::filesystem::create_directory("rebuild");
    std::filesystem::copy_file(dir + "/KEMBATIN.db", "rebuild/KEMBATIN.db");
    std::filesystem::current_path("rebuild");
}

// The driver's rebuild: every sort key formed anew in the collation and
// written, the indexes created.
void BM_Rebuild1M_Driver(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        freshTextKeyedCopy();
        auto d = rt::makeSqliteDriver();
        if (d->open(KEMBATIN, rt::kOpenExclusive).code != rt::kInvalidKeyFile) std::abort();
        state.ResumeTiming();
        if (!d->build(KEMBATIN).ok()) std::abort();
        state.PauseTiming();
        d.reset();
        std::filesystem::current_path("..");
        state.ResumeTiming();
    }
}

// SQLite alone: the same six indexes dropped and created on the sort keys
// the text-keyed file holds.
void BM_Rebuild1M_Direct(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        freshTextKeyedCopy();
        sqlite3* db = openDirect("KEMBATIN.db");
        std::string drop = "BEGIN IMMEDIATE;", create;
        for (const auto& k : KEMBATIN.keys) {
            const std::string kn = std::strchr(k.name, ':') + 1;
            drop += "DROP INDEX \"ix_" + kn + "\";";
            create += "CREATE INDEX \"ix_" + kn + "\" ON records(\"sk_" + kn + "\", recno);";
        }
        state.ResumeTiming();
        if (sqlite3_exec(db, (drop + create + "COMMIT;").c_str(), nullptr, nullptr, nullptr) !=
            SQLITE_OK)
            std::abort();
        state.PauseTiming();
        sqlite3_close(db);
        std::filesystem::current_path("..");
        state.ResumeTiming();
    }
}

BENCHMARK(BM_ReadAll_Driver)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadAll_Direct)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SeekPage_Driver)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SeekPage_Direct)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Add100k_Driver)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Add100k_Direct)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SortKey)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_TextKey)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_Rebuild1M_Driver)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Rebuild1M_Direct)->Unit(benchmark::kMillisecond)->Iterations(1);

// Prints each driver figure beside its direct one at the end of the run.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& [name, t] : times_) {
            auto at = name.find("_Driver");
            if (at == std::string::npos) continue;
            std::string direct = name;
            direct.replace(at, 7, "_Direct");
            auto it = times_.find(direct);
            if (it != times_.end() && it->second > 0)
                std::printf("%-40s driver / direct = %.2f\n", name.substr(0, at).c_str(),
                            t / it->second);
        }
    }

  private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
