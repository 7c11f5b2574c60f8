// The simulator's handlers against the codec's command table, which VORDEK sends from.
#include "dispatch.h"
#include "quorvil_codec/commands.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace codec = quorvil::codec;
namespace sim = talvor::sim;

namespace {

sim::Outcome answer(sim::Terminal &, const codec::Command &) { return sim::Outcome::Unchanged; }

} // namespace

// A command of the table without a handler would be refused as unknown while VORDEK
// sends it; a code outside the table has none, so it is refused.
TEST(CommandTable, EveryCommandOfTheWireHasAHandlerAndNothingElseHasOne)
{
    const sim::CommandTable table = sim::makeCommandTable();
    for (const codec::CommandShape &c : codec::kCommands) {
        SCOPED_TRACE(codec::codeValue(c.code));
        EXPECT_NE(table.find(codec::codeValue(c.code)), nullptr);
    }
    for (int32_t code : {0, 256, 291, 292, 297, -1})
        EXPECT_EQ(table.find(code), nullptr) << code;
}

TEST(CommandTable, ACodeIsHandledOnceAndOnlyWhenTheTableHasIt)
{
    sim::CommandTable table;
    table.add(codec::CommandCode::GetDoorStatus, answer);
    EXPECT_THROW(table.add(codec::CommandCode::GetDoorStatus, answer), std::logic_error);
    EXPECT_THROW(table.add(static_cast<codec::CommandCode>(291), answer), std::logic_error);
}
