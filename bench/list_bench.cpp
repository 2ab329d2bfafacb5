// The list engine over the company file, step by step on the scripted
// terminal, beside SQLite reading the same page straight from the same index:
// opening the company list and drawing its first page, PgDn, the locator's
// jump at every keystroke, and the category list over a category of 100,000
// companies. Each at 1,000 and at 1,000,000 companies; the run ends with the
// ratios engine / direct. Then the category list over one long run of a key:
// 300,000 companies all of one category, its end (Ctrl+PgDn) and PgUp from
// there, where a step must seek its place in the run, not walk to it.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "app/data_files.h"
#include "browse/browse_list.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/scripted_terminal.h"
#include "runtime/text/collation.h"
#include "runtime/text/fixed.h"
#include "runtime/text/width.h"
#include "runtime/text/strings.h"

namespace {

constexpr int kPage = 10;                      // the company list's rows below its headings
constexpr const char* kCategory = "Plumbing";  // every tenth company

// The fixture of n companies: every tenth of the category, or all of them.
struct Fixture {
    int n;
    bool oneCategory;
    bool operator==(const Fixture&) const = default;
};
constexpr int kOneCategory = 300000;  // the size of the one-category fixture

std::string cacheDir(Fixture f) {
    const char* env = std::getenv("KEM_BENCH_CACHE");
    std::string base = env && *env ? env : "/tmp/kem-bench-cache";
    return base + (f.oneCategory ? "/lists-one-category-" : "/lists-") + std::to_string(f.n);
}

std::string nameOf(std::uint32_t r) {
    return "Company " + std::to_string(r % 900000 + 100000);
}

// Builds the fixture once and opens it in the current directory.
void enterFixture(Fixture fx) {
    static Fixture current{0, false};
    if (current == fx) return;
    if (current.n) (void)FileDriver().close(KEMBATIN);
    const int n = fx.n;
    std::filesystem::create_directories(cacheDir(fx));
    std::filesystem::current_path(cacheDir(fx));
    if (!std::filesystem::exists("KEMBATIN.db")) {
        std::fprintf(stderr, "building %d companies in %s ...\n", n, cacheDir(fx).c_str());
        rt::Driver& d = FileDriver();
        if (!d.create(KEMBATIN).ok() || !d.open(KEMBATIN).ok()) std::abort();
        const rt::FileDecl* files[] = {&KEMBATIN};
        std::mt19937 rng(1);
        for (int i = 0; i < n; i += 100000) {
            if (!d.begin(files, 2).ok()) std::abort();
            for (int j = i; j < std::min(n, i + 100000); ++j) {
                rt::clear(KEMBATIN);
                KEM.COMPANYNAME = nameOf(rng()) + " " + std::to_string(j);
                KEM.CONTACT = "Contact " + std::to_string(rng() % 10000);
                KEM.VPHONE = "(555) 123-4567";
                KEM.VENDORTYPE = fx.oneCategory || j % 10 == 0 ? kCategory : "Widgets";
                if (!d.add(KEMBATIN).ok()) std::abort();
            }
            if (!d.commit().ok()) std::abort();
        }
        (void)d.close(KEMBATIN);
    }
    if (!FileDriver().open(KEMBATIN).ok()) std::abort();
    current = fx;
}
void enterFixture(int n) {
    enterFixture(Fixture{n, false});
}

// The company list's screen, as far as the engine needs it.
constexpr rt::Element kElements[] = {
    rt::entry(3, 31, "s30", kLocatorColors, 0x0060),
    rt::list(7, 4, kPage + 2, 75, {0x30, 0x0F, 0x78}, 2),
    rt::button(18, 63, "  E&xit  |", 10, kListButtonColors).escKey(),
};
constexpr rt::WindowDecl kScreen{23, 80, 0x70, kElements};

// A company list (or, with `range`, the category list) answering the
// engine's events as the browses do.
struct BenchList {
    BrowseList b;
    rt::Fixed<20> range;
    std::string rangeKey;
    bool ranged;

    explicit BenchList(bool byCategory)
        : b(kScreen, 75, KEMBATIN, byCategory ? KEM_VENDORS : KEM_COMPANY), ranged(byCategory) {
        if (ranged)
            b.window.bind(KEM.VENDORTYPE);
        else
            b.window.bind(KEM.COMPANYNAME);
        b.window.bind(b.queue);
        b.window.show();
        b.addHeading("   Company Name");
        b.addHeading("");
        range = kCategory;
        KEM.VENDORTYPE = range;
        b.start(2, 1,
                ranged ? rt::ListModes{0, 0, 1, 0, 1, 0, 1} : rt::ListModes{0, 1, 1, 0, 0, 1, 0});
    }

    // Steps until the engine has finished with `until`, answering on the way.
    void stepUntil(rt::ListEvent until) {
        for (;;) {
            rt::ListEvent e = b.step();
            answer(e);
            if (e == until) return;
        }
    }
    void answer(rt::ListEvent e) {
        switch (e) {
            case rt::ListEvent::kFormRow:
                // The row as the company list forms it.
                b.row = rt::padCut("  " + rt::column(KEM.COMPANYNAME) + " │ " +
                                       rt::column(KEM.CONTACT) + " │ " + VoiceNumber(),
                                   75);
                break;
            case rt::ListEvent::kCheckRecord:
                // As the category list: the sort keys of the company's category
                // and of the range, the range's formed once.
                if (rangeKey.empty()) {
                    rt::Fixed<20> held = KEM.VENDORTYPE;
                    KEM.VENDORTYPE = range;
                    rangeKey = FileDriver().sortKey(KEMBATIN, KEM_VENDORS);
                    KEM.VENDORTYPE = held;
                }
                if (FileDriver().sortKey(KEMBATIN, KEM_VENDORS) != rangeKey) b.cursor.endOfRange();
                break;
            case rt::ListEvent::kPositionAtFirst:
                if (ranged) {
                    rt::clear(KEMBATIN, rt::kClearLowest);
                    KEM.VENDORTYPE = range;
                    (void)FileDriver().setAtValue(KEMBATIN, KEM_VENDORS);
                } else {
                    (void)FileDriver().set(KEMBATIN, KEM_COMPANY);
                }
                break;
            case rt::ListEvent::kPositionAtLast:
                if (ranged) {
                    // After the last company of the range, as the category list.
                    rt::clear(KEMBATIN, rt::kClearHighest);
                    KEM.VENDORTYPE = range;
                    (void)FileDriver().setAtValue(KEMBATIN, KEM_VENDORS, UINT32_MAX);
                } else {
                    (void)FileDriver().set(KEMBATIN, KEM_COMPANY);
                }
                break;
            default:
                break;
        }
    }
};

rt::ScriptedTerminal& freshTerminal() {
    rt::ScriptedTerminal& t = rt::installScriptedTerminal(25);
    rt::resetScreen();
    return t;
}

// A terminal that stops the clock when the program first waits for input:
// the end of opening a list. The wait ends the run with AtWait.
struct AtWait {};
class WaitClock : public rt::ScriptedTerminal {
  public:
    rt::InputEvent next(int) override {
        waited = std::chrono::steady_clock::now();
        throw AtWait{};
    }
    std::chrono::steady_clock::time_point waited;
};

// Opening: the screen, the first page read, formed and drawn, up to the
// first wait, on the terminal the program already has.
void OpenList(benchmark::State& state, bool byCategory) {
    enterFixture(static_cast<int>(state.range(0)));
    auto owned = std::make_unique<WaitClock>();
    WaitClock& t = *owned;
    rt::setTerminal(std::move(owned));
    rt::resetScreen();
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        {
            BenchList l(byCategory);
            try {
                l.stepUntil(rt::ListEvent::kNothingToDo);  // comes only after a wait
                std::abort();
            } catch (const AtWait&) {
            }
        }
        state.SetIterationTime(std::chrono::duration<double>(t.waited - start).count());
    }
}
void BM_Open_Engine(benchmark::State& s) {
    OpenList(s, false);
}
void BM_CategoryOpen_Engine(benchmark::State& s) {
    OpenList(s, true);
}

// PgDn on the list: one wait of the engine, the next page read and drawn.
void PageDown(benchmark::State& state, bool byCategory) {
    enterFixture(static_cast<int>(state.range(0)));
    rt::ScriptedTerminal& t = freshTerminal();
    BenchList l(byCategory);
    t.key(rt::kTabKey);
    l.stepUntil(rt::ListEvent::kFieldEvent);  // Tab off the locator
    int steps = 0;
    for (auto _ : state) {
        if (++steps % 8 == 0) {
            // Back to the top now and then, so the pages stay inside the range.
            state.PauseTiming();
            t.key(rt::kHomeKey);
            l.stepUntil(rt::ListEvent::kNothingToDo);
            state.ResumeTiming();
        }
        t.key(rt::kPgDnKey);
        l.stepUntil(rt::ListEvent::kNothingToDo);
    }
}
void BM_PageDown_Engine(benchmark::State& s) {
    PageDown(s, false);
}
void BM_CategoryPageDown_Engine(benchmark::State& s) {
    PageDown(s, true);
}

// The category list over 300,000 companies of its category, where a step
// must seek its place in the run of one key. End: Ctrl+PgDn to the last page
// (read backwards from after the run's last company), then PgDn there, which
// reads on after the last company and finds the range ended. PageUp: PgDn
// from the first page, then PgUp back to it, which reads backwards from the
// start of the run.
void RunSteps(benchmark::State& state, int first, int second) {
    enterFixture(Fixture{static_cast<int>(state.range(0)), true});
    rt::ScriptedTerminal& t = freshTerminal();
    BenchList l(true);
    t.key(rt::kTabKey);
    l.stepUntil(rt::ListEvent::kFieldEvent);
    for (auto _ : state) {
        t.key(first);
        l.stepUntil(rt::ListEvent::kNothingToDo);
        t.key(second);
        l.stepUntil(rt::ListEvent::kNothingToDo);
    }
}
void BM_CategoryEnd_Engine(benchmark::State& s) {
    RunSteps(s, rt::kCtrlPgDnKey, rt::kPgDnKey);
}
void BM_CategoryPageUp_Engine(benchmark::State& s) {
    RunSteps(s, rt::kPgDnKey, rt::kPgUpKey);
}

// What the locator holds after each keystroke: "Company " and then six
// random digits typed one by one and taken back by six Backspaces, so that
// every key is a jump. `key` is the keystroke that leads to it.
class LocatorTexts {
  public:
    int next(std::string& text) {
        int key;
        if (typed_ < 6) {
            key = '0' + static_cast<int>(rng_() % 10);
            text_ += static_cast<char>(key);
        } else {
            key = rt::kBackspaceKey;
            text_.pop_back();
        }
        typed_ = (typed_ + 1) % 12;
        text = text_;
        return key;
    }

  private:
    std::mt19937 rng_{7};
    int typed_ = 0;
    std::string text_ = "Company ";
};

// The locator: every keystroke positions the list at what is typed so far.
void BM_Locator_Engine(benchmark::State& state) {
    enterFixture(static_cast<int>(state.range(0)));
    rt::ScriptedTerminal& t = freshTerminal();
    BenchList l(false);
    t.type("Company ");
    for (int i = 0; i < 8; ++i) l.stepUntil(rt::ListEvent::kFieldEvent);
    LocatorTexts texts;
    std::string text;
    for (auto _ : state) {
        t.key(texts.next(text));
        l.stepUntil(rt::ListEvent::kFieldEvent);
        l.stepUntil(rt::ListEvent::kRedisplayOthers);
        rt::refresh();
    }
}

// SQLite alone: one page of the index from a key value, every column read:
// the rest of the key's own records after the record number, then the keys
// beyond it, each one seek in the index.
struct Direct {
    sqlite3* db = nullptr;
    sqlite3_stmt* same = nullptr;
    sqlite3_stmt* beyond = nullptr;
    Direct(const char* key, bool forward = true) {
        if (sqlite3_open_v2("KEMBATIN.db", &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            std::abort();
        const std::string sk = std::string("sk_") + key, dir = forward ? "" : " DESC";
        const std::string cols = "SELECT recno, " + sk +
                                 ", COMPANYNAME, CONTACT, ADDRESS, ADDRESS2, CITY, STATE, ZIPCODE,"
                                 " VPHONE, FPHONE, MPHONE, PAGER, VENDORTYPE, EXTENSION FROM"
                                 " records WHERE ";
        const std::string sameSql = cols + sk + " = ?1 AND recno " + (forward ? ">" : "<") +
                                    " ?2 ORDER BY recno" + dir + " LIMIT ?3";
        const std::string beyondSql = cols + sk + (forward ? " > ?1" : " < ?1") + " ORDER BY " +
                                      sk + dir + ", recno" + dir + " LIMIT ?3";
        if (sqlite3_prepare_v2(db, sameSql.c_str(), -1, &same, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(db, beyondSql.c_str(), -1, &beyond, nullptr) != SQLITE_OK)
            std::abort();
    }
    ~Direct() {
        sqlite3_finalize(same);
        sqlite3_finalize(beyond);
        sqlite3_close(db);
    }
    // Reads a page after (key, recno); returns the last row's key and number.
    std::size_t read(std::string& key, sqlite3_int64& recno) {
        std::size_t bytes = 0, rows = 0;
        const std::string from = key;
        for (sqlite3_stmt* page : {same, beyond}) {
            if (rows == kPage) break;
            sqlite3_bind_blob(page, 1, from.data(), static_cast<int>(from.size()),
                              SQLITE_TRANSIENT);
            sqlite3_bind_int64(page, 2, recno);
            sqlite3_bind_int(page, 3, kPage - static_cast<int>(rows));
            while (sqlite3_step(page) == SQLITE_ROW) {
                ++rows;
                recno = sqlite3_column_int64(page, 0);
                key.assign(static_cast<const char*>(sqlite3_column_blob(page, 1)),
                           static_cast<std::size_t>(sqlite3_column_bytes(page, 1)));
                for (int c = 2; c < 15; ++c)
                    bytes += static_cast<std::size_t>(sqlite3_column_bytes(page, c));
            }
            sqlite3_reset(page);
        }
        benchmark::DoNotOptimize(bytes);
        return rows;
    }
};

void DirectPages(benchmark::State& state, const char* key, const std::string& from, bool walk) {
    enterFixture(static_cast<int>(state.range(0)));
    Direct d(key);
    std::string k = from;
    sqlite3_int64 rn = -1;
    int steps = 0;
    for (auto _ : state) {
        if (!walk || ++steps % 8 == 0) k = from, rn = -1;
        if (d.read(k, rn) == 0) k = from, rn = -1;
    }
}
void BM_Open_Direct(benchmark::State& s) {
    DirectPages(s, "COMPANY", "", false);
}
void BM_PageDown_Direct(benchmark::State& s) {
    DirectPages(s, "COMPANY", "", true);
}
// The sort key a file of this station holds for a text.
std::string sortKey(const std::string& text) {
    return rt::Collator::forLocale(rt::stationCollationLocale()).sortKey(text);
}
void BM_CategoryOpen_Direct(benchmark::State& s) {
    DirectPages(s, "VENDORS", sortKey(kCategory), false);
}
void BM_CategoryPageDown_Direct(benchmark::State& s) {
    DirectPages(s, "VENDORS", sortKey(kCategory), true);
}
// The twins of the two steps in the run: the last page read backwards and
// a read forward after its last row; the first page forward and a read
// backwards from its first row.
void BM_CategoryEnd_Direct(benchmark::State& state) {
    enterFixture(Fixture{static_cast<int>(state.range(0)), true});
    Direct back("VENDORS", false), on("VENDORS", true);
    const std::string from = sortKey(kCategory);
    for (auto _ : state) {
        std::string k = from;
        sqlite3_int64 rn = LLONG_MAX;
        back.read(k, rn);
        k = from;
        rn = LLONG_MAX;
        benchmark::DoNotOptimize(on.read(k, rn));
    }
}
void BM_CategoryPageUp_Direct(benchmark::State& state) {
    enterFixture(Fixture{static_cast<int>(state.range(0)), true});
    Direct back("VENDORS", false), on("VENDORS", true);
    const std::string from = sortKey(kCategory);
    for (auto _ : state) {
        // The second page (the run's record numbers ascend with it), then
        // back from its first row.
        std::string k = from;
        sqlite3_int64 rn = kPage;
        on.read(k, rn);
        k = from;
        rn = kPage + 1;
        benchmark::DoNotOptimize(back.read(k, rn));
    }
}
void BM_Locator_Direct(benchmark::State& state) {
    enterFixture(static_cast<int>(state.range(0)));
    Direct d("COMPANY");
    LocatorTexts texts;
    std::string text;
    for (auto _ : state) {
        (void)texts.next(text);
        std::string k = sortKey(text);
        sqlite3_int64 rn = -1;
        d.read(k, rn);
    }
}

#define KEM_LIST_BENCH(name) BENCHMARK(name)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond)
KEM_LIST_BENCH(BM_Open_Engine)->UseManualTime();
KEM_LIST_BENCH(BM_Open_Direct);
KEM_LIST_BENCH(BM_PageDown_Engine);
KEM_LIST_BENCH(BM_PageDown_Direct);
KEM_LIST_BENCH(BM_Locator_Engine);
KEM_LIST_BENCH(BM_Locator_Direct);
KEM_LIST_BENCH(BM_CategoryOpen_Engine)->UseManualTime();
KEM_LIST_BENCH(BM_CategoryOpen_Direct);
KEM_LIST_BENCH(BM_CategoryPageDown_Engine);
KEM_LIST_BENCH(BM_CategoryPageDown_Direct);
#define KEM_RUN_BENCH(name) BENCHMARK(name)->Arg(kOneCategory)->Unit(benchmark::kMicrosecond)
KEM_RUN_BENCH(BM_CategoryEnd_Engine);
KEM_RUN_BENCH(BM_CategoryEnd_Direct);
KEM_RUN_BENCH(BM_CategoryPageUp_Engine);
KEM_RUN_BENCH(BM_CategoryPageUp_Direct);

// Prints each engine figure beside its direct one at the end of the run.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            // Single runs and the mean and median of repetitions; the time of
            // an opening is its manual time, which the name also says.
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "mean" &&
                r.aggregate_name != "median")
                continue;
            std::string name = r.benchmark_name();
            if (auto m = name.find("/manual_time"); m != std::string::npos) name.erase(m, 12);
            times_[name] = r.GetAdjustedRealTime();
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& [name, t] : times_) {
            auto at = name.find("_Engine");
            if (at == std::string::npos) continue;
            std::string direct = name;
            direct.replace(at, 7, "_Direct");
            auto it = times_.find(direct);
            if (it != times_.end() && it->second > 0)
                std::printf("%-40s engine / direct = %.2f\n",
                            (name.substr(0, at) + name.substr(at + 7)).c_str(), t / it->second);
        }
    }

  private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    InitGlobals();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
