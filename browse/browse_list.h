// The pattern every list procedure follows, the parts that are the same in
// all five: the open screen, the row queue bound to its list, the row buffer,
// the cursor over the list's file and key, and the list engine with its
// started flag. Leaving (the destructor, also on an exception) ends the engine
// if it was started and empties the row queue; the window then closes itself.
// The procedure binds its fields, puts its heading rows, starts the engine and
// answers its events in its own file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "browse/keyed_cursor.h"
#include "runtime/files/file_decl.h"
#include "runtime/screen/list_engine.h"
#include "runtime/screen/screen_decl.h"
#include "runtime/screen/window.h"
#include "runtime/text/fixed.h"

// The colours the five list screens share.
inline constexpr rt::Colors5 kListButtonColors{0x17, 0x47, 0x18, 0x1F, 0x4F};
inline constexpr rt::Colors5 kListPromptColors{0x71, 0x74, 0x78, 0x7F, 0x7F};
inline constexpr rt::Colors3 kLocatorColors{0x7E, 0x07, 0x78};

// The key that asks a lookup to change its highlighted row (key code 280).
inline constexpr int kLookupChangeKey = rt::kF1Key + 1;  // F2

class BrowseList {
  public:
    BrowseList(const rt::WindowDecl& screen, std::size_t rowLength, const rt::FileDecl& file,
               const rt::KeyDecl& key);
    ~BrowseList();
    BrowseList(const BrowseList&) = delete;
    BrowseList& operator=(const BrowseList&) = delete;

    // A heading row: copied into the row buffer, padded, added to the queue.
    void addHeading(std::string_view utf8);
    void start(int listField, int locatorField, const rt::ListModes& modes);
    rt::ListEvent step() { return engine.step(); }

    rt::Window window;
    rt::RowQueue queue;
    std::string row;  // the row buffer
    KeyedCursor cursor;
    rt::ListEngine engine;
    bool started = false;
};

// When a list finds nothing to show: true, once shown, when that was a read
// that failed (a file locked by another program), so that the list leaves
// instead of taking the file for an empty one. Else asks the file whether it
// has a record, and reports that question's failure the same way.
bool ListReadFailed(const rt::FileDecl& file, bool& hasRecords);

// KEM.VPHONE laid out anew for a row: its number taken out through its own
// picture and formatted with "P(###) ###-####P".
std::string VoiceNumber();
