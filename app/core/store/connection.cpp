/*
 * Carries one named Qt SQL connection to an SQLite file or a PostgreSQL database and gives both
 * the same nested transactions and operator messages. open() or openServer() registers the
 * connection under name_; later calls fetch the handle by that name instead of keeping it in a
 * member, so close() can drop the registration. begin() and end() count levels in depth_: the
 * first is a real transaction, deeper ones are savepoints, and ScopedTransaction ties a level to a
 * C++ scope. Errors handed to failure() become the operator's message, and a dead server session
 * stays noted in lost_ until close(), openServer() or reconnect() clears it.
 */
#include "connection.h"

#include "talvor/database.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>

namespace talvor::store {

namespace {

// Transactions inside a running one are savepoints, named by their depth.
constexpr Sql savepoint{"SAVEPOINT talvor_%1"};
constexpr Sql release{"RELEASE talvor_%1"};
// ROLLBACK TO undoes the writes but leaves the savepoint itself in place, which is why undo()
// sends a RELEASE after it.
constexpr Sql rollbackTo{"ROLLBACK TO talvor_%1"};

// Qt keeps connection names for the whole process, and adding a name twice replaces the first
// connection. The atomic count gives each Connection its own name, whichever thread makes it.
std::atomic<int> connectionCounter{0};

// How long a statement waits for another program's lock on the file before it fails.
constexpr int busyTimeoutMs = 5000;

// A statement on the server waits this long for another PC's lock, as SQLite does for the file.
constexpr Sql lockTimeout{"", "SET lock_timeout = 5000"};

// SQLite's BUSY and LOCKED, whatever extended code the driver reports; the server's
// lock_not_available.
bool isLocked(const QSqlError &error, Engine engine)
{
    if (engine == Engine::Postgres)
        return error.nativeErrorCode() == QLatin1String("55P03");
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    // The low byte of an extended code is the primary one: 261 & 0xff is 5 (BUSY), 262 & 0xff is 6
    // (LOCKED). A code that is not a number counts as no lock.
    return ok && ((code & 0xff) == 5 || (code & 0xff) == 6);
}

QString firstLine(const QString &text) { return text.section(u'\n', 0, 0).trimmed(); }

// The server or the network ended the session: a new connection may work again.
bool isLostConnection(const QSqlError &error)
{
    // When the socket itself dies there may be no SQLSTATE to read, so libpq's wording is searched
    // as well. Class 08 is matched by its prefix, the 57P codes one by one.
    const QString code = error.nativeErrorCode();
    const QString detail = error.databaseText();
    const auto says = [&](const char *text) { return detail.contains(QLatin1String(text), Qt::CaseInsensitive); };
    return code.startsWith(QLatin1String("08")) || code == QLatin1String("57P01") || code == QLatin1String("57P02")
           || code == QLatin1String("57P03") || says("server closed the connection")
           || says("no connection to the server") || says("terminating connection");
}

// The server's answer when it names a cause the operator can act on. libpq reports a
// failed login only as text, so both the SQLSTATE and the text are looked at.
std::optional<QString> serverCause(const QSqlError &error, const QString &where, const QString &user)
{
    const QString code = error.nativeErrorCode();
    const QString detail = error.databaseText().trimmed();
    const auto says = [&](const char *text) { return detail.contains(QLatin1String(text), Qt::CaseInsensitive); };
    // Used in the message text alone: an address without a login is shown by PGUSER, or by USER
    // when that is not set.
    const QString who = !user.isEmpty() ? user : qEnvironmentVariable("PGUSER", qEnvironmentVariable("USER"));
    if (code == QLatin1String("28P01") || says("password authentication failed"))
        return QStringLiteral("Veritabanı sunucusu parolayı kabul etmedi (%1, kullanıcı %2): ~/.pgpass dosyasındaki "
                              "parolayı denetleyiniz.")
            .arg(where, who);
    if (says("no password supplied"))
        return QStringLiteral("Veritabanı sunucusu parola istiyor (%1, kullanıcı %2): parolayı ~/.pgpass dosyasına "
                              "yazınız.")
            .arg(where, who);
    // Both phrases are needed: a missing role also "does not exist", and it has its own message
    // below.
    if (code == QLatin1String("3D000") || (says("database \"") && says("does not exist")))
        return QStringLiteral("Veritabanı sunucusunda böyle bir veritabanı yok (%1): önce createdb ile "
                              "oluşturunuz.")
            .arg(where);
    if (says("role \"") && says("does not exist"))
        return QStringLiteral("Veritabanı sunucusunda %1 kullanıcısı yok (%2): önce createuser ile oluşturunuz.")
            .arg(who, where);
    if (code == QLatin1String("42501") || says("permission denied"))
        return QStringLiteral("Veritabanında bu işlem için yetki yok (%1, kullanıcı %2): %3").arg(where, who, detail);
    if (isLostConnection(error)) // libpq's first line says why; the rest is its guess
        return QStringLiteral("Veritabanı sunucusuyla bağlantı koptu (%1): %2").arg(where, firstLine(detail));
    // No known cause: the caller falls back to its own message.
    return std::nullopt;
}

// Undoes one savepoint's writes only; the outer transaction goes on.
void undo(QSqlQuery &q, int name, Engine engine)
{
    // The order matters: releasing first would merge the writes into the outer transaction, and
    // there would be no savepoint left to roll back to.
    q.exec(text(rollbackTo, engine).arg(name));
    q.exec(text(release, engine).arg(name));
}

} // namespace

Connection::Connection(const QString &filePath)
    : filePath_(filePath),
      name_(QStringLiteral("talvor-%1").arg(++connectionCounter))
{}

Connection::~Connection() { close(); }

// The false keeps Qt from opening a closed connection during a mere lookup. Such a session would
// come up without the lock timeout and without being counted in generation_.
QSqlDatabase Connection::database() const { return QSqlDatabase::database(name_, false); }

bool Connection::isOpen() const { return QSqlDatabase::contains(name_) && database().isOpen(); }

// Messages built here name `path`; those built later by failure() name filePath_, which this call
// leaves as it was.
Result<> Connection::open(const QString &path, bool readOnly)
{
    engine_ = Engine::Sqlite;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
    db.setDatabaseName(path);
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs);
    if (readOnly)
        options += QStringLiteral(";QSQLITE_OPEN_READONLY");
    // The driver reads these options while opening, so they must be set before db.open().
    db.setConnectOptions(options);
    if (db.open())
        return Ok;
    const QString text = db.lastError().text();
    // The error text is copied first, then the local handle is emptied, because Qt wants no handle
    // in use when close() removes the connection.
    db = QSqlDatabase();
    close();
    return Failure(QStringLiteral("Veritabanı dosyası açılamadı (%1): %2").arg(path, text));
}

Result<> Connection::openServer(const ServerAddress &address)
{
    engine_ = Engine::Postgres;
    // Label and login are stored before anything can fail, since the failure messages below name
    // them.
    filePath_ = address.label();
    user_ = address.user;
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        return Failure(QStringLiteral("PostgreSQL sürücüsü (QPSQL) bulunamadı: libqt6sql6-psql paketini kurunuz."));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name_);
    db.setHostName(address.host);
    // A port of 0 or less is left to the driver's default.
    if (address.port > 0)
        db.setPort(address.port);
    db.setDatabaseName(address.name);
    db.setUserName(address.user);
    db.setConnectOptions(address.options);
    if (db.open()) {
        QSqlQuery q(db);
        // lock_timeout belongs to the session, so each new session must set it again, as
        // reconnect() does. The connection counts as open once this has succeeded; otherwise it is
        // closed again.
        if (q.exec(text(lockTimeout))) {
            lost_ = false;
            ++generation_;
            return Ok;
        }
        const QSqlError error = q.lastError();
        // The query also holds on to the connection, so it is let go before the handle and before
        // close().
        q = QSqlQuery();
        db = QSqlDatabase();
        close();
        return Failure(
            serverCause(error, filePath_, user_)
                .value_or(QStringLiteral("Veritabanı sunucusuna bağlanılamadı (%1): %2").arg(filePath_, error.text())));
    }
    const QSqlError error = db.lastError();
    db = QSqlDatabase();
    close();
    if (std::optional<QString> cause = serverCause(error, filePath_, user_))
        return Failure(*cause);
    return Failure(QStringLiteral("Veritabanı sunucusuna ulaşılamadı (%1): sunucunun çalıştığını, adresi ve kapıyı "
                                  "denetleyiniz. %2")
                       .arg(filePath_, error.databaseText().trimmed()));
}

// Closes and reopens the connection under the same registration, so the name stays valid. If the
// server is still away the registration remains, and the call can be repeated.
Result<> Connection::reconnect()
{
    if (engine_ != Engine::Postgres || !QSqlDatabase::contains(name_))
        return Failure(QStringLiteral("Veritabanı bağlantısı açık değil."));
    QSqlDatabase db = database();
    db.close();
    // From 0, the next begin() starts a real transaction; a leftover 1 would make it ask for a
    // savepoint in a session that has no transaction.
    depth_ = 0; // the old session's transaction went with it
    // The same host, port, name, user and options as the first open.
    if (!db.open()) {
        const QSqlError error = db.lastError();
        // Still unreachable: the bare first line is returned, without the "connection lost"
        // sentence serverCause() would put around it.
        if (isLostConnection(error))
            return Failure(firstLine(error.databaseText()));
        return Failure(serverCause(error, filePath_, user_).value_or(firstLine(error.databaseText())));
    }
    QSqlQuery q(db);
    if (!q.exec(text(lockTimeout)))
        return Failure(serverCause(q.lastError(), filePath_, user_)
                           .value_or(QStringLiteral("Veritabanı sunucusuna bağlanılamadı (%1): %2")
                                         .arg(filePath_, q.lastError().text())));
    lost_ = false;
    // Goes up by one for each server session made ready, so a caller that remembers the number can
    // tell that its session state is gone.
    ++generation_;
    return Ok;
}

void Connection::endSessionForTest(bool refuseNew)
{
    // The process ID has to be asked on the session that is to end; the side connection has one of
    // its own.
    QSqlQuery own(database());
    if (!own.exec(QStringLiteral("SELECT pg_backend_pid(), current_database()")) || !own.next())
        return;
    const qint64 pid = own.value(0).toLongLong();
    const QString name = own.value(1).toString();
    const QString side = name_ + QStringLiteral("-side");
    {
        // The inner block destroys the cloned handle and its query before removeDatabase() is
        // called on that name.
        QSqlDatabase s = QSqlDatabase::cloneDatabase(name_, side);
        // A database refuses to close its own doors.
        if (refuseNew)
            s.setDatabaseName(QStringLiteral("postgres"));
        if (s.open()) {
            QSqlQuery q(s);
            if (refuseNew)
                q.exec(QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS false")
                           .arg(s.driver()->escapeIdentifier(name, QSqlDriver::TableName)));
            // Waits until the session is gone, so the next statement finds it so.
            q.exec(QStringLiteral("SELECT pg_terminate_backend(%1, 5000)").arg(pid));
            s.close();
        }
    }
    QSqlDatabase::removeDatabase(side);
}

void Connection::close()
{
    lost_ = false; // closed on purpose: the next open starts afresh
    if (!QSqlDatabase::contains(name_))
        return;
    {
        // The handle lives in its own block so that it is gone when removeDatabase() runs.
        QSqlDatabase db = database();
        db.close();
    }
    QSqlDatabase::removeDatabase(name_);
}

// Goes from the most specific answer to the least: a known server cause, then a lock, then the
// caller's `message`. It also sets lost_, which is mutable for this reason, so an error that
// bypasses this method does not mark the connection as lost.
Failure Connection::failure(const QSqlError &error, const QString &message) const
{
    if (engine_ == Engine::Postgres && isLostConnection(error))
        lost_ = true;
    if (engine_ == Engine::Postgres && !isLocked(error, engine_)) {
        if (std::optional<QString> cause = serverCause(error, filePath_, user_))
            return Failure(*cause);
    }
    if (!isLocked(error, engine_))
        return Failure(message);
    if (engine_ == Engine::Postgres)
        return Failure(QStringLiteral("Veritabanındaki kayıtlar başka bir bilgisayar tarafından kilitli: %1. %2 saniye "
                                      "beklendi; o bilgisayar işini bitirdikten sonra yeniden deneyiniz.")
                           .arg(filePath_)
                           .arg(busyTimeoutMs / 1000));
    return Failure(QStringLiteral("Veritabanı dosyası başka bir program tarafından kullanılıyor: %1. %2 saniye "
                                  "beklendi; o program işini bitirdikten sonra yeniden deneyiniz.")
                       .arg(filePath_)
                       .arg(busyTimeoutMs / 1000));
}

Failure Connection::failure(const QSqlQuery &query) const
{
    return failure(query.lastError(), QStringLiteral("Veritabanı işlemi başarısız: %1").arg(query.lastError().text()));
}

// A non-empty password needs setSecrets() to have been called before.
QVariant Connection::protectedValue(const QString &plain) const
{
    if (plain.isEmpty())
        return nullText();
    return secrets_->protect(plain);
}

// Returns the level that end() must be given. The first call starts the transaction and returns 1;
// a second inside it sets SAVEPOINT talvor_1 and returns 2.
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
    // Raised on success alone, so a failed begin() needs no end().
    return ++depth_;
}

// Levels must be ended in the reverse order of their beginning. depth_ drops before the outcome is
// known: the level is over even when its commit fails.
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
        // Copied before the rollback, which may replace the connection's last error.
        const QSqlError error = c.lastError();
        // A failed commit leaves the transaction open, and every later write would be
        // lost with it when the connection closes.
        c.rollback();
        return failure(error, QStringLiteral("Veritabanı değişiklikleri kaydedilemedi: %1").arg(error.text()));
    }
    // Undoes begin()'s numbering: level 2 was set as talvor_1, level 3 as talvor_2.
    const int name = level - 1;
    QSqlQuery q(c);
    if (commit) {
        if (q.exec(text(release).arg(name)))
            return Ok;
        // Saved first because undo() runs further statements on the same query and overwrites its
        // error.
        const QString reason = q.lastError().text();
        undo(q, name, engine_);
        return Failure(QStringLiteral("Veritabanı değişiklikleri kaydedilemedi: %1").arg(reason));
    }
    undo(q, name, engine_);
    return Ok;
}

} // namespace talvor::store

namespace talvor {

ScopedTransaction::ScopedTransaction(Database &db)
    : ScopedTransaction(db.store())
{}

// A constructor cannot return a Result, so a failed begin() is kept in begun_ and active_ stays
// unset; callers check before writing.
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

// Any return without commit() undoes the level. After commit() this does nothing.
ScopedTransaction::~ScopedTransaction() { rollback(); }

Result<> ScopedTransaction::commit()
{
    if (!active_)
        return Failure(QStringLiteral("Veritabanı işlemi başlatılmadan kaydedilemez."));
    // Cleared before end(), which rolls back by itself when the commit fails. Otherwise the
    // destructor would end the same level twice.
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
