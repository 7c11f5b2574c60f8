#ifndef SIMULATOR_DISPATCH_H
#define SIMULATOR_DISPATCH_H
// What a command handler sees of the terminal, and the table that finds the handler of a
// command code. Each family of commands lives in its own file (logs.cpp, ...) and adds its
// handlers in one add...Commands function, called from makeCommandTable (dispatch.cpp).
// The codes and the fixed blocks of each answer are the codec's (quorvil_codec/commands.h),
// the same table VORDEK uses.
#include "quorvil_codec/codec.h"
#include "quorvil_codec/commands.h"
#include "simulator/simulator.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace talvor::sim {

enum class Outcome : int;
class Terminal;
// Answers a command once the host's data block that follows it has come.
using DataHandler = Outcome (*)(Terminal &, const quorvil::codec::Command &, std::span<const uint8_t> data);

// The terminal as one command's handler reaches it: the state, the configuration and
// faults, and the frames of the answer, sent in the order pushed. Calls are made with the
// terminal's lock held.
class Terminal {
public:
    virtual State &state() = 0;
    virtual const Config &config() const = 0;
    // The value of the first fault of that type, or `none`.
    virtual int64_t faultValue(Fault::Type type, int64_t none = -1) const = 0;
    bool hasFault(Fault::Type type) const { return faultValue(type) != -1; }

    virtual void reply(uint16_t status, int32_t value) = 0;
    // One data frame.
    virtual void data(std::span<const uint8_t> bytes) = 0;
    // Extended data: as many frames as the bytes need, the last one flagged.
    virtual void dataEx(std::span<const uint8_t> bytes) = 0;
    // The command takes a block of host data: `next` answers once exactly `size` bytes
    // have come (an Ex block when `ex`, else one plain frame). A block of another shape
    // is refused; a new command drops the wait. The handler that waits returns Unchanged.
    virtual void expectData(std::size_t size, bool ex, DataHandler next) = 0;
    // The same for the block the command table gives the command.
    void expectHostBlock(const quorvil::codec::Command &cmd, DataHandler next)
    {
        const quorvil::codec::CommandShape *shape = quorvil::codec::findCommand(cmd.code);
        expectData(shape ? shape->hostBlock.size : 0, shape && shape->hostBlock.ex, next);
    }
    // The terminal's running clock as a terminal time value, and setting it: it runs on
    // from the value set.
    virtual uint32_t clockNow() const = 0;
    virtual void setClock(uint32_t value) = 0;

protected:
    ~Terminal() = default;
};

enum class Outcome : int {
    Unchanged, // answered, state as before
    Changed,   // answered, state changed (it is saved when saving is asked for)
    Refused,   // not answered: the terminal refuses it with the command's fixed blocks
};

using Handler = Outcome (*)(Terminal &, const quorvil::codec::Command &);

class CommandTable {
public:
    static constexpr int32_t kFirst = quorvil::codec::codeValue(quorvil::codec::kCommands.front().code);
    static constexpr int32_t kLast = quorvil::codec::codeValue(quorvil::codec::kCommands.back().code);

    // Throws std::logic_error for a code the command table does not have or one that
    // has a handler.
    void add(quorvil::codec::CommandCode code, Handler handler);
    // Null for a code nobody handles.
    Handler find(int32_t code) const;

private:
    std::array<Handler, kLast - kFirst + 1> handlers_{};
};

// Every family's handlers.
CommandTable makeCommandTable();

// Each family adds its own.
void addLogCommands(CommandTable &table);
void addEnrollmentCommands(CommandTable &table);
void addNameCommands(CommandTable &table);
void addClockCommands(CommandTable &table);
void addBellCommands(CommandTable &table);

} // namespace talvor::sim

#endif
