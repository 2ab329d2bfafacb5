// PrintCompanyList: every company of KEMBATIN in category order, six lines a
// company under the page heading, to the destination the user picks. A
// progress window shows the page and line reached; Esc stops the report.
// A report to a file or the screen is shown in the viewer afterwards.
//
// The layout: 59 lines a page, 132 columns. Band 1, the title line, once at
// the start; band 2, the page heading (4 lines) at the top of every page;
// band 3, a category heading the report does not print; band 4, one 6-line
// block per company. Page 1 holds 4 + 1 + 9 * 6 = 59 lines, every later page
// the heading and 9 blocks.
#include <chrono>

#include "app/data_files.h"
#include "app/frame.h"
#include "reports/report_output.h"
#include "reports/reports.h"
#include "runtime/files/driver.h"
#include "runtime/print/report.h"
#include "runtime/screen/accept.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/screen_decl.h"
#include "runtime/screen/window.h"
#include "runtime/text/clock.h"
#include "runtime/text/fixed.h"
#include "runtime/text/picture.h"
#include "runtime/text/strings.h"

namespace {

// The report's variables, in binding order.
enum Var {
    kPageCounter = 1,
    kLineCounter,
    kDeviceName,
    kPrintDate,
    kPrintTime,
    kVendorType,
    kCompanyName,
    kContact,
    kComments,
    kAddress,
    kVPhone,
    kCityLine,
};

enum Band { kTitleBand = 1, kHeadingBand, kCategoryBand, kRecordBand };

constexpr rt::ReportItem kTitle[] = {
    rt::textAt(1, 1, "         K E M B A T I N  !!                    Report Printed"),
    rt::varAt(1, 64, kPrintDate, 8, "d1"),
    rt::textAt(1, 72, " at"),
    rt::varAt(1, 76, kPrintTime, 5, "t1"),
};
constexpr rt::ReportItem kHeading[] = {
    rt::textAt(2, 1, "Company Name                   Contact"),
    rt::textAt(3, 1, "Address                        Phone"),
    rt::textAt(4, 1, "City, State Zip"),
};
constexpr rt::ReportItem kCategory[] = {
    rt::textAt(2, 1, " Category Type"),
    rt::varAt(3, 7, kVendorType, 20),
};
constexpr rt::ReportItem kRecord[] = {
    rt::varAt(1, 1, kCompanyName, 30),
    rt::varAt(1, 32, kContact, 20),
    rt::textBoxAt(1, 65, kComments, 5, 15),
    rt::varAt(2, 1, kAddress, 25),
    rt::varAt(2, 32, kVPhone, 14, "p(###) ###-####pb"),
    rt::varAt(3, 1, kCityLine, 30),
};
constexpr rt::ReportBand kBands[] = {
    {rt::ReportBand::kDetail, 1, kTitle},
    {rt::ReportBand::kPageHeader, 4, kHeading},
    {rt::ReportBand::kDetail, 3, kCategory},
    {rt::ReportBand::kDetail, 6, kRecord},
};
constexpr rt::ReportLayout kCompanyListLayout{59, 132, kBands};

// The progress window.
constexpr std::uint8_t kFrame = 0x71;
constexpr rt::Colors5 kPromptColors{0x71, 0x74, 0x78, 0x7F, 0x7F};
constexpr rt::Colors3 kCounterColors{0x7E, 0x07, 0x78};

constexpr rt::Element kProgressElements[] = {
    rt::text(1, 1, "█▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀█", kFrame),
    rt::textRows(2, 5, 1, "█", kFrame),
    rt::textRows(2, 5, 22, "█", kFrame),
    rt::text(6, 1, "█▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄█", kFrame),
    rt::text(2, 4, "Generating Report", kFrame),
    rt::prompt(4, 5, "Page:", kPromptColors),
    rt::display(4, 10, "n6", kCounterColors),
    rt::prompt(5, 5, "Line:", kPromptColors),
    rt::display(5, 13, "n3", kCounterColors),
    // Blank, but while the destination does not take output.
    rt::display(3, 3, "s18", {0x74, 0x74, 0x74}),
};
constexpr rt::WindowDecl kProgressWindow{6, 22, 0x70, kProgressElements};

// City, state and zip code on one line of 30 characters.
rt::Fixed<30> cityLine() {
    rt::Fixed<30> line;
    line = KEM.CITY.trimmed() + ", " + KEM.STATE.str() + " " +
           rt::patternPrinted(KEM.ZIPCODE.str(), kZipPicture);
    return line;
}

}  // namespace

void PrintCompanyList() {
    long pageCounter = 0;
    long lineCounter = 0;
    long printDate = 0;
    long printTime = 0;
    rt::Fixed<30> cityLineText;
    rt::Fixed<18> waitNote;
    bool stopped = false;
    ReportOutput output;

    rt::Window progress(kProgressWindow);
    progress.bind(pageCounter);
    progress.bind(lineCounter);
    progress.bind(waitNote);
    rt::Report report(kCompanyListLayout, {pageCounter, lineCounter, output.deviceName(), printDate,
                                           printTime, KEM.VENDORTYPE, KEM.COMPANYNAME, KEM.CONTACT,
                                           KEM_COMMENTS, KEM.ADDRESS, KEM.VPHONE, cityLineText});
    // The progress window follows the counters; it is drawn at most every
    // 50 ms, which no eye can tell from after every block, while drawing it
    // after each one cost more than printing the block.
    auto lastShown = std::chrono::steady_clock::time_point{};
    auto showCounters = [&](bool now = false) {
        pageCounter = report.page();
        lineCounter = report.line();
        auto t = std::chrono::steady_clock::now();
        if (!now && t - lastShown < std::chrono::milliseconds(50)) return;
        lastShown = t;
        progress.display();
    };

    // A destination that does not take output: the window says that the
    // report waits, and Esc stops it.
    report.setWaitHook(StopOnEsc(stopped, [&] {
        waitNote = "Waiting: Esc stops";
        showCounters(true);
    }));
    auto failed = [&](const rt::Status& s) {
        if (stopped) return output.cancelled();
        output.failed(s);
    };

    SelectDestination();
    if (!output.choose()) return;

    CheckOpen(FileDriver(), KEMBATIN);

    if (!output.open(report)) return;
    progress.show();
    printDate = rt::today();
    printTime = rt::clockTime();
    if (rt::Status s = report.print(kTitleBand); !s) return failed(s);
    showCounters();

    (void)FileDriver().set(KEMBATIN, KEM_VENDORS);
    for (;;) {
        if (!FileDriver().next(KEMBATIN)) break;
        cityLineText = cityLine();
        if (rt::Status s = report.print(kRecordBand); !s) return failed(s);
        showCounters();
        while (rt::keyWaiting()) {
            if (rt::takeKey() == rt::kEscKey) return output.cancelled();
        }
    }

    showCounters(true);
    if (rt::Status s = report.close(); !s) return failed(s);
    progress.close();
    output.view();
}
