// The About box: 14 x 43 in 0x70, centred. Four single rules stand down each
// side (columns 1 to 4 and 40 to 43, rows 2 to 13), the third from the
// outside in 0x4F, the others in 0x7C; the top and bottom lines join them
// with corners and tees. Row 1, columns 11 to 32, is painted 0x1B and holds
// the title from column 14. Field 1 is the "  Okay  " button at row 9, col 8.
#include "app/main_menu.h"
#include "runtime/screen/screen_decl.h"
#include "runtime/screen/window.h"

namespace {

constexpr rt::Colors5 kButtonColors{0x17, 0x47, 0x18, 0x1F, 0x4F};
constexpr std::uint8_t kFrame = 0x7C;
constexpr std::uint8_t kInnerRule = 0x4F;

constexpr rt::Element kAboutElements[] = {
    rt::text(1, 1, "┌┬┬┬───────────────────────────────────┬┬┬┐", kFrame),
    rt::area(1, 11, 1, 22, 0x1B),
    rt::text(1, 14, "K e m b a t i n !", 0x1B),
    rt::textRows(2, 13, 1, "││", kFrame),
    rt::textRows(2, 13, 3, "│", kInnerRule),
    rt::textRows(2, 13, 4, "│", kFrame),
    rt::textRows(2, 13, 40, "│", kFrame),
    rt::textRows(2, 13, 41, "│", kInnerRule),
    rt::textRows(2, 13, 42, "││", kFrame),
    rt::text(14, 1, "└┴┴┴───────────────────────────────────┴┴┴┘", kFrame),
    rt::button(9, 8, "  Okay  ", 8, kButtonColors),
};

// The keys of the box, as F1 shows them.
constexpr rt::KeyHelp kAboutKeys[] = {
    {"Enter, click", "Okay: closes the box"},
    {"F1", "this window; Esc or F1 closes it"},
};
constexpr rt::WindowDecl kAboutBox{14, 43, 0x70, kAboutElements, 0, 0, nullptr, kAboutKeys};

constexpr int kOkay = 1;

}  // namespace

void AboutBox() {
    rt::Window box(kAboutBox);
    box.show();
    box.display();
    while (box.accept() != kOkay) {
    }
}
