#pragma once
// Rows of the four tables as plain values. Database values are converted explicitly:
// Null, empty and not-a-number each come out as "absent", never as a guess.
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <cstdint>
#include <optional>

namespace talvor {

// Null, empty, not a number or outside 32 bits: nullopt. Leading and trailing spaces are
// ignored, as the connection routine does with BAUDRATE.
std::optional<int32_t> toInt32(const QVariant &value);
std::optional<int32_t> toInt32(const QString &text);
// Null reads as the empty text.
QString toText(const QVariant &value);
// One or more ASCII digits and nothing else: what a numbers-only entry field holds.
bool isDigits(QStringView text);

// The values the terminal columns take, as the device definitions window offers them.
inline QString bagTurNetwork() { return QStringLiteral("Network"); }
inline QString bagTurSerial() { return QStringLiteral("Seri Port"); }
QStringList comPortItems();  // "Com1" .. "Com16"
QStringList baudRateItems(); // "9600" .. "115200"

struct CihazRecord {
    int64_t id = 0;                 // ID, never shown
    std::optional<int32_t> cihazNo; // CIHAZNO as a number
    QString cihazNoText;            // CIHAZNO as stored, for display
    QString cihazAd;
    QString bagTur;
    QString comNo;
    QString baudRate; // text as stored; see baudRateValue()
    QString ip;
    std::optional<int32_t> port;
    QString portText;
    // SIFRE read back from its protected form. sifreText is the plain text (empty when
    // absent); sifreUnreadable is set when a protected value could not be decrypted,
    // in which case both sifre and sifreText are empty.
    std::optional<int32_t> sifre;
    QString sifreText;
    bool sifreUnreadable = false;
    QString veriYolu;
    QString goster;
    QString durum;

    // Only the exact text selects the network path.
    bool isNetwork() const { return bagTur == bagTurNetwork(); }
    std::optional<int32_t> baudRateValue() const { return toInt32(baudRate); }
};

// The ten columns written by the insert and the change of a terminal. Numeric columns
// come as the entry fields' texts: empty is stored as Null, digits as a number.
// sifre is the plain password; it is stored protected.
struct CihazFields {
    QString cihazNo;
    QString cihazAd;
    QString bagTur;
    QString comNo;
    QString baudRate;
    QString ip;
    QString port;
    QString sifre;
    QString veriYolu;
    QString goster; // "1" or "0"
};

struct PersonelRecord {
    int64_t rowId = 0; // internal row identity, not a column
    QString krtNo;
    QString ad;
    QString durum;                // "Aktif" or "Pasif"
    std::optional<QString> pizi;  // Null for password and card enrollments
    std::optional<QString> sifre; // plain ten digits, read back from the protected form
    bool sifreUnreadable = false; // a protected value that could not be decrypted
    QString fNumber;
    QString prvl;
};

struct AyarRecord {
    bool seri = false;
    bool sil = false;
    bool present = false; // false when the table has no row
};

struct ZilSlot {
    QString time = QStringLiteral("__:__"); // Null reads as empty
    double minutes = 0;
    int16_t kind = 0; // Null reads as 0
};

inline constexpr int zilSlotCount = 24;
// Column positions of ZIL; the table is read and written by position.
inline constexpr int zilGunPosition = 0;
inline constexpr int zilSurePosition = 1;
inline constexpr int zilTimePosition(int slot) { return slot + 2; }     // slot 1..24 -> 3..26
inline constexpr int zilMinutesPosition(int slot) { return slot + 26; } // -> 27..50
inline constexpr int zilKindPosition(int slot) { return slot + 50; }    // -> 51..74
inline constexpr int zilColumnCount = 75;

struct ZilRecord {
    QString gun;
    QString sure; // as stored; empty when Null
    bool sureNull = false;
    std::array<ZilSlot, zilSlotCount> entries{}; // index 0 is slot 1
};

// The day names, in the order of the fixed rows.
const std::array<QString, 8> &zilDayNames();

} // namespace talvor
