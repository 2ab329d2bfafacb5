// The message window: three centred lines and an Ok button. 9 x 53 in 0x70,
// placed by the screen services (centred); a frame of full blocks in 0x74,
// its bottom edge lower-half blocks.
//   rows 3 to 5     fields 1 to 3: the message lines, display-only, 0x70
//   row 7, col 24   field 4: "  &Ok  |"
// Each line stands centred in its 45 characters from column 5. The fields
// start one column earlier and are 47 wide, so that the two fixed texts
// longer than a message line show whole and centred inside the frame.
#include <array>
#include <string>
#include <string_view>

#include "app/data_files.h"
#include "app/frame.h"
#include "runtime/screen/screen_decl.h"
#include "runtime/screen/window.h"
#include "runtime/text/fixed.h"
#include "runtime/text/strings.h"
#include "runtime/text/width.h"
#include "runtime/text/wrap.h"

namespace {

constexpr rt::Colors5 kButtonColors{0x17, 0x47, 0x18, 0x1F, 0x4F};
constexpr rt::Colors3 kLineColors{0x70, 0x70, 0x70};
constexpr std::uint8_t kFrame = 0x74;

constexpr rt::Element kMessageElements[] = {
    rt::text(1, 1, "█████████████████████████████████████████████████████", kFrame),
    rt::textRows(2, 8, 1, "█", kFrame),
    rt::textRows(2, 8, 53, "█", kFrame),
    rt::text(9, 1, "█▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄█", kFrame),
    rt::display(3, 4, "s47", kLineColors),
    rt::display(4, 4, "s47", kLineColors),
    rt::display(5, 4, "s47", kLineColors),
    rt::button(7, 24, "  &Ok  |", 8, kButtonColors),
};

// The keys of the message window, as F1 shows them.
constexpr rt::KeyHelp kMessageKeys[] = {
    {"Enter, Alt+O, click", "Ok: closes the message"},
    {"F1", "this window; Esc or F1 closes it"},
};
constexpr rt::WindowDecl kMessageWindow{9, 53, 0x70, kMessageElements, 0, 0, nullptr, kMessageKeys};

constexpr std::size_t kLineWidth = 45;
constexpr std::size_t kShownWidth = 47;

// The fixed texts that are longer than a message line. A caller's line holds
// their first 45 characters; the window shows them whole.
constexpr std::string_view kLongTexts[] = {
    "is already locked.  You may retry the operation",
    "This file is too large to be read into memory.",
};

// `text` centred by cells in `cells` cells; an odd blank goes to the right.
std::string centreCells(const std::string& text, std::size_t cells) {
    std::size_t used = rt::cellsOfUtf8(text);
    std::size_t left = used < cells ? (cells - used) / 2 : 0;
    std::size_t right = used < cells ? cells - used - left : 0;
    return std::string(left, ' ') + text + std::string(right, ' ');
}

// What the window shows for one line: centred in its 45 cells, and where
// its characters take more cells than that (wide ones take two), ended at
// the last whole word that fits.
std::string shownLine(const rt::Fixed<kLineWidth>& line) {
    for (std::string_view whole : kLongTexts)
        if (line == whole.substr(0, kLineWidth)) return centreCells(std::string(whole), kShownWidth);
    std::string text = line.trimmed();
    std::size_t lead = text.find_first_not_of(' ');
    text = lead == std::string::npos ? std::string() : text.substr(lead);
    return " " + centreCells(rt::fitWords(text, kLineWidth), kLineWidth) + " ";
}

}  // namespace

void ShowMessage() {
    std::array<rt::Fixed<kShownWidth>, 3> shown;
    rt::Window window(kMessageWindow);
    for (auto& s : shown) window.bind(s);

    rt::Fixed<kLineWidth>* lines[] = {&MessageLine1, &MessageLine2, &MessageLine3};
    for (std::size_t i = 0; i < 3; ++i) {
        // What shows is laid out from the line as the caller left it, before
        // centring cuts it at 45 cells.
        shown[i] = shownLine(*lines[i]);
        *lines[i] = rt::centre(lines[i]->str(), kLineWidth);
    }

    window.show();
    window.display();
    (void)window.accept();

    MessageLine1.clear();
    MessageLine2.clear();
    MessageLine3.clear();
    window.close();
}
