#pragma once
// Configure-and-open from a CIHAZ row, the connection test built on it, and the Turkish
// texts of VORDEK's error codes. Every window that talks to a terminal goes through these.
#include "talvor/records.h"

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

// Configures the caller's instance from the row (network: address, port, password;
// otherwise serial: port from COMNO when it matches, baud rate) and opens the link with
// CIHAZNO. True when the link is open. A number it needs that is empty, not a number or
// (SIFRE) unreadable makes it return false without touching the instance or the link.
bool BAGLANTIKUR(const CihazRecord &row, vordek::VORDEK &vordek);

// Opens the current row's link and closes it at once. Returns the connection flag: false
// for an empty list, a current row outside it, or a link that did not open. Leaves no
// link open.
bool BAGLANTITEST(const QList<CihazRecord> &rows, int currentRow, vordek::VORDEK &vordek);

// The status text of a last-error code; the empty text for codes without one.
QString HATAMETNI(int32_t code);

} // namespace talvor
