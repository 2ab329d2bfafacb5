#include "runtime/print/report.h"

#include <algorithm>

#include "runtime/print/device.h"
#include "runtime/text/cp437.h"
#include "runtime/text/picture.h"
#include "runtime/text/strings.h"
#include "runtime/text/unicode.h"
#include "runtime/text/width.h"

namespace rt {
namespace {

Status layoutError(const std::string& what) {
    return Status{kBadAccess, "The report layout " + what, {}};
}

// The characters of a report's text: constant texts are UTF-8; controls in
// the data print as their PC glyphs, so that a field can never send a form
// feed or an escape sequence to the printer.
std::u32string reportChars(std::u32string_view text) {
    // Done before the text is measured or placed, so that widths are those of the glyphs that
    // print.
    std::u32string out(text);
    for (char32_t& c : out)
        if (c < 0x20 || c == 0x7F) c = cp437ToUnicode(static_cast<std::uint8_t>(c));
    return out;
}

// The lines of wrapText() as views into `text`, their trailing blanks and
// tabs dropped; a tab inside a line still is one.
void wrapLines(std::u32string_view text, int width, int rows,
               std::vector<std::u32string_view>& out) {
    out.clear();
    if (width <= 0 || rows <= 0) return;
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t most = static_cast<std::size_t>(rows);
    auto blank = [](char32_t c) { return c == U' ' || c == U'\t'; };
    // Blanks at the end give only empty lines at the end, which are dropped:
    // a memo field is mostly those.
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    std::size_t pos = 0;
    while (pos < text.size() && out.size() < most) {
        std::size_t eol = pos;
        while (eol < text.size() && text[eol] != U'\n' && text[eol] != U'\r') ++eol;
        if (eol == text.size()) eol = std::u32string_view::npos;
        std::u32string_view para =
            text.substr(pos, eol == std::u32string_view::npos ? eol : eol - pos);
        // One paragraph: take what fits, break at the last blank that does.
        std::size_t p = 0;
        bool any = false;
        while (out.size() < most) {
            while (any && p < para.size() && blank(para[p])) ++p;
            if (p >= para.size()) {
                if (!any) out.emplace_back();
                break;
            }
            any = true;
            std::u32string_view rest = para.substr(p);
            std::size_t fit = charsInCells(rest, w);
            std::size_t take;
            if (fit >= rest.size()) {
                take = rest.size();
            } else if (blank(rest[fit])) {
                take = fit;
            } else {
                std::size_t b = rest.substr(0, fit).find_last_of(U" \t");
                // Only blanks before the break (an indented first line): cut
                // the word instead of printing an empty line.
                bool none = b == std::u32string_view::npos || trimRight(rest.substr(0, b)).empty();
                take = none ? fit : b;
            }
            if (take == 0) {
                // A wide character in a box one cell wide: it goes alone.
                take = 1;
                while (take < rest.size() && isCombining(rest[take])) ++take;
            }
            std::u32string_view piece = rest.substr(0, take);
            while (!piece.empty() && blank(piece.back())) piece.remove_suffix(1);
            out.push_back(piece);
            p += take;
        }
        if (eol == std::u32string_view::npos) break;
        pos = eol + 1;
        if (text[eol] == U'\r' && pos < text.size() && text[pos] == U'\n') ++pos;
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
}

}  // namespace

std::u32string ReportVar::value() const {
    if (number_) return fromUtf8(std::to_string(*number_));
    return std::u32string(text_, size_);
}

// Matches the length of value(): -42 takes 3, and a text counts all size_ characters, trailing
// blanks included.
std::size_t ReportVar::width() const {
    if (number_) return std::to_string(*number_).size();
    return size_;
}

std::vector<std::u32string> wrapText(std::u32string_view text, int width, int rows) {
    std::vector<std::u32string_view> lines;
    wrapLines(text, width, rows, lines);
    std::vector<std::u32string> out;
    for (std::u32string_view line : lines) {
        std::u32string& l = out.emplace_back(line);
        std::replace(l.begin(), l.end(), U'\t', U' ');
    }
    return out;
}

Report::Report(const ReportLayout& layout, std::vector<ReportVar> vars)
    : layout_(layout), vars_(std::move(vars)) {
    // The pointers lead into layout_.bands, which must not be resized while the report lives. The
    // first header and the first footer count; a further one prints only when print() is given its
    // number.
    for (const ReportBand& band : layout_.bands) {
        if (band.kind == ReportBand::kPageHeader && !header_) header_ = &band;
        if (band.kind == ReportBand::kPageFooter && !footer_) footer_ = &band;
    }
}

// Closes the sink without the footer and form feed of a page in progress; close() writes those and
// returns any failure.
Report::~Report() {
    if (sink_) (void)sink_->close();
}

Status Report::checkLayout() const {
    if (layout_.width <= 0) return layoutError("has no width");
    int frame = (header_ ? header_->lines : 0) + (footer_ ? footer_->lines : 0);
    // With a header and a footer of 3 lines each, a page of 6 lines is refused and one of 7 has a
    // single body line.
    if (layout_.pageLength <= frame) {
        return layoutError("leaves no room between its page header and footer");
    }
    int n = 0;
    for (const ReportBand& band : layout_.bands) {
        ++n;
        if (band.lines < 0) return layoutError("band " + std::to_string(n) + " has no lines");
        for (const ReportItem& item : band.items) {
            int last = item.line + (item.kind == ReportItem::kTextBox ? item.rows - 1 : 0);
            if (item.line < 1 || last > band.lines || item.column < 1) {
                return layoutError("puts an item outside band " + std::to_string(n));
            }
            if (item.kind != ReportItem::kText &&
                (item.var < 1 || item.var > static_cast<int>(vars_.size()))) {
                return layoutError("refers to variable " + std::to_string(item.var) +
                                   ", which is not bound");
            }
        }
    }
    return {};
}

Status Report::open(std::string_view deviceName) {
    // Checked before the destination opens, so a bad layout creates no file. The other open()
    // checks again for callers that bring their own sink.
    if (Status s = checkLayout(); !s.ok()) return s;
    std::unique_ptr<Sink> sink;
    if (Status s = openDestination(deviceName, sink); !s.ok()) return s;
    return open(std::move(sink));
}

Status Report::open(std::unique_ptr<Sink> sink) {
    if (Status s = checkLayout(); !s.ok()) return s;
    // Reached only with a good layout, so a refused open() leaves the earlier sink in use.
    if (sink_) (void)sink_->close();
    sink_ = std::move(sink);
    if (sink_ && waitHook_) sink_->setWaitHook(waitHook_);
    page_ = 0;
    line_ = 0;
    pageEnded_ = false;
    return {};
}

Status Report::print(int band) {
    if (!sink_) return Status{kNotOpen, "The report is not open", {}};
    if (band < 1 || band > static_cast<int>(layout_.bands.size())) {
        return layoutError("has no band " + std::to_string(band));
    }
    const ReportBand& b = layout_.bands[static_cast<std::size_t>(band - 1)];
    const int bodyEnd = layout_.pageLength - (footer_ ? footer_->lines : 0);
    const int headerLines = header_ ? header_->lines : 0;
    // Pages start here and not at the break, so a break after the last band leaves no empty page
    // behind.
    if (page_ == 0 || pageEnded_) {
        pageEnded_ = false;
        if (Status s = startPage(); !s.ok()) return s;
    } else if (line_ + b.lines > bodyEnd && line_ > headerLines) {
        // A band taller than a whole page is printed on a page of its own.
        if (Status s = endPage(); !s.ok()) return s;
        if (Status s = startPage(); !s.ok()) return s;
    }
    return emit(b);
}

// Kept as well as passed on, so that a sink opened later gets the hook too.
void Report::setWaitHook(Sink::WaitHook hook) {
    waitHook_ = std::move(hook);
    if (sink_) sink_->setWaitHook(waitHook_);
}

Status Report::pageBreak() {
    if (!sink_) return Status{kNotOpen, "The report is not open", {}};
    if (page_ == 0) return {};
    // A second break in a row makes a page with only its header and footer.
    if (pageEnded_) {
        if (Status s = startPage(); !s.ok()) return s;
    }
    // Set before the writing, so that close() does not try the footer again after a failure.
    pageEnded_ = true;
    return endPage();
}

Status Report::close() {
    if (!sink_) return {};
    Status s;
    if (page_ > 0 && !pageEnded_) s = endPage();
    // The sink is closed even if the footer failed, and the earlier error is the one returned.
    // After the reset a second close() does nothing.
    Status c = sink_->close();
    sink_.reset();
    return s.ok() ? c : s;
}

Status Report::startPage() {
    ++page_;
    line_ = 0;
    if (header_) return emit(*header_);
    return {};
}

Status Report::endPage() {
    if (footer_) {
        // The footer stands at the foot of the page.
        const int bodyEnd = layout_.pageLength - footer_->lines;
        while (line_ < bodyEnd) {
            if (Status s = emitLine({}); !s.ok()) return s;
            ++line_;
        }
        if (Status s = emit(*footer_); !s.ok()) return s;
    }
    return sink_->write("\f");
}

// A constant text as printed, formed once for the report.
const Report::ConstantText& Report::constantText(const ReportItem& item) {
    auto it = texts_.find(&item);
    if (it != texts_.end()) return it->second;
    std::u32string text = reportChars(fromUtf8Nfc(item.text));
    const std::size_t cells = cellsOf(text);
    return texts_.emplace(&item, ConstantText{std::move(text), cells}).first->second;
}

Status Report::emit(const ReportBand& band) {
    // The band's lines are laid out in cells kept from band to band, and
    // handed to the output as one piece of UTF-8. Controls print as their
    // glyphs (CellLine::put), so the data's text goes in as it is.
    const std::size_t width = static_cast<std::size_t>(layout_.width);
    const std::size_t n = static_cast<std::size_t>(band.lines);
    if (lines_.size() < n) lines_.resize(n, CellLine(width));
    for (std::size_t i = 0; i < n; ++i) lines_[i].clear();
    for (const ReportItem& item : band.items) {
        CellLine& first = lines_[static_cast<std::size_t>(item.line - 1)];
        const std::size_t at = static_cast<std::size_t>(item.column - 1);
        switch (item.kind) {
            case ReportItem::kText: {
                const ConstantText& t = constantText(item);
                first.put(at, t.text, t.cells);
                break;
            }
            case ReportItem::kVariable: {
                const ReportVar& v = vars_[static_cast<std::size_t>(item.var - 1)];
                std::size_t cells = item.width > 0         ? static_cast<std::size_t>(item.width)
                                    : item.picture.empty() ? v.width()
                                                           : pictureWidth(item.picture);
                if (item.picture.empty() && v.isText()) {
                    first.put(at, v.text(), cells, true);
                } else {
                    std::u32string text =
                        item.picture.empty()
                            ? v.value()
                            : fromUtf8(formatPicture(toUtf8(v.value()), item.picture));
                    first.put(at, text, cells, true);
                }
                break;
            }
            case ReportItem::kTextBox: {
                const ReportVar& v = vars_[static_cast<std::size_t>(item.var - 1)];
                // Broken at the memo's line ends first, which then are no
                // glyphs; the other controls print as theirs.
                std::u32string number;
                if (!v.isText()) number = v.value();
                wrapLines(v.isText() ? v.text() : std::u32string_view(number), item.width,
                          item.rows, rows_);
                for (std::size_t r = 0; r < rows_.size(); ++r) {
                    std::u32string_view row = rows_[r];
                    if (row.find(U'\t') != std::u32string_view::npos) {
                        // A tab inside a line prints as the blank it wraps as.
                        tabless_.assign(row);
                        std::replace(tabless_.begin(), tabless_.end(), U'\t', U' ');
                        row = tabless_;
                    }
                    lines_[static_cast<std::size_t>(item.line - 1) + r].put(
                        at, row, static_cast<std::size_t>(item.width));
                }
                break;
            }
        }
    }
    out_.clear();
    for (std::size_t i = 0; i < n; ++i) {
        lines_[i].appendUtf8(out_);
        out_ += sink_->lineEnd();
    }
    if (Status s = sink_->write(out_); !s.ok()) return s;
    line_ += band.lines;
    return {};
}

Status Report::emitLine(std::u32string_view text) {
    std::string out = toUtf8(text);
    out += sink_->lineEnd();
    return sink_->write(out);
}

}  // namespace rt
