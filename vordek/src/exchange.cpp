/*
 * Carries one command exchange with a terminal, turning link results into a bool and a shared last
 * error. Construction resets the error state and selects the machine, so argument checks must come
 * before it or their error is overwritten. Failed link calls set a send or receive error, and
 * callers chain the steps with && to stop there. Only succeed clears the last error, so it must
 * come last.
 */
#include "vordek/exchange.h"

#include "vordek/linkcalls.h"
#include "vordek/state.h"

namespace vordek {

bool checkRange(int32_t value, int32_t low, int32_t high)
{
    if (value >= low && value <= high)
        return true;
    setLastError(LastError::BadArgument);
    return false;
}

Exchange::Exchange(int32_t machineNumber, LastError startError)
    : Exchange(machineNumber, static_cast<int32_t>(startError))
{}

Exchange::Exchange(int32_t machineNumber, int32_t startError)
    : machineNumber_(machineNumber)
{
    setLastError(startError);
    sharedState().terminalBusy = false;
    sharedState().detail = {};
    link().CommSelectMachine(machineNumber);
}

bool Exchange::sent(int32_t result)
{
    if (result == 1)
        return true;
    // Set again on each failed send, so it describes the latest failure only.
    sharedState().terminalBusy = result == kLinkBusy;
    return fail(LastError::SendFailed);
}

bool Exchange::command(int32_t code, int32_t param1, int32_t param2)
{
    return sent(link().CommSendCommand(code, param1, param2));
}

bool Exchange::reply(uint16_t &status, int32_t *value)
{
    int32_t scratch = 0;
    // The link gets a real place for the value here even if the caller wants none;
    // replyWithoutValue passes null instead.
    if (link().CommReadReply(&status, value ? value : &scratch) == 1)
        return true;
    return fail(LastError::ReceiveFailed);
}

bool Exchange::replyWithoutValue(uint16_t &status)
{
    if (link().CommReadReply(&status, nullptr) == 1)
        return true;
    return fail(LastError::ReceiveFailed);
}

bool Exchange::replyOk(int32_t *value)
{
    uint16_t status = 0;
    // A zero status sets no error, leaving the start value in place.
    return reply(status, value) && status != 0;
}

bool Exchange::sendData(const void *buffer, int32_t length) { return sent(link().CommSendData(buffer, length)); }

bool Exchange::readData(void *buffer, int32_t length)
{
    if (link().CommReadData(buffer, length) == 1)
        return true;
    return fail(LastError::ReceiveFailed);
}

bool Exchange::sendDataEx(const void *buffer, int32_t length) { return sent(link().CommSendDataEx(buffer, length)); }

bool Exchange::readDataEx(void *buffer, int32_t length)
{
    if (link().CommReadDataEx(buffer, length) == 1)
        return true;
    return fail(LastError::ReceiveFailed);
}

bool Exchange::succeed()
{
    setLastError(LastError::None);
    return true;
}

bool Exchange::fail(LastError code)
{
    setLastError(code);
    return false;
}

} // namespace vordek
