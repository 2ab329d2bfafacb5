// ViewTextFile: the file PrintDestination names, on a full screen. Loading
// reads the file once, showing its progress; the first page shows as soon
// as it is read, and the user may scroll (and stop the loading with Esc)
// while the rest loads. Then the user scrolls, prints to a port, switches
// between 25 and 50 rows, or leaves.
//
// Memory stays flat whatever the file's size: loading keeps only the offset
// of every 64th line, and the list holds just the page on the screen, read
// from the file again whenever the page moves. Limits stay as they were: a
// file over 153,600 bytes gets a warning, a line over 250 characters means
// the file is no text to view.
//
// The screen in 25 rows (50 rows: the list takes the rows between, the
// bottom lines move down):
//   rows 1-22   field 1: the list of lines, 80 columns
//   row 23      field 3: the status line, or, only while a device is being
//               picked, "Print to:" and field 2, the radio group of ports
//   row 24      field 4 " 25/50 Mode ", field 5 " Print ", field 6 " Exit "
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/data_files.h"
#include "app/frame.h"
#include "reports/report_output.h"
#include "reports/reports.h"
#include "runtime/files/text_file.h"
#include "runtime/print/device.h"
#include "runtime/print/text_print.h"
#include "runtime/screen/accept.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/row_queue.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/screen_decl.h"
#include "runtime/screen/window.h"
#include "runtime/text/fixed.h"
#include "runtime/text/width.h"

namespace {

constexpr std::int64_t kLargeFile = 153600;
constexpr std::size_t kLongestLine = 250;
constexpr std::size_t kMarks = 50;
constexpr std::size_t kIndexStride = 64;
constexpr std::size_t kColumnStep = 8;

enum Field { kListField = 1, kPrintToGroup, kStatusLine, kModeButton, kPrintButton, kExitButton };

constexpr rt::Colors3 kListColors{0x70, 0x71, 0x78};
constexpr rt::Colors3 kStatusColors{0x7E, 0x07, 0x77};
constexpr rt::Colors5 kPromptColors{0x71, 0x74, 0x77, 0x7F, 0x7F};
constexpr rt::Colors5 kRadioColors{0x71, 0x7E, 0x77, 0x7E, 0x7F};
constexpr rt::Colors5 kButtonColors{0x17, 0x47, 0x18, 0x1F, 0x4F};

// The viewer screen for a display of `rows` rows.
constexpr std::array<rt::Element, 13> viewerElements(int rows) {
    const int status = rows - 2, buttons = rows - 1;
    return {{
        rt::list(1, 1, rows - 3, 80, kListColors).number(kListField),
        rt::display(status, 1, "s80", kStatusColors).number(kStatusLine),
        rt::prompt(status, 7, "Print to:", kPromptColors),
        rt::group(kRadioColors).number(kPrintToGroup),
        rt::radio(status, 17, "LPT1"),
        rt::radio(status, 27, "LPT2"),
        rt::radio(status, 37, "LPT3"),
        rt::radio(status, 47, "LPT4"),
        rt::radio(status, 57, "COM1"),
        rt::radio(status, 67, "COM2"),
        rt::button(buttons, 4, " 25/50 &Mode |", 14, kButtonColors).number(kModeButton),
        rt::button(buttons, 37, " &Print ", 8, kButtonColors).number(kPrintButton),
        rt::button(buttons, 70, " E&xit |", 8, kButtonColors).number(kExitButton).escKey(),
    }};
}
constexpr auto kViewer25 = viewerElements(25);
constexpr auto kViewer50 = viewerElements(50);
// The keys of the viewer, as F1 shows them.
constexpr rt::KeyHelp kViewerKeys[] = {
    {"Up, Down", "move a line"},
    {"PgUp, PgDn", "move a page"},
    {"Home, End", "the first or the last line"},
    {"Ctrl+Home, Ctrl+End", "the first or the last line"},
    {"Left, Right", "scroll sideways over long lines"},
    {"wheel", "scrolls three lines"},
    {"Tab, Shift+Tab", "move to the printers and the buttons"},
    {"Left, Right on Print to:", "choose the printer port"},
    {"Alt+M", "25/50 Mode: switches between 25 and 50 rows"},
    {"Alt+P", "Print: prints the text to the chosen port"},
    {"Esc, Alt+X", "leaves the viewer"},
    {"F1", "this window; Esc or F1 closes it"},
};
constexpr rt::WindowDecl kViewerScreen25{25, 80, 0x71, kViewer25, 1, 1, nullptr, kViewerKeys};
constexpr rt::WindowDecl kViewerScreen50{50, 80, 0x71, kViewer50, 1, 1, nullptr, kViewerKeys};

constexpr rt::WindowDecl kBackdropScreen{25, 80, 0x07, {}};

// Where the lines of the file start: the offset of every kIndexStride-th
// line, and how many lines there are.
class LineIndex {
  public:
    // False when the index cannot grow; error() says why.
    bool add(std::uint64_t offset) {
        if (lines_ % kIndexStride == 0) {
            try {
                marks_.push_back(offset);
            } catch (const std::bad_alloc&) {
                error_ = "Not enough memory";
                return false;
            }
        }
        ++lines_;
        return true;
    }
    std::size_t lines() const { return lines_; }
    // The offset of the indexed line at or before `line` (from 0) and that
    // line's number.
    std::uint64_t markFor(std::size_t line, std::size_t& marked) const {
        marked = line / kIndexStride * kIndexStride;
        return marks_[line / kIndexStride];
    }
    const std::string& error() const { return error_; }

  private:
    std::vector<std::uint64_t> marks_;
    std::size_t lines_ = 0;
    std::string error_;
};

// The viewer's state beyond its screen variables: the index, the reader of
// the page on the screen, the cursor line and the first line shown.
class Viewer {
  public:
    // A row holds a whole line, which takes two cells a character at most.
    Viewer() : page_(2 * rt::TextFile::kLineChars) {}

    rt::RowQueue& page() { return page_; }
    LineIndex& index() { return index_; }
    rt::TextFile& reader() { return reader_; }
    std::size_t widest = 0;  // cells of the widest line read

    void attach(rt::Window& w) {
        window_ = &w;
        rows_ = static_cast<std::size_t>(w.list(kListField).rows());
        fill();
    }

    // A line as the list shows it: a report's form feeds end its pages on
    // paper. Before or after the text of a line (a card after the feed that
    // ends the card before it) they take no cell, so that the text stands in
    // its columns; between two texts a feed is a blank.
    static std::string shown(std::string_view line) {
        std::size_t from = line.find_first_not_of('\f');
        if (from == std::string_view::npos) return {};
        line = line.substr(from, line.find_last_not_of('\f') + 1 - from);
        std::string row(line);
        for (char& c : row)
            if (c == '\f') c = ' ';
        return rt::lineToScreen(row);
    }

    // The cells a line takes on the screen: a wide character two, a
    // combining mark none. A line of ASCII takes one a byte.
    static std::size_t cells(const rt::TextFile& file) {
        const std::string& line = file.line();
        bool ascii = std::all_of(line.begin(), line.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        return ascii ? line.size() : rt::cellsOfUtf8(shown(line));
    }

    // Reads the page from the file into the list.
    void fill() {
        page_.clear();
        std::size_t lines = index_.lines();
        if (cursor_ >= lines) cursor_ = lines ? lines - 1 : 0;
        if (cursor_ < top_) top_ = cursor_;
        if (cursor_ >= top_ + rows_) top_ = cursor_ - rows_ + 1;
        if (lines > rows_ && top_ > lines - rows_) top_ = lines - rows_;
        if (lines == 0) top_ = 0;
        if (lines > 0) {
            std::size_t at;
            if (reader_.seek(index_.markFor(top_, at))) {
                for (; at < top_ && reader_.next(); ++at) {
                }
                for (std::size_t n = 0; at + n < lines && n < rows_ && reader_.next(); ++n)
                    (void)page_.append(shown(reader_.line()));
            }
        }
        rt::ListField& l = window_->list(kListField);
        l.setTop(1);
        l.setHighlight(lines ? cursor_ - top_ + 1 : 0);
        l.setFirstColumn(column_);
        window_->display(kListField);
    }

    // A key that ended a wait on the list moves the cursor or the columns.
    void key(int code) {
        std::size_t lines = index_.lines();
        std::size_t last = lines ? lines - 1 : 0;
        std::size_t pageStep = rows_ > 1 ? rows_ - 1 : 1;
        rt::ListField& l = window_->list(kListField);
        switch (code) {
            case rt::kUpKey:
                cursor_ = cursor_ ? cursor_ - 1 : 0;
                break;
            case rt::kDownKey:
                cursor_ = std::min(cursor_ + 1, last);
                break;
            case rt::kPgUpKey:
                cursor_ -= std::min(cursor_, pageStep);
                top_ -= std::min(top_, pageStep);
                break;
            case rt::kPgDnKey:
                cursor_ = std::min(cursor_ + pageStep, last);
                top_ += pageStep;
                break;
            case rt::kHomeKey:
            case rt::kCtrlHomeKey:
            case rt::kCtrlPgUpKey:
                cursor_ = 0;
                break;
            case rt::kEndKey:
            case rt::kCtrlEndKey:
            case rt::kCtrlPgDnKey:
                cursor_ = last;
                break;
            case rt::kMouseWheelUpKey:
                cursor_ -= std::min<std::size_t>(cursor_, 3);
                break;
            case rt::kMouseWheelDownKey:
                cursor_ = std::min(cursor_ + 3, last);
                break;
            case rt::kLeftKey:
                column_ -= std::min(column_, kColumnStep);
                break;
            case rt::kRightKey:
                // Far enough to show the end of the widest line, no further.
                if (widest > static_cast<std::size_t>(l.cols()))
                    column_ = std::min(column_ + kColumnStep,
                                       widest - static_cast<std::size_t>(l.cols()));
                break;
            case rt::kMouseLeftKey:
            case rt::kMouseDoubleKey:
                if (l.clickedEntry()) cursor_ = top_ + l.clickedEntry() - 1;
                break;
            default:
                return;
        }
        fill();
    }

  private:
    rt::Window* window_ = nullptr;
    rt::RowQueue page_;
    LineIndex index_;
    rt::TextFile reader_;
    std::size_t rows_ = 0, top_ = 0, cursor_ = 0, column_ = 0;
};

void showLines(std::string_view l1, std::string_view l2, std::string_view l3) {
    MessageLine1 = l1;
    MessageLine2 = l2;
    MessageLine3 = l3;
    ShowMessage();
}

}  // namespace

void ViewTextFile() {
    // 1. Start.
    rt::Fixed<4> printDevice;
    rt::Fixed<80> statusLine;
    int tickCounter = 0;
    int savedRows = 0, savedCols = 0;
    bool firstPage = false;
    rt::TextFile file;
    Viewer viewer;

    rt::Window backdrop(kBackdropScreen);
    std::unique_ptr<rt::Window> screen;
    auto openScreen = [&](int rows) {
        screen = std::make_unique<rt::Window>(rows == 50 ? kViewerScreen50 : kViewerScreen25);
        screen->bind(viewer.page());
        screen->bind(printDevice);
        screen->bind(statusLine);
    };
    openScreen(rt::screenRows());

    // 10. Finish: the file closes with its reader; the display gets back the
    // rows it had on entry before the screens close.
    struct Finish {
        int& rows;
        int& cols;
        std::unique_ptr<rt::Window>& screen;
        ~Finish() {
            if (rows != 0 && (rt::screenRows() != rows || rt::screenCols() != cols)) {
                if (screen) screen->close();
                rt::setScreenRows(rows);
                rt::clearScreen();
            }
            screen.reset();
        }
    } finish{savedRows, savedCols, screen};

    // 2. Nothing to show.
    if (PrintDestination.blank()) return;

    // 3. Open the file.
    (void)file.open(PrintDestination.str());
    if (ReportError("Cannot Locate Selected File")) return;
    (void)viewer.reader().open(PrintDestination.str());

    // 4. The large-file warning.
    if (file.size() > kLargeFile)
        showLines("This is a large file and may take a while",
                  "to load.  You may press the Esc key", "while the file is loading to exit.");

    // 5. Show the screen.
    const bool canSwitch = rt::displayQuery() == 'Z';
    if (canSwitch) backdrop.show();
    savedRows = rt::screenRows();
    savedCols = rt::screenCols();
    screen->show();
    if (!canSwitch) screen->disable(kModeButton);
    screen->disable(kPrintToGroup);
    viewer.attach(*screen);
    firstPage = true;

    // 6. Loading.
    (void)file.rewind();
    while (file.next()) {
        if (file.characters() > kLongestLine) {
            showLines("The line length is greater than 250.",
                      "The selected file is not an ASCII file.",
                      "No view on this file is available.");
            return;
        }
        if (file.offset() % 100 == 0) {
            ++tickCounter;
            std::string marks;
            for (int i = 0; i < tickCounter; ++i) marks += "•";
            statusLine = " Reading File: " + marks;
            if (tickCounter >= static_cast<int>(kMarks)) {
                tickCounter = 1;
                statusLine = " Reading File:";
            }
            screen->display(kStatusLine);
        }
        if (!viewer.index().add(file.offset())) {
            showLines("Error: " + viewer.index().error(),
                      "This file is too large to be read into memory.",
                      "The entire file will not be displayed.");
            break;
        }
        viewer.widest = std::max(viewer.widest, Viewer::cells(file));
        if (firstPage &&
            viewer.index().lines() == static_cast<std::size_t>(screen->list(kListField).rows())) {
            firstPage = false;
            viewer.fill();
        }
        bool stop = false;
        while (rt::keyWaiting()) {
            screen->select(kListField);
            if (screen->accept() == kListField) viewer.key(rt::keyCode());
            if (rt::keyCode() == rt::kEscKey) {
                stop = true;
                break;
            }
        }
        if (stop) break;
    }

    // 7. Viewing.
    auto viewing = [&] {
        statusLine = "Viewing: " + PrintDestination.str();
        viewer.fill();
        screen->display();
        printDevice.clear();
    };
    viewing();
    screen->select(kListField);
    for (;;) {
        int field = screen->accept();
        switch (field) {
            case kListField:
                viewer.key(rt::keyCode());
                break;

            case kPrintToGroup:
                screen->setEscButton(kExitButton);
                screen->disable(kPrintToGroup);
                screen->enable(kStatusLine);
                statusLine = "Viewing: " + PrintDestination.str();
                screen->display();
                if (rt::keyCode() == rt::kEscKey) {
                    screen->select(kExitButton);
                    printDevice.clear();
                } else {
                    screen->select(kPrintButton);
                    rt::pressKey(rt::kEnterKey);
                }
                break;

            case kModeButton: {
                // 8. Switching the line mode.
                const int rows = rt::screenRows() == 25 ? 50 : 25;
                screen->close();
                screen.reset();
                rt::setScreenRows(rows);
                rt::clearScreen();
                openScreen(rt::screenRows());
                screen->show();
                screen->disable(kPrintToGroup);
                if (!canSwitch) screen->disable(kModeButton);
                viewer.attach(*screen);
                rt::placeCursor(screen->fieldRow(kModeButton), screen->fieldCol(kModeButton));
                statusLine = "Viewing: " + PrintDestination.str();
                screen->display();
                printDevice.clear();
                screen->select(kListField);  // the keys scroll the list again
                break;
            }

            case kPrintButton: {
                // 9. Printing.
                if (printDevice.blank()) {
                    // Row 23 shows the group alone while a device is picked.
                    statusLine.clear();
                    screen->disable(kStatusLine);
                    screen->enable(kPrintToGroup);
                    screen->select(kPrintToGroup);
                    // Esc in the group gives up the printing, not the viewer.
                    screen->setEscButton(0);
                    screen->display();
                    break;
                }
                const std::string device = printDevice.trimmed();
                if (rt::printerStatus(device) == 0) {
                    showLines(device + " is not ready.",
                              "Be sure the Printer is online and attached to",
                              "the specified device and try again.");
                    printDevice.clear();
                    break;
                }
                statusLine = "Printing: " + PrintDestination.str();
                screen->display(kStatusLine);
                rt::LinePrinter printer;
                // A device or command that does not take output: the status
                // line says how far the printing has come, and Esc stops it.
                bool stopped = false;
                std::size_t n = 0;
                const std::size_t total = viewer.index().lines();
                printer.setWaitHook(StopOnEsc(stopped, [&] {
                    statusLine = "Printing: " + PrintDestination.trimmed() + "  line " +
                                 std::to_string(n) + " of " + std::to_string(total) +
                                 ", waiting for " + device + " (Esc stops)";
                    screen->display(kStatusLine);
                }));
                rt::Status s = printer.open(device);
                rt::TextFile& lines = viewer.reader();
                if (s) s = lines.rewind();
                for (; s && n < total; ++n) {
                    if (!lines.next()) break;
                    s = printer.printLine(rt::lineToScreen(lines.line()));
                    if (s && rt::keyWaiting()) {
                        (void)screen->accept();
                        if (rt::keyCode() == rt::kEscKey) break;
                    }
                }
                if (rt::Status c = printer.close(); s && !c) s = c;
                if (!s && !stopped) {
                    // A device that fails says so; the viewer goes on.
                    showWrapped(device + " could not be printed to:", s.text);
                }
                viewing();
                screen->select(kPrintButton);
                break;
            }

            case kExitButton:
                return;

            default:
                break;
        }
    }
}
