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

Status LinePrinter::printLine(std::string_view cp437) {
    line_ = cp437;
    return report_.print(1);
}

}  // namespace rt
