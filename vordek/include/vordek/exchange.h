#pragma once
// One command exchange with one terminal. Every operation that talks to a terminal is
// written as a chain of these steps, e.g.
//
//     if (!checkMachineNumber(dwMachineNumber)) return false;
//     Exchange x(dwMachineNumber);
//     return x.command(281) && x.replyOk() && x.succeed();
//
// Constructing selects the terminal after setting the start error (5, or -5). A failed
// send sets 2, a failed receive 3; a refused reply leaves the start error. Each step
// returns false once the operation has failed; nothing is retried.
#include <cstdint>

namespace vordek {

// Argument check before anything is selected or sent: false with last error 4.
bool checkRange(int32_t value, int32_t low, int32_t high);
inline bool checkMachineNumber(int32_t dwMachineNumber) { return checkRange(dwMachineNumber, 1, 255); }

class Exchange {
public:
    explicit Exchange(int32_t machineNumber, int32_t startError = 5);

    bool command(int32_t code, int32_t param1 = 0, int32_t param2 = 0);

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

    // Last error 0, true.
    bool succeed();
    // Ends the operation with `code` (e.g. 5 for a reply the operation rejects).
    bool fail(int32_t code);

    int32_t machineNumber() const { return machineNumber_; }

private:
    int32_t machineNumber_;
};

} // namespace vordek
