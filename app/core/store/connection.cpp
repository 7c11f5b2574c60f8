#include "connection.h"

#include "sql.h"
#include "talvor/database.h"

#include <QSqlError>
#include <QSqlQuery>

#include <atomic>

namespace talvor::store {

namespace {

// Transactions inside a running one are savepoints, named by their depth.
constexpr Sql savepoint{"SAVEPOINT talvor_%1"};
constexpr Sql release{"RELEASE talvor_%1"};
constexpr Sql rollbackTo{"ROLLBACK TO talvor_%1"};

std::atomic<int> connectionCounter{0};

// How long a statement waits for another program's lock on the file before it fails.
constexpr int busyTimeoutMs = 5000;

// SQLite's BUSY and LOCKED, whatever extended code the driver reports.
bool isLocked(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok && ((code & 0xff) == 5 || (code & 0xff) == 6);
}

// Undoes one savepoint's writes only; the outer transaction goes on.
void undo(QSqlQuery &q, int name)
{
    q.exec(text(rollbackTo).arg(name));
    q.exec(text(release).arg(name));
}

} // namespace

Connection::Connection(const QString &filePath)
    : filePath_(filePath),
      name_(QStringLiteral("talvor-%1").arg(++connectionCounter))
{}

Connection::~Connection() { close(); }

QSqlDatabase Connection::database() const { return QSqlDatabase::database(name_, false); }

bool Connection::isOpen() const { return QSqlDatabase::contains(name_) && database().isOpen(); }

Result<> Connection::open(const QString &path)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
    if (db.open())
        return Ok;
    const QString text = db.lastError().text();
    db = QSqlDatabase();
    close();
    return Failure(QStringLiteral("Veritabanı dosyası açılamadı (%1): %2").arg(path, text));
}

void Connection::close()
{
    if (!QSqlDatabase::contains(name_))
        return;
    {
        QSqlDatabase db = database();
        db.close();
    }
    QSqlDatabase::removeDatabase(name_);
}

Failure Connection::failure(const QSqlError &error, const QString &message) const
{
    if (!isLocked(error))
        return Failure(message);
    return Failure(QStringLiteral("Veritabanı dosyası başka bir program tarafından kullanılıyor: %1. %2 saniye "
                                  "beklendi; o program işini bitirdikten sonra yeniden deneyiniz.")
                       .arg(filePath_)
                       .arg(busyTimeoutMs / 1000));
}

Failure Connection::failure(const QSqlQuery &query) const
{
    return failure(query.lastError(), QStringLiteral("Veritabanı işlemi başarısız: %1").arg(query.lastError().text()));
}

QVariant Connection::protectedValue(const QString &plain) const
{
    if (plain.isEmpty())
        return nullText();
    return secrets_->protect(plain);
}

Result<int> Connection::begin()
{
    QSqlDatabase c = database();
    if (depth_ == 0) {
        if (!c.transaction())
            return failure(c.lastError(),
                           QStringLiteral("Veritabanı işlemi başlatılamadı: %1").arg(c.lastError().text()));
    } else {
        QSqlQuery q(c);
        // A savepoint that cannot be set is never a lock: SQLite takes those at the first write.
        if (!q.exec(text(savepoint).arg(depth_)))
            return Failure(QStringLiteral("Veritabanı işlemi başlatılamadı: %1").arg(q.lastError().text()));
    }
    return ++depth_;
}

Result<> Connection::end(int level, bool commit)
{
    --depth_;
    QSqlDatabase c = database();
    if (level == 1) {
        if (!commit) {
            c.rollback();
            return Ok;
        }
        if (c.commit())
            return Ok;
        const QSqlError error = c.lastError();
        // A failed commit leaves the transaction open, and every later write would be
        // lost with it when the connection closes.
        c.rollback();
        return failure(error, QStringLiteral("Veritabanı değişiklikleri kaydedilemedi: %1").arg(error.text()));
    }
    const int name = level - 1;
    QSqlQuery q(c);
    if (commit) {
        if (q.exec(text(release).arg(name)))
            return Ok;
        const QString reason = q.lastError().text();
        undo(q, name);
        return Failure(QStringLiteral("Veritabanı değişiklikleri kaydedilemedi: %1").arg(reason));
    }
    undo(q, name);
    return Ok;
}

} // namespace talvor::store

namespace talvor {

ScopedTransaction::ScopedTransaction(Database &db)
    : ScopedTransaction(db.store())
{}

ScopedTransaction::ScopedTransaction(store::Connection &connection)
    : connection_(connection)
{
    Result<int> level = connection_.begin();
    if (!level) {
        begun_ = Failure(level.error());
        return;
    }
    level_ = *level;
    active_ = true;
}

ScopedTransaction::~ScopedTransaction() { rollback(); }

Result<> ScopedTransaction::commit()
{
    if (!active_)
        return Failure(QStringLiteral("Veritabanı işlemi başlatılmadan kaydedilemez."));
    active_ = false;
    return connection_.end(level_, true);
}

void ScopedTransaction::rollback()
{
    if (!active_)
        return;
    active_ = false;
    (void)connection_.end(level_, false); // undoing has nothing to report
}

} // namespace talvor
