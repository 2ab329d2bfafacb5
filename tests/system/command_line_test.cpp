// The command-line reader over a table like the program's: the program's own
// options taken everywhere, one command with options of its own and operands.
#include "runtime/system/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Fills the handler slot that each table entry needs; the tests check what the reader returns and
// do not call it themselves.
int runNothing(const rt::CommandLine&) { return 0; }

// An empty third field marks a switch that takes no value. A filled one names the value, both in
// the usage text and in the error for a missing value, as in "needs a value (DIR)".
constexpr rt::CliOption kCommon[] = {
    {'d', "data-dir", "DIR", "the data folder"},
    {'h', "help", "", "show this help"},
    {'V', "version", "", "show the version"},
};
// '\0' means there is no short form; the usage text then indents the long name to line up with the
// others.
constexpr rt::CliOption kImport[] = {
    {'\0', "format", "FORMAT", "the format of the files"},
    {'n', "dry-run", "", "write nothing"},
    {'o', "output", "FILE", "write to FILE"},
};
// The entry with the empty name stands for the program run without a command word. The two numbers
// bound the operands: 0, 0 refuses any, while 1, -1 demands one and sets no upper limit.
constexpr rt::CliCommand kCommands[] = {
    {"", "", "The program.", kCommon, 0, 0, runNothing},
    {"import", "FILE...", "Read files in.", kImport, 1, -1, runNothing},
};

// One command line and what the reader should make of it. When error is filled, only args and
// error matter, and the other fields stay empty.
struct Case {
    std::vector<std::string> args;
    std::string command;                                          // when read
    // Options are recorded under their long name however they were typed, and a switch is paired
    // with an empty value.
    std::vector<std::pair<std::string, std::string>> options;     // in order
    std::vector<std::string> operands;
    std::string error;                                            // when not read
};

TEST(CommandLine, ReadsOptionsCommandsAndOperandsOrSaysWhatIsWrong) {
    // A value splits off at the first '=', so --data-dir=/x=y yields "/x=y". Bundled letters are
    // read one by one, so -Vx accepts V and then complains of '-x'. A lone "-" is an operand, and
    // after "--" so is "-b.csv". Only the first "import" is the command word. Control bytes in a
    // bad word must come back escaped in the message.
    const Case cases[] = {
        {{}, "", {}, {}, ""},
        {{"-d", "/x"}, "", {{"data-dir", "/x"}}, {}, ""},
        {{"-d/x"}, "", {{"data-dir", "/x"}}, {}, ""},
        {{"--data-dir", "/x"}, "", {{"data-dir", "/x"}}, {}, ""},
        {{"--data-dir=/x=y"}, "", {{"data-dir", "/x=y"}}, {}, ""},
        {{"--data-dir="}, "", {{"data-dir", ""}}, {}, ""},
        {{"-hV"}, "", {{"help", ""}, {"version", ""}}, {}, ""},
        // The program's options come before or after the command word, the
        // command's own only after it.
        {{"-d", "/x", "import", "--format=csv", "a.csv", "-n", "-", "--", "-b.csv"},
         "import", {{"data-dir", "/x"}, {"format", "csv"}, {"dry-run", ""}}, {"a.csv", "-", "-b.csv"}, ""},
        {{"import", "-ofile", "-d", "/x", "in"}, "import", {{"output", "file"}, {"data-dir", "/x"}}, {"in"}, ""},
        {{"import", "import"}, "import", {}, {"import"}, ""},
        {{"import", "--help"}, "import", {{"help", ""}}, {}, ""},
        {{"--format", "csv"}, "", {}, {}, "unknown option '--format'"},
        {{"-x"}, "", {}, {}, "unknown option '-x'"},
        {{"-Vx"}, "", {}, {}, "unknown option '-x'"},
        {{"--help=yes"}, "", {}, {}, "option '--help' takes no value"},
        {{"-d"}, "", {}, {}, "option '-d' needs a value (DIR)"},
        {{"import", "a", "--output"}, "", {}, {}, "option '--output' needs a value (FILE)"},
        {{"frobnicate"}, "", {}, {}, "unknown command 'frobnicate'"},
        {{"\x1b]0;x\x07"}, "", {}, {}, "unknown command '\\x1b]0;x\\x07'"},
        {{"--", "import"}, "", {}, {}, "unexpected argument 'import'"},
        {{"import"}, "", {}, {}, "import needs FILE..."},
        {{"import", "--dry-run"}, "", {}, {}, "import needs FILE..."},
    };
    for (const auto& c : cases) {
        // Brackets show where each argument begins and ends, so an empty one or one with spaces
        // can be told apart in a failure message.
        std::string shown;
        for (const auto& a : c.args) shown += " [" + a + "]";
        SCOPED_TRACE(shown);
        const rt::CommandLine line = rt::parseCommandLine(kCommands, c.args);
        EXPECT_EQ(line.error, c.error);
        // A failed read leaves command null, so the case ends here, before the checks that
        // dereference it.
        if (!c.error.empty()) {
            EXPECT_EQ(line.command, nullptr);
            continue;
        }
        // ASSERT rather than EXPECT, since the next line would follow a null pointer; a failure
        // here also skips the remaining cases.
        ASSERT_NE(line.command, nullptr);
        EXPECT_EQ(line.command->name, c.command);
        EXPECT_EQ(line.options, c.options);
        EXPECT_EQ(line.operands, c.operands);
    }
}

// value() gives the last occurrence, "/b", while values() keeps both in the order typed. An option
// not given also reads as "", so has() is what tells it from one given an empty value.
TEST(CommandLine, TheLastValueCountsAndEveryValueIsKept) {
    const rt::CommandLine line = rt::parseCommandLine(kCommands, {"-d", "/a", "--data-dir", "/b"});
    EXPECT_TRUE(line.has("data-dir"));
    EXPECT_FALSE(line.has("help"));
    EXPECT_EQ(line.value("data-dir"), "/b");
    EXPECT_EQ(line.value("help"), "");
    EXPECT_EQ(line.values("data-dir"), (std::vector<std::string>{"/a", "/b"}));
}

TEST(CommandLine, UsageListsTheSynopsesOptionsAndCommands) {
    const std::string top = rt::usageText("prog", kCommands);
    // rfind with position 0 can match only at the start, so a result of 0 means the text begins
    // with this string.
    EXPECT_EQ(top.rfind("Usage: prog [OPTION]...\n   or: prog import [OPTION]... FILE...\nThe program.\n", 0), 0u)
        << top;
    // The leading newline pins the match to the start of a line. The spaces count too:
    // descriptions line up two spaces past the longest option, here "--data-dir DIR", which leaves
    // seven after "--version".
    EXPECT_NE(top.find("\n  -d, --data-dir DIR  the data folder\n"), std::string::npos) << top;
    EXPECT_NE(top.find("\n  -V, --version       show the version\n"), std::string::npos) << top;
    EXPECT_NE(top.find("\nCommands:\n  import  Read files in.\n"), std::string::npos) << top;
    // An option that belongs to one command must not show up in the program's own usage.
    EXPECT_EQ(top.find("--format"), std::string::npos) << top;

    // A command's usage shows its own options, then the common ones.
    const std::string import = rt::usageText("prog", kCommands, &kCommands[1]);
    EXPECT_EQ(import.rfind("Usage: prog import [OPTION]... FILE...\nRead files in.\n", 0), 0u) << import;
    const auto format = import.find("      --format FORMAT  the format of the files\n");
    // The search stops at DIR because the padding after it depends on the longest option in the
    // list, which differs here from the program's own usage.
    const auto data = import.find("  -d, --data-dir DIR");
    // Both finds must succeed before the order means anything: npos is the largest value, so a
    // missing --data-dir would still pass the less-than check.
    EXPECT_NE(format, std::string::npos) << import;
    EXPECT_NE(data, std::string::npos) << import;
    EXPECT_LT(format, data);
    EXPECT_EQ(import.find("Commands:"), std::string::npos) << import;
}

}  // namespace
