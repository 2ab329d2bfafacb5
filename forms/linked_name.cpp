#include "forms/linked_name.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/data_files.h"
#include "app/frame.h"
#include "runtime/files/driver.h"
#include "runtime/screen/screen_decl.h"
#include "runtime/screen/window.h"
#include "runtime/text/fixed.h"
#include "runtime/text/strings.h"
#include "runtime/text/wrap.h"

namespace forms {

namespace {

// The company form underneath holds its company, perhaps with unsaved
// changes, in the shared KEMBATIN buffer, and its record is the one its
// change or delete will write. The scans use the buffer; this gives back the
// buffer, the memo, the current record and the pending error.
class KeepCompany {
  public:
    KeepCompany()
        : record_(KEM),
          memo_(KEM_COMMENTS),
          details_(KEM_DETAILS),
          pointer_(FileDriver().pointer(KEMBATIN)),
          mark_(FileDriver().markRead(KEMBATIN)) {}
    KeepCompany(const KeepCompany&) = delete;
    KeepCompany& operator=(const KeepCompany&) = delete;
    // A committed rename reaches the company under edit too when its link
    // field held the old name (in any case, as the cascade compares): the
    // record on disk holds the new one now, and writing the old name back
    // would leave it a name that no longer exists. Uses the KEMBATIN buffer,
    // which the destructor gives back.
    void followRename(const LinkedName& link, std::string_view oldLink, std::string_view newLink);
    // The company form's change compares with its own read of the company,
    // not with one made here: another station's change since then still
    // fails it. Only a company that the rename itself changed is read again.
    ~KeepCompany() {
        int code = rt::errorCode();
        std::string text = rt::errorText(), file = rt::errorFile();
        rt::Driver& d = FileDriver();
        bool renamedHere = false;
        if (d.getByPointer(KEMBATIN, pointer_).ok() && renamedLink_)
            renamedHere = d.sortKey(KEMBATIN, renamedLink_->linkKey) == renamedKey_;
        if (!renamedHere) d.restoreRead(KEMBATIN, mark_);
        // Read again, the company's details are read again too, so that the
        // form's change still writes the lines as edited.
        if (renamedHere && mark_.detailsRead) (void)d.readDetails(KEMBATIN);
        KEM = record_;
        KEM_COMMENTS = memo_;
        KEM_DETAILS = details_;
        (void)rt::setError(code, text, file);
    }

  private:
    CompanyRecord record_;
    rt::Fixed<300> memo_;
    std::vector<rt::DetailLine> details_;
    std::uint32_t pointer_;
    rt::Driver::ReadMark mark_;
    // After a committed rename: the link and the sort key of the new name.
    const LinkedName* renamedLink_ = nullptr;
    std::string renamedKey_;
};

// The company field that holds the name: its characters in KEM.
char32_t* linkField(const LinkedName& link) {
    return reinterpret_cast<char32_t*>(reinterpret_cast<char*>(&KEM) + link.linkOffset);
}
void setLink(const LinkedName& link, std::string_view value) {
    rt::assignUtf8(linkField(link), link.linkWidth, value);
}

void KeepCompany::followRename(const LinkedName& link, std::string_view oldLink,
                               std::string_view newLink) {
    setLink(link, newLink);
    renamedLink_ = &link;
    renamedKey_ = FileDriver().sortKey(KEMBATIN, link.linkKey);
    auto* field = reinterpret_cast<char32_t*>(reinterpret_cast<char*>(&record_) + link.linkOffset);
    setLink(link, rt::toUtf8(std::u32string_view(field, link.linkWidth)));
    const std::string held = FileDriver().sortKey(KEMBATIN, link.linkKey);
    setLink(link, oldLink);
    if (held != FileDriver().sortKey(KEMBATIN, link.linkKey)) return;
    rt::assignUtf8(field, link.linkWidth, newLink);
}

// Positions KEMBATIN on the run of `value` in the link key, after the record
// numbered `after` (0: at the run's start). The run is every company whose
// link has the same sort key as the value (case and trailing blanks
// ignored, accents kept): every company that can hold the name lies in it.
// `runKey` receives that sort key.
rt::Status positionInRun(const LinkedName& link, std::string_view value, std::uint32_t after,
                         std::string& runKey) {
    rt::clear(KEMBATIN, rt::kClearLowest);
    setLink(link, value);
    runKey = FileDriver().sortKey(KEMBATIN, link.linkKey);
    return FileDriver().setAtValue(KEMBATIN, link.linkKey, after);
}

// Reads the next company; inRun tells whether it still lies in the run.
rt::Status readInRun(const LinkedName& link, const std::string& runKey, bool& inRun) {
    inRun = false;
    rt::Status s = FileDriver().next(KEMBATIN);
    if (s.code == rt::kEndOfFile) return {};
    if (!s) return s;
    inRun = FileDriver().sortKey(KEMBATIN, link.linkKey) == runKey;
    return {};
}

// The companies of one stretch of the cascade, by record number: read ahead
// in key order before any of them is changed, since a changed record moves
// within the key. The driver is told to read the stretch in one batch.
constexpr std::size_t kStretch = 2048;

void composeWriteFailure(const rt::Status& s) {
    MessageLine1 = "Unable to complete the transaction";
    MessageLine2 =
        rt::fitWords("Error: " + rt::decimal(s.code) + " " + s.text, MessageLine2.size());
    MessageLine3 = "Files have been restored to original values";
}

// Begins the transaction; on failure reports it, leaves only Cancel enabled
// and sets the stay flag.
// `what` names the change in the message of a commit that cannot be made
// atomic ("rename", "delete").
bool beginTransaction(UpdateForm& form, rt::Transaction& tx, const LinkedName& link,
                      const char* what) {
    const rt::FileDecl* files[] = {&link.ownFile, &KEMBATIN};
    rt::Status s = tx.begin(files, kLockWaitSeconds);
    if (s) return true;
    form.stay = true;
    if (s.code == rt::kUnsafeCommit) {
        // The text names the anchor and what is wrong with it.
        MessageLine1 = std::string("cannot make the ") + what + " safe:";
        MessageLine2 = rt::fitWords(s.text, MessageLine2.size());
        MessageLine3 = "nothing has been changed";
    } else if (s.code == rt::kLocked) {
        MessageLine1 = "The transaction cannot be completed at ";
        MessageLine2 = "at this time.  One or more of the files";
        MessageLine3 = "is already locked.  You may retry the operation";
    } else {
        MessageLine1 = "The transaction cannot be completed";
        MessageLine2 = "at this time.  The error posted was: ";
        MessageLine3 = rt::fitWords(s.text, MessageLine3.size());
    }
    (void)tx.rollback();
    ShowMessage();
    form.lockToCancel();
    return false;
}

// Rolls back after a failed write inside the transaction and reports it.
void failWrite(UpdateForm& form, rt::Transaction& tx, const rt::Status& s) {
    form.stay = true;
    composeWriteFailure(s);
    (void)tx.rollback();
    ShowMessage();
}

// The company field holds the first linkWidth characters of a name: the
// scans look for the name cut to that width.
std::string cutToLink(const LinkedName& link, std::string_view value) {
    return rt::fitChars(value, link.linkWidth);
}

// The window a long cascade shows: "Renaming <name> in <n> companies",
// counting. It opens once the cascade has reached kRenameProgressFrom
// companies, is redrawn every hundred, and closes before any message.
constexpr rt::Element kRenamingElements[] = {
    rt::box(1, 1, 3, 60, 0x1F),
    rt::display(2, 3, "s56", {0x1F, 0x1F, 0x1F}),
};
constexpr rt::WindowDecl kRenamingWindow{3, 60, 0x1F, kRenamingElements};

class RenameProgress {
  public:
    explicit RenameProgress(std::string name) : name_(std::move(name)) {}
    void operator()(std::size_t renamed) {
        if (renamed < kRenameProgressFrom || (renamed % 100 != 0 && window_)) return;
        if (!window_) {
            window_ = std::make_unique<rt::Window>(kRenamingWindow);
            window_->bind(text_);
            window_->show();
        }
        text_ = "Renaming " + name_ + " in " + rt::decimal(static_cast<long long>(renamed)) +
                " companies";
        window_->display();
    }
    void close() { window_.reset(); }

  private:
    std::string name_;
    rt::Fixed<56> text_;
    std::unique_ptr<rt::Window> window_;
};

}  // namespace

rt::Status RenameInCompanies(const LinkedName& link, std::string_view oldValue,
                             std::string_view newValue,
                             const std::function<void(std::size_t)>& renamed) {
    rt::Driver& d = FileDriver();
    if (rt::compareBlankPadded(oldValue, newValue) == 0) return {};
    std::string oldLink = cutToLink(link, oldValue);
    std::string newLink = cutToLink(link, newValue);
    (void)d.getByPointer(KEMBATIN, 0);
    std::vector<std::uint32_t> stretch;
    stretch.reserve(kStretch);
    std::uint32_t after = 0;
    std::size_t done = 0;
    for (;;) {
        // The run is in record-number order. The renamed companies have left
        // it (or, renamed only in case, stand before `after`), so each
        // stretch starts after the last record the one before read.
        stretch.clear();
        std::uint32_t lastRead = 0;
        std::size_t read = 0;
        bool more = false;
        std::string runKey;
        rt::Status s = positionInRun(link, oldLink, after, runKey);
        // One more: the stretch may begin on the record `after` itself.
        d.readAhead(KEMBATIN, kStretch + 1);
        while (s) {
            bool inRun = false;
            s = readInRun(link, runKey, inRun);
            if (!s || !inRun) break;
            std::uint32_t recordNumber = d.pointer(KEMBATIN);
            if (recordNumber == after) continue;
            lastRead = recordNumber;
            // The run holds the name in every mix of case: every company in it
            // holds the old name and is renamed.
            stretch.push_back(recordNumber);
            if (++read == kStretch) {
                more = true;
                break;
            }
        }
        if (!s) return s;
        for (std::uint32_t recordNumber : stretch) {
            s = d.getByPointer(KEMBATIN, recordNumber);
            if (s) {
                setLink(link, newLink);
                s = d.put(KEMBATIN);
            }
            if (!s) return s;
            if (renamed) renamed(++done);
        }
        if (!more) return {};
        after = lastRead;
    }
}

rt::Status CompanyHolds(const LinkedName& link, std::string_view oldValue, bool& held) {
    held = false;
    std::string oldLink = cutToLink(link, oldValue);
    (void)FileDriver().getByPointer(KEMBATIN, 0);
    std::string runKey;
    rt::Status s = positionInRun(link, oldLink, 0, runKey);
    // The first company of the run, if there is one, holds the name.
    if (s) s = readInRun(link, runKey, held);
    return s;
}

rt::Status ChangeTransaction(UpdateForm& form, const LinkedName& link,
                             const rt::Fixed<25>& oldValue) {
    rt::Driver& d = FileDriver();
    form.stay = false;
    CheckOpen(d, KEMBATIN);
    KeepCompany keep;
    rt::Transaction tx(d);
    if (!beginTransaction(form, tx, link, "rename")) return rt::setError(rt::kLocked);

    // A company left with the old name would hold a name that no longer
    // exists: a failed change of one of them fails the whole transaction.
    RenameProgress progress(oldValue.trimmed());
    rt::Status s = RenameInCompanies(link, oldValue.str(), link.ownField.str(),
                                     [&](std::size_t n) { progress(n); });
    progress.close();
    if (!s) {
        failWrite(form, tx, s);
        return s;
    }
    s = d.put(link.ownFile);
    if (!s) {
        failWrite(form, tx, s);
        return s;
    }
    s = tx.commit();
    if (!s) {
        (void)tx.rollback();
        return s;
    }
    keep.followRename(link, cutToLink(link, oldValue.str()), cutToLink(link, link.ownField.str()));
    return s;
}

rt::Status DeleteTransaction(UpdateForm& form, const LinkedName& link,
                             const rt::Fixed<25>& oldValue) {
    rt::Driver& d = FileDriver();
    form.stay = false;
    CheckOpen(d, KEMBATIN);
    KeepCompany keep;
    rt::Transaction tx(d);
    if (!beginTransaction(form, tx, link, "delete")) return rt::setError(rt::kLocked);

    bool held = false;
    rt::Status s = CompanyHolds(link, oldValue.str(), held);
    if (!s) {
        failWrite(form, tx, s);
        return s;
    }
    if (held) {
        MessageLine1 = "This record is referenced from other file(s)";
        MessageLine2 = "Linking field(s) have been restricted from";
        MessageLine3 = "change and have been reset to original values";
        ShowMessage();
        (void)tx.rollback();
        form.stay = true;
        return {};
    }
    s = d.remove(link.ownFile);
    if (!s) {
        failWrite(form, tx, s);
        return s;
    }
    s = tx.commit();
    if (!s) (void)tx.rollback();
    return s;
}

}  // namespace forms

namespace forms {

namespace {

constexpr const char* kCategoryGone = "the category was deleted by another station";
constexpr const char* kCityGone = "the city was deleted by another station";

// Whether the lookup file still holds `value`; its buffer keeps what it held.
template <std::size_t N, std::size_t M>
bool stillListed(const rt::FileDecl& file, const rt::KeyDecl& key, rt::Fixed<N>& buffer,
                 const rt::Fixed<M>& value) {
    rt::Fixed<N> kept = buffer;
    buffer = value;
    const bool found = FileDriver().get(file, key).ok();
    buffer = kept;
    return found;
}

}  // namespace

rt::Status WriteCompany(bool insert, bool categoryListed, bool cityListed) {
    rt::Driver& d = FileDriver();
    auto write = [&] { return insert ? d.add(KEMBATIN) : d.put(KEMBATIN); };
    if (!categoryListed && !cityListed) return write();
    if (!d.othersMayWrite(CATAGORY) && !d.othersMayWrite(CITYPOP)) return write();
    rt::Transaction tx(d);
    const rt::FileDecl* files[] = {&KEMBATIN, &CATAGORY, &CITYPOP};
    if (rt::Status s = tx.begin(files, kLockWaitSeconds); !s) return s;
    if (categoryListed && !stillListed(CATAGORY, CAT_CATAGORYKEY, CAT.CATAGORY, KEM.VENDORTYPE))
        return rt::setError(rt::kRecordNotFound, kCategoryGone, d.name(CATAGORY));
    if (cityListed && !stillListed(CITYPOP, CIT_CITYKEY, CIT.CITY, KEM.CITY))
        return rt::setError(rt::kRecordNotFound, kCityGone, d.name(CITYPOP));
    if (rt::Status s = write(); !s) return s;
    return tx.commit();
}

}  // namespace forms
