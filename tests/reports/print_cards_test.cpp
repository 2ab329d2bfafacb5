// The cards: every company in name order, one card a page ended by a form
// feed; one card of the company in the buffer (the form's button) or picked
// from the list.
#include <gtest/gtest.h>

#include "app/data_files.h"
#include "reports/reports.h"
#include "runtime/screen/accept.h"
#include "tests/reports/reports_fixture.h"
#include "tests/support/temp_dir.h"

namespace kemtest {
namespace {

class PrintCardsTest : public ReportsTest {
  protected:
    // The lines of the card of the record in the buffer, printed as the
    // company form's button prints it.
    std::vector<std::string> cardOfTheBuffer() {
        rt::setKeyCode(rt::kSelectRequest);
        destination("one.txt");
        idles(30).key(rt::kEscKey);
        PrintOneCard();
        term().finish();
        auto cards = pagesOf(readFile("one.txt"));
        EXPECT_EQ(cards.size(), 1u);
        return cards.empty() ? std::vector<std::string>(12) : cards[0];
    }
};

void addThree(ReportsTest& t) {
    t.addCompanies({{"Bolt Brothers", "Bea Bolt", "Fasteners", "Dayton", "OH", "45402", "", ""},
                    // A five-digit zip code as the form keeps it; the card prints the five.
                    {"Acme Tools", "Ann Archer", "Hardware", "Springfield", "IL", "62701-    ",
                     "2175550100", ""},
                    {"Cobalt Inc", "", "", "", "", "", "", ""}});
}

TEST_F(PrintCardsTest, AllCardsComeInNameOrderOneCardAPage) {
    addThree(*this);
    KEM.EXTENSION.clear();
    CheckOpen(FileDriver(), KEMBATIN);
    // Acme gets a fax and an extension.
    KEM.COMPANYNAME = "Acme Tools";
    ASSERT_TRUE(FileDriver().get(KEMBATIN, KEM_COMPANY).ok());
    KEM.EXTENSION = "12";
    KEM.FPHONE = "2175550199";
    ASSERT_TRUE(FileDriver().put(KEMBATIN).ok());

    destination("cards.txt");
    idles(60).expectRowContains(kStatusRow, "Viewing: cards.txt").key(rt::kEscKey);
    PrintAllCards();
    term().finish();

    const std::string out = readFile("cards.txt");
    EXPECT_EQ(std::count(out.begin(), out.end(), '\f'), 3);
    auto cards = pagesOf(out);
    ASSERT_EQ(cards.size(), 3u);
    const std::vector<std::string> acme = {
        "Acme Tools",
        "",  // the rule, below
        "Attn: Ann Archer",
        "",
        "",
        "Springfield, IL 62701",
        "",
        "Voice:  (217) 555-0100  Ext. 12",
        "Fax:    (217) 555-0199",
        "",
        "",
        "Category: Hardware",
    };
    std::string rule;
    for (int i = 0; i < 40; ++i) rule += "─";
    ASSERT_EQ(cards[0].size(), 12u);
    for (std::size_t i = 0; i < acme.size(); ++i)
        EXPECT_EQ(cards[0][i], i == 1 ? rule : acme[i]) << "line " << i + 1;
    EXPECT_EQ(cards[1][0], "Bolt Brothers");
    EXPECT_EQ(cards[1][7], "");  // no phone: no phone lines
    EXPECT_EQ(cards[2][0], "Cobalt Inc");
    EXPECT_EQ(cards[2][5], "");  // no city: no stray comma
}

TEST_F(PrintCardsTest, TheFormsButtonPrintsTheRecordInTheBuffer) {
    CheckOpen(FileDriver(), KEMBATIN);
    rt::clear(KEMBATIN);
    KEM.COMPANYNAME = "Not Saved Yet";
    KEM.MPHONE = "3125550123";
    auto card = cardOfTheBuffer();
    EXPECT_EQ(card[0], "Not Saved Yet");
    EXPECT_EQ(card[7], "Mobile: (312) 555-0123");
}

// A card is 40 cells wide: a line of wide characters that would cross its
// edge ends with a blank there instead.
TEST_F(PrintCardsTest, WideCharactersNeverCrossTheCardsEdge) {
    CheckOpen(FileDriver(), KEMBATIN);
    rt::clear(KEMBATIN);
    std::string name = "a";
    for (int i = 0; i < 20; ++i) name += "北";
    KEM.COMPANYNAME = name;
    KEM.CONTACT = "最佳";
    auto card = cardOfTheBuffer();
    EXPECT_EQ(card[0], name.substr(0, 1 + 19 * 3));
    EXPECT_EQ(card[2], "Attn: 最佳");
}

TEST_F(PrintCardsTest, OneCardFromTheMenuIsPickedFromTheList) {
    addThree(*this);
    rt::setKeyCode(0);
    // The list in name order: Acme, Bolt, Cobalt; Down and Enter pick Bolt.
    term()
        .expect(8, 22, " Acme Tools")
        .expect(9, 22, " Bolt Brothers")
        .expect(6, 59, "│")
        .key(rt::kTabKey)
        .key(rt::kDownKey)
        .key(rt::kEnterKey);
    destination("picked.txt");
    idles(30).key(rt::kEscKey);
    PrintOneCard();
    term().finish();
    auto cards = pagesOf(readFile("picked.txt"));
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0][0], "Bolt Brothers");
    EXPECT_EQ(cards[0][2], "Attn: Bea Bolt");

    // A name typed into the locator and Enter print that company's card.
    term().type("Cob").key(rt::kEnterKey);
    destination("typed.txt");
    idles(30).key(rt::kEscKey);
    PrintOneCard();
    term().finish();
    cards = pagesOf(readFile("typed.txt"));
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0][0], "Cobalt Inc");

    // Cancel in the list prints nothing and asks for no destination.
    term().key(rt::kEscKey);
    PrintOneCard();
    term().finish();
}

// An empty file: both entries say so, and no destination is asked for.
TEST_F(PrintCardsTest, AnEmptyFileHasNoCardsToPrint) {
    CheckOpen(FileDriver(), KEMBATIN);
    for (void (*print)() : {PrintAllCards, PrintOneCard}) {
        rt::setKeyCode(0);
        term().expectContains("There are no Companies to Print.").key(rt::kEnterKey);
        print();  // a destination dialog would wait past the script's end
        term().finish();
    }
}

TEST_F(PrintCardsTest, CardsToAPortAreNotViewed) {
    addThree(*this);
    setEnv("KEMBATIN_LPT3", dir().file("lpt3.out"));
    destination("LPT3");
    idles(3);
    PrintAllCards();
    term().finish();
    auto cards = pagesOf(readFile("lpt3.out"));
    EXPECT_EQ(cards.size(), 3u);
    EXPECT_TRUE(PrintDestination.blank());
}

}  // namespace
}  // namespace kemtest
