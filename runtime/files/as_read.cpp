/*
 * Keeps a copy of the current record as the database held it, and works out from it what a change
 * writes and what a change or delete compares. deliver() fills that copy and the declaration's
 * buffers from a fetched row; after a write, keepAsWritten() or keepAsChanged() brings it level
 * with the buffers again. changeOf() and deleteCheck() read it, while markOf() and restoreFrom()
 * carry it out and back. The functions share no state but the RecordAsRead passed in, and they
 * judge by the sizes of its parts whether those can be used.
 */
#include "runtime/files/as_read.h"

#include <cstring>

#include "runtime/files/record_layout.h"
#include "runtime/files/record_text.h"

namespace rt {

void deliver(RecordAsRead& r, const FileDecl& d, StoredRow& row) {
    // The buffers must be filled before the swaps below, after which the row holds the former
    // record. The row needs at least recordLength bytes and a full-length text for each declared
    // memo, as no size is checked here.
    std::memcpy(d.buffer, row.record.data(), d.recordLength);
    for (std::size_t i = 0; i < d.memos.size(); ++i)
        std::memcpy(d.memos[i].buffer, row.memos[i].data(), d.memos[i].length * kCharBytes);
    r.current = row.recno;
    r.lastRecord.swap(row.record);
    r.lastMemos.swap(row.memos);
    r.lastStored.swap(row.stored);
    // The sort key and lines kept belong to the former record. Only the markers are reset, so
    // currentSkKey and detailsRead must be looked at before currentSk and detailsAsRead.
    r.currentSkKey = -1;
    r.detailsRead = false;
}

void keepAsWritten(RecordAsRead& r, const FileDecl& d) {
    r.lastRecord.assign(d.buffer, d.recordLength);
    r.lastMemos.resize(d.memos.size());
    for (std::size_t i = 0; i < d.memos.size(); ++i)
        r.lastMemos[i].assign(reinterpret_cast<const char*>(d.memos[i].buffer),
                              d.memos[i].length * kCharBytes);
    // Every stored text is replaced here, which suits a write of all columns. The record number
    // and the lines as read stay as they were.
    r.lastStored = bufferTexts(d);
    r.currentSkKey = -1;
}

void keepAsChanged(RecordAsRead& r, const FileDecl& d, const Change& c) {
    const std::size_t n = d.fields.size() + d.memos.size();
    // Without a full set of texts and flags there is nothing to patch, so all texts come from the
    // buffer.
    if (r.lastStored.size() != n || c.written.size() != n) return keepAsWritten(r, d);
    r.lastRecord.assign(d.buffer, d.recordLength);
    r.lastMemos.resize(d.memos.size());
    for (std::size_t i = 0; i < d.memos.size(); ++i)
        r.lastMemos[i].assign(reinterpret_cast<const char*>(d.memos[i].buffer),
                              d.memos[i].length * kCharBytes);
    // The set holds only the written columns, in column order, so j moves on only at a written
    // one. With written = 0,1,0,1, column 1 takes set[0] and column 3 takes set[1]; the sort keys
    // after them are not reached.
    for (std::size_t p = 0, j = 0; p < n; ++p)
        if (c.written[p]) r.lastStored[p] = c.set[j++].second;
    r.currentSkKey = -1;
}

std::string storedAsRead(const RecordAsRead& r, const FileDecl& d, std::size_t i,
                         std::string asDecoded) {
    // The texts count only as a full set, since an index into a partial one could name another
    // column.
    if (r.lastStored.size() != d.fields.size() + d.memos.size()) return asDecoded;
    return r.lastStored[i];
}

bool asReadKnown(const RecordAsRead& r, const FileDecl& d) {
    // Sizes alone decide. The stored texts are not asked for, because they can be decoded from the
    // record and memos.
    if (r.lastRecord.size() != d.recordLength || r.lastMemos.size() != d.memos.size())
        return false;
    for (std::size_t i = 0; i < d.memos.size(); ++i)
        if (r.lastMemos[i].size() != d.memos[i].length * kCharBytes) return false;
    return true;
}

std::vector<std::string> asReadTexts(const RecordAsRead& r, const FileDecl& d) {
    // Without the full set, the record and memos are read at their declared offsets and lengths,
    // so asReadKnown() must hold then.
    if (r.lastStored.size() == d.fields.size() + d.memos.size()) return r.lastStored;
    std::vector<std::string> out;
    for (std::size_t i = 0; i < d.fields.size(); ++i)
        out.push_back(storedAsRead(
            r, d, i, storedText(r.lastRecord.data() + d.fields[i].offset, d.fields[i].length)));
    for (std::size_t i = 0; i < d.memos.size(); ++i)
        out.push_back(storedAsRead(r, d, d.fields.size() + i,
                                   storedText(r.lastMemos[i].data(), d.memos[i].length)));
    return out;
}

Driver::ReadMark markOf(const RecordAsRead& r, const FileDecl&) {
    // The order is record, memos, stored texts: 5 fields and 2 memos give 1 + 2 + 7 = 10 entries.
    // restoreFrom() finds the borders again by the number of memos, so both need the same
    // declaration.
    Driver::ReadMark m{static_cast<std::uint32_t>(r.current), {r.lastRecord}};
    m.asRead.insert(m.asRead.end(), r.lastMemos.begin(), r.lastMemos.end());
    m.asRead.insert(m.asRead.end(), r.lastStored.begin(), r.lastStored.end());
    m.detailsRead = r.detailsRead;
    m.details = r.detailsAsRead;
    return m;
}

bool restoreFrom(RecordAsRead& r, const FileDecl& d, const Driver::ReadMark& mark) {
    const std::size_t memos = d.memos.size();
    // Refused before anything is assigned, so the record as read stays whole. With 2 memos at
    // least 3 entries are needed; if no more follow, lastStored becomes empty and the texts are
    // decoded instead.
    if (mark.asRead.size() < 1 + memos) return false;
    const auto firstStored = mark.asRead.begin() + 1 + static_cast<std::ptrdiff_t>(memos);
    r.current = mark.record;
    r.lastRecord = mark.asRead[0];
    r.lastMemos.assign(mark.asRead.begin() + 1, firstStored);
    r.lastStored.assign(firstStored, mark.asRead.end());
    r.currentSkKey = -1;
    r.detailsRead = mark.detailsRead;
    r.detailsAsRead = mark.details;
    return true;
}

Change changeOf(const RecordAsRead& r, const FileDecl& d, const Collator& c) {
    const bool known = r.lastRecord.size() == d.recordLength;
    // The texts as read, decoded from the record as read only when the
    // database's own are not kept.
    const bool kept = r.lastStored.size() == d.fields.size() + d.memos.size();
    auto asRead = [&](std::size_t i, const char* p, std::size_t len) {
        return kept ? r.lastStored[i] : storedText(p, len);
    };
    const char* was = r.lastRecord.data();
    std::vector<bool> fieldChanged(d.fields.size());
    for (std::size_t i = 0; i < d.fields.size(); ++i) {
        const FieldDecl& fd = d.fields[i];
        // An unknown record counts every field as changed, and `was` is then not read. The
        // buffer's bytes are compared, not the stored texts, so a stored text that was cut to fit
        // is no change by itself.
        fieldChanged[i] =
            !known || std::memcmp(d.buffer + fd.offset, was + fd.offset, fd.length * kCharBytes);
    }
    // A sort key follows from its fields: it is written when one of them
    // changed, and then with all of them; a key on several fields can draw
    // in the fields of another, hence the rounds.
    std::vector<bool> keyChanged(d.keys.size());
    // Say key A is on fields 1 and 2, key B on 2 and 3, and field 3 changed. Round one passes A,
    // marks B and draws in field 2; round two marks A and draws in field 1; round three marks
    // nothing and ends the loop.
    for (bool more = true; more;) {
        more = false;
        for (std::size_t i = 0; i < d.keys.size(); ++i) {
            if (keyChanged[i]) continue;
            const KeyDecl& k = d.keys[i];
            bool changed = !known;
            // Components count fields from 1, so component 3 is fieldChanged[2]; numbers outside
            // the fields are passed over.
            for (int comp : k.components)
                if (comp >= 1 && static_cast<std::size_t>(comp) <= d.fields.size())
                    changed = changed || fieldChanged[comp - 1];
            if (!changed) continue;
            keyChanged[i] = more = true;
            for (int comp : k.components)
                if (comp >= 1 && static_cast<std::size_t>(comp) <= d.fields.size())
                    fieldChanged[comp - 1] = true;
        }
    }
    Change out;
    out.written.assign(d.fields.size() + d.memos.size(), false);
    for (std::size_t i = 0; i < d.fields.size(); ++i) {
        if (!fieldChanged[i]) continue;
        const FieldDecl& fd = d.fields[i];
        out.written[i] = true;
        out.set.emplace_back(unprefixed(fd.name), storedText(d.buffer + fd.offset, fd.length));
        if (known)
            out.asRead.emplace_back(out.set.back().first, asRead(i, was + fd.offset, fd.length));
    }
    for (std::size_t i = 0; i < d.memos.size(); ++i) {
        const MemoDecl& m = d.memos[i];
        const char* memo = reinterpret_cast<const char*>(m.buffer);
        // Each memo is judged by its own length as read. An unknown one is written without a text
        // to compare.
        const bool memoKnown =
            i < r.lastMemos.size() && r.lastMemos[i].size() == m.length * kCharBytes;
        if (memoKnown && std::memcmp(memo, r.lastMemos[i].data(), m.length * kCharBytes) == 0)
            continue;
        out.written[d.fields.size() + i] = true;
        out.set.emplace_back(unprefixed(m.name), storedText(memo, m.length));
        if (memoKnown)
            out.asRead.emplace_back(out.set.back().first,
                                    asRead(d.fields.size() + i, r.lastMemos[i].data(), m.length));
    }
    // Two fields and one memo written make firstKey 3. The sort keys after it get neither a flag
    // in `written` nor a text as read.
    out.firstKey = out.set.size();
    for (std::size_t i = 0; i < d.keys.size(); ++i)
        if (keyChanged[i])
            out.set.emplace_back(sortKeyColumn(d.keys[i]),
                                 formSortKey(c, d, d.keys[i], d.buffer, false));
    return out;
}

std::vector<ColumnText> deleteCheck(const RecordAsRead& r, const FileDecl& d) {
    std::vector<ColumnText> was;
    // An empty result means the record as read is not known, so there is nothing to compare.
    if (r.lastRecord.size() != d.recordLength) return was;
    for (std::size_t i = 0; i < d.fields.size(); ++i) {
        const FieldDecl& fd = d.fields[i];
        was.emplace_back(unprefixed(fd.name),
                         storedAsRead(r, d, i, storedText(r.lastRecord.data() + fd.offset, fd.length)));
    }
    for (std::size_t i = 0; i < d.memos.size() && i < r.lastMemos.size(); ++i)
        if (r.lastMemos[i].size() == d.memos[i].length * kCharBytes)
            was.emplace_back(unprefixed(d.memos[i].name),
                             storedAsRead(r, d, d.fields.size() + i,
                                          storedText(r.lastMemos[i].data(), d.memos[i].length)));
    return was;
}

std::vector<std::size_t> changedTexts(const FileDecl& d, const std::vector<std::string>& asRead,
                                      const std::vector<std::string>& now) {
    std::vector<std::size_t> out;
    const std::size_t n = d.fields.size() + d.memos.size();
    // Lists of the wrong size give the same empty result as no change.
    if (asRead.size() != n || now.size() != n) return out;
    for (std::size_t i = 0; i < n; ++i)
        if (withoutTrailingBlanks(now[i]) != withoutTrailingBlanks(asRead[i])) out.push_back(i);
    return out;
}

}  // namespace rt
