/*
 * Builds SQL from a file's declaration and runs it, or any other statements, through the sqlite3
 * command-line tool, so tests can reshape, read and damage database files apart from the program's
 * driver. The text builders only return strings; nothing touches a file until a caller passes them
 * to the tool. The page damage finds its target through that tool, then rewrites the file's bytes
 * directly.
 */
#include "tests/support/keyed_files.h"

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/text/collation.h"
#include "tests/support/temp_dir.h"

namespace kemtest {

namespace {

// Cuts at the first colon, so "A:B" gives "B"; a name without a colon comes back whole.
std::string unprefixed(const char* name) {
    const char* colon = std::strchr(name, ':');
    return colon ? colon + 1 : name;
}

}  // namespace

std::string textKeyedSql(const rt::FileDecl& d) {
    std::string sql = "BEGIN;\nDROP TABLE collation;\n";
    for (const auto& k : d.keys) {
        const std::string kn = unprefixed(k.name);
        sql += "DROP INDEX \"ix_" + kn + "\";\n";
        if (k.unique()) sql += "DROP INDEX \"ux_" + kn + "\";\n";
    }
    // The indexes had to go first: SQLite refuses to drop a column that an index still uses.
    for (const auto& k : d.keys)
        sql += "ALTER TABLE records DROP COLUMN \"sk_" + unprefixed(k.name) + "\";\n";
    for (const auto& k : d.keys) {
        const std::string kn = unprefixed(k.name), sk = "\"sk_" + kn + "\"";
        sql += "ALTER TABLE records ADD COLUMN " + sk + " TEXT NOT NULL DEFAULT '';\n";
        std::string value;
        // Components count fields from 1, hence c - 1. Two fields A and B give upper("A") ||
        // char(1) || upper("B"), the separator keeping "ab","c" apart from "a","bc".
        for (int c : k.components) {
            if (!value.empty()) value += " || char(1) || ";
            value +=
                "upper(\"" + unprefixed(d.fields[static_cast<std::size_t>(c - 1)].name) + "\")";
        }
        sql += "UPDATE records SET " + sk + " = " + value + ";\n";
        sql += "CREATE INDEX \"ix_" + kn + "\" ON records(" + sk + ", recno);\n";
        if (k.unique()) sql += "CREATE UNIQUE INDEX \"ux_" + kn + "\" ON records(" + sk + ");\n";
    }
    return sql + "COMMIT;\n";
}

std::string contentSql(const rt::FileDecl& d) {
    std::string sql = "SELECT recno";
    for (const auto& f : d.fields) sql += ", \"" + unprefixed(f.name) + "\"";
    for (const auto& m : d.memos) sql += ", \"" + unprefixed(m.name) + "\"";
    return sql + " FROM records ORDER BY recno;\n";
}

std::string sortKeyHex(const std::string& utf8) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // The bytes must be unsigned: a negative char would shift to a negative index into digits.
    for (unsigned char c : rt::Collator::forLocale(rt::stationCollationLocale()).sortKey(utf8)) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string sortKeyLiteral(const std::string& utf8) {
    return "X'" + sortKeyHex(utf8) + "'";
}

std::string sqliteTool(const std::string& file, const std::string& statements) {
    // The script goes into the current directory under a fixed name and is removed after the run.
    // Error messages are merged into the returned text.
    writeFile("tool.sql", statements);
    std::string cmd = "sqlite3 -batch " + file + " < tool.sql 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[512];
    std::size_t n;
    while (p && (n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    if (p) pclose(p);
    std::remove("tool.sql");
    return out;
}

int damageMiddleLeaf(const std::string& file, const std::string& tree) {
    std::istringstream pages(
        sqliteTool(file, "SELECT pageno FROM dbstat WHERE name = '" + tree +
                             "' AND pagetype = 'leaf' ORDER BY path;"));
    std::vector<int> leaves;
    for (int n; pages >> n;) leaves.push_back(n);
    if (leaves.size() < 3) return 0;
    // Three leaves give index 1, five give index 2, so a leaf remains on both sides.
    const int page = leaves[leaves.size() / 2];
    const long size = std::stol(sqliteTool(file, "PRAGMA page_size;"));
    std::string bytes = readFile(file);
    // Page numbers start at 1: page 3 of 4096 bytes begins at offset 8192.
    const std::size_t at = static_cast<std::size_t>(page - 1) * static_cast<std::size_t>(size);
    // After the page's 8-byte header: the cell pointer array.
    for (std::size_t i = at + 8; i < at + 64 && i < bytes.size(); ++i) bytes[i] = '\xFF';
    writeFile(file, bytes);
    return page;
}

}  // namespace kemtest
