// System services: the environment, the current directory, files, running a
// command and ending the program. Ending the program goes through a seam: in
// the program it restores the terminal and exits; a test installs a handler
// that throws Halt, so that fatal paths run in-process.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace rt {

std::optional<std::string> getEnv(const std::string& name);
// The environment behind a seam: a test may replace the lookup.
void setEnvSource(std::function<std::optional<std::string>(const std::string&)> source);

std::string currentDirectory();
bool setCurrentDirectory(const std::string& path);
// Why `path` cannot serve as a folder to keep files in (it is missing, not a
// folder, or not readable, writable and searchable); empty when it can.
std::string folderProblem(const std::string& path);
bool fileExists(const std::string& path);
bool removeFile(const std::string& path);

// Runs a program with the terminal handed over (the screen services suspend
// and resume the terminal around it). Returns the exit status, or -1 when it
// could not be started. argv[0] is looked up in PATH.
int runProgram(const std::vector<std::string>& argv);

// Work to do before the process ends (restoring the terminal, closing files).
void atHalt(std::function<void()> fn);
void runHaltHandlers();

// Ends the program with an exit code: runs the halt handlers, then the halt
// action (std::exit unless a test replaced it).
[[noreturn]] void halt(int exitCode);

struct Halt : std::runtime_error {
    int exitCode;
    explicit Halt(int code) : std::runtime_error("halt"), exitCode(code) {}
};
// Tests: halting throws Halt(code) instead of ending the process.
void setHaltThrows(bool throws);

}  // namespace rt
