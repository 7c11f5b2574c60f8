#ifndef SIMULATOR_DISPATCH_H
#define SIMULATOR_DISPATCH_H
// What a command handler sees of the terminal, and the table that finds the handler of a
// command code. Each family of commands lives in its own file (logs.cpp, ...) and adds its
// handlers in one add...Commands function, called from makeCommandTable (dispatch.cpp).
#include "quorvil_codec/codec.h"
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
    Refused,   // not answered: the terminal refuses it with the command's usual frame shape
};

using Handler = Outcome (*)(Terminal &, const quorvil::codec::Command &);

class CommandTable {
public:
    static constexpr int32_t kFirst = 257;
    static constexpr int32_t kLast = 296;

    // Throws std::logic_error for a code outside the range or one that has a handler.
    void add(int32_t code, Handler handler);
    // Null for a code nobody handles.
    Handler find(int32_t code) const;

private:
    std::array<Handler, kLast - kFirst + 1> handlers_{};
};

// Every family's handlers.
CommandTable makeCommandTable();

// Each family adds its own.
void addLogCommands(CommandTable &table);
void addNameCommands(CommandTable &table);
void addClockCommands(CommandTable &table);
void addBellCommands(CommandTable &table);

} // namespace talvor::sim

#endif
