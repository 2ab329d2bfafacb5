// What every report of the program does around its printing: taking the
// destination the user chose in SelectDestination, opening the output on it,
// saying why when it cannot, showing a file or screen report in the viewer,
// and removing the temporary file a report to the screen printed into.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/files/file_error.h"
#include "runtime/print/report.h"
#include "runtime/print/sink.h"
#include "runtime/text/fixed.h"

// The message window with `line1` and then `text` broken between words over
// lines 2 and 3; line 3 holds `otherwise` when the text takes one line.
void showWrapped(std::string_view line1, std::string_view text, std::string_view otherwise = {});

// The wait hook of a printing (rt::Sink::setWaitHook): while the destination
// does not take output the keyboard is read; Esc stops the printing and is
// taken, so that no later wait sees it; other keys are kept for the wait
// after the printing, as typed ahead. From
// a third of a second on, `showWaiting` (when given) is called at every
// turn, to show how far the printing has come and that Esc stops it.
rt::Sink::WaitHook StopOnEsc(bool& stopped, std::function<void()> showWaiting = {});

class ReportOutput {
  public:
    // Reads PrintDestination as SelectDestination left it. False when nothing
    // is to be printed: Cancel, no destination chosen, a printer port that is
    // not ready, a temporary file that cannot be made (the last three say so
    // in the message window). On true, deviceName() names the output and
    // PrintDestination the file to view afterwards (blank for a port).
    bool choose();

    // Opens the report on the chosen output; a failure is shown in the
    // message window.
    bool open(rt::Report& report);

    // Shows why printing stopped and ends the output as it stands.
    void failed(const rt::Status& status);

    // The report is complete: the viewer shows a file or screen report, then
    // the temporary file is removed.
    void view();
    // The report was cancelled: nothing is viewed, the temporary file goes.
    void cancelled();

    const rt::Fixed<64>& deviceName() const { return deviceName_; }

  private:
    void removeTemporary();

    // As long as PrintDestination: a file name is never printed to under a
    // shortened form.
    rt::Fixed<64> deviceName_ = "LPT1";
    std::string tempName_;
    std::unique_ptr<rt::Sink> tempSink_;
};
