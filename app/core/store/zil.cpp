// Database's calls on ZIL.
#include "zil.h"

#include "connection.h"
#include "talvor/database.h"

#include <QSqlQuery>

namespace talvor {

// Columns go in by group, not by slot: SAAT1 to the last SAAT, then the DAKIKA group, then the TUR
// group. After GUN, SURE and YEDEK at 0 to 2, SAAT1 is at 3 and DAKIKA1 at 3 + zilSlotCount. The
// table is read by position, so reordering here breaks the reads.
QString store::zil::createStatement(Engine engine)
{
    QStringList columns = {text(dayColumns, engine)};
    for (const Sql *column : {&timeColumn, &minutesColumn, &kindColumn}) {
        for (int n = 1; n <= zilSlotCount; ++n)
            columns << text(*column, engine).arg(n);
    }
    // An empty text is left out, or the join would end in a stray comma. Coming last, the column
    // shifts no position before it.
    if (const QString order = text(orderColumn, engine); !order.isEmpty())
        columns << order;
    return text(create, engine).arg(columns.join(QStringLiteral(", ")));
}

// Values are bound slot by slot (GUN, SURE, SAAT1, DAKIKA1, TUR1, SAAT2 and so on), unlike the
// table's own order; that works because the columns are named. YEDEK is not named and stays null.
QString store::zil::fixedRowStatement()
{
    QStringList columns = {QStringLiteral("GUN"), QStringLiteral("SURE")};
    QStringList marks = {QStringLiteral("?"), QStringLiteral("?")};
    for (int n = 1; n <= zilSlotCount; ++n) {
        columns << QStringLiteral("SAAT%1").arg(n) << QStringLiteral("DAKIKA%1").arg(n)
                << QStringLiteral("TUR%1").arg(n);
        marks << QStringLiteral("?") << QStringLiteral("?") << QStringLiteral("?");
    }
    return text(fixedRow, Engine::Sqlite).arg(columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
}

Result<QList<ZilRecord>> Database::bellSchedule()
{
    QList<ZilRecord> rows;
    QSqlQuery q(connection());
    q.setForwardOnly(true);
    if (!q.exec(store_->text(store::zil::all)))
        return store_->failure(q);
    while (q.next()) {
        ZilRecord r;
        r.gun = toText(q.value(zilGunPosition_));
        const QVariant sure = q.value(zilSurePosition);
        // Noted apart from the text, so a null SURE can still be told from an empty one.
        r.sureNull = sure.isNull();
        r.sure = toText(sure);
        for (int n = 1; n <= zilSlotCount; ++n) {
            ZilSlot &slot = r.entries[size_t(n - 1)];
            const QVariant time = q.value(zilTimePosition(n));
            if (!time.isNull())
                slot.time = time.toString();
            bool ok = false;
            const double minutes = q.value(zilMinutesPosition(n)).toDouble(&ok);
            slot.minutes = ok ? minutes : 0;
            const std::optional<int32_t> kind = toInt32(q.value(zilKindPosition(n)));
            // A kind that does not fit 16 bits becomes 0 instead of wrapping: 40000 would
            // otherwise turn into -25536.
            slot.kind = kind && *kind >= INT16_MIN && *kind <= INT16_MAX ? int16_t(*kind) : int16_t(0);
        }
        rows.append(r);
    }
    return rows;
}

// The row is looked up by its day first and updated by its row id, so where a day occurs twice
// only the first row changes. GUN itself is not written.
Result<> Database::storeBellDay(const ZilRecord &day)
{
    using store::quoteIdentifier;
    QSqlQuery find(connection());
    find.prepare(store_->text(store::zil::findDay).arg(quoteIdentifier(zilColumns_.value(zilGunPosition_))));
    find.addBindValue(day.gun);
    if (!find.exec())
        return store_->failure(find);
    if (!find.next())
        return Failure(QStringLiteral("Zil tablosunda %1 günü bulunamadı.").arg(day.gun));
    const QVariant rowId = find.value(0);

    // Column names come from the table itself, quoted; the values are parameters.
    QStringList sets = {quoteIdentifier(zilColumns_.value(zilSurePosition)) + QStringLiteral(" = ?")};
    for (int n = 1; n <= zilSlotCount; ++n) {
        sets << quoteIdentifier(zilColumns_.value(zilTimePosition(n))) + QStringLiteral(" = ?")
             << quoteIdentifier(zilColumns_.value(zilMinutesPosition(n))) + QStringLiteral(" = ?")
             << quoteIdentifier(zilColumns_.value(zilKindPosition(n))) + QStringLiteral(" = ?");
    }
    QSqlQuery q(connection());
    q.prepare(store_->text(store::zil::storeDay).arg(sets.join(QStringLiteral(", "))));
    q.addBindValue(day.sure);
    // Bound in the order the SET list was built: SURE, then time, minutes and kind of each slot,
    // and the row id last for the WHERE.
    for (const ZilSlot &slot : day.entries) {
        q.addBindValue(slot.time);
        q.addBindValue(slot.minutes);
        q.addBindValue(int(slot.kind));
    }
    q.addBindValue(rowId);
    if (!q.exec())
        return store_->failure(q);
    return Ok;
}

} // namespace talvor
