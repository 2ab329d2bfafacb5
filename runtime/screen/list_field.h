// List fields: a window's view of a row queue. The list shows the queue's
// heading rows fixed at the top and, below them, the entries from top() on;
// its owner (the list engine, the text viewer) fills the queue and sets the
// highlight and the top. While the list is selected, its keys end the wait
// (see window.h); a click on a row leaves that row's entry in clickedEntry().
#pragma once

#include <cstddef>

#include "runtime/screen/row_queue.h"

namespace rt {

class ListField {
  public:
    int rows() const { return rows_; }
    int cols() const { return cols_; }
    int headingRows() const { return headingRows_; }
    // The rows below the heading rows.
    int pageRows() const { return rows_ > headingRows_ ? rows_ - headingRows_ : 0; }
    RowQueue* queue() const { return queue_; }

    // The highlighted entry of the queue (from 1), 0 for none.
    void setHighlight(std::size_t entry) { highlight_ = entry; }
    std::size_t highlight() const { return highlight_; }
    // The first entry shown below the heading rows (headingRows() + 1 unless
    // set).
    void setTop(std::size_t entry) { top_ = entry; }
    std::size_t top() const { return top_ ? top_ : static_cast<std::size_t>(headingRows_) + 1; }
    // The first column of the rows that shows (from 0), for rows wider than
    // the list.
    void setFirstColumn(std::size_t col) { firstColumn_ = col; }
    std::size_t firstColumn() const { return firstColumn_; }
    // The entry under the last click or double click, 0 when it hit no entry.
    std::size_t clickedEntry() const { return clicked_; }

  private:
    friend class Window;
    int rows_ = 0, cols_ = 0, headingRows_ = 0;
    RowQueue* queue_ = nullptr;
    std::size_t highlight_ = 0, top_ = 0, firstColumn_ = 0, clicked_ = 0;
};

}  // namespace rt
