// The eight bells, the weekly bell block and the pass-time block.
#include "dispatch.h"

#include <algorithm>

namespace talvor::sim {

namespace codec = quorvil::codec;

namespace {

// Answers the reads and writes of three blocks kept in State. A read sends the block with data()
// and then a reply() that carries the value kept beside it, or 0. A write takes two steps: the
// command's handler names a callback through expectHostBlock, and that callback stores the block,
// replies and reports Changed.
constexpr std::size_t kEightBellBytes = 32; // valid, hour, minute, 0 for each of eight bells
// The checks tie each size and the order of data and reply to the codec's rules, so a size changed
// here alone stops the build.
static_assert(codec::answersBefore(codec::CommandCode::GetBellTime, kEightBellBytes));
static_assert(codec::takesBlock(codec::CommandCode::SetBellTime, kEightBellBytes, false));
static_assert(codec::answersBefore(codec::CommandCode::GetBellTimeEx, kWeeklyBellBytes));
static_assert(codec::takesBlock(codec::CommandCode::SetBellTimeEx, kWeeklyBellBytes, false));
static_assert(codec::answersBefore(codec::CommandCode::GetPassTime, kPassTimeBytes));
static_assert(codec::takesBlock(codec::CommandCode::SetPassTime, kPassTimeBytes, false));

// On the wire: valid, hour, minute, 0 for each bell in turn.
Outcome getBells(Terminal &t, const codec::Command &)
{
    const State &s = t.state();
    // Zeroed first because the loop skips every fourth byte: bell 2 fills bytes 8 to 10 and byte
    // 11 stays 0.
    uint8_t wire[kEightBellBytes] = {};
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
    // Relies on a full block, as the last bell reads up to byte 30. The fourth byte of each bell
    // is dropped and reads back as 0.
    for (std::size_t i = 0; i < s.bells.size(); ++i)
        s.bells[i] = {wire[4 * i], wire[4 * i + 1], wire[4 * i + 2]};
    // The duration is not in the block; it comes from the command that announced it.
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
    // The length is that of the destination, so the block must hold at least 704 bytes.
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
Outcome setBells(Terminal &t, const codec::Command &cmd)
{
    t.expectHostBlock(cmd, bellsReceived);
    // Nothing is stored yet; the callback reports the change.
    return Outcome::Unchanged;
}

Outcome setWeekly(Terminal &t, const codec::Command &cmd)
{
    t.expectHostBlock(cmd, weeklyReceived);
    return Outcome::Unchanged;
}

Outcome setPassTime(Terminal &t, const codec::Command &cmd)
{
    t.expectHostBlock(cmd, passTimeReceived);
    return Outcome::Unchanged;
}

} // namespace

// The set codes get the handlers that wait, not the callbacks that store.
void addBellCommands(CommandTable &table)
{
    table.add(codec::CommandCode::GetBellTime, getBells);
    table.add(codec::CommandCode::SetBellTime, setBells);
    table.add(codec::CommandCode::GetBellTimeEx, getWeekly);
    table.add(codec::CommandCode::SetBellTimeEx, setWeekly);
    table.add(codec::CommandCode::GetPassTime, getPassTime);
    table.add(codec::CommandCode::SetPassTime, setPassTime);
}

} // namespace talvor::sim
