/*
 * Reads and sets a terminal's clock, clears its stores and reads its identity, through calls on
 * the control with a machine number. The remaining functions turn such values into the texts shown
 * to the user. Nothing is kept between calls, and a failed read comes back as an empty optional.
 */
#include "talvor/devicesettings.h"

#include "talvor/connection.h"

#include <vordek/clock.h>
#include <vordek/logs.h>
#include <vordek/vordek.h>

namespace talvor {

QDateTime DeviceClock::toDateTime() const { return QDateTime(QDate(year, month, day), QTime(hour, minute, second)); }

std::optional<DeviceClock> readDeviceClock(vordek::VORDEK &vordek, int32_t machine)
{
    DeviceClock c;
    vordek::TerminalTime t;
    if (!vordek.readDeviceTime(machine, t))
        return std::nullopt;
    c.year = t.year;
    c.month = t.month;
    c.day = t.day;
    c.hour = t.hour;
    c.minute = t.minute;
    c.second = t.second;
    // The weekday is worked out from the date just read, so it cannot disagree with it.
    c.dayOfWeek = vordek::dayOfWeek(t.year, t.month, t.day);
    return c;
}

bool setDeviceClock(vordek::VORDEK &vordek, int32_t machine) { return vordek.SetDeviceTime(machine); }

// Both sides as terminal time values, so the terminal's own calendar decides.
int64_t clockDifference(const DeviceClock &terminal, const QDateTime &pc)
{
    // Both values are widened to 64 bits before the subtraction, so a terminal that is behind
    // gives a negative result and one that is ahead a positive one.
    const int64_t t = vordek::encodeTime(terminal.year, terminal.month, terminal.day, terminal.hour, terminal.minute,
                                         terminal.second);
    return t - int64_t(vordek::terminalTimeOf(pc));
}

QString clockBoxText(int32_t hour, int32_t minute)
{
    // Pads to two digits: 7 and 5 become 07:05, while 12 and 30 stay 12:30.
    const auto two = [](int32_t v) { return v <= 9 ? QStringLiteral("0") + QString::number(v) : QString::number(v); };
    return two(hour) + u':' + two(minute);
}

QString dayName(int32_t dayOfWeek)
{
    static const QString names[] = {QStringLiteral("Pazar"),    QStringLiteral("Pazartesi"), QStringLiteral("Salı"),
                                    QStringLiteral("Çarşamba"), QStringLiteral("Perşembe"),  QStringLiteral("Cuma"),
                                    QStringLiteral("Cumartesi")};
    // Day 0 is Sunday and 6 is Saturday; any other number gives an empty name instead of a read
    // past the array.
    return dayOfWeek >= 0 && dayOfWeek <= 6 ? names[dayOfWeek] : QString();
}

bool clearDeviceStore(vordek::VORDEK &vordek, int32_t machine, DeviceStore store)
{
    switch (store) {
    case DeviceStore::ManagementLog: return vordek.EmptySuperLogData(machine);
    case DeviceStore::Enrollments: return vordek.EmptyEnrollData(machine);
    case DeviceStore::AttendanceLog: return vordek.EmptyGeneralLogData(machine);
    }
    // Reached only by a value that is none of the three cases; nothing is cleared then.
    return false;
}

QString errorCodeMessage(vordek::VORDEK &vordek)
{
    return QStringLiteral("Hata Oluştu.Hata Kodu : ") + QString::number(lastErrorOf(vordek));
}

std::optional<DeviceIdentity> readDeviceIdentity(vordek::VORDEK &vordek, int32_t machine)
{
    // What our terminal counts under each status number (quorvil/PROTOCOL.md).
    static const QString meanings[7] = {
        QStringLiteral("Kayıtlı kullanıcı"),
        QStringLiteral("Parmak izi"),
        QStringLiteral("Parola"),
        QStringLiteral("Kart"),
        QStringLiteral("Giriş-çıkış kaydı"),
        QStringLiteral("Yönetim kaydı"),
        QStringLiteral("Aktarılmamış giriş-çıkış kaydı"),
    };
    DeviceIdentity id;
    if (!vordek.GetSerialNumber(machine, id.serialNumber) || !vordek.GetProductCode(machine, id.productCode))
        return std::nullopt;
    // Status numbers start at 1 and the array at 0, so 1 takes meanings[0] and 7 takes
    // meanings[6]. One counter that cannot be read discards the whole identity, so a caller does
    // not get a partial one.
    for (int32_t which = 1; which <= 7; ++which) {
        StatusCounter c{which, meanings[which - 1], 0};
        if (!vordek.GetDeviceStatus(machine, which, c.value))
            return std::nullopt;
        id.counters.append(c);
    }
    return id;
}

} // namespace talvor
