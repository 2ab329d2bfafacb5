#include "runtime/print/text_print.h"

#include <fstream>

#include "runtime/text/cp437.h"

namespace rt {
namespace {

// One detail line of 80 columns. The page's 59th line held only the form
// feed; the report ends every page with one, so 58 lines make the page.
constexpr ReportItem kLineItems[] = {varAt(1, 1, 1, LinePrinter::kColumns)};
constexpr ReportBand kLineBands[] = {{ReportBand::kDetail, 1, kLineItems}};
constexpr ReportLayout kLineLayout{LinePrinter::kLinesPerPage, LinePrinter::kColumns, kLineBands};

}  // namespace

LinePrinter::LinePrinter() : report_(kLineLayout, {ReportVar(line_)}) {}

Status LinePrinter::printLine(std::string_view cp437) {
    line_ = cp437;
    return report_.print(1);
}

Status printTextFile(const std::string& path, std::string_view deviceName) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Status{kNoFile, "Cannot open " + path, path};
    LinePrinter printer;
    if (Status s = printer.open(deviceName); !s.ok()) return s;
    // Only the first 80 characters of a line are printed: a line keeps at
    // most what they can take in UTF-8, however long it is in the file.
    constexpr std::size_t kKept = 4 * LinePrinter::kColumns;
    std::string line;
    bool pending = false;
    for (int c; (c = in.get()) != std::char_traits<char>::eof();) {
        pending = true;
        if (c != '\n') {
            if (line.size() < kKept) line += static_cast<char>(c);
            continue;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (Status s = printer.printLine(utf8ToCp437(line)); !s.ok()) return s;
        line.clear();
        pending = false;
    }
    if (in.bad()) return Status{kIoError, "Cannot read " + path, path};
    if (pending) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (Status s = printer.printLine(utf8ToCp437(line)); !s.ok()) return s;
    }
    return printer.close();
}

}  // namespace rt
