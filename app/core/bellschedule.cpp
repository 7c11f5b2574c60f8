/*
 * Moves bell times between the stored row of a day, the texts and kinds a screen shows, and the
 * week read from a terminal. Rows are converted to screen form for showing and back for saving,
 * and a save goes through only for a day that already has a row. A week read from a terminal is
 * decoded from its block and then shown day by day in the same screen form; no bell time is sent
 * to a terminal here.
 */
#include "talvor/bellschedule.h"

#include "talvor/bellblock.h"
#include "talvor/database.h"
#include "talvor/records.h"
#include "talvor/terminalrunner.h"

#include <vordek/vordek.h>

namespace talvor {

QString emptySlotTime() { return QStringLiteral("__:__"); }
QString emptyDuration() { return QStringLiteral("00"); }

QStringList bellKindItems()
{
    return {QStringLiteral("Kapalı"), QStringLiteral("Zil"), QStringLiteral("Çan"), QStringLiteral("Tümü")};
}

bool isDurationText(const QString &text) { return isDigits(text); }

namespace {

// The value of the leading decimal digits; 0 when the text does not start with one.
int leadingNumber(const QString &text)
{
    int value = 0;
    // Stops at the first character that is not a digit, so "5_" gives 5 and "__" gives 0. The
    // caller passes two characters at most, which keeps the value far from overflow.
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

} // namespace

// Reads fixed positions and ignores the character between them: "07:30" gives 7 * 60 + 30 = 450.
// An empty slot "__:__" gives 0, the same as "00:00", so only the text tells them apart.
double slotMinutes(const QString &time) { return leadingNumber(time.mid(0, 2)) * 60.0 + leadingNumber(time.mid(3, 2)); }

ShownDay shownDay(const ZilRecord &row)
{
    ShownDay day;
    day.duration = row.sureNull ? emptyDuration() : row.sure;
    for (int i = 0; i < zilSlotCount; ++i) {
        const ZilSlot &stored = row.entries[size_t(i)];
        ShownSlot &slot = day.entries[size_t(i)];
        slot.time = stored.time;
        // A stored kind outside the known range falls back to 0, the first of bellKindItems.
        slot.kind = stored.kind >= 0 && stored.kind < bellKindCount ? stored.kind : 0;
    }
    return day;
}

const ZilRecord *findBellDay(const QList<ZilRecord> &rows, const QString &gun)
{
    for (const ZilRecord &row : rows) {
        // The first match wins. The pointer refers into the caller's list and is valid only while
        // that list is alive and unchanged.
        if (row.gun == gun)
            return &row;
    }
    return nullptr;
}

ZilRecord dayToStore(const QString &gun, const ShownDay &screen)
{
    ZilRecord row;
    row.gun = gun;
    row.sure = screen.duration;
    for (int i = 0; i < zilSlotCount; ++i) {
        const ShownSlot &slot = screen.entries[size_t(i)];
        ZilSlot &stored = row.entries[size_t(i)];
        stored.time = slot.time;
        stored.minutes = slotMinutes(slot.time);
        stored.kind = int16_t(slot.kind);
    }
    return row;
}

Result<BellDaySave> saveBellDay(Database &db, const QString &gun, const ShownDay &screen)
{
    const Result<QList<ZilRecord>> rows = db.bellSchedule();
    if (!rows)
        return Failure(rows.error());
    // Checked before the write, so a missing day is told apart from a database failure and nothing
    // is stored for it.
    if (!findBellDay(*rows, gun))
        return BellDaySave::NoRow;
    if (Result<> stored = db.storeBellDay(dayToStore(gun, screen)); !stored)
        return Failure(stored.error());
    return BellDaySave::Saved;
}

TerminalDay terminalDay(const WeeklyBells &week, int day)
{
    TerminalDay shown;
    // A hold time of 60 is shown as it is, while 61 and above are shown as 3.
    shown.duration = QString::number(week.BellHoldTime > 60 ? 3u : week.BellHoldTime);
    const BellDay &entry = week.BellTime.at(size_t(day));
    for (int s = 0; s < terminalSlotCount; ++s) {
        const BellSlot &slot = entry.slot.at(size_t(s));
        ShownSlot &out = shown.entries[size_t(s)];
        // An unknown kind becomes 1 here, not 0 as in shownDay, so the slot still shows as a
        // ringing one.
        out.kind = slot.BellKind > 3 ? 1 : slot.BellKind;
        // The limit is two digits, not the clock: 7 and 5 give "07:05", and 24:75 is shown as
        // read. A larger number would need three characters and shift the positions slotMinutes
        // relies on; such a slot keeps its default time.
        if (slot.mHour <= 99 && slot.mMinute <= 99)
            out.time = QStringLiteral("%1:%2")
                           .arg(slot.mHour, 2, 10, QLatin1Char('0'))
                           .arg(slot.mMinute, 2, 10, QLatin1Char('0'));
    }
    return shown;
}

bool readWeeklyBells(vordek::VORDEK &vordek, int32_t machine, const std::function<void()> &pump,
                     const std::function<void(const WeeklyBells &)> &show)
{
    bool shown = false;
    // The link was opened just before; a terminal left disabled shows at its next operation.
    static_cast<void>(runDisabled(vordek, machine, nullptr, [&] {
        if (pump)
            pump();
        int32_t value = 0; // given back with the block; not used
        std::array<uint8_t, kBellBlockSize> block{};
        if (!vordek.GetBellTimeEx(machine, value, block))
            return;
        // Called inside the bracket, before the terminal is enabled again, so a slow callback
        // keeps it disabled longer.
        if (show)
            show(decodeBellBlock(block));
        shown = true;
    }));
    // Still false when the bracket did not run the function or the read failed; the two cases are
    // not told apart.
    return shown;
}

QString bellDaySavedText() { return QStringLiteral("KAYIT BAŞARILI BİR ŞEKİLDE TAMAMLANDI"); }

QString bellDayMissingText(const QString &gun)
{
    return gun + QStringLiteral(" Günü İçin Zil Kaydı Bulunamadı; Kayıt Yapılmadı.");
}

} // namespace talvor
