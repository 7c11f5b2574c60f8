/*
 * Converts between a terminal time, which is an unsigned 32-bit count of seconds since 2000-01-01
 * 00:00:00, and calendar fields or text such as 2011-04-18T07:49:42. Parsing checks the shape of
 * the text and leaves the ranges to the encoder, so month 13 fails there with nullopt. Formatting
 * goes through the decoder, and the host's local time goes through the same encoder.
 */
#include "simulator/terminaltime.h"

#include <cstdio>
#include <ctime>

namespace talvor::sim {

namespace {
constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// m indexes the table and must be 1 to 12, so the encoder tests the month before it calls this. y
// counts from 2000.
int monthLength(int y, int m) { return (m == 2 && y % 4 == 0) ? 29 : kMonthDays[m - 1]; }
} // namespace

DateTime decodeTerminalTime(uint32_t t)
{
    DateTime dt;
    const uint32_t s = t % 86400;
    dt.hour = static_cast<int>(s / 3600);
    dt.minute = static_cast<int>((s % 3600) / 60);
    dt.second = static_cast<int>(s % 60);
    // One-based day number: 356428182 gives 4126. The years 2000 to 2010 take 4018, leaving 108,
    // and January to March take 90, leaving 18 April 2011.
    uint32_t d = t / 86400 + 1;
    int y = 0;
    while (d > static_cast<uint32_t>(y % 4 == 0 ? 366 : 365)) {
        d -= (y % 4 == 0 ? 366 : 365);
        ++y;
    }
    int m = 1;
    while (d > static_cast<uint32_t>(monthLength(y, m))) {
        d -= static_cast<uint32_t>(monthLength(y, m));
        ++m;
    }
    dt.year = y + 2000;
    dt.month = m;
    dt.day = static_cast<int>(d);
    return dt;
}

std::optional<uint32_t> encodeTerminalTime(const DateTime &dt)
{
    if (dt.year < 2000 || dt.year > 2099 || dt.month < 1 || dt.month > 12 || dt.day < 1
        || dt.day > monthLength(dt.year - 2000, dt.month) || dt.hour < 0 || dt.hour > 23 || dt.minute < 0
        || dt.minute > 59 || dt.second < 0 || dt.second > 59)
        return std::nullopt;
    const int y = dt.year % 100;
    const int64_t a = y <= 0 ? 0 : (y - 1) / 4 + 365 * y + 1;
    int64_t b = 0;
    for (int m = 1; m < dt.month; ++m)
        b += kMonthDays[m - 1];
    // The sum above uses the 28-day February, so a leap year adds its extra day from March on.
    const int64_t c = (y % 4 == 0 && dt.month > 2) ? 1 : 0;
    const int64_t days = a + b + c + dt.day;
    // 1 January 2000 has days = 1, hence the 86400 taken off.
    return static_cast<uint32_t>(dt.second + 60 * dt.minute + 3600 * dt.hour + 86400 * days - 86400);
}

std::optional<uint32_t> parseTerminalTime(const std::string &text)
{
    static const char pattern[] = "dddd-dd-ddTdd:dd:dd";
    if (text.size() != sizeof(pattern) - 1)
        return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (pattern[i] == 'd' ? !digit : text[i] != pattern[i])
            return std::nullopt;
    }
    auto num = [&](std::size_t at, std::size_t n) {
        int v = 0;
        for (std::size_t i = at; i < at + n; ++i)
            v = v * 10 + (text[i] - '0');
        return v;
    };
    return encodeTerminalTime({num(0, 4), num(5, 2), num(8, 2), num(11, 2), num(14, 2), num(17, 2)});
}

std::string formatTerminalTime(uint32_t t)
{
    const DateTime dt = decodeTerminalTime(t);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", dt.year, dt.month, dt.day, dt.hour, dt.minute,
                  dt.second);
    return buf;
}

uint32_t hostTerminalTime()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // A leap second (60) is lowered to 59, which the encoder accepts.
    const auto t = encodeTerminalTime(
        {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec > 59 ? 59 : tm.tm_sec});
    return t.value_or(0);
}

} // namespace talvor::sim
