/*
 * Checks the breaking of text into lines measured in screen cells rather than bytes, and the
 * cutting of a message to one line at a word end.
 */
#include "runtime/text/wrap.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

TEST(WrapWords, BreaksBetweenWordsAndCutsOnlyAWordWiderThanALine) {
    struct Case {
        const char* text;
        // A maxLines of 0 sets no limit; with 2, the remaining "to printer" is dropped without a
        // mark.
        std::size_t cells, maxLines;
        // In 5 cells two wide characters take 4 and a third would need 6, so such a line ends one
        // cell short.
        Lines lines;
    } cases[] = {
        {"No such file or directory", 14, 0, {"No such file", "or directory"}},
        {"the command failed with exit code 3", 10, 0,
         {"the", "command", "failed", "with exit", "code 3"}},
        {"fits exactly", 12, 0, {"fits exactly"}},
        {"  blanks   between  ", 8, 0, {"blanks", "between"}},
        {"failed.  The error", 20, 0, {"failed.  The error"}},  // blanks within a line stay
        {"/a/very/long/path/name", 8, 0, {"/a/very/", "long/pat", "h/name"}},
        {"disk full: cannot write to printer", 12, 2, {"disk full:", "cannot write"}},
        {"", 10, 0, {}},
        // Wide characters take two cells and are never split.
        {"北京贸易 有限公司", 9, 0, {"北京贸易", "有限公司"}},
        {"北京贸易有限公司", 5, 0, {"北京", "贸易", "有限", "公司"}},
        {"Łódź café", 6, 0, {"Łódź", "café"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rt::wrapWords(c.text, c.cells, c.maxLines), c.lines)
            << '"' << c.text << "\" in " << c.cells;
}

// The stray byte counts as one cell, so the second word exactly fills its 5.
TEST(WrapWords, KeepsBytesThatAreNotUtf8) {
    // A CP437 text (0x82 is "é") wraps with every byte as it was.
    EXPECT_EQ(rt::wrapWords("caf\x82 cr\x82me", 5), (Lines{"caf\x82", "cr\x82me"}));
}

TEST(FitWords, EndsBetweenWords) {
    // The kept text is 44 cells long; adding " or" would make it 47.
    EXPECT_EQ(rt::fitWords("Code:90: Cannot add to KEMBATIN.db: database or disk is full", 45),
              "Code:90: Cannot add to KEMBATIN.db: database");
    EXPECT_EQ(rt::fitWords("Code:90: disk full", 45), "Code:90: disk full");
}

}  // namespace
