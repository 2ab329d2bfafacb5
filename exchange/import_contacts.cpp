// ImportContacts: `kembatin import`. Every file is read a few hundred
// contacts at a time, the company file asked once which of their companies'
// keys it holds; each contact is mapped to a company and its details,
// checked against the companies already in the file and added, with its
// category and city added to their files when they are not there yet. A
// company of the same whole name and contact is the same company: a card
// that holds nothing it lacks is a duplicate, not added; one that does has
// its new values added to that company's details (merged). The whole import
// is one transaction over the three files: an error in the input, unless
// bad input is to be skipped, and a failed write leave the files as they
// were, and so does a dry run, which rolls back. So does an import ended by
// SIGTERM, SIGINT or SIGHUP: the signal is only noted, and the import stops
// at the next card.
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <unordered_set>
#include <vector>

#include "app/data_files.h"
#include "exchange/exchange.h"
#include "exchange/mapping.h"
#include "exchange/open_data_file.h"
#include "exchange/progress.h"
#include "exchange/text_util.h"
#include "runtime/files/driver.h"

namespace exchange {

namespace {

constexpr int kLockWaitSeconds = 2;
// The names of each lookup file an import keeps as found (lookup()).
constexpr std::size_t kKnownNames = 10000;
// A text of the input quoted in the report is cut after this many
// characters: enough to find it in the file.
constexpr std::size_t kShownChars = 100;
// The cards read before their keys are looked up in the company file at once.
constexpr std::size_t kBatch = 500;

struct Counts {
    long added = 0, duplicates = 0, merged = 0, skipped = 0, moved = 0, cut = 0;
    long categories = 0, cities = 0;
};

std::string plural(long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

template <std::size_t N>
bool full(const rt::Fixed<N>& field) {
    return field.data[N - 1] != U' ';
}

// The whole text of a field that a longer value may have been cut to fit:
// the value of a detail that the field holds cut, else the field's own.
template <std::size_t N, class Line>
std::string wholeText(const rt::Fixed<N>& field, const std::vector<Line>& lines) {
    if (full(field))
        for (const Line& l : lines)
            if (!fits<N>(l.value) && field == rt::Fixed<N>(l.value)) return std::string(trim(l.value));
    return field.trimmed();
}

// A zip code as it is read: five digits alone when the rest is blank.
std::string zipText(const rt::Fixed<10>& zip) {
    std::string t = zip.trimmed();
    while (!t.empty() && (t.back() == '-' || t.back() == ' ')) t.pop_back();
    return t;
}

// The fields a merged card brings as details, with their labels.
struct MergedField {
    const char* label;
    std::string (*text)(const CompanyRecord&);
};
constexpr MergedField kMergedFields[] = {
    {"Category", [](const CompanyRecord& r) { return r.VENDORTYPE.trimmed(); }},
    {"Address", [](const CompanyRecord& r) { return r.ADDRESS.trimmed(); }},
    {"2nd address", [](const CompanyRecord& r) { return r.ADDRESS2.trimmed(); }},
    {"City", [](const CompanyRecord& r) { return r.CITY.trimmed(); }},
    {"State", [](const CompanyRecord& r) { return r.STATE.trimmed(); }},
    {"Zip", [](const CompanyRecord& r) { return zipText(r.ZIPCODE); }},
    {"Phone", [](const CompanyRecord& r) { return r.VPHONE.trimmed(); }},
    {"Extension", [](const CompanyRecord& r) { return r.EXTENSION.trimmed(); }},
    {"Fax", [](const CompanyRecord& r) { return r.FPHONE.trimmed(); }},
    {"Mobile", [](const CompanyRecord& r) { return r.MPHONE.trimmed(); }},
    {"Pager", [](const CompanyRecord& r) { return r.PAGER.trimmed(); }},
};

// The signal that asked the import to end, 0 while none has.
volatile std::sig_atomic_t endedBy = 0;

void noteEnd(int sig) {
    if (!endedBy) endedBy = sig;
}

// While the import runs, SIGTERM, SIGINT and SIGHUP are noted instead of
// ending the program at once, so that it ends through the rollback. One the
// program was started ignoring (a background job's SIGINT) stays ignored. A
// read that waits (standard input, a pipe) is interrupted by the signal, so
// that it is noted at once.
class EndingSignalsNoted {
  public:
    EndingSignalsNoted() {
        endedBy = 0;
        struct sigaction sa {};
        sa.sa_handler = noteEnd;
        sigemptyset(&sa.sa_mask);
        for (std::size_t i = 0; i < std::size(kSignals); ++i) {
            sigaction(kSignals[i], nullptr, &old_[i]);
            if (old_[i].sa_handler != SIG_IGN) sigaction(kSignals[i], &sa, nullptr);
        }
    }
    ~EndingSignalsNoted() {
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            sigaction(kSignals[i], &old_[i], nullptr);
    }
    EndingSignalsNoted(const EndingSignalsNoted&) = delete;
    EndingSignalsNoted& operator=(const EndingSignalsNoted&) = delete;

  private:
    static constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
    struct sigaction old_[std::size(kSignals)];
};

class Importer {
  public:
    Importer(const ImportOptions& o, std::ostream& report)
        : o_(o), report_(report), driver_(FileDriver()) {}
    ~Importer() {
        for (const Input& in : inputs_)
            if (in.own) std::fclose(in.file);
    }
    Importer(const Importer&) = delete;
    Importer& operator=(const Importer&) = delete;

    int run() {
        // Every input is opened before the data files: one that keeps its
        // open waiting (a FIFO that no program writes yet) holds nothing of
        // the data set while it waits, and one that cannot be read stops
        // the import before anything is made.
        if (!openInputs()) {
            report_ << "kembatin import: nothing was imported\n";
            return 1;
        }
        // Noted until the folder is as it was, then as before.
        EndingSignalsNoted signals;
        // Declared before the transaction, so that it runs after the
        // rollback, on every way out: an import that writes nothing leaves
        // the folder as it was.
        struct Cleanup {
            Importer& i;
            ~Cleanup() {
                if (!i.committed_) i.removeCreated();
            }
        } cleanup{*this};
        for (const auto* f : {&KEMBATIN, &CATAGORY, &CITYPOP}) {
            bool created = false;
            bool open = OpenDataFile(driver_, *f, report_, &created);
            if (created) created_.push_back(f);
            if (!open) return 1;
        }
        rt::Transaction txn(driver_);
        const rt::FileDecl* files[] = {&KEMBATIN, &CATAGORY, &CITYPOP};
        if (rt::Status s = txn.begin(files, kLockWaitSeconds); !s.ok()) {
            report_ << "kembatin import: ";
            if (s.code == rt::kLocked)
                report_ << "the data files are " << s.text;
            else if (s.code == rt::kUnsafeCommit)
                report_ << "cannot make the import safe: " << s.text;
            else
                report_ << "the data files could not be locked (" << s.code << " - " << s.text
                        << ")";
            report_ << "; nothing was imported\n";
            return 1;
        }
        // Writing into a damaged file can make it worse: each file is looked
        // through first, under the write locks just taken.
        for (const rt::FileDecl* f : files)
            if (rt::Status s = driver_.check(*f); !s.ok()) {
                report_ << driver_.name(*f) << ": the file cannot be imported into (" << s.code
                        << " - " << s.text << "); nothing was imported\n";
                return 1;
            }
        std::uint64_t total = 0;
        for (const Input& in : inputs_) {
            struct stat st;
            if (fstat(fileno(in.file), &st) == 0 && S_ISREG(st.st_mode))
                total += static_cast<std::uint64_t>(st.st_size);
        }
        Progress progress(report_, o_.progress, total);
        progress_ = &progress;
        for (const Input& in : inputs_)
            if (!importFile(in)) {
                progress.finish();
                if (endedBy) return endedBySignal();
                report_ << "kembatin import: nothing was imported"
                        << (stoppedAtBad_ ? "; --skip-bad lists the bad cards and rows and "
                                            "imports the rest\n"
                                          : "\n");
                return 1;
            }
        progress.finish();
        // Past this, the import is saved whole: a signal now comes too late
        // to undo it.
        if (endedBy) return endedBySignal();
        if (o_.dryRun) {
            (void)txn.rollback();
        } else if (!commit(txn)) {
            return 1;
        } else {
            committed_ = true;
        }
        summary();
        return 0;
    }

  private:
    struct Input {
        std::string shown;  // the name as messages show it
        std::FILE* file;
        bool own;  // closed at the end (not standard input)
    };

    bool openInputs() {
        for (const auto& name : o_.files) {
            const bool isStdin = name == "-";
            const std::string shown = isStdin ? "(standard input)" : printable(name);
            std::FILE* f = isStdin ? stdin : std::fopen(name.c_str(), "rb");
            if (!f) {
                report_ << shown << ": the file cannot be read: " << std::strerror(errno) << "\n";
                return false;
            }
            inputs_.push_back({shown, f, !isStdin});
        }
        return true;
    }

    // The end of an import that a signal stopped: rolled back, as the
    // signal's exit code says.
    int endedBySignal() {
        const int sig = endedBy;
        report_ << "kembatin import: ended by "
                << (sig == SIGTERM ? "SIGTERM" : sig == SIGINT ? "SIGINT" : "SIGHUP")
                << "; nothing was imported\n";
        return 128 + sig;
    }

    // The files the import had to make to look into go again, with what
    // the driver made beside them, when nothing was written to them.
    void removeCreated() {
        for (const rt::FileDecl* f : created_) {
            const std::string path = driver_.path(*f);
            (void)driver_.close(*f);
            std::remove(path.c_str());
            std::remove((path + ".lck").c_str());
        }
        for (const auto* f : {&KEMBATIN, &CATAGORY, &CITYPOP})
            if (driver_.isOpen(*f)) (void)driver_.close(*f);
        driver_.removeMadeFiles();
    }

    bool commit(rt::Transaction& txn) {
        // A reader holds the commit back for what is left of the
        // transaction's lock wait, no longer.
        rt::Status s = txn.commit();
        if (s.ok()) return true;
        (void)txn.rollback();
        report_ << "kembatin import: the import could not be saved (" << s.code << " - "
                << s.text << "); nothing was imported\n";
        return false;
    }

    void summary() {
        report_ << "kembatin import: " << plural(counts_.added, "company", "companies")
                << (o_.dryRun ? " to add, " : " added, ")
                << plural(counts_.duplicates, "duplicate", "duplicates") << ", "
                << counts_.merged << " merged, " << counts_.skipped << " skipped, "
                << plural(counts_.moved, "value", "values") << " kept as details, "
                << plural(counts_.cut, "binary value", "binary values") << " left out; "
                << plural(counts_.categories, "category", "categories") << " and "
                << plural(counts_.cities, "city", "cities")
                << (o_.dryRun ? " to add to their lists\n" : " added to their lists\n");
        if (o_.dryRun) report_ << "kembatin import: a dry run: nothing was written\n";
    }

    // False when the import must stop.
    bool bad(const std::string& file, long line, const std::string& what) {
        report_ << file << ":" << line << ": " << printable(what, kShownChars) << "\n";
        if (!o_.skipBad) {
            stoppedAtBad_ = true;
            return false;
        }
        ++counts_.skipped;
        return true;
    }

    bool importFile(const Input& input) {
        const std::string& shown = input.shown;
        LineSource in(input.file, shown, o_.charset);
        std::optional<Format> format = o_.format ? o_.format : detectFormat(in);
        if (endedBy) return false;
        if (!format) {
            if (in.failed()) {
                report_ << shown << ": the file cannot be read\n";
                return false;
            }
            return bad(shown, 1, "not a vCard, CSV or abook file");
        }
        auto reader = makeReader(*format, in);
        Contact c;
        ReadError err;
        // The cards are read a batch at a time, the company file asked once
        // for the keys of the whole batch, then each card is stored in turn
        // with its report lines and progress where reading it put them.
        bool end = false, stop = false;
        while (!end && !stop) {
            std::size_t n = 0;
            while (n < kBatch) {
                if (batch_.size() == n) batch_.emplace_back();
                Pending& p = batch_[n];
                ReadResult r = reader->next(c, err);
                if (endedBy) return false;
                p.bytes = done_ + in.bytesRead();
                p.contacts = contacts_;
                if (r == ReadResult::kEnd) {
                    end = true;
                    break;
                }
                ++contacts_;
                ++n;
                if (r == ReadResult::kBad) {
                    p.line = err.line;
                    p.bad = err.what;
                } else {
                    mapContact(c, p.m);
                    p.line = c.line;
                    p.bad = p.m.bad;
                }
                // The import stops at a bad card unless bad input is skipped:
                // nothing after it is read.
                if (!p.bad.empty() && !o_.skipBad) {
                    stop = true;
                    break;
                }
            }
            if (!storeBatch(shown, n)) return false;
            if (end) progress_->update(batch_[n].bytes, batch_[n].contacts);
        }
        done_ += in.bytesRead();
        if (in.failed()) {
            report_ << shown << ": " << in.failure() << "\n";
            return false;
        }
        return true;
    }

    bool failedWrite(const std::string& file, long line, const char* what, const rt::Status& s) {
        report_ << file << ":" << line << ": " << what << " (" << s.code << " - " << s.text
                << ")\n";
        return false;
    }

    // The company of the file that a card is: the very same whole name and
    // contact, among those whose name is one key with the new company's.
    // Most companies of an import are new: one exact read on the key finds
    // that out, and only a name that is there already is followed through
    // its equals. When found, that company is the current record, its
    // details read.
    bool findSame(const Mapped& m, bool& found) {
        found = false;
        KEM = m.record;
        rt::Status s = driver_.get(KEMBATIN, KEM_COMPANY);
        if (s.code == rt::kRecordNotFound) return true;
        if (!s.ok()) return false;
        const std::string name = wholeText(m.record.COMPANYNAME, m.details),
                          contact = wholeText(m.record.CONTACT, m.details);
        KEM = m.record;
        const std::string key = driver_.sortKey(KEMBATIN, KEM_COMPANY);
        if (!(s = driver_.setAtValue(KEMBATIN, KEM_COMPANY)).ok()) return false;
        while ((s = driver_.next(KEMBATIN)).ok()) {
            if (driver_.sortKey(KEMBATIN, KEM_COMPANY) != key) break;
            if (!(KEM.COMPANYNAME == m.record.COMPANYNAME && KEM.CONTACT == m.record.CONTACT))
                continue;
            if (!(s = driver_.readDetails(KEMBATIN)).ok()) return false;
            if (wholeText(KEM.COMPANYNAME, KEM_DETAILS) == name &&
                wholeText(KEM.CONTACT, KEM_DETAILS) == contact) {
                found = true;
                break;
            }
        }
        return s.ok() || s.code == rt::kEndOfFile;
    }

    // What the card holds that the company read (KEM, its comments and
    // details) does not: each field, the note and each detail, as lines of
    // details. A value the company holds anywhere is nothing new.
    static std::vector<rt::DetailLine> newValues(const Mapped& m) {
        std::set<std::string> known;
        for (const MergedField& f : kMergedFields) known.insert(f.text(KEM));
        known.insert(KEM.COMPANYNAME.trimmed());
        known.insert(KEM.CONTACT.trimmed());
        known.insert(KEM_COMMENTS.trimmed());
        for (const auto& l : KEM_DETAILS) known.insert(std::string(trim(l.value)));
        std::vector<rt::DetailLine> fresh;
        auto offer = [&](const std::string& label, std::string_view text) {
            std::string value(trim(text));
            if (value.empty() || !known.insert(value).second) return;
            fresh.push_back({label, value});
        };
        for (const MergedField& f : kMergedFields) offer(f.label, f.text(m.record));
        offer("Note", m.comments.trimmed());
        for (const auto& e : m.details) offer(e.label, e.value);
        return fresh;
    }

    // Adds the name to a lookup file unless it holds it already.
    // A name found in or added to a lookup file stays there while the
    // import's transaction holds the files, so each is looked up once: an
    // import has a few dozen categories and a city for many cards.
    bool lookup(const rt::FileDecl& file, const rt::KeyDecl& key, rt::Fixed<25>& field,
                const std::string& value, long& added, const std::string& shown, long line) {
        if (trim(value).empty()) return true;
        std::unordered_set<std::string>& known = known_[&file];
        if (known.count(value)) return true;
        field = value;
        rt::Status s = driver_.get(file, key);
        if (!s.ok()) {
            if (s.code != rt::kRecordNotFound)
                return failedWrite(shown, line, "the lookup failed", s);
            field = value;
            s = driver_.add(file);
            if (!s.ok()) return failedWrite(shown, line, "the lookup could not be added", s);
            ++added;
        }
        // Bounded: past it, the names not kept yet are asked of the file.
        if (known.size() < kKnownNames) known.insert(value);
        return true;
    }

    // Stores the first `n` cards of the batch in order. The company file is
    // asked once which of their keys it holds; a card whose key it does not
    // hold, and that no card before it in the batch added, is a new company
    // without further reading. The others are looked up one by one.
    bool storeBatch(const std::string& shown, std::size_t n) {
        std::vector<std::size_t> cards;
        for (std::size_t i = 0; i < n; ++i)
            if (batch_[i].bad.empty()) cards.push_back(i);
        std::vector<bool> held;
        if (!cards.empty())
            if (rt::Status s = driver_.holdsKeys(
                    KEMBATIN, KEM_COMPANY, cards.size(),
                    [&](std::size_t i) { KEM = batch_[cards[i]].m.record; }, held);
                !s.ok())
                return failedWrite(shown, batch_[cards.front()].line,
                                   "the company file could not be read", s);
        std::unordered_set<std::string> added;  // the sort keys of the batch's new companies
        for (std::size_t i = 0, c = 0; i < n; ++i) {
            if (endedBy) return false;
            const Pending& p = batch_[i];
            progress_->update(p.bytes, p.contacts);
            if (!p.bad.empty()) {
                if (!bad(shown, p.line, p.bad)) return false;
                continue;
            }
            std::string key;
            bool known = held[c++];
            if (!known) {
                KEM = p.m.record;
                key = driver_.sortKey(KEMBATIN, KEM_COMPANY);
                known = added.count(key) != 0;
            }
            bool isNew = false;
            if (!store(shown, p.line, p.m, known, isNew)) return false;
            if (isNew && !key.empty()) added.insert(std::move(key));
        }
        return true;
    }

    // `known`: the file may hold a company of the card's key.
    bool store(const std::string& shown, long line, const Mapped& m, bool known, bool& isNew) {
        bool same = false;
        if (known && !findSame(m, same))
            return failedWrite(shown, line, "the company file could not be read",
                               {rt::errorCode(), rt::errorText(), {}});
        if (same) {
            std::string who = wholeText(m.record.COMPANYNAME, m.details);
            if (!m.record.CONTACT.blank()) who += " / " + wholeText(m.record.CONTACT, m.details);
            std::vector<rt::DetailLine> fresh = newValues(m);
            if (fresh.empty()) {
                ++counts_.duplicates;
                report_ << shown << ":" << line
                        << ": a duplicate of a company in the file, not added: "
                        << printable(who, kShownChars) << "\n";
                return true;
            }
            KEM_DETAILS.insert(KEM_DETAILS.end(), fresh.begin(), fresh.end());
            if (rt::Status s = driver_.put(KEMBATIN); !s.ok())
                return failedWrite(shown, line, "the company could not be merged", s);
            ++counts_.merged;
            report_ << shown << ":" << line << ": merged into a company in the file, "
                    << plural(static_cast<long>(fresh.size()), "value", "values")
                    << " added to its details: " << printable(who, kShownChars) << "\n";
            leftOut(shown, line, m);
            return true;
        }
        if (!lookup(CATAGORY, CAT_CATAGORYKEY, CAT.CATAGORY, m.category, counts_.categories,
                    shown, line))
            return false;
        if (!lookup(CITYPOP, CIT_CITYKEY, CIT.CITY, m.record.CITY.trimmed(), counts_.cities,
                    shown, line))
            return false;
        KEM = m.record;
        KEM_COMMENTS = m.comments;
        KEM_DETAILS.clear();
        for (const auto& e : m.details) KEM_DETAILS.push_back({e.label, e.value});
        if (rt::Status s = driver_.add(KEMBATIN); !s.ok())
            return failedWrite(shown, line, "the company could not be added", s);
        ++counts_.added;
        isNew = true;
        counts_.moved += m.moved;
        leftOut(shown, line, m);
        return true;
    }

    // The binary data of a card whose values were stored, each named.
    void leftOut(const std::string& shown, long line, const Mapped& m) {
        for (const auto& cut : m.cut) {
            ++counts_.cut;
            report_ << shown << ":" << line << ": left out, binary data: "
                    << printable(cut, kShownChars) << "\n";
        }
    }

    const ImportOptions& o_;
    std::ostream& report_;
    rt::Driver& driver_;
    Counts counts_;
    std::vector<Input> inputs_;
    std::vector<const rt::FileDecl*> created_;
    bool committed_ = false;
    bool stoppedAtBad_ = false;  // at a bad card or row, which --skip-bad would skip
    Progress* progress_ = nullptr;
    std::map<const rt::FileDecl*, std::unordered_set<std::string>> known_;  // by lookup()
    std::uint64_t done_ = 0;
    long contacts_ = 0;
    // A card read and not stored yet: where reading it left the progress,
    // and the company it maps to or why it cannot be one.
    struct Pending {
        std::uint64_t bytes = 0;
        long contacts = 0;
        long line = 0;
        Mapped m;
        std::string bad;
    };
    std::vector<Pending> batch_;  // kBatch cards at most, reused
};

}  // namespace

int ImportContacts(const ImportOptions& options, std::ostream& report) {
    if (options.files.empty()) {
        report << "kembatin import: no file to import\n";
        return 1;
    }
    return Importer(options, report).run();
}

}  // namespace exchange
