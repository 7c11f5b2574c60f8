// The clock, status, information, door, power and identity commands.
#include "dispatch.h"

namespace talvor::sim {

namespace codec = quorvil::codec;

namespace {

// Answers commands on the terminal's counters, settings, clock, door and identity texts. Counters
// are worked out from State at each request, while settings are read and written in place. A
// handler that returns Refused has neither replied nor changed anything; the others reply
// themselves, except that setting the clock leaves the reply to clockReceived. The clock value
// goes out before its reply and the identity texts after theirs, as the checks below require.
constexpr std::size_t kTimeValueSize = 4; // one terminal time value
static_assert(codec::answersBefore(codec::CommandCode::GetDeviceTime, kTimeValueSize));
static_assert(codec::takesBlock(codec::CommandCode::SetDeviceTime, kTimeValueSize, false));
static_assert(codec::answersAfter(codec::CommandCode::GetSerialNumber, kDeviceTextBytes));
static_assert(codec::answersAfter(codec::CommandCode::GetProductCode, kDeviceTextBytes));

// What SetDeviceInfo may set, by info 1 to 12.
constexpr std::pair<int32_t, int32_t> kInfoRanges[kDeviceInfoCount] = {
    {1, 10}, {1, 255}, {0, 3}, {0, 255}, {0, 1}, {0, 1500}, {0, 255}, {0, 255}, {3, 7}, {0, 2}, {0, 1}, {0, 1}};

// Enrolled users, fingerprints, passwords and cards, from the user list.
struct EnrollmentCounts {
    std::size_t users = 0, fingerprints = 0, passwords = 0, cards = 0;
};
// Walks the whole user list. A user with two fingerprints and a card but no password adds 1, 2, 0
// and 1 to users, fingerprints, passwords and cards.
EnrollmentCounts countEnrollments(const State &s)
{
    EnrollmentCounts c;
    c.users = s.users.size();
    for (const auto &[number, user] : s.users) {
        for (const auto &fingerprint : user.fingerprints)
            c.fingerprints += fingerprint.has_value();
        c.passwords += user.password.has_value();
        c.cards += user.card.has_value();
    }
    return c;
}

// The reply value is a signed 32-bit number, so a larger count stops at INT32_MAX instead of
// turning negative.
int32_t clampCount(std::size_t n) { return static_cast<int32_t>(std::min<std::size_t>(n, INT32_MAX)); }

// 264 (which 1-7): the counters, from the state itself (PROTOCOL.md says which is which).
Outcome deviceStatus(Terminal &t, const codec::Command &cmd)
{
    const State &s = t.state();
    const EnrollmentCounts e = countEnrollments(s);
    int32_t value = 0;
    switch (cmd.param1) {
    case 1: value = clampCount(e.users); break;
    case 2: value = clampCount(e.fingerprints); break;
    case 3: value = clampCount(e.passwords); break;
    case 4: value = clampCount(e.cards); break;
    case 5: value = clampCount(s.generalLog.size()); break;
    case 6: value = clampCount(s.superLog.size()); break;
    case 7:
        // Records not yet fetched. The mark may lie past the end of the log, and without the min
        // the unsigned subtraction would wrap: 100 records with mark 40 give 60, with mark 120
        // they give 0.
        value = clampCount(s.generalLog.size() - std::min<std::size_t>(s.generalReadMark, s.generalLog.size()));
        break;
    default: return Outcome::Refused;
    }
    t.reply(1, value);
    return Outcome::Unchanged;
}

bool infoIndex(int32_t which) { return which >= 1 && which <= int32_t(kDeviceInfoCount); }

Outcome deviceInfo(Terminal &t, const codec::Command &cmd)
{
    // Must come before the lookup, because param1 - 1 is used as the index: info 1 is entry 0 and
    // info 12 is entry 11.
    if (!infoIndex(cmd.param1))
        return Outcome::Refused;
    t.reply(1, t.state().deviceInfo[std::size_t(cmd.param1 - 1)]);
    return Outcome::Unchanged;
}

Outcome setDeviceInfo(Terminal &t, const codec::Command &cmd)
{
    if (!infoIndex(cmd.param1))
        return Outcome::Refused;
    const auto [low, high] = kInfoRanges[cmd.param1 - 1];
    // Both ends are allowed. Info 9 uses {3, 7}: 3 and 7 are stored, while 2 and 8 are refused and
    // the old value stays.
    if (cmd.param2 < low || cmd.param2 > high)
        return Outcome::Refused;
    t.state().deviceInfo[std::size_t(cmd.param1 - 1)] = cmd.param2;
    t.reply(1, 0);
    return Outcome::Changed;
}

Outcome getClock(Terminal &t, const codec::Command &)
{
    uint8_t b[kTimeValueSize];
    // Asks the Terminal rather than State, whose clock is absent while the time follows the host.
    codec::putU32(b, t.clockNow());
    t.data(b);
    t.reply(1, 0);
    return Outcome::Unchanged;
}

// 271 waits for the 4-byte time value; the clock runs on from it.
Outcome clockReceived(Terminal &t, const codec::Command &, std::span<const uint8_t> data)
{
    // getU32 gets a bare pointer without a length, so this relies on the block holding the four
    // bytes that expectHostBlock waited for.
    t.setClock(codec::getU32(data.data()));
    t.reply(1, 0);
    return Outcome::Changed;
}

Outcome setClock(Terminal &t, const codec::Command &cmd)
{
    t.expectHostBlock(cmd, clockReceived);
    return Outcome::Unchanged;
}

// Power off and clearing the keeper data leave nothing the simulator keeps.
Outcome acknowledge(Terminal &t, const codec::Command &)
{
    t.reply(1, 0);
    return Outcome::Unchanged;
}

void sendText(Terminal &t, const QString &text)
{
    // A text that takes more than 32 bytes is sent as 32 zero bytes, so the host still gets a
    // block of the size it expects.
    const auto bytes = deviceTextBytes(text).value_or(std::array<uint8_t, kDeviceTextBytes>{});
    t.reply(1, 0);
    t.data(bytes);
}

Outcome serialNumber(Terminal &t, const codec::Command &)
{
    sendText(t, t.state().serialNumber);
    return Outcome::Unchanged;
}

Outcome productCode(Terminal &t, const codec::Command &)
{
    sendText(t, t.state().productCode);
    return Outcome::Unchanged;
}

Outcome doorStatus(Terminal &t, const codec::Command &)
{
    t.reply(1, t.state().door);
    return Outcome::Unchanged;
}

Outcome setDoorStatus(Terminal &t, const codec::Command &cmd)
{
    // Kept as sent, and returned as the reply value of the next GetDoorStatus.
    t.state().door = cmd.param1;
    t.reply(1, 0);
    return Outcome::Changed;
}

} // namespace

// PowerOffDevice and ClearKeeperData share one handler, so a real effect for either needs a
// handler of its own.
void addClockCommands(CommandTable &table)
{
    table.add(codec::CommandCode::GetDeviceStatus, deviceStatus);
    table.add(codec::CommandCode::GetDeviceInfo, deviceInfo);
    table.add(codec::CommandCode::SetDeviceInfo, setDeviceInfo);
    table.add(codec::CommandCode::GetDeviceTime, getClock);
    table.add(codec::CommandCode::SetDeviceTime, setClock);
    table.add(codec::CommandCode::PowerOffDevice, acknowledge);
    table.add(codec::CommandCode::GetSerialNumber, serialNumber);
    table.add(codec::CommandCode::ClearKeeperData, acknowledge);
    table.add(codec::CommandCode::GetProductCode, productCode);
    table.add(codec::CommandCode::GetDoorStatus, doorStatus);
    table.add(codec::CommandCode::SetDoorStatus, setDoorStatus);
}

} // namespace talvor::sim
