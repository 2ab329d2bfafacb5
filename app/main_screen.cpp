// The main screen: 25 x 80 in 0x3E, every cell the light shade in 0x79 but
// where an element below stands.
//   row 1, col 5     the date, display-only "d1", 0x7E
//   row 2            the menu bar
//   rows 6 to 12     the name in block letters, columns 7 to 60
//   row 18, col 10   "K E M B A T I N", 0x70
//   row 20, col 5    three blanks in 0x70, then "The Intelligent choice!" in 0x7C
#include "app/main_screen.h"

#include <array>
#include <cstddef>

#include "runtime/screen/keys.h"

namespace {

// The banner, one character a cell: '#' is a cell of a letter, painted in the
// dark shade 0x5D. The row above the letters carries a lower-half block in
// 0x7D over every cell of the letters' top row, so that each letter rises
// half a cell above its body.
constexpr int kBannerTop = 6;  // the half-block row; the letters fill 7 to 12
constexpr int kBannerCol = 7;
constexpr int kBannerRows = 6;
constexpr const char* kBanner[kBannerRows] = {
    "#...#..#####..#...#..####....###...#####...###...#...#",
    "#..#...#......##.##..#...#..#...#....#......#....##..#",
    "###....####...#.#.#..####...#...#....#......#....#.#.#",
    "#.#....#......#...#..#...#..#####....#......#....#..##",
    "#..#...#......#...#..#...#..#...#....#......#....#...#",
    "#...#..#####..#...#..####...#...#....#.....###...#...#",
};
constexpr std::uint8_t kLetterColour = 0x5D;
constexpr std::uint8_t kEdgeColour = 0x7D;

// Calls `run(row, col, length)` for every run of letter cells of one row.
template <typename Run>
constexpr void forEachRun(const char* cells, Run run) {
    for (int i = 0; cells[i];) {
        if (cells[i] != '#') {
            ++i;
            continue;
        }
        int start = i;
        while (cells[i] == '#') ++i;
        run(start, i - start);
    }
}

constexpr std::size_t bannerAreas() {
    std::size_t n = 0;
    auto count = [&n](int, int) { ++n; };
    forEachRun(kBanner[0], count);  // the half-block edge
    for (const char* row : kBanner) forEachRun(row, count);
    return n;
}

constexpr std::size_t kLeading = 2;   // background, date
constexpr std::size_t kTrailing = 3;  // rows 18 and 20
constexpr std::size_t kElementCount = kLeading + bannerAreas() + kTrailing;

constexpr std::array<rt::Element, kElementCount> mainScreenElements() {
    std::array<rt::Element, kElementCount> e{};
    std::size_t n = 0;
    e[n++] = rt::area(1, 1, 25, 80, 0x79, "░");
    e[n++] = rt::display(1, 5, "d1", {0x7E, 0x7E, 0x7E});
    forEachRun(kBanner[0], [&](int col, int len) {
        e[n++] = rt::area(kBannerTop, kBannerCol + col, 1, len, kEdgeColour, "▄");
    });
    for (int r = 0; r < kBannerRows; ++r) {
        forEachRun(kBanner[r], [&](int col, int len) {
            e[n++] = rt::area(kBannerTop + 1 + r, kBannerCol + col, 1, len, kLetterColour, "▓");
        });
    }
    e[n++] = rt::text(18, 10, "K E M B A T I N", 0x70);
    e[n++] = rt::text(20, 5, "   ", 0x70);
    e[n++] = rt::text(20, 8, "The Intelligent choice!", 0x7C);
    return e;
}

constexpr auto kMainElements = mainScreenElements();

constexpr rt::MenuEntry kMainMenuEntries[] = {
    rt::heading("Main Menu"),                              // -1
    rt::item("View/Edit by &Name", rt::ctrlKey('N')),      // -2
    rt::item("View/Edit by &Catagory", rt::ctrlKey('C')),  // -3
    rt::item("View/Edit by Con&Tacts", rt::ctrlKey('T')),  // -4
    rt::separator(),                                       // -5
    rt::item("DOS Shell", rt::kDosShellKey),               // -6
    rt::heading("Reports"),                                // -7
    rt::submenu("Print \"ROLODEX\" &Cards"),               // -8
    rt::subitem("Print &One Card"),                        // -9
    rt::subitem("Print &All Cards"),                       // -10
    rt::item("Print &Reports"),                            // -11
    rt::heading("About?"),                                 // -12
    rt::heading("Exit"),                                   // -13
};

// The keys of the main screen and its menu, as F1 shows them.
constexpr rt::KeyHelp kMainKeys[] = {
    {"F10", "opens the menu bar on Main Menu"},
    {"Left, Right", "move along the bar"},
    {"Up, Down", "move in a pull-down"},
    {"Enter, letter", "chooses the entry; a submenu opens"},
    {"Esc", "closes one level of the menu"},
    {"Ctrl+N", "View/Edit by Name: the companies by name"},
    {"Ctrl+C", "View/Edit by Catagory: the companies of a category"},
    {"Ctrl+T", "View/Edit by ConTacts: the companies by contact"},
    {"F12", "DOS Shell: your shell; exit comes back"},
    {"Reports", "Print \"ROLODEX\" Cards (One, All), Print Reports"},
    {"About?, Exit", "the About box; Exit ends the program"},
    {"F1", "this window; Esc or F1 closes it"},
};

}  // namespace

const rt::WindowDecl kMainScreen{25, 80, 0x3E, kMainElements, 1, 1, nullptr, kMainKeys};

const rt::MenuDecl kMainMenuBar{
    2,
    {0x1E, 0x70, 0x38, 0x1F, 0x7E},
    {0x71, 0x07, 0x78, 0x7E, 0x0E},
    0x74,  // the frame of the pull-downs
    kMainMenuEntries,
};
