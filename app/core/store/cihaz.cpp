// Database's calls on CIHAZ.
#include "cihaz.h"

#include "connection.h"
#include "talvor/database.h"

#include <QCollator>
#include <QLocale>
#include <QSqlQuery>

#include <algorithm>

namespace talvor {

namespace {

// Binds an entry field's text for a number column: empty is Null, the rest is left to
// the column's numeric affinity.
QVariant numberField(const QString &text)
{
    // Blanks alone count as empty. The text is bound trimmed but unparsed, so " 12 " goes in as
    // "12".
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return store::nullText();
    return trimmed;
}

// The ten columns that the insert and the change set, in the order both name them.
void bindFields(QSqlQuery &q, const CihazFields &f, const store::Connection &c)
{
    // Placeholders are filled by position, so this order must match both statements.
    // updateDevice() adds the id after these ten.
    q.addBindValue(numberField(f.cihazNo));
    q.addBindValue(f.cihazAd);
    q.addBindValue(f.bagTur);
    q.addBindValue(f.comNo);
    q.addBindValue(f.baudRate);
    q.addBindValue(f.ip);
    q.addBindValue(numberField(f.port));
    q.addBindValue(c.protectedValue(f.sifre));
    q.addBindValue(f.veriYolu);
    q.addBindValue(f.goster);
}

// Columns are fetched by name, so their order in the query does not matter. CIHAZNO and PORT are
// kept both as number and as text: a stored "abc" leaves the number empty but can still be shown.
CihazRecord fromQuery(const QSqlQuery &q, const SecretStore &secrets)
{
    CihazRecord r;
    r.id = q.value(QStringLiteral("ID")).toLongLong();
    const QVariant no = q.value(QStringLiteral("CIHAZNO"));
    r.cihazNo = toInt32(no);
    r.cihazNoText = toText(no);
    r.cihazAd = toText(q.value(QStringLiteral("CIHAZAD")));
    r.bagTur = toText(q.value(QStringLiteral("BAGTUR")));
    r.comNo = toText(q.value(QStringLiteral("COMNO")));
    r.baudRate = toText(q.value(QStringLiteral("BAUDRATE")));
    r.ip = toText(q.value(QStringLiteral("IP")));
    const QVariant port = q.value(QStringLiteral("PORT"));
    r.port = toInt32(port);
    r.portText = toText(port);
    // A damaged secret sets only sifreUnreadable and leaves text and number unset. One that
    // decrypts to something other than a number keeps its text without a number.
    const RevealedValue secret = secrets.reveal(toText(q.value(QStringLiteral("SIFRE"))));
    r.sifreUnreadable = secret.damaged;
    if (secret.value) {
        r.sifreText = *secret.value;
        r.sifre = toInt32(*secret.value);
    }
    r.veriYolu = toText(q.value(QStringLiteral("VERIYOLU")));
    r.goster = toText(q.value(QStringLiteral("GOSTER")));
    r.durum = toText(q.value(QStringLiteral("DURUM")));
    return r;
}

// Runs a prepared read of whole rows.
Result<QList<CihazRecord>> readDevices(QSqlQuery &q, const store::Connection &c)
{
    // The caller must have prepared the query and bound its values.
    if (!q.exec())
        return c.failure(q);
    QList<CihazRecord> rows;
    while (q.next())
        rows.append(fromQuery(q, c.secrets()));
    return rows;
}

} // namespace

Result<QList<CihazRecord>> Database::listedDevices()
{
    QSqlQuery q(connection());
    // The rows are walked once from first to last, so the driver need not keep those already
    // passed.
    q.setForwardOnly(true);
    q.prepare(store_->text(store::cihaz::listed));
    return readDevices(q, *store_);
}

Result<QList<CihazRecord>> Database::allDevices(bool orderByName)
{
    QSqlQuery q(connection());
    q.setForwardOnly(true);
    q.prepare(store_->text(store::cihaz::all));
    Result<QList<CihazRecord>> rows = readDevices(q, *store_);
    if (rows && orderByName) {
        // SQLite compares bytes, which puts Ç, İ, Ö, Ş and Ü after Z; operators expect the
        // Turkish alphabet. Stable, so rows of one name keep table order.
        QCollator collator(QLocale(QLocale::Turkish, QLocale::Turkey));
        std::stable_sort(rows->begin(), rows->end(), [&](const CihazRecord &a, const CihazRecord &b) {
            return collator.compare(a.cihazAd, b.cihazAd) < 0;
        });
    }
    return rows;
}

// Tells three cases apart: a failure when the query did not run, an empty optional when no row has
// the name, and otherwise the record. If several rows match, the first returned is used.
Result<std::optional<CihazRecord>> Database::deviceByName(const QString &name)
{
    QSqlQuery q(connection());
    q.setForwardOnly(true);
    q.prepare(store_->text(store::cihaz::byName));
    q.addBindValue(name);
    const Result<QList<CihazRecord>> rows = readDevices(q, *store_);
    if (!rows)
        return Failure(rows.error());
    if (rows->isEmpty())
        return std::optional<CihazRecord>();
    return std::optional<CihazRecord>(rows->first());
}

Result<QList<CihazRecord>> Database::nameClashes(const QString &newName, const QString &currentName)
{
    QSqlQuery q(connection());
    q.setForwardOnly(true);
    q.prepare(store_->text(store::cihaz::nameClashes));
    // Bound by position: the new name first, then the current one.
    q.addBindValue(newName);
    q.addBindValue(currentName);
    return readDevices(q, *store_);
}

Result<int64_t> Database::insertDevice(const CihazFields &f)
{
    QSqlQuery q(connection());
    q.prepare(store_->text(store::cihaz::insert));
    bindFields(q, f, *store_);
    if (!q.exec())
        return store_->failure(q);
    return int64_t(q.lastInsertId().toLongLong());
}

Result<> Database::updateDevice(int64_t id, const CihazFields &f)
{
    QSqlQuery q(connection());
    q.prepare(store_->text(store::cihaz::update));
    bindFields(q, f, *store_);
    // Must come after bindFields(), as the id is the statement's last placeholder.
    q.addBindValue(qint64(id));
    if (!q.exec())
        return store_->failure(q);
    // The row may have gone meanwhile (another program): an edit stored nowhere is no success.
    if (q.numRowsAffected() == 0)
        return Failure(QStringLiteral("Cihaz kaydı bulunamadı; başka bir yerden silinmiş olabilir."));
    return Ok;
}

// A row that is already gone is no error here, because the number of affected rows is not looked
// at.
Result<> Database::deleteDevice(int64_t id)
{
    QSqlQuery q(connection());
    q.prepare(store_->text(store::cihaz::remove));
    q.addBindValue(qint64(id));
    if (!q.exec())
        return store_->failure(q);
    return Ok;
}

// True means the terminal may be used, false that the lock was not granted, and a failure that the
// question could not be settled. Engines other than Postgres take no lock: the answer is true and
// claims_ is not touched.
Result<bool> Database::claimTerminal(int64_t id)
{
    if (store_->engine() != store::Engine::Postgres)
        return true;
    if (Result<> back = recover(); !back)
        return Failure(back.error());
    Result<bool> claimed = tryClaim(id);
    // Lost since the last statement: a claim changes nothing else, so it is tried once more.
    if (!claimed && connectionLost()) {
        if (Result<> back = recover(); !back)
            return Failure(back.error());
        claimed = tryClaim(id);
    }
    // Recorded only once the lock is really held. An earlier loss of the same claim is then out of
    // date and is dropped.
    if (claimed && *claimed) {
        claims_.insert(id);
        lostClaims_.remove(id);
    }
    return claimed;
}

Result<bool> Database::tryClaim(int64_t id)
{
    QSqlQuery q(connection());
    q.prepare(store_->text(store::cihaz::claim));
    // The pair of class and id names the lock, so releaseTerminal() has to bind the same two
    // values in the same order.
    q.addBindValue(store::cihaz::lockClass);
    q.addBindValue(qint64(id));
    // A statement that runs but returns no row is treated as a failure, not as a refused claim.
    if (!q.exec() || !q.next())
        return store_->failure(q);
    return q.value(0).toBool();
}

void Database::releaseTerminal(int64_t id)
{
    if (store_->engine() != store::Engine::Postgres)
        return;
    // Forgotten in both sets before the query runs, so the claim no longer counts here even if the
    // release fails.
    claims_.remove(id);
    lostClaims_.remove(id);
    QSqlQuery q(connection());
    q.prepare(store_->text(store::cihaz::release));
    q.addBindValue(store::cihaz::lockClass);
    q.addBindValue(qint64(id));
    // A lock that cannot be given back goes with the connection.
    (void)q.exec();
}

// Unlike updateDevice(), this succeeds when no row has the id; the status is then stored nowhere.
Result<> Database::setDeviceStatus(int64_t id, const QString &durum)
{
    QSqlQuery q(connection());
    q.prepare(store_->text(store::cihaz::setStatus));
    q.addBindValue(durum);
    q.addBindValue(qint64(id));
    if (!q.exec())
        return store_->failure(q);
    return Ok;
}

Result<> Database::setDeviceStatuses(const QList<std::pair<int64_t, QString>> &statuses)
{
    // An empty list returns before a transaction is begun.
    if (statuses.isEmpty())
        return Ok;
    ScopedTransaction tx(*this);
    if (!tx.isActive())
        return tx.begun();
    QSqlQuery q(connection());
    // Prepared once for all rows. exec() starts the positional bindings over, so each pass binds
    // from the first placeholder again.
    q.prepare(store_->text(store::cihaz::setStatus));
    for (const auto &[id, durum] : statuses) {
        q.addBindValue(durum);
        q.addBindValue(qint64(id));
        // Leaves before the commit, so one failing row keeps the whole list from being committed.
        if (!q.exec())
            return store_->failure(q);
    }
    return tx.commit();
}

} // namespace talvor
