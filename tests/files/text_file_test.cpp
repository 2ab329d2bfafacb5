/*
 * Writes small files into a temporary folder, reads them back through rt::TextFile and compares
 * each line's text, byte offset and full length with values worked out by hand or while the
 * content is built. The table tests go through linesOf, which writes, opens and hands over to
 * readAll; the others drive open, next, rewind and close themselves. File names are relative, so a
 * test makes its TempDir before it writes. Failures are checked both in the returned status and in
 * the pending error that rt::errorCode() reports.
 */
#include "runtime/files/text_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

// The offset is that of the line's first byte in the file; the length counts bytes without the
// line end. Equality lets whole vectors be compared, and the operator below makes a mismatch
// readable in the test output.
struct Line {
    std::string text;
    std::uint64_t offset;
    std::size_t length;
    bool operator==(const Line&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Line& l) {
    return os << "{\"" << l.text << "\" at " << l.offset << ", " << l.length << " bytes}";
}

// Every line of a file, read to its end; the end must be a clean one.
std::vector<Line> readAll(rt::TextFile& f) {
    std::vector<Line> lines;
    // Declared outside the loop, so the status that ended it can be checked: a read error would
    // otherwise pass for a short file.
    rt::Status s;
    while ((s = f.next()).ok()) lines.push_back({f.line(), f.offset(), f.length()});
    EXPECT_EQ(s.code, rt::kEndOfFile);
    EXPECT_EQ(rt::errorCode(), rt::kEndOfFile);
    return lines;
}

// Each call overwrites t.txt, so many cases can share one folder. The open is checked with EXPECT
// because ASSERT cannot be used in a function that returns a value.
std::vector<Line> linesOf(const std::string& content) {
    kemtest::writeFile("t.txt", content);
    rt::TextFile f;
    EXPECT_TRUE(f.open("t.txt").ok());
    return readAll(f);
}

// Runs `check` where the file rights hold: as root, in a child process that
// has become an ordinary user. `check` returns 0 when it finds what it
// expects, or the error code it got instead.
int withoutPrivilege(const std::function<int()>& check) {
    // Root passes over the permission bits, so a refusal can be seen only as another user. A
    // failed expectation in the child would not reach the parent's test result, which is why the
    // check answers through its exit code.
    if (geteuid() != 0) return check();
    pid_t pid = fork();
    if (pid == 0) {
        // The group goes first: once the user id is given up, the process may no longer change its
        // group. 250 means the change failed, and 251 below that the child did not exit normally.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(250);
        _exit(check());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 251;
}

TEST(TextFile, LineEndsAndOffsets) {
    kemtest::TempDir dir;
    // An end closes the line before it and opens none after it, so "a\r" is one line. In
    // "\n\r\n\rx" the ends are LF at 0, CRLF at 1 and CR at 3, which gives empty lines at 0, 1 and
    // 3 and x at 4.
    struct Case {
        const char* name;
        std::string content;
        std::vector<Line> lines;
    } cases[] = {
        {"empty file", "", {}},
        {"LF", "ab\ncde\n", {{"ab", 0, 2}, {"cde", 3, 3}}},
        {"CRLF", "ab\r\ncde\r\n", {{"ab", 0, 2}, {"cde", 4, 3}}},
        {"CR", "ab\rcde\r", {{"ab", 0, 2}, {"cde", 3, 3}}},
        {"no final end", "ab\ncde", {{"ab", 0, 2}, {"cde", 3, 3}}},
        {"empty lines", "\n\r\n\rx", {{"", 0, 0}, {"", 1, 0}, {"", 3, 0}, {"x", 4, 1}}},
        {"LF CR is two ends", "a\n\rb", {{"a", 0, 1}, {"", 2, 0}, {"b", 3, 1}}},
        {"form feed stays", "p1\n\fp2\n", {{"p1", 0, 2}, {"\fp2", 3, 3}}},
        {"UTF-8 bytes as they are", "Z\xc3\xbcrich\n", {{"Z\xc3\xbcrich", 0, 7}}},
        {"lone CR at the end", "a\r", {{"a", 0, 1}}},
    };
    for (const auto& c : cases) EXPECT_EQ(linesOf(c.content), c.lines) << c.name;
}

TEST(TextFile, LinesAcrossTheReadBuffer) {
    kemtest::TempDir dir;
    // Enough lines of varied length to cross several buffer fills, with a CRLF
    // pair split at every possible place somewhere along the way.
    std::string content;
    std::vector<Line> expected;
    // Lengths run from 0 to 12, and the offset is the content's size before the line is added. The
    // first lines are an empty one at 0, "b" at 2, "cc" at 4 and "ddd" at 7.
    for (int i = 0; i < 20000; ++i) {
        std::string text(static_cast<std::size_t>(i % 13), static_cast<char>('a' + i % 26));
        expected.push_back({text, content.size(), text.size()});
        // The order of the ends matters: a lone CR is followed by a line that ends in CRLF, so
        // even when that line is empty the CR meets another CR. Were an empty LF line next, the
        // two would merge into one CRLF.
        content += text + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r");
    }
    EXPECT_EQ(linesOf(content), expected);
}

TEST(TextFile, LongLineIsCutAndItsWholeLengthReported) {
    kemtest::TempDir dir;
    // The sizes lie on both sides of the 255 character limit, and the last ones are far beyond it.
    const std::size_t sizes[] = {250, 251, 255, 256, 5000, 200000};
    std::string content;
    for (std::size_t n : sizes) content += std::string(n, 'x') + "\n";
    content += "after\n";
    kemtest::writeFile("t.txt", content);
    rt::TextFile f;
    ASSERT_TRUE(f.open("t.txt").ok());
    std::uint64_t offset = 0;
    for (std::size_t n : sizes) {
        ASSERT_TRUE(f.next().ok()) << n;
        EXPECT_EQ(f.line(), std::string(std::min<std::size_t>(n, 255), 'x')) << n;
        EXPECT_EQ(f.length(), n);
        EXPECT_EQ(f.characters(), n);
        EXPECT_EQ(f.offset(), offset);
        // The step is the whole line plus its LF, not the cut text, so the starts are 0, 251, 503,
        // 759 and so on. A reader that resumed at the cut would fail at the line after 256.
        offset += n + 1;
    }
    ASSERT_TRUE(f.next().ok());
    EXPECT_EQ(f.line(), "after");
    EXPECT_EQ(f.offset(), offset);
}

TEST(TextFile, LimitCountsCharactersNotBytes) {
    kemtest::TempDir dir;
    std::string u250, u300;
    // 250 characters take 750 bytes, so a limit counted in bytes would cut this line. The second
    // line has 300 characters in 600 bytes and keeps 255 of them, which is 510 bytes.
    for (int i = 0; i < 250; ++i) u250 += "\xe2\x94\x82";  // │, 3 bytes each
    for (int i = 0; i < 300; ++i) u300 += "\xc3\xa9";      // é, 2 bytes each
    kemtest::writeFile("t.txt", u250 + "\n" + u300 + "\n");
    rt::TextFile f;
    ASSERT_TRUE(f.open("t.txt").ok());
    ASSERT_TRUE(f.next().ok());
    EXPECT_EQ(f.length(), 750u);
    EXPECT_EQ(f.characters(), 250u);
    EXPECT_EQ(f.line(), u250);
    EXPECT_EQ(rt::lineToScreen(f.line()), u250);
    ASSERT_TRUE(f.next().ok());
    EXPECT_EQ(f.length(), 600u);
    EXPECT_EQ(f.characters(), 300u);
    EXPECT_EQ(f.line(), u300.substr(0, 510));  // cut after 255 whole characters
}

TEST(TextFile, SizeRewindAndClose) {
    kemtest::TempDir dir;
    kemtest::writeFile("t.txt", "one\ntwo\n");
    rt::TextFile f;
    ASSERT_TRUE(f.open("t.txt  ").ok());  // a blank-padded name
    EXPECT_EQ(f.size(), 8);
    EXPECT_EQ(rt::errorCode(), 0);
    ASSERT_TRUE(f.next().ok());
    ASSERT_TRUE(f.next().ok());
    EXPECT_EQ(f.line(), "two");
    ASSERT_TRUE(f.rewind().ok());
    ASSERT_TRUE(f.next().ok());
    EXPECT_EQ(f.line(), "one");
    EXPECT_EQ(f.offset(), 0u);
    // A second open is refused even for the same name, and the object still has its file for the
    // close that follows.
    EXPECT_EQ(f.open("t.txt").code, rt::kAlreadyOpen);
    EXPECT_TRUE(f.close().ok());
    EXPECT_FALSE(f.isOpen());
    EXPECT_EQ(f.next().code, rt::kNotOpen);
    EXPECT_EQ(f.size(), -1);
    EXPECT_EQ(rt::errorCode(), rt::kNotOpen);
    // The same object opens again, at the first line.
    ASSERT_TRUE(f.open("t.txt").ok());
    EXPECT_EQ(readAll(f).size(), 2u);
}

TEST(TextFile, OpenFailuresSetThePendingError) {
    kemtest::TempDir dir;
    rt::TextFile f;
    rt::Status s = f.open("missing.txt");
    EXPECT_EQ(s.code, rt::kNoFile);
    EXPECT_EQ(rt::errorCode(), rt::kNoFile);
    EXPECT_EQ(rt::errorFile(), "missing.txt");
    EXPECT_FALSE(rt::errorText().empty());
    EXPECT_FALSE(f.isOpen());
    EXPECT_EQ(f.open("").code, rt::kNoFile);
    // A missing folder gives the same code as a missing file.
    EXPECT_EQ(f.open("nodir/x.txt").code, rt::kNoFile);
    ASSERT_EQ(mkdir("sub", 0755), 0);
    EXPECT_EQ(f.open("sub").code, rt::kAccessDenied);
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here.
    ASSERT_EQ(mkfifo("pipe", 0644), 0);
    EXPECT_EQ(f.open("pipe").code, rt::kAccessDenied);  // and does not hang
    kemtest::writeFile("secret.txt", "x\n");
    ASSERT_EQ(chmod("secret.txt", 0), 0);
    // The ordinary user must be able to pass through the folder, so that the file's own mode
    // decides.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    EXPECT_EQ(withoutPrivilege([] {
                  rt::TextFile g;
                  int code = g.open("secret.txt").code;
                  return code == rt::kAccessDenied ? 0 : code;
              }),
              0);
}

TEST(TextFile, ReadOnlyFileOpens) {
    kemtest::TempDir dir;
    kemtest::writeFile("ro.txt", "line\n");
    ASSERT_EQ(chmod("ro.txt", 0444), 0);
    // Neither file nor folder can be written by the ordinary user, so opening must get by with
    // read rights and create nothing beside the file.
    ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
    EXPECT_EQ(withoutPrivilege([] {
                  rt::TextFile f;
                  if (int code = f.open("ro.txt").code) return code;
                  if (int code = f.next().code) return code;
                  // 252 marks a wrong text, apart from the helper's own 250 and 251.
                  return f.line() == "line" ? 0 : 252;
              }),
              0);
}

TEST(TextFile, LineToScreen) {
    // UTF-8 stays as it is, every character kept; a line that is not UTF-8
    // is PC text; controls show as their PC glyphs.
    EXPECT_EQ(rt::lineToScreen("Z\xc3\xbcrich \xe2\x94\x82 \xe2\x82\xac \xe5\x8c\x97"),
              "Zürich │ € 北");
    // The byte 0x81 cannot start a UTF-8 character, so the whole line is taken as PC text, where
    // 0x81 is ü and 0xB3 is │.
    EXPECT_EQ(rt::lineToScreen("Z\x81rich \xb3"), "Zürich │");
    // The form feed is the exception among the controls: it passes through while the tab becomes
    // ○, in UTF-8 lines and, as the next check shows, in PC text.
    EXPECT_EQ(rt::lineToScreen("\fpage\t2"), "\fpage○2");
    EXPECT_EQ(rt::lineToScreen("\f\xb3\t"), "\f│○");
    EXPECT_EQ(rt::lineToScreen(""), "");
}

}  // namespace
