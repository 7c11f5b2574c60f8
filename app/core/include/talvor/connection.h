#pragma once
// Configure-and-open from a CIHAZ row, the connection test built on it, and the Turkish
// texts of VORDEK's error codes. Every window that talks to a terminal goes through these.
#include "talvor/records.h"

#include <vordek/errors.h>

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace vordek {
class VORDEK;
}

namespace talvor {

// "Com1".."Com16" to 1..16; exact and case-sensitive, anything else is nullopt.
std::optional<int32_t> comPortNumber(const QString &comNo);

// What a terminal definition must hold to reach the terminal it names; the device
// definitions window, add-terminal and BAGLANTIKUR check with these.
inline constexpr int32_t minTerminalNumber = 1;
inline constexpr int32_t maxTerminalNumber = 255; // the log reads hand out nothing above
inline constexpr int32_t minPortNumber = 1;
inline constexpr int32_t maxPortNumber = 65535;
inline bool isTerminalNumber(int32_t n) { return n >= minTerminalNumber && n <= maxTerminalNumber; }
inline bool isPortNumber(int32_t port) { return port >= minPortNumber && port <= maxPortNumber; }
// Four dot-separated decimal parts of 0..255, one to three digits each, nothing else.
// 0.0.0.0 (what an untouched address box holds) is refused too: it reaches this machine.
bool isIPv4Address(const QString &text);
// A name fits one field of the command line's tab-separated lines: no tab, no line break.
bool isSingleLineName(const QString &name);

// Configures the caller's instance from the row (network: address, port, password;
// otherwise serial: port from COMNO when it matches, baud rate) and opens the link with
// CIHAZNO. True when the link is open. A number it needs that is empty, not a number or
// (SIFRE) unreadable, and for a network row an IP that is not isIPv4Address() or a PORT
// outside 1..65535, make it return false without touching the instance or the link:
// the control would parse them into another address or port.
bool BAGLANTIKUR(const CihazRecord &row, vordek::VORDEK &vordek);

// Opens the current row's link and closes it at once. Returns the connection flag: false
// for an empty list, a current row outside it, or a link that did not open. Leaves no
// link open.
bool BAGLANTITEST(const QList<CihazRecord> &rows, int currentRow, vordek::VORDEK &vordek);

// The status text of a last-error code; the empty text for codes without one.
QString HATAMETNI(int32_t code);

// The instance's last error, and "hata 5: Hafıza Taştı" (the number alone for a code
// without a text) for the reasons the transfer and the command line print.
int32_t lastErrorOf(const vordek::VORDEK &vordek);
QString errorDetail(int32_t code);

// The extra reasons the command line and the windows give, built here and nowhere else.
// HATAMETNI's texts stay for the codes; these say what happened where the control knows
// more than its last error: the system's reason for a link that did not open (refused,
// timed out, no route), the template format a terminal takes. Else errorDetail(code).
QString failureReason(int32_t code, const vordek::ErrorDetail &detail);
QString failureReason(const vordek::VORDEK &vordek); // its last error and detail now
// The system's reason a link did not open, in the operator's words.
QString linkFailureText(int systemError);
// A terminal that gives no answer at all: most often its number is not the one stored.
QString noAnswerText(int32_t machine);

} // namespace talvor
