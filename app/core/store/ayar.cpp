// Database's calls on AYAR.
#include "ayar.h"

#include "connection.h"
#include "talvor/database.h"

#include <QSqlQuery>

namespace talvor {

// Uses the first row only. Without a row the call still succeeds, with present left as it was
// constructed. An option is on only when its column holds 1; Null, 0 or 2 read as off.
Result<AyarRecord> Database::settings()
{
    AyarRecord r;
    QSqlQuery q(connection());
    q.setForwardOnly(true);
    if (!q.exec(store_->text(store::ayar::read)))
        return store_->failure(q);
    if (q.next()) {
        r.present = true;
        r.seri = toInt32(q.value(QStringLiteral("SERI"))) == 1;
        r.sil = toInt32(q.value(QStringLiteral("SIL"))) == 1;
    }
    return r;
}

Result<> Database::storeSettings(bool seri, bool sil)
{
    QSqlQuery q(connection());
    q.prepare(store_->text(store::ayar::store));
    q.addBindValue(seri ? 1 : 0);
    q.addBindValue(sil ? 1 : 0);
    if (!q.exec())
        return store_->failure(q);
    // The update has no WHERE clause, so zero rows affected means the table is empty. The insert
    // takes its values in the same order.
    if (q.numRowsAffected() > 0)
        return Ok;
    // The row was missing: put it back so the options are not lost.
    q.prepare(store_->text(store::ayar::restoreRow));
    q.addBindValue(seri ? 1 : 0);
    q.addBindValue(sil ? 1 : 0);
    if (!q.exec())
        return store_->failure(q);
    return Ok;
}

} // namespace talvor
