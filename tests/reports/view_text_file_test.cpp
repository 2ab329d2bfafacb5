// ViewTextFile: the limits (153,600 bytes, 250 characters), the empty file,
// the progress marks, Esc while loading, scrolling (Left and Right too),
// printing to a port (cut at 80 columns, 58 lines a page), a device that is
// not ready, and the 25/50 mode.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/data_files.h"
#include "reports/reports.h"
#include "runtime/screen/screen.h"
#include "tests/reports/reports_fixture.h"
#include "tests/support/temp_dir.h"

namespace kemtest {
namespace {

using ViewTextFileTest = ReportsTest;

// Lines "line 001 ..." of `width` characters, each ended by a line feed.
std::string numberedLines(int n, int width) {
    std::string out;
    for (int i = 1; i <= n; ++i) {
        char head[24];
        std::snprintf(head, sizeof head, "line %03d ", i);
        std::string line = head;
        while (line.size() < static_cast<std::size_t>(width))
            line += static_cast<char>('a' + line.size() % 26);
        out += line.substr(0, width) + "\n";
    }
    return out;
}

void view(const std::string& name) {
    PrintDestination = name;
    ViewTextFile();
}

TEST_F(ViewTextFileTest, ALargeFileIsWarnedAboutAboveItsLimit) {
    struct Case {
        std::size_t bytes;
        bool warned;
    } cases[] = {{153600, false}, {153601, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::string text = numberedLines(1536, 99);  // 100 bytes a line
        if (c.bytes > text.size()) text += "x";
        ASSERT_EQ(text.size(), c.bytes);
        writeFile("big.txt", text);
        if (c.warned)
            term()
                .expectContains("This is a large file and may take a while")
                .expectContains("to load.  You may press the Esc key")
                .expectContains("while the file is loading to exit.")
                .key(rt::kEnterKey);
        idles(1537).expectRowContains(kStatusRow, "Viewing: big.txt").key(rt::kEscKey);
        view("big.txt");
        term().finish();
    }
}

TEST_F(ViewTextFileTest, ALineOfMoreThan250CharactersAbandonsTheView) {
    // Box-drawing characters: three bytes each, counted as one.
    std::string rule250, rule251;
    for (int i = 0; i < 250; ++i) rule250 += "─";
    rule251 = rule250 + "─";
    writeFile("ok.txt", "first\n" + rule250 + "\nlast\n");
    writeFile("wide.txt", numberedLines(30, 20) + rule251 + "\nlast\n");

    // 250 characters are viewed; Right shows what lies beyond column 80, as
    // far as the end of the widest line and no further.
    idles(3)
        .expect(1, 0, std::string(rule250, 0, 80 * 3))
        .key(rt::kRightKey)
        .expect(0, 0, std::string(80, ' '));
    for (int i = 0; i < 30; ++i) term().key(rt::kRightKey);
    term().expect(1, 72, std::string(rule250, 0, 8 * 3)).key(rt::kEscKey);
    view("ok.txt");

    idles(31)
        .expectContains("The line length is greater than 250.")
        .expectContains("The selected file is not an ASCII file.")
        .expectContains("No view on this file is available.")
        .key(rt::kEnterKey);
    view("wide.txt");
    term().finish();
}

TEST_F(ViewTextFileTest, AnEmptyFileOpensAnEmptyList) {
    writeFile("empty.txt", "");
    term()
        .expect(kStatusRow, 0, "Viewing: empty.txt")
        .expect(0, 0, std::string(80, ' '))
        .key(rt::kDownKey)
        .key(rt::kEscKey);
    view("empty.txt");
    term().finish();
}

// A page or card after a form feed starts in the first column, as on paper;
// a feed between two texts of one line is a blank.
TEST_F(ViewTextFileTest, FormFeedsEndingPagesTakeNoColumn) {
    writeFile("paged.txt", "page one\n\fpage two\n\f\fthree\ffour\f\n\f");
    idles(4)
        .expectRowContains(kStatusRow, "Viewing: paged.txt")
        .expect(0, 0, "page one ")
        .expect(1, 0, "page two ")
        .expect(2, 0, "three four ")
        .expect(3, 0, std::string(20, ' '))
        .expectAbsent("♀")
        .key(rt::kEscKey);
    view("paged.txt");
    term().finish();
}

// A UTF-8 report shows by cells: a wide character takes two cells and is
// never split at the right edge (a blank takes the half cell), a combining
// mark stays with its letter in the last column, a line that is no UTF-8
// still shows as PC glyphs; Right scrolls by cells as far as the widest line
// goes, and printing cuts each line at 80 cells.
TEST_F(ViewTextFileTest, WideAndCombiningCharactersKeepTheirCellsAtTheEdges) {
    auto wide = [](int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += "北";
        return out;
    };
    const std::string marked = std::string(79, 'x') + "q\u0301";
    writeFile("utf8.txt",
              "a" + wide(44) + "\n" + marked + "\nM\x81ller \xB3\n北abc\n" + wide(127) + "END\n");
    setEnv("KEMBATIN_LPT1", dir().file("lpt1.out"));
    idles(6)
        .expect(0, 0, "a" + wide(39))
        .expect(0, 79, " ")
        .expect(1, 79, "q\u0301")
        .expect(2, 0, "Müller │")
        .expect(3, 0, "北abc")
        .key(rt::kRightKey)
        // Eight cells to the right: the wide character cut by the left edge
        // leaves a blank in its right half.
        .expect(0, 0, " " + wide(39))
        .expect(0, 79, " ")
        .expect(1, 71, "q\u0301")
        .key(rt::kEndKey);
    // As far as the end of the widest line, 257 cells, and no further.
    for (int i = 0; i < 24; ++i) term().key(rt::kRightKey);
    term()
        .expect(4, 0, " " + wide(38) + "END")
        .key(rt::altKey('P'))
        .key(rt::kRightKey)
        .key(rt::kEnterKey);
    idles(6).expectRowContains(kStatusRow, "Viewing: utf8.txt").key(rt::kEscKey);
    view("utf8.txt");
    term().finish();
    EXPECT_EQ(readFile("lpt1.out"),
              "a" + wide(39) + "\n" + marked + "\nMüller │\n北abc\n" + wide(40) + "\n\f");
}

TEST_F(ViewTextFileTest, NothingToShowOrAFileThatCannotBeOpened) {
    PrintDestination.clear();
    ViewTextFile();  // returns at once: the empty script has no step to take
    term().finish();

    term()
        .expectContains("Cannot Locate Selected File")
        .expectContains("missing.txt")
        .key(rt::kEnterKey);
    view("missing.txt");
    term().finish();
}

TEST_F(ViewTextFileTest, ProgressMarksGrowWithLinesStartingAtAHundredBytes) {
    // Lines of 100 bytes: every line starts at a multiple of 100.
    writeFile("marks.txt", numberedLines(5, 99));
    term()
        .expectRowContains(kStatusRow, " Reading File: •")
        .expectAbsent("••")
        .key(rt::kDownKey);  // taken after the first line
    idles(2).expectRowContains(kStatusRow, " Reading File: •••").key(rt::kDownKey);
    idles(5).expectRowContains(kStatusRow, "Viewing: marks.txt").key(rt::kEscKey);
    view("marks.txt");
    term().finish();
}

TEST_F(ViewTextFileTest, EscWhileLoadingKeepsTheLinesReadAndPrintsOnlyThose) {
    writeFile("long.txt", numberedLines(200, 30));
    setEnv("KEMBATIN_LPT1", dir().file("lpt1.out"));
    idles(3)
        .key(rt::kEscKey)
        .expect(3, 0, "line 004")
        .expect(4, 0, "        ")
        .expectRowContains(kStatusRow, "Viewing: long.txt")
        // Print with no device: row 23 turns into the "Print to:" group.
        .key(rt::altKey('P'))
        .expect(kStatusRow, 6, "Print to:")
        .expect(kStatusRow, 16, "( ) LPT1")
        .key(rt::kRightKey)  // the first arrow chooses LPT1
        .key(rt::kEnterKey);
    idles(4).expectRowContains(kStatusRow, "Viewing: long.txt").key(rt::kEscKey);
    view("long.txt");
    term().finish();
    EXPECT_EQ(readFile("lpt1.out"), numberedLines(4, 30) + "\f");
}

TEST_F(ViewTextFileTest, PrintingCutsAt80ColumnsWith58LinesAPage) {
    writeFile("wide.txt", numberedLines(130, 120));
    setEnv("KEMBATIN_COM2", dir().file("com2.out"));
    idles(130).key(rt::altKey('P'));
    for (int i = 0; i < 6; ++i) term().key(rt::kRightKey);  // LPT1 ... COM2
    term().expect(kStatusRow, 66, "(\u2022) COM2").key(rt::kEnterKey);
    idles(130).expectRowContains(kStatusRow, "Viewing: wide.txt").key(rt::kEscKey);
    view("wide.txt");
    term().finish();

    auto pages = pagesOf(readFile("com2.out"));
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].size(), 58u);
    EXPECT_EQ(pages[1].size(), 58u);
    EXPECT_EQ(pages[2].size(), 14u);
    EXPECT_EQ(pages[0][0], numberedLines(1, 120).substr(0, 80));
    EXPECT_EQ(pages[2][13], numberedLines(130, 120).substr(129 * 121, 80));
}

// The form feeds of a printed report go to the printer as form feeds, never
// as the glyph that shows them; two in a row leave an empty page.
TEST_F(ViewTextFileTest, PrintingSendsTheFormFeedsOfTheText) {
    writeFile("paged.txt", "page one\n\fpage two\n\f\fpage four\f\n");
    setEnv("KEMBATIN_LPT1", dir().file("lpt1.out"));
    idles(5).key(rt::altKey('P')).key(rt::kRightKey).key(rt::kEnterKey);
    idles(5).expectRowContains(kStatusRow, "Viewing: paged.txt").key(rt::kEscKey);
    view("paged.txt");
    term().finish();
    EXPECT_EQ(readFile("lpt1.out"), "page one\n\fpage two\n\f\fpage four\n\f");
}

// A port whose command takes no output: the status line says how far the
// printing has come and that Esc stops it; Esc stops it at once and is not
// seen again by the viewer, which stays.
TEST_F(ViewTextFileTest, EscStopsAPrintingThatWaitsForItsPort) {
    writeFile("stall.txt", "one\ntwo\nthree\n");
    setEnv("KEMBATIN_LPT1", "|sleep 30");
    idles(3).key(rt::altKey('P')).key(rt::kRightKey).key(rt::kEnterKey);
    idles(3 + 8)
        .expectRowContains(kStatusRow, "line 3 of 3, waiting for LPT1 (Esc stops)")
        .key(rt::kEscKey)
        .expectRowContains(kStatusRow, "Viewing: stall.txt")
        .expectAbsent("could not be printed")
        .key(rt::kEscKey);
    const auto start = std::chrono::steady_clock::now();
    view("stall.txt");
    term().finish();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1800));
}

// A port that fails says why first, broken between words over two lines.
TEST_F(ViewTextFileTest, APrintFailureSaysItsCauseBetweenWords) {
    writeFile("short.txt", "one\ntwo\n");
    setEnv("KEMBATIN_COM1",
           "|cat >/dev/null; echo lp: the printer or class does not exist >&2; exit 3");
    std::string seen;
    idles(2).key(rt::altKey('P'));
    for (int i = 0; i < 5; ++i) term().key(rt::kRightKey);  // LPT1 ... COM1
    term()
        .expect(kStatusRow, 56, "(\u2022) COM1")
        .key(rt::kEnterKey);
    idles(4)
        .call([&](const rt::ScriptedTerminal& t) { seen = messageLines(t); })
        .key(rt::kEnterKey)
        .expectRowContains(kStatusRow, "Viewing: short.txt")
        .key(rt::kEscKey);
    view("short.txt");
    term().finish();
    EXPECT_EQ(seen,
              "COM1 could not be printed to: / the command failed with exit code 3: lp: the / "
              "printer or class does not exist - COM1 (|cat");
}

TEST_F(ViewTextFileTest, ADeviceThatIsNotReadyIsAskedForAgain) {
    writeFile("short.txt", "one\ntwo\n");
    setEnv("KEMBATIN_LPT2", "/kem-no-such-dir/lpt2.out");
    idles(2)
        .key(rt::altKey('P'))
        .keys({rt::kRightKey, rt::kRightKey, rt::kEnterKey})
        .expectContains("LPT2 is not ready.")
        .expectContains("Be sure the Printer is online and attached to")
        .expectContains("the specified device and try again.")
        .key(rt::kEnterKey)
        .expectRowContains(kStatusRow, "Viewing: short.txt")
        .key(rt::altKey('P'))
        .expect(kStatusRow, 6, "Print to:")
        // Esc in the group gives up printing; the viewer stays.
        .key(rt::kEscKey)
        .expectRowContains(kStatusRow, "Viewing: short.txt")
        .key(rt::kEscKey);
    view("short.txt");
    term().finish();
}

TEST_F(ViewTextFileTest, ScrollingMovesTheHighlightAndThePage) {
    writeFile("list.txt", numberedLines(100, 20));
    idles(100)
        .expectAttr(0, 0, 0x71)
        .key(rt::kPgDnKey)
        .expect(0, 0, "line 022")
        .expectAttr(0, 0, 0x71)
        .expectAttr(1, 0, 0x70)
        .key(rt::kCtrlEndKey)
        .expect(21, 0, "line 100")
        .expect(0, 0, "line 079")
        .key(rt::kUpKey)
        .expectAttr(20, 0, 0x71)
        .key(rt::kHomeKey)
        .expect(0, 0, "line 001")
        .click(5, 3)
        .expectAttr(5, 0, 0x71)
        .key(rt::kEscKey);
    view("list.txt");
    term().finish();
}

TEST_F(ViewTextFileTest, TheScreenIsLightBlueOnLightGreyAroundItsControls) {
    writeFile("short.txt", "one line\n");
    idles(1)
        .expectAttr(kButtonRow, 0, 3, 0x71)
        .expectAttr(kButtonRow, 20, 10, 0x71)
        .expectAttr(kButtonRow, 78, 2, 0x71)
        .key(rt::kEscKey);
    view("short.txt");
    term().finish();
}

TEST_F(ViewTextFileTest, TheModeSwitchIsOfferedOnlyWhenFiftyRowsCanShow) {
    writeFile("list.txt", numberedLines(100, 20));
    // 25 rows only: the button is disabled.
    idles(100).expectAttr(kButtonRow, 4, 0x18).key(rt::altKey('M')).key(rt::kEscKey);
    view("list.txt");
    term().finish();

    // A tall terminal: 50 rows use 47 for the list, and leaving brings 25 back.
    useTallTerminal();
    idles(100)
        .expectAttr(kButtonRow, 4, 0x17)
        .key(rt::altKey('M'))
        .expect(46, 0, "line 047")
        .expectRowContains(47, "Viewing: list.txt")
        .expect(48, 3, " 25/50 Mode ")
        .key(rt::kPgDnKey)
        .expect(0, 0, "line 047")
        .key(rt::altKey('M'))
        .expect(21, 0, "line 068")
        .key(rt::altKey('M'))
        .key(rt::kEscKey);
    view("list.txt");
    term().finish();
    EXPECT_EQ(rt::screenRows(), 25);
}

}  // namespace
}  // namespace kemtest
