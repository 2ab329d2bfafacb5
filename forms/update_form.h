// The update pattern shared by the three forms: the action taken from the key
// code on entry, the centred action line, the accept loop with its check-all
// pass on Ok, Esc working as Cancel, the file position left for the caller,
// and the failed-write report that leaves only Cancel enabled. A form derives
// from UpdateForm, binds its screen in field order, and answers the hooks
// (prepare an insert, write the record, its own fields and steps).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "runtime/files/driver.h"
#include "runtime/files/file_decl.h"
#include "runtime/files/file_error.h"
#include "runtime/screen/screen_decl.h"
#include "runtime/screen/window.h"
#include "runtime/text/fixed.h"

namespace forms {

// Action codes.
enum Action : int { kActionNone = 0, kActionInsert = 1, kActionChange = 2, kActionDelete = 3 };

// The action a key code on entry asks for.
Action actionFromKey(int keyCode);

struct UpdateFormDecl {
    const rt::WindowDecl& screen;
    const rt::FileDecl& file;
    int actionField, okField, cancelField;
    const char* insertText;
    const char* changeText;
    const char* deleteText;
    const char* fileLine;  // line 2 of a failed write: "The file: ... could not be updated"
    // What the status line calls each field of the file (the memos after
    // the fields, then the details) when another station has changed it.
    std::span<const char* const> fieldLabels = {};
};

class UpdateForm {
  public:
    explicit UpdateForm(const UpdateFormDecl& decl);
    virtual ~UpdateForm() = default;

    rt::Window& window() { return window_; }
    Action action() const { return action_; }
    bool passRunning() const { return passRunning_; }

    // Reads the key code once: the action, the action line and the record
    // (an insert clears it through prepareInsert).
    void takeAction();
    // Shows the screen; in delete mode only Ok, Cancel and the action line
    // stay enabled.
    void showScreen();
    // Redisplays and runs the accept loop until the form is left.
    void run();

    // A failed write: the message, then only Cancel enabled and selected.
    void reportFailedWrite(const rt::Status& s);
    // Only Cancel enabled and selected (after a failed write or begin).
    void lockToCancel();

    rt::Fixed<30> actionLine;
    // Set by a transaction that has reported its own failure: the form selects
    // Cancel and goes on.
    bool stay = false;

  protected:
    virtual void prepareInsert() = 0;
    // Each cycle, before the selected field is looked at.
    virtual void beforeWait() {}
    // Writes the record for the action; the outcome decides whether the form
    // leaves.
    virtual rt::Status perform() = 0;
    // A failed write the form reports itself (the duplicate key of the
    // category form); true when handled.
    virtual bool reportOwnFailure(const rt::Status&) { return false; }
    // A field other than Ok and Cancel ended the wait.
    virtual void onField(int) {}
    // A key of the form's own (an alert key) ended the wait on `field`,
    // whichever control that is; true when the form took it.
    virtual bool onKey(int /*field*/) { return false; }

  private:
    // True when the form is to be left.
    bool performAction();
    // While the form waits: says on the status line when another station
    // has changed or deleted the record under edit.
    void watchOtherStations();
    bool noteOtherStation();
    std::uint64_t changes_ = 0;

    // Texts another tool stored longer than their fields: the user is told
    // when the record is read, and a change that would cut one is stored
    // only once the user has pressed Ok again after being told.
    void noteLongTexts();
    bool longTextCutAgreed();
    std::vector<rt::Driver::LongText> long_;
    std::vector<std::u32string> longShown_;  // each as the form showed it
    bool longCutAgreed_ = false;

    const UpdateFormDecl& decl_;
    rt::Window window_;
    Action action_ = kActionNone;
    bool passRunning_ = false;
};

}  // namespace forms
