// Lines laid out by cells: columns cut and padded by cells, a wide character
// never split at a column's edge or by a text written over half of it, the
// combining marks with their letter, and controls printed as glyphs.
#include "runtime/print/cell_line.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/text/unicode.h"

namespace rt {
namespace {

// A case lists its put calls and the text the line must then hold. The arguments are the first
// cell, the text, the cells it may take, and a flag that blanks the cells it leaves over.
TEST(CellLine, ColumnsAreCutAndPaddedByCells) {
    struct Case {
        const char* what;
        std::size_t width;
        std::function<void(CellLine&)> fill;
        std::u32string line;
    } cases[] = {
        {"cut at the column", 10, [](CellLine& l) { l.put(0, U"abcdef", 4); }, U"abcd"},
        {"a wide character at a column's edge leaves a blank", 10,
         [](CellLine& l) {
             // The a takes cell 0 and 北 cells 1 and 2. 京 would need cells 3 and 4 but the column
             // ends at 3, so cell 3 stays blank and the bar still lands in cell 4.
             l.put(0, U"a北京", 4, true);
             l.put(4, U"|", 1);
         },
         U"a北 |"},
        {"two wide characters fill their column", 10,
         [](CellLine& l) {
             l.put(0, U"北京贸易", 4, true);
             l.put(4, U"|", 1);
         },
         U"北京|"},
        {"a wide character at the line's end is left out", 3,
         [](CellLine& l) { l.put(0, U"ab北", 5); }, U"ab"},
        {"a combining mark at the edge stays with its letter", 10,
         [](CellLine& l) {
             // The mark takes no cell of its own, so it is kept after the e in cell 3 although the
             // column is already full.
             l.put(0, U"Cafe\u0301s", 4, true);
             l.put(4, U"|", 1);
         },
         U"Cafe\u0301|"},
        {"a mark without its letter is left out", 10, [](CellLine& l) { l.put(0, U"\u0301ab", 4); },
         U"ab"},
        {"a vowel sign at the edge takes its letter with it", 10,
         [](CellLine& l) {
             // The letter and its vowel sign need two cells together and one is left, so both are
             // dropped.
             l.put(0, U"abकि", 3, true);
             l.put(3, U"|", 1);
         },
         U"ab |"},
        {"a soft hyphen, which a terminal shows, is left out", 10,
         [](CellLine& l) {
             l.put(0, U"Inter\u00ADnational", 5, true);
             l.put(5, U"|", 1);
         },
         U"Inter|"},
        {"writing over a wide character's right half blanks its left", 10,
         [](CellLine& l) {
             l.put(0, U"北京", 4);
             l.put(1, U"x", 1);
         },
         U" x京"},
        {"writing over its left half blanks its right", 10,
         [](CellLine& l) {
             // The blank padded into cell 4 is missing from the expected text, because text()
             // leaves trailing blanks out.
             l.put(0, U"北京", 4);
             l.put(2, U"yz", 3, true);
         },
         U"北yz"},
        {"padding clears what lay beneath", 10,
         [](CellLine& l) {
             l.put(0, U"abcdef", 6);
             l.put(1, U"x", 3, true);
         },
         U"ax  ef"},
        {"controls print as their glyphs", 10, [](CellLine& l) { l.put(0, U"A\f\x1b\x7f", 4); },
         U"A♀←⌂"},
        {"nothing is written beyond the line", 4, [](CellLine& l) { l.put(6, U"x", 1); }, U""},
        {"a line cleared for the next band keeps nothing of the last", 10,
         [](CellLine& l) {
             // Cell 2 holds the left half of a wide character before the clear, so the x there
             // would show any leftover.
             l.put(0, U"ab北京e\u0301", 4, true);
             l.put(4, U"北京e\u0301", 10);
             l.clear();
             l.put(2, U"x", 1);
         },
         U"  x"},
    };
    for (const Case& c : cases) {
        CellLine line(c.width);
        c.fill(line);
        EXPECT_EQ(toUtf8(line.text()), toUtf8(c.line)) << c.what;
    }
}

}  // namespace
}  // namespace rt
