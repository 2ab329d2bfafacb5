// Renaming a category used by 100,000 of 1,000,000 companies: the change
// transaction of the category form (the cascade through the link key and
// the category record, one transaction) beside one SQL UPDATE of the same
// rows and the category in one SQLite transaction. The fixture is built once
// into $KEM_BENCH_CACHE/forms (default /tmp/kem-bench-cache/forms) and copied
// for every run, since a run changes it.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "app/data_files.h"
#include "forms/linked_name.h"
#include "runtime/files/driver.h"
#include "tests/support/keyed_files.h"

namespace {

namespace fs = std::filesystem;

// buildFixture adds companies in batches of 100,000, so this must stay a multiple of that:
// 1,050,000 would yield 1,100,000 records.
constexpr int kCompanies = 1000000;
constexpr int kEvery = 10;  // every tenth company is a plumber

// An empty KEM_BENCH_CACHE counts as unset and gives the default directory.
fs::path cacheDir() {
    const char* env = std::getenv("KEM_BENCH_CACHE");
    return fs::path(env && *env ? env : "/tmp/kem-bench-cache") / "forms";
}
// Lies below the cached fixture, so deleting it leaves the master files alone.
fs::path workDir() {
    return cacheDir() / "run";
}

// Makes the cache the current directory even when there is nothing to build, because the data
// files are found by bare name. The test is for existence alone: after a change to the counts or
// the fields below, delete the cached files to get a new fixture.
void buildFixture() {
    fs::create_directories(cacheDir());
    fs::current_path(cacheDir());
    if (fs::exists("KEMBATIN.db") && fs::exists("CATAGORY.db")) return;
    std::fprintf(stderr, "building %d companies in %s ...\n", kCompanies, cacheDir().c_str());
    rt::Driver& d = rt::defaultDriver();
    for (const rt::FileDecl* f : {&KEMBATIN, &CATAGORY})
        if (!d.create(*f).ok() || !d.open(*f).ok()) std::abort();
    // Plumbing is kept out of this list, so the random picks below cannot add to the exact tenth
    // that the benchmarks rename.
    static const char* kinds[] = {"Widgets", "Tools", "Paper", "Food", "Services", "Freight"};
    for (const char* k : kinds) {
        CAT.CATAGORY = k;
        if (!d.add(CATAGORY).ok()) std::abort();
    }
    CAT.CATAGORY = "Plumbing";
    if (!d.add(CATAGORY).ok()) std::abort();
    const rt::FileDecl* files[] = {&KEMBATIN};
    // The fixed seed gives every rebuild the same sequence of random numbers.
    std::mt19937 rng(7);
    for (int i = 0; i < kCompanies; i += 100000) {
        if (!d.begin(files, 2).ok()) std::abort();
        for (int j = i; j < i + 100000; ++j) {
            // Empties the record first, so that fields not set here carry nothing over from the
            // company before.
            rt::clear(KEMBATIN);
            KEM.COMPANYNAME = "Company " + std::to_string(rng() % 900000 + 100000);
            KEM.CONTACT = "Contact " + std::to_string(rng() % 10000);
            KEM.CITY = "City " + std::to_string(rng() % 500);
            KEM.STATE = "NY";
            KEM.ZIPCODE = "12345-6789";
            // Numbers 0, 10, 20 up to 999,990 are plumbers, which makes 100,000.
            KEM.VENDORTYPE = j % kEvery == 0 ? "Plumbing" : kinds[rng() % 6];
            KEM_COMMENTS = "A short comment on this company.";
            if (!d.add(KEMBATIN).ok()) std::abort();
        }
        if (!d.commit().ok()) std::abort();
    }
    for (const rt::FileDecl* f : {&KEMBATIN, &CATAGORY}) (void)d.close(*f);
}

// A fresh copy of the fixture as the current directory.
void freshCopy() {
    // Must come first: it moves the process out of the run directory, which is deleted next.
    buildFixture();
    fs::remove_all(workDir());
    fs::create_directories(workDir());
    for (const char* f : {"KEMBATIN.db", "CATAGORY.db"})
        fs::copy_file(cacheDir() / f, workDir() / f);
    fs::current_path(workDir());
}

// Ties the category's name to the place and size of VENDORTYPE in the company record, and to the
// company key that finds the users of a name.
const forms::LinkedName kCategoryLink{CATAGORY, CAT.CATAGORY, offsetof(CompanyRecord, VENDORTYPE),
                                      decltype(CompanyRecord::VENDORTYPE)::size(), KEM_VENDORS};

void BM_ChangeTransaction(benchmark::State& state) {
    rt::Driver& d = rt::defaultDriver();
    for (auto _ : state) {
        // Copying and opening stay off the clock; only the transaction is timed.
        state.PauseTiming();
        freshCopy();
        if (!d.open(KEMBATIN).ok() || !d.open(CATAGORY).ok()) std::abort();
        CAT.CATAGORY = "Plumbing";
        // Loads the category record that the put below writes back under its new name.
        if (!d.get(CATAGORY, CAT_CATAGORYKEY).ok()) std::abort();
        state.ResumeTiming();

        const rt::FileDecl* files[] = {&CATAGORY, &KEMBATIN};
        // Both files are named, so the companies and the category change in one commit.
        if (!d.begin(files, forms::kLockWaitSeconds).ok()) std::abort();
        CAT.CATAGORY = "Aardvark Plumbing";
        // The old name is passed as a literal because the record already holds the new one.
        if (!forms::RenameInCompanies(kCategoryLink, "Plumbing", CAT.CATAGORY.str()).ok())
            std::abort();
        if (!d.put(CATAGORY).ok() || !d.commit().ok()) std::abort();

        state.PauseTiming();
        (void)d.close(KEMBATIN);
        (void)d.close(CATAGORY);
        state.ResumeTiming();
    }
    // Worked out from the constants, 1,000,000 / 10 = 100,000, not counted from the rows changed.
    state.counters["companies"] = kCompanies / kEvery;
}
// The count is fixed because each iteration copies the whole fixture again.
BENCHMARK(BM_ChangeTransaction)->Unit(benchmark::kMillisecond)->Iterations(3);

// A failed statement ends the process, so its time never reaches the results.
void exec(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql, sqlite3_errmsg(db));
        std::abort();
    }
}

void BM_SqlUpdate(benchmark::State& state) {
    // Formed once, outside the timing; the same pair serves both tables.
    const std::pair<std::string, std::string> oldAndNew{
        kemtest::sortKeyLiteral("Plumbing"), kemtest::sortKeyLiteral("Aardvark Plumbing")};
    for (auto _ : state) {
        state.PauseTiming();
        freshCopy();
        sqlite3* db = nullptr;
        // Without the create flag, a missing file is an error instead of a new empty database.
        if (sqlite3_open_v2("KEMBATIN.db", &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            std::abort();
        // A plain UPDATE: the file's triggers, which note another program's
        // writes for the search index, do not run (nor do they in the driver).
        sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
        // One connection holds both files, so a single BEGIN and COMMIT covers them.
        exec(db, "ATTACH 'CATAGORY.db' AS cat");
        state.ResumeTiming();

        exec(db, "BEGIN");
        // Text and sort key are set together, as rows are looked up by the sort key.
        exec(db, ("UPDATE main.records SET VENDORTYPE = 'Aardvark Plumbing', sk_VENDORS = " +
                  oldAndNew.second + " WHERE sk_VENDORS = " + oldAndNew.first)
                     .c_str());
        exec(db, ("UPDATE cat.records SET CATAGORY = 'Aardvark Plumbing', sk_CATAGORYKEY = " +
                  oldAndNew.second + " WHERE sk_CATAGORYKEY = " + oldAndNew.first)
                     .c_str());
        exec(db, "COMMIT");
        if (sqlite3_changes(db) < 0) std::abort();

        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.counters["companies"] = kCompanies / kEvery;
}
BENCHMARK(BM_SqlUpdate)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
