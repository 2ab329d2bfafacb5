// Print destinations: a device name, as the user chose it, resolved to a
// real place to send output. LPT1 to LPT4 and COM1 to COM4 (any case) are
// ports; anything else is a file path relative to the current directory.
//
// Each port can be pointed elsewhere by a variable of its own, KEMBATIN_LPT1
// ... KEMBATIN_COM4: a device or file path, or "|command" to pipe the output
// into a command (say "|lp -d office"). Unset, LPTn is the parallel or USB
// printer device (/dev/lpN-1, then /dev/usb/lpN-1) when the machine has one,
// else LPT1 is the default printer of the print spooler (when `lpstat -d`
// names one); COMn is the serial device /dev/ttySN-1.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/files/file_error.h"
#include "runtime/print/sink.h"

namespace rt {

// The longest device name: that of the print destination. A longer name is
// refused rather than printed to under a shortened form.
constexpr std::size_t kDeviceNameLength = 64;

struct Port {
    enum Kind { kLpt, kCom } kind;
    int number;        // 1 to 4
    std::string name;  // "LPT1" ... "COM4", upper case
};

// The port a name denotes (trailing blanks ignored), or nothing for a file.
std::optional<Port> parsePort(std::string_view name);

// The variable that points a port elsewhere: "KEMBATIN_LPT1".
std::string portVariable(const Port& port);

struct Destination {
    enum Kind {
        kNone,     // nowhere: a blank name, or a port with nothing behind it
        kFile,     // a path the output file is created at
        kDevice,   // a device path that must exist (never created)
        kCommand,  // a shell command line that takes the output
    } kind = kNone;
    std::string target;   // the path or the command line
    std::string shown;    // for messages: "LPT1 (/dev/lp0)", or the file name
    std::string why;      // for kNone: why there is no destination
    std::string printer;  // the spooler's printer, when the command is its lp
};

// Where output to `name` would go, without opening anything.
Destination resolveDestination(std::string_view name);

// Opens the destination for printing. The Status text names it and says why
// it cannot take output.
Status openDestination(std::string_view name, std::unique_ptr<Sink>& out);

// 0 when the destination cannot take output now, else 1. Nothing is created
// or written. A parallel printer is asked for its state (selected, paper, no
// error); a serial port is ready when its device opens for writing (its
// modem lines are not asked: a three-wire cable has none); a command is
// ready when its program can be found; the spooler's printer when it is not
// disabled; a file when it can be written or created.
int printerStatus(std::string_view name);
// Why printerStatus() is 0, in words that fit a message line (a printer
// port with no printer behind it says how to name one); empty when it is 1.
std::string printerProblem(std::string_view name);

}  // namespace rt
