// The eight bells, the weekly bell block and the pass-time block.
#include "dispatch.h"

#include <algorithm>

namespace talvor::sim {

namespace codec = quorvil::codec;

namespace {

// On the wire: valid, hour, minute, 0 for each bell in turn.
Outcome getBells(Terminal &t, const codec::Command &)
{
    const State &s = t.state();
    uint8_t wire[32] = {};
    for (std::size_t i = 0; i < s.bells.size(); ++i) {
        wire[4 * i] = s.bells[i].valid;
        wire[4 * i + 1] = s.bells[i].hour;
        wire[4 * i + 2] = s.bells[i].minute;
    }
    t.data(wire);
    t.reply(1, s.bellDuration);
    return Outcome::Unchanged;
}

Outcome bellsReceived(Terminal &t, const codec::Command &cmd, std::span<const uint8_t> wire)
{
    State &s = t.state();
    for (std::size_t i = 0; i < s.bells.size(); ++i)
        s.bells[i] = {wire[4 * i], wire[4 * i + 1], wire[4 * i + 2]};
    s.bellDuration = cmd.param1;
    t.reply(1, 0);
    return Outcome::Changed;
}

Outcome getWeekly(Terminal &t, const codec::Command &)
{
    t.data(t.state().weeklyBells);
    t.reply(1, t.state().weeklyBellValue);
    return Outcome::Unchanged;
}

// Kept byte for byte: the host reads back what it wrote.
Outcome weeklyReceived(Terminal &t, const codec::Command &cmd, std::span<const uint8_t> block)
{
    State &s = t.state();
    std::copy_n(block.begin(), s.weeklyBells.size(), s.weeklyBells.begin());
    s.weeklyBellValue = cmd.param1;
    t.reply(1, 0);
    return Outcome::Changed;
}

Outcome getPassTime(Terminal &t, const codec::Command &)
{
    t.data(t.state().passTime);
    t.reply(1, 0);
    return Outcome::Unchanged;
}

Outcome passTimeReceived(Terminal &t, const codec::Command &, std::span<const uint8_t> block)
{
    State &s = t.state();
    std::copy_n(block.begin(), s.passTime.size(), s.passTime.begin());
    t.reply(1, 0);
    return Outcome::Changed;
}

// The three sets wait for their block.
Outcome setBells(Terminal &t, const codec::Command &)
{
    t.expectData(32, false, bellsReceived);
    return Outcome::Unchanged;
}

Outcome setWeekly(Terminal &t, const codec::Command &)
{
    t.expectData(kWeeklyBellBytes, false, weeklyReceived);
    return Outcome::Unchanged;
}

Outcome setPassTime(Terminal &t, const codec::Command &)
{
    t.expectData(kPassTimeBytes, false, passTimeReceived);
    return Outcome::Unchanged;
}

} // namespace

void addBellCommands(CommandTable &table)
{
    table.add(288, getBells);
    table.add(289, setBells);
    table.add(293, getWeekly);
    table.add(294, setWeekly);
    table.add(295, getPassTime);
    table.add(296, setPassTime);
}

} // namespace talvor::sim
