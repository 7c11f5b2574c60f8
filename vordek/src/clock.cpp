// The clock, status, information, door, power and identity operations.
#include "vordek/clock.h"

#include "vordek/codepage.h"
#include "vordek/exchange.h"
#include "vordek/linkcalls.h"
#include "vordek/logs.h"
#include "vordek/state.h"
#include "vordek/vordek.h"

#include <QByteArray>

#include <array>
#include <cstring>

namespace vordek {

namespace {

constexpr int32_t kTimeValueSize = 4; // one terminal time value
// The time value travels before the reply, but the two text blocks after it. The operations below
// follow these orders, and a codec change that breaks one stops the build.
static_assert(codec::answersBefore(CommandCode::GetDeviceTime, kTimeValueSize));
static_assert(codec::takesBlock(CommandCode::SetDeviceTime, kTimeValueSize, false));
static_assert(codec::answersAfter(CommandCode::GetSerialNumber, kDeviceTextSize));
static_assert(codec::answersAfter(CommandCode::GetProductCode, kDeviceTextSize));

// The text of a 32-byte block, up to its first zero byte.
QString deviceText(const std::array<uint8_t, kDeviceTextSize> &bytes)
{
    // A full block has no zero byte, and memchr then gives null, so all 32 bytes count as text.
    // With a zero at position 5 the length is 5, and what follows is ignored.
    const void *zero = std::memchr(bytes.data(), 0, bytes.size());
    const auto length = zero ? static_cast<const uint8_t *>(zero) - bytes.data() : qsizetype(bytes.size());
    return fromCodePage(QByteArray(reinterpret_cast<const char *>(bytes.data()), length));
}

// Serves both text queries. The reply comes first here and the block second, the reverse of the
// time and bell reads. The caller's text is replaced only once the whole block has arrived, so a
// failure leaves it as it was.
bool readDeviceText(int32_t dwMachineNumber, CommandCode code, QString &text)
{
    std::array<uint8_t, kDeviceTextSize> bytes{};
    Exchange x(dwMachineNumber);
    if (!x.command(code) || !x.replyOk() || !x.readData(bytes.data(), int32_t(bytes.size())))
        return false;
    text = deviceText(bytes);
    return x.succeed();
}

// One command with its two parameters and a reply that must be nonzero.
bool simpleExchange(int32_t dwMachineNumber, CommandCode code, int32_t param1 = 0, int32_t param2 = 0)
{
    // The && chain stops at the first failing step, so succeed() is reached only after a good
    // reply.
    Exchange x(dwMachineNumber);
    return x.command(code, param1, param2) && x.replyOk() && x.succeed();
}

} // namespace

// Packs the date and time fields as they stand, with no time zone conversion; milliseconds are
// dropped.
uint32_t terminalTimeOf(const QDateTime &local)
{
    const QDate d = local.date();
    const QTime t = local.time();
    return encodeTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
}

bool VORDEK::SetDeviceTime(int32_t dwMachineNumber)
{
    uint8_t bytes[kTimeValueSize];
    // The host's local time is taken and packed before the exchange starts.
    putU32(bytes, terminalTimeOf(QDateTime::currentDateTime()));
    Exchange x(dwMachineNumber);
    return x.command(CommandCode::SetDeviceTime, 0, 4) && x.sendData(bytes, kTimeValueSize) && x.replyOk()
           && x.succeed();
}

bool VORDEK::readDeviceTime(int32_t dwMachineNumber, TerminalTime &time)
{
    uint8_t bytes[kTimeValueSize] = {};
    Exchange x(dwMachineNumber);
    if (!x.command(CommandCode::GetDeviceTime, 0, 4) || !x.readData(bytes, kTimeValueSize) || !x.replyOk())
        return false;
    // Decoded only after both the block and the reply are in, so a failed read leaves the caller's
    // time alone.
    time = decodeTime(getU32(bytes));
    return x.succeed();
}

// The seconds that readDeviceTime delivers have no out parameter here and are lost. On failure
// none of the six values is written, which the dispatch entry relies on to hand back the caller's
// own numbers.
bool VORDEK::GetDeviceTime(int32_t dwMachineNumber, int32_t &dwYear, int32_t &dwMonth, int32_t &dwDay, int32_t &dwHour,
                           int32_t &dwMinute, int32_t &dwDayOfWeek)
{
    TerminalTime t;
    if (!readDeviceTime(dwMachineNumber, t))
        return false;
    dwYear = t.year;
    dwMonth = t.month;
    dwDay = t.day;
    dwHour = t.hour;
    dwMinute = t.minute;
    // The weekday is worked out from the date just read; the terminal's value is not asked for it
    // separately.
    dwDayOfWeek = dayOfWeek(t.year, t.month, t.day);
    return true;
}

bool VORDEK::GetDeviceStatus(int32_t dwMachineNumber, int32_t dwStatus, int32_t &dwValue)
{
    // Both checks come before the exchange, so a selector outside 1 to 7 sends nothing.
    if (!checkMachineNumber(dwMachineNumber) || !checkRange(dwStatus, 1, 7))
        return false;
    Exchange x(dwMachineNumber);
    return x.command(CommandCode::GetDeviceStatus, dwStatus) && x.replyOk(&dwValue) && x.succeed();
}

bool VORDEK::GetDeviceInfo(int32_t dwMachineNumber, int32_t dwInfo, int32_t &dwValue)
{
    if (!checkMachineNumber(dwMachineNumber) || !checkRange(dwInfo, 1, 12))
        return false;
    Exchange x(dwMachineNumber);
    return x.command(CommandCode::GetDeviceInfo, dwInfo) && x.replyOk(&dwValue) && x.succeed();
}

bool VORDEK::SetDeviceInfo(int32_t dwMachineNumber, int32_t dwInfo, int32_t dwValue)
{
    // This check must precede the table lookup: selectors 1 to 12 become indexes 0 to 11, and a 0
    // would otherwise read at index -1.
    if (!checkMachineNumber(dwMachineNumber) || !checkRange(dwInfo, 1, 12))
        return false;
    const ValueRange range = kDeviceInfoRanges[dwInfo - 1];
    // The permitted values depend on the selector, so each has its own low and high bound.
    if (!checkRange(dwValue, range.low, range.high))
        return false;
    return simpleExchange(dwMachineNumber, CommandCode::SetDeviceInfo, dwInfo, dwValue);
}

bool VORDEK::PowerOnAllDevice()
{
    // Addresses no single machine and reads no reply here, so true says only that the call was
    // made.
    link().CommPowerOnAll();
    setLastError(LastError::None);
    return true;
}

bool VORDEK::PowerOffDevice(int32_t dwMachineNumber)
{
    return simpleExchange(dwMachineNumber, CommandCode::PowerOffDevice);
}

bool VORDEK::GetSerialNumber(int32_t dwMachineNumber, QString &lpszSerialNumber)
{
    return readDeviceText(dwMachineNumber, CommandCode::GetSerialNumber, lpszSerialNumber);
}

bool VORDEK::GetProductCode(int32_t dwMachineNumber, QString &lpszProductCode)
{
    return readDeviceText(dwMachineNumber, CommandCode::GetProductCode, lpszProductCode);
}

bool VORDEK::ClearKeeperData(int32_t dwMachineNumber)
{
    return simpleExchange(dwMachineNumber, CommandCode::ClearKeeperData);
}

bool VORDEK::GetDoorStatus(int32_t dwMachineNumber, int32_t &dwValue)
{
    // A local receives the value so that dwValue changes only when the answer is accepted.
    int32_t value = 0;
    Exchange x(dwMachineNumber);
    if (!x.command(CommandCode::GetDoorStatus) || !x.replyOk(&value))
        return false;
    // A zero value counts as a refusal even though the reply itself was good, so a successful call
    // never yields 0.
    if (value == 0)
        return x.fail(LastError::Refused);
    dwValue = value;
    return x.succeed();
}

// The value is passed on without a range check here, unlike in SetDeviceInfo.
bool VORDEK::SetDoorStatus(int32_t dwMachineNumber, int32_t dwValue)
{
    return simpleExchange(dwMachineNumber, CommandCode::SetDoorStatus, dwValue);
}

void VORDEK::ConvertPassword(int32_t, int32_t, int32_t) { setLastError(LastError::None); }

bool VORDEK::IsAllow(int32_t, int32_t)
{
    setLastError(LastError::None);
    return true;
}

// Writes neither out reference and starts no exchange; callers must give both a value beforehand.
bool VORDEK::GetModel(int32_t, int32_t &, int32_t &)
{
    setLastError(LastError::None);
    return true;
}

} // namespace vordek
