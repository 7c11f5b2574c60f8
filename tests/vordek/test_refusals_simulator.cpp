// Refusals of the operations whose answer holds a fixed block, against the simulated
// terminal: both sides take the block from the codec's command table.
#include "automation/variant.h"
#include "quorvil_codec/commands.h"
#include "simulatedterminal.h"
#include "simulator/simulator.h"
#include "vordek/vordek.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>

using vordek::VORDEK;
namespace codec = quorvil::codec;
namespace sim = talvor::sim;

namespace {

class RefusalOverSocket : public SimulatedTerminal {};

} // namespace

// The refusal carries the command's fixed blocks zero-filled, so the operation reads it in
// its usual order and fails on the status (Refused), not on a frame it did not expect
// (ReceiveFailed); what it leaves unread does not reach the next exchange.
TEST_F(RefusalOverSocket, AnOperationWithAFixedBlockFailsOnTheStatusOfItsRefusal)
{
    std::array<uint8_t, 704> block{};
    QString text;
    int32_t value = 0, privilege = 0, password = 0;
    int32_t y = 0, mo = 0, d = 0, h = 0, mi = 0, dow = 0;
    automation::Variant enrollData;
    const std::map<int32_t, std::function<bool(VORDEK &)>> calls = {
        {257, [&](VORDEK &c) { return c.GetEnrollData(1, 42, 1, 10, privilege, enrollData, password); }},
        {260, [](VORDEK &c) { return c.ReadSuperLogData(1); }},
        {262, [](VORDEK &c) { return c.ReadGeneralLogData(1); }},
        {270, [&](VORDEK &c) { return c.GetDeviceTime(1, y, mo, d, h, mi, dow); }},
        {275, [&](VORDEK &c) { return c.GetSerialNumber(1, text); }},
        {278, [&](VORDEK &c) { return c.GetProductCode(1, text); }},
        {282, [&](VORDEK &c) { return c.GetUserName(0, 1, 42, 1, text); }},
        {284, [&](VORDEK &c) { return c.GetCompanyName(1, text); }},
        {288, [&](VORDEK &c) { return c.GetBellTime(1, value, block); }},
        {293, [&](VORDEK &c) { return c.GetBellTimeEx(1, value, block); }},
        {295, [&](VORDEK &c) { return c.GetPassTime(1, block); }},
    };
    for (const codec::CommandShape &shape : codec::kCommands) {
        if (!shape.before && !shape.after)
            continue;
        const int32_t code = codec::codeValue(shape.code);
        SCOPED_TRACE(code);
        const auto call = calls.find(code);
        ASSERT_NE(call, calls.end()) << "a command with a fixed block needs its operation here";
        sim::Config config;
        config.faults = {{sim::Fault::Type::Refuse, code}};
        startTerminal(std::move(config));
        EXPECT_FALSE(call->second(control));
        EXPECT_EQ(error(), 5);
        EXPECT_TRUE(control.EnableDevice(1, 1));
        EXPECT_EQ(error(), 0);
    }
}
