/*
 * Wraps the POSIX calls for the environment, folders, child processes and process exit. Three
 * pieces of shared state sit behind the functions: the replaceable environment lookup, the list of
 * halt handlers and the flag that turns halt into an exception. Handlers must be registered before
 * halt, which takes the whole list and runs it before it throws or exits.
 */
#include "runtime/system/system.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace rt {
namespace {

std::function<std::optional<std::string>(const std::string&)>& envSource() {
    static std::function<std::optional<std::string>(const std::string&)> source;
    return source;
}
std::vector<std::function<void()>>& haltHandlers() {
    static std::vector<std::function<void()>> handlers;
    return handlers;
}
bool haltThrows = false;

}  // namespace

std::optional<std::string> getEnv(const std::string& name) {
    if (envSource()) return envSource()(name);
    const char* v = std::getenv(name.c_str());
    if (!v) return std::nullopt;
    return std::string(v);
}

void setEnvSource(std::function<std::optional<std::string>(const std::string&)> source) {
    envSource() = std::move(source);
}

std::string currentDirectory() {
    std::vector<char> buf(4096);
    // ERANGE means the path did not fit, so the buffer doubles, 4096 to 8192 and on; another error
    // yields an empty string.
    while (!getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE) return {};
        buf.resize(buf.size() * 2);
    }
    return buf.data();
}

bool setCurrentDirectory(const std::string& path) { return chdir(path.c_str()) == 0; }

std::string folderProblem(const std::string& path) {
    struct stat st;
    if (path.empty()) return "no folder given";
    if (stat(path.c_str(), &st) != 0) return std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return "not a folder";
    if (access(path.c_str(), R_OK | W_OK | X_OK) != 0) return std::strerror(errno);
    return {};
}

bool fileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool removeFile(const std::string& path) { return unlink(path.c_str()) == 0; }

int runProgram(const std::vector<std::string>& argv) {
    if (argv.empty()) return -1;
    // Text still buffered here must go out before the child writes, or the two outputs would
    // appear out of order.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only when execvp fails. _exit skips the exit handlers inherited from the parent,
        // and 127 is the status read below as -1.
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status) == 127 ? -1 : WEXITSTATUS(status);
    return -1;
}

void atHalt(std::function<void()> fn) { haltHandlers().push_back(std::move(fn)); }

void runHaltHandlers() {
    // The list is emptied before the handlers run, so a handler that calls halt does not start
    // them again. The last one registered runs first.
    auto handlers = std::move(haltHandlers());
    haltHandlers().clear();
    for (auto it = handlers.rbegin(); it != handlers.rend(); ++it) (*it)();
}

void halt(int exitCode) {
    runHaltHandlers();
    if (haltThrows) throw Halt(exitCode);
    std::fflush(nullptr);
    std::exit(exitCode);
}

void setHaltThrows(bool throws) { haltThrows = throws; }

}  // namespace rt
