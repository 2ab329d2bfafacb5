// The import and export commands: what the command line gives, read into
// the procedures' options. The report goes to standard error, with a
// progress bar when that is a terminal.
#include <unistd.h>

#include <iostream>

#include "exchange/exchange.h"
#include "exchange/line_source.h"
#include "exchange/text_util.h"

namespace exchange {

namespace {

constexpr int kUsageError = 2;

// An empty path must come back empty, since the export takes that as standard output, and "-" must
// stay the name of a standard stream. With the start folder "/home/jo", "a.vcf" becomes
// "/home/jo/a.vcf", while "/tmp/a.vcf" stays as it is.
std::string fromStart(const std::string& path, const std::string& startFolder) {
    if (path.empty() || path == "-" || path[0] == '/' || startFolder.empty()) return path;
    return startFolder + "/" + path;
}

}  // namespace

int ImportCommand(const rt::CommandLine& line, const std::string& startFolder) {
    ImportOptions o;
    if (line.has("format")) {
        // Without the option the format stays unset, and the import then detects it for each file
        // separately.
        o.format = formatNamed(line.value("format"));
        if (!o.format) {
            std::cerr << "kembatin import: unknown format '" << printable(line.value("format"))
                      << "' (vcard, csv or abook)\n";
            return kUsageError;
        }
    }
    if (line.has("charset")) {
        o.charset = line.value("charset");
        // Checked before the import starts, so a wrong name ends here with no input or data file
        // opened.
        if (!knownCharset(o.charset)) {
            std::cerr << "kembatin import: unknown character set '" << o.charset
                      << "' (ICU's names: ISO-8859-1, windows-1252, Shift_JIS, ...)\n";
            return kUsageError;
        }
    }
    o.dryRun = line.has("dry-run");
    o.skipBad = line.has("skip-bad");
    // Tests standard error because the report, and the bar with it, goes to std::cerr below.
    o.progress = isatty(STDERR_FILENO) != 0;
    for (const auto& f : line.operands) o.files.push_back(fromStart(f, startFolder));
    return ImportContacts(o, std::cerr);
}

// The match is exact, case included: "CSV" gives none.
std::optional<ExportFormat> exportFormatNamed(const std::string& name) {
    if (name == "vcard") return ExportFormat::kVcard;
    if (name == "csv") return ExportFormat::kCsv;
    return std::nullopt;
}

int ExportCommand(const rt::CommandLine& line, const std::string& startFolder) {
    ExportOptions o;
    const std::string format = line.value("format");
    // An export has no default format: an empty name matches nothing either and ends as a usage
    // error with its own wording.
    if (auto named = exportFormatNamed(format)) {
        o.format = *named;
    } else {
        std::cerr << "kembatin export: "
                  << (format.empty() ? std::string("--format vcard or --format csv is needed")
                                     : "unknown format '" + printable(format) + "' (vcard or csv)")
                  << "\n";
        return kUsageError;
    }
    // Set only when the option is there: an unset category exports every company, an empty one
    // only those whose category is blank.
    if (line.has("category")) o.category = line.value("category");
    o.output = fromStart(line.value("output"), startFolder);
    return ExportContacts(o, std::cerr);
}

}  // namespace exchange
