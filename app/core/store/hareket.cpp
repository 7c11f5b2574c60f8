// Database's calls on HAREKET and HAREKETIZ, the punch ledger.
#include "hareket.h"

#include "connection.h"
#include "talvor/database.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <sqlite3.h>

namespace talvor {

namespace {

// With `present` false the value is ignored and a typed NULL is bound.
QVariant orNull(bool present, qint64 value)
{
    return present ? QVariant(value) : QVariant(QMetaType(QMetaType::LongLong));
}

// A marker row as stored, checked: a value out of its range would make the transfer skip
// records or write them twice, so it is refused with a message instead.
Result<LedgerMarker> markerFrom(const QSqlQuery &q)
{
    LedgerMarker m;
    // Wanted for the message alone; the marker itself does not carry the terminal's ID.
    const qint64 id = q.value(0).toLongLong();
    bool ok = true;
    // NULL gives the fallback. A value that does not convert to a number clears `ok` and reading
    // goes on, so one test at the end covers every column read this way.
    const auto number = [&](int column, qint64 fallback = 0) {
        const QVariant v = q.value(column);
        if (v.isNull())
            return fallback;
        bool is = false;
        const qint64 n = v.toLongLong(&is);
        ok = ok && is;
        return n;
    };
    m.taken = number(1);
    m.digest = q.value(2).toByteArray();
    m.firstId = number(3);
    m.written = number(4);
    const qint64 phase = number(5);
    m.step.file = q.value(6).toString();
    // An absent length becomes -1, which keeps it apart from a file of length 0.
    m.step.fileLength = number(7, -1);
    m.step.backup = q.value(8).toString();
    m.step.backupLength = number(9, -1);
    m.step.from = number(10);
    m.step.to = number(11);
    // No more can be written than was taken: taken 10 with written 12 is refused. Once anything is
    // taken, the first row's ID and a digest of full size must be there; with taken 0 both may be
    // missing.
    ok = ok && m.taken >= 0 && m.written >= 0 && m.written <= m.taken && m.firstId >= 0
         && (m.taken == 0 || (m.firstId > 0 && m.digest.size() == qsizetype(punchDigestSize))) && phase >= 0
         && phase <= 2;
    // The phase is cast after its range check, so no unknown number becomes a LedgerPhase. The
    // step covers from up to but not including `to`: taken 10, from 6, to 10 means four records.
    // NULL bounds read as 0 and 0 and fail from < to. In phase 0 the step's columns are not
    // checked.
    if (ok && phase != 0) {
        m.phase = LedgerPhase(phase);
        ok = m.step.from >= 0 && m.step.from < m.step.to && m.step.to <= m.taken && m.step.fileLength >= -1
             && m.step.backupLength >= -1 && !m.step.file.isEmpty() && !m.step.backup.isEmpty();
    }
    if (!ok)
        return Failure(QStringLiteral("Veritabanındaki HAREKETIZ tablosunda %1 numaralı cihazın kaydı bozuk; "
                                      "bu cihazın kayıtları bu kayıt düzeltilmeden ya da silinmeden aktarılmaz")
                           .arg(id));
    return m;
}

} // namespace

// A terminal without a row yields a default marker, not a failure.
Result<LedgerMarker> Database::ledgerMarker(int64_t cihazId)
{
    QSqlQuery q(connection());
    q.setForwardOnly(true);
    q.prepare(store_->text(store::hareket::marker));
    q.addBindValue(qint64(cihazId));
    if (!q.exec())
        return store_->failure(q);
    // next() returns false both for no row and for a failed read; lastError() tells them apart.
    if (!q.next())
        return q.lastError().isValid() ? Result<LedgerMarker>(store_->failure(q)) : LedgerMarker();
    return markerFrom(q);
}

// One damaged marker fails the whole call, so the caller never gets a list with that terminal
// silently left out.
Result<QList<std::pair<int64_t, LedgerMarker>>> Database::pendingLedgerSteps()
{
    QSqlQuery q(connection());
    q.setForwardOnly(true);
    if (!q.exec(store_->text(store::hareket::pendingMarkers)))
        return store_->failure(q);
    QList<std::pair<int64_t, LedgerMarker>> steps;
    while (q.next()) {
        Result<LedgerMarker> m = markerFrom(q);
        if (!m)
            return Failure(m.error());
        steps.append({q.value(0).toLongLong(), *m});
    }
    // An error also ends the loop, and without this test a partial list would pass for the
    // complete one.
    if (q.lastError().isValid())
        return store_->failure(q);
    return steps;
}

namespace {

Result<> storeMarkerRow(QSqlQuery &q, const store::Connection &c, int64_t cihazId, const LedgerMarker &m)
{
    // Outside a step its six columns are stored as NULL, whatever m.step still holds. The values
    // are bound by position in the same order markerFrom() reads them, so the two must change
    // together.
    const bool step = m.phase != LedgerPhase::None;
    q.prepare(c.text(store::hareket::storeMarker));
    q.addBindValue(qint64(cihazId));
    q.addBindValue(qint64(m.taken));
    q.addBindValue(m.digest.isEmpty() ? QVariant(QMetaType(QMetaType::QByteArray)) : QVariant(m.digest));
    // A firstId of 0 is stored as NULL and comes back as 0 through markerFrom()'s fallback.
    q.addBindValue(orNull(m.firstId > 0, m.firstId));
    q.addBindValue(qint64(m.written));
    q.addBindValue(qint64(m.phase));
    q.addBindValue(step ? QVariant(m.step.file) : store::nullText());
    q.addBindValue(orNull(step, m.step.fileLength));
    q.addBindValue(step ? QVariant(m.step.backup) : store::nullText());
    q.addBindValue(orNull(step, m.step.backupLength));
    q.addBindValue(orNull(step, m.step.from));
    q.addBindValue(orNull(step, m.step.to));
    if (!q.exec())
        return c.failure(q);
    return Ok;
}

// SQLite's own handle under the connection; null when the driver is another.
sqlite3 *sqliteHandle(const QSqlDatabase &db)
{
    // The type name is checked before the cast, because the variant holds whatever pointer its
    // driver uses. constData() points at the stored pointer, hence the extra level of indirection.
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

// records[from..] into HAREKET on the file, through SQLite's own interface on the
// connection's handle, inside its transaction: the rows are a transfer's hot path, and Qt's
// binding builds a placeholder name for every value. The first new row's ID.
Result<int64_t> insertOnFile(sqlite3 *h, const store::Connection &c, int64_t cihazId,
                             std::span<const LogLineFields> records, int64_t from, const QString &takenAt)
{
    // Wraps SQLite's result code as the native error code, so Connection::failure() recognises
    // BUSY and LOCKED here as it does for Qt's own queries.
    const auto failed = [&](int rc) {
        const QString text = QString::fromUtf8(sqlite3_errmsg(h));
        return c.failure(QSqlError(text, text, QSqlError::StatementError, QString::number(rc)),
                         QStringLiteral("Veritabanı işlemi başarısız: %1").arg(text));
    };
    const QByteArray sql = c.text(store::hareket::insert).toUtf8();
    sqlite3_stmt *st = nullptr;
    if (const int rc = sqlite3_prepare_v2(h, sql.constData(), int(sql.size()), &st, nullptr); rc != SQLITE_OK)
        return failed(rc);
    // SQLITE_STATIC below means SQLite keeps a pointer to these bytes instead of a copy, so the
    // array must live until the statement is finalized.
    const QByteArray at = takenAt.toUtf8();
    int64_t firstNew = 0;
    int rc = SQLITE_OK;
    // `place` is the index in the whole span, not among the new rows: with from 10, the first row
    // stored gets place 10.
    for (int64_t place = from; place < int64_t(records.size()); ++place) {
        const LogLineFields &f = records[std::size_t(place)];
        sqlite3_bind_int64(st, 1, cihazId);
        // SQLite numbers parameters from 1: the terminal's ID is 1, the eight fields take 2 to 9,
        // the place is 10 and the time taken 11.
        int column = 2;
        for (const int32_t v : {f.cihazNo, f.enrollNumber, f.verifyMode, f.year, f.month, f.day, f.hour, f.minute})
            sqlite3_bind_int64(st, column++, v);
        sqlite3_bind_int64(st, 10, place);
        sqlite3_bind_text(st, 11, at.constData(), int(at.size()), SQLITE_STATIC);
        rc = sqlite3_step(st);
        if (rc != SQLITE_DONE)
            break;
        // 0 stands for "no row yet", so the ID is taken after the first insert and kept through
        // the later ones.
        if (firstNew == 0)
            firstNew = sqlite3_last_insert_rowid(h);
        // A stepped statement must be reset before it can be bound again.
        sqlite3_reset(st);
    }
    // The message is the failed step's; finalizing keeps nothing of the statement.
    const std::optional<Failure> failure =
        rc == SQLITE_DONE || rc == SQLITE_OK ? std::nullopt : std::optional<Failure>(failed(rc));
    // Runs on success and failure alike, so the statement is released on either way out.
    sqlite3_finalize(st);
    if (failure)
        return *failure;
    return firstNew;
}

// records[from..] into HAREKET, insertManyRows to a statement (the server's form). The first
// new row's ID, 0 when none was added.
Result<int64_t> insertOnServer(const QSqlDatabase &db, const store::Connection &c, int64_t cihazId,
                               std::span<const LogLineFields> records, int64_t from, const QString &takenAt)
{
    QSqlQuery q(db);
    if (!q.prepare(c.text(store::hareket::insertMany)))
        return c.failure(q);
    int64_t firstNew = 0;
    const auto total = int64_t(records.size());
    constexpr int columns = 9;
    // The last block may be shorter. If insertManyRows were 1000, 2500 records from 0 would go as
    // 0 to 999, 1000 to 1999 and 2000 to 2499.
    for (int64_t start = from; start < total; start += store::hareket::insertManyRows) {
        const int64_t end = std::min<int64_t>(start + store::hareket::insertManyRows, total);
        // Each column of the block is sent as one array in PostgreSQL's text form: places 5 to 7
        // become {5,6,7}. All nine arrays get one element per record, so equal positions belong to
        // the same record.
        QByteArray arrays[columns];
        for (QByteArray &a : arrays) {
            // A size estimate of seven characters per value with its comma, plus the two braces;
            // longer values just make the array grow.
            a.reserve((end - start) * 7 + 2);
            a += '{';
        }
        for (int64_t place = start; place < end; ++place) {
            const LogLineFields &f = records[std::size_t(place)];
            const int64_t values[columns] = {f.cihazNo, f.enrollNumber, f.verifyMode, f.year, f.month,
                                             f.day,     f.hour,         f.minute,     place};
            for (int k = 0; k < columns; ++k) {
                if (place > start)
                    arrays[k] += ',';
                arrays[k] += QByteArray::number(qint64(values[k]));
            }
        }
        // The two values shared by the whole block come first, then the arrays at 2 to 10 in the
        // order of `values`.
        q.bindValue(0, qint64(cihazId));
        q.bindValue(1, takenAt);
        for (int k = 0; k < columns; ++k) {
            arrays[k] += '}';
            q.bindValue(2 + k, QString::fromLatin1(arrays[k]));
        }
        // The statement has to return a row, whose first column is the ID sought; a run that
        // returns none is treated as failed.
        if (!q.exec() || !q.next())
            return c.failure(q);
        if (firstNew == 0)
            firstNew = q.value(0).toLongLong();
        // Frees the result so the prepared statement can run again for the next block.
        q.finish();
    }
    return firstNew;
}

} // namespace

Result<> Database::storeLedgerMarker(int64_t cihazId, const LedgerMarker &marker)
{
    QSqlQuery q(connection());
    return storeMarkerRow(q, *store_, cihazId, marker);
}

// New rows and marker are committed together, so the marker never counts rows that are not there.
// Any early return rolls both back through the ScopedTransaction. Returns the first new row's ID,
// or 0 when `from` is already at the end; undoLedgerStep() takes that value.
Result<int64_t> Database::takeIntoLedger(int64_t cihazId, std::span<const LogLineFields> records, int64_t from,
                                         const QString &takenAt, LedgerMarker &marker)
{
    ScopedTransaction transaction(*this);
    if (!transaction.isActive())
        return Failure(transaction.begun().error());
    int64_t firstNew = 0;
    // Null on the server, and also on an SQLite connection whose driver gives no such handle; the
    // latter goes through Qt's binding below.
    sqlite3 *file = store_->engine() == store::Engine::Sqlite ? sqliteHandle(connection()) : nullptr;
    if (from < int64_t(records.size()) && (file || store_->engine() == store::Engine::Postgres)) {
        const Result<int64_t> first = file ? insertOnFile(file, *store_, cihazId, records, from, takenAt)
                                           : insertOnServer(connection(), *store_, cihazId, records, from, takenAt);
        if (!first)
            return Failure(first.error());
        firstNew = *first;
        // Set once, when the terminal's ledger starts at place 0. If three records first get IDs
        // from 41, firstId is 41, and a later call with from 3 leaves it there.
        if (marker.firstId == 0 && from == 0)
            marker.firstId = firstNew;
    } else if (from < int64_t(records.size())) {
        // A driver without SQLite's handle: Qt's own binding.
        QSqlQuery q(connection());
        // Prepared once and run per record. The positions bound below start at 0, one less than
        // the same parameters in insertOnFile().
        if (!q.prepare(store_->text(store::hareket::insert)))
            return store_->failure(q);
        const QVariant id = qint64(cihazId);
        const QVariant at = takenAt;
        for (int64_t place = from; place < int64_t(records.size()); ++place) {
            const LogLineFields &f = records[std::size_t(place)];
            q.bindValue(0, id);
            q.bindValue(1, f.cihazNo);
            q.bindValue(2, f.enrollNumber);
            q.bindValue(3, f.verifyMode);
            q.bindValue(4, f.year);
            q.bindValue(5, f.month);
            q.bindValue(6, f.day);
            q.bindValue(7, f.hour);
            q.bindValue(8, f.minute);
            q.bindValue(9, qint64(place));
            q.bindValue(10, at);
            if (!q.exec())
                return store_->failure(q);
            if (firstNew == 0)
                firstNew = q.lastInsertId().toLongLong();
        }
        q.finish();
        if (marker.firstId == 0 && from == 0)
            marker.firstId = firstNew;
    }
    // The marker is stored even when there are no new records, since its other values may have
    // changed.
    QSqlQuery m(connection());
    if (Result<> stored = storeMarkerRow(m, *store_, cihazId, marker); !stored)
        return Failure(stored.error());
    if (Result<> committed = transaction.commit(); !committed)
        return Failure(committed.error());
    return firstNew;
}

// Takes back one takeIntoLedger(): removes the rows from firstNewId on and restores the earlier
// marker, both in one transaction. A firstNewId of 0 means no rows were added, so the marker alone
// is put back.
Result<> Database::undoLedgerStep(int64_t cihazId, int64_t firstNewId, const LedgerMarker &previous)
{
    ScopedTransaction transaction(*this);
    if (!transaction.isActive())
        return transaction.begun();
    QSqlQuery q(connection());
    if (firstNewId > 0) {
        q.prepare(store_->text(store::hareket::removeFrom));
        q.addBindValue(qint64(cihazId));
        q.addBindValue(qint64(firstNewId));
        if (!q.exec())
            return store_->failure(q);
    }
    if (Result<> stored = storeMarkerRow(q, *store_, cihazId, previous); !stored)
        return stored;
    return transaction.commit();
}

// Hands the rows of the recorded step to `visit` one at a time, without holding them all in
// memory. The marker must have a step pending, as its bounds select the rows and give the expected
// count.
Result<> Database::forEachPendingLine(int64_t cihazId, const LedgerMarker &marker,
                                      const std::function<bool(const LogLineFields &)> &visit)
{
    QSqlQuery q(connection());
    q.setForwardOnly(true);
    q.prepare(store_->text(store::hareket::pendingRows));
    q.addBindValue(qint64(cihazId));
    q.addBindValue(qint64(marker.firstId));
    q.addBindValue(qint64(marker.step.from));
    q.addBindValue(qint64(marker.step.to));
    if (!q.exec())
        return store_->failure(q);
    int64_t rows = 0;
    while (q.next()) {
        LogLineFields f;
        // The order of the pointers must match the statement's first eight columns.
        int32_t *fields[] = {&f.cihazNo, &f.enrollNumber, &f.verifyMode, &f.year, &f.month, &f.day, &f.hour, &f.minute};
        for (int i = 0; i < 8; ++i)
            *fields[i] = q.value(i).toInt();
        ++rows;
        // The visitor asked to stop. This returns Ok without the count check below, so the visitor
        // has to remember its own reason.
        if (!visit(f))
            return Ok;
    }
    // Tested before the count, so that a broken read is reported as such and not as missing
    // records.
    if (q.lastError().isValid())
        return store_->failure(q);
    // Fewer rows than promised: the step cannot be completed as it was recorded.
    if (rows != marker.step.to - marker.step.from)
        return Failure(QStringLiteral("Veritabanındaki HAREKET tablosunda %1 numaralı cihazın yazılacak %2 kaydından "
                                      "%3 tanesi bulundu")
                           .arg(cihazId)
                           .arg(marker.step.to - marker.step.from)
                           .arg(rows));
    return Ok;
}

} // namespace talvor
