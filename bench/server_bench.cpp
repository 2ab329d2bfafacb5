// The data set on a PostgreSQL server, over the local socket: the list
// engine's steps at 1,000,000 companies beside one raw libpq keyset read of
// the same page (with the round trips each step takes), the start of the
// program to its first list screen, the rename of a category held by
// 100,000 of the companies beside the SQL UPDATE, an import of 100,000
// vCards beside a plain multi-row insert, and 16 stations changing random
// companies (commits per second and the 99th percentile of a commit's time).
//
// The benchmark starts a private server of its own with
// tests/support/pg_server.sh in $KEM_BENCH_CACHE/pg-server (default
// /tmp/kem-bench-cache/pg-server) and leaves it stopped there with its data,
// so that the next run finds its fixtures built; `pg_server.sh stop DIR`
// removes it. Without a PostgreSQL server installed it says so and ends.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/data_files.h"
#include "bench/contact_cards.h"
#include "browse/browse_list.h"
#include "exchange/exchange.h"
#include "exchange/mapping.h"
#include "forms/linked_name.h"
#include "runtime/files/driver.h"
#include "runtime/files/postgres/postgres_driver.h"
#include "runtime/files/record_text.h"
#include "runtime/files/text_index.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/scripted_terminal.h"
#include "runtime/text/collation.h"
#include "runtime/text/fixed.h"
#include "runtime/text/strings.h"
#include "runtime/text/width.h"

namespace fs = std::filesystem;

namespace {

constexpr int kCompanies = 1000000;
constexpr int kCards = 100000;
// Three things hang on this number: the list in kElements is declared kPage + 2 rows high, the two
// more being for the two headings BenchList adds; the direct query takes it as its LIMIT; so
// engine and libpq read pages of the same size.
constexpr int kPage = 10;                      // the company list's rows below its headings
constexpr const char* kCategory = "Plumbing";  // every tenth company
// No fixture company or category has this name, since the fixture holds just kCategory and
// "Widgets". So renaming back from it finds exactly the 100,000 companies that were renamed.
constexpr const char* kRenamed = "Aardvark Plumbing";
constexpr const char* kListSchema = "bench_companies";

fs::path cacheDir() {
    const char* env = std::getenv("KEM_BENCH_CACHE");
    return fs::path(env && *env ? env : "/tmp/kem-bench-cache");
}
fs::path serverDir() {
    return cacheDir() / "pg-server";
}
const std::string kScript = std::string(KEM_SOURCE_DIR) + "/tests/support/pg_server.sh";

// Empty until startServer has read it from the server's uri file. Conn and useSchema read it, so
// neither may be used before startServer has returned true.
std::string uri;  // the private server's

bool serverScript(const char* cmd) {
    // The single quotes keep a directory with spaces in its name one argument to the shell.
    const std::string line = "bash '" + kScript + "' " + cmd + " '" + serverDir().string() + "'";
    return std::system(line.c_str()) == 0;
}

// Starts the server, on the data of the last run when there is some.
bool startServer() {
    fs::create_directories(cacheDir());
    bool up = false;
    // Both files must be there for a resume to be tried: the data itself, and the uri without
    // which the resumed server could not be reached. When the resume fails, a plain start is tried
    // before giving up.
    if (fs::exists(serverDir() / "data") && fs::exists(serverDir() / "uri"))
        up = serverScript("resume") || serverScript("start");
    else
        up = serverScript("start");
    if (!up) return false;
    std::ifstream in(serverDir() / "uri");
    std::getline(in, uri);
    // A script that succeeded but left no uri, or an empty first line, counts as no server, and
    // main then skips the benchmarks.
    return !uri.empty();
}

// A connection of its own, as another program would have it.
struct Conn {
    // Owned by this object and finished in its destructor. Pass a Conn by reference, since a copy
    // would finish the same connection a second time.
    PGconn* c = nullptr;
    Conn() {
        c = PQconnectdb(uri.c_str());
        if (PQstatus(c) != CONNECTION_OK) {
            std::fprintf(stderr, "server_bench: %s", PQerrorMessage(c));
            std::abort();
        }
        // DROP SCHEMA IF EXISTS on a schema that is not there sends a notice, which libpq prints
        // to stderr by default; this keeps such notices out of the benchmark's output.
        exec("SET client_min_messages = warning");
    }
    ~Conn() { PQfinish(c); }
    // Runs one statement and ends the program when it fails, so that no benchmark times work that
    // was not done. PGRES_COPY_IN counts as success: after a COPY ... FROM STDIN the connection
    // waits for rows, and the caller must send them, end the copy and read the results to the end
    // before the next statement.
    void exec(const std::string& sql) {
        PGresult* r = PQexec(c, sql.c_str());
        const ExecStatusType s = PQresultStatus(r);
        if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK && s != PGRES_COPY_IN) {
            std::fprintf(stderr, "server_bench: %s: %s", sql.c_str(), PQerrorMessage(c));
            std::abort();
        }
        PQclear(r);
    }
    // The one number a query gives, or -1 when it fails or gives no single row. A table that does
    // not exist yet therefore reads as -1, which is how buildListFixture learns on a new server
    // that it has to build.
    long long number(const std::string& sql) {
        PGresult* r = PQexec(c, sql.c_str());
        long long n = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1
                          ? std::atoll(PQgetvalue(r, 0, 0))
                          : -1;
        PQclear(r);
        return n;
    }
};

// The program's driver on the server, its tables in `schema`.
void useSchema(const std::string& schema) {
    // The data set in use is given up first, and the schema's name is put in the environment
    // before the server is taken up again. The files are not open after this; callers go on to
    // openAll, or hand the closed files to the import.
    UseServerDataSet("");
    setenv("KEMBATIN_SCHEMA", schema.c_str(), 1);
    UseServerDataSet(uri);
}

// Closes just those of the three files that are open, so it may be called again, or before
// anything was opened.
void closeAll() {
    rt::Driver& d = FileDriver();
    for (const rt::FileDecl* f : {&KEMBATIN, &CATAGORY, &CITYPOP})
        if (d.isOpen(*f)) (void)d.close(*f);
}

void openAll() {
    // An empty text means that the tables are ready; any other text is the problem to print.
    const std::string problem = PrepareServerDataSet();
    if (!problem.empty()) {
        std::fprintf(stderr, "server_bench: %s\n", problem.c_str());
        std::abort();
    }
}

// The keys written by the COPY fixture and those the direct queries and sqlRename search by are
// both formed with this one collator. With two different ones the direct side would look in the
// wrong place in the index.
const rt::Collator& collator() {
    return rt::Collator::forLocale(rt::stationCollationLocale());
}

// The bytes as a bytea in hex form, written for COPY: COPY's text format halves a doubled
// backslash, so the value starts with two of them. The bytes 1F 00 give \\x1f00, which the server
// reads as \x1f00. An SQL literal needs one backslash, so sqlRename cuts off the first character.
std::string hexBytes(const std::string& b) {
    static const char* digits = "0123456789abcdef";
    std::string out = "\\\\x";
    // Taken as unsigned, since a plain char of 0x80 or more may be negative, and its shifted value
    // would then index before the digits.
    for (unsigned char c : b) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// A text in COPY's text format.
std::string copyText(const std::string& t) {
    // A bare tab ends a column and a bare newline ends a row in COPY's text format, so both are
    // escaped inside a text, and so is the backslash that marks an escape. An empty text stays
    // empty and is stored as an empty text, not as NULL.
    std::string out;
    for (char c : t) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

// The number has six digits whatever r is (900001 gives 1 + 100000, so "Company 100001"), so the
// names sort as their numbers do, and the locator's six typed digits can reach down to a single
// number.
std::string nameOf(std::uint32_t r) {
    return "Company " + std::to_string(r % 900000 + 100000);
}

// The stored texts of the record in KEMBATIN's buffer and its memo, then its
// sort keys, as the driver writes them; and its searched texts as it folds
// them, as COPY lines of the search rows (after the record number).
struct Stored {
    // The fields in their declared order, then the memos. columnList names the columns in the same
    // order; a change to one needs the same change to the other.
    std::vector<std::string> texts;
    // One for each key in declared order, matching keyColumnList.
    std::vector<std::string> keys;
    // One line for each searched text that is not empty: a tab, the part's number, a tab, the text
    // and a newline. It starts with the tab because the record number, not known yet, is put in
    // front later.
    std::string folded;
};
// Reads the global record buffer and the memo buffers, not an argument, so the caller must have
// filled both with the company wanted. A memo left over from the company before would be stored
// again with this one.
Stored stored() {
    const rt::FileDecl& d = KEMBATIN;
    Stored s;
    for (const auto& fd : d.fields)
        s.texts.push_back(rt::storedText(d.buffer + fd.offset, fd.length));
    for (const auto& m : d.memos)
        s.texts.push_back(rt::storedText(reinterpret_cast<const char*>(m.buffer), m.length));
    for (const auto& k : d.keys)
        s.keys.push_back(rt::formSortKey(collator(), d, k, d.buffer, false));
    // A part's number is also its place in s.texts, so the loop stops at whichever runs out first.
    for (std::size_t p = 0; p < rt::textindex::partCount(d) && p < s.texts.size(); ++p) {
        if (!rt::textindex::searched(d, p)) continue;
        std::string doc;
        rt::textindex::appendDocument(s.texts[p], doc);
        if (!doc.empty()) s.folded += "\t" + std::to_string(p) + "\t" + copyText(doc) + "\n";
    }
    return s;
}

// The names are quoted because PostgreSQL turns unquoted names to lower case, and these columns
// are in capitals. The record number is left out, so the server gives it.
std::string columnList() {
    std::string cols;
    for (const auto& fd : KEMBATIN.fields)
        cols += (cols.empty() ? "" : ",") + std::string("\"") + rt::unprefixed(fd.name) + "\"";
    for (const auto& m : KEMBATIN.memos) cols += ",\"" + rt::unprefixed(m.name) + "\"";
    return cols;
}
std::string keyColumnList() {
    std::string cols;
    for (const auto& k : KEMBATIN.keys)
        cols += (cols.empty() ? "" : ",") + std::string("\"sk_") + rt::unprefixed(k.name) + "\"";
    return cols;
}

// The list fixture: 1,000,000 companies, every tenth of the category, made
// empty by the driver and filled with COPY (its sort keys and searched
// texts formed here as the driver forms them), once.
void buildListFixture() {
    // Called at the start of the benchmarks that read the list. However it returns, the driver is
    // on kListSchema with its files open, whatever schema the benchmark before it used.
    useSchema(kListSchema);
    Conn c;
    // The row count stands for the whole fixture: a full table is kept as it is, and any other
    // count, or the -1 for a missing table, leads to a new build. After a change to the rows made
    // below, the schema must be dropped by hand, since the count would still match.
    if (c.number("SELECT count(*) FROM " + std::string(kListSchema) + ".kembatin") == kCompanies) {
        openAll();
        return;
    }
    std::fprintf(stderr, "building %d companies in schema %s ...\n", kCompanies, kListSchema);
    closeAll();
    // The files are closed before their tables go, and the data set is taken up anew afterwards,
    // so that openAll makes the tables again, empty.
    c.exec("DROP SCHEMA IF EXISTS " + std::string(kListSchema) + " CASCADE");
    useSchema(kListSchema);
    openAll();
    rt::Driver& d = FileDriver();
    for (const char* k : {kCategory, "Widgets"}) {
        rt::clear(CATAGORY);
        CAT.CATAGORY = k;
        if (!d.add(CATAGORY).ok()) std::abort();
    }
    // The driver lets go of the files before the rows are put into the table past it.
    closeAll();
    const std::string t = std::string(kListSchema) + ".kembatin";
    c.exec("COPY " + t + "(" + columnList() + "," + keyColumnList() + ") FROM STDIN");
    // A fixed seed, so that a rebuilt fixture holds the same companies and runs can be compared.
    std::mt19937 rng(1);
    // Kept in memory until the records are in: a connection can run one COPY at a time, and these
    // lines go to another table.
    std::vector<std::string> folded;
    folded.reserve(kCompanies);
    std::string buf;
    for (int j = 0; j < kCompanies; ++j) {
        rt::clear(KEMBATIN);
        KEM_COMMENTS.clear();
        // The same six digits can be drawn more than once; the running number behind them makes
        // each name different.
        KEM.COMPANYNAME = nameOf(rng()) + " " + std::to_string(j);
        KEM.CONTACT = "Contact " + std::to_string(rng() % 10000);
        KEM.VPHONE = "(555) 123-4567";
        KEM.VENDORTYPE = j % 10 == 0 ? kCategory : "Widgets";
        Stored s = stored();
        for (std::size_t i = 0; i < s.texts.size(); ++i)
            buf += (i ? "\t" : "") + copyText(s.texts[i]);
        for (const std::string& k : s.keys) buf += "\t" + hexBytes(k);
        buf += '\n';
        folded.push_back(std::move(s.folded));
        // Rows are sent in pieces of a little over 1 MB, not one call per row. The second test
        // sends what is left after the last company, however little that is.
        if (buf.size() > (1 << 20) || j + 1 == kCompanies) {
            if (PQputCopyData(c.c, buf.data(), static_cast<int>(buf.size())) != 1) std::abort();
            buf.clear();
        }
    }
    if (PQputCopyEnd(c.c, nullptr) != 1) std::abort();
    // The results must be read until null comes: an error of the COPY, such as a malformed row,
    // shows up here, and until then the connection takes no other statement.
    for (PGresult* r; (r = PQgetResult(c.c));) {
        if (PQresultStatus(r) != PGRES_COMMAND_OK) {
            std::fprintf(stderr, "server_bench: COPY: %s", PQerrorMessage(c.c));
            std::abort();
        }
        PQclear(r);
    }
    // The searched texts, by the record numbers the rows were given (1 on).
    c.exec("COPY " + t + "_search(recno, part, folded) FROM STDIN");
    for (int j = 0; j < kCompanies; ++j) {
        const std::string& lines = folded[static_cast<std::size_t>(j)];
        // Puts the record number before each line. The sixth company (j = 5) with
        // "\t0\ta\n\t2\tb\n" gives "6\t0\ta\n6\t2\tb\n". Cutting at newlines works because
        // copyText has escaped those inside the texts. A company with no lines adds nothing.
        for (std::size_t at = 0; at < lines.size();) {
            const std::size_t end = lines.find('\n', at);
            buf += std::to_string(j + 1) + lines.substr(at, end + 1 - at);
            at = end + 1;
        }
        if (buf.size() > (1 << 20) || j + 1 == kCompanies) {
            if (PQputCopyData(c.c, buf.data(), static_cast<int>(buf.size())) != 1) std::abort();
            buf.clear();
        }
    }
    if (PQputCopyEnd(c.c, nullptr) != 1) std::abort();
    for (PGresult* r; (r = PQgetResult(c.c));) {
        if (PQresultStatus(r) != PGRES_COMMAND_OK) {
            std::fprintf(stderr, "server_bench: COPY: %s", PQerrorMessage(c.c));
            std::abort();
        }
        PQclear(r);
    }
    // After a bulk load the planner has no statistics of these rows yet. Gathering them here keeps
    // the plans steady and the clean-up out of the measured steps. VACUUM cannot run inside a
    // transaction, so each one is sent as a statement of its own.
    c.exec("VACUUM ANALYZE " + t);
    c.exec("VACUUM ANALYZE " + t + "_search");
    openAll();
}

// ---------------------------------------------------------------- the list

constexpr rt::Element kElements[] = {
    rt::entry(3, 31, "s30", kLocatorColors, 0x0060),
    rt::list(7, 4, kPage + 2, 75, {0x30, 0x0F, 0x78}, 2),
    rt::button(18, 63, "  E&xit  |", 10, kListButtonColors).escKey(),
};
constexpr rt::WindowDecl kScreen{23, 80, 0x70, kElements};

// A company list (or, with `byCategory`, the category list) answering the
// engine's events as the browses do.
struct BenchList {
    BrowseList b;
    rt::Fixed<20> range;
    // The sort key of range under KEM_VENDORS, formed at the first kCheckRecord and then kept;
    // empty means not formed yet.
    std::string rangeKey;
    bool ranged;

    // The bindings come in the order of kElements: the entry first, then the list's queue. The
    // entry is bound to the category in the category list and to the company name in the other.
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
    // Steps the list and answers what it asks, the awaited event included, before returning. If
    // that event does not come, the loop ends only by an exception from the terminal, which is how
    // OpenList leaves it.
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
                // Cut or filled to 75 columns, the width the list is declared with.
                b.row = rt::padCut("  " + rt::column(KEM.COMPANYNAME) + " │ " +
                                       rt::column(KEM.CONTACT) + " │ " + VoiceNumber(),
                                   75);
                break;
            case rt::ListEvent::kCheckRecord:
                // Forming the range's key needs the range's value in the record buffer, which at
                // this moment holds the company being checked. Its own category is therefore put
                // aside and put back, or the comparison below would match the range with itself
                // and the range would not end there.
                if (rangeKey.empty()) {
                    rt::Fixed<20> held = KEM.VENDORTYPE;
                    KEM.VENDORTYPE = range;
                    rangeKey = FileDriver().sortKey(KEMBATIN, KEM_VENDORS);
                    KEM.VENDORTYPE = held;
                }
                if (FileDriver().sortKey(KEMBATIN, KEM_VENDORS) != rangeKey) b.cursor.endOfRange();
                break;
            case rt::ListEvent::kPositionAtFirst:
                // With the other fields at their lowest, the position is at the start of the
                // category, before its first company.
                if (ranged) {
                    rt::clear(KEMBATIN, rt::kClearLowest);
                    KEM.VENDORTYPE = range;
                    (void)FileDriver().setAtValue(KEMBATIN, KEM_VENDORS);
                } else {
                    (void)FileDriver().set(KEMBATIN, KEM_COMPANY);
                }
                break;
            case rt::ListEvent::kPositionAtLast:
                // The mirror of the case above: the other fields at their highest and the largest
                // record number put the position behind the category's last company, even among
                // companies with equal keys.
                if (ranged) {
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

// Thrown when the list asks for input, which means that it has drawn its page and has nothing left
// to do.
struct AtWait {};
class WaitClock : public rt::ScriptedTerminal {
  public:
    // Notes the time before throwing, so that neither the unwinding nor the destruction of the
    // list counts as time to open it.
    rt::InputEvent next(int) override {
        waited = std::chrono::steady_clock::now();
        throw AtWait{};
    }
    std::chrono::steady_clock::time_point waited;
};

// The round trips of a benchmark's steps, each.
struct Trips {
    // Taken when the object is made, so make it after the set-up and any warming, whose round
    // trips are not to count.
    std::uint64_t before = FileDriver().readWork();
    void report(benchmark::State& state) {
        state.counters["round_trips"] =
            benchmark::Counter(static_cast<double>(FileDriver().readWork() - before) /
                               static_cast<double>(state.iterations()));
    }
};

void OpenList(benchmark::State& state, bool byCategory) {
    buildListFixture();
    auto owned = std::make_unique<WaitClock>();
    WaitClock& t = *owned;
    rt::setTerminal(std::move(owned));
    rt::resetScreen();
    {
        // One list is opened and thrown away first, so that work done just once, on the first
        // opening, falls neither into the time nor into the round trips.
        BenchList warm(byCategory);
        try {
            warm.stepUntil(rt::ListEvent::kNothingToDo);
        } catch (const AtWait&) {
        }
    }
    Trips trips;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        {
            BenchList l(byCategory);
            try {
                l.stepUntil(rt::ListEvent::kNothingToDo);
                // Reaching this line means that the list reported nothing to do without asking for
                // input, and t.waited would then hold an old time.
                std::abort();
            } catch (const AtWait&) {
            }
        }
        state.SetIterationTime(std::chrono::duration<double>(t.waited - start).count());
    }
    trips.report(state);
}
void BM_Open_Engine(benchmark::State& s) {
    OpenList(s, false);
}
void BM_CategoryOpen_Engine(benchmark::State& s) {
    OpenList(s, true);
}

void PageDown(benchmark::State& state, bool byCategory) {
    buildListFixture();
    rt::ScriptedTerminal& t = freshTerminal();
    BenchList l(byCategory);
    // Tab takes the focus from the locator to the list, and one page is turned before the
    // measuring starts, so that the first timed step is a page turn like the others.
    t.key(rt::kTabKey);
    l.stepUntil(rt::ListEvent::kFieldEvent);
    t.key(rt::kPgDnKey);
    l.stepUntil(rt::ListEvent::kNothingToDo);
    std::uint64_t paused = 0;
    Trips trips;
    int steps = 0;
    for (auto _ : state) {
        // Every eighth step goes back to the top first, untimed. DirectPages turns back at the
        // same steps, so both sides walk the same short stretch of the list.
        if (++steps % 8 == 0) {
            state.PauseTiming();
            const std::uint64_t at = FileDriver().readWork();
            t.key(rt::kHomeKey);
            l.stepUntil(rt::ListEvent::kNothingToDo);
            paused += FileDriver().readWork() - at;
            state.ResumeTiming();
        }
        t.key(rt::kPgDnKey);
        l.stepUntil(rt::ListEvent::kNothingToDo);
    }
    // Moving the starting value up takes the untimed trips out of the count: from 100 to 180 with
    // 20 of them paused gives 180 - 120 = 60 for the timed steps.
    trips.before += paused;
    trips.report(state);
}
void BM_PageDown_Engine(benchmark::State& s) {
    PageDown(s, false);
}
void BM_CategoryPageDown_Engine(benchmark::State& s) {
    PageDown(s, true);
}

void PageUp(benchmark::State& state) {
    buildListFixture();
    rt::ScriptedTerminal& t = freshTerminal();
    BenchList l(false);
    t.key(rt::kTabKey);
    l.stepUntil(rt::ListEvent::kFieldEvent);
    // The walk starts at the end of the list, one page up from it, and returns there at every
    // eighth step, as PageDown returns to the top.
    t.key(rt::kCtrlPgDnKey);
    l.stepUntil(rt::ListEvent::kNothingToDo);
    t.key(rt::kPgUpKey);
    l.stepUntil(rt::ListEvent::kNothingToDo);
    std::uint64_t paused = 0;
    Trips trips;
    int steps = 0;
    for (auto _ : state) {
        if (++steps % 8 == 0) {
            state.PauseTiming();
            const std::uint64_t at = FileDriver().readWork();
            t.key(rt::kCtrlPgDnKey);
            l.stepUntil(rt::ListEvent::kNothingToDo);
            paused += FileDriver().readWork() - at;
            state.ResumeTiming();
        }
        t.key(rt::kPgUpKey);
        l.stepUntil(rt::ListEvent::kNothingToDo);
    }
    trips.before += paused;
    trips.report(state);
}
void BM_PageUp_Engine(benchmark::State& s) {
    PageUp(s);
}

// The texts of someone typing six digits after "Company " and deleting them again, over and over.
// The seed is fixed, so the engine and the direct benchmark search for the same texts in the same
// order.
class LocatorTexts {
  public:
    int next(std::string& text) {
        int key;
        // typed_ runs from 0 to 11: at 0 to 5 a digit is added, at 6 to 11 one is taken off. After
        // twelve calls the text is "Company " again, and the deleting does not reach into that
        // word.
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

void BM_Locator_Engine(benchmark::State& state) {
    buildListFixture();
    rt::ScriptedTerminal& t = freshTerminal();
    BenchList l(false);
    t.type("Company ");
    // One field event for each of the eight characters of "Company ", so the locator holds what
    // LocatorTexts starts from.
    for (int i = 0; i < 8; ++i) l.stepUntil(rt::ListEvent::kFieldEvent);
    LocatorTexts texts;
    std::string text;
    Trips trips;
    for (auto _ : state) {
        t.key(texts.next(text));
        // The key is first taken by the locator, and then the list moves to the new text; both
        // belong to the step, and the refresh puts the drawing into the time too.
        l.stepUntil(rt::ListEvent::kFieldEvent);
        l.stepUntil(rt::ListEvent::kRedisplayOthers);
        rt::refresh();
    }
    trips.report(state);
}

// libpq alone: one page of the index from a key value and record number,
// every column read in binary, by one prepared keyset query.
struct Direct {
    Conn conn;
    explicit Direct(const char* key, bool forward = true) {
        const std::string sk = std::string("\"sk_") + key + "\"";
        const char* op = forward ? ">" : "<";
        const char* dir = forward ? "" : " DESC";
        // Comparing key and record number as a pair follows the index's order and breaks ties. In
        // the category list 100,000 companies share one key; with the key alone, the page after
        // the first would skip the rest of them. Backwards, the comparison and both sort
        // directions turn round together.
        const std::string sql = "SELECT recno, " + sk + ", " + columnList() + " FROM " +
                                kListSchema + ".kembatin WHERE (" + sk + ", recno) " + op +
                                " ($1, $2) ORDER BY " + sk + dir + ", recno" + dir + " LIMIT $3";
        PGresult* r = PQprepare(conn.c, "page", sql.c_str(), 3, nullptr);
        if (PQresultStatus(r) != PGRES_COMMAND_OK) std::abort();
        PQclear(r);
    }
    // key and recno go in as the place to read on from and come out as the last row of the page,
    // ready for the next call. When no row is left they stay as they were and the result is 0.
    std::size_t read(std::string& key, long long& recno) {
        const std::string rn = std::to_string(recno), limit = std::to_string(kPage);
        const char* values[] = {key.data(), rn.c_str(), limit.c_str()};
        const int lengths[] = {static_cast<int>(key.size()), 0, 0};
        // The key goes as binary with its length, since it may hold zero bytes; the two numbers go
        // as text, for which libpq ignores the lengths.
        const int formats[] = {1, 0, 0};
        PGresult* r = PQexecPrepared(conn.c, "page", 3, values, lengths, formats, 1);
        if (PQresultStatus(r) != PGRES_TUPLES_OK) std::abort();
        const int n = PQntuples(r);
        std::size_t bytes = 0;
        for (int i = 0; i < n; ++i)
            for (int c = 2; c < PQnfields(r); ++c)
                bytes += static_cast<std::size_t>(PQgetlength(r, i, c));
        if (n > 0) {
            const unsigned char* p =
                reinterpret_cast<const unsigned char*>(PQgetvalue(r, n - 1, 0));
            unsigned long long v = 0;
            // A binary bigint comes with its highest byte first: 00 00 00 00 00 00 01 02 gives 1 *
            // 256 + 2 = 258. This needs recno to stay an eight-byte column.
            for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
            recno = static_cast<long long>(v);
            key.assign(PQgetvalue(r, n - 1, 1), static_cast<std::size_t>(PQgetlength(r, n - 1, 1)));
        }
        PQclear(r);
        benchmark::DoNotOptimize(bytes);
        return static_cast<std::size_t>(n);
    }
};

std::string sortKeyOf(const std::string& text) {
    return collator().sortKey(text);
}

// With walk false each step reads the page at `from`, which is opening the list; with it true the
// steps go on from page to page.
void DirectPages(benchmark::State& state, const char* key, const std::string& from, bool walk,
                 bool forward = true) {
    buildListFixture();
    Direct d(key, forward);
    // The lowest record number going forward and the highest going backward, so that rows whose
    // key equals `from` are all on the page's side of the start. For a category this gives its
    // first company.
    const long long start = forward ? LLONG_MIN : LLONG_MAX;
    std::string k = from;
    long long rn = start;
    int steps = 0;
    for (auto _ : state) {
        if (!walk || ++steps % 8 == 0) k = from, rn = start;
        if (d.read(k, rn) == 0) k = from, rn = start;
    }
}
void BM_Open_Direct(benchmark::State& s) {
    DirectPages(s, "COMPANY", "", false);
}
void BM_PageDown_Direct(benchmark::State& s) {
    DirectPages(s, "COMPANY", "", true);
}
void BM_PageUp_Direct(benchmark::State& s) {
    DirectPages(s, "COMPANY", rt::sortKeyAboveAll(), true, false);
}
void BM_CategoryOpen_Direct(benchmark::State& s) {
    // The query has no upper bound, but it does not leave the category: at most eight pages of ten
    // rows are read before the walk turns back, out of 100,000.
    DirectPages(s, "VENDORS", sortKeyOf(kCategory), false);
}
void BM_CategoryPageDown_Direct(benchmark::State& s) {
    DirectPages(s, "VENDORS", sortKeyOf(kCategory), true);
}
void BM_Locator_Direct(benchmark::State& state) {
    buildListFixture();
    Direct d("COMPANY");
    LocatorTexts texts;
    std::string text;
    for (auto _ : state) {
        (void)texts.next(text);
        // The sort key is formed inside the timed loop, since a search for typed text has to do
        // this as well.
        std::string k = sortKeyOf(text);
        long long rn = LLONG_MIN;
        d.read(k, rn);
    }
}

// ---------------------------------------------------------------- the start

// From no connection to the company list drawn at 1,000,000 companies: the
// connection, the three tables opened and checked, the list's first page.
void BM_StartToFirstList(benchmark::State& state) {
    buildListFixture();
    closeAll();
    auto owned = std::make_unique<WaitClock>();
    WaitClock& t = *owned;
    rt::setTerminal(std::move(owned));
    rt::resetScreen();
    for (auto _ : state) {
        // The connection is given up before the clock starts, so that connecting again falls into
        // the measured time.
        UseServerDataSet("");
        auto start = std::chrono::steady_clock::now();
        UseServerDataSet(uri);
        openAll();
        {
            BenchList l(false);
            try {
                l.stepUntil(rt::ListEvent::kNothingToDo);
                std::abort();
            } catch (const AtWait&) {
            }
        }
        state.SetIterationTime(std::chrono::duration<double>(t.waited - start).count());
        // Written anew in each iteration, so the figure shown is that of the last start, not a
        // mean.
        state.counters["round_trips"] = static_cast<double>(FileDriver().readWork());
        closeAll();
    }
    useSchema(kListSchema);
    openAll();
}

// ---------------------------------------------------------------- the rename

const forms::LinkedName kCategoryLink{CATAGORY, CAT.CATAGORY, offsetof(CompanyRecord, VENDORTYPE),
                                      decltype(CompanyRecord::VENDORTYPE)::size(), KEM_VENDORS};

// The SQL rename of the category and of its 100,000 companies, in one
// transaction, with the sort keys of the new name.
void sqlRename(Conn& c, const std::string& from, const std::string& to) {
    const std::string s = kListSchema;
    // The first of hexBytes' two backslashes is for COPY; in an ordinary SQL literal one is right.
    const std::string fk = hexBytes(sortKeyOf(from)).substr(1),
                      tk = hexBytes(sortKeyOf(to)).substr(1);
    c.exec("BEGIN");
    // The rows are found by their sort key, and the new key is written with the new name. Without
    // it the companies would keep their old place in the category's order. Both names go into the
    // statement as they are, so they must hold no quote.
    c.exec("UPDATE " + s + ".kembatin SET \"VENDORTYPE\" = '" + to + "', \"sk_VENDORS\" = '" + tk +
           "'::bytea WHERE \"sk_VENDORS\" = '" + fk + "'::bytea");
    c.exec("UPDATE " + s + ".catagory SET \"CATAGORY\" = '" + to + "', \"sk_CATAGORYKEY\" = '" +
           tk + "'::bytea WHERE \"sk_CATAGORYKEY\" = '" + fk + "'::bytea");
    c.exec("COMMIT");
}

// The category form's change transaction: the cascade through the link key
// and the category record. The category is named back after each (not
// timed), so the fixture stays as it was.
void BM_Rename_Engine(benchmark::State& state) {
    buildListFixture();
    rt::Driver& d = FileDriver();
    Conn c;
    Trips trips;
    double commitMs = 0;
    for (auto _ : state) {
        rt::clear(CATAGORY);
        CAT.CATAGORY = kCategory;
        if (!d.get(CATAGORY, CAT_CATAGORYKEY).ok()) std::abort();
        // Both files are named at the start of the transaction, since the rename changes the
        // companies as well as the category.
        const rt::FileDecl* files[] = {&CATAGORY, &KEMBATIN};
        if (!d.begin(files, forms::kLockWaitSeconds).ok()) std::abort();
        CAT.CATAGORY = kRenamed;
        if (!forms::RenameInCompanies(kCategoryLink, kCategory, CAT.CATAGORY.str()).ok())
            std::abort();
        if (!d.put(CATAGORY).ok()) std::abort();
        // The commit is timed by itself as well, so that commit_ms shows how much of the whole
        // rename it takes.
        const auto committing = std::chrono::steady_clock::now();
        if (!d.commit().ok()) std::abort();
        commitMs +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - committing)
                .count();
        state.PauseTiming();
        // Done over the separate connection, so that its round trips do not enter the driver's
        // count.
        sqlRename(c, kRenamed, kCategory);
        state.ResumeTiming();
    }
    trips.report(state);
    state.counters["companies"] = kCompanies / 10;
    state.counters["commit_ms"] = commitMs / static_cast<double>(state.iterations());
}
void BM_Rename_SqlUpdate(benchmark::State& state) {
    buildListFixture();
    Conn c;
    for (auto _ : state) {
        sqlRename(c, kCategory, kRenamed);
        state.PauseTiming();
        sqlRename(c, kRenamed, kCategory);
        state.ResumeTiming();
    }
    state.counters["companies"] = kCompanies / 10;
}

// ---------------------------------------------------------------- the import

using kembench::Person;
using kembench::person;
using kembench::vcard;

// Made once and then used as it stands. The count is in the name, so another kCards makes another
// file, but after a change to person or vcard the old file must be deleted. The seed is the one
// BM_ImportVcard_Direct uses, so both import the same people.
std::string cardsFile() {
    const fs::path p = cacheDir() / "server" / ("cards" + std::to_string(kCards) + ".vcf");
    if (!fs::exists(p)) {
        fs::create_directories(p.parent_path());
        std::ofstream out(p, std::ios::binary);
        std::mt19937 rng(7);
        for (int i = 0; i < kCards; ++i) out << vcard(person(rng, i));
    }
    return p.string();
}

// An empty data set of its own for each import.
void freshImportSchema(Conn& c) {
    closeAll();
    c.exec("DROP SCHEMA IF EXISTS bench_import CASCADE");
    useSchema("bench_import");
    openAll();
}

void BM_ImportVcard_Engine(benchmark::State& state) {
    const std::string file = cardsFile();
    Conn c;
    std::uint64_t trips = 0;
    for (auto _ : state) {
        state.PauseTiming();
        freshImportSchema(c);
        closeAll();
        // Taken after the schema has been made, so that just the import's own round trips are
        // counted.
        const std::uint64_t before = FileDriver().readWork();
        state.ResumeTiming();
        exchange::ImportOptions o;
        o.files = {file};
        std::ostringstream report;
        if (exchange::ImportContacts(o, report) != 0) {
            std::fprintf(stderr, "%s", report.str().c_str());
            std::abort();
        }
        trips += FileDriver().readWork() - before;
    }
    state.counters["round_trips"] =
        static_cast<double>(trips) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kCards);
    closeAll();
    useSchema(kListSchema);
    openAll();
}

// The same companies as the import makes of the cards (their stored texts,
// sort keys and detail lines) inserted by multi-row INSERTs of 1,000
// companies, each with its detail lines, in one transaction.
void BM_ImportVcard_Direct(benchmark::State& state) {
    struct Company {
        Stored s;
        std::vector<std::pair<std::string, std::string>> details;
    };
    // Static, so the companies are formed once, before the timed loop; the direct figure is for
    // the inserting alone, without reading or mapping cards.
    static const std::vector<Company> rows = [] {
        std::vector<Company> out;
        std::mt19937 rng(7);
        for (int i = 0; i < kCards; ++i) {
            Person p = person(rng, i);
            exchange::Contact card;
            card.formattedName = p.contact;
            card.organization = {p.company};
            card.addresses.push_back({{"work"}, "", "", p.street, p.city, p.state, p.zip, ""});
            card.phones = {
                {{"work", "voice"}, p.voice, ""}, {{"fax"}, p.fax, ""}, {{"cell"}, p.mobile, ""}};
            card.extras = {{"Email", p.email}};
            card.categories = {p.category};
            card.note = p.note;
            exchange::Mapped m;
            exchange::mapContact(card, m);
            // stored() reads the global buffers, so the mapped record and its comments have to be
            // put there first.
            KEM = m.record;
            KEM_COMMENTS = m.comments;
            Company row{stored(), {}};
            for (const auto& e : m.details) row.details.emplace_back(e.label, e.value);
            out.push_back(std::move(row));
        }
        return out;
    }();
    Conn c;
    const std::string cols = columnList() + "," + keyColumnList();
    // Must equal the number of columns named in cols, as each row of VALUES gets this many
    // parameters.
    const std::size_t ncols = KEMBATIN.fields.size() + KEMBATIN.memos.size() + KEMBATIN.keys.size();
    for (auto _ : state) {
        state.PauseTiming();
        freshImportSchema(c);
        closeAll();
        state.ResumeTiming();
        c.exec("BEGIN");
        // 100,000 companies make 100 statements. The protocol takes at most 65,535 parameters in
        // one, so 1,000 companies leave room for up to 65 columns each; more columns would need
        // smaller batches.
        for (std::size_t at = 0; at < rows.size(); at += 1000) {
            const std::size_t n = std::min<std::size_t>(1000, rows.size() - at);
            std::string sql = "INSERT INTO bench_import.kembatin(" + cols + ") VALUES";
            std::vector<const char*> values;
            std::vector<int> lengths, formats;
            for (std::size_t i = 0; i < n; ++i) {
                const Company& r = rows[at + i];
                sql += i ? ",(" : "(";
                for (std::size_t k = 0; k < ncols; ++k) {
                    // The texts come first and the keys after them, as in cols: with 20 texts, k =
                    // 19 is the last text and k = 20 is key 0.
                    const std::string& v =
                        k < r.s.texts.size() ? r.s.texts[k] : r.s.keys[k - r.s.texts.size()];
                    values.push_back(v.data());
                    lengths.push_back(static_cast<int>(v.size()));
                    // Texts go as text and keys as binary, so the keys need no hex form here.
                    formats.push_back(k < r.s.texts.size() ? 0 : 1);
                    // The parameter's number is the count of values so far, so the numbering runs
                    // on from one company to the next within the statement.
                    sql += (k ? ",$" : "$") + std::to_string(values.size());
                }
                sql += ")";
            }
            // The detail lines need the numbers the server gave the companies; row i of the result
            // is taken as company at + i.
            sql += " RETURNING recno";
            PGresult* res = PQexecParams(c.c, sql.c_str(), static_cast<int>(values.size()), nullptr,
                                         values.data(), lengths.data(), formats.data(), 0);
            if (PQresultStatus(res) != PGRES_TUPLES_OK) std::abort();
            std::string lines =
                "INSERT INTO bench_import.kembatin_details(recno, line, label, value) VALUES";
            std::vector<std::string> held;
            // values keeps pointers into these strings, so held must not grow past this room: a
            // reallocation would move the strings and leave the pointers dangling. Four strings
            // for each of n companies is one detail line per company.
            held.reserve(4 * n);
            values.clear();
            lengths.clear();
            formats.clear();
            for (std::size_t i = 0; i < n; ++i) {
                for (std::size_t l = 0; l < rows[at + i].details.size(); ++l) {
                    held.push_back(PQgetvalue(res, static_cast<int>(i), 0));
                    held.push_back(std::to_string(l + 1));
                    held.push_back(rows[at + i].details[l].first);
                    held.push_back(rows[at + i].details[l].second);
                    lines += std::string(values.empty() ? "(" : ",(");
                    for (int k = 0; k < 4; ++k) {
                        values.push_back(
                            held[held.size() - 4 + static_cast<std::size_t>(k)].c_str());
                        lines += (k ? ",$" : "$") + std::to_string(values.size());
                    }
                    lines += ")";
                }
            }
            PQclear(res);
            res = PQexecParams(c.c, lines.c_str(), static_cast<int>(values.size()), nullptr,
                               values.data(), nullptr, nullptr, 0);
            if (PQresultStatus(res) != PGRES_COMMAND_OK) std::abort();
            PQclear(res);
        }
        c.exec("COMMIT");
    }
    state.SetItemsProcessed(state.iterations() * kCards);
    useSchema(kListSchema);
    openAll();
}

// ---------------------------------------------------------------- stations

constexpr int kStationCompanies = 5000;
// Also the divisor of commits_per_s, so the rate follows when this is changed.
constexpr double kStationSeconds = 5.0;

// One station: changes the contact of random companies for the time given,
// every change its own commit; the time of each commit, in microseconds.
std::vector<float> stationWork(unsigned seed) {
    InitGlobals();
    useSchema("bench_stations");
    openAll();
    // Each station has a seed of its own, or they would all change the same companies in the same
    // order.
    std::mt19937 rng(seed);
    rt::Driver& d = FileDriver();
    std::vector<float> times;
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(kStationSeconds);
    while (std::chrono::steady_clock::now() < end) {
        rt::clear(KEMBATIN);
        KEM.COMPANYNAME = "Company " + std::to_string(rng() % kStationCompanies);
        // A company that is not found is passed over without a time, and so is a change that
        // WriteCompany refuses; the reading itself lies outside the measured time.
        if (!d.get(KEMBATIN, KEM_COMPANY)) continue;
        KEM.CONTACT = "Contact " + std::to_string(rng() % 100000);
        const auto start = std::chrono::steady_clock::now();
        if (forms::WriteCompany(false, false, false))
            times.push_back(
                std::chrono::duration<float, std::micro>(std::chrono::steady_clock::now() - start)
                    .count());
    }
    return times;
}

void BM_Stations(benchmark::State& state) {
    {
        Conn c;
        c.exec("DROP SCHEMA IF EXISTS bench_stations CASCADE");
    }
    closeAll();
    useSchema("bench_stations");
    openAll();
    {
        rt::Driver& d = FileDriver();
        rt::Transaction tx(d);
        const rt::FileDecl* files[] = {&KEMBATIN};
        if (!tx.begin(files, 2)) std::abort();
        for (int i = 0; i < kStationCompanies; ++i) {
            rt::clear(KEMBATIN);
            KEM.COMPANYNAME = "Company " + std::to_string(i);
            if (!d.add(KEMBATIN)) std::abort();
        }
        if (!tx.commit()) std::abort();
    }
    closeAll();
    UseServerDataSet("");  // no connection for the children to inherit
    const int stations = static_cast<int>(state.range(0));
    std::vector<float> all;
    for (auto _ : state) {
        std::vector<std::pair<pid_t, int>> children;
        for (int s = 0; s < stations; ++s) {
            int fds[2];
            if (pipe(fds) != 0) std::abort();
            pid_t pid = fork();
            if (pid == 0) {
                close(fds[0]);
                std::vector<float> t = stationWork(static_cast<unsigned>(s + 1));
                // The count goes first, so that the parent knows how many times to make room for
                // and when it has them all.
                const std::size_t n = t.size();
                if (write(fds[1], &n, sizeof n) != sizeof n) _exit(1);
                const char* p = reinterpret_cast<const char*>(t.data());
                for (std::size_t left = n * sizeof(float); left > 0;) {
                    // A pipe may take less than asked. A station whose times do not fit waits here
                    // until the parent reads them, which does not disturb the figures, as its own
                    // measuring is over.
                    ssize_t w = write(fds[1], p, left);
                    if (w <= 0) _exit(1);
                    p += w;
                    left -= static_cast<std::size_t>(w);
                }
                // Leaves without running the exit handlers and destructors copied from the parent,
                // which would, for one, write out buffered output a second time.
                _exit(0);
            }
            // The parent gives up its copy of the writing end; otherwise its read would not see
            // the end of the pipe, and would hang, when a station ends early.
            close(fds[1]);
            children.emplace_back(pid, fds[0]);
        }
        for (auto [pid, fd] : children) {
            std::size_t n = 0;
            if (read(fd, &n, sizeof n) == sizeof n) {
                std::vector<float> t(n);
                char* p = reinterpret_cast<char*>(t.data());
                for (std::size_t left = n * sizeof(float); left > 0;) {
                    ssize_t r = read(fd, p, left);
                    if (r <= 0) break;
                    p += r;
                    left -= static_cast<std::size_t>(r);
                }
                all.insert(all.end(), t.begin(), t.end());
            }
            close(fd);
            // Waited for after reading: a child with a full pipe cannot end until its data has
            // been taken.
            waitpid(pid, nullptr, 0);
        }
    }
    std::sort(all.begin(), all.end());
    // The stations work at the same time, so their commits together are divided by one period:
    // 40,000 commits in one iteration of 5 s are 8,000 per second.
    state.counters["commits_per_s"] = static_cast<double>(all.size()) /
                                      (kStationSeconds * static_cast<double>(state.iterations()));
    if (!all.empty()) {
        state.counters["p50_ms"] = all[all.size() / 2] / 1000.0;
        // The times are sorted, so the place gives the percentile: of 200 times it is place 198.
        // The place is below the size for any size above zero. Dividing by 1000 turns microseconds
        // into milliseconds.
        state.counters["p99_ms"] = all[all.size() * 99 / 100] / 1000.0;
    }
    useSchema(kListSchema);
    openAll();
}

// Yields the registered benchmark, so that more settings can be chained behind it. An engine
// benchmark and its direct one must share a time unit, because RatioReporter divides the plain
// numbers.
#define KEM_STEP(name) BENCHMARK(name)->Unit(benchmark::kMicrosecond)
KEM_STEP(BM_Open_Engine)->UseManualTime();
KEM_STEP(BM_Open_Direct);
KEM_STEP(BM_PageDown_Engine);
KEM_STEP(BM_PageDown_Direct);
KEM_STEP(BM_PageUp_Engine);
KEM_STEP(BM_PageUp_Direct);
KEM_STEP(BM_Locator_Engine);
KEM_STEP(BM_Locator_Direct);
KEM_STEP(BM_CategoryOpen_Engine)->UseManualTime();
KEM_STEP(BM_CategoryOpen_Direct);
KEM_STEP(BM_CategoryPageDown_Engine);
KEM_STEP(BM_CategoryPageDown_Direct);
BENCHMARK(BM_StartToFirstList)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rename_Engine)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rename_SqlUpdate)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportVcard_Engine)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportVcard_Direct)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stations)->Arg(16)->Iterations(1)->Unit(benchmark::kSecond);

// Each engine figure beside its direct one at the end of the run.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            // With repetitions, the mean and the median are kept, and aggregates such as the
            // deviation are not, as their ratio says nothing about speed.
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "mean" &&
                r.aggregate_name != "median")
                continue;
            std::string name = r.benchmark_name();
            // The library adds the settings to the name, and the two sides may differ in them:
            // "BM_Open_Engine/manual_time" has to become "BM_Open_Engine" to find
            // "BM_Open_Direct". The 12 is the length of "/manual_time", so a suffix such as
            // "_mean" behind it stays.
            if (auto m = name.find("/manual_time"); m != std::string::npos) name.erase(m, 12);
            if (auto m = name.find("/iterations:"); m != std::string::npos) name.erase(m);
            times_[name] = r.GetAdjustedRealTime();
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        // For names where putting "_Direct" for "_Engine" does not lead to the other side, as with
        // the rename, whose direct side ends in "_SqlUpdate".
        const std::pair<const char*, const char*> pairs[] = {
            {"BM_Rename_Engine", "BM_Rename_SqlUpdate"},
            {"BM_ImportVcard_Engine", "BM_ImportVcard_Direct"},
        };
        for (const auto& [name, t] : times_) {
            auto at = name.find("_Engine");
            if (at == std::string::npos) continue;
            std::string direct = name;
            direct.replace(at, 7, "_Direct");
            for (const auto& [a, b] : pairs)
                if (name == a) direct = b;
            auto it = times_.find(direct);
            // A side left out by a filter has no entry, and then no ratio is printed; a time of
            // zero is not divided by.
            if (it != times_.end() && it->second > 0)
                std::printf("%-32s engine / direct = %.2f\n", name.c_str(), t / it->second);
        }
    }

  private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    InitGlobals();
    if (!startServer()) {
        std::fprintf(stderr, "server_bench: no PostgreSQL server could be started: skipped\n");
        // Ends with success, so that a machine without PostgreSQL counts as skipped, not as
        // failed.
        return 0;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The files and the driver's connection are given up before the server is stopped.
    closeAll();
    UseServerDataSet("");
    serverScript("pause");
    return 0;
}
