#ifndef SIMULATOR_STATE_H
#define SIMULATOR_STATE_H
// What the simulated terminal keeps, and its JSON form.
#include <QByteArray>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace talvor::sim {

struct GeneralRecord {
    uint32_t time = 0;
    uint32_t enrollNumber = 0; // 28 bits
    uint32_t verifyMode = 0;   // 4 bits
    bool operator==(const GeneralRecord &) const = default;
};

struct SuperRecord {
    uint32_t time = 0;
    uint32_t managerNumber = 0; // 28 bits
    uint32_t userNumber = 0;    // 28 bits
    uint32_t manipulation = 0;  // raw 4-bit index
    bool operator==(const SuperRecord &) const = default;
};

using Salt = std::array<uint8_t, 16>;

// A name as the terminal keeps it: the field text (the terminal's code page is
// windows-1254; trailing spaces are not kept) and the bitmap received with it, band 0
// then band 1.
struct NameRecord {
    uint32_t enrollNumber = 0; // unused for the company name
    QString name;
    QByteArray bitmap;
    bool operator==(const NameRecord &) const = default;
};
inline constexpr int kUserNameField = 16;
inline constexpr int kCompanyNameField = 20;

// One of the eight bells: its valid flag, hour and minute as the host set them.
struct EightBell {
    uint8_t valid = 0;
    uint8_t hour = 0;
    uint8_t minute = 0;
    bool operator==(const EightBell &) const = default;
};

inline constexpr std::size_t kDeviceInfoCount = 12;
inline constexpr std::size_t kWeeklyBellBytes = 704;
inline constexpr std::size_t kPassTimeBytes = 32;
inline constexpr std::size_t kDeviceTextBytes = 32;

// Enrollments: a user's templates (backup numbers 0 to 9), password (10) and card (11),
// with the privilege and the enabled byte the terminal keeps per user. Names are kept
// apart from them.
struct Fingerprint {
    bool shortFormat = false;
    QByteArray bytes; // the terminal form: 1,420 bytes, or the first 512 of a short template
    bool operator==(const Fingerprint &) const = default;
};

struct User {
    uint8_t privilege = 0;
    uint8_t enabled = 0; // as kept; the host reports it plus 1
    std::array<std::optional<Fingerprint>, 10> fingerprints;
    std::optional<uint32_t> password; // 32-bit patterns, as sent
    std::optional<uint32_t> card;
    bool operator==(const User &) const = default;
    bool empty() const;
};

// What the terminal answers a template write with: the format it wants, or a value that
// takes no template.
inline constexpr int32_t kWriteFull = 0;
inline constexpr int32_t kWriteShort = 1;
// Enrollments a terminal holds; a write beyond is answered with status 2.
inline constexpr std::size_t kEnrollmentCapacity = 30000;

struct State {
    int32_t machineNumber = 1;
    int32_t password = 0;
    std::optional<Salt> salt;      // absent: the simulator picks one and keeps it
    std::optional<uint32_t> clock; // absent: follows the host clock
    bool enabled = true;
    uint32_t generalReadMark = 0; // records before it have been fetched
    uint32_t superReadMark = 0;
    uint32_t punched = 0; // records added by live punches (--punch-every)
    std::vector<GeneralRecord> generalLog;
    std::vector<SuperRecord> superLog;
    std::map<uint32_t, User> users; // by enroll number
    int32_t enrollWriteFormat = kWriteFull;

    // Names: one per enroll number, in the order first received; the company name with
    // its kind (0: none, 1: shown).
    std::vector<NameRecord> names;
    int32_t companyKind = 0;
    NameRecord companyName{0, {}, QByteArray(12 * kCompanyNameField, '\0')};

    // Information values 1 to 12 (index 0 is info 1), door, identity, bells.
    std::array<int32_t, kDeviceInfoCount> deviceInfo = {1, 1, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0};
    int32_t door = 1;
    QString serialNumber = QStringLiteral("TLV0000001");
    QString productCode = QStringLiteral("TALVOR-SIM");
    std::array<EightBell, 8> bells{};
    int32_t bellDuration = 0; // the value that travels with the eight bells
    std::array<uint8_t, kWeeklyBellBytes> weeklyBells{};
    int32_t weeklyBellValue = 0;
    std::array<uint8_t, kPassTimeBytes> passTime{};
};

// Reads a state; on failure returns false with a one-line Turkish message.
bool stateFromJson(const QByteArray &json, State &state, QString &error);
QByteArray stateToJson(const State &state);
// A serial number or product code as the terminal sends it: the text in its code page
// (windows-1254), zero-filled to 32 bytes; nullopt when the text takes more than 32 bytes.
std::optional<std::array<uint8_t, kDeviceTextBytes>> deviceTextBytes(const QString &text);
// Appends `count` generated attendance records after the last one.
void generateLogs(State &state, uint32_t count);
// Adds `count` users after the highest enroll number, each with a fingerprint in the
// format the terminal takes (short when enrollWriteFormat is kWriteShort, else full), a
// password and a card: three enrollments a user. Each gets a name (Turkish or ASCII, the
// same for the same number) with an unlit bitmap, unless the state already names it.
void generateUsers(State &state, uint32_t count);
// Enrollments held: one per template, password and card.
std::size_t enrollmentCount(const State &state);

} // namespace talvor::sim

#endif
