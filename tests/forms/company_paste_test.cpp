// Pastes into the company form: a paste is text for the field with the
// cursor, whatever line ends, controls or escape sequences it holds; what does
// not fit is cut and no part of it reaches another field or presses a key.
#include "forms/forms.h"
#include "tests/forms/forms_fixture.h"

namespace kemtest {
namespace {

// From the category field of a new company to the comments box.
constexpr const char* kToComments = "\tAcme\t\t\t\t\t\t\t";

TEST_F(FormTest, AThreeLinePasteStaysInTheComments) {
    rt::setKeyCode(rt::kInsertKey);
    term()
        .type(kToComments)
        .paste("Call Mr Smith\r5551230000 after 5\rthanks")
        // Each line end is a line break of the memo, which also wraps at
        // blanks; the cursor has not left the box.
        .expect(7, 59, "Call Mr Smith  ")
        .expect(8, 59, "5551230000     ")
        .expect(9, 59, "after 5        ")
        .expect(10, 59, "thanks         ")
        .expectCursor(10, 65)
        .expect(14, 20, "              ")
        .key(rt::altKey('O'));
    UpdateCompany();
    term().finish();
    ASSERT_EQ(records(KEMBATIN), 1u);
    ASSERT_TRUE(FileDriver().getByPointer(KEMBATIN, FileDriver().pointer(KEMBATIN)).ok());
    EXPECT_EQ(KEM_COMMENTS.trimmed(), "Call Mr Smith\n5551230000 after 5\nthanks");
    EXPECT_TRUE(KEM.VPHONE.blank());
    EXPECT_TRUE(KEM.EXTENSION.blank());
}

TEST_F(FormTest, TheCursorAndTheDeleteKeysTakeAPastedLineBreakAsOneCharacter) {
    rt::setKeyCode(rt::kInsertKey);
    term()
        .type(kToComments)
        .paste("ab\rcd\ref")
        .expectCursor(9, 61)
        .key(rt::kHomeKey)
        .key(rt::kLeftKey)  // over the break to the end of the row above
        .expectCursor(8, 61)
        .key(rt::kRightKey)
        .expectCursor(9, 59)
        .key(rt::kBackspaceKey)  // "cd" and "ef" join
        .expect(8, 59, "cdef ")
        .expectCursor(8, 61)
        .key(rt::kUpKey)
        .key(rt::kEndKey)
        .key(rt::kDeleteKey)  // "ab" and "cdef" join
        .expect(7, 59, "abcdef ")
        .expect(8, 59, "       ")
        .type("X")
        .key(rt::altKey('O'));
    UpdateCompany();
    term().finish();
    ASSERT_EQ(records(KEMBATIN), 1u);
    ASSERT_TRUE(FileDriver().getByPointer(KEMBATIN, FileDriver().pointer(KEMBATIN)).ok());
    EXPECT_EQ(KEM_COMMENTS.trimmed(), "abXcdef");
}

TEST_F(FormTest, AnEscapeSequenceInAPasteNeitherCancelsNorLosesTheForm) {
    rt::setKeyCode(rt::kInsertKey);
    term()
        .type(kToComments)
        .type("first ")
        .paste("see \x1b]0;title\x07notes\x1b[31m!\x1b")
        .expectContains("Adding NEW ..")
        .key(rt::altKey('O'));
    UpdateCompany();
    term().finish();
    ASSERT_EQ(records(KEMBATIN), 1u);
    ASSERT_TRUE(FileDriver().getByPointer(KEMBATIN, FileDriver().pointer(KEMBATIN)).ok());
    EXPECT_EQ(KEM.COMPANYNAME.trimmed(), "Acme");
    EXPECT_EQ(KEM_COMMENTS.trimmed(), "first see notes!");
}

TEST_F(FormTest, APasteKeepsEveryLetterOfAnyScript) {
    rt::setKeyCode(rt::kInsertKey);
    term()
        .key(rt::kTabKey)
        .paste("Ελληνικά Τρόφιμα ΑΕ\r\n")
        .key(rt::kTabKey)
        .paste("北京 Cafe\xCC\x81")  // a combining acute joins its letter
        .key(rt::altKey('O'));
    UpdateCompany();
    term().finish();
    ASSERT_EQ(records(KEMBATIN), 1u);
    ASSERT_TRUE(FileDriver().getByPointer(KEMBATIN, FileDriver().pointer(KEMBATIN)).ok());
    EXPECT_EQ(KEM.COMPANYNAME.trimmed(), "Ελληνικά Τρόφιμα ΑΕ");
    EXPECT_EQ(KEM.CONTACT.trimmed(), "北京 Café");
}

TEST_F(FormTest, APasteThatDoesNotFitIsCutInItsOwnField) {
    std::string longText;
    for (int i = 0; i < 47; ++i) longText += "word" + std::to_string(i % 10) + "\r\n";  // 282
    longText += "the end is cut off here";
    rt::setKeyCode(rt::kInsertKey);
    term()
        // A one-line field takes the paste up to its first line end, the
        // rest of a full one is cut, and the cursor stays where it was.
        .key(rt::kTabKey)
        .paste("Acme Tools\rSecond line\rThird")
        .expectCursor(7, 32)
        .type(" Co")
        .key(rt::kTabKey)
        .paste("A contact name that is far too long")
        .key(rt::kTabKey)
        // A pattern takes the digits of a pasted number into its cells.
        .keys({rt::kTabKey, rt::kTabKey, rt::kTabKey, rt::kTabKey, rt::kTabKey})
        .paste(longText)
        .key(rt::kTabKey)
        .paste("(330) 555-1234\r")
        .key(rt::altKey('O'));
    UpdateCompany();
    term().finish();
    ASSERT_EQ(records(KEMBATIN), 1u);
    ASSERT_TRUE(FileDriver().getByPointer(KEMBATIN, FileDriver().pointer(KEMBATIN)).ok());
    EXPECT_EQ(KEM.COMPANYNAME.trimmed(), "Acme Tools Co");
    EXPECT_EQ(KEM.CONTACT.str(), "A contact name that ");
    EXPECT_TRUE(KEM.ADDRESS.blank());
    std::string memo = KEM_COMMENTS.str();
    // Each line break is one of the memo's 300 characters.
    EXPECT_EQ(memo.substr(0, 12), "word0\nword1\n");
    EXPECT_EQ(memo.substr(282), "the end is cut off");
    EXPECT_EQ(KEM.VPHONE.str(), "(330) 555-1234");
    EXPECT_TRUE(KEM.EXTENSION.blank());
}

}  // namespace
}  // namespace kemtest
