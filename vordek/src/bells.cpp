// The eight-bell table, the weekly bell block and the pass-time block.
#include "vordek/clock.h"
#include "vordek/exchange.h"
#include "vordek/state.h"
#include "vordek/vordek.h"

#include <algorithm>
#include <array>

namespace vordek {

namespace {

// These checks tie the calls below to the codec at compile time: each Get reads its block before
// the reply, and each Set sends its block before the reply. A size or order changed on one side
// only stops the build.
static_assert(codec::answersBefore(CommandCode::GetBellTime, kBellWireSize));
static_assert(codec::takesBlock(CommandCode::SetBellTime, kBellWireSize, false));
static_assert(codec::answersBefore(CommandCode::GetBellTimeEx, kWeeklyBellSize));
static_assert(codec::takesBlock(CommandCode::SetBellTimeEx, kWeeklyBellSize, false));
static_assert(codec::answersBefore(CommandCode::GetPassTime, kPassTimeSize));
static_assert(codec::takesBlock(CommandCode::SetPassTime, kPassTimeSize, false));

// A caller's block must hold the stated size; a shorter one is never read or written.
bool checkBlock(std::size_t given, std::size_t stated)
{
    // A larger block passes too; the operations then use only its leading bytes.
    if (given >= stated)
        return true;
    setLastError(LastError::BadArgument);
    return false;
}

} // namespace

// Turns four bytes per bell into three runs of one byte per bell. With eight bells, wire bytes 8,
// 9 and 10 of bell 2 land at caller positions 2, 10 and 18. The fourth wire byte is dropped.
void spreadBells(std::span<const uint8_t, kBellWireSize> wire, std::span<uint8_t, kBellInfoSize> caller)
{
    for (std::size_t i = 0; i < kBellCount; ++i) {
        caller[i] = wire[4 * i];
        caller[kBellCount + i] = wire[4 * i + 1];
        caller[2 * kBellCount + i] = wire[4 * i + 2];
    }
}

void gatherBells(std::span<const uint8_t, kBellInfoSize> caller, std::span<uint8_t, kBellWireSize> wire)
{
    for (std::size_t i = 0; i < kBellCount; ++i) {
        wire[4 * i] = caller[i];
        wire[4 * i + 1] = caller[kBellCount + i];
        wire[4 * i + 2] = caller[2 * kBellCount + i];
        // The caller's layout has no place for this byte, so it goes out as zero, whatever an
        // earlier read held there.
        wire[4 * i + 3] = 0;
    }
}

bool VORDEK::GetBellTime(int32_t dwMachineNumber, int32_t &dwValue, std::span<uint8_t> dwBellInfo)
{
    // Tested before the exchange exists, so a short block costs no command.
    if (!checkBlock(dwBellInfo.size(), kBellInfoSize))
        return false;
    // Read into a local first: the caller's block changes only after a good reply, while dwValue
    // is handed straight to the reply step.
    std::array<uint8_t, kBellWireSize> wire{};
    Exchange x(dwMachineNumber);
    if (!x.command(CommandCode::GetBellTime) || !x.readData(wire.data(), int32_t(wire.size())) || !x.replyOk(&dwValue))
        return false;
    spreadBells(wire, dwBellInfo.first<kBellInfoSize>());
    return x.succeed();
}

bool VORDEK::SetBellTime(int32_t dwMachineNumber, int32_t dwValue, std::span<const uint8_t> dwBellInfo)
{
    if (!checkBlock(dwBellInfo.size(), kBellInfoSize))
        return false;
    std::array<uint8_t, kBellWireSize> wire{};
    gatherBells(dwBellInfo.first<kBellInfoSize>(), wire);
    Exchange x(dwMachineNumber);
    return x.command(CommandCode::SetBellTime, dwValue) && x.sendData(wire.data(), int32_t(wire.size())) && x.replyOk()
           && x.succeed();
}

bool VORDEK::GetBellTimeEx(int32_t dwMachineNumber, int32_t &dwValue, std::span<uint8_t> dwBellInfo)
{
    if (!checkBlock(dwBellInfo.size(), kWeeklyBellSize))
        return false;
    Exchange x(dwMachineNumber);
    // The weekly block needs no rearranging and is read directly into the caller's memory, so it
    // may already be filled when the reply step fails. GetBellTime differs in this.
    return x.command(CommandCode::GetBellTimeEx) && x.readData(dwBellInfo.data(), int32_t(kWeeklyBellSize))
           && x.replyOk(&dwValue) && x.succeed();
}

bool VORDEK::SetBellTimeEx(int32_t dwMachineNumber, int32_t dwValue, std::span<const uint8_t> dwBellInfo)
{
    if (!checkBlock(dwBellInfo.size(), kWeeklyBellSize))
        return false;
    Exchange x(dwMachineNumber);
    return x.command(CommandCode::SetBellTimeEx, dwValue) && x.sendData(dwBellInfo.data(), int32_t(kWeeklyBellSize))
           && x.replyOk() && x.succeed();
}

bool VORDEK::GetPassTime(int32_t dwMachineNumber, std::span<uint8_t> dwBellInfo)
{
    if (!checkBlock(dwBellInfo.size(), kPassTimeSize))
        return false;
    uint16_t status = 0;
    Exchange x(dwMachineNumber);
    // This reply carries a status but no value, so zero is tested here and returns false before
    // succeed() is reached.
    return x.command(CommandCode::GetPassTime) && x.readData(dwBellInfo.data(), int32_t(kPassTimeSize))
           && x.replyWithoutValue(status) && status != 0 && x.succeed();
}

bool VORDEK::SetPassTime(int32_t dwMachineNumber, std::span<const uint8_t> dwBellInfo)
{
    if (!checkBlock(dwBellInfo.size(), kPassTimeSize))
        return false;
    Exchange x(dwMachineNumber);
    return x.command(CommandCode::SetPassTime) && x.sendData(dwBellInfo.data(), int32_t(kPassTimeSize)) && x.replyOk()
           && x.succeed();
}

} // namespace vordek
