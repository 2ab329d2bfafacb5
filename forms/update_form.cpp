/*
 * Turns the key that opened a form into an insert, change or delete and carries that choice
 * through the screen, the accept loop and the write. Callers use takeAction, showScreen and run in
 * that order, since the later two rely on the stored action. Ok does not write at once: it starts
 * a pass over the fields, and the write follows when the selection reaches 0. The derived form
 * supplies the write and its own field handling through hooks.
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
    // Centred over the full 30 characters: the 20 of "DELETING this...!!!!" get 5 blanks on each
    // side.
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
    for (;;) {
        beforeWait();
        if (window_.selected() == 0) {
            // The check-all pass has gone through every field.
            if (performAction()) return;
            continue;
        }
        int field = window_.accept();
        // A key code other than 0 means the wait ended on a key, so the pass is over and Ok must
        // be chosen again to restart it.
        if (passRunning_ && rt::keyCode() != 0) passRunning_ = false;

        // Cancel itself is left out, or Esc there would select it again without end.
        if (rt::keyCode() == rt::kEscKey && field > 0 && field != decl_.cancelField) {
            // Esc anywhere works as Cancel.
            window_.select(decl_.cancelField);
            // The queued Enter ends the next wait on Cancel, so Esc leaves through the same branch
            // as the button.
            rt::pressKey(rt::kEnterKey);
            continue;
        }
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

bool UpdateForm::performAction() {
    if (action_ == kActionNone) return true;
    // Reset before each attempt, since perform may set it.
    stay = false;
    rt::Status s = perform();
    if (stay) {
        // The transaction has reported already.
        window_.select(decl_.cancelField);
        window_.display();
        return false;
    }
    if (s.ok()) return true;
    // A hook that returns true must also move the selection: while it stays 0, run calls
    // performAction again.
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
    lockToCancel();
}

void UpdateForm::lockToCancel() {
    // Disabling comes first because the range includes Cancel, which is then enabled again.
    window_.disable(1, window_.lastField());
    window_.enable(decl_.cancelField);
    window_.select(decl_.cancelField);
    window_.display();
}

}  // namespace forms
