#pragma once
// A terminal's eight bells as the eight-bell window and `talvor-cli bells` handle them:
// the 24-byte array (ring flags, hours, minutes of bells 1 to 8) and its duration, the
// boxes' texts turned into it, and the read and write on an open link.
#include "talvor/records.h"
#include "talvor/result.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace vordek {
class VORDEK;
}

namespace talvor {

inline constexpr int eightBellCount = 8;
inline constexpr int eightBellInfoSize = 24;
using EightBellInfo = std::array<uint8_t, eightBellInfoSize>;

// One bell as the window shows it.
struct EightBellRow {
    bool ring = false; // a flag above 1 reads as 0, not ringing
    uint8_t hour = 0;
    uint8_t minute = 0;
    bool operator==(const EightBellRow &) const = default;
};
using EightBellRows = std::array<EightBellRow, eightBellCount>;

EightBellRows eightBellRows(const EightBellInfo &info);
EightBellInfo eightBellInfo(const EightBellRows &rows);

// An hour or minute box: a whole number from 0 to 255 (surrounding blanks ignored).
std::optional<uint8_t> bellByteFromText(const QString &text);
// The duration box: a whole number that fits 32 bits.
std::optional<int32_t> bellDurationFromText(const QString &text);

// The boxes of the eight rows; nullopt when any hour or minute is not 0 to 255.
std::optional<EightBellInfo> eightBellInfoFromText(const std::array<bool, eightBellCount> &ring,
                                                   const std::array<QString, eightBellCount> &hours,
                                                   const std::array<QString, eightBellCount> &minutes);

// "HH:MM,..." for up to eight ringing bells in order; the rest are off at 00:00. Hours
// 0–23 and minutes 0–59; anything else fails with a Turkish reason.
[[nodiscard]] Result<EightBellInfo> eightBellInfoFromTimes(const QString &times);

// How both bell windows come to their link: BAGLANTIKUR with the row on the window's own
// instance, through the terminal runner (one row, the link kept open, no EnableDevice).
// The result is given back, though neither window looks at it: a link that did not open
// shows up at the first operation.
bool openBellLink(vordek::VORDEK &vordek, const CihazRecord &row);

// What a read or write of the eight bells came to.
struct BellCall {
    enum Outcome {
        NoDevice, // the terminal would not be disabled (no link, unreachable): nothing else called
        Busy,     // another host holds the terminal's link: nothing else called
        Failed,   // the operation failed; `error` is the last error it left
        Done,
    };
    Outcome outcome = NoDevice;
    int32_t error = 0;
    bool leftDisabled = false; // the terminal could not be enabled again afterwards
};

// On the link the opener left: EnableDevice(false), the operation, EnableDevice(true)
// (runDisabled; with the row, a lost link is opened again once). The read fills
// `duration` and `info` only when it is Done.
[[nodiscard]] BellCall readEightBells(vordek::VORDEK &vordek, int32_t machine, int32_t &duration, EightBellInfo &info,
                                      const CihazRecord *row = nullptr);
[[nodiscard]] BellCall writeEightBells(vordek::VORDEK &vordek, int32_t machine, int32_t duration,
                                       const EightBellInfo &info, const CihazRecord *row = nullptr);

// The message line's text for a call: "No Device", "Tamamlandı!" or the error's text;
// busyText() for a busy terminal, leftDisabledText() in brackets after it when the
// terminal stayed disabled.
QString bellCallText(const BellCall &call);

// The texts of the window's message line.
QString bellWaitingText();  // "Bekliyor..."
QString bellNoDeviceText(); // "No Device"
QString bellDoneText();     // "Tamamlandı!"

} // namespace talvor
