/*
 * Reads program arguments into a CommandLine by matching them against a table of commands, and
 * draws the usage text from the same table. The parser walks the arguments once, left to right,
 * carrying the command in force and whether options have ended; both decide how the next word is
 * read. Options are looked up in the command in force, then in the first table entry, so a
 * command's own options are known only after its word. A bad line comes back as an error text in
 * the result. The table needs at least one entry, because the first is the starting command.
 */
#include "runtime/system/command_line.h"

#include <algorithm>

namespace rt {
namespace {

// An argument as a message quotes it: a control character shows as \xNN, so
// that what was typed never reaches the terminal as a command of its own.
std::string quoted(std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "'";
    // The bytes are taken as unsigned so that those from 0x80 up, the parts of a UTF-8 character,
    // pass through instead of comparing as negative and being escaped.
    for (unsigned char c : s) {
        if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            // High half first, then the low one: the byte 0x1B gives 1 and 11, so it shows as
            // \x1b.
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "'";
}

// The options a command takes: its own, then those of the program.
const CliOption* findOption(std::span<const CliCommand> commands, const CliCommand& command,
                            std::string_view longName, char shortName) {
    // An empty longName switches the test to the letter, which is how the parser looks up -x.
    auto match = [&](const CliOption& o) {
        return longName.empty() ? o.shortName == shortName : o.longName == longName;
    };
    for (const auto& o : command.options)
        if (match(o)) return &o;
    // The command's own options come first, so they win over a program option of the same name.
    // For the first entry itself this second pass would only repeat the one above.
    if (&command != &commands.front())
        for (const auto& o : commands.front().options)
            if (match(o)) return &o;
    return nullptr;
}

const CliCommand* findCommand(std::span<const CliCommand> commands, std::string_view name) {
    // The first entry is skipped because its name is empty; otherwise an empty argument would
    // match it.
    for (const auto& c : commands.subspan(1))
        if (c.name == name) return &c;
    return nullptr;
}

std::string optionLabel(const CliOption& o) {
    // Without a short form, two blanks here and two below fill the place of "-x, ", so the long
    // names line up in one column.
    std::string s = o.shortName ? std::string("-") + o.shortName : "  ";
    if (!o.longName.empty()) s += std::string(o.shortName ? ", " : "  ") + "--" + std::string(o.longName);
    if (!o.valueName.empty()) s += " " + std::string(o.valueName);
    return s;
}

// Pads each label to the widest one plus two blanks: with a widest label of 14 bytes, one of 10
// gets 14 - 10 + 2 = 6 blanks. Widths are counted in bytes.
void appendTable(std::string& out, const std::vector<std::pair<std::string, std::string_view>>& rows) {
    std::size_t width = 0;
    for (const auto& r : rows) width = std::max(width, r.first.size());
    for (const auto& r : rows) {
        out += "  " + r.first;
        out.append(width - r.first.size() + 2, ' ');
        out += std::string(r.second) + "\n";
    }
}

std::string synopsis(std::string_view program, const CliCommand& c) {
    std::string s(program);
    if (!c.name.empty()) s += " " + std::string(c.name);
    if (!c.options.empty() || c.name.empty()) s += " [OPTION]...";
    if (!c.operands.empty()) s += " " + std::string(c.operands);
    return s;
}

}  // namespace

bool CommandLine::has(std::string_view longName) const {
    return std::any_of(options.begin(), options.end(), [&](const auto& o) { return o.first == longName; });
}

// Searches from the back so that a repeated option's last value wins. A flag also gives an empty
// text, so has() is what tells a given flag from an absent one.
std::string CommandLine::value(std::string_view longName) const {
    for (auto it = options.rbegin(); it != options.rend(); ++it)
        if (it->first == longName) return it->second;
    return {};
}

std::vector<std::string> CommandLine::values(std::string_view longName) const {
    std::vector<std::string> out;
    for (const auto& o : options)
        if (o.first == longName) out.push_back(o.second);
    return out;
}

CommandLine parseCommandLine(std::span<const CliCommand> commands, const std::vector<std::string>& args) {
    CommandLine line;
    const CliCommand* command = &commands.front();
    bool commandChosen = false;
    bool optionsEnded = false;
    // Drops the command but leaves the options and operands read so far in the result, so a caller
    // must look at error or command before using them.
    auto fail = [&](std::string text) {
        line.error = std::move(text);
        line.command = nullptr;
        return line;
    };

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Only the first "--" is swallowed; a later one is an operand, as is a command name that
        // follows it.
        if (!optionsEnded && a == "--") {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && a.size() > 1 && a[0] == '-' && a[1] == '-') {
            std::string_view body = std::string_view(a).substr(2);
            std::size_t eq = body.find('=');
            // With no '=' in the body, eq is npos and substr takes all of it.
            std::string_view name = body.substr(0, eq);
            const CliOption* o = findOption(commands, *command, name, '\0');
            if (!o) return fail("unknown option " + quoted("--" + std::string(name)));
            std::string value;
            if (o->valueName.empty()) {
                // eq counts from after the dashes, so eq + 2 cuts the argument just before its
                // '='. For "--all=x" eq is 3, and the message quotes the 5 characters "--all".
                if (eq != std::string_view::npos) return fail("option " + quoted(a.substr(0, eq + 2)) + " takes no value");
            } else if (eq != std::string_view::npos) {
                value = body.substr(eq + 1);
            } else if (i + 1 < args.size()) {
                // The next argument is taken whatever it looks like, even "--" or one starting
                // with a dash. Moving i on keeps the loop from reading it again.
                value = args[++i];
            } else {
                return fail("option " + quoted(a) + " needs a value (" + std::string(o->valueName) + ")");
            }
            line.options.emplace_back(o->longName, std::move(value));
            continue;
        }
        if (!optionsEnded && a.size() > 1 && a[0] == '-') {
            // Letters may be run together until one takes a value, which then claims the rest of
            // the argument. If v is a flag and o takes a value, "-vofile" records v and then o
            // with "file", while "-vo file" takes the value from the next argument.
            for (std::size_t j = 1; j < a.size(); ++j) {
                const CliOption* o = findOption(commands, *command, {}, a[j]);
                if (!o) return fail("unknown option " + quoted(std::string("-") + a[j]));
                if (o->valueName.empty()) {
                    // Stored under the long name, so that has() and value() find either spelling.
                    line.options.emplace_back(o->longName, "");
                    continue;
                }
                if (j + 1 < a.size()) {
                    line.options.emplace_back(o->longName, a.substr(j + 1));
                } else if (i + 1 < args.size()) {
                    line.options.emplace_back(o->longName, args[++i]);
                } else {
                    return fail("option " + quoted(std::string("-") + a[j]) + " needs a value (" +
                                std::string(o->valueName) + ")");
                }
                break;
            }
            continue;
        }
        // Only the first word that is not an option can choose a command, and only before "--";
        // once a command or an operand is there, later words are operands.
        if (!commandChosen && line.operands.empty() && !optionsEnded) {
            if (const CliCommand* c = findCommand(commands, a)) {
                command = c;
                commandChosen = true;
                continue;
            }
            // When the program takes no operands of its own, a word here can only have been meant
            // as a command. Otherwise it falls through and becomes the first operand.
            if (command->maxOperands == 0 && commands.size() > 1) return fail("unknown command " + quoted(a));
        }
        // Tested before the push, so the operands never exceed the limit; a negative maximum skips
        // the test.
        if (command->maxOperands >= 0 && static_cast<int>(line.operands.size()) >= command->maxOperands)
            return fail("unexpected argument " + quoted(a));
        line.operands.push_back(a);
    }

    // Asking for the usage or the version needs no operands.
    if (static_cast<int>(line.operands.size()) < command->minOperands && !line.has("help") &&
        !line.has("version"))
        return fail(std::string(command->name) + " needs " + std::string(command->operands));
    line.command = command;
    return line;
}

std::string usageText(std::string_view program, std::span<const CliCommand> commands, const CliCommand* command) {
    const CliCommand& top = commands.front();
    if (!command) command = &top;
    std::string out = "Usage: " + synopsis(program, *command) + "\n";
    // Only the program's own usage lists the other commands, both as synopses here and as a table
    // at the end.
    if (command == &top)
        for (const auto& c : commands.subspan(1)) out += "   or: " + synopsis(program, c) + "\n";
    out += std::string(command->help) + "\n";

    std::vector<std::pair<std::string, std::string_view>> rows;
    for (const auto& o : command->options) rows.emplace_back(optionLabel(o), o.help);
    // The program's options follow the command's own, in the order findOption searches them.
    if (command != &top)
        for (const auto& o : top.options) rows.emplace_back(optionLabel(o), o.help);
    if (!rows.empty()) {
        out += "\nOptions:\n";
        appendTable(out, rows);
    }
    if (command == &top && commands.size() > 1) {
        rows.clear();
        for (const auto& c : commands.subspan(1)) rows.emplace_back(std::string(c.name), c.help);
        out += "\nCommands:\n";
        appendTable(out, rows);
        out += "\nThe options of a command: " + std::string(program) + " COMMAND --help\n";
    }
    return out;
}

}  // namespace rt
