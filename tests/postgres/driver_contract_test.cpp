// What every record-file driver promises, run on each engine: the files of a
// folder (SQLite) and a data set on a private PostgreSQL server that the
// test run starts. Two drivers of one engine are two stations.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/data_files.h"
#include "runtime/files/driver.h"
#include "runtime/files/postgres/postgres_driver.h"
#include "tests/support/temp_dir.h"

namespace kemtest {
namespace {

// The server the test run started (tests/support/pg_server.sh): its URI.
std::string serverUri() {
    const char* dir = std::getenv("KEM_PG_DIR");
    std::ifstream in(std::string(dir ? dir : "") + "/uri");
    std::string uri;
    std::getline(in, uri);
    return uri;
}

enum class Engine { kSqlite, kPostgres };

class DriverContract : public ::testing::TestWithParam<Engine> {
  protected:
    void SetUp() override {
        InitGlobals();
        if (GetParam() == Engine::kPostgres) {
            uri_ = serverUri();
            ASSERT_FALSE(uri_.empty()) << "no test server: KEM_PG_DIR/uri is missing";
            static int n = 0;
            schema_ = "contract_" + std::to_string(getpid()) + "_" + std::to_string(++n);
            ASSERT_EQ(rt::serverProblem(uri_), "");
        }
        a_ = make();
        b_ = make();
    }
    void TearDown() override {
        a_.reset();
        b_.reset();
        if (GetParam() == Engine::kPostgres && !uri_.empty()) {
            std::string cmd = "psql -q '" + uri_ + "' -c 'DROP SCHEMA IF EXISTS \"" + schema_ +
                              "\" CASCADE' >/dev/null 2>&1";
            (void)std::system(cmd.c_str());
        }
    }
    std::unique_ptr<rt::Driver> make() {
        return GetParam() == Engine::kSqlite ? rt::makeSqliteDriver()
                                             : rt::makePostgresDriver(uri_, schema_);
    }
    // Both stations with the three files open, shared.
    void openBoth() {
        for (rt::Driver* d : {a_.get(), b_.get()})
            for (const rt::FileDecl* f : {&KEMBATIN, &CATAGORY}) {
                rt::Status s = d->open(*f, rt::kOpenReadWriteDenyNone);
                if (s.code == rt::kNoFile) {
                    ASSERT_TRUE(d->create(*f)) << rt::errorText();
                    s = d->open(*f, rt::kOpenReadWriteDenyNone);
                }
                ASSERT_TRUE(s.ok()) << s.code << " " << s.text;
            }
    }
    void addCompany(rt::Driver& d, const std::string& name, const std::string& contact = "") {
        rt::clear(KEMBATIN);
        KEM_COMMENTS.clear();
        KEM.COMPANYNAME = name;
        KEM.CONTACT = contact;
        ASSERT_TRUE(d.add(KEMBATIN)) << rt::errorText();
    }
    std::vector<std::string> names(rt::Driver& d, bool forward) {
        std::vector<std::string> out;
        EXPECT_TRUE(d.set(KEMBATIN, KEM_COMPANY));
        while (forward ? d.next(KEMBATIN) : d.previous(KEMBATIN)) out.push_back(KEM.COMPANYNAME.trimmed());
        return out;
    }
    bool find(rt::Driver& d, const std::string& name) {
        rt::clear(KEMBATIN);
        KEM.COMPANYNAME = name;
        return d.get(KEMBATIN, KEM_COMPANY).ok();
    }

    // Another program writes the company file with the engine's own tool.
    void otherTool(const std::string& set) {
        std::string cmd;
        if (GetParam() == Engine::kSqlite) {
            std::ofstream("other.sql") << "UPDATE records SET " << set << ";\n";
            cmd = "sqlite3 -batch KEMBATIN.db < other.sql";
        } else {
            std::ofstream("other.sql") << "UPDATE \"" << schema_ << "\".kembatin SET " << set
                                       << ";\n";
            cmd = "psql -q -v ON_ERROR_STOP=1 '" + uri_ + "' -f other.sql >/dev/null";
        }
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }

    TempDir dir_;
    std::string uri_, schema_;
    std::unique_ptr<rt::Driver> a_, b_;
};

// A text another program stored longer than its field: the buffer holds it
// cut, and the driver names the field and what it holds.
TEST_P(DriverContract, ATextStoredLongerThanItsFieldIsNamedWithItsLength) {
    openBoth();
    addCompany(*a_, "Acme Bolt", "Ann");
    ASSERT_TRUE(find(*a_, "Acme Bolt"));
    EXPECT_TRUE(a_->longerThanField(KEMBATIN).empty());
    otherTool("\"ADDRESS\" = '" + std::string(1000, 'a') + "', \"CONTACT\" = 'Ann   '");
    ASSERT_TRUE(find(*a_, "Acme Bolt"));
    EXPECT_EQ(KEM.ADDRESS.str(), std::string(25, 'a'));
    const auto longs = a_->longerThanField(KEMBATIN);
    ASSERT_EQ(longs.size(), 1u);   // trailing blanks make no text longer
    EXPECT_EQ(longs[0].part, 2u);  // ADDRESS
    EXPECT_EQ(longs[0].chars, 1000u);
}

// Trailing blanks another program stored are no change since the record was
// read: a change of that field and a delete of the record go through.
TEST_P(DriverContract, TrailingBlanksAnotherProgramStoredAreNoChange) {
    openBoth();
    addCompany(*a_, "Acme Bolt", "Ann");
    otherTool("\"CONTACT\" = 'Ann   ', \"CITY\" = 'Akron  '");
    ASSERT_TRUE(find(*a_, "Acme Bolt"));
    KEM.CONTACT = "Bea";
    ASSERT_TRUE(a_->put(KEMBATIN)) << rt::errorText();
    ASSERT_TRUE(find(*b_, "Acme Bolt"));
    EXPECT_EQ(KEM.CONTACT.trimmed(), "Bea");
    ASSERT_TRUE(find(*a_, "Acme Bolt"));
    ASSERT_TRUE(a_->remove(KEMBATIN)) << rt::errorText();
    EXPECT_FALSE(find(*b_, "Acme Bolt"));
}

TEST_P(DriverContract, KeysOrderAsPeopleSortAndStepBothWays) {
    openBoth();
    for (const char* n : {"Zed Nut", "acme bolt", "Ångström AB", "Müller GmbH", "Muller Inc", "ACME BOLT"})
        addCompany(*a_, n);
    // Case ignored, accents with their base letter, equal keys in the order
    // they came.
    const std::vector<std::string> want = {"acme bolt", "ACME BOLT", "Ångström AB",
                                           "Müller GmbH", "Muller Inc", "Zed Nut"};
    EXPECT_EQ(names(*b_, true), want);
    std::vector<std::string> back(want.rbegin(), want.rend());
    EXPECT_EQ(names(*b_, false), back);
    EXPECT_EQ(b_->records(KEMBATIN), 6u);
    EXPECT_TRUE(b_->hasRecords(KEMBATIN));
    // An exact read ignores case; the first of equal keys comes first.
    ASSERT_TRUE(find(*b_, "ACME bolt"));
    EXPECT_EQ(KEM.COMPANYNAME.trimmed(), "acme bolt");
    // A position at a value, then back to a record by its position text.
    rt::clear(KEMBATIN);
    KEM.COMPANYNAME = "mu";
    ASSERT_TRUE(b_->setAtValue(KEMBATIN, KEM_COMPANY));
    ASSERT_TRUE(b_->next(KEMBATIN));
    EXPECT_EQ(KEM.COMPANYNAME.trimmed(), "Müller GmbH");
    const std::string at = b_->position(KEMBATIN, KEM_COMPANY);
    ASSERT_TRUE(b_->next(KEMBATIN));
    ASSERT_TRUE(b_->reset(KEMBATIN, KEM_COMPANY, at));
    ASSERT_TRUE(b_->next(KEMBATIN));
    EXPECT_EQ(KEM.COMPANYNAME.trimmed(), "Müller GmbH");
    ASSERT_TRUE(b_->previous(KEMBATIN));
    EXPECT_EQ(KEM.COMPANYNAME.trimmed(), "Ångström AB");
}

TEST_P(DriverContract, AStaleChangeFailsAndAChangeOfAnotherFieldKeepsBoth) {
    openBoth();
    addCompany(*a_, "Acme Bolt", "Ann");
    ASSERT_TRUE(find(*a_, "Acme Bolt"));
    ASSERT_TRUE(find(*b_, "Acme Bolt"));
    const std::uint64_t before = a_->changeCount();
    KEM.CONTACT = "Bea";
    ASSERT_TRUE(b_->put(KEMBATIN));
    // The other station hears of the commit (a server's notice comes a
    // moment later).
    bool heard = false;
    for (int i = 0; i < 200 && !heard; ++i) {
        heard = a_->changeCount() != before;
        if (!heard) usleep(10000);
    }
    EXPECT_TRUE(heard);
    std::vector<std::size_t> changed;
    ASSERT_TRUE(a_->changedSinceRead(KEMBATIN, changed));
    EXPECT_EQ(changed, std::vector<std::size_t>{1});  // CONTACT
    // Station a read Ann: its change of the contact fails, nothing written.
    ASSERT_TRUE(find(*a_, "Acme Bolt"));
    ASSERT_TRUE(find(*b_, "Acme Bolt"));
    KEM.CONTACT = "Bea 2";
    ASSERT_TRUE(b_->put(KEMBATIN));
    KEM.CONTACT = "Cid";
    rt::Status s = a_->put(KEMBATIN);
    EXPECT_EQ(s.code, rt::kChangedByOther);
    // The contact as a read it, the address changed: only the address is
    // written, and the other station's contact stays.
    KEM.CONTACT = "Bea";
    KEM.ADDRESS = "1 Main St";
    ASSERT_TRUE(a_->put(KEMBATIN)) << rt::errorText();
    ASSERT_TRUE(find(*b_, "Acme Bolt"));
    EXPECT_EQ(KEM.CONTACT.trimmed(), "Bea 2");
    EXPECT_EQ(KEM.ADDRESS.trimmed(), "1 Main St");
    // A delete of a record another station deleted is no error; of one it
    // changed, it fails.
    ASSERT_TRUE(find(*a_, "Acme Bolt"));
    ASSERT_TRUE(find(*b_, "Acme Bolt"));
    KEM.CONTACT = "Dan";
    ASSERT_TRUE(b_->put(KEMBATIN));
    EXPECT_EQ(a_->remove(KEMBATIN).code, rt::kChangedByOther);
    ASSERT_TRUE(find(*a_, "Acme Bolt"));
    ASSERT_TRUE(b_->remove(KEMBATIN));
    EXPECT_EQ(a_->changedSinceRead(KEMBATIN, changed).code, rt::kRecordNotFound);
    EXPECT_TRUE(a_->remove(KEMBATIN));
    EXPECT_FALSE(find(*b_, "Acme Bolt"));
}

TEST_P(DriverContract, AUniqueKeyRefusesADuplicateWhateverItsCase) {
    openBoth();
    rt::clear(CATAGORY);
    CAT.CATAGORY = "Plumbing";
    ASSERT_TRUE(a_->add(CATAGORY));
    rt::clear(CATAGORY);
    CAT.CATAGORY = "PLUMBING";
    EXPECT_TRUE(b_->duplicate(CATAGORY, CAT_CATAGORYKEY));
    EXPECT_EQ(b_->add(CATAGORY).code, rt::kDuplicateKey);
    EXPECT_EQ(b_->records(CATAGORY), 1u);
}

TEST_P(DriverContract, ATransactionIsAllOrNothingAndHoldsOtherWritersOff) {
    openBoth();
    const rt::FileDecl* files[] = {&CATAGORY, &KEMBATIN};
    {
        rt::Transaction tx(*a_);
        ASSERT_TRUE(tx.begin(files, 2));
        addCompany(*a_, "Rolled Back");
        rt::clear(CATAGORY);
        CAT.CATAGORY = "Gone";
        ASSERT_TRUE(a_->add(CATAGORY));
        // Another station's write waits, then gives up with the lock message.
        rt::Transaction other(*b_);
        const rt::FileDecl* kem[] = {&KEMBATIN};
        EXPECT_EQ(other.begin(kem, 1).code, rt::kLocked);
    }
    EXPECT_EQ(b_->records(KEMBATIN), 0u);
    EXPECT_EQ(b_->records(CATAGORY), 0u);
    rt::Transaction tx(*a_);
    ASSERT_TRUE(tx.begin(files, 2));
    addCompany(*a_, "Kept");
    ASSERT_TRUE(tx.commit());
    EXPECT_TRUE(find(*b_, "Kept"));
}

// The values of a key asked for at once: found in any case, trailing blanks
// aside, the transaction's own adds among them and another station's
// uncommitted ones not.
TEST_P(DriverContract, ManyValuesOfAKeyAreLookedUpAtOnce) {
    openBoth();
    addCompany(*a_, "Acme Bolt");
    addCompany(*a_, "Zenith");
    const rt::FileDecl* files[] = {&KEMBATIN};
    rt::Transaction tx(*a_);
    ASSERT_TRUE(tx.begin(files, 2));
    addCompany(*a_, "Bravo");
    const std::vector<std::string> asked{"ACME BOLT", "Nowhere", "bravo", "Zenith  ", "Acme"};
    auto fill = [&](std::size_t i) {
        rt::clear(KEMBATIN);
        KEM.COMPANYNAME = asked[i];
    };
    std::vector<bool> held;
    ASSERT_TRUE(a_->holdsKeys(KEMBATIN, KEM_COMPANY, asked.size(), fill, held)) << rt::errorText();
    EXPECT_EQ(held, (std::vector<bool>{true, false, true, true, false}));
    ASSERT_TRUE(b_->holdsKeys(KEMBATIN, KEM_COMPANY, 3, fill, held)) << rt::errorText();
    EXPECT_EQ(held, (std::vector<bool>{true, false, false}));
    ASSERT_TRUE(a_->holdsKeys(KEMBATIN, KEM_COMPANY, 0, fill, held));
    EXPECT_TRUE(held.empty());
}

// Inside a transaction a change of a record that another program changed
// since it was read fails the transaction, by its commit at the latest, and
// writes nothing of it.
TEST_P(DriverContract, AStaleChangeInsideATransactionFailsIt) {
    openBoth();
    addCompany(*a_, "Acme Bolt", "Ann");
    addCompany(*a_, "Zed Nut", "Zoe");
    ASSERT_TRUE(find(*a_, "Acme Bolt"));
    otherTool("\"CONTACT\" = 'Other' WHERE \"COMPANYNAME\" = 'Acme Bolt'");
    rt::Transaction tx(*a_);
    const rt::FileDecl* files[] = {&KEMBATIN};
    ASSERT_TRUE(tx.begin(files, 2));
    KEM.CONTACT = "Bea";
    rt::Status s = a_->put(KEMBATIN);
    if (s.ok() && find(*a_, "Zed Nut")) {
        KEM.CONTACT = "Zak";
        s = a_->put(KEMBATIN);
    }
    if (s.ok()) s = tx.commit();
    EXPECT_EQ(s.code, rt::kChangedByOther) << s.text;
    (void)tx.rollback();
    ASSERT_TRUE(find(*b_, "Acme Bolt"));
    EXPECT_EQ(KEM.CONTACT.trimmed(), "Other");
    ASSERT_TRUE(find(*b_, "Zed Nut"));
    EXPECT_EQ(KEM.CONTACT.trimmed(), "Zoe");
}

TEST_P(DriverContract, DetailsAreWrittenWithTheRecordAndAStaleChangeOfThemFails) {
    openBoth();
    rt::clear(KEMBATIN);
    KEM.COMPANYNAME = "Acme Bolt";
    KEM_DETAILS = {{"E-mail", "ann@acme.example"}, {"Web", "acme.example"}};
    ASSERT_TRUE(a_->add(KEMBATIN));
    ASSERT_TRUE(find(*b_, "Acme Bolt"));
    ASSERT_TRUE(b_->readDetails(KEMBATIN));
    EXPECT_EQ(KEM_DETAILS.size(), 2u);
    ASSERT_TRUE(find(*a_, "Acme Bolt"));
    ASSERT_TRUE(a_->readDetails(KEMBATIN));
    KEM_DETAILS.push_back({"Phone", "555 1234"});
    ASSERT_TRUE(a_->put(KEMBATIN));
    // b read the two lines: it finds the details changed (the part after
    // the memos), and its change of them is refused, nothing written.
    std::vector<std::size_t> changed;
    ASSERT_TRUE(b_->changedSinceRead(KEMBATIN, changed));
    EXPECT_EQ(changed, std::vector<std::size_t>{KEMBATIN.fields.size() + KEMBATIN.memos.size()});
    KEM_DETAILS = {{"E-mail", "bea@acme.example"}};
    EXPECT_EQ(b_->put(KEMBATIN).code, rt::kChangedByOther);
    ASSERT_TRUE(find(*b_, "Acme Bolt"));
    ASSERT_TRUE(b_->readDetails(KEMBATIN));
    ASSERT_EQ(KEM_DETAILS.size(), 3u);
    EXPECT_EQ(KEM_DETAILS[2].value, "555 1234");
    // Removed with the record.
    ASSERT_TRUE(b_->remove(KEMBATIN));
    rt::clear(KEMBATIN);
    KEM.COMPANYNAME = "Acme Bolt";
    KEM_DETAILS.clear();
    ASSERT_TRUE(a_->add(KEMBATIN));
    ASSERT_TRUE(a_->readDetails(KEMBATIN));
    EXPECT_TRUE(KEM_DETAILS.empty());
}

// A search finds the companies whose text holds every word, anywhere in a
// word, capitals and accents ignored, phone numbers by their digits, in the
// key's order both ways, and the index follows every write.
TEST_P(DriverContract, ASearchFindsEveryWordAnywhereAndFollowsTheWrites) {
    openBoth();
    struct Company {
        const char *name, *city, *phone, *comment;
    };
    const Company companies[] = {
        {"Bolt & Nut Co", "Shelbyville", "(330) 555-1234", "Ask for the loading dock"},
        {"Müller GmbH", "Springfield", "(216) 555-9876", ""},
        {"Angstrom Labs", "Akron", "", ""},
        {"ACME Supply", "Akron", "", "ships nuts weekly"},
    };
    for (const Company& c : companies) {
        rt::clear(KEMBATIN);
        KEM.COMPANYNAME = c.name;
        KEM.CITY = c.city;
        KEM.VPHONE = c.phone;
        KEM_COMMENTS = c.comment;
        KEM_DETAILS.clear();
        if (std::string(c.name) == "Angstrom Labs") KEM_DETAILS = {{"Email", "lena@angstrom.example"}};
        ASSERT_TRUE(a_->add(KEMBATIN)) << rt::errorText();
    }
    auto found = [&](const std::string& words) {
        EXPECT_TRUE(b_->search(KEMBATIN, words));
        std::vector<std::string> out, back;
        EXPECT_TRUE(b_->set(KEMBATIN, KEM_COMPANY));
        while (b_->next(KEMBATIN)) out.push_back(KEM.COMPANYNAME.trimmed());
        EXPECT_TRUE(b_->set(KEMBATIN, KEM_COMPANY));
        while (b_->previous(KEMBATIN)) back.insert(back.begin(), KEM.COMPANYNAME.trimmed());
        EXPECT_EQ(back, out) << words;
        EXPECT_EQ(b_->searchCount(KEMBATIN).records, out.size()) << words;
        return out;
    };
    using V = std::vector<std::string>;
    const std::pair<const char*, V> cases[] = {
        {"nut", {"ACME Supply", "Bolt & Nut Co"}},
        {"shelby", {"Bolt & Nut Co"}},
        {"muller", {"Müller GmbH"}},
        {"ångström", {"Angstrom Labs"}},
        {"5551234", {"Bolt & Nut Co"}},
        {"lena@angstrom", {"Angstrom Labs"}},
        {"akron WEEKLY", {"ACME Supply"}},
        {"ak", {"ACME Supply", "Angstrom Labs"}},
        {"zzz", {}},
    };
    for (const auto& [words, want] : cases) EXPECT_EQ(found(words), want) << words;
    // A change, a delete and details written by the other station.
    ASSERT_TRUE(find(*a_, "Müller GmbH"));
    KEM.CITY = "Shelbyville";
    ASSERT_TRUE(a_->put(KEMBATIN));
    ASSERT_TRUE(find(*a_, "Bolt & Nut Co"));
    ASSERT_TRUE(a_->remove(KEMBATIN));
    ASSERT_TRUE(find(*a_, "ACME Supply"));
    ASSERT_TRUE(a_->readDetails(KEMBATIN));
    KEM_DETAILS = {{"Web", "acme.example/anvils"}};
    ASSERT_TRUE(a_->put(KEMBATIN));
    EXPECT_EQ(found("shelby"), V{"Müller GmbH"});
    EXPECT_EQ(found("anvils"), V{"ACME Supply"});
    EXPECT_EQ(found(""), (V{"ACME Supply", "Angstrom Labs", "Müller GmbH"}));
}

TEST_P(DriverContract, TheKeyRebuildNeedsTheFileAlone) {
    openBoth();
    ASSERT_TRUE(a_->close(KEMBATIN));
    // b has it open: a cannot have it alone.
    EXPECT_FALSE(a_->open(KEMBATIN, rt::kOpenExclusive).ok());
    ASSERT_TRUE(b_->close(KEMBATIN));
    ASSERT_TRUE(a_->open(KEMBATIN, rt::kOpenExclusive)) << rt::errorText();
    EXPECT_TRUE(a_->build(KEMBATIN)) << rt::errorText();
    EXPECT_FALSE(b_->open(KEMBATIN, rt::kOpenReadWriteDenyNone).ok());
}

// A rebuild tells how far it is from its start, before it has done any of
// the work, until it is done: the caller's window shows at once and its
// figure only grows.
TEST_P(DriverContract, TheKeyRebuildTellsHowFarItIsFromTheStart) {
    openBoth();
    for (int i = 0; i < 300; ++i) addCompany(*a_, "Company " + std::to_string(i));
    ASSERT_TRUE(a_->close(KEMBATIN));
    ASSERT_TRUE(b_->close(KEMBATIN));
    ASSERT_TRUE(a_->open(KEMBATIN, rt::kOpenExclusive)) << rt::errorText();
    std::vector<std::pair<std::uint64_t, std::uint64_t>> told;
    ASSERT_TRUE(a_->build(KEMBATIN, [&](std::uint64_t done, std::uint64_t total) {
        told.emplace_back(done, total);
    })) << rt::errorText();
    ASSERT_GE(told.size(), 4u);
    EXPECT_EQ(told.front().first, 0u);
    EXPECT_EQ(told.back().first, told.back().second);
    for (std::size_t i = 1; i < told.size(); ++i) {
        EXPECT_EQ(told[i].second, told[0].second);
        EXPECT_GE(told[i].first, told[i - 1].first);
    }
    // Between the start and the end, the figure stands somewhere short of both.
    std::size_t between = 0;
    for (const auto& [done, total] : told) between += done > 0 && done < total;
    EXPECT_GE(between, 2u);
}

// Rows another program wrote without the program's sort keys make the keys
// invalid at open, for every station, until the rebuild forms them.
TEST_P(DriverContract, RowsWithoutSortKeysMakeTheKeysInvalidUntilRebuilt) {
    openBoth();
    for (const char* n : {"Zed Nut", "Acme Bolt", "Muller Inc"}) addCompany(*a_, n);
    ASSERT_TRUE(a_->close(KEMBATIN));
    ASSERT_TRUE(b_->close(KEMBATIN));
    otherTool("\"sk_CONTACTS\" = '' WHERE \"COMPANYNAME\" = 'Zed Nut'");
    EXPECT_EQ(b_->open(KEMBATIN, rt::kOpenReadWriteDenyNone).code, rt::kInvalidKeyFile);
    EXPECT_FALSE(b_->isOpen(KEMBATIN));
    ASSERT_EQ(a_->open(KEMBATIN, rt::kOpenExclusive).code, rt::kInvalidKeyFile);
    ASSERT_TRUE(a_->build(KEMBATIN)) << rt::errorText();
    ASSERT_TRUE(a_->close(KEMBATIN));
    ASSERT_TRUE(b_->open(KEMBATIN, rt::kOpenReadWriteDenyNone)) << rt::errorText();
    EXPECT_EQ(names(*b_, true), (std::vector<std::string>{"Acme Bolt", "Muller Inc", "Zed Nut"}));
}

// A search index folded by another version of the program is made again by
// the key rebuild before the file is used; the open looks at the folding
// recorded, not at every row.
TEST_P(DriverContract, ASearchFoldedOtherwiseIsMadeAgainByTheRebuild) {
    openBoth();
    addCompany(*a_, "Acme Bolt", "Ann");
    ASSERT_TRUE(a_->close(KEMBATIN));
    ASSERT_TRUE(b_->close(KEMBATIN));
    const std::string sql =
        GetParam() == Engine::kSqlite
            ? "UPDATE search_folding SET version = 'older';"
            : "UPDATE \"" + schema_ + "\".collation SET version = 'older' WHERE file = 'kembatin_search';";
    std::ofstream("other.sql") << sql << "\n";
    const std::string cmd = GetParam() == Engine::kSqlite
                                ? "sqlite3 -batch KEMBATIN.db < other.sql"
                                : "psql -q -v ON_ERROR_STOP=1 '" + uri_ + "' -f other.sql >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    EXPECT_EQ(b_->open(KEMBATIN, rt::kOpenReadWriteDenyNone).code, rt::kInvalidKeyFile);
    ASSERT_EQ(a_->open(KEMBATIN, rt::kOpenExclusive).code, rt::kInvalidKeyFile);
    ASSERT_TRUE(a_->build(KEMBATIN)) << rt::errorText();
    ASSERT_TRUE(a_->close(KEMBATIN));
    ASSERT_TRUE(b_->open(KEMBATIN, rt::kOpenReadWriteDenyNone)) << rt::errorText();
    ASSERT_TRUE(b_->search(KEMBATIN, "ann"));
    EXPECT_EQ(names(*b_, true), std::vector<std::string>{"Acme Bolt"});
}

INSTANTIATE_TEST_SUITE_P(Engines, DriverContract,
                         ::testing::Values(Engine::kSqlite, Engine::kPostgres),
                         [](const auto& info) {
                             return info.param == Engine::kSqlite ? "Sqlite" : "Postgres";
                         });

}  // namespace
}  // namespace kemtest
