// Names in any script on real data files: typed into the company form,
// stored as UTF-8, shown in the list by cells in collation order, and kept
// whole when another tool wrote them and the user edits the record.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "browse/browses.h"
#include "runtime/screen/accept.h"
#include "runtime/screen/keys.h"
#include "runtime/text/width.h"
#include "tests/browse/browse_test_util.h"
#include "tests/support/keyed_files.h"
#include "tests/support/procedure_test.h"

namespace kemtest {
namespace {

// BrowseByCompany's rows (0-based terminal rows and columns).
constexpr int kFirstRow = 9;
constexpr int kRowCol = 3;

// What the sqlite3 tool says to `sql` on KEMBATIN.db, the program's files
// closed first.
std::string sqliteTool(const std::string& sql) {
    closeDataFiles();
    return kemtest::sqliteTool("KEMBATIN.db", sql);
}

// A list row's start: the name as a column of 30 cells and the separator.
std::string rowStart(const std::string& name) {
    return "  " + rt::padCutCellsUtf8(name, 30) + " │ ";
}

using AnyScriptTest = ProcedureTest;

TEST_F(AnyScriptTest, NamesOfEveryScriptAreTypedStoredAndListedByCells) {
    // Typed in this order; the list shows them in collation order, Latin
    // before Greek, Cyrillic, Hebrew, Hangul and Han.
    const std::vector<std::string> typed = {
        "北京贸易有限公司", "Ελληνικά Τρόφιμα ΑΕ", "Øster Fisk AS",  "최유림 상사",
        "Москва Торг",      "שלום בע״מ",          "Cafe\u0301 Łódź",
        // 31 cells: the last wide character does not fit the column.
        "a北京贸易有限公司北京贸易有限公",
    };
    const std::vector<std::string> listed = {
        "a北京贸易有限公司北京贸易有限公", "Café Łódź", "Øster Fisk AS", "Ελληνικά Τρόφιμα ΑΕ",
        "Москва Торг", "שלום בע״מ", "최유림 상사", "北京贸易有限公司",
    };
    bool first = true;
    for (const std::string& name : typed) {
        if (!first) term().key(rt::kInsertKey);
        first = false;
        term().expectContains("Adding NEW ..").key(rt::kTabKey).type(name).key(rt::altKey('O'));
    }
    for (std::size_t i = 0; i < listed.size(); ++i)
        term().expect(kFirstRow + static_cast<int>(i), kRowCol, rowStart(listed[i]));
    // The wide name cut at the column's edge: a blank takes the half cell.
    term().expect(kFirstRow, kRowCol + 2 + 29, "  │");
    // The locator finds a name by its first letters in any script.
    term()
        .key(rt::altKey('F'))
        .type("Мос")
        .keys({rt::kTabKey, rt::kEnterKey})
        .expectContains("Change this information")
        .expectContains("Москва Торг")
        .key(rt::kEscKey);
    term().key(rt::kEscKey);
    BrowseByCompany();
    term().finish();
    EXPECT_EQ(sqliteTool("SELECT COMPANYNAME FROM records ORDER BY recno;"),
              "北京贸易有限公司\nΕλληνικά Τρόφιμα ΑΕ\nØster Fisk AS\n최유림 상사\nМосква Торг\n"
              "שלום בע״מ\nCafé Łódź\na北京贸易有限公司北京贸易有限公\n");
}

TEST_F(AnyScriptTest, ANameAnotherToolWroteSurvivesEditingTheRecord) {
    AddCompany("Nordic Trade", "Ann");
    closeDataFiles();
    // Written by the sqlite3 tool, in NFD and with a byte that is not UTF-8.
    ASSERT_EQ(sqliteTool("UPDATE records SET COMPANYNAME = 'Łukasz Søren', CONTACT = "
                         "'Mu' || char(776) || 'ller' || CAST(X'FF' AS TEXT);"),
              "");
    // The contact is edited, the name left alone; then the name gets " AS".
    term()
        .expect(kFirstRow, kRowCol, rowStart("Łukasz Søren"))
        .keys({rt::kTabKey, rt::kEnterKey})
        .expectContains("Change this information")
        .expectContains("Müller\uFFFD")
        .key(rt::kTabKey)
        .key(rt::kTabKey)
        .key(rt::kEndKey)
        .type(" GmbH")
        .key(rt::altKey('O'))
        .key(rt::kEnterKey)
        .expectContains("Change this information")
        .key(rt::kTabKey)
        .key(rt::kEndKey)
        .type(" AS")
        .key(rt::altKey('O'))
        .expect(kFirstRow, kRowCol, rowStart("Łukasz Søren AS"))
        .key(rt::kEscKey);
    BrowseByCompany();
    term().finish();
    EXPECT_EQ(sqliteTool("SELECT COMPANYNAME, CONTACT FROM records;"),
              "Łukasz Søren AS|Müller\uFFFD GmbH\n");
}

TEST_F(AnyScriptTest, ACategoryNamedInCyrillicIsAddedAndChosen) {
    // The empty category file opens the category form; the name typed there
    // is the record added and the category handed back.
    rt::setKeyCode(rt::kSelectRequest);
    term()
        .expectContains("Record will be added")
        .type("Пищевые продукты")
        .keys({rt::kEnterKey, rt::kEnterKey})
        .expectContains("     Пищевые продукты")
        .key(rt::kEnterKey);
    SelectCategory();
    term().finish();
    EXPECT_EQ(rt::keyCode(), rt::kEnterKey);
    EXPECT_EQ(CAT.CATAGORY.trimmed(), "Пищевые продукты");
    EXPECT_EQ(FileDriver().records(CATAGORY), 1u);
}

}  // namespace
}  // namespace kemtest
