// A file's key order is the collation of the locale that created it: a file
// of the version with text keys is rebuilt with its content as it was, a
// file keeps its order on a station of another locale, and its rebuild keeps
// its locale. Names with accents are written by the sqlite3 tool, as
// another program would write them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/files/driver.h"
#include "runtime/text/collation.h"
#include "tests/files/test_files.h"
#include "tests/support/keyed_files.h"
#include "tests/support/temp_dir.h"

using namespace rt;
using kemtest::addPerson;
using kemtest::PEOPLE;
using kemtest::PER;
using kemtest::PER_BYNAME;

namespace {

// The station's locale for the life of the object.
class StationLocale {
  public:
    explicit StationLocale(const char* locale) {
        if (const char* v = std::getenv("LC_ALL")) saved_ = v, wasSet_ = true;
        set(locale);
    }
    ~StationLocale() {
        if (wasSet_)
            setenv("LC_ALL", saved_.c_str(), 1);
        else
            unsetenv("LC_ALL");
    }
    void set(const char* locale) { setenv("LC_ALL", locale, 1); }

  private:
    std::string saved_;
    bool wasSet_ = false;
};

void rebuild(Driver& d) {
    ASSERT_EQ(d.open(PEOPLE).code, kInvalidKeyFile);
    ASSERT_EQ(d.open(PEOPLE, kOpenExclusive).code, kInvalidKeyFile);
    ASSERT_EQ(d.build(PEOPLE).code, 0);
    ASSERT_EQ(d.close(PEOPLE).code, 0);
    ASSERT_EQ(d.open(PEOPLE).code, 0);
}

// The names as stored, in the order of the name key: the sqlite3 tool reads
// the file's own text and sort keys.
std::string byName() {
    return kemtest::sqliteTool("PEOPLE.db",
                               "SELECT group_concat(NAME, ',') FROM"
                               " (SELECT NAME FROM records ORDER BY sk_BYNAME, recno);");
}

// The codes of the records as the driver reads them by name.
std::string byNameRead(Driver& d) {
    std::string out;
    EXPECT_EQ(d.set(PEOPLE, PER_BYNAME).code, 0);
    while (d.next(PEOPLE).ok()) out += (out.empty() ? "" : ",") + PER.CODE.trimmed();
    return out;
}

// A file of people whose names another program wrote (codes 1, 2, ...),
// keyed as the station keys a new file.
void makePeople(const std::vector<std::string>& names) {
    auto d = makeSqliteDriver();
    ASSERT_EQ(d->create(PEOPLE).code, 0);
    std::string sql = "BEGIN;\n";
    int code = 0;
    for (const auto& n : names) {
        const std::string c = std::to_string(++code);
        // Any distinct key will do for the unique one: the rebuild forms them.
        sql += "INSERT INTO records(NAME, CODE, NOTES, sk_BYCODE) VALUES('" + n + "', '" + c +
               "', 'note " + n + "', '" + c + "');\n";
    }
    sql += "DROP TABLE collation;\nCOMMIT;\n";
    ASSERT_EQ(kemtest::sqliteTool("PEOPLE.db", sql), "");
    rebuild(*d);
    ASSERT_EQ(d->close(PEOPLE).code, 0);
}

const std::vector<std::string> kNames = {"Zeta", "Ångström", "acme", "Éclair", "Eclair", "ACME"};

TEST(CollationFile, AFileOfTheTextKeyedVersionIsRebuiltWithItsContentAsItWas) {
    StationLocale station("C.UTF-8");
    kemtest::TempDir dir;
    makePeople(kNames);
    ASSERT_EQ(kemtest::sqliteTool("PEOPLE.db", kemtest::textKeyedSql(PEOPLE)), "");
    const std::string content = kemtest::sqliteTool("PEOPLE.db", kemtest::contentSql(PEOPLE));
    ASSERT_NE(content.find("2|Ångström|2|note Ångström"), std::string::npos) << content;
    EXPECT_EQ(kemtest::sqliteTool("PEOPLE.db", "SELECT typeof(sk_BYNAME) FROM records LIMIT 1;"),
              "text\n");

    auto d = makeSqliteDriver();
    rebuild(*d);
    EXPECT_EQ(byNameRead(*d), "3,6,2,5,4,1");
    ASSERT_EQ(d->close(PEOPLE).code, 0);
    EXPECT_EQ(byName(), "acme,ACME,Ångström,Eclair,Éclair,Zeta\n");
    EXPECT_EQ(kemtest::sqliteTool("PEOPLE.db", kemtest::contentSql(PEOPLE)), content);
    EXPECT_EQ(kemtest::sqliteTool("PEOPLE.db",
                                  "SELECT DISTINCT typeof(sk_BYNAME) FROM records;"
                                  "SELECT locale FROM collation; PRAGMA integrity_check;"),
              "blob\nroot\nok\n");
}

TEST(CollationFile, AFileKeepsTheOrderOfItsLocaleOnEveryStationAndThroughARebuild) {
    // Danish sorts Å, and Aa with it, after Z.
    StationLocale station("da_DK.UTF-8");
    kemtest::TempDir dir;
    makePeople(kNames);
    EXPECT_EQ(byName(), "acme,ACME,Eclair,Éclair,Zeta,Ångström\n");
    // A station of another locale reads and adds in the file's order.
    station.set("C.UTF-8");
    auto d = makeSqliteDriver();
    ASSERT_EQ(d->open(PEOPLE).code, 0);
    ASSERT_NE(addPerson(*d, "Aarhus", "7"), 0u);
    EXPECT_EQ(byNameRead(*d), "3,6,5,4,1,2,7");
    ASSERT_EQ(d->close(PEOPLE).code, 0);
    // Keyed by another collator version, it is rebuilt in its own locale.
    ASSERT_EQ(kemtest::sqliteTool("PEOPLE.db", "UPDATE collation SET version = '1.0';"), "");
    rebuild(*d);
    EXPECT_EQ(byNameRead(*d), "3,6,5,4,1,2,7");
    ASSERT_EQ(d->close(PEOPLE).code, 0);
    EXPECT_EQ(kemtest::sqliteTool("PEOPLE.db", "SELECT locale, version FROM collation;"),
              "da_DK|" + Collator::forLocale("da_DK").version() + "\n");
    // A new file takes the station's locale.
    ASSERT_EQ(std::remove("PEOPLE.db"), 0);
    ASSERT_EQ(d->create(PEOPLE).code, 0);
    EXPECT_EQ(kemtest::sqliteTool("PEOPLE.db", "SELECT locale FROM collation;"), "root\n");
}

}  // namespace
