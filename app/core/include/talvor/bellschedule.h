#pragma once
// The weekly bell schedule as the ZILAYAR window keeps it: what it shows of a stored ZIL
// row, the row "Kaydet" writes back, and the rules of its duration and time boxes.
#include "talvor/records.h"
#include "talvor/result.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>

namespace vordek {
class VORDEK;
}

namespace talvor {

class Database;
struct WeeklyBells;

// An empty time box: the mask's five characters with nothing typed.
QString emptySlotTime();     // "__:__"
QString emptyDuration();     // "00"
QStringList bellKindItems(); // "Kapalı", "Zil", "Çan", "Tümü": the status code is the index
inline constexpr int bellKindCount = 4;

// Both bell windows' duration boxes hold a whole number of seconds as digits; anything
// else (an empty box included) puts a box back to its empty value ("00" here, "0" in the
// eight-bell window).
bool isDurationText(const QString &text);

// Minutes after midnight of a time box's five characters: the leading digits of
// characters 1–2 times 60 plus the leading digits of characters 4–5; a pair that does not
// start with a digit counts 0 ("08:30" 510, "__:__" 0, "8_:3_" 483).
double slotMinutes(const QString &time);

// One slot as the window shows it.
struct ShownSlot {
    QString time = emptySlotTime();
    int kind = 0; // index in the status list
    bool operator==(const ShownSlot &) const = default;
};

struct ShownDay {
    QString duration = emptyDuration();
    std::array<ShownSlot, zilSlotCount> entries{}; // index 0 is slot 1
};

// A stored row on screen: Null times are "__:__", a status outside 0–3 (Null included)
// is 0 "Kapalı", a Null SURE is "00".
ShownDay shownDay(const ZilRecord &row);

// The first row whose GUN is the day's text; nullptr when there is none.
const ZilRecord *findBellDay(const QList<ZilRecord> &rows, const QString &gun);

// The values "Kaydet" writes for the day: the texts unchanged, their minutes, the codes.
ZilRecord dayToStore(const QString &gun, const ShownDay &screen);

enum class BellDaySave {
    NoRow, // the table has no row for the day: nothing written
    Saved,
};

// Re-reads the rows and writes the day's row by position through the data store.
Result<BellDaySave> saveBellDay(Database &db, const QString &gun, const ShownDay &screen);

// A terminal's weekly settings as "Cihazdan Oku" shows them: the duration (above 60
// shown as 3) and slots 1 to 8 of one day (a status above 3 shown as 1 "Zil", times as
// hh:mm; an hour or minute of more than two digits does not fit the box and shows empty).
inline constexpr int terminalSlotCount = 8;
struct TerminalDay {
    QString duration;
    std::array<ShownSlot, terminalSlotCount> entries{};
};
TerminalDay terminalDay(const WeeklyBells &week, int day);

// On the link BAGLANTIKUR left: EnableDevice(false) (refused: false, nothing more), one
// pass of `pump`, GetBellTimeEx into a 704-byte block, `show` with the decoded block when
// it was read, EnableDevice(true). True when the block was shown.
bool readWeeklyBells(vordek::VORDEK &vordek, int32_t machine, const std::function<void()> &pump,
                     const std::function<void(const WeeklyBells &)> &show);

// The message boxes' texts.
QString bellDaySavedText();                     // "KAYIT BAŞARILI BİR ŞEKİLDE TAMAMLANDI"
QString bellDayMissingText(const QString &gun); // no ZIL row for the day

} // namespace talvor
