// The clock, status, information, door, power and identity commands.
#include "dispatch.h"

namespace talvor::sim {

namespace codec = quorvil::codec;

namespace {

// What SetDeviceInfo may set, by info 1 to 12.
constexpr std::pair<int32_t, int32_t> kInfoRanges[kDeviceInfoCount] = {
    {1, 10}, {1, 255}, {0, 3}, {0, 255}, {0, 1}, {0, 1500}, {0, 255}, {0, 255}, {3, 7}, {0, 2}, {0, 1}, {0, 1}};

// Enrolled users, fingerprints, passwords and cards. The terminal keeps no enrollments
// yet, so all four are 0 until the enrollment commands keep a user list.
struct EnrollmentCounts {
    uint32_t users = 0, fingerprints = 0, passwords = 0, cards = 0;
};
EnrollmentCounts countEnrollments(const State &) { return {}; }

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
    if (cmd.param2 < low || cmd.param2 > high)
        return Outcome::Refused;
    t.state().deviceInfo[std::size_t(cmd.param1 - 1)] = cmd.param2;
    t.reply(1, 0);
    return Outcome::Changed;
}

Outcome getClock(Terminal &t, const codec::Command &)
{
    uint8_t b[4];
    codec::putU32(b, t.clockNow());
    t.data(b);
    t.reply(1, 0);
    return Outcome::Unchanged;
}

// 271 waits for the 4-byte time value; the clock runs on from it.
Outcome clockReceived(Terminal &t, const codec::Command &, std::span<const uint8_t> data)
{
    t.setClock(codec::getU32(data.data()));
    t.reply(1, 0);
    return Outcome::Changed;
}

Outcome setClock(Terminal &t, const codec::Command &)
{
    t.expectData(4, false, clockReceived);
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
    t.state().door = cmd.param1;
    t.reply(1, 0);
    return Outcome::Changed;
}

// 279 clears every enrollment; the simulator keeps none yet, so there is nothing to drop.
// It belongs with the enrollment commands, which bring the user list.
Outcome clearEnrollments(Terminal &t, const codec::Command &)
{
    t.reply(1, 0);
    return Outcome::Changed;
}

} // namespace

void addClockCommands(CommandTable &table)
{
    table.add(264, deviceStatus);
    table.add(265, deviceInfo);
    table.add(266, setDeviceInfo);
    table.add(270, getClock);
    table.add(271, setClock);
    table.add(272, acknowledge);
    table.add(275, serialNumber);
    table.add(276, acknowledge);
    table.add(278, productCode);
    table.add(286, doorStatus);
    table.add(287, setDoorStatus);
    table.add(279, clearEnrollments);
}

} // namespace talvor::sim
