#include "runtime/print/report.h"

#include <algorithm>

#include "runtime/print/device.h"
#include "runtime/text/cp437.h"
#include "runtime/text/picture.h"

namespace rt {
namespace {

Status layoutError(const std::string& what) {
    return Status{kBadAccess, "The report layout " + what, {}};
}

void put(std::string& line, int column, std::string_view text) {
    if (column < 1) return;
    std::size_t at = static_cast<std::size_t>(column - 1);
    if (at >= line.size()) return;
    std::size_t n = std::min(text.size(), line.size() - at);
    line.replace(at, n, text.substr(0, n));
}

}  // namespace

std::string ReportVar::value() const {
    if (number_) return std::to_string(*number_);
    return std::string(text_, size_);
}

std::size_t ReportVar::width() const {
    if (number_) return std::to_string(*number_).size();
    return size_;
}

std::vector<std::string> wrapText(std::string_view text, int width, int rows) {
    std::vector<std::string> out;
    if (width <= 0 || rows <= 0) return out;
    const std::size_t w = static_cast<std::size_t>(width);
    std::size_t pos = 0;
    while (pos < text.size() && out.size() < static_cast<std::size_t>(rows)) {
        std::size_t eol = text.find_first_of("\r\n", pos);
        std::string_view para = text.substr(pos, eol == std::string_view::npos ? eol : eol - pos);
        std::string line;
        // One paragraph: take what fits, break at the last blank that does.
        std::size_t p = 0;
        bool any = false;
        while (out.size() < static_cast<std::size_t>(rows)) {
            while (any && p < para.size() && (para[p] == ' ' || para[p] == '\t')) ++p;
            if (p >= para.size()) {
                if (!any) out.emplace_back();
                break;
            }
            any = true;
            std::string_view rest = para.substr(p);
            std::size_t take;
            if (rest.size() <= w) {
                take = rest.size();
            } else if (rest[w] == ' ' || rest[w] == '\t') {
                take = w;
            } else {
                std::size_t blank = rest.substr(0, w).find_last_of(" \t");
                // Only blanks before the break (an indented first line): cut
                // the word instead of printing an empty line.
                bool none =
                    blank == std::string_view::npos || trimRight(rest.substr(0, blank)).empty();
                take = none ? w : blank;
            }
            std::string piece(rest.substr(0, take));
            std::replace(piece.begin(), piece.end(), '\t', ' ');
            out.emplace_back(trimRight(piece));
            p += take;
        }
        if (eol == std::string_view::npos) break;
        pos = eol + 1;
        if (text[eol] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

Report::Report(const ReportLayout& layout, std::vector<ReportVar> vars)
    : layout_(layout), vars_(std::move(vars)) {
    for (const ReportBand& band : layout_.bands) {
        if (band.kind == ReportBand::kPageHeader && !header_) header_ = &band;
        if (band.kind == ReportBand::kPageFooter && !footer_) footer_ = &band;
    }
}

Report::~Report() {
    if (sink_) (void)sink_->close();
}

Status Report::checkLayout() const {
    if (layout_.width <= 0) return layoutError("has no width");
    int frame = (header_ ? header_->lines : 0) + (footer_ ? footer_->lines : 0);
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
    if (Status s = checkLayout(); !s.ok()) return s;
    std::unique_ptr<Sink> sink;
    if (Status s = openDestination(deviceName, sink); !s.ok()) return s;
    return open(std::move(sink));
}

Status Report::open(std::unique_ptr<Sink> sink) {
    if (Status s = checkLayout(); !s.ok()) return s;
    if (sink_) (void)sink_->close();
    sink_ = std::move(sink);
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

Status Report::pageBreak() {
    if (!sink_) return Status{kNotOpen, "The report is not open", {}};
    if (page_ == 0) return {};
    if (pageEnded_) {
        if (Status s = startPage(); !s.ok()) return s;
    }
    pageEnded_ = true;
    return endPage();
}

Status Report::close() {
    if (!sink_) return {};
    Status s;
    if (page_ > 0 && !pageEnded_) s = endPage();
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

Status Report::emit(const ReportBand& band) {
    std::vector<std::string> lines(static_cast<std::size_t>(band.lines),
                                   std::string(static_cast<std::size_t>(layout_.width), ' '));
    for (const ReportItem& item : band.items) {
        std::string& first = lines[static_cast<std::size_t>(item.line - 1)];
        switch (item.kind) {
            case ReportItem::kText:
                put(first, item.column, item.text);
                break;
            case ReportItem::kVariable: {
                const ReportVar& v = vars_[static_cast<std::size_t>(item.var - 1)];
                std::string text =
                    item.picture.empty() ? v.value() : formatPicture(v.value(), item.picture);
                std::size_t width = item.width > 0         ? static_cast<std::size_t>(item.width)
                                    : item.picture.empty() ? v.width()
                                                           : pictureWidth(item.picture);
                text.resize(width, ' ');
                put(first, item.column, text);
                break;
            }
            case ReportItem::kTextBox: {
                const ReportVar& v = vars_[static_cast<std::size_t>(item.var - 1)];
                auto rows = wrapText(trimRight(v.value()), item.width, item.rows);
                for (std::size_t r = 0; r < rows.size(); ++r) {
                    put(lines[static_cast<std::size_t>(item.line - 1) + r], item.column, rows[r]);
                }
                break;
            }
        }
    }
    for (const std::string& l : lines) {
        if (Status s = emitLine(l); !s.ok()) return s;
        ++line_;
    }
    return {};
}

Status Report::emitLine(std::string_view cp437) {
    // Data bytes that are controls show as their glyphs: a field can never
    // send a form feed or an escape sequence to the printer.
    std::string out = cp437ToUtf8(trimRight(cp437));
    out += sink_->lineEnd();
    return sink_->write(out);
}

}  // namespace rt
