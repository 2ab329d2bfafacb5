/*
 * Checks how a banded report is laid out on pages, and how text is wrapped for its text boxes. A
 * layout lists bands of items; a Report ties it to variables, is opened on a sink or a file name,
 * and prints a band by its number, adding page headers, footers and form feeds by itself. The
 * tests collect the output in a string through MemorySink and compare it with pages worked out by
 * hand. Printing needs a successful open(), and the last page is completed by close().
 */
#include "runtime/print/report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/text/unicode.h"
#include "tests/print/print_fixture.h"

namespace {

using kemtest::MemorySink;
using rt::Fixed;
using rt::Report;
using rt::ReportBand;
using rt::ReportItem;
using rt::ReportLayout;

// A small page: 10 lines, a 2-line header, a 3-line detail, a 1-line footer.
// Between header and footer there is room for 2 details (lines 3 to 8).
enum { kName = 1, kNumber };
constexpr ReportItem kHeader[] = {rt::textAt(1, 1, "Name"), rt::textAt(2, 1, "====")};
// Row and column count from 1 within the band. The name is limited to 6 cells; the number starts
// at column 3, after two blanks. The band is 3 lines high but fills only two, so each detail ends
// with a blank line.
constexpr ReportItem kDetail[] = {rt::varAt(1, 1, kName, 6), rt::varAt(2, 3, kNumber)};
constexpr ReportItem kFooter[] = {rt::textAt(1, 5, "-- foot --")};
// print() takes a band's position in this list, counted from 1, so the detail here is band 2.
constexpr ReportBand kBands[] = {
    {ReportBand::kPageHeader, 2, kHeader},
    {ReportBand::kDetail, 3, kDetail},
    {ReportBand::kPageFooter, 1, kFooter},
};
constexpr ReportLayout kSmall{10, 20, kBands};

TEST(Report, PagesCarryHeaderFooterAndFormFeed) {
    std::string out;
    Fixed<10> name;
    long number = 0;
    // The order of the variables gives their numbers, matching kName = 1 and kNumber = 2. The
    // report reads them at each print(), which is why the loop can simply assign new values.
    Report report(kSmall, {name, number});
    ASSERT_TRUE(report.open(std::make_unique<MemorySink>(&out)).ok());
    for (int i = 1; i <= 3; ++i) {
        name = "row" + std::to_string(i);
        number = i * 100;
        ASSERT_TRUE(report.print(2).ok());
    }
    EXPECT_EQ(report.page(), 2);
    EXPECT_EQ(report.line(), 5);
    ASSERT_TRUE(report.close().ok());

    const std::string head = "Name\n====\n";
    const std::string foot = "    -- foot --\n\f";
    auto detail = [](int i) {
        return "row" + std::to_string(i) + "\n  " + std::to_string(i * 100) + "\n\n";
    };
    // Page 1: header, two details, one blank line so the footer stands on
    // line 10. Page 2: the detail that did not fit, then blank lines.
    std::string expected =
        head + detail(1) + detail(2) + "\n" + foot + head + detail(3) + "\n\n\n\n" + foot;
    EXPECT_EQ(out, expected);
}

TEST(Report, CountersFollowTheCompanyListPaging) {
    // 59 lines, a 4-line heading, a title line, 6-line records, no footer:
    // page 1 holds the title and 9 records exactly, later pages 9 records.
    static constexpr ReportItem title[] = {rt::textAt(1, 1, "title")};
    static constexpr ReportItem heading[] = {rt::textAt(2, 1, "Company Name")};
    static constexpr ReportItem block[] = {rt::textAt(1, 1, "record")};
    static constexpr ReportBand bands[] = {{ReportBand::kDetail, 1, title},
                                           {ReportBand::kPageHeader, 4, heading},
                                           {ReportBand::kDetail, 6, block}};
    const ReportLayout layout{59, 132, bands};
    std::string out;
    Report report(layout, {});
    ASSERT_TRUE(report.open(std::make_unique<MemorySink>(&out)).ok());
    ASSERT_TRUE(report.print(1).ok());
    EXPECT_EQ(report.page(), 1);
    EXPECT_EQ(report.line(), 5);
    struct Step {
        int record, page, line;
    };
    // Record 9 ends on 5 + 9 * 6 = 59, exactly the last line. Record 10 opens page 2 and ends on 4
    // + 6 = 10. Record 18 ends on 58, and one line is too few for record 19, which opens page 3.
    // The record numbers must rise, as the loop only prints what is still lacking.
    const std::vector<Step> steps = {{9, 1, 59}, {10, 2, 10}, {18, 2, 58}, {19, 3, 10}};
    int printed = 0;
    for (const Step& s : steps) {
        while (printed < s.record) {
            ASSERT_TRUE(report.print(3).ok());
            ++printed;
        }
        EXPECT_EQ(report.page(), s.page) << "after record " << s.record;
        EXPECT_EQ(report.line(), s.line) << "after record " << s.record;
    }
    ASSERT_TRUE(report.close().ok());
    auto count = [&](std::string_view what) {
        std::size_t n = 0;
        for (auto at = out.find(what); at != std::string::npos; at = out.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("\f"), 3u);
    EXPECT_EQ(count("Company Name"), 3u);
    EXPECT_EQ(count("record"), 19u);
    // The heading's text stands in row 2 of 4, so one empty line comes before it and two after it,
    // ahead of the title.
    EXPECT_EQ(out.substr(0, 20), "\nCompany Name\n\n\ntitl");
    EXPECT_EQ(out.back(), '\f');
}

TEST(Report, NothingPrintedGivesNoOutput) {
    std::string out;
    Fixed<10> name;
    long number = 0;
    Report report(kSmall, {name, number});
    ASSERT_TRUE(report.open(std::make_unique<MemorySink>(&out)).ok());
    // The header waits for the first band, so opening and closing alone write nothing, not even a
    // form feed.
    ASSERT_TRUE(report.close().ok());
    EXPECT_EQ(out, "");
    EXPECT_EQ(report.page(), 0);
}

TEST(Report, BandTallerThanAPageGetsAPageOfItsOwn) {
    static constexpr ReportItem tall[] = {rt::textAt(1, 1, "top"), rt::textAt(5, 1, "bottom")};
    static constexpr ReportBand bands[] = {{ReportBand::kDetail, 5, tall}};
    // The 5-line band exceeds the 3-line page. It is neither split nor refused: each print()
    // writes it whole and a form feed follows.
    const ReportLayout layout{3, 10, bands};
    std::string out;
    Report report(layout, {});
    ASSERT_TRUE(report.open(std::make_unique<MemorySink>(&out)).ok());
    ASSERT_TRUE(report.print(1).ok());
    ASSERT_TRUE(report.print(1).ok());
    ASSERT_TRUE(report.close().ok());
    EXPECT_EQ(out, "top\n\n\n\nbottom\n\ftop\n\n\n\nbottom\n\f");
}

TEST(Report, ValuesAreCutPaddedFormattedAndWrittenAsUtf8) {
    enum { kCompany = 1, kPhone, kMemo };
    static constexpr ReportItem items[] = {
        rt::varAt(1, 1, kCompany, 8),
        rt::textAt(1, 9, "|"),
        rt::varAt(2, 1, kPhone, 0, "p(###) ###-####pb"),
        rt::textBoxAt(1, 20, kMemo, 3, 10),
        rt::textAt(3, 1, "╔═╗"),
    };
    static constexpr ReportBand bands[] = {{ReportBand::kDetail, 3, items}};
    const ReportLayout layout{20, 40, bands};
    // The name is cut to 8 cells, "Müller G", not to 8 bytes, which would end sooner because ü
    // takes two bytes in UTF-8. The memo fills three rows of 10 cells: "Calls before" would take
    // 12, so "before" moves down, and the text after "noon only," is dropped.
    Fixed<30> company = "Müller Großhandel GmbH";
    Fixed<14> phone = "5551234567";
    Fixed<300> memo = "Calls before noon only, asks for the long invoice";
    std::string out;
    Report report(layout, {company, phone, memo});
    ASSERT_TRUE(report.open(std::make_unique<MemorySink>(&out)).ok());
    ASSERT_TRUE(report.print(1).ok());
    // Written as it is, the form feed would break the page. The short value is also padded to 8
    // cells, which keeps the bar in column 9.
    company = "Ab\x0C";  // a form feed in the data prints as its glyph
    phone.clear();
    memo.clear();
    ASSERT_TRUE(report.print(1).ok());
    ASSERT_TRUE(report.close().ok());
    EXPECT_EQ(out,
              "Müller G|          Calls\n"
              "(555) 123-4567     before\n"
              "╔═╗                noon only,\n"
              "Ab♀     |\n"
              "\n"
              "╔═╗\n"
              "\f");
}

// A memo's line breaks start new rows of its text box; a line break is no
// glyph there, while another control still prints as its own.
TEST(Report, ATextBoxBreaksAtTheMemosLineEnds) {
    static constexpr ReportItem items[] = {rt::textBoxAt(1, 3, 1, 3, 12)};
    static constexpr ReportBand bands[] = {{ReportBand::kDetail, 3, items}};
    const ReportLayout layout{20, 40, bands};
    // "Country:♀ Poland" would take 16 cells in a box of 12, so Poland wraps to the third row.
    Fixed<300> memo = "Zip: 90-001\nCountry:\x0C Poland";
    std::string out;
    Report report(layout, {memo});
    ASSERT_TRUE(report.open(std::make_unique<MemorySink>(&out)).ok());
    ASSERT_TRUE(report.print(1).ok());
    ASSERT_TRUE(report.close().ok());
    EXPECT_EQ(out, "  Zip: 90-001\n  Country:♀\n  Poland\n\f");
}

TEST(Report, LayoutFaultsAreRefusedAtOpen) {
    static constexpr ReportItem unbound[] = {rt::varAt(1, 1, 3)};
    // A box of 3 rows starting at row 2 reaches row 4, but its band has only 3 lines.
    static constexpr ReportItem outside[] = {rt::textBoxAt(2, 1, 1, 3, 10)};
    static constexpr ReportBand bandsUnbound[] = {{ReportBand::kDetail, 1, unbound}};
    static constexpr ReportBand bandsOutside[] = {{ReportBand::kDetail, 3, outside}};
    Fixed<5> a;
    struct Case {
        const char* what;
        ReportLayout layout;
        const char* text;
    } cases[] = {
        {"unbound variable", {10, 10, bandsUnbound}, "not bound"},
        {"text box below its band", {10, 10, bandsOutside}, "outside band 1"},
        {"no room on the page", {2, 10, kBands}, "no room"},
    };
    // The last layout has 2 lines, while its header and footer alone need 3. It also uses a second
    // variable that is not bound here, yet the message has to mention the missing room.
    for (const Case& c : cases) {
        std::string out;
        Report report(c.layout, {a});
        rt::Status s = report.open(std::make_unique<MemorySink>(&out));
        EXPECT_FALSE(s.ok()) << c.what;
        EXPECT_NE(s.text.find(c.text), std::string::npos) << c.what << ": " << s.text;
        EXPECT_FALSE(report.isOpen()) << c.what;
    }
    Report report(kSmall, {a, a});
    EXPECT_FALSE(report.print(2).ok()) << "printing a report that is not open";
    std::string out;
    ASSERT_TRUE(report.open(std::make_unique<MemorySink>(&out)).ok());
    EXPECT_FALSE(report.print(4).ok()) << "a band the layout lacks";
}

TEST(WrapText, BreaksAtBlanksAndInsideOverlongWordsByCells) {
    // The width is in cells and rows is the most lines returned; further text is dropped. Blanks
    // at a break vanish, but leading blanks stay and count, so "  indented" in 6 cells starts with
    // "  inde". Empty lines between text are kept, those at the end are not, and a width of 0
    // gives no lines.
    struct Case {
        std::u32string text;
        int width, rows;
        std::vector<std::u32string> lines;
    } cases[] = {
        {U"the quick brown fox", 10, 5, {U"the quick", U"brown fox"}},
        {U"abcde fghij", 5, 5, {U"abcde", U"fghij"}},
        {U"abcdefghijkl", 5, 5, {U"abcde", U"fghij", U"kl"}},
        {U"a    b", 3, 5, {U"a", U"b"}},
        {U"  indented text", 6, 5, {U"  inde", U"nted", U"text"}},
        {U"a b c d e f", 1, 3, {U"a", U"b", U"c"}},
        {U"one\r\ntwo\nthree", 15, 5, {U"one", U"two", U"three"}},
        {U"a\n\nb", 15, 5, {U"a", U"", U"b"}},
        {U"word  \n\n", 10, 5, {U"word"}},
        {U"", 10, 5, {}},
        {U"abc", 0, 5, {}},
        // Wide characters count two cells; one that does not fit starts the
        // next line, and a box one cell wide still takes it, alone.
        {U"北京贸易 有限公司", 8, 5, {U"北京贸易", U"有限公司"}},
        {U"a北京贸易", 4, 5, {U"a北", U"京贸", U"易"}},
        {U"北京", 1, 5, {U"北", U"京"}},
        // A combining mark stays with its letter, also where a word is cut.
        {U"Cafe\u0301s", 4, 5, {U"Cafe\u0301", U"s"}},
        {U"ab \u1100\u1161x", 3, 5, {U"ab", U"\u1100\u1161x"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rt::wrapText(c.text, c.width, c.rows), c.lines)
            << rt::toUtf8(c.text) << " in " << c.width << " x " << c.rows;
    }
}

class ReportFile : public kemtest::PrintTest {};

TEST_F(ReportFile, ReleasingAnOpenReportKeepsWhatWasPrinted) {
    std::string expected;
    {
        Fixed<10> name = "kept";
        long number = 7;
        Report report(kSmall, {name, number});
        ASSERT_TRUE(report.open("out.txt").ok());
        ASSERT_TRUE(report.print(2).ok());
        // Left without close(), as a cancelled report is.
    }
    // There is no footer and no form feed: releasing the report keeps the bytes already printed
    // but does not complete the page as close() would.
    EXPECT_EQ(kemtest::readFile("out.txt"), "Name\n====\nkept\n  7\n\n");
}

}  // namespace
