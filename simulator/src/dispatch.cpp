/*
 * Finds the handler for a command code through an array indexed by the code's distance from
 * kFirst. makeCommandTable enters the two codes handled here and then calls each family's add
 * function. add throws on a bad registration, so a duplicate shows when the table is built.
 */
#include "dispatch.h"

#include <stdexcept>

namespace talvor::sim {

namespace codec = quorvil::codec;

namespace {

// 267 disables the terminal while the host works on it, 268 enables it again.
Outcome setEnabled(Terminal &t, const codec::Command &cmd)
{
    t.state().enabled = cmd.code == codec::codeValue(codec::CommandCode::EnableDevice);
    t.reply(1, 0);
    return Outcome::Changed;
}

} // namespace

void CommandTable::add(codec::CommandCode code, Handler handler)
{
    if (!codec::findCommand(codec::codeValue(code)) || !handler)
        throw std::logic_error("command handler outside the command codes");
    // Code kFirst takes slot 0 and kFirst + 1 takes slot 1.
    Handler &slot = handlers_[static_cast<std::size_t>(codec::codeValue(code) - kFirst)];
    if (slot)
        throw std::logic_error("command handled twice");
    slot = handler;
}

Handler CommandTable::find(int32_t code) const
{
    // Checked before the subtraction, as any int32_t may come in here.
    if (code < kFirst || code > kLast)
        return nullptr;
    return handlers_[static_cast<std::size_t>(code - kFirst)];
}

CommandTable makeCommandTable()
{
    CommandTable table;
    table.add(codec::CommandCode::DisableDevice, setEnabled);
    table.add(codec::CommandCode::EnableDevice, setEnabled);
    addLogCommands(table);
    addEnrollmentCommands(table);
    addNameCommands(table);
    addClockCommands(table);
    addBellCommands(table);
    return table;
}

} // namespace talvor::sim
