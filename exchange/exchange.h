// The command-line procedures that bring contacts in and take them out:
// `kembatin import` and `kembatin export`. Neither opens the terminal; each
// reports on the stream it is given (standard error in the program) and
// returns the program's exit code, 0 or 1.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "exchange/reader.h"
#include "runtime/system/command_line.h"

namespace exchange {

struct ImportOptions {
    std::optional<Format> format;    // found from each file's content when not given
    std::string charset;             // the files' encoding; empty: UTF-8 (or UTF-16 by its mark)
    bool dryRun = false;             // report everything, write nothing
    bool skipBad = false;            // list bad cards and rows and go on
    bool progress = false;           // the report is a terminal: show a progress bar
    std::vector<std::string> files;  // "-" is standard input
};

// Adds the contacts of the files to the company file as companies, in one
// transaction over the three data files, adding the categories and cities
// that are not in their files yet.
int ImportContacts(const ImportOptions& options, std::ostream& report);

enum class ExportFormat { kVcard, kCsv };

struct ExportOptions {
    ExportFormat format = ExportFormat::kVcard;
    std::optional<std::string> category;  // only the companies of this one
    std::string output;                   // a file; standard output when empty
};

// Writes the companies in company-name order, or those of one category in
// the order of the category list.
int ExportContacts(const ExportOptions& options, std::ostream& report);

// "vcard" or "csv"; none for another name.
std::optional<ExportFormat> exportFormatNamed(const std::string& name);

struct FindOptions {
    std::vector<std::string> words;
    std::optional<ExportFormat> format;  // a line of tabs for each when none
};

// Writes the companies whose text holds every word, in company-name order,
// to standard output: 0 when there was one, 1 when there was none or the
// file could not be read.
int FindContacts(const FindOptions& options, std::ostream& report);
int FindCommand(const rt::CommandLine& line);

// The two commands as the command line gives them: the options read into
// the procedures' options, file names taken from `startFolder` when they
// are relative. A usage error (an unknown format) is exit code 2.
int ImportCommand(const rt::CommandLine& line, const std::string& startFolder);
int ExportCommand(const rt::CommandLine& line, const std::string& startFolder);

}  // namespace exchange
