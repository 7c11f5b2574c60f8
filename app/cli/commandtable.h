#pragma once
// The commands of talvor-cli as one table of plain data: the usage text, --help, the
// messages for a missing or unknown command and the dispatch all come from it, and so can
// anything else that lists the commands (a manual page) without running one.
#include "output.h"

#include <QString>
#include <QStringList>

#include <span>
#include <string_view>

namespace talvor {
class Database;
}

namespace cli {

struct Command;

// One run of a command: what it was given and, for a command on one named terminal, its
// operands already checked against its table entry.
struct Call {
    talvor::Database &db;
    const Command &command;
    QStringList args;     // everything after the command's name
    QStringList operands; // one-terminal commands: the terminal's name (and a file)
    Options options;      // one-terminal commands with options
};

using Handler = int (*)(Call &);

// What a command on one named terminal takes; the dispatch checks it before the handler.
struct Operands {
    int count = 0;           // 0: not such a command; 1: the name (AD); 2: the name and a file
    bool dashedName = true;  // without options: whether the name may start with "--"
    OptionNames values = {}; // --name VALUE options; with these or flags the arguments are
                             // parsed as options first and the rest counted
    OptionNames flags = {};
};

struct Needs {
    Operands terminal = {};
};

// The manual page's paragraphs of a command, English and Turkish. Plain text in which
// `x` is set in bold and <x> in italics; an empty line starts another paragraph.
struct Manual {
    std::string_view english;
    std::string_view turkish;
};

struct Command {
    std::string_view name;     // as typed; "personnel fetch" is a group's word and its own
    std::string_view synopsis; // what follows the name in the usage; '\n' continues it on the next line
    std::string_view help;     // the help paragraph; '\n' breaks its lines
    Handler handler;
    Needs needs = {};
    Manual manual = {};
    // With --json after the command: the keys of each line's object, blank-separated;
    // empty when the command has no --json.
    std::string_view jsonKeys = {};
};

// Every command, in the order the usage lists them.
std::span<const Command> commandTable();

// The whole --help text.
QString usageText();
// "talvor-cli 0.1".
QString versionText();
// "init, terminals, ... ya da restore-users": every first word once, in table order.
QString commandWords();
// The commands that take --json, as commandWords() lists them.
QString jsonCommandWords();

// A table text as a QString.
QString text(std::string_view s);
// "personnel" and "fetch" of "personnel fetch"; the second is empty for a lone word.
QString commandWord(const Command &c);
QString subcommandWord(const Command &c);
// "a, b ya da c".
QString alternatives(QStringList words);

} // namespace cli
