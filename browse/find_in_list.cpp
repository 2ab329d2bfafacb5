/*
 * Narrows a company list by setting a search on the company file itself. handle() asks for the
 * words and narrow() keeps them in words_ only when some company matches; followed() and emptied()
 * bring the note or the search up to date after later reads. The file has one search at a time,
 * whose words are mirrored in active. FindResting takes them from there, clears the search for a
 * nested procedure and puts it back afterwards.
 */
#include "browse/find_in_list.h"

#include "app/data_files.h"
#include "runtime/files/driver.h"
#include "runtime/screen/accept.h"
#include "runtime/screen/screen_decl.h"
#include "runtime/screen/window.h"
#include "runtime/text/fixed.h"

namespace {

// The words the company file's search holds now ("" for none).
std::string active;

void searchFor(const std::string& words) {
    (void)FileDriver().search(KEMBATIN, words);
    active = words;
}

constexpr rt::Colors5 kPromptColors{0x71, 0x74, 0x78, 0x7F, 0x7F};
constexpr rt::Colors3 kEntryColors{0x7E, 0x07, 0x78};
constexpr std::uint8_t kFrame = 0x7A;

constexpr rt::Element kFindElements[] = {
    rt::text(1, 1, "┌────────────────────────────────────────────────────────┐", kFrame),
    rt::text(2, 1, "│", kFrame),
    rt::text(2, 58, "│", kFrame),
    rt::text(3, 1, "└────────────────────────────────────────────────────────┘", kFrame),
    rt::prompt(2, 3, "Find:", kPromptColors),
    rt::entry(2, 9, "s48", kEntryColors)
        .status("Words anywhere in a company: Enter finds them, Esc cancels"),  // 1
};
constexpr rt::KeyHelp kFindKeys[] = {
    {"typing", "the words; every one must be in the company"},
    {"Left, Right, Home, End", "move in the words"},
    {"Backspace, Delete", "take out a character"},
    {"Insert", "typing inserts or overwrites"},
    {"Enter", "narrows the list to the companies with every word"},
    {"Enter on no words", "shows every company again"},
    {"Esc", "leaves the list as it was"},
    {"F1", "this window; Esc or F1 closes it"},
};
constexpr rt::WindowDecl kFindWindow{3, 58, 0x70, kFindElements, 0, 0, nullptr, kFindKeys};

// The words typed in the Find prompt; false when it was left with Esc.
bool askWords(std::string& words) {
    // 48 characters, as the entry's picture s48 takes; it starts with the words of the present
    // search, so they can be edited.
    rt::Fixed<48> typed;
    typed = words;
    rt::Window w(kFindWindow);
    w.bind(typed);
    w.addAlertKey(rt::kEscKey);
    w.show();
    w.display();
    w.accept();
    if (rt::keyCode() == rt::kEscKey) return false;
    words = typed.trimmed();
    return true;
}

std::string countText(const rt::Driver::SearchCount& n) {
    // An exact count of 1 gives "1 company holds", while an inexact count of 500 gives "More than
    // 500 companies hold".
    std::string many =
        n.exact ? std::to_string(n.records) : "More than " + std::to_string(n.records);
    return many + (n.records == 1 && n.exact ? " company holds" : " companies hold") +
           " every word: Esc shows every company";
}

}  // namespace

FindInList::FindInList(BrowseList& b) : b_(b) {}

FindInList::~FindInList() {
    if (!words_.empty()) searchFor("");
}

bool FindInList::handle() {
    if (!words_.empty() && rt::keyCode() == rt::kEscKey) {
        narrow("");
        return true;
    }
    if (rt::keyCode() != kFindKey) return false;
    std::string words = words_;
    if (askWords(words)) narrow(words);
    b_.window.select(2);
    return true;
}

void FindInList::narrow(const std::string& words) {
    rt::Window& w = b_.window;
    if (words.empty()) {
        words_.clear();
        searchFor("");
        w.setStatusNote("");
        return;
    }
    // The search has to be set before its matches can be counted. If "oak" narrows the list and
    // "oak pine" matches nothing, the branch below sets "oak" again, and words_ never changed.
    searchFor(words);
    const rt::Driver::SearchCount n = FileDriver().searchCount(KEMBATIN);
    if (n.records == 0) {
        // A list of nothing would offer to add a company: the list stays.
        searchFor(words_);
        w.setStatusNote("No company holds \"" + words + "\"" +
                        (words_.empty() ? std::string() : ": Esc shows every company"));
        return;
    }
    words_ = words;
    w.setStatusNote(countText(n));
}

void FindInList::followed() {
    if (words_.empty() || rt::keyCode() != rt::kDataChanged) return;
    const rt::Driver::SearchCount n = FileDriver().searchCount(KEMBATIN);
    // A count of zero leaves the note as it is.
    if (n.records > 0) b_.window.setStatusNote(countText(n));
}

bool FindInList::emptied() {
    if (words_.empty()) return false;
    // Copied first because narrow("") clears words_; it also blanks the note, so the new note has
    // to follow it.
    const std::string words = words_;
    narrow("");
    b_.window.setStatusNote("No company of this list holds \"" + words + "\"");
    return true;
}

// Rests may nest: a form opened from a category list that has no search of its own finds active
// empty, and that inner rest changes nothing at either end.
FindResting::FindResting() : words_(active) {
    if (!words_.empty()) searchFor("");
}

FindResting::~FindResting() {
    if (!words_.empty()) searchFor(words_);
}
