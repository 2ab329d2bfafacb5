#include "reports/report_output.h"

#include <string>
#include <utility>
#include <vector>

#include "app/data_files.h"
#include "app/frame.h"
#include "reports/reports.h"
#include "runtime/print/device.h"
#include "runtime/print/temp_report.h"
#include "runtime/screen/accept.h"
#include "runtime/screen/keys.h"
#include "runtime/system/system.h"
#include "runtime/text/wrap.h"

namespace {

// The temporary file of the report being printed or viewed: a program that
// ends before the report does (SIGTERM, SIGHUP, a fatal file error) removes
// it in its halt handlers, as the report itself would have.
std::string& pendingTemporary() {
    static std::string name;
    return name;
}

void removeAtHalt(const std::string& name) {
    static bool registered = false;
    pendingTemporary() = name;
    if (registered) return;
    registered = true;
    rt::atHalt([] {
        registered = false;
        if (!pendingTemporary().empty()) rt::removeFile(std::exchange(pendingTemporary(), {}));
    });
}

void showLines(std::string_view line1, std::string_view line3) {
    MessageLine1 = line1;
    MessageLine3 = line3;
    ShowMessage();
}

}  // namespace

void showWrapped(std::string_view line1, std::string_view text, std::string_view otherwise) {
    std::vector<std::string> lines = rt::wrapWords(text, MessageLine2.size(), 2);
    MessageLine1 = line1;
    MessageLine2 = lines.empty() ? std::string() : lines[0];
    MessageLine3 = lines.size() > 1 ? lines[1] : std::string(otherwise);
    ShowMessage();
}

rt::Sink::WaitHook StopOnEsc(bool& stopped, std::function<void()> showWaiting) {
    return [&stopped, show = std::move(showWaiting)](std::chrono::milliseconds waited) {
        if (show && waited >= std::chrono::milliseconds(300)) show();
        // Other keys are typed ahead: they wait, in their order, for the
        // wait after the printing.
        std::vector<int> ahead;
        while (rt::keyWaiting() && !stopped) {
            int key = rt::takeKey();
            if (key == rt::kEscKey)
                stopped = true;
            else if (key != 0)
                ahead.push_back(key);
        }
        for (int key : ahead) rt::pressKey(key);
        return stopped;
    };
}

bool ReportOutput::choose() {
    std::string destination(PrintDestination.trimmed());
    if (destination == "CANCEL") return false;

    // Ok without a choice in the first report of a run: there is nowhere to
    // print, and an empty name must never reach the print service.
    if (destination.empty()) {
        showLines("No Destination was Selected!", "Nothing was Printed.");
        return false;
    }

    if (destination == "SCREEN") {
        rt::TempReportFile temp;
        if (rt::Status s = rt::createTempReport(temp, PrintDestination.size()); !s) {
            MessageLine2 = rt::fitWords(s.text, MessageLine2.size());
            showLines("Could not create the temporary file", s.file);
            return false;
        }
        tempName_ = temp.name;
        removeAtHalt(tempName_);
        tempSink_ = std::move(temp.sink);
        deviceName_ = tempName_;
        PrintDestination = tempName_;
        return true;
    }

    deviceName_ = PrintDestination;
    // A port by the rule that prints to it: "lpt2" is LPT2, while COMPANY.TXT,
    // LPTX.PRN and LPT1.TXT are files, printed and then viewed.
    if (auto port = rt::parsePort(destination)) {
        if (port->kind == rt::Port::kLpt) {
            if (std::string why = rt::printerProblem(destination); !why.empty()) {
                MessageLine2 = rt::fitWords(why, MessageLine2.size());
                showLines("The Printer is OffLine!", "Please Correct the Situation!");
                return false;
            }
        }
        PrintDestination.clear();  // nothing to view after a port
    } else if (std::string held = DataSetFileAt(destination); !held.empty()) {
        // A data file the program does not hold open at the moment (the
        // lookups', the commit anchor, a lock file) would be written over.
        showWrapped("The Report could not be Printed!",
                    "the data folder's " + held + ": choose another file");
        return false;
    }
    return true;
}

bool ReportOutput::open(rt::Report& report) {
    rt::Status s = tempSink_ ? report.open(std::move(tempSink_))
                             : report.open(deviceName_.trimmed());
    if (s) return true;
    failed(s);
    return false;
}

void ReportOutput::failed(const rt::Status& status) {
    showWrapped("The Report could not be Printed!", status.text, "Please Correct the Situation!");
    removeTemporary();
}

void ReportOutput::view() {
    ViewTextFile();
    removeTemporary();
}

void ReportOutput::cancelled() {
    removeTemporary();
}

void ReportOutput::removeTemporary() {
    tempSink_.reset();
    if (tempName_.empty()) return;
    std::string name = std::exchange(tempName_, {});
    pendingTemporary().clear();
    if (!rt::removeFile(name)) showLines("Could not delete temporary file", name);
}
