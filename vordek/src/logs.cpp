/*
 * Reads the terminal's general and super logs into shared lists and hands the records out one at a
 * time, decoding packed times and numbers. A read must come first: it fills a list and resets its
 * cursor, and the Get calls then walk that list. Count and cursor are set at the end of a read,
 * after the closing reply has arrived. The time helpers convert between calendar dates and seconds
 * counted from the start of 2000.
 */
#include "vordek/logs.h"

#include "vordek/exchange.h"
#include "vordek/linkcalls.h"
#include "vordek/state.h"
#include "vordek/vordek.h"
#include "vordek/walk.h"

#include <array>

namespace vordek {

namespace {

static_assert(GeneralLogList::capacity == std::size_t(kGeneralLogCapacity));

constexpr int32_t kCountSize = 4; // the unread count behind a count query's reply
static_assert(codec::answersAfter(CommandCode::SuperLogCount, kCountSize));
static_assert(codec::answersAfter(CommandCode::GeneralLogCount, kCountSize));

// February has its ordinary length here; the leap day is added by decodeTime and dayNumber.
constexpr std::array<int32_t, 12> kMonthLength = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Index 15 has no meaning on the terminal; it is reported as 0.
constexpr std::array<int32_t, 16> kManipulation = {13, 3, 3, 3, 4, 4, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0};

// `y` counts from 2000, so year 0 is a leap year.
bool isLeap(int64_t y) { return y % 4 == 0; }

// A count announced by the terminal that the list can hold.
template <typename List>
bool fits(int32_t n)
{
    return n >= 0 && static_cast<std::size_t>(n) <= List::capacity;
}

// Steps shared by both general reads once the fetch command is out: chunks straight into
// the list until `total` records arrived, then the closing reply. A chunk that is empty,
// larger than what remains or refused ends the read without touching the count.
bool receiveGeneralChunks(GeneralLogList &list, Exchange &x, int32_t total)
{
    int32_t received = 0;
    int32_t remaining = total;
    while (remaining > 0) {
        uint16_t status = 0;
        int32_t k = 0;
        // Each chunk is announced by its own reply, whose value is the number of records that
        // follow.
        if (!x.reply(status, &k))
            return false;
        if (status == 0)
            return false;
        // `remaining` starts at a total the list can hold, so this bound keeps every chunk inside
        // it. Refusing zero keeps the loop moving.
        if (k <= 0 || k > remaining)
            return x.fail(LastError::Refused);
        if (!x.readDataEx(list.record(std::size_t(received)), k * int32_t(GeneralLogList::recordSize)))
            return false;
        remaining -= k;
        received += k;
    }
    uint16_t status = 0;
    // The status is not looked at: once the closing reply has arrived, the read counts as
    // complete.
    if (!x.reply(status))
        return false; // receipt only
    list.count = received;
    list.cursor = 0;
    return x.succeed();
}

// The one block of a super read: reply with the record count, the records, the closing reply.
bool receiveSuperBlock(SuperLogList &list, Exchange &x, int32_t announced)
{
    int32_t k = 0;
    if (!x.replyOk(&k))
        return false;
    // Fewer records than announced are accepted, and `k` then becomes the list's count; more are
    // refused before anything is written.
    if (k < 0 || k > announced || !fits<SuperLogList>(k))
        return x.fail(LastError::Refused);
    if (!x.readDataEx(list.record(0), k * int32_t(SuperLogList::recordSize)))
        return false;
    uint16_t status = 0;
    if (!x.reply(status))
        return false; // receipt only
    list.count = k;
    list.cursor = 0;
    return x.succeed();
}

// Reads the 4-byte second count that follows a count query's reply.
bool readSecondCount(Exchange &x, int32_t &count)
{
    // Has to follow the count query's reply directly, because these bytes come next on the link.
    uint8_t bytes[kCountSize] = {};
    if (!x.readData(bytes, kCountSize))
        return false;
    count = static_cast<int32_t>(getU32(bytes));
    return true;
}

// The date and time out-values every Get hands back; the seconds are dropped.
void putDate(const TerminalTime &t, int32_t &year, int32_t &month, int32_t &day, int32_t &hour, int32_t &minute)
{
    year = t.year;
    month = t.month;
    day = t.day;
    hour = t.hour;
    minute = t.minute;
}

} // namespace

// Splits off the time of day, then peels whole years and months from the day count. For 5,101,261
// the day part is 59, so `d` is 60, and the rest is 3,661 seconds. Year 0 has 366 days, so it
// stays 2000; January takes 31 and leaves 29, which fits a leap February: 29 February 2000,
// 01:01:01.
TerminalTime decodeTime(uint32_t t)
{
    TerminalTime out;
    const uint32_t s = t % 86400u;
    out.hour = int32_t(s / 3600u);
    out.minute = int32_t(s % 3600u / 60u);
    out.second = int32_t(s % 60u);
    // Counted from 1, so that what is left after the loops is directly the day of the month.
    int64_t d = int64_t(t / 86400u) + 1;
    int64_t y = 0;
    while (d > (isLeap(y) ? 366 : 365)) {
        d -= isLeap(y) ? 366 : 365;
        ++y;
    }
    int32_t m = 1;
    for (;;) {
        const int32_t len = (m == 2 && isLeap(y)) ? 29 : kMonthLength[std::size_t(m - 1)];
        if (d <= len || m == 12)
            break;
        d -= len;
        ++m;
    }
    out.year = int32_t(y + 2000);
    out.month = m;
    out.day = int32_t(d);
    return out;
}

// Numbers days from 1 January 2000 as day 1, using only the last two digits of the year, so 2024
// and 24 give the same result. For 1 March 2001: 366 days before the year, 59 for January and
// February, plus 1, gives 426.
int32_t dayNumber(int32_t year, int32_t month, int32_t day)
{
    const int64_t y = year % 100;
    // Days in the years before `y`: 365 each, one more for every earlier leap year from 4 on, and
    // the final 1 for the leap day of year 0.
    const int64_t a = y <= 0 ? 0 : (y - 1) / 4 + 365 * y + 1;
    int64_t b = 0;
    // The second bound keeps a month above 12 from reading past the table.
    for (int32_t i = 1; i < month && i <= 12; ++i)
        b += kMonthLength[std::size_t(i - 1)];
    // The year's own leap day counts only once February is over.
    const int64_t c = (y % 4 == 0 && month > 2) ? 1 : 0;
    return int32_t(a + b + c + day);
}

uint32_t encodeTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second)
{
    // The inverse of decodeTime for years 2000 to 2099. One day is taken off because dayNumber
    // starts at 1, so midnight on 1 January 2000 encodes as 0. The sum is formed in 64 bits and
    // narrowed only at the end.
    const int64_t t = int64_t(second) + 60 * int64_t(minute) + 3600 * int64_t(hour)
                      + 86400 * int64_t(dayNumber(year, month, day)) - 86400;
    return static_cast<uint32_t>(t);
}

int32_t dayOfWeek(int32_t year, int32_t month, int32_t day)
{
    // Sunday is 0: 1 January 2000, a Saturday, gives (1 + 5) % 7 = 6. The next line lifts the
    // negative remainder that a negative day number would produce.
    const int32_t r = (dayNumber(year, month, day) + 5) % 7;
    return r < 0 ? r + 7 : r;
}

int32_t manipulationOf(uint32_t index) { return kManipulation[index & 15u]; }

// With `all`, one command announces the total and the chunks follow. Otherwise a count query comes
// first, and a second command then fetches that many records. Both ways end in
// receiveGeneralChunks.
bool VORDEK::readGeneral(int32_t dwMachineNumber, bool all)
{
    GeneralLogList &list = sharedState().generalLog;
    Exchange x(dwMachineNumber);
    // The `all` form keeps only the low byte of the machine number, so 257 is stored as 1; the
    // other form stores it whole.
    list.machineNumber = all ? (dwMachineNumber & 0xFF) : dwMachineNumber;
    list.announced = 0;
    int32_t total = 0;
    if (all) {
        if (!x.command(CommandCode::ReadGeneralLog) || !x.replyOk(&total))
            return false;
        // Recorded before the capacity check, so announcedGeneralLogCount still tells the total
        // when the read is refused for being too large.
        list.announced = total;
        if (total == 0)
            return noRecords(list);
        if (!fits<GeneralLogList>(total))
            return x.fail(LastError::Refused);
    } else {
        uint16_t status = 0;
        int32_t first = 0;
        int32_t second = 0;
        // The second count is read before the status is judged, so it is taken off the link even
        // when the status is zero.
        if (!x.command(CommandCode::GeneralLogCount) || !x.reply(status, &first) || !readSecondCount(x, second))
            return false;
        if (status == 0)
            return false;
        if (first == 0 || second == 0)
            return noRecords(list);
        // ReadMarkValue picks which of the two counts is fetched. Either being zero has already
        // ended the read as having no records.
        total = ReadMarkValue ? second : first;
        list.announced = total;
        // Checked before the fetch, so a count the list cannot hold asks for nothing.
        if (!fits<GeneralLogList>(total))
            return x.fail(LastError::Refused);
        if (!x.command(CommandCode::ReadGeneralLog, 1, total))
            return false;
    }
    return receiveGeneralChunks(list, x, total);
}

// Follows the same two routes as readGeneral, but the records come in a single block and no
// announced total is kept.
bool VORDEK::readSuper(int32_t dwMachineNumber, bool all)
{
    SuperLogList &list = sharedState().superLog;
    Exchange x(dwMachineNumber);
    list.machineNumber = all ? (dwMachineNumber & 0xFF) : dwMachineNumber;
    int32_t total = 0;
    if (all) {
        if (!x.command(CommandCode::ReadSuperLog) || !x.replyOk(&total))
            return false;
        if (total == 0)
            return noRecords(list);
        if (!fits<SuperLogList>(total))
            return x.fail(LastError::Refused);
    } else {
        int32_t first = 0;
        int32_t second = 0;
        if (!x.command(CommandCode::SuperLogCount) || !x.replyOk(&first) || !readSecondCount(x, second))
            return false;
        if (first == 0 || second == 0)
            return noRecords(list);
        total = ReadMarkValue ? second : first;
        if (!fits<SuperLogList>(total))
            return x.fail(LastError::Refused);
        if (!x.command(CommandCode::ReadSuperLog, 1, total))
            return false;
    }
    return receiveSuperBlock(list, x, total);
}

bool VORDEK::ReadGeneralLogData(int32_t dwMachineNumber) { return readGeneral(dwMachineNumber, false); }

int32_t VORDEK::fetchedGeneralLogCount() const { return sharedState().generalLog.count; }

int32_t VORDEK::announcedGeneralLogCount() const { return sharedState().generalLog.announced; }

bool VORDEK::ReadAllGLogData(int32_t dwMachineNumber) { return readGeneral(dwMachineNumber, true); }

bool VORDEK::ReadSuperLogData(int32_t dwMachineNumber) { return readSuper(dwMachineNumber, false); }

bool VORDEK::ReadAllSLogData(int32_t dwMachineNumber) { return readSuper(dwMachineNumber, true); }

// A record is two words: the time, then the enroll number above a four-bit verify mode. A second
// word of 1233 means user 77 with mode 1. Both machine numbers simply repeat the argument.
bool VORDEK::GetGeneralLogData(int32_t dwMachineNumber, int32_t &dwTMachineNumber, int32_t &dwEnrollNumber,
                               int32_t &dwEMachineNumber, int32_t &dwVerifyMode, int32_t &dwYear, int32_t &dwMonth,
                               int32_t &dwDay, int32_t &dwHour, int32_t &dwMinute)
{
    const uint8_t *r = nextRecord(sharedState().generalLog, dwMachineNumber);
    if (!r)
        return false;
    const uint32_t word1 = getU32(r + 4);
    const TerminalTime t = decodeTime(getU32(r));
    dwTMachineNumber = dwMachineNumber;
    dwEnrollNumber = int32_t(word1 >> 4);
    dwEMachineNumber = dwMachineNumber;
    dwVerifyMode = int32_t(word1 & 15u);
    putDate(t, dwYear, dwMonth, dwDay, dwHour, dwMinute);
    return true;
}

bool VORDEK::GetAllGLogData(int32_t dwMachineNumber, int32_t &dwTMachineNumber, int32_t &dwEnrollNumber,
                            int32_t &dwEMachineNumber, int32_t &dwVerifyMode, int32_t &dwYear, int32_t &dwMonth,
                            int32_t &dwDay, int32_t &dwHour, int32_t &dwMinute)
{
    // Shares list and cursor with GetGeneralLogData, so calls to the two continue one walk.
    return GetGeneralLogData(dwMachineNumber, dwTMachineNumber, dwEnrollNumber, dwEMachineNumber, dwVerifyMode, dwYear,
                             dwMonth, dwDay, dwHour, dwMinute);
}

// Super records have a third word, holding the second enroll number above a four-bit index that
// manipulationOf translates: index 0 is reported as 13 and index 7 as 5.
bool VORDEK::GetSuperLogData(int32_t dwMachineNumber, int32_t &dwTMachineNumber, int32_t &dwSEnrollNumber,
                             int32_t &dwSMachineNumber, int32_t &dwGEnrollNumber, int32_t &dwGMachineNumber,
                             int32_t &dwManipulation, int32_t & /*dwBackupNumber: left as the caller set it*/,
                             int32_t &dwYear, int32_t &dwMonth, int32_t &dwDay, int32_t &dwHour, int32_t &dwMinute)
{
    const uint8_t *r = nextRecord(sharedState().superLog, dwMachineNumber);
    if (!r)
        return false;
    const uint32_t word1 = getU32(r + 4);
    const uint32_t word2 = getU32(r + 8);
    const TerminalTime t = decodeTime(getU32(r));
    dwTMachineNumber = dwMachineNumber;
    dwSEnrollNumber = int32_t(word1 >> 4);
    dwSMachineNumber = dwMachineNumber;
    dwGEnrollNumber = int32_t(word2 >> 4);
    dwGMachineNumber = dwMachineNumber;
    dwManipulation = manipulationOf(word2 & 15u);
    putDate(t, dwYear, dwMonth, dwDay, dwHour, dwMinute);
    return true;
}

bool VORDEK::GetAllSLogData(int32_t dwMachineNumber, int32_t &dwTMachineNumber, int32_t &dwSEnrollNumber,
                            int32_t &dwSMachineNumber, int32_t &dwGEnrollNumber, int32_t &dwGMachineNumber,
                            int32_t &dwManipulation, int32_t &dwBackupNumber, int32_t &dwYear, int32_t &dwMonth,
                            int32_t &dwDay, int32_t &dwHour, int32_t &dwMinute)
{
    return GetSuperLogData(dwMachineNumber, dwTMachineNumber, dwSEnrollNumber, dwSMachineNumber, dwGEnrollNumber,
                           dwGMachineNumber, dwManipulation, dwBackupNumber, dwYear, dwMonth, dwDay, dwHour, dwMinute);
}

bool VORDEK::EmptyGeneralLogData(int32_t dwMachineNumber)
{
    // Starting from LogClearRefused makes a zero status report that error, since replyOk sets none
    // itself.
    Exchange x(dwMachineNumber, LastError::LogClearRefused);
    return x.command(CommandCode::EmptyGeneralLog) && x.replyOk() && x.succeed();
}

bool VORDEK::EmptySuperLogData(int32_t dwMachineNumber)
{
    Exchange x(dwMachineNumber);
    return x.command(CommandCode::EmptySuperLog) && x.replyOk() && x.succeed();
}

} // namespace vordek
