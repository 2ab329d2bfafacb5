// SelectDestination: the dialog in which the user says where a report goes.
// Its answer is PrintDestination: a port or "SCREEN" the moment its radio
// button is chosen, a file name when the Filename field is completed,
// "CANCEL" on Cancel or Esc, or what it held before when nothing was chosen.
#include "app/data_files.h"
#include "reports/reports.h"
#include "runtime/screen/screen_decl.h"
#include "runtime/screen/window.h"
#include "runtime/text/fixed.h"

namespace {

constexpr rt::Colors5 kPromptColors{0x71, 0x74, 0x78, 0x7F, 0x7F};
constexpr rt::Colors5 kRadioColors{0x71, 0x7E, 0x78, 0x7E, 0x7F};
constexpr rt::Colors3 kEntryColors{0x7E, 0x07, 0x78};
constexpr rt::Colors5 kButtonColors{0x17, 0x47, 0x18, 0x1F, 0x4F};
constexpr std::uint8_t kFrame = 0x7A;

enum Field { kChoiceField = 1, kFilenameField, kOkButton, kCancelButton };

constexpr rt::Element kDestinationElements[] = {
    rt::text(1, 1, "┌──────────────────────────────────────────────┐", kFrame),
    rt::textRows(2, 11, 1, "│", kFrame),
    rt::textRows(2, 11, 48, "│", kFrame),
    rt::text(12, 1, "└──────────────────────────────────────────────┘", kFrame),
    rt::box(2, 3, 5, 44),
    rt::prompt(2, 5, "Destination:", kPromptColors),
    rt::group(kRadioColors),
    rt::radio(3, 6, "LPT1"),
    rt::radio(3, 16, "LPT2"),
    rt::radio(3, 26, "LPT3"),
    rt::radio(3, 36, "LPT4"),
    rt::radio(4, 6, "COM1"),
    rt::radio(4, 16, "COM2"),
    rt::radio(4, 26, "COM3"),
    rt::radio(4, 36, "COM4"),
    rt::radio(5, 6, "FILE"),
    rt::radio(5, 16, "SCREEN"),
    rt::prompt(8, 4, "Filename:", kPromptColors),
    rt::entry(8, 14, "s32", kEntryColors),
    rt::button(10, 13, "  &Ok  |", 8, kButtonColors).defaultButton(),
    rt::button(10, 26, "  &Cancel  |", 12, kButtonColors).escKey(),
};

// The keys of the dialog, as F1 shows them.
constexpr rt::KeyHelp kDestinationKeys[] = {
    {"Left, Right, Up, Down", "move among the destinations"},
    {"Space, click", "chooses the destination"},
    {"Tab, Shift+Tab", "move to the file name and the buttons"},
    {"Enter", "the next field; on Ok, prints"},
    {"Alt+O", "Ok: prints to the destination"},
    {"Esc, Alt+C", "Cancel: prints nothing"},
    {"F1", "this window; Esc or F1 closes it"},
};

constexpr rt::WindowDecl kDestinationScreen{12, 48, 0x70, kDestinationElements, 0, 0, nullptr,
                                             kDestinationKeys};

}  // namespace

void SelectDestination() {
    rt::Fixed<6> choice;
    rt::Fixed<64> fileName;

    rt::Window window(kDestinationScreen);
    window.bind(choice);
    window.bind(fileName);
    window.show();

    for (;;) {
        window.display();
        switch (window.accept()) {
            case kChoiceField:
                // Passing through the group without choosing leaves the
                // destination and the Filename field as they were.
                if (choice.blank()) break;
                if (choice == "FILE") {
                    window.enable(kFilenameField);
                    window.select(kFilenameField);
                } else {
                    window.disable(kFilenameField);
                    PrintDestination = choice;
                }
                window.display();
                break;
            case kFilenameField:
                // Leaving the field empty for Ok or Cancel (a click, a hot
                // key) completes it too: only a name is a destination.
                if (!fileName.blank()) PrintDestination = fileName;
                break;
            case kOkButton:
                return;
            case kCancelButton:
                PrintDestination = "CANCEL";
                return;
            default:
                break;
        }
    }
}
