// Kembatin: start-up. The command line is read from one table of commands and
// their options; --help and --version answer at once, a line that cannot be
// read is one line on standard error and exit code 2, and none of them opens
// the terminal or a file. Otherwise the data folder becomes the current
// directory and the command runs: without a command word, the card file on
// the terminal (the module's globals get their values, then Main runs; when
// it returns the program ends with exit code 0).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/data_files.h"
#include "app/main_menu.h"
#include "app/version.h"
#include "exchange/exchange.h"
#include "runtime/files/postgres/postgres_driver.h"
#include "runtime/screen/terminal.h"
#include "runtime/system/command_line.h"
#include "runtime/system/system.h"

namespace {

constexpr const char* kProgram = "kembatin";
constexpr int kUsageError = 2;
constexpr const char* kCopyright = "Copyright (c) 2026 The Kembatin developers";
constexpr const char* kLicence =
    "License MIT <https://opensource.org/license/mit>: free to use, change and pass on, "
    "without warranty.";

// The options every command takes.
constexpr rt::CliOption kOptions[] = {
    {'d', "data-dir", "DIR", "the data folder; else $KEMBATIN_DATA, else the current one"},
    {'s', "shared", "",
     "share the data files with other stations on this machine, for writing too; else "
     "$KEMBATIN_SHARED=1"},
    {'h', "help", "", "show this help and exit"},
    {'V', "version", "", "show the version and exit"},
};

int runCardFile(const rt::CommandLine&) {
    rt::requireUsableTerminal(kProgram);
    InitGlobals();
    Main();
    rt::halt(0);
}

// The commands. The first row is the program without a command word. A
// subcommand is one more row: its name, its operands, its own options (a
// table like kOptions) and the function that runs it, e.g.
//   {"import", "FILE...", "read contacts into the data files", kImportOptions, 1, -1, runImport},
// Its function gets the line read, runs in the data folder and returns the
// exit code; it must not open the terminal.
// The folder the program was started in: the files an import reads and an
// export writes are named from there, whatever the data folder.
std::string startFolder;

constexpr rt::CliOption kImportOptions[] = {
    {'\0', "format", "FORMAT", "vcard, csv or abook; else found from each file's content"},
    {'\0', "charset", "NAME", "the files' encoding when it is not UTF-8 (ISO-8859-1, ...)"},
    {'\0', "dry-run", "", "report everything, write nothing"},
    {'\0', "skip-bad", "", "list bad cards and rows, skip them and import the rest"},
};
constexpr rt::CliOption kExportOptions[] = {
    {'\0', "format", "FORMAT", "vcard or csv"},
    {'\0', "category", "NAME", "only the companies of this category"},
    {'o', "output", "FILE", "write to FILE instead of standard output"},
};

constexpr rt::CliOption kFindOptions[] = {
    {'\0', "format", "FORMAT", "vcard or csv, as the export writes them"},
};

int runFind(const rt::CommandLine& line) {
    InitGlobals();
    return exchange::FindCommand(line);
}

int runImport(const rt::CommandLine& line) {
    InitGlobals();
    return exchange::ImportCommand(line, startFolder);
}

int runExport(const rt::CommandLine& line) {
    InitGlobals();
    return exchange::ExportCommand(line, startFolder);
}

constexpr rt::CliCommand kCommands[] = {
    {"", "", "A card file of business contacts on the terminal.", kOptions, 0, 0, runCardFile},
    {"import", "FILE...", "add the contacts of vCard, CSV or abook files (- is standard input)",
     kImportOptions, 1, -1, runImport},
    {"export", "", "write the companies as vCards or CSV", kExportOptions, 0, 0, runExport},
    {"find", "WORD...", "list the companies that hold every word (exit 1: none)", kFindOptions, 1,
     -1, runFind},
};

// The folder of the data files: -d, else KEMBATIN_DATA, else the current one.
bool enterDataFolder(const rt::CommandLine& line) {
    std::string folder;
    if (line.has("data-dir")) {
        folder = line.value("data-dir");
    } else if (auto env = rt::getEnv("KEMBATIN_DATA"); env && !env->empty()) {
        folder = *env;
    } else {
        return true;
    }
    if (rt::namesServer(folder)) {
        // A data set on a server: stations there always share it.
        const std::string problem = rt::serverProblem(folder);
        if (!problem.empty()) {
            std::fprintf(stderr, "%s: data set '%s': %s\n", kProgram,
                         rt::maskedDataSet(folder).c_str(), problem.c_str());
            std::exit(1);
        }
        UseServerDataSet(folder);
        InitGlobals();
        if (std::string why = PrepareServerDataSet(); !why.empty()) {
            std::fprintf(stderr, "%s: data set '%s': %s\n", kProgram,
                         rt::maskedDataSet(folder).c_str(), why.c_str());
            std::exit(1);
        }
        return true;
    }
    std::string problem = rt::folderProblem(folder);
    if (problem.empty() && !rt::setCurrentDirectory(folder)) problem = "cannot enter it";
    if (problem.empty()) return true;
    std::fprintf(stderr, "%s: data folder '%s': %s\n", kProgram, folder.c_str(), problem.c_str());
    return false;
}

// The end of --help and --version: their text reached standard output, or
// the write that failed (a full disk, a closed pipe) is said, exit code 1.
int answered() {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    std::fprintf(stderr, "%s: standard output cannot be written\n", kProgram);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const rt::CommandLine line = rt::parseCommandLine(kCommands, args);
    if (!line.error.empty()) {
        std::fprintf(stderr, "%s: %s (see '%s --help')\n", kProgram, line.error.c_str(), kProgram);
        return kUsageError;
    }
    if (line.has("help")) {
        std::fputs(rt::usageText(kProgram, kCommands, line.command).c_str(), stdout);
        return answered();
    }
    if (line.has("version")) {
        std::printf("%s %s\n%s\n%s\n", kProgram, KEM_VERSION, kCopyright, kLicence);
        return answered();
    }
    ShareDataFiles(line.has("shared") || rt::getEnv("KEMBATIN_SHARED").value_or("") == "1");
    startFolder = rt::currentDirectory();
    if (!enterDataFolder(line)) return kUsageError;
    return line.command->run(line);
}
