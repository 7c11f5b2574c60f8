#include "talvor/bellschedule.h"

#include "talvor/database.h"

namespace talvor {

QString emptySlotTime() { return QStringLiteral("__:__"); }
QString emptyDuration() { return QStringLiteral("00"); }

QStringList bellKindItems()
{
    return {QStringLiteral("Kapalı"), QStringLiteral("Zil"), QStringLiteral("Çan"), QStringLiteral("Tümü")};
}

bool isDurationText(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

namespace {

// The value of the leading decimal digits; 0 when the text does not start with one.
int leadingNumber(const QString &text)
{
    int value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

} // namespace

double slotMinutes(const QString &time) { return leadingNumber(time.mid(0, 2)) * 60.0 + leadingNumber(time.mid(3, 2)); }

ShownDay shownDay(const ZilRecord &row)
{
    ShownDay day;
    day.duration = row.sureNull ? emptyDuration() : row.sure;
    for (int i = 0; i < zilSlotCount; ++i) {
        const ZilSlot &stored = row.entries[size_t(i)];
        ShownSlot &slot = day.entries[size_t(i)];
        slot.time = stored.time;
        slot.kind = stored.kind >= 0 && stored.kind < bellKindCount ? stored.kind : 0;
    }
    return day;
}

const ZilRecord *findBellDay(const QList<ZilRecord> &rows, const QString &gun)
{
    for (const ZilRecord &row : rows) {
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

BellDaySave saveBellDay(Database &db, const QString &gun, const ShownDay &screen)
{
    const QList<ZilRecord> rows = db.bellSchedule();
    if (!db.lastError().isEmpty())
        return BellDaySave::Failed;
    if (!findBellDay(rows, gun))
        return BellDaySave::NoRow;
    return db.storeBellDay(dayToStore(gun, screen)) ? BellDaySave::Saved : BellDaySave::Failed;
}

QString bellDaySavedText() { return QStringLiteral("KAYIT BAŞARILI BİR ŞEKİLDE TAMAMLANDI"); }

QString bellDayMissingText(const QString &gun)
{
    return gun + QStringLiteral(" Günü İçin Zil Kaydı Bulunamadı; Kayıt Yapılmadı.");
}

} // namespace talvor
