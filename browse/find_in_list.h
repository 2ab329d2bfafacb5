// Finding a company by any word in the company lists: Ctrl+F opens the
// one-line Find prompt, and the words typed there narrow the list to the
// companies whose text holds every one (the company file's search). The
// status line then says how many were found and that Esc shows every
// company again; the list keeps its own order and its highlight.
#pragma once

#include <string>

#include "browse/browse_list.h"
#include "runtime/screen/keys.h"

inline constexpr int kFindKey = rt::ctrlKey('F');
// The list's status line while no search narrows it.
inline constexpr const char* kFindHint = "Ctrl+F finds a company by any word";

class FindInList {
  public:
    explicit FindInList(BrowseList& b);
    ~FindInList();  // the list leaves: every company again
    FindInList(const FindInList&) = delete;
    FindInList& operator=(const FindInList&) = delete;

    // A field event that is the search's own: Ctrl+F, or Esc while the
    // list is narrowed. Returns true when it handled the event.
    bool handle();
    // The list found nothing to show: a search that narrowed it to nothing
    // (its last company deleted, or none of the list's range) ends, and the
    // list shows every company again. False when no search was there.
    bool emptied();
    // The list was read again for another station's commit: the count on
    // the status line follows it.
    void followed();

  private:
    void narrow(const std::string& words);
    BrowseList& b_;
    std::string words_;
};

// What another procedure reads of the company file (a form, another list)
// is every company: the search of the list that calls it rests meanwhile.
class FindResting {
  public:
    FindResting();
    ~FindResting();
    FindResting(const FindResting&) = delete;
    FindResting& operator=(const FindResting&) = delete;

  private:
    std::string words_;
};
