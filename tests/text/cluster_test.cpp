#include "runtime/text/cluster.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <string>
#include <vector>

#include "runtime/text/unicode.h"

namespace {

// The clusters of each text as its boundaries, walked forwards and back.
TEST(Cluster, BoundariesOfWhatAReaderTakesForOneCharacter) {
    struct Case {
        const char* text;
        std::vector<std::size_t> bounds;  // after 0
    } cases[] = {
        {"abc", {1, 2, 3}},
        {"ที่นี่", {3, 6}},                // a letter with two marks
        {"🇩🇪🇫🇷", {2, 4}},              // two flags
        {"👍🏽!", {2, 3}},         // a skin tone
        {"कि", {2}},                   // a spacing vowel sign
        {"👨\u200D👩\u200D👧x", {5, 6}},  // joined by ZWJ
        {"q\u0301\u0302\u0303r", {4, 5}},
        {"a\r\nb", {1, 3, 4}},
        {"\u0301a", {1, 2}},  // a mark with nothing before it stands alone
    };
    for (const Case& c : cases) {
        const std::u32string t = rt::fromUtf8(c.text);
        std::vector<std::size_t> forward, backward;
        for (std::size_t p = 0; p < t.size();) forward.push_back(p = rt::nextCluster(t, p));
        EXPECT_EQ(forward, c.bounds) << c.text;
        for (std::size_t p = t.size(); p > 0;)
            backward.insert(backward.begin(), p), p = rt::prevCluster(t, p);
        EXPECT_EQ(backward, c.bounds) << c.text;
    }
    const std::u32string thai = rt::fromUtf8("ที่นี่");
    EXPECT_EQ(rt::clusterStart(thai, 1), 0u);
    EXPECT_EQ(rt::clusterStart(thai, 3), 3u);
    EXPECT_EQ(rt::clusterStart(thai, 5), 3u);
}

TEST(Cluster, WhatJoinsTheClusterBeforeIt) {
    struct Case {
        const char* before;
        char32_t c;
        bool joins;
    } cases[] = {
        {"a", U'b', false},  {"a", U'\u0301', true}, {"🇩", U'🇪', true},
        {"🇩🇪", U'🇫', false}, {"👍", U'🏽', true},   {"क", U'ि', true},
        {"ท", U'ี', true},    {"", U'\u0301', false}, {"ab ", U'\u0301', true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rt::extendsCluster(rt::fromUtf8(c.before), c.c), c.joins)
            << c.before << " + " << std::hex << +c.c;
}

TEST(Cluster, NoCharacterBelowTheMarksJoinsAnother) {
    // The quick paths take a break between two such characters (but CR LF)
    // without asking ICU: ICU must agree.
    for (UChar32 c = 0; c < 0x300; ++c) {
        auto b = u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK);
        ASSERT_TRUE(b == U_GCB_OTHER || b == U_GCB_CONTROL || b == U_GCB_CR || b == U_GCB_LF)
            << std::hex << c;
    }
    // Nor is any of them, up to U+0900, a spacing mark.
    for (UChar32 c = 0; c < 0x900; ++c)
        ASSERT_NE(u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK), U_GCB_SPACING_MARK)
            << std::hex << c;
    EXPECT_TRUE(rt::isSpacingMark(U'ि'));
    EXPECT_FALSE(rt::isSpacingMark(U'\u0301'));
}

}  // namespace
