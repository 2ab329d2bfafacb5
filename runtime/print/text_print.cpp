#include "runtime/print/text_print.h"

namespace rt {
namespace {

// One detail line of 80 columns. The page's 59th line held only the form
// feed; the report ends every page with one, so 58 lines make the page.
constexpr ReportItem kLineItems[] = {varAt(1, 1, 1, LinePrinter::kColumns)};
constexpr ReportBand kLineBands[] = {{ReportBand::kDetail, 1, kLineItems}};
constexpr ReportLayout kLineLayout{LinePrinter::kLinesPerPage, LinePrinter::kColumns, kLineBands};

}  // namespace

LinePrinter::LinePrinter() : report_(kLineLayout, {ReportVar(line_)}) {}

// A form feed in a line ends the page there; the text around it is printed
// as lines of their own, and a line that held only form feeds prints none.
Status LinePrinter::printLine(std::string_view utf8) {
    for (std::size_t ff; (ff = utf8.find('\f')) != std::string_view::npos;) {
        std::string_view before = utf8.substr(0, ff);
        utf8.remove_prefix(ff + 1);
        if (!before.empty()) {
            line_ = before;
            if (Status s = report_.print(1); !s) return s;
        }
        if (Status s = report_.pageBreak(); !s) return s;
        if (utf8.empty()) return {};
    }
    line_ = utf8;
    return report_.print(1);
}

}  // namespace rt
