// The search over 1,000,000 companies: the first page of matches through the
// driver (the search, then ten steps in name order) for a word of few
// matches, a word of many, a phone number's digits and a word of two
// letters, beside the same first page found by SQLite scanning the same
// fields with LIKE '%word%'; `kembatin find` from start to exit; and the
// size of the index beside the records it indexes.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "app/data_files.h"
#include "runtime/files/driver.h"

namespace {

constexpr int kCompanies = 1000000;
constexpr int kPage = 10;

std::string cacheDir() {
    const char* env = std::getenv("KEM_BENCH_CACHE");
    std::string base = env && *env ? env : "/tmp/kem-bench-cache";
    return base + "/search-" + std::to_string(kCompanies);
}

const char* const kWords[] = {"Acme",   "Bolt",     "Nut",      "Supply",  "Garden", "Hardware",
                              "Global", "Pacific",  "Northern", "United",  "Metal",  "Works",
                              "Tools",  "Electric", "Plumbing", "Service", "Group",  "Partners"};
const char* const kFirst[] = {"John",    "Mary", "Robert", "Linda",
                              "Michael", "Anna", "David",  "Lena"};
const char* const kLast[] = {"Smith", "Jones",   "Müller", "Garcia",
                             "Brown", "Schmidt", "Berg",   "Lee"};

// Builds the fixture once: names of two words and a number, a contact, a
// street, a city (every tenth in Shelbyville), a voice number, a category,
// and in every third company a comment with a reference ("ref k12345", each
// held by 50 companies).
void enterFixture() {
    static bool entered = false;
    if (entered) return;
    std::filesystem::create_directories(cacheDir());
    std::filesystem::current_path(cacheDir());
    rt::Driver& d = FileDriver();
    if (!std::filesystem::exists("KEMBATIN.db")) {
        std::fprintf(stderr, "building %d companies in %s ...\n", kCompanies, cacheDir().c_str());
        if (!d.create(KEMBATIN).ok() || !d.open(KEMBATIN).ok()) std::abort();
        const rt::FileDecl* files[] = {&KEMBATIN};
        std::mt19937 rng(7);
        auto pick = [&](const auto& list) { return list[rng() % std::size(list)]; };
        for (int i = 0; i < kCompanies; i += 100000) {
            if (!d.begin(files, 2).ok()) std::abort();
            for (int j = i; j < std::min(kCompanies, i + 100000); ++j) {
                rt::clear(KEMBATIN);
                KEM_COMMENTS.clear();
                KEM_DETAILS.clear();
                KEM.COMPANYNAME =
                    std::string(pick(kWords)) + " " + pick(kWords) + " " + std::to_string(j);
                KEM.CONTACT = std::string(pick(kFirst)) + " " + pick(kLast);
                KEM.ADDRESS = std::to_string(rng() % 9000 + 100) + " " + pick(kWords) + " St";
                KEM.CITY = j % 10 == 0 ? "Shelbyville" : "Town " + std::to_string(rng() % 500);
                KEM.STATE = "OH";
                KEM.ZIPCODE = std::to_string(44000 + rng() % 999);
                char phone[16];
                std::snprintf(phone, sizeof phone, "(%03u) %03u-%04u",
                              static_cast<unsigned>(200 + rng() % 700),
                              static_cast<unsigned>(200 + rng() % 700),
                              static_cast<unsigned>(rng() % 10000));
                KEM.VPHONE = phone;
                KEM.VENDORTYPE = pick(kWords);
                if (j % 3 == 0) KEM_COMMENTS = "ref k" + std::to_string(10000 + j % 20000);
                if (!d.add(KEMBATIN).ok()) std::abort();
            }
            if (!d.commit().ok()) std::abort();
        }
        (void)d.close(KEMBATIN);
    }
    if (!d.open(KEMBATIN).ok()) std::abort();
    entered = true;
}

// The search and the first page in name order.
void firstPage(benchmark::State& state, const char* words) {
    enterFixture();
    rt::Driver& d = FileDriver();
    int found = 0;
    for (auto _ : state) {
        if (!d.search(KEMBATIN, words).ok() || !d.set(KEMBATIN, KEM_COMPANY).ok()) std::abort();
        d.readAhead(KEMBATIN, kPage);
        found = 0;
        while (found < kPage && d.next(KEMBATIN).ok()) ++found;
    }
    state.counters["rows"] = found;
    (void)d.search(KEMBATIN, "");
}

// The same page as SQLite finds it: the name index walked, each company's
// fields and comments compared with LIKE (which folds ASCII letters only).
void likeFirstPage(benchmark::State& state, const char* word) {
    enterFixture();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2("KEMBATIN.db", &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        std::abort();
    std::string where;
    for (const auto& f : KEMBATIN.fields) {
        std::string n = std::string(f.name).substr(4);
        where += (where.empty() ? "" : " OR ") + ("\"" + n + "\" LIKE ?1");
    }
    where += " OR COMMENTS LIKE ?1";
    std::string sql = "SELECT recno, COMPANYNAME FROM records WHERE " + where +
                      " ORDER BY sk_COMPANY, recno LIMIT " + std::to_string(kPage);
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) std::abort();
    const std::string pattern = std::string("%") + word + "%";
    int found = 0;
    for (auto _ : state) {
        sqlite3_bind_text(s, 1, pattern.c_str(), -1, SQLITE_STATIC);
        found = 0;
        while (sqlite3_step(s) == SQLITE_ROW) ++found;
        sqlite3_reset(s);
    }
    state.counters["rows"] = found;
    sqlite3_finalize(s);
    sqlite3_close(db);
}

void BM_FirstPage_FewMatches(benchmark::State& s) {
    firstPage(s, "k12345");
}
void BM_Like_FewMatches(benchmark::State& s) {
    likeFirstPage(s, "k12345");
}
void BM_FirstPage_ManyMatches(benchmark::State& s) {
    firstPage(s, "shelbyville");
}
void BM_Like_ManyMatches(benchmark::State& s) {
    likeFirstPage(s, "shelbyville");
}
void BM_FirstPage_TwoWords(benchmark::State& s) {
    firstPage(s, "muller k1234");
}
// The voice number of the company in the middle of the file, as digits and
// as it is written.
std::string middlePhone(bool digitsOnly) {
    enterFixture();
    if (!FileDriver().getByPointer(KEMBATIN, kCompanies / 2).ok()) std::abort();
    std::string phone = KEM.VPHONE.trimmed(), digits;
    for (char c : phone)
        if (c >= '0' && c <= '9') digits += c;
    return digitsOnly ? digits.substr(3) : phone.substr(6);
}
void BM_FirstPage_PhoneDigits(benchmark::State& s) {
    firstPage(s, middlePhone(true).c_str());
}
void BM_Like_PhoneDigits(benchmark::State& s) {
    likeFirstPage(s, middlePhone(false).c_str());
}
void BM_FirstPage_ShortWord(benchmark::State& s) {
    firstPage(s, "zq");
}
void BM_Like_ShortWord(benchmark::State& s) {
    likeFirstPage(s, "zq");
}

// `kembatin find` as a shell starts it, its output thrown away.
void BM_FindCommand(benchmark::State& state) {
    enterFixture();
    const std::string cmd =
        std::string(KEM_BINARY_DIR) + "/kembatin -d " + cacheDir() + " find k12345 >/dev/null 2>&1";
    (void)FileDriver().close(KEMBATIN);  // another process, as a user's shell
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        int rc = std::system(cmd.c_str());
        auto t1 = std::chrono::steady_clock::now();
        if (rc != 0) std::abort();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    if (!FileDriver().open(KEMBATIN).ok()) std::abort();
}

// The pages of the index beside those of the records table and its key
// indexes, as counters (bytes).
void BM_IndexSize(benchmark::State& state) {
    enterFixture();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2("KEMBATIN.db", &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        std::abort();
    auto bytes = [&](const char* where) {
        std::string sql = std::string("SELECT coalesce(sum(pgsize),0) FROM dbstat WHERE ") + where;
        sqlite3_stmt* s = nullptr;
        double n = 0;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW)
            n = static_cast<double>(sqlite3_column_int64(s, 0));
        sqlite3_finalize(s);
        return n;
    };
    for (auto _ : state) {
        state.counters["search_MB"] = bytes("name LIKE 'search%'") / 1e6;
        state.counters["records_MB"] = bytes("name = 'records'") / 1e6;
        state.counters["keys_MB"] = bytes("name LIKE 'ix_%'") / 1e6;
    }
    sqlite3_close(db);
}

}  // namespace

BENCHMARK(BM_FirstPage_FewMatches)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Like_FewMatches)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FirstPage_ManyMatches)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Like_ManyMatches)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPage_TwoWords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPage_PhoneDigits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Like_PhoneDigits)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FirstPage_ShortWord)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Like_ShortWord)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FindCommand)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_IndexSize)->Iterations(1);

BENCHMARK_MAIN();
