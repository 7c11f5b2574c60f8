#pragma once
// The preamble of every command on one named terminal: its operands checked as its table
// entry says, the terminal looked up (exit 2 when there is none), and its work run on the
// terminal runner.
#include "commandtable.h"
#include "talvor/records.h"
#include "talvor/terminalrunner.h"

#include <functional>
#include <optional>

namespace vordek {
class VORDEK;
}

namespace cli {

// Fills call.operands and call.options for a one-terminal command; false after a usage
// error. Other commands pass unchanged.
bool checkOperands(Call &call);

// The first CIHAZ row of that name; without one, the reason on stderr.
std::optional<talvor::CihazRecord> terminalNamed(talvor::Database &db, const QString &name);

// The row of call.operands' first name.
inline std::optional<talvor::CihazRecord> namedTerminal(Call &call)
{
    return terminalNamed(call.db, call.operands.first());
}

// One terminal's upkeep on the runner: connect, disable, the body, enable, close. The
// body prints its own lines and says whether the terminal did what was asked; exitOk
// then, exitNotReached otherwise. DeviceBracket::None for a body that brackets each of
// its operations itself.
using UpkeepBody = std::function<bool(talvor::TerminalSession &)>;
int runUpkeep(const talvor::CihazRecord &row, const UpkeepBody &body,
              talvor::DeviceBracket bracket = talvor::DeviceBracket::DisableAround);

} // namespace cli
