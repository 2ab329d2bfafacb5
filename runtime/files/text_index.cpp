#include "runtime/files/text_index.h"

#include <algorithm>

#include "runtime/text/fold.h"

namespace rt::textindex {

namespace {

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
        if (separated && digits.size() >= kPhoneDigits) {
            out += '\n';
            out += digits;
        }
        i = j;
    }
}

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

std::int64_t slots(const FileDecl& d) {
    std::int64_t s = 16;
    while (s < static_cast<std::int64_t>(partCount(d))) s *= 2;
    return s;
}

bool searched(const FileDecl& d, std::size_t part) {
    if (!d.search) return false;
    if (d.search->parts.empty()) return true;
    const int n = static_cast<int>(part) + 1;
    if (part == partCount(d) - 1) return true;  // details, when there are any
    return std::find(d.search->parts.begin(), d.search->parts.end(), n) != d.search->parts.end();
}

std::string version(const FileDecl& d) {
    std::string v = foldingVersion() + "; trigrams; phone digits " + std::to_string(kPhoneDigits) +
                    "; slots " + std::to_string(slots(d)) + "; parts";
    for (std::size_t p = 0; p < partCount(d); ++p)
        if (searched(d, p)) v += " " + std::to_string(p + 1);
    return v;
}

std::string tableSql() {
    return std::string("CREATE VIRTUAL TABLE ") + kTable +
           " USING fts5(folded, tokenize='trigram case_sensitive 1', detail=none, content='', "
           "columnsize=0)";
}

std::string schemaSql(const FileDecl& d, const std::string& prefix) {
    std::string v = version(d), quoted;
    for (char c : v) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return "DROP TABLE IF EXISTS " + prefix + kTable + ";\nDROP TABLE IF EXISTS " + prefix +
           kVersionTable + ";\n" + "CREATE VIRTUAL TABLE " + prefix + kTable +
           tableSql().substr(std::string("CREATE VIRTUAL TABLE ").size() +
                             std::string(kTable).size()) +
           ";\nCREATE TABLE " + prefix + kVersionTable + "(version TEXT NOT NULL);\nINSERT INTO " +
           prefix + kVersionTable + " VALUES('" + quoted + "');\n";
}

void appendDocument(std::string_view stored, std::string& out) {
    while (!stored.empty() && stored.back() == ' ') stored.remove_suffix(1);
    const std::size_t start = out.size();
    appendFolded(stored, out);
    appendDigitRuns(std::string_view(out).substr(start), out);
}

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

bool indexed(std::string_view w) {
    return utf8Chars(w) >= kIndexedWord;
}

std::string matchExpression(std::string_view w) {
    // Each trigram as a quoted string (a double quote doubled), all of them
    // required: the index keeps no positions, so a word of more than three
    // characters is checked in the record's text afterwards.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < w.size(); ++i)
        if ((static_cast<unsigned char>(w[i]) & 0xC0) != 0x80) starts.push_back(i);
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
