// The cursor every engine of the record-file driver keeps for an open file:
// a key (or the record order), a point on it (a sort key and a record
// number, in or past it), and the rows read ahead from there in one
// direction, so that a step is mostly a row already read and the engine is
// asked for a batch at a time. Batches double from 32 rows to 1024; a
// caller's hint (Driver::readAhead) asks for the reads it still expects
// instead.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "runtime/files/as_read.h"
#include "runtime/files/file_decl.h"
#include "runtime/text/collation.h"

namespace rt {

inline constexpr std::size_t kFirstBatch = 32;
inline constexpr std::size_t kMaxBatch = 1024;
// The largest batch a caller's hint asks for; a longer hint is read in
// batches of this size.
inline constexpr std::size_t kMaxHintBatch = 4096;

enum class CursorKind { None, Start, Point, Ended };

// Where the next read begins: at or past (sort key, record number).
struct CursorBound {
    std::string sk;
    long long recno = 0;
    bool inclusive = true;
};

struct KeyCursor {
    // A key (-1: record order), a point and whether it is in.
    int keyIndex = -1;
    bool keySet = false;
    CursorKind kind = CursorKind::None;
    std::string sk;
    long long recno = 0;
    bool inclusive = true;
    // Records read ahead in one direction.
    std::vector<StoredRow> ahead;
    std::size_t aheadPos = 0, aheadCount = 0;
    bool aheadForward = true;
    std::size_t batch = kFirstBatch;
    // The caller's hint: the reads it still expects since it was given; the
    // next batch fetches only those.
    bool hinted = false;
    std::size_t hintLeft = 0;

    // The rows read ahead are forgotten: the next step reads from the point.
    void dropAhead() {
        aheadPos = aheadCount = 0;
        batch = kFirstBatch;
        hinted = false;
    }
    void hint(std::size_t records) {
        hinted = records > 0;
        hintLeft = records;
    }
    // At the start of key `k`.
    void toStart(int k) {
        keyIndex = k;
        keySet = true;
        kind = CursorKind::Start;
    }
    // At (`atSk`, `atRecno`) of key `k`, that record included.
    void toPoint(int k, std::string atSk, long long atRecno) {
        keyIndex = k;
        keySet = true;
        kind = CursorKind::Point;
        inclusive = true;
        sk = std::move(atSk);
        recno = atRecno;
    }
    // Just past (`atSk`, `atRecno`): where a step that read it goes on.
    void pastPoint(std::string atSk, long long atRecno) {
        kind = CursorKind::Point;
        inclusive = false;
        sk = std::move(atSk);
        recno = atRecno;
    }
    // Where a read in the step's direction begins.
    CursorBound bound(bool forward) const;
    // A new batch in the step's direction: the rows it asks for.
    std::size_t newBatch(bool forward);
    // After a batch was read: the next one without a hint is twice as large.
    void batchRead();
};

// The next row read ahead in the step's direction becomes the buffer and
// the record as read, the cursor just past it; false when none is left.
bool stepAhead(KeyCursor& c, RecordAsRead& r, const FileDecl& d, bool forward);

// A record's position: its number in ten digits with leading zeros.
std::string recordPosition(long long recno);
// The position of the record as read by key `k`: its number and sort key.
std::string keyPosition(const RecordAsRead& r, const FileDecl& d, int k, const Collator& c);

}  // namespace rt
