// Report layouts and the report that prints them. A layout is a constant
// table: the page length in lines, the width in columns, and its bands, each
// a number of lines holding items at line and column (constant text, a bound
// variable, or a text box filled by word wrap). Bands are numbered from 1 in
// table order; the first page-header band is printed at the top of every
// page, the first page-footer band at the bottom. Every page ends with a
// form feed, so a layout needs no footer just to end its pages.
//
// A Report is one use of a layout: bound to its variables, opened on a
// device name or a sink, printed band by band, closed. It keeps the page and
// line counters and starts a new page when the next band does not fit above
// the footer; no band is split. Text is CP437 inside and UTF-8 on output,
// one band at a time: memory stays flat whatever the number of records.
//
//   enum { kName = 1, kNotes };                      // binding order
//   constexpr rt::ReportItem kHead[] = {rt::textAt(1, 1, "Name")};
//   constexpr rt::ReportItem kRow[] = {rt::varAt(1, 1, kName, 30),
//                                      rt::textBoxAt(1, 32, kNotes, 3, 15)};
//   constexpr rt::ReportBand kBands[] = {{rt::ReportBand::kPageHeader, 1, kHead},
//                                        {rt::ReportBand::kDetail, 3, kRow}};
//   constexpr rt::ReportLayout kLayout{59, 80, kBands};
//   rt::Report report(kLayout, {name, notes});    // Fixed<N> variables
//   Status s = report.open("LPT1"); ... report.print(2); ... report.close();
#pragma once

#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/files/file_error.h"
#include "runtime/print/cell_line.h"
#include "runtime/print/sink.h"
#include "runtime/text/fixed.h"

namespace rt {

struct ReportItem {
    enum Kind { kText, kVariable, kTextBox } kind;
    int line;                    // within the band, from 1
    int column;                  // from 1
    std::string_view text{};     // kText: CP437 text
    int var = 0;                 // kVariable, kTextBox: the bound variable, from 1
    int width = 0;               // kVariable: 0 takes the picture's or variable's width
    int rows = 0;                // kTextBox: lines of the box
    std::string_view picture{};  // kVariable: optional display picture
};

constexpr ReportItem textAt(int line, int column, std::string_view text) {
    return {ReportItem::kText, line, column, text};
}
constexpr ReportItem varAt(int line, int column, int var, int width = 0,
                           std::string_view picture = {}) {
    return {ReportItem::kVariable, line, column, {}, var, width, 0, picture};
}
constexpr ReportItem textBoxAt(int line, int column, int var, int rows, int width) {
    return {ReportItem::kTextBox, line, column, {}, var, width, rows, {}};
}

struct ReportBand {
    enum Kind { kDetail, kPageHeader, kPageFooter } kind;
    int lines;
    std::span<const ReportItem> items;
};

struct ReportLayout {
    int pageLength;  // lines on a page, header and footer included
    int width;       // columns; text beyond is cut
    std::span<const ReportBand> bands;
};

// A variable a report shows: read when its band is printed, never copied at
// binding. Text is characters (a Fixed<N> or any run of them); a number
// shows in decimal or through the item's picture (d1, t1, nN ...).
class ReportVar {
  public:
    template <std::size_t N>
    ReportVar(const Fixed<N>& f) : text_(f.data), size_(N) {}  // NOLINT: binding by design
    ReportVar(const char32_t* data, std::size_t size) : text_(data), size_(size) {}
    ReportVar(const long& number) : number_(&number) {}  // NOLINT
    // A temporary would be gone before its band is printed.
    template <std::size_t N>
    ReportVar(const Fixed<N>&&) = delete;
    ReportVar(const long&&) = delete;
    std::u32string value() const;
    std::size_t width() const;  // the variable's own width (numbers: of the value)
    // A text variable's characters, read without a copy.
    bool isText() const { return number_ == nullptr; }
    std::u32string_view text() const { return {text_, size_}; }

  private:
    const char32_t* text_ = nullptr;
    std::size_t size_ = 0;
    const long* number_ = nullptr;
};

// Breaks text into at most `rows` lines of at most `width` cells: at blanks
// where a word would cross the edge, inside a word only when the word alone
// is wider (never between a character and its combining marks, and a wide
// character that does not fit starts the next line); a line feed (or CR LF)
// starts a new line. Trailing blanks of each line and of the text are dropped.
std::vector<std::u32string> wrapText(std::u32string_view text, int width, int rows);

class Report {
  public:
    Report(const ReportLayout& layout, std::vector<ReportVar> vars);
    // Releasing an open report ends its output as it stands (no footer):
    // that is how a cancelled report leaves what it printed.
    ~Report();
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    // Opens the destination a device name resolves to (see device.h), or a
    // sink made elsewhere. Fails on a layout that refers to a variable not
    // bound or puts an item outside its band.
    Status open(std::string_view deviceName);
    Status open(std::unique_ptr<Sink> sink);
    // What the output does while its destination does not take output
    // (Sink::setWaitHook), for this and every later opening.
    void setWaitHook(Sink::WaitHook hook);

    // Prints band n (from 1), first the header when a page starts, and a new
    // page (footer, form feed, header) when the band does not fit.
    Status print(int band);

    // Ends the current page here (footer, form feed), as a form feed in the
    // printed text asks: the next band starts a new page. Nothing is printed
    // before the first band; a second break in a row gives an empty page.
    Status pageBreak();

    // Ends the last page (footer, form feed) and the output. A report that
    // printed nothing prints nothing.
    Status close();

    bool isOpen() const { return sink_ != nullptr; }
    int page() const { return page_; }  // 0 until the first band
    int line() const { return line_; }  // lines printed on the current page

  private:
    Status checkLayout() const;
    Status startPage();
    Status endPage();
    Status emit(const ReportBand& band);
    Status emitLine(std::u32string_view text);
    struct ConstantText {
        std::u32string text;
        std::size_t cells;
    };
    const ConstantText& constantText(const ReportItem& item);

    ReportLayout layout_;  // a copy of the small table head; bands stay in the table
    std::vector<ReportVar> vars_;
    std::unique_ptr<Sink> sink_;
    const ReportBand* header_ = nullptr;
    const ReportBand* footer_ = nullptr;
    int page_ = 0;
    int line_ = 0;
    bool pageEnded_ = false;  // a page break ended the page; none started since
    Sink::WaitHook waitHook_;
    // Kept from band to band: the lines being laid out, their output, and
    // the constant texts as printed.
    std::vector<CellLine> lines_;
    std::vector<std::u32string_view> rows_;  // of a text box
    std::u32string tabless_;
    std::string out_;
    std::map<const ReportItem*, ConstantText> texts_;
};

}  // namespace rt
