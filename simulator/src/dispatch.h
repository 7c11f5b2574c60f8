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
#include <optional>
#include <span>

namespace talvor::sim {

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

    // The terminal's running clock as a terminal time value, and setting it (it runs on
    // from the value set).
    virtual uint32_t clockNow() const = 0;
    virtual void setClock(uint32_t value) = 0;
    // The data block the host sent after the command, for commands added with one
    // (CommandTable::addWithData); empty for the others.
    virtual std::span<const uint8_t> hostData() const = 0;

    virtual void reply(uint16_t status, int32_t value) = 0;
    // One data frame.
    virtual void data(std::span<const uint8_t> bytes) = 0;
    // Extended data: as many frames as the bytes need, the last one flagged.
    virtual void dataEx(std::span<const uint8_t> bytes) = 0;

protected:
    ~Terminal() = default;
};

enum class Outcome {
    Unchanged, // answered, state as before
    Changed,   // answered, state changed (it is saved when saving is asked for)
    Refused,   // not answered: the terminal refuses it with the command's usual frame shape
};

using Handler = Outcome (*)(Terminal &, const quorvil::codec::Command &);

// The block a host sends right after a command: one plain data frame of `size` bytes, or an
// Ex block of `size` bytes. A block of another kind or size refuses the command.
struct HostData {
    bool ex = false;
    std::size_t size = 0;
};

class CommandTable {
public:
    static constexpr int32_t kFirst = 257;
    static constexpr int32_t kLast = 296;

    // Throws std::logic_error for a code outside the range or one that has a handler.
    void add(int32_t code, Handler handler);
    // The handler runs once the host's data block has come.
    void addWithData(int32_t code, HostData data, Handler handler);
    // Null for a code nobody handles.
    Handler find(int32_t code) const;
    // The block the command waits for, if any.
    std::optional<HostData> hostData(int32_t code) const;

private:
    std::array<Handler, kLast - kFirst + 1> handlers_{};
    std::array<std::optional<HostData>, kLast - kFirst + 1> data_{};
};

// Every family's handlers.
CommandTable makeCommandTable();

// Each family adds its own.
void addLogCommands(CommandTable &table);
void addClockCommands(CommandTable &table);
void addBellCommands(CommandTable &table);

} // namespace talvor::sim

#endif
