#include "forms/update_form.h"

#include "app/data_files.h"
#include "app/frame.h"
#include "runtime/files/driver.h"
#include "runtime/screen/accept.h"
#include "runtime/screen/keys.h"
#include "runtime/text/strings.h"
#include "runtime/text/wrap.h"

namespace forms {

namespace {

// How often a form looks whether another station changed its record, when
// nothing wakes it sooner.
constexpr int kWatchPeriodMs = 500;
constexpr const char* kChangedNote = "Another station has changed this record";
constexpr const char* kDeletedNote = "Another station has deleted this record";

}  // namespace

Action actionFromKey(int keyCode) {
    switch (keyCode) {
        case rt::kInsertKey:
            return kActionInsert;
        case rt::kEnterKey:
        case rt::kMouseDoubleKey:
            return kActionChange;
        case rt::kDeleteKey:
            return kActionDelete;
        default:
            return kActionNone;
    }
}

UpdateForm::UpdateForm(const UpdateFormDecl& decl) : decl_(decl), window_(decl.screen) {}

void UpdateForm::takeAction() {
    action_ = actionFromKey(rt::keyCode());
    const char* text = "";
    switch (action_) {
        case kActionInsert:
            text = decl_.insertText;
            prepareInsert();
            break;
        case kActionChange:
            text = decl_.changeText;
            break;
        case kActionDelete:
            text = decl_.deleteText;
            break;
        case kActionNone:
            break;
    }
    actionLine = rt::centre(text, actionLine.size());
}

void UpdateForm::showScreen() {
    window_.show();
    if (action_ == kActionDelete) {
        window_.disable(1, window_.lastField());
        window_.enable(decl_.okField);
        window_.enable(decl_.cancelField);
        window_.enable(decl_.actionField);
    }
    // The first wait edits the first field that takes input.
    window_.select(1);
}

void UpdateForm::run() {
    window_.display();
    watchOtherStations();
    for (;;) {
        beforeWait();
        if (window_.selected() == 0) {
            // The check-all pass has gone through every field.
            if (performAction()) return;
            continue;
        }
        int field = window_.accept();
        if (passRunning_ && rt::keyCode() != 0) passRunning_ = false;

        if (rt::keyCode() == rt::kEscKey && field > 0 && field != decl_.cancelField) {
            // Esc anywhere works as Cancel.
            window_.select(decl_.cancelField);
            rt::pressKey(rt::kEnterKey);
            continue;
        }
        if (field > 0 && onKey(field)) continue;
        if (field == decl_.okField) {
            window_.startCheckAll();
            passRunning_ = true;
            rt::setKeyCode(0);
            continue;
        }
        if (field == decl_.cancelField) {
            // An insert or change left without writing leaves no current
            // record, which is how a caller sees that nothing was added.
            if (action_ != kActionDelete) (void)FileDriver().getByPointer(decl_.file, 0);
            return;
        }
        onField(field);
    }
}

// The fields named as the status line names them.
static std::string labelsOf(std::span<const char* const> labels, const std::vector<std::size_t>& fields) {
    std::string text;
    for (std::size_t i : fields) {
        if (i >= labels.size() || !labels[i]) continue;
        text += (text.empty() ? "" : ", ") + std::string(labels[i]);
    }
    return text;
}

void UpdateForm::watchOtherStations() {
    rt::Driver& d = FileDriver();
    if (action_ == kActionInsert || action_ == kActionNone || !d.othersMayWrite(decl_.file)) return;
    changes_ = d.changeCount();
    window_.setWatch({d.changeDescriptor(), kWatchPeriodMs, [this] { return noteOtherStation(); }});
}

bool UpdateForm::noteOtherStation() {
    rt::Driver& d = FileDriver();
    const std::uint64_t now = d.changeCount();
    if (now == changes_) return false;
    changes_ = now;
    std::vector<std::size_t> fields;
    const rt::Status s = d.changedSinceRead(decl_.file, fields);
    if (s.code == rt::kRecordNotFound) {
        window_.setStatusNote(kDeletedNote);
    } else if (s.ok() && !fields.empty()) {
        std::string names = labelsOf(decl_.fieldLabels, fields);
        window_.setStatusNote(names.empty() ? std::string(kChangedNote)
                                            : std::string(kChangedNote) + ": " + names);
    }
    return false;  // the user goes on typing; Ok then decides
}

bool UpdateForm::performAction() {
    if (action_ == kActionNone) return true;
    stay = false;
    rt::Status s = perform();
    if (stay) {
        // The transaction has reported already.
        window_.select(decl_.cancelField);
        window_.display();
        return false;
    }
    if (s.ok()) return true;
    if (!reportOwnFailure(s)) reportFailedWrite(s);
    return false;
}

void UpdateForm::reportFailedWrite(const rt::Status& s) {
    switch (action_) {
        case kActionInsert:
            MessageLine1 = "Error attempting to ADD Record";
            break;
        case kActionChange:
            MessageLine1 = "Error attempting to CHANGE Record";
            break;
        default:
            MessageLine1 = "Error attempting to DELETE Record";
            break;
    }
    MessageLine2 = decl_.fileLine;
    MessageLine3 = rt::fitWords("Code:" + rt::decimal(s.code) + ": " + s.text, MessageLine3.size());
    ShowMessage();
    if (s.code == rt::kChangedByOther) {
        // What the other station changed, so that the user knows what to
        // look at when the record is opened again.
        std::vector<std::size_t> fields;
        if (FileDriver().changedSinceRead(decl_.file, fields).ok() && !fields.empty())
            window_.setStatusNote(std::string(kChangedNote) + ": " +
                                  labelsOf(decl_.fieldLabels, fields));
    } else if (s.code == rt::kRecordNotFound && s.text == rt::cause::kDeletedByStation) {
        window_.setStatusNote(kDeletedNote);
    }
    lockToCancel();
}

void UpdateForm::lockToCancel() {
    window_.disable(1, window_.lastField());
    window_.enable(decl_.cancelField);
    window_.select(decl_.cancelField);
    window_.display();
}

}  // namespace forms
