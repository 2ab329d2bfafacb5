// Where printed bytes go: a sink is an open output (a file, a printer or
// serial device, or the standard input of a command) that takes bytes and is
// closed once. No sink ever waits without end: a device or a command that
// stops taking output fails the write after the print timeout, and a command
// that dies turns into a failed write (never a signal that ends the program).
// Every failure is a Status whose text names the destination and the cause.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/files/file_error.h"

namespace rt {

class Sink {
  public:
    virtual ~Sink() = default;
    // Takes the bytes (or fails); a sink may hold them back until close().
    virtual Status write(std::string_view bytes) = 0;
    // Hands over what is held back and ends the output. Closing twice is a
    // no-op; the destructor closes a sink that was not closed.
    virtual Status close() = 0;
    // What ends a printed line here: "\n" for files, commands and terminals,
    // "\r\n" for a printer device, which needs the carriage return.
    virtual std::string_view lineEnd() const { return "\n"; }
    // The destination as the user knows it, for messages.
    virtual const std::string& name() const = 0;

    // Called while the destination does not take output (a write waits, or
    // a command has not ended after its input was closed), about every 100
    // ms, with the time waited so far: the caller can read the keyboard and
    // say that the printing waits. Returning true gives the output up at
    // once: the write or the close fails, saying so, and a command is ended.
    using WaitHook = std::function<bool(std::chrono::milliseconds waited)>;
    void setWaitHook(WaitHook hook) { waitHook_ = std::move(hook); }

  protected:
    bool giveUp(std::chrono::milliseconds waited) const { return waitHook_ && waitHook_(waited); }

  private:
    WaitHook waitHook_;
};

// How long a device or a command may refuse output before the write fails,
// and how long a command may take to end after its input is closed.
std::chrono::milliseconds printTimeout();
void setPrintTimeout(std::chrono::milliseconds timeout);  // tests shorten it

// A file path, created (when `create`) or truncated, never a directory,
// never the program's own terminal (/dev/tty, its standard input, output or
// error by any name) and never a file this process has open (a data file,
// its journal or lock). A
// character device or a named pipe is opened without blocking: a pipe that
// nobody reads fails at once. A device path is opened with create=false, so
// that a missing device never turns into a plain file of that name.
Status openFileSink(const std::string& path, const std::string& shownName, bool create,
                    std::unique_ptr<Sink>& out);

// An open descriptor the sink takes over (a file created elsewhere).
std::unique_ptr<Sink> adoptFdSink(int fd, const std::string& shownName);

// `/bin/sh -c command`, our output on its standard input; its standard
// output is discarded (it must not draw over the screen) and the first
// lines of its error output are kept for the message when it fails.
Status openCommandSink(const std::string& command, const std::string& shownName,
                       std::unique_ptr<Sink>& out);

}  // namespace rt
