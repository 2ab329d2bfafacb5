#include "runtime/files/key_cursor.h"

#include <algorithm>
#include <climits>

#include "runtime/files/record_text.h"

namespace rt {

CursorBound KeyCursor::bound(bool forward) const {
    if (kind == CursorKind::Start)
        return {forward ? std::string() : sortKeyAboveAll(), forward ? LLONG_MIN : LLONG_MAX, true};
    return {sk, recno, inclusive};
}

std::size_t KeyCursor::newBatch(bool forward) {
    if (aheadForward != forward) batch = kFirstBatch;
    aheadForward = forward;
    aheadPos = aheadCount = 0;
    // A hinted batch holds the reads the caller still expects and leaves the
    // doubling as it was; reads beyond the hint go back to the batches. A
    // hint holds until its reads are done.
    hinted = hinted && hintLeft > 0;
    return hinted ? std::min(hintLeft, kMaxHintBatch) : batch;
}

void KeyCursor::batchRead() {
    if (!hinted) batch = std::min(batch * 2, kMaxBatch);
}

bool stepAhead(KeyCursor& c, RecordAsRead& r, const FileDecl& d, bool forward) {
    if (c.aheadPos >= c.aheadCount || c.aheadForward != forward) return false;
    if (c.hintLeft > 0) --c.hintLeft;
    StoredRow& row = c.ahead[c.aheadPos++];
    deliver(r, d, row);
    if (c.keyIndex >= 0) {
        r.currentSk = row.sk;
        r.currentSkKey = c.keyIndex;
    }
    c.pastPoint(row.sk, row.recno);
    return true;
}

std::string recordPosition(long long recno) {
    // Ten digits with leading zeros; a list takes one for every row it reads.
    std::string out(10, '0');
    unsigned long long n = static_cast<unsigned long long>(recno);
    for (std::size_t i = 10; i-- > 0 && n > 0; n /= 10) out[i] = static_cast<char>('0' + n % 10);
    if (n > 0) out.insert(0, std::to_string(n));
    return out;
}

std::string keyPosition(const RecordAsRead& r, const FileDecl& d, int k, const Collator& c) {
    if (r.currentSkKey == k) return recordPosition(r.current) + r.currentSk;
    return recordPosition(r.current) + formSortKey(c, d, d.keys[k], r.lastRecord.data(), false);
}

}  // namespace rt
