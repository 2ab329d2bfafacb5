#include "runtime/screen/input_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace rt {
namespace {

// Every key event the decoder gives for `bytes` fed at once, a timeout
// assumed at the end; refused characters show as -1.
std::vector<int> keysOf(std::string_view bytes) {
    InputDecoder d;
    d.feed(bytes);
    std::vector<int> out;
    for (;;) {
        auto r = d.take(0);
        if (r.kind == InputDecoder::Result::kNeedMore) r = d.take(0, true);
        if (r.kind == InputDecoder::Result::kEmpty) break;
        if (r.kind == InputDecoder::Result::kRefused) out.push_back(-1);
        if (r.kind == InputDecoder::Result::kEvent) out.push_back(r.event.key);
    }
    return out;
}

TEST(InputDecoder, SequencesTable) {
    struct Case {
        const char* bytes;
        std::vector<int> keys;
    } cases[] = {
        {"a", {'a'}},
        {"Acme 1", {'A', 'c', 'm', 'e', ' ', '1'}},
        {"\xC3\xA9", {0xE9}},                       // é
        {"\xE2\x96\x91", {charKey(U'░')}},
        {"\xE2\x82\xAC", {charKey(U'€')}},
        {"\xE5\x8C\x97\xE4\xBA\xAC", {charKey(U'北'), charKey(U'京')}},
        {"e\xCC\x81", {'e', charKey(U'\u0301')}},  // a combining mark is a key of its own
        {"\xF0\x9F\x98\x80", {charKey(U'\U0001F600')}},
        {"\xEF\xBF\xBD", {charKey(U'\uFFFD')}},  // typed U+FFFD is kept
        {"\xC2\x85", {-1}},                         // a C1 control is no key
        {"\r", {kEnterKey}},
        {"\t", {kTabKey}},
        {"\x1b[Z", {kShiftTabKey}},
        {"\x7f", {kBackspaceKey}},
        {"\b", {kBackspaceKey}},
        {"\x1b", {kEscKey}},
        {"\x03", {kCtrlCKey}},
        {"\x0e", {ctrlKey('N')}},
        {"\x14", {ctrlKey('T')}},
        {"\x1bn", {altKey('N')}},
        {"\x1bX", {altKey('X')}},
        {"\x1bO", {altKey('O')}},  // at the timeout: Alt+O, not a cut-off sequence
        {"\x1b[A\x1b[B\x1b[C\x1b[D", {kUpKey, kDownKey, kRightKey, kLeftKey}},
        {"\x1bOA\x1bOD", {kUpKey, kLeftKey}},
        {"\x1b[1;5D\x1b[1;5C", {kCtrlLeftKey, kCtrlRightKey}},
        {"\x1b[1;5A\x1b[1;5B", {kCtrlUpKey, kCtrlDownKey}},
        {"\x1b[H\x1b[F\x1b[1~\x1b[4~\x1bOH\x1bOF\x1b[7~\x1b[8~",
         {kHomeKey, kEndKey, kHomeKey, kEndKey, kHomeKey, kEndKey, kHomeKey, kEndKey}},
        {"\x1b[1;5H\x1b[1;5F\x1b[5;5~\x1b[6;5~",
         {kCtrlHomeKey, kCtrlEndKey, kCtrlPgUpKey, kCtrlPgDnKey}},
        {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {kInsertKey, kDeleteKey, kPgUpKey, kPgDnKey}},
        {"\x1bOP\x1bOQ\x1bOR\x1bOS", {kF1Key, kF1Key + 1, kF1Key + 2, kF1Key + 3}},
        {"\x1b[11~\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~",
         {kF1Key, kF1Key + 4, kF1Key + 5, kF1Key + 9, kF1Key + 10, kF1Key + 11}},
        {"\x1b[[A\x1b[[E", {kF1Key, kF1Key + 4}},  // Linux console
        {"\x1b[1;2P\x1b[24;2~", {kShiftF1Key, kShiftF1Key + 11}},
        {"\x1bOM", {kEnterKey}},
        // Esc followed by keys of its own.
        {"\x1b\x1b[A", {kEscKey, kUpKey}},
        {"\x1b\r", {kEscKey, kEnterKey}},
        // Garbage is dropped and the bytes after it survive.
        {"\x1b[99~x", {'x'}},
        {"\x1b[?1;2cx", {'x'}},
        {"\x1b[12\rx", {kEnterKey, 'x'}},
        {"\xff\x80"
         "ab",
         {'a', 'b'}},
        {"\xC3"
         "a",
         {'a'}},
        {"\xED\xA0\x80z", {'z'}},  // a surrogate
        {"\x1b[<0;1\x1b[A", {kUpKey}},
        {"\x1b["
         "1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16~q",
         {'q'}},
    };
    for (const auto& tc : cases) {
        std::string bytes = tc.bytes;
        EXPECT_EQ(keysOf(bytes), tc.keys) << "bytes: " << testing::PrintToString(bytes);
    }
}

TEST(InputDecoder, NulAndTheUnusedControlsAreSkipped) {
    EXPECT_EQ(keysOf(std::string("\0\x1c\x1f"
                                 "b",
                                 4)),
              std::vector<int>{'b'});
}

TEST(InputDecoder, CutOffSequencesWaitForMoreBytes) {
    const std::string whole[] = {"\x1b[1;5D",    "\x1b[<0;12;3M", "\x1b[M !!",
                                 "\xE2\x96\x91", "\x1bOP",        "\x1b[[B"};
    for (const auto& seq : whole) {
        for (std::size_t cut = 1; cut < seq.size(); ++cut) {
            EXPECT_EQ(decodeInput(seq.substr(0, cut)).kind, Decoded::kIncomplete)
                << testing::PrintToString(seq) << " cut at " << cut;
        }
        // Fed in two pieces, the sequence decodes as fed whole.
        InputDecoder once;
        once.feed(seq);
        auto want = once.take(0);
        ASSERT_EQ(want.kind, InputDecoder::Result::kEvent) << testing::PrintToString(seq);
        for (std::size_t cut = 1; cut < seq.size(); ++cut) {
            InputDecoder split;
            split.feed(seq.substr(0, cut));
            EXPECT_EQ(split.take(0).kind, InputDecoder::Result::kNeedMore);
            split.feed(seq.substr(cut));
            auto got = split.take(0);
            EXPECT_EQ(got.kind, InputDecoder::Result::kEvent);
            EXPECT_EQ(got.event.key, want.event.key) << testing::PrintToString(seq) << cut;
            EXPECT_TRUE(split.empty());
        }
    }
    // A lone ESC is Esc only once the caller has waited.
    InputDecoder d;
    d.feed("\x1b");
    EXPECT_EQ(d.take(0).kind, InputDecoder::Result::kNeedMore);
    auto r = d.take(60, true);
    EXPECT_EQ(r.kind, InputDecoder::Result::kEvent);
    EXPECT_EQ(r.event.key, kEscKey);
}

TEST(InputDecoder, MouseReportsInBothForms) {
    struct Case {
        const char* bytes;
        Decoded::Kind kind;
        MouseReport::Button button;
        bool press;
        int row, col;
    } cases[] = {
        {"\x1b[M !!", Decoded::kMouse, MouseReport::kLeft, true, 0, 0},
        {"\x1b[M#+%", Decoded::kMouse, MouseReport::kOther, false, 4, 10},  // X10 release
        {"\x1b[M`\x3a\x25", Decoded::kMouse, MouseReport::kWheelUp, true, 4, 25},
        {"\x1b[Ma!!", Decoded::kMouse, MouseReport::kWheelDown, true, 0, 0},
        {"\x1b[<0;12;3M", Decoded::kMouse, MouseReport::kLeft, true, 2, 11},
        {"\x1b[<0;12;3m", Decoded::kMouse, MouseReport::kLeft, false, 2, 11},
        {"\x1b[<2;80;25M", Decoded::kMouse, MouseReport::kRight, true, 24, 79},
        {"\x1b[<65;5;6M", Decoded::kMouse, MouseReport::kWheelDown, true, 5, 4},
        {"\x1b[<0;0;3M", Decoded::kSkipped, MouseReport::kOther, false, 0, 0},
    };
    for (const auto& tc : cases) {
        Decoded d = decodeInput(tc.bytes);
        ASSERT_EQ(d.kind, tc.kind) << testing::PrintToString(tc.bytes);
        EXPECT_EQ(d.length, std::string_view(tc.bytes).size());
        if (d.kind != Decoded::kMouse) continue;
        EXPECT_EQ(d.mouse.button, tc.button) << testing::PrintToString(tc.bytes);
        EXPECT_EQ(d.mouse.press, tc.press) << testing::PrintToString(tc.bytes);
        EXPECT_EQ(d.mouse.row, tc.row) << testing::PrintToString(tc.bytes);
        EXPECT_EQ(d.mouse.col, tc.col) << testing::PrintToString(tc.bytes);
    }
}

TEST(InputDecoder, ClicksAndDoubleClicks) {
    const std::string press = "\x1b[<0;12;3M", release = "\x1b[<0;12;3m";
    const std::string elsewhere = "\x1b[<0;13;3M\x1b[<0;13;3m";
    struct Step {
        std::string bytes;
        std::int64_t ms;
        int key;  // 0: no event
    } steps[] = {
        {press, 1000, kMouseLeftKey},
        {release, 1050, 0},
        {press, 1300, kMouseDoubleKey},
        {release, 1350, 0},
        {press, 1500, kMouseLeftKey},  // a third press starts afresh
        {release, 1550, 0},
        {press, 2000, kMouseLeftKey},      // too late for a double
        {elsewhere, 2100, kMouseLeftKey},  // another cell
        {press + release, 2200, kMouseLeftKey},
        {"\x1b[<32;14;3M", 2250, 0},  // a drag
        {"\x1b[<64;1;1M", 2300, kMouseWheelUpKey},
    };
    InputDecoder d;
    int n = 0;
    for (const auto& s : steps) {
        ++n;
        d.feed(s.bytes);
        auto r = d.take(s.ms);
        if (s.key == 0) {
            EXPECT_EQ(r.kind, InputDecoder::Result::kEmpty) << "step " << n;
            continue;
        }
        ASSERT_EQ(r.kind, InputDecoder::Result::kEvent) << "step " << n;
        EXPECT_EQ(r.event.kind, InputEvent::kMouse) << "step " << n;
        EXPECT_EQ(r.event.key, s.key) << "step " << n;
        if (s.key != kMouseWheelUpKey) {
            EXPECT_EQ(r.event.row, 2) << "step " << n;
            EXPECT_EQ(r.event.col, &s == &steps[7] ? 12 : 11) << "step " << n;
        }
        while (d.take(s.ms).kind != InputDecoder::Result::kEmpty) {
        }
    }
}

// The events the decoder gives for `pieces` fed one after the other, each
// followed by the ESC delay when `pauses`: "paste:<text>" or the key code.
std::vector<std::string> eventsOf(std::vector<std::string> pieces, bool pauses = false) {
    InputDecoder d;
    std::vector<std::string> out;
    auto drain = [&](bool timedOut) {
        for (;;) {
            auto r = d.take(0, timedOut);
            if (r.kind == InputDecoder::Result::kEmpty || r.kind == InputDecoder::Result::kNeedMore)
                return;
            if (r.kind != InputDecoder::Result::kEvent) continue;
            out.push_back(r.event.kind == InputEvent::kPaste ? "paste:" + r.event.text
                                                             : std::to_string(r.event.key));
        }
    };
    for (const std::string& p : pieces) {
        d.feed(p);
        drain(pauses);
    }
    drain(true);
    return out;
}

TEST(InputDecoder, BracketedPasteIsOneEventOfCleanText) {
    using namespace std::string_literals;
    const std::string a = std::to_string('a'), z = std::to_string('z');
    struct Case {
        std::string bytes;
        std::vector<std::string> events;
    } cases[] = {
        // Line ends of every kind become "\n"; the key after the paste is a key.
        {"\x1b[200~Call Mr Smith\r5551230000 after 5\r\nthanks\nbye\x1b[201~a",
         {"paste:Call Mr Smith\n5551230000 after 5\nthanks\nbye", a}},
        // Escape sequences inside are dropped whole: OSC ended by BEL or ST,
        // CSI, SS3, ESC and a letter, and an ESC right before the end.
        {"\x1b[200~see \x1b]0;title\x07notes\x1b]52;c;Zm9v\x1b\\!\x1b[201~", {"paste:see notes!"}},
        {"\x1b[200~\x1b[31mred\x1b[0m \x1bOA\x1b[A\x1bxup\x1b\x1b[201~", {"paste:red up"}},
        // Controls (Tab, Ctrl+C, Backspace, NUL), C1 controls and bytes that
        // are no UTF-8 are dropped; other characters stay.
        {"\x1b[200~\tA\x03\x7f\b\0B\xC2\x85\xff\xC3\xA9\xE2\x82\xAC\x1b[201~"s,
         {"paste:AB\xC3\xA9\xE2\x82\xAC"}},
        // An empty paste gives nothing.
        {"\x1b[200~\x1b[201~z", {z}},
    };
    for (const auto& tc : cases)
        EXPECT_EQ(eventsOf({tc.bytes}), tc.events) << testing::PrintToString(tc.bytes);

    // Cut anywhere, and fed without a pause, a paste waits for its end and
    // decodes as fed whole.
    const std::string whole = "\x1b[200~x\r\xC3\xA9\x1b]0;t\x07y\x1b[201~";
    for (std::size_t cut = 1; cut < whole.size(); ++cut)
        EXPECT_EQ(eventsOf({whole.substr(0, cut), whole.substr(cut)}),
                  std::vector<std::string>{"paste:x\n\xC3\xA9y"})
            << "cut at " << cut;
}

TEST(InputDecoder, APasteThatPausesOrRunsLongStaysAPaste) {
    // The terminal pauses inside a paste: what came is pasted, and the rest,
    // with its line end, is still paste and not typing.
    EXPECT_EQ(eventsOf({"\x1b[200~abc", "def\rghi\x1b[201~", "z"}, true),
              (std::vector<std::string>{"paste:abc", "paste:def\nghi", std::to_string('z')}));
    // A paste longer than one piece comes in pieces, never splitting a
    // character, and nothing of it is lost.
    std::string text;
    for (int i = 0; i < 50000; ++i) text += "\xC3\xA9";  // é
    std::vector<std::string> got = eventsOf({"\x1b[200~", text, "\x1b[201~\r"});
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got.back(), std::to_string(kEnterKey));
    std::string joined;
    for (std::size_t i = 0; i + 1 < got.size(); ++i) {
        ASSERT_EQ(got[i].rfind("paste:", 0), 0u) << i;
        joined += got[i].substr(6);
    }
    EXPECT_EQ(joined, text);
}

TEST(InputDecoder, RandomBytesNeverStallOrOverrun) {
    std::mt19937 rng(1234);
    const std::string pieces[] = {"\x1b", "[",  "O", "<",    "M",    ";",    "1",
                                  "5",    "~",  "A", "\xC3", "\xA9", "\xE2", "\x80",
                                  "a",    "\r", "m", "\x7f", "\xff"};
    for (int round = 0; round < 2000; ++round) {
        std::string bytes;
        int n = 1 + static_cast<int>(rng() % 24);
        for (int i = 0; i < n; ++i) bytes += pieces[rng() % std::size(pieces)];
        // Carriage returns end every sequence but a raw X10 mouse report,
        // which takes three bytes at most: the last one must come out as Enter.
        bytes += "\r\r\r\r";
        std::string_view rest = bytes;
        Decoded last;
        while (!rest.empty()) {
            last = decodeInput(rest, true);
            ASSERT_NE(last.kind, Decoded::kIncomplete) << testing::PrintToString(bytes);
            ASSERT_GE(last.length, 1u);
            ASSERT_LE(last.length, rest.size());
            rest.remove_prefix(last.length);
        }
        EXPECT_EQ(last.kind, Decoded::kKey) << testing::PrintToString(bytes);
        EXPECT_EQ(last.key, kEnterKey) << testing::PrintToString(bytes);
    }
}

}  // namespace
}  // namespace rt
