// The key order: accents with their base letter, case ignored, accents kept,
// trailing blanks ignored; sort keys in the same order as the comparison;
// the locale a new file takes from the environment.
#include "runtime/text/collation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

int sign(int v) {
    return (v > 0) - (v < 0);
}

TEST(Collation, OrdersAsPeopleSortAndSortKeysAgree) {
    const rt::Collator& root = rt::Collator::forLocale("C.UTF-8");
    struct Case {
        const char* a;
        const char* b;
        int order;  // sign of a against b
    };
    const Case cases[] = {
        {"Ångström", "Acme", 1},   // Å sorts with A ...
        {"Ångström", "Zeta", -1},  // ... not after Z
        {"Ångström", "Angstrom", 1},
        {"Éclair", "Eclair", 1},  // É with E, the accent kept
        {"Éclair", "Ecluse", -1},
        {"É", "F", -1},
        {"é", "É", 0},
        {"ACME", "acme", 0},      // case ignored
        {"Acme", "ACME   ", 0},   // trailing blanks ignored
        {"  Acme", "Acme", -1},   // leading ones are not
        {"Müller", "Muller", 1},  // two names
        {"Müller", "Mullers", -1},
        {"Straße", "Strasse", 1},  // ß with ss, yet another name
        {"Straße", "Strasser", -1},
        {"Ωmega", "Zeta", 1},  // Greek after Latin
        {"", "a", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " : " + c.b);
        EXPECT_EQ(sign(root.compare(c.a, c.b)), c.order);
        const std::string ka = root.sortKey(c.a), kb = root.sortKey(c.b);
        EXPECT_EQ(sign(ka.compare(kb)), c.order);  // std::string compares as memcmp
        EXPECT_EQ(ka.find('\0'), std::string::npos);
    }
}

TEST(Collation, ALocaleOrdersItsOwnLettersAndHasItsOwnVersion) {
    // Swedish puts Å, Ä, Ö after Z.
    const rt::Collator& sv = rt::Collator::forLocale("sv_SE.UTF-8");
    const rt::Collator& root = rt::Collator::forLocale("C");
    EXPECT_GT(sv.compare("Ångström", "Zeta"), 0);
    EXPECT_LT(root.compare("Ångström", "Zeta"), 0);
    EXPECT_EQ(sv.locale(), "sv_SE");
    EXPECT_EQ(root.locale(), "root");
    EXPECT_FALSE(root.version().empty());
    EXPECT_EQ(sv.identity(), "sv_SE " + sv.version());
    EXPECT_EQ(&rt::Collator::forLocale("sv_SE"), &sv);  // one per locale
}

TEST(Collation, LocaleNamesAndTheStationsLocale) {
    const std::pair<const char*, const char*> names[] = {
        {"de_DE.UTF-8", "de_DE"}, {"sv_SE@euro", "sv_SE"}, {"C", "root"},
        {"POSIX", "root"},        {"C.UTF-8", "root"},     {"", "root"},
    };
    for (const auto& [in, out] : names) EXPECT_EQ(rt::collationLocaleName(in), out) << in;

    struct Saved {
        const char* name;
        std::string value;
        bool set;
    } saved[] = {{"LC_ALL", "", false}, {"LC_COLLATE", "", false}, {"LANG", "", false}};
    for (auto& s : saved)
        if (const char* v = std::getenv(s.name)) s.value = v, s.set = true;
    unsetenv("LC_ALL");
    unsetenv("LC_COLLATE");
    unsetenv("LANG");
    EXPECT_EQ(rt::stationCollationLocale(), "root");
    setenv("LANG", "fr_FR.UTF-8", 1);
    EXPECT_EQ(rt::stationCollationLocale(), "fr_FR");
    setenv("LC_COLLATE", "de_AT.UTF-8", 1);
    EXPECT_EQ(rt::stationCollationLocale(), "de_AT");
    setenv("LC_ALL", "POSIX", 1);
    EXPECT_EQ(rt::stationCollationLocale(), "root");
    for (auto& s : saved) {
        if (s.set)
            setenv(s.name, s.value.c_str(), 1);
        else
            unsetenv(s.name);
    }
}

}  // namespace
