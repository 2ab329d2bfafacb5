/*
 * Turns a file's declaration into the SQL of an FTS5 trigram index, and stored text and search
 * words into the forms that index is fed and asked with. Nothing here runs SQL or keeps state:
 * every result is a string, number or list computed from the arguments. Row ids, version text and
 * triggers all rest on the same part numbering, so a change to partCount() or slots() reaches each
 * of them. On the search side words() splits the request, indexed() tells which words the index
 * can answer, matchExpression() asks for candidates, and holdsAll() settles whether their text
 * really has the words.
 */
#include "runtime/files/text_index.h"

#include <algorithm>

#include "runtime/text/fold.h"

namespace rt::textindex {

namespace {

// Segments of a level of the index that FTS5 merges into one as it writes
// (schemaSql): 4 by default.
constexpr int kAutomerge = 8;
// Digits of a phone number's run that count as one.
constexpr std::size_t kPhoneDigits = 7;

bool phonePunctuation(char c) {
    return c == ' ' || c == '-' || c == '.' || c == '/' || c == '(' || c == ')' || c == '+';
}

// Appends, for each run of digits and phone punctuation with at least
// kPhoneDigits digits and something between them, a line of its digits.
void appendDigitRuns(std::string_view text, std::string& out) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (!(text[i] >= '0' && text[i] <= '9')) {
            ++i;
            continue;
        }
        // For example, "(030) 123-4567" starts its run at the first 0, since the parenthesis
        // before it is no digit, and yields 0301234567. A date such as 2024-01-15 has eight digits
        // and yields 20240115 just the same.
        std::string digits;
        bool separated = false;
        std::size_t j = i;
        for (; j < text.size(); ++j) {
            char c = text[j];
            if (c >= '0' && c <= '9') {
                digits += c;
            } else if (phonePunctuation(c)) {
                separated = true;
            } else {
                break;
            }
        }
        // Digits written without punctuation already stand in the text as one word, so a second
        // copy would add nothing to find.
        if (separated && digits.size() >= kPhoneDigits) {
            out += '\n';
            out += digits;
        }
        // The run held at least the digit at i, so j is past i and the loop always moves on.
        i = j;
    }
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a two-byte letter counts
// once.
std::size_t utf8Chars(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace

std::size_t partCount(const FileDecl& d) {
    return d.fields.size() + d.memos.size() + 1;
}

// A power of two, at least 16, that leaves room for every part number. With 12 fields and 2 memos
// there are 15 parts and 16 slots; record 5's third part (number 2) gets rowid 5 * 16 + 2 = 82.
// Five more fields make 20 parts and 32 slots, which moves the rowids of all records.
std::int64_t slots(const FileDecl& d) {
    std::int64_t s = 16;
    while (s < static_cast<std::int64_t>(partCount(d))) s *= 2;
    return s;
}

// Part numbers count from 0 here but from 1 in the declaration's list, hence the + 1. An empty
// list selects every part, while a file without a search has none.
bool searched(const FileDecl& d, std::size_t part) {
    if (!d.search) return false;
    if (d.search->parts.empty()) return true;
    const int n = static_cast<int>(part) + 1;
    if (part == partCount(d) - 1) return true;  // details, when there are any
    return std::find(d.search->parts.begin(), d.search->parts.end(), n) != d.search->parts.end();
}

// Anything that changes what a row holds or where it lies belongs in this text, as comparing it is
// how an outdated index shows. With 5 fields, 2 memos and a search of parts 1 and 3 it ends in
// "slots 16; parts 1 3 8", 8 being the details.
std::string version(const FileDecl& d) {
    std::string v = foldingVersion() + "; trigrams; phone digits " + std::to_string(kPhoneDigits) +
                    "; slots " + std::to_string(slots(d)) + "; parts";
    for (std::size_t p = 0; p < partCount(d); ++p)
        if (searched(d, p)) v += " " + std::to_string(p + 1);
    return v;
}

// The tokenizer can be case sensitive because the text and the search words are both folded
// beforehand.
std::string tableSql() {
    return std::string("CREATE VIRTUAL TABLE ") + kTable +
           " USING fts5(folded, tokenize='trigram case_sensitive 1', detail=none, content='', "
           "columnsize=0)";
}

// Cuts the head with the bare table name off tableSql() and puts the prefixed name in its place,
// so the options are written in one place only. The last statement is FTS5's way to set an option:
// an insert into the column named like the table, which therefore takes no prefix.
std::string schemaSql(const FileDecl& d, const std::string& prefix) {
    std::string v = version(d), quoted;
    for (char c : v) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return "DROP TABLE IF EXISTS " + prefix + kTable + ";\nDROP TABLE IF EXISTS " + prefix +
           kVersionTable + ";\n" + "CREATE VIRTUAL TABLE " + prefix + kTable +
           tableSql().substr(std::string("CREATE VIRTUAL TABLE ").size() +
                             std::string(kTable).size()) +
           ";\nCREATE TABLE " + prefix + kVersionTable + "(version TEXT NOT NULL);\nINSERT INTO " +
           prefix + kVersionTable + " VALUES('" + quoted + "');\nINSERT INTO " + prefix + kTable +
           "(" + kTable + ", rank) VALUES('automerge', " + std::to_string(kAutomerge) + ");\n";
}

namespace {

std::string quoted(std::string_view name) {
    std::string q = "\"";
    for (char c : name) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

// Drops everything up to the first colon of a declared name, so PRE:NAME becomes "NAME", quoted so
// that a keyword or a blank in it does no harm.
std::string columnName(const char* declared) {
    std::string_view n(declared);
    const std::size_t colon = n.find(':');
    return quoted(colon == std::string_view::npos ? n : n.substr(colon + 1));
}

std::string upper(std::string_view type) {
    std::string u(type);
    for (char& c : u) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return u;
}

// With the schema prefix after "CREATE TABLE " or "CREATE TRIGGER ".
std::string prefixed(const std::string& sql, const std::string& type, const std::string& prefix) {
    const std::string head = "CREATE " + type + " ";
    return head + prefix + sql.substr(head.size());
}

}  // namespace

// The table must stay first in the list: staleSql() creates in this order and drops in reverse.
// The SQL names tables without a schema, as SQLite resolves names in a trigger within the
// trigger's own schema.
std::vector<SchemaObject> staleSchema(const FileDecl& d, bool details) {
    const std::string s = std::to_string(slots(d)), t = kStaleTable;
    // The searched fields and memos: their part numbers, and each one's
    // column of the row `r` by part number p.
    std::vector<std::pair<std::size_t, std::string>> cols;
    // The last part, the details, is no column of records and has triggers of its own below.
    for (std::size_t p = 0; p + 1 < partCount(d); ++p)
        if (searched(d, p))
            cols.emplace_back(p,
                              columnName(p < d.fields.size() ? d.fields[p].name
                                                             : d.memos[p - d.fields.size()].name));
    std::string parts = "(", names = "recno";
    for (const auto& [p, c] : cols) {
        // Both size tests run before the append, so they agree on whether this is the first part.
        // Parts 0 and 2 give (SELECT 0 AS p UNION ALL SELECT 2), a small table that makes one
        // trigger statement write a row per part.
        parts += (parts.size() > 1 ? " UNION ALL SELECT " : "SELECT ") + std::to_string(p) +
                 (parts.size() > 1 ? "" : " AS p");
        names += ", " + c;
    }
    parts += ")";
    auto textOf = [&](const std::string& row) {
        std::string x = "CASE p";
        for (const auto& [p, c] : cols)
            x += " WHEN " + std::to_string(p) + " THEN " + row + "." + c;
        return x + " END";
    };
    // Whether part p's column changed (an update notes those parts only).
    auto changedOf = [&] {
        // IS NOT compares NULL like a value; with <> a change from or to NULL would go unnoted.
        std::string x = "CASE p";
        for (const auto& [p, c] : cols)
            x += " WHEN " + std::to_string(p) + " THEN OLD." + c + " IS NOT NEW." + c;
        return x + " END";
    };
    // The first note of a rowid wins. A record deleted and then added again keeps the text from
    // before the delete, which is what its index row still holds.
    const std::string log = "INSERT OR IGNORE INTO " + t + "(rowid, was) ";
    std::vector<SchemaObject> out;
    out.push_back({"table", t, "CREATE TABLE " + t + "(rowid INTEGER PRIMARY KEY, was)"});
    if (!cols.empty()) {
        // A row replaced by an insert of its number goes without a delete.
        out.push_back({"trigger", "search_record_replaced",
                       "CREATE TRIGGER search_record_replaced BEFORE INSERT ON records BEGIN " +
                           log + "SELECT r.recno * " + s + " + p, " + textOf("r") +
                           " FROM records AS r, " + parts + " WHERE r.recno = NEW.recno; END"});
        // Runs after the trigger above, so for a replaced record its NULL rows are ignored and the
        // old text stays; only a new number is noted as having had no text.
        out.push_back({"trigger", "search_record_added",
                       "CREATE TRIGGER search_record_added AFTER INSERT ON records BEGIN " + log +
                           "SELECT NEW.recno * " + s + " + p, NULL FROM " + parts + "; END"});
        // A changed record number moves every rowid, so all parts are noted under the old number
        // with their text and under the new one with NULL. With the number unchanged, the second
        // insert selects nothing.
        out.push_back({"trigger", "search_record_changed",
                       "CREATE TRIGGER search_record_changed AFTER UPDATE OF " + names +
                           " ON records BEGIN " + log + "SELECT OLD.recno * " + s + " + p, " +
                           textOf("OLD") + " FROM " + parts + " WHERE NEW.recno IS NOT OLD.recno OR " +
                           changedOf() + "; " + log + "SELECT NEW.recno * " + s + " + p, NULL FROM " +
                           parts + " WHERE NEW.recno IS NOT OLD.recno; END"});
        out.push_back({"trigger", "search_record_deleted",
                       "CREATE TRIGGER search_record_deleted AFTER DELETE ON records BEGIN " + log +
                           "SELECT OLD.recno * " + s + " + p, " + textOf("OLD") + " FROM " + parts +
                           "; END"});
    }
    if (details) {
        const std::string part = std::to_string(partCount(d) - 1);
        // The record's details as the index holds them (detailsText()).
        auto before = [&](const char* row) {
            // With no lines yet, group_concat gives NULL, the mark for a part without text.
            return std::string("(") + row + ".recno * " + s + " + " + part +
                   ", (SELECT group_concat(label || ' ' || value, char(10)) FROM (SELECT label, "
                   "value FROM details WHERE recno = " +
                   row + ".recno ORDER BY line)))";
        };
        // The details triggers run BEFORE the write because their text is read from the table
        // itself; afterwards it would already include the change.
        out.push_back({"trigger", "search_detail_added",
                       "CREATE TRIGGER search_detail_added BEFORE INSERT ON details BEGIN " + log +
                           "VALUES" + before("NEW") + "; END"});
        // Notes both records, since a line can move from one to another; when they are the same,
        // the second row is ignored.
        out.push_back({"trigger", "search_detail_changed",
                       "CREATE TRIGGER search_detail_changed BEFORE UPDATE ON details BEGIN " +
                           log + "VALUES" + before("OLD") + ", " + before("NEW") + "; END"});
        out.push_back({"trigger", "search_detail_deleted",
                       "CREATE TRIGGER search_detail_deleted BEFORE DELETE ON details BEGIN " +
                           log + "VALUES" + before("OLD") + "; END"});
    }
    return out;
}

// Dropping the table also discards the changes noted in it. The records table, and with details
// the details table, must exist by the time this runs, or SQLite refuses the triggers.
std::string staleSql(const FileDecl& d, const std::string& prefix, bool details) {
    std::string sql;
    // Drops the details' triggers even when they are not to be made again.
    const std::vector<SchemaObject> all = staleSchema(d, true);
    // Triggers first: none may outlive the table it writes.
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        sql += "DROP " + upper(it->type) + " IF EXISTS " + prefix + quoted(it->name) + ";\n";
    for (const SchemaObject& o : staleSchema(d, details))
        sql += prefixed(o.sql, upper(o.type), prefix) + ";\n";
    return sql;
}

// IF NOT EXISTS leaves an existing table and its noted rows alone, unlike staleSql().
std::string detailsTriggersSql(const FileDecl& d, const std::string& prefix) {
    std::string sql;
    for (const SchemaObject& o : staleSchema(d, true)) {
        if (o.name != kStaleTable && o.name.find("detail") == std::string::npos) continue;
        const std::string type = upper(o.type);
        sql += "CREATE " + type + " IF NOT EXISTS " + prefix +
               o.sql.substr(std::string("CREATE " + type + " ").size()) + ";\n";
    }
    return sql;
}

// Adds to what out already holds. Only blanks at the end are dropped; those in front or inside
// stay.
void appendDocument(std::string_view stored, std::string& out) {
    while (!stored.empty() && stored.back() == ' ') stored.remove_suffix(1);
    const std::size_t start = out.size();
    appendFolded(stored, out);
    appendDigitRuns(std::string_view(out).substr(start), out);
}

// Folds before splitting, and keeps each word once, in the order of first appearance. Only blanks
// and tabs part words; a text of nothing else gives an empty list.
std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    std::string all = folded(text);
    std::size_t i = 0;
    while (i < all.size()) {
        while (i < all.size() && (all[i] == ' ' || all[i] == '\t')) ++i;
        std::size_t j = i;
        while (j < all.size() && all[j] != ' ' && all[j] != '\t') ++j;
        if (j > i) {
            std::string w = all.substr(i, j - i);
            if (std::find(out.begin(), out.end(), w) == out.end()) out.push_back(std::move(w));
        }
        i = j;
    }
    return out;
}

// Characters count, not bytes: a two-byte letter and a digit are three bytes but only two
// characters, too few for a trigram.
bool indexed(std::string_view w) {
    return utf8Chars(w) >= kIndexedWord;
}

// A word of fewer than three characters gives an empty expression, so ask indexed() first.
std::string matchExpression(std::string_view w) {
    // Each trigram as a quoted string (a double quote doubled), all of them
    // required: the index keeps no positions, so a word of more than three
    // characters is checked in the record's text afterwards.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < w.size(); ++i)
        if ((static_cast<unsigned char>(w[i]) & 0xC0) != 0x80) starts.push_back(i);
    // The end of the word serves as one more start, so the last trigram has a bound. "miller" has
    // 7 entries and gives "mil" AND "ill" AND "lle" AND "ler".
    starts.push_back(w.size());
    std::string q;
    for (std::size_t k = 0; k + 3 < starts.size(); ++k) {
        std::string_view tri = w.substr(starts[k], starts[k + 3] - starts[k]);
        if (!q.empty()) q += " AND ";
        q += '"';
        for (char c : tri) q += c == '"' ? std::string("\"\"") : std::string(1, c);
        q += '"';
    }
    return q;
}

// Words may be found in different documents and anywhere inside a longer word. The comparison is
// by bytes, so the documents must be folded as the words are. This weeds out false candidates:
// "bcd abc" has both trigrams of "abcd" but not the word. No words at all counts as a match.
bool holdsAll(const std::vector<std::string>& documents, const std::vector<std::string>& words) {
    for (const auto& w : words) {
        bool found = false;
        for (const auto& doc : documents)
            if (doc.find(w) != std::string::npos) {
                found = true;
                break;
            }
        if (!found) return false;
    }
    return true;
}

}  // namespace rt::textindex
