#ifndef SIMULATOR_TERMINALTIME_H
#define SIMULATOR_TERMINALTIME_H
// Terminal time values: seconds since 2000-01-01 00:00:00 local time, on a
// calendar where every fourth year is a leap year.
#include <cstdint>
#include <optional>
#include <string>

namespace talvor::sim {

struct DateTime {
    int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

DateTime decodeTerminalTime(uint32_t t);
// Year 2000 to 2099; fields must be a real date and time.
std::optional<uint32_t> encodeTerminalTime(const DateTime &dt);
// "YYYY-MM-DDTHH:MM:SS" strictly.
std::optional<uint32_t> parseTerminalTime(const std::string &text);
std::string formatTerminalTime(uint32_t t);
uint32_t hostTerminalTime();

} // namespace talvor::sim

#endif
