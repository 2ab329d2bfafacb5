// The command line: a table of commands, each with its options and the number
// of operands it takes, read into the command chosen, its option values and
// its operands, and the usage text drawn from the same table.
//
// The first command of a table has an empty name: it is the program started
// without a command word, and its options are taken by every command (before
// or after the command word). Options are -x, -x VALUE, -xVALUE, --name,
// --name VALUE and --name=VALUE; "--" ends the options; "-" alone is an
// operand.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rt {

struct CommandLine;

struct CliOption {
    char shortName;              // '\0' when the option has no short form
    std::string_view longName;   // without the two dashes
    std::string_view valueName;  // empty for a flag, else the value it takes ("DIR")
    std::string_view help;
};

struct CliCommand {
    std::string_view name;      // empty: the program without a command word
    std::string_view operands;  // the operands in the usage line ("FILE..."), empty when none
    std::string_view help;
    std::span<const CliOption> options;
    int minOperands;
    int maxOperands;  // -1: any number
    // Runs the command once the line has been read; returns the exit code.
    int (*run)(const CommandLine&);
};

struct CommandLine {
    const CliCommand* command = nullptr;  // null only when error is set
    // The options given, in order, by long name; a flag's value is empty.
    std::vector<std::pair<std::string, std::string>> options;
    std::vector<std::string> operands;
    std::string error;  // set when the line cannot be read: one line, no program name

    bool has(std::string_view longName) const;
    // The value of the last occurrence, or empty when the option was not given.
    std::string value(std::string_view longName) const;
    // Every value given to an option that may be repeated.
    std::vector<std::string> values(std::string_view longName) const;
};

CommandLine parseCommandLine(std::span<const CliCommand> commands,
                             const std::vector<std::string>& args);

// The usage text: with no command or the first one, the program's synopsis,
// its options and its commands; otherwise that command's own synopsis and
// options. `program` is the name the lines begin with.
std::string usageText(std::string_view program, std::span<const CliCommand> commands,
                      const CliCommand* command = nullptr);

}  // namespace rt
