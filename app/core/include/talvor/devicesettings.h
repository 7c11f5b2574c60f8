#pragma once
// Upkeep of one reached terminal, shared by the device settings window (AYARLAR) and
// talvor-cli: its clock read and set from the PC, the three record stores it clears, and
// its identity and status counters. Each call is one VORDEK operation on an open link;
// the caller brackets it with EnableDevice (runDisabled).
#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace vordek {
class VORDEK;
}

namespace talvor {

// The terminal's date and time as GetDeviceTime gives them, with the seconds its clock
// value carries.
struct DeviceClock {
    int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int32_t dayOfWeek = 0; // 0 Sunday to 6 Saturday
    QDateTime toDateTime() const;
};

[[nodiscard]] std::optional<DeviceClock> readDeviceClock(vordek::VORDEK &vordek, int32_t machine);
// Sets the terminal to the PC's local time at the call.
[[nodiscard]] bool setDeviceClock(vordek::VORDEK &vordek, int32_t machine);
// Terminal minus PC, in seconds.
int64_t clockDifference(const DeviceClock &terminal, const QDateTime &pc);
// "07:05": two digits each, as the time box shows them.
QString clockBoxText(int32_t hour, int32_t minute);
// "Pazar" … "Cumartesi" for 0 to 6.
QString dayName(int32_t dayOfWeek);

// The stores the settings window clears.
enum class DeviceStore {
    ManagementLog, // EmptySuperLogData
    Enrollments,   // EmptyEnrollData
    AttendanceLog, // EmptyGeneralLogData
};
[[nodiscard]] bool clearDeviceStore(vordek::VORDEK &vordek, int32_t machine, DeviceStore store);

// "Hata Oluştu.Hata Kodu : " and the control's last error in decimal.
QString errorCodeMessage(vordek::VORDEK &vordek);

struct StatusCounter {
    int32_t which = 0;
    QString meaning;
    int32_t value = 0;
};

struct DeviceIdentity {
    QString serialNumber;
    QString productCode;
    QList<StatusCounter> counters; // 1 to 7, in order
};

// Serial number, product code and the seven status counters; nullopt at the first that
// fails (the last error tells why).
[[nodiscard]] std::optional<DeviceIdentity> readDeviceIdentity(vordek::VORDEK &vordek, int32_t machine);

} // namespace talvor
