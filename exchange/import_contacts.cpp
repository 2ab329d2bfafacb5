// ImportContacts: `kembatin import`. Every file is read one contact at a
// time; each contact is mapped to a company, checked against the companies
// already in the file (same name and contact: a duplicate, not added) and
// added, with its category and city added to their files when they are not
// there yet. The whole import is one transaction over the three files: an
// error in the input, unless bad input is to be skipped, and a failed write
// leave the files as they were, and so does a dry run, which rolls back.
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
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

struct Counts {
    long added = 0, duplicates = 0, skipped = 0, moved = 0, cut = 0;
    long categories = 0, cities = 0;
};

std::string plural(long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

class Importer {
  public:
    Importer(const ImportOptions& o, std::ostream& report)
        : o_(o), report_(report), driver_(FileDriver()) {}

    int run() {
        // Declared before the transaction, so that it runs after the
        // rollback, on every way out.
        struct DryRunCleanup {
            Importer& i;
            ~DryRunCleanup() {
                if (i.o_.dryRun) i.removeCreated();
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
            report_ << "kembatin import: the data files are "
                    << (s.text == rt::cause::kLockedByProgram
                            ? "locked by another program"
                            : "locked by another station (" + s.text + ")")
                    << "; nothing was imported\n";
            return 1;
        }
        std::uint64_t total = 0;
        for (const auto& name : o_.files) {
            struct stat st;
            if (name != "-" && stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode))
                total += static_cast<std::uint64_t>(st.st_size);
        }
        Progress progress(report_, o_.progress, total);
        progress_ = &progress;
        for (const auto& name : o_.files)
            if (!importFile(name)) {
                progress.finish();
                report_ << "kembatin import: nothing was imported\n";
                return 1;
            }
        progress.finish();
        if (o_.dryRun) {
            (void)txn.rollback();
        } else if (!commit(txn)) {
            return 1;
        }
        summary();
        return 0;
    }

  private:
    // A dry run leaves no file behind that it had to make to look into.
    void removeCreated() {
        for (const rt::FileDecl* f : created_) {
            const std::string path = driver_.path(*f);
            (void)driver_.close(*f);
            std::remove(path.c_str());
            std::remove((path + ".lck").c_str());
        }
    }

    bool commit(rt::Transaction& txn) {
        // A station that is reading holds the commit back for a moment.
        rt::Status s;
        for (int i = 0; i < kLockWaitSeconds * 20; ++i) {
            s = txn.commit();
            if (s.ok()) return true;
            if (s.code != rt::kLocked) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        (void)txn.rollback();
        report_ << "kembatin import: the import could not be saved (" << s.code << " - "
                << s.text << "); nothing was imported\n";
        return false;
    }

    void summary() {
        report_ << "kembatin import: " << plural(counts_.added, "company", "companies")
                << (o_.dryRun ? " to add, " : " added, ")
                << plural(counts_.duplicates, "duplicate", "duplicates") << ", "
                << counts_.skipped << " skipped, "
                << plural(counts_.moved, "value", "values") << " moved to the comments, "
                << plural(counts_.cut, "value", "values") << " cut; "
                << plural(counts_.categories, "category", "categories") << " and "
                << plural(counts_.cities, "city", "cities")
                << (o_.dryRun ? " to add to their lists\n" : " added to their lists\n");
        if (o_.dryRun) report_ << "kembatin import: a dry run: nothing was written\n";
    }

    // False when the import must stop.
    bool bad(const std::string& file, long line, const std::string& what) {
        report_ << file << ":" << line << ": " << what << "\n";
        if (!o_.skipBad) return false;
        ++counts_.skipped;
        return true;
    }

    bool importFile(const std::string& name) {
        const bool isStdin = name == "-";
        const std::string shown = isStdin ? "(standard input)" : name;
        std::FILE* f = isStdin ? stdin : std::fopen(name.c_str(), "rb");
        if (!f) {
            report_ << name << ": the file cannot be read: " << std::strerror(errno) << "\n";
            return false;
        }
        struct Closer {
            std::FILE* f;
            bool own;
            ~Closer() {
                if (own) std::fclose(f);
            }
        } closer{f, !isStdin};
        LineSource in(f, shown);
        std::optional<Format> format = o_.format ? o_.format : detectFormat(in);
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
        Mapped m;
        while (true) {
            ReadResult r = reader->next(c, err);
            progress_->update(done_ + in.bytesRead(), contacts_);
            if (r == ReadResult::kEnd) break;
            ++contacts_;
            if (r == ReadResult::kBad) {
                if (!bad(shown, err.line, err.what)) return false;
                continue;
            }
            mapContact(c, m);
            if (!m.bad.empty()) {
                if (!bad(shown, c.line, m.bad)) return false;
                continue;
            }
            if (!store(shown, c.line, m)) return false;
        }
        done_ += in.bytesRead();
        if (in.failed()) {
            report_ << shown << ": the file could not be read to its end\n";
            return false;
        }
        return true;
    }

    bool failedWrite(const std::string& file, long line, const char* what, const rt::Status& s) {
        report_ << file << ":" << line << ": " << what << " (" << s.code << " - " << s.text
                << ")\n";
        return false;
    }

    // A duplicate is a company with the very same name and contact among
    // those whose name is one key with the new company's. Most companies of
    // an import are new: one exact read on the key finds that out, and only
    // a name that is there already is followed through its equals.
    bool isDuplicate(const Mapped& m, bool& dup) {
        dup = false;
        KEM = m.record;
        rt::Status s = driver_.get(KEMBATIN, KEM_COMPANY);
        if (s.code == rt::kRecordNotFound) return true;
        if (!s.ok()) return false;
        KEM = m.record;
        const std::string key = driver_.sortKey(KEMBATIN, KEM_COMPANY);
        if (!(s = driver_.setAtValue(KEMBATIN, KEM_COMPANY)).ok()) return false;
        while ((s = driver_.next(KEMBATIN)).ok()) {
            if (driver_.sortKey(KEMBATIN, KEM_COMPANY) != key) break;
            if (KEM.COMPANYNAME == m.record.COMPANYNAME && KEM.CONTACT == m.record.CONTACT) {
                dup = true;
                break;
            }
        }
        return s.ok() || s.code == rt::kEndOfFile;
    }

    // Adds the name to a lookup file unless it holds it already.
    bool lookup(const rt::FileDecl& file, const rt::KeyDecl& key, rt::Fixed<25>& field,
                const std::string& value, long& added, const std::string& shown, long line) {
        if (trim(value).empty()) return true;
        field = value;
        rt::Status s = driver_.get(file, key);
        if (s.ok()) return true;
        if (s.code != rt::kRecordNotFound) return failedWrite(shown, line, "the lookup failed", s);
        field = value;
        s = driver_.add(file);
        if (!s.ok()) return failedWrite(shown, line, "the lookup could not be added", s);
        ++added;
        return true;
    }

    bool store(const std::string& shown, long line, const Mapped& m) {
        bool dup = false;
        if (!isDuplicate(m, dup))
            return failedWrite(shown, line, "the company file could not be read",
                               {rt::errorCode(), rt::errorText(), {}});
        if (dup) {
            ++counts_.duplicates;
            std::string who = m.record.COMPANYNAME.trimmed();
            if (!m.record.CONTACT.blank()) who += " / " + m.record.CONTACT.trimmed();
            report_ << shown << ":" << line << ": a duplicate of a company in the file, not added: "
                    << who << "\n";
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
        if (rt::Status s = driver_.add(KEMBATIN); !s.ok())
            return failedWrite(shown, line, "the company could not be added", s);
        ++counts_.added;
        counts_.moved += m.moved;
        for (const auto& cut : m.cut) {
            ++counts_.cut;
            report_ << shown << ":" << line << ": cut, no room for it: " << cut << "\n";
        }
        return true;
    }

    const ImportOptions& o_;
    std::ostream& report_;
    rt::Driver& driver_;
    Counts counts_;
    std::vector<const rt::FileDecl*> created_;
    Progress* progress_ = nullptr;
    std::uint64_t done_ = 0;
    long contacts_ = 0;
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
