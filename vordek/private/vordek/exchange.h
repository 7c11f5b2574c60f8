#pragma once
// One command exchange with one terminal. Every operation that talks to a terminal is
// written as a chain of these steps, e.g.
//
//     if (!checkMachineNumber(dwMachineNumber)) return false;
//     Exchange x(dwMachineNumber);
//     return x.command(CommandCode::EmptySuperLog) && x.replyOk() && x.succeed();
//
// Constructing selects the terminal after setting the start error (Refused, or
// LogClearRefused). A failed send sets SendFailed, a failed receive ReceiveFailed; a refused
// reply leaves the start error. Each step returns false once the operation has failed;
// nothing is retried.
#include "quorvil_codec/commands.h"
#include "vordek/errors.h"
#include "vordek/vordek_export.h"

#include <cstdint>

namespace vordek {

// The codes and the fixed blocks of each answer are the wire's, kept in the codec's
// command table that the simulator shares; each operation checks its own block sizes
// against it where it is written (static_assert).
namespace codec = quorvil::codec;
using codec::CommandCode;

// Argument check before anything is selected or sent: false with BadArgument.
VORDEK_PRIVATE_EXPORT bool checkRange(int32_t value, int32_t low, int32_t high);
inline bool checkMachineNumber(int32_t dwMachineNumber) { return checkRange(dwMachineNumber, 1, 255); }

class VORDEK_PRIVATE_EXPORT Exchange {
public:
    explicit Exchange(int32_t machineNumber, LastError startError = LastError::Refused);
    // Any raw start value, as a test may want.
    Exchange(int32_t machineNumber, int32_t startError);

    bool command(CommandCode code, int32_t param1 = 0, int32_t param2 = 0)
    {
        return command(static_cast<int32_t>(code), param1, param2);
    }
    // Any raw code, as a test may want.
    bool command(int32_t code, int32_t param1, int32_t param2);

    // Receives a reply; status and value are written by the link. A null value pointer
    // is replaced by a scratch variable; replyWithoutValue passes null itself.
    bool reply(uint16_t &status, int32_t *value = nullptr);
    bool replyWithoutValue(uint16_t &status);
    // Receives a reply whose status must be nonzero.
    bool replyOk(int32_t *value = nullptr);

    bool sendData(const void *buffer, int32_t length);
    bool readData(void *buffer, int32_t length);
    bool sendDataEx(const void *buffer, int32_t length);
    bool readDataEx(void *buffer, int32_t length);

    // Last error None, true.
    bool succeed();
    // Ends the operation with `code` (e.g. Refused for a reply the operation rejects).
    bool fail(LastError code);

    int32_t machineNumber() const { return machineNumber_; }

private:
    // A send call's result: true when done; otherwise SendFailed, noting a busy terminal.
    bool sent(int32_t result);

    int32_t machineNumber_;
};

} // namespace vordek
