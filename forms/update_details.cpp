// UpdateDetails: the window of a company's details over KEM_DETAILS, opened
// from the company form. 15 x 74 in 0x70: eight lines at a time, each a
// label and a value, paged with PgUp and PgDn; Ctrl+N adds a line after the
// one the cursor is on, Ctrl+D removes that line. Ok keeps the lines as
// edited in the buffer (the form's Ok writes them with the company), Cancel
// or Esc leaves the buffer as it was. A value longer than its field, or
// holding a line break, is kept as it was unless it is edited.
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "app/data_files.h"
#include "forms/forms.h"
#include "runtime/screen/accept.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/screen_decl.h"
#include "runtime/screen/window.h"
#include "runtime/text/strings.h"

namespace {

constexpr rt::Colors3 kField{0x7E, 0x07, 0x78};
constexpr rt::Colors5 kButton{0x17, 0x47, 0x18, 0x1F, 0x4F};
constexpr const char* kKeys =
    "Ctrl+N adds a line  Ctrl+D removes it  PgUp PgDn pages  Esc cancels";

#define DETAIL_LINE(row)                                          \
    rt::entry(row, 3, "s20", kField, 0x0060),                     \
        rt::entry(row, 25, "s47", kField, 0x0060)

constexpr rt::Element kDetailsElements[] = {
    rt::box(1, 1, 15, 74),
    rt::text(1, 31, " D e t a i l s ", 0x4F),
    rt::text(2, 3, "Label", 0x71),
    rt::text(2, 25, "Value", 0x71),
    DETAIL_LINE(3),  // 1, 2: the first line's label and value
    DETAIL_LINE(4),
    DETAIL_LINE(5),
    DETAIL_LINE(6),
    DETAIL_LINE(7),
    DETAIL_LINE(8),
    DETAIL_LINE(9),
    DETAIL_LINE(10),  // 15, 16
    rt::line(11, 1, 74, "├", "─", "┤"),
    rt::display(12, 3, "s30", kField),                         // 17: which lines show
    rt::button(13, 42, "  &Ok  |", 8, kButton).defaultButton(),  // 18
    rt::button(13, 57, "  &Cancel  ", 11, kButton).escKey(),    // 19
};
#undef DETAIL_LINE
// The keys of the window, as F1 shows them.
constexpr rt::KeyHelp kDetailsKeys[] = {
    {"Enter, Tab, Down", "the next field"},
    {"Shift+Tab, Up", "the previous field"},
    {"Ctrl+N", "adds a line after the one the cursor is on"},
    {"Ctrl+D", "removes that line"},
    {"PgUp, PgDn", "the lines before or after"},
    {"Alt+O", "Ok: keeps the lines for the company form's Ok"},
    {"Esc, Alt+C", "Cancel: forgets what was changed here"},
    {"F1", "this window; Esc or F1 closes it"},
};
constexpr rt::WindowDecl kDetailsScreen{15, 74, 0x70, kDetailsElements, 0, 0, kKeys, kDetailsKeys};

constexpr std::size_t kShown = 8;
constexpr int kPlaceField = 17;
constexpr int kOkButton = 18;
constexpr int kCancelButton = 19;
const int kAddLineKey = rt::ctrlKey('N');
const int kRemoveLineKey = rt::ctrlKey('D');

class DetailsWindow {
  public:
    DetailsWindow(bool editable) : lines_(KEM_DETAILS), editable_(editable), window_(kDetailsScreen) {
        for (std::size_t i = 0; i < kShown; ++i) {
            window_.bind(label_[i]);
            window_.bind(value_[i]);
        }
        window_.bind(place_);
        for (int key : {kAddLineKey, kRemoveLineKey, int(rt::kPgUpKey), int(rt::kPgDnKey)})
            window_.addAlertKey(key);
    }

    void run() {
        window_.show();
        load();
        window_.select(lines_.empty() || !editable_ ? kOkButton : 1);
        for (;;) {
            window_.display();
            const int n = window_.accept();
            const int key = rt::keyCode();
            if (key == kAddLineKey || key == kRemoveLineKey || key == rt::kPgUpKey ||
                key == rt::kPgDnKey) {
                onKey(n, key);
                continue;
            }
            if (n == kCancelButton) return;
            if (n == kOkButton) {
                if (!editable_) return;
                keep();
                // A line left with neither label nor value is no line.
                auto blank = [](const std::string& t) {
                    return t.find_first_not_of(' ') == std::string::npos;
                };
                std::erase_if(lines_, [&](const rt::DetailLine& l) {
                    return blank(l.label) && blank(l.value);
                });
                KEM_DETAILS = lines_;
                return;
            }
        }
    }

  private:
    // The line a control of the rows stands for (npos for the others).
    std::size_t lineOf(int n) const {
        if (n < 1 || n > static_cast<int>(2 * kShown)) return std::string::npos;
        return top_ + static_cast<std::size_t>(n - 1) / 2;
    }

    void onKey(int n, int key) {
        keep();
        std::size_t at = lineOf(n);
        if (at != std::string::npos && at >= lines_.size()) at = std::string::npos;
        if (key == rt::kPgDnKey && top_ + kShown < lines_.size()) top_ += kShown;
        if (key == rt::kPgUpKey) top_ = top_ >= kShown ? top_ - kShown : 0;
        int select = window_.selected();
        if (editable_ && key == kAddLineKey) {
            const std::size_t j = at == std::string::npos ? lines_.size() : at + 1;
            lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(j), rt::DetailLine{});
            top_ = j / kShown * kShown;
            select = static_cast<int>(2 * (j - top_) + 1);
        } else if (editable_ && key == kRemoveLineKey && at != std::string::npos) {
            lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(at));
            if (top_ >= lines_.size() && top_ > 0) top_ -= kShown;
            select = at < lines_.size() ? static_cast<int>(2 * (at - top_) + 1)
                     : lines_.empty()   ? kOkButton
                                        : static_cast<int>(2 * (lines_.size() - 1 - top_) + 1);
        } else if (key == rt::kPgUpKey || key == rt::kPgDnKey) {
            select = lines_.empty() || !editable_ ? kOkButton : 1;
        }
        load();
        window_.select(select);
    }

    // The lines of the page into the fields; rows without a line are off.
    void load() {
        for (std::size_t i = 0; i < kShown; ++i) {
            const std::size_t j = top_ + i;
            const bool there = j < lines_.size();
            label_[i] = there ? lines_[j].label : std::string();
            value_[i] = there ? lines_[j].value : std::string();
            labelAsShown_[i] = label_[i];
            valueAsShown_[i] = value_[i];
            const int first = static_cast<int>(2 * i + 1);
            if (there && editable_)
                window_.enable(first, first + 1);
            else
                window_.disable(first, first + 1);
        }
        if (lines_.empty()) {
            place_ = "No details";
        } else {
            const std::size_t last = std::min(top_ + kShown, lines_.size());
            place_ = "Lines " + rt::decimal(static_cast<long long>(top_ + 1)) + " to " +
                     rt::decimal(static_cast<long long>(last)) + " of " +
                     rt::decimal(static_cast<long long>(lines_.size()));
        }
    }

    // What was edited on the page back into the lines; a text left as shown
    // keeps the line's own, whole and as stored.
    void keep() {
        for (std::size_t i = 0; i < kShown && top_ + i < lines_.size(); ++i) {
            rt::DetailLine& l = lines_[top_ + i];
            if (!(label_[i] == labelAsShown_[i])) l.label = label_[i].trimmed();
            if (!(value_[i] == valueAsShown_[i])) l.value = value_[i].trimmed();
        }
    }

    std::vector<rt::DetailLine> lines_;
    const bool editable_;
    std::size_t top_ = 0;
    rt::Window window_;
    rt::Fixed<64> label_[kShown], labelAsShown_[kShown];
    rt::Fixed<4000> value_[kShown], valueAsShown_[kShown];
    rt::Fixed<30> place_;
};

}  // namespace

void UpdateDetails(bool editable) {
    DetailsWindow w(editable);
    w.run();
}
