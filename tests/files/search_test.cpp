// The search: which companies a search's words find through the driver, in
// the key's order, and the search index kept with every write.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "app/data_files.h"
#include "forms/linked_name.h"
#include "runtime/files/driver.h"
#include "runtime/text/fold.h"
#include "tests/support/temp_dir.h"

using namespace rt;

namespace {

struct Company {
    const char* name;
    const char* contact;
    const char* city;
    const char* phone;
    const char* category;
    const char* comment;
};

const Company kCompanies[] = {
    {"Bolt & Nut Co", "John Smith", "Shelbyville", "(330) 555-1234", "Hardware",
     "Ask for the loading dock"},
    {"Müller GmbH", "Anna Schmidt", "Springfield", "(216) 555-9876", "Hardware", ""},
    {"Angstrom Labs", "Lena Berg", "Akron", "", "Optics", ""},
    {"ACME Supply", "Wile Coyote", "Akron", "", "Widgets", "ships nuts weekly"},
};

class SearchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        InitGlobals();
        ASSERT_TRUE(d.create(KEMBATIN).ok());
        ASSERT_TRUE(d.open(KEMBATIN).ok());
        for (const auto& c : kCompanies) add(c);
    }
    void TearDown() override {
        (void)d.close(KEMBATIN);
        (void)d.close(CATAGORY);
    }
    void add(const Company& c) {
        clear(KEMBATIN);
        KEM.COMPANYNAME = c.name;
        KEM.CONTACT = c.contact;
        KEM.CITY = c.city;
        KEM.VPHONE = c.phone;
        KEM.VENDORTYPE = c.category;
        KEM_COMMENTS = c.comment;
        KEM_DETAILS.clear();
        if (std::string(c.name) == "Angstrom Labs")
            KEM_DETAILS = {{"Email", "lena@angstrom.example"}, {"Web", "optics.example/lenses"}};
        Status s = d.add(KEMBATIN);
        ASSERT_TRUE(s.ok()) << s.text;
    }
    // The names the search finds, by the key, forward; and checked backward.
    std::vector<std::string> found(const std::string& words, const KeyDecl& key = KEM_COMPANY) {
        EXPECT_TRUE(d.search(KEMBATIN, words).ok());
        std::vector<std::string> out, back;
        EXPECT_TRUE(d.set(KEMBATIN, key).ok());
        while (d.next(KEMBATIN).ok()) out.push_back(KEM.COMPANYNAME.trimmed());
        EXPECT_EQ(errorCode(), kEndOfFile);
        EXPECT_TRUE(d.set(KEMBATIN, key).ok());
        while (d.previous(KEMBATIN).ok()) back.insert(back.begin(), KEM.COMPANYNAME.trimmed());
        EXPECT_EQ(back, out) << "backward for '" << words << "'";
        Driver::SearchCount n = d.searchCount(KEMBATIN);
        EXPECT_TRUE(n.exact);
        EXPECT_EQ(n.records, out.size()) << "count for '" << words << "'";
        return out;
    }
    // The index's own check of its structure.
    void expectIndexSound() {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2("KEMBATIN.db", &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        char* err = nullptr;
        int rc = sqlite3_exec(db, "INSERT INTO search(search) VALUES('integrity-check')", nullptr,
                              nullptr, &err);
        // A read-only connection cannot run the command; a writable one can.
        sqlite3_free(err);
        sqlite3_close(db);
        ASSERT_EQ(sqlite3_open("KEMBATIN.db", &db), SQLITE_OK);
        rc = sqlite3_exec(db, "INSERT INTO search(search) VALUES('integrity-check')", nullptr,
                          nullptr, &err);
        EXPECT_EQ(rc, SQLITE_OK) << (err ? err : "");
        sqlite3_free(err);
        sqlite3_close(db);
    }
    kemtest::TempDir dir;
    Driver& d = FileDriver();
};

TEST(Folding, CaseAccentsAndNormalForm) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"ACME Supply", "acme supply"}, {"Müller", "muller"},   {"Ångström", "angstrom"},
        {"Mu\u0308ller", "muller"},     {"STRASSE", "strasse"}, {"Straße", "strasse"},
        {"Ça Élan", "ca elan"},         {"Ωmega", "ωmega"},     {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(folded(c.in), c.out) << c.in;
}

TEST_F(SearchTest, WordsFindTheCompaniesThatHoldThemAll) {
    struct {
        const char* words;
        std::vector<std::string> names;
    } cases[] = {
        {"nut", {"ACME Supply", "Bolt & Nut Co"}},  // in a name, and in a comment's "nuts"
        {"shelby", {"Bolt & Nut Co"}},              // inside a word
        {"SHELBYVILLE", {"Bolt & Nut Co"}},
        {"muller", {"Müller GmbH"}},
        {"MÜLLER", {"Müller GmbH"}},
        {"ångström", {"Angstrom Labs"}},
        {"5551234", {"Bolt & Nut Co"}},  // a phone number by its digits
        {"555-9876", {"Müller GmbH"}},   // and as it is written
        {"(330)", {"Bolt & Nut Co"}},
        {"loading dock", {"Bolt & Nut Co"}},  // a comment
        {"bolt smith", {"Bolt & Nut Co"}},    // words in two fields
        {"bolt schmidt", {}},
        {"akron", {"ACME Supply", "Angstrom Labs"}},
        {"hardware", {"Bolt & Nut Co", "Müller GmbH"}},
        {"co", {"Bolt & Nut Co", "ACME Supply"}},  // short: read, not indexed
        {"nut ac", {"ACME Supply"}},
        {"zebra", {}},
        {"5559", {"Müller GmbH"}},
        {"lenses", {"Angstrom Labs"}},        // a detail's value
        {"email lena", {"Angstrom Labs"}},    // and its label
        {"lenses akron", {"Angstrom Labs"}},  // a detail and a field
    };
    for (const auto& c : cases) {
        std::vector<std::string> want = c.names;
        std::vector<std::string> got = found(c.words);
        std::multiset<std::string> a(got.begin(), got.end()), b(want.begin(), want.end());
        EXPECT_EQ(a, b) << "'" << c.words << "'";
    }
    // In the key's order: by name, and by contact.
    EXPECT_EQ(found("nut"), (std::vector<std::string>{"ACME Supply", "Bolt & Nut Co"}));
    EXPECT_EQ(found("nut", KEM_CONTACTS),
              (std::vector<std::string>{"Bolt & Nut Co", "ACME Supply"}));
    // Blank words read every company again.
    EXPECT_EQ(found("  ").size(), std::size(kCompanies));
}

TEST_F(SearchTest, ThePositionOfARecordStepsOnWithinTheMatches) {
    add({"Nutmeg Foods", "", "", "", "", ""});
    ASSERT_TRUE(d.search(KEMBATIN, "nut").ok());
    clear(KEMBATIN);
    KEM.COMPANYNAME = "B";
    ASSERT_TRUE(d.setAtValue(KEMBATIN, KEM_COMPANY).ok());
    ASSERT_TRUE(d.next(KEMBATIN).ok());
    EXPECT_EQ(KEM.COMPANYNAME.trimmed(), "Bolt & Nut Co");
    const std::string at = d.position(KEMBATIN, KEM_COMPANY);
    ASSERT_TRUE(d.next(KEMBATIN).ok());
    EXPECT_EQ(KEM.COMPANYNAME.trimmed(), "Nutmeg Foods");
    EXPECT_FALSE(d.next(KEMBATIN).ok());
    ASSERT_TRUE(d.reset(KEMBATIN, KEM_COMPANY, at).ok());
    ASSERT_TRUE(d.previous(KEMBATIN).ok());
    EXPECT_EQ(KEM.COMPANYNAME.trimmed(), "Bolt & Nut Co");
    ASSERT_TRUE(d.previous(KEMBATIN).ok());
    EXPECT_EQ(KEM.COMPANYNAME.trimmed(), "ACME Supply");
}

TEST_F(SearchTest, TheIndexFollowsChangesDeletesAndARenameCascade) {
    // A change of the contact and the comments.
    ASSERT_TRUE(d.search(KEMBATIN, "").ok());
    clear(KEMBATIN);
    KEM.COMPANYNAME = "Bolt & Nut Co";
    ASSERT_TRUE(d.get(KEMBATIN, KEM_COMPANY).ok());
    ASSERT_TRUE(d.readDetails(KEMBATIN).ok());
    KEM.CONTACT = "Mary Jones";
    KEM_COMMENTS = "closed on fridays";
    KEM_DETAILS = {{"Email", "orders@boltnut.example"}};
    ASSERT_TRUE(d.put(KEMBATIN).ok());
    EXPECT_EQ(found("boltnut"), std::vector<std::string>{"Bolt & Nut Co"});
    EXPECT_TRUE(found("smith").empty());
    EXPECT_TRUE(found("loading").empty());
    EXPECT_EQ(found("fridays"), std::vector<std::string>{"Bolt & Nut Co"});
    EXPECT_EQ(found("jones"), std::vector<std::string>{"Bolt & Nut Co"});

    // The category renamed in every company that holds it, in one
    // transaction with its own record (with no search narrowing its reads).
    ASSERT_TRUE(d.search(KEMBATIN, "").ok());
    ASSERT_TRUE(d.create(CATAGORY).ok());
    ASSERT_TRUE(d.open(CATAGORY).ok());
    const FileDecl* files[] = {&CATAGORY, &KEMBATIN};
    ASSERT_TRUE(d.begin(files, 2).ok());
    const forms::LinkedName link{CATAGORY, CAT.CATAGORY, offsetof(CompanyRecord, VENDORTYPE), 20,
                                 KEM_VENDORS};
    CAT.CATAGORY = "Fasteners";
    ASSERT_TRUE(forms::RenameInCompanies(link, "Hardware", "Fasteners").ok());
    ASSERT_TRUE(d.commit().ok());
    EXPECT_TRUE(found("hardware").empty());
    EXPECT_EQ(found("fasteners"), (std::vector<std::string>{"Bolt & Nut Co", "Müller GmbH"}));

    // A delete takes the company out of every search.
    clear(KEMBATIN);
    KEM.COMPANYNAME = "Müller GmbH";
    ASSERT_TRUE(d.search(KEMBATIN, "").ok());
    ASSERT_TRUE(d.get(KEMBATIN, KEM_COMPANY).ok());
    ASSERT_TRUE(d.remove(KEMBATIN).ok());
    EXPECT_TRUE(found("muller").empty());
    EXPECT_EQ(found("fasteners"), std::vector<std::string>{"Bolt & Nut Co"});
    // A company's details go with it, read or not.
    clear(KEMBATIN);
    KEM.COMPANYNAME = "Angstrom Labs";
    ASSERT_TRUE(d.search(KEMBATIN, "").ok());
    ASSERT_TRUE(d.get(KEMBATIN, KEM_COMPANY).ok());
    ASSERT_TRUE(d.remove(KEMBATIN).ok());
    EXPECT_TRUE(found("lenses").empty());

    // A change that fails writes nothing into the index either.
    ASSERT_TRUE(d.search(KEMBATIN, "").ok());
    clear(KEMBATIN);
    KEM.COMPANYNAME = "ACME Supply";
    ASSERT_TRUE(d.get(KEMBATIN, KEM_COMPANY).ok());
    KEM.COMPANYNAME = "Bolt & Nut Co";  // names may repeat; change the comment instead
    KEM_COMMENTS = "new words";
    {
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open("KEMBATIN.db", &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other,
                               "UPDATE records SET COMMENTS='changed elsewhere' WHERE "
                               "COMPANYNAME='ACME Supply'",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(other);
    }
    EXPECT_EQ(d.put(KEMBATIN).code, kChangedByOther);
    EXPECT_TRUE(found("new words").empty());
    expectIndexSound();
}

// A transaction of many companies writes their index rows a stretch at a
// time instead of holding them all to its commit: every row lands, a change
// takes the rows it replaces out, and a rollback takes back the stretches
// written before it as well as the rows still held.
TEST_F(SearchTest, ALargeTransactionsIndexRowsAreWrittenAsItGoes) {
    // Every field and the comments hold text: about 14 rows a company, so
    // that each transaction below writes several stretches.
    constexpr int kMany = 1500;
    auto fill = [&](int i, const std::string& word) {
        const std::string n = std::to_string(100000 + i);
        KEM.COMPANYNAME = "Firm " + n;
        KEM.CONTACT = word + n;
        KEM.ADDRESS = word + n;
        KEM.ADDRESS2 = word + n;
        KEM.CITY = word + n;
        KEM.VENDORTYPE = word + n;
        KEM.STATE = "OH";
        KEM.ZIPCODE = "44308";
        const std::string phone = "(330) 5" + n;
        KEM.VPHONE = phone;
        KEM.FPHONE = phone;
        KEM.MPHONE = phone;
        KEM.PAGER = phone;
        KEM_COMMENTS = word + " comment " + n;
    };
    auto count = [&](const std::string& words) {
        EXPECT_TRUE(d.search(KEMBATIN, words).ok());
        EXPECT_TRUE(d.set(KEMBATIN, KEM_COMPANY).ok());
        std::size_t n = 0;
        while (d.next(KEMBATIN).ok()) ++n;
        EXPECT_TRUE(d.search(KEMBATIN, "").ok());
        return n;
    };
    const FileDecl* files[] = {&KEMBATIN};
    ASSERT_TRUE(d.begin(files, 2).ok());
    for (int i = 0; i < kMany; ++i) {
        clear(KEMBATIN);
        KEM_DETAILS.clear();
        fill(i, "alpha");
        ASSERT_TRUE(d.add(KEMBATIN).ok());
    }
    ASSERT_TRUE(d.commit().ok());
    EXPECT_EQ(count("alpha"), std::size_t{kMany});
    EXPECT_EQ(found("alpha100000"), std::vector<std::string>{"Firm 100000"});
    EXPECT_EQ(found("alpha101499"), std::vector<std::string>{"Firm 101499"});

    // Every company changed in one transaction: the old rows go out.
    ASSERT_TRUE(d.begin(files, 2).ok());
    for (int i = 0; i < kMany; ++i) {
        clear(KEMBATIN);
        KEM.COMPANYNAME = "Firm " + std::to_string(100000 + i);
        ASSERT_TRUE(d.get(KEMBATIN, KEM_COMPANY).ok());
        fill(i, "gamma");
        ASSERT_TRUE(d.put(KEMBATIN).ok()) << errorText();
    }
    ASSERT_TRUE(d.commit().ok());
    EXPECT_EQ(count("alpha"), 0u);
    EXPECT_EQ(count("gamma"), std::size_t{kMany});

    // As many added and rolled back: none of their rows stays.
    ASSERT_TRUE(d.begin(files, 2).ok());
    for (int i = kMany; i < 2 * kMany; ++i) {
        clear(KEMBATIN);
        KEM_DETAILS.clear();
        fill(i, "beta");
        ASSERT_TRUE(d.add(KEMBATIN).ok());
    }
    ASSERT_TRUE(d.rollback().ok());
    EXPECT_EQ(count("beta"), 0u);
    EXPECT_EQ(count("gamma"), std::size_t{kMany});
    EXPECT_EQ(count("alpha"), 0u);
    expectIndexSound();
}

// Another program may write the records straight into the file (the sqlite3
// tool, say): a company it changed, added or deleted is found by what it
// holds now, and a later change or delete through the driver works and
// leaves the index sound.
TEST_F(SearchTest, RecordsAnotherProgramWroteAreFoundByWhatTheyHold) {
    auto sql = [](const char* text) {
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open("KEMBATIN.db", &other), SQLITE_OK);
        char* err = nullptr;
        EXPECT_EQ(sqlite3_exec(other, text, nullptr, nullptr, &err), SQLITE_OK) << err;
        sqlite3_free(err);
        sqlite3_close(other);
    };
    sql("UPDATE records SET CITY='Ogdenville', COMMENTS='moved north' "
        "WHERE COMPANYNAME='Bolt & Nut Co';"
        "INSERT INTO records(COMPANYNAME, CONTACT, CITY, sk_COMPANY, sk_VENDORS, sk_CONTACTS, "
        "sk_CITYKEY, sk_ZIPKEY, sk_STATEKEY) SELECT 'Zephyr Tools', 'Otto', 'Ogdenville', "
        "sk_COMPANY, sk_VENDORS, sk_CONTACTS, sk_CITYKEY, sk_ZIPKEY, sk_STATEKEY "
        "FROM records WHERE COMPANYNAME='ACME Supply';"
        "DELETE FROM records WHERE COMPANYNAME='Angstrom Labs';"
        "INSERT INTO details SELECT recno, 1, 'Web', 'gmbh.example/shop' FROM records "
        "WHERE COMPANYNAME LIKE 'M%ller GmbH';");
    // (the added one sorts as ACME Supply, whose sort keys the tool copied)
    EXPECT_EQ(found("ogdenville"), (std::vector<std::string>{"Zephyr Tools", "Bolt & Nut Co"}));
    EXPECT_TRUE(found("shelbyville").empty());
    EXPECT_TRUE(found("loading").empty());
    EXPECT_TRUE(found("angstrom").empty());
    EXPECT_EQ(found("north"), std::vector<std::string>{"Bolt & Nut Co"});
    EXPECT_EQ(found("shop"), std::vector<std::string>{"Müller GmbH"});
    EXPECT_TRUE(found("lenses").empty());

    // Details another program wrote, changed through the driver.
    clear(KEMBATIN);
    KEM.COMPANYNAME = "Müller GmbH";
    ASSERT_TRUE(d.search(KEMBATIN, "").ok());
    ASSERT_TRUE(d.get(KEMBATIN, KEM_COMPANY).ok());
    ASSERT_TRUE(d.readDetails(KEMBATIN).ok());
    KEM_DETAILS = {{"Web", "mueller.example"}};
    Status s = d.put(KEMBATIN);
    ASSERT_TRUE(s.ok()) << s.text;
    EXPECT_TRUE(found("shop").empty());
    EXPECT_EQ(found("mueller"), std::vector<std::string>{"Müller GmbH"});

    // The changed company changed and deleted through the driver.
    clear(KEMBATIN);
    KEM.COMPANYNAME = "Bolt & Nut Co";
    ASSERT_TRUE(d.search(KEMBATIN, "").ok());
    ASSERT_TRUE(d.get(KEMBATIN, KEM_COMPANY).ok());
    KEM.CITY = "Capital City";
    KEM_COMMENTS = "moved again";
    s = d.put(KEMBATIN);
    ASSERT_TRUE(s.ok()) << s.text;
    EXPECT_EQ(found("capital"), std::vector<std::string>{"Bolt & Nut Co"});
    EXPECT_EQ(found("ogdenville"), std::vector<std::string>{"Zephyr Tools"});
    EXPECT_TRUE(found("north").empty());
    clear(KEMBATIN);
    KEM.COMPANYNAME = "Bolt & Nut Co";
    ASSERT_TRUE(d.search(KEMBATIN, "").ok());
    ASSERT_TRUE(d.get(KEMBATIN, KEM_COMPANY).ok());
    s = d.remove(KEMBATIN);
    ASSERT_TRUE(s.ok()) << s.text;
    // The added one changed through the driver, within a transaction.
    // (its sort keys are another company's, copied by the tool)
    ASSERT_TRUE(d.search(KEMBATIN, "zephyr").ok());
    ASSERT_TRUE(d.set(KEMBATIN, KEM_COMPANY).ok());
    ASSERT_TRUE(d.next(KEMBATIN).ok());
    ASSERT_TRUE(d.search(KEMBATIN, "").ok());
    const FileDecl* files[] = {&KEMBATIN};
    ASSERT_TRUE(d.begin(files, 1).ok());
    KEM.CONTACT = "Wanda";
    s = d.put(KEMBATIN);
    ASSERT_TRUE(s.ok()) << s.text;
    ASSERT_TRUE(d.commit().ok());
    EXPECT_EQ(found("wanda ogden"), std::vector<std::string>{"Zephyr Tools"});
    EXPECT_TRUE(found("capital").empty());
    EXPECT_TRUE(found("otto").empty());
    expectIndexSound();
    // A company another program changed again after the driver indexed it.
    sql("UPDATE records SET CONTACT='Xavier' WHERE COMPANYNAME='Zephyr Tools'");
    EXPECT_EQ(found("xavier"), std::vector<std::string>{"Zephyr Tools"});
    EXPECT_TRUE(found("wanda").empty());
    // (its sort keys are another company's, copied by the tool)
    ASSERT_TRUE(d.search(KEMBATIN, "zephyr").ok());
    ASSERT_TRUE(d.set(KEMBATIN, KEM_COMPANY).ok());
    ASSERT_TRUE(d.next(KEMBATIN).ok());
    ASSERT_TRUE(d.search(KEMBATIN, "").ok());
    s = d.remove(KEMBATIN);
    ASSERT_TRUE(s.ok()) << s.text;
    EXPECT_TRUE(found("ogdenville").empty());
    expectIndexSound();
}

TEST_F(SearchTest, MatchesTooManyToListAreReadInTheKeysOrder) {
    const FileDecl* files[] = {&KEMBATIN};
    ASSERT_TRUE(d.begin(files, 2).ok());
    for (int i = 0; i < 4200; ++i) {
        clear(KEMBATIN);
        KEM.COMPANYNAME = "Widget " + std::to_string(100000 + i);
        KEM.CITY = i % 7 == 0 ? "Shelbyville" : "Akron";
        ASSERT_TRUE(d.add(KEMBATIN).ok());
    }
    ASSERT_TRUE(d.commit().ok());
    // "widget" is in more rows of the index than are listed; "shelby" in few.
    ASSERT_TRUE(d.search(KEMBATIN, "widget shelby").ok());
    ASSERT_TRUE(d.set(KEMBATIN, KEM_COMPANY).ok());
    std::vector<std::string> names;
    while (d.next(KEMBATIN).ok()) names.push_back(KEM.COMPANYNAME.trimmed());
    ASSERT_EQ(names.size(), 600u);
    EXPECT_EQ(names.front(), "Widget 100000");
    EXPECT_EQ(names[1], "Widget 100007");
    EXPECT_EQ(names.back(), "Widget 104193");
    EXPECT_EQ(d.searchCount(KEMBATIN).records, 600u);
    // Many matches alone: read from the records, in order, both ways.
    ASSERT_TRUE(d.search(KEMBATIN, "widget 1041").ok());
    ASSERT_TRUE(d.set(KEMBATIN, KEM_COMPANY).ok());
    names.clear();
    while (d.previous(KEMBATIN).ok()) names.push_back(KEM.COMPANYNAME.trimmed());
    ASSERT_EQ(names.size(), 101u);  // 104100 to 104199, and 101041
    EXPECT_EQ(names.front(), "Widget 104199");
    EXPECT_EQ(names[99], "Widget 104100");
    EXPECT_EQ(names.back(), "Widget 101041");
    ASSERT_TRUE(d.search(KEMBATIN, "widget").ok());
    Driver::SearchCount n = d.searchCount(KEMBATIN);
    EXPECT_FALSE(n.exact);
    EXPECT_GE(n.records, 100u);
}

TEST_F(SearchTest, AFileWithoutTheIndexHasInvalidKeysAndGainsItInTheRebuild) {
    ASSERT_TRUE(d.close(KEMBATIN).ok());
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open("KEMBATIN.db", &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "DROP TABLE search; DROP TABLE search_folding", nullptr, nullptr,
                               nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    EXPECT_EQ(d.open(KEMBATIN).code, kInvalidKeyFile);
    ASSERT_EQ(d.open(KEMBATIN, kOpenExclusive).code, kInvalidKeyFile);
    ASSERT_TRUE(d.build(KEMBATIN).ok());
    ASSERT_TRUE(d.close(KEMBATIN).ok());
    ASSERT_TRUE(d.open(KEMBATIN).ok());
    EXPECT_EQ(found("5551234"), std::vector<std::string>{"Bolt & Nut Co"});
    EXPECT_EQ(found("loading"), std::vector<std::string>{"Bolt & Nut Co"});
    EXPECT_EQ(found("lenses"), std::vector<std::string>{"Angstrom Labs"});
    expectIndexSound();

    // A file of the version before: the index without the triggers that
    // note another program's writes, which it may have missed.
    ASSERT_TRUE(d.close(KEMBATIN).ok());
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open("KEMBATIN.db", &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "DROP TRIGGER search_record_changed; DROP TRIGGER "
                               "search_record_added; UPDATE records SET CITY = 'Ogdenville' "
                               "WHERE CITY = 'Akron'",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    EXPECT_EQ(d.open(KEMBATIN).code, kInvalidKeyFile);
    ASSERT_EQ(d.open(KEMBATIN, kOpenExclusive).code, kInvalidKeyFile);
    ASSERT_TRUE(d.build(KEMBATIN).ok());
    ASSERT_TRUE(d.close(KEMBATIN).ok());
    ASSERT_TRUE(d.open(KEMBATIN).ok());
    EXPECT_EQ(found("ogdenville"), (std::vector<std::string>{"ACME Supply", "Angstrom Labs"}));
    expectIndexSound();
}

}  // namespace
