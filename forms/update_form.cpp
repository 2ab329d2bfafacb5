/*
 * Carries one update form from the key that opened it to a written record or a cancel. takeAction
 * must come first, since showScreen and run both go by the action it stores. In run, Ok starts a
 * check-all pass over the fields, and performAction writes through the form's perform hook once
 * that pass has selected field 0. A refused or failed write goes back into the same loop with a
 * button selected. Meanwhile a watch set on the window puts other stations' changes on the status
 * line without ending the wait.
 */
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

// Any key not listed gives kActionNone, on which performAction leaves the form without writing.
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

// Only a reference to decl is kept, so the declaration must outlive the form.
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
        // Everything goes off first and three controls come back on; in the other order they would
        // be disabled too.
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
    noteLongTexts();
    for (;;) {
        beforeWait();
        // Whatever makes performAction return false must also select a field. With the selection
        // still 0, the next cycle would attempt the write again, and this holds for a
        // reportOwnFailure that returns true as well.
        if (window_.selected() == 0) {
            // The check-all pass has gone through every field.
            if (performAction()) return;
            continue;
        }
        int field = window_.accept();
        // A nonzero key code means a key ended this wait, so the fields are no longer being passed
        // over on their own.
        if (passRunning_ && rt::keyCode() != 0) passRunning_ = false;

        if (rt::keyCode() == rt::kEscKey && field > 0 && field != decl_.cancelField) {
            // Esc anywhere works as Cancel.
            window_.select(decl_.cancelField);
            // The pushed Enter ends the next wait on Cancel, so Esc leaves through the same branch
            // as the button.
            rt::pressKey(rt::kEnterKey);
            continue;
        }
        // The form's own keys are offered before Ok and Cancel are looked at, so an alert key
        // pressed while on a button does not count as pressing it.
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
static std::string labelsOf(std::span<const char* const> labels,
                            const std::vector<std::size_t>& fields) {
    std::string text;
    for (std::size_t i : fields) {
        // Parts without a label are skipped: labels "Name", null, "City" with fields 0, 1, 2 give
        // "Name, City".
        if (i >= labels.size() || !labels[i]) continue;
        text += (text.empty() ? "" : ", ") + std::string(labels[i]);
    }
    return text;
}

void UpdateForm::watchOtherStations() {
    rt::Driver& d = FileDriver();
    if (action_ == kActionInsert || action_ == kActionNone || !d.othersMayWrite(decl_.file)) return;
    // The count is taken before the watch is set, so a change made in between still shows as a
    // difference.
    changes_ = d.changeCount();
    window_.setWatch({d.changeDescriptor(), kWatchPeriodMs, [this] { return noteOtherStation(); }});
}

bool UpdateForm::noteOtherStation() {
    rt::Driver& d = FileDriver();
    const std::uint64_t now = d.changeCount();
    if (now == changes_) return false;
    // Stored before the record is compared, so each new count is looked into once. A count that
    // moved while this record stayed the same leaves the status line alone.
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
    if (!longTextCutAgreed()) {
        window_.select(decl_.okField);
        window_.display();
        return false;
    }
    // Cleared before each attempt, or a failure reported earlier would hide the outcome of this
    // one.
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

// The characters of a part of the record (a field, else a memo) as the
// buffer holds them.
static std::u32string_view partOf(const rt::FileDecl& f, std::size_t part) {
    // Parts count the fields first and then the memos: with 10 fields, part 10 is memo 0. The view
    // points into the live buffer and follows later edits.
    if (part < f.fields.size())
        return {reinterpret_cast<const char32_t*>(f.buffer + f.fields[part].offset),
                f.fields[part].length};
    const rt::MemoDecl& m = f.memos[part - f.fields.size()];
    return {m.buffer, m.length};
}

static std::size_t lengthOf(const rt::FileDecl& f, std::size_t part) {
    return partOf(f, part).size();
}

void UpdateForm::noteLongTexts() {
    long_.clear();
    longShown_.clear();
    longCutAgreed_ = false;
    if (action_ != kActionChange) return;
    long_ = FileDriver().longerThanField(decl_.file);
    if (long_.empty()) return;
    std::vector<std::size_t> parts;
    for (const rt::Driver::LongText& t : long_) {
        parts.push_back(t.part);
        // A copy, at the same index as its entry in long_, so that longTextCutAgreed can compare
        // the buffer with what was first shown.
        longShown_.emplace_back(partOf(decl_.file, t.part));
    }
    MessageLine1 = "Stored longer than the form shows:";
    MessageLine2 = rt::fitWords(labelsOf(decl_.fieldLabels, parts), MessageLine2.size());
    MessageLine3 = "Kept whole unless you change it";
    ShowMessage();
    window_.display();
}

bool UpdateForm::longTextCutAgreed() {
    if (longCutAgreed_ || action_ != kActionChange) return true;
    for (std::size_t i = 0; i < long_.size(); ++i) {
        const rt::Driver::LongText& t = long_[i];
        // A text edited and then put back as it was compares equal and needs no consent.
        if (partOf(decl_.file, t.part) == longShown_[i]) continue;
        // The change would store this text cut to its field.
        const std::string name = labelsOf(decl_.fieldLabels, {t.part});
        MessageLine1 = "Changed, and stored longer than its field:";
        MessageLine2 = rt::fitWords(name + " (" + std::to_string(t.chars) + " characters, field " +
                                        std::to_string(lengthOf(decl_.file, t.part)) + ")",
                                    MessageLine2.size());
        MessageLine3 = "Ok again stores it cut; Cancel keeps it whole";
        ShowMessage();
        // The consent holds until the next run, where noteLongTexts clears it.
        longCutAgreed_ = true;
        return false;
    }
    return true;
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
        // Both code and cause must match, so a record not found for another reason gets no note
        // about a station.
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
