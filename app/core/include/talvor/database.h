#pragma once
// The application's database and the statements the windows run. One named connection
// per Database object; every outside value is a bound parameter.
//
// Where things are: database.cpp opens and closes; store/connection.* holds the connection
// and its transactions, store/schema.* the new file, the checks at open and the upgrades;
// store/<table>.h lists every statement on that table, store/<table>.cpp its calls below.
//
// Errors: a call that can fail returns a Result (result.h): the value, or one Turkish
// message saying why there is none (see README.md).
#include "talvor/databaselocation.h"
#include "talvor/ledger.h"
#include "talvor/records.h"
#include "talvor/result.h"
#include "talvor/secretstore.h"

#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>

namespace talvor {

namespace store {
class Connection;
}
class Database;

// One transaction for many writes, on the database's connection. Rolls back when it goes
// out of scope without a commit, so a failure or an exception anywhere in between
// leaves nothing behind. Nested scopes become savepoints of the outer transaction.
class ScopedTransaction {
public:
    explicit ScopedTransaction(Database &db);
    explicit ScopedTransaction(store::Connection &connection);
    ~ScopedTransaction();
    ScopedTransaction(const ScopedTransaction &) = delete;
    ScopedTransaction &operator=(const ScopedTransaction &) = delete;

    // Why nothing was begun, when isActive() is false from the start.
    const Result<> &begun() const { return begun_; }
    bool isActive() const { return active_; }
    // A failure when nothing was begun or the commit failed; a failed commit is rolled back.
    Result<> commit();
    void rollback();

private:
    store::Connection &connection_;
    Result<> begun_ = Ok;
    int level_ = 0;
    bool active_ = false;
};

class Database {
public:
    // keyPath: the key file of the protected SIFRE form (SecretStore::defaultKeyPath()).
    explicit Database(const QString &dataDir, const QString &keyPath = SecretStore::defaultKeyPath());
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // The server database to use instead of Database.db (chooseDatabase); none: the file.
    // Takes effect at the next open().
    void setServer(std::optional<ServerAddress> server) { server_ = std::move(server); }
    bool onServer() const { return server_.has_value(); }

    // Opens Database.db in the data directory, creating it with the schema and fixed rows
    // when missing, checks that the four tables and their columns are there and protects
    // terminal passwords an older program left in the clear. A server database must have
    // been made by initialize(); one without the tables, or newer, is refused.
    Result<> open();
    // open(), making the tables first in an empty server database (one transaction).
    Result<> initialize();
    void close();
    bool isOpen() const;

    QString dataDirectory() const { return dataDir_; }
    // The secret key of the protected values; null before a successful open.
    const SecretStore *secrets() const;
    // Database.db's path, or the server database's label: what the messages name.
    QString filePath() const;
    // The named connection, for list models that query it themselves.
    QSqlDatabase connection() const;
    // The connection the core's transactions and writers work on.
    store::Connection &store();

    // S1: the listed terminals (GOSTER "1"), in table order.
    Result<QList<CihazRecord>> listedDevices();
    // S2: every terminal, in table order or by name.
    Result<QList<CihazRecord>> allDevices(bool orderByName = false);
    // S3: the first terminal with this name; none when no row has it.
    Result<std::optional<CihazRecord>> deviceByName(const QString &name);
    // S4: inserts a terminal; returns its new ID. DURUM stays empty.
    Result<int64_t> insertDevice(const CihazFields &fields);
    // S5: the terminals named newName when newName differs from currentName.
    Result<QList<CihazRecord>> nameClashes(const QString &newName, const QString &currentName);
    // S6: sets the ten columns of the terminal with this ID.
    Result<> updateDevice(int64_t id, const CihazFields &fields);
    // S7
    Result<> deleteDevice(int64_t id);
    // Status text of the last transfer, written by the main window's list. DURUM only.
    Result<> setDeviceStatus(int64_t id, const QString &durum);
    // Several terminals' DURUM in one transaction: one sync for all of them.
    Result<> setDeviceStatuses(const QList<std::pair<int64_t, QString>> &statuses);

    // The terminal for one transfer: on a server an advisory lock of this connection (the
    // server drops it when the connection ends); false when another connection holds it.
    // On the file, always true: the data directory's transfer lock guards it.
    // A lost server connection is made again first (recover()).
    Result<bool> claimTerminal(int64_t id);
    void releaseTerminal(int64_t id);
    // False for a terminal claimed on a connection that was lost and that another PC took
    // meanwhile: its records must not be written nor cleared by this one.
    bool holdsClaim(int64_t id) const { return !lostClaims_.contains(id); }

    // When a statement found the server connection gone: a few new connections over a bounded
    // time (reconnectPauses), every claim taken again on the new one. A failure when none
    // could be made; then every later call fails at once with it, until retryServer(), so a
    // run does not wait the whole time again for each terminal. Nothing to do on the file.
    Result<> recover();
    // A new run may try the server again.
    void retryServer() { gaveUp_.reset(); }
    bool connectionLost() const;
    // Counts the connections made, so a writer sees that session state may have changed.
    int connectionGeneration() const;

    // S8: the settings row; a missing row reads as both options off.
    Result<AyarRecord> settings();
    // S9: sets SERI and SIL of every AYAR row; recreates the row when the table has none.
    Result<> storeSettings(bool seri, bool sil);

    // S10
    Result<QList<PersonelRecord>> personnel();
    // S10 row by row in table order, without holding the table; `visit` returning false
    // stops the walk. withEnrollment false leaves PIZI and SIFRE unread (a list of cards,
    // states and names).
    Result<> forEachPersonnel(const std::function<bool(const PersonelRecord &)> &visit, bool withEnrollment = true);
    // Adds one enrollment row (the personnel window's fetch). sifre is stored protected.
    Result<> insertPersonnel(const PersonelRecord &row);
    // Adds every row in one transaction with one prepared statement: all of them or,
    // when any fails, none.
    Result<> insertPersonnel(const QList<PersonelRecord> &rows);
    // S11
    Result<> deletePersonnel(const QString &krtNo);
    // S12: sets KRTNO, DURUM and AD of the rows whose KRTNO is oldKrtNo, protecting
    // their passwords still in the clear.
    Result<> updatePersonnel(const QString &oldKrtNo, const QString &krtNo, const QString &durum, const QString &ad);

    // S13: every ZIL row, in table order, read by column position.
    Result<QList<ZilRecord>> bellSchedule();
    // Writes SURE and the 72 slot values of the first row whose GUN is the given day;
    // a failure when there is no such row.
    Result<> storeBellDay(const ZilRecord &day);

    // The punch ledger (ledger.h). A terminal without a marker row has an empty marker.
    Result<LedgerMarker> ledgerMarker(int64_t cihazId);
    // Every terminal whose file step was left pending, by CIHAZID.
    Result<QList<std::pair<int64_t, LedgerMarker>>> pendingLedgerSteps();
    // In one transaction: records[from..] into HAREKET at places from on, taken at takenAt,
    // and the marker. A marker without firstId gets the first new row's. Returns the first
    // new row's ID, 0 when none was added.
    Result<int64_t> takeIntoLedger(int64_t cihazId, std::span<const LogLineFields> records, int64_t from,
                                   const QString &takenAt, LedgerMarker &marker);
    Result<> storeLedgerMarker(int64_t cihazId, const LedgerMarker &marker);
    // In one transaction: the rows from firstNewId on taken out again, the marker put back.
    Result<> undoLedgerStep(int64_t cihazId, int64_t firstNewId, const LedgerMarker &previous);
    // The lines of the marker's pending step, in log order; a failure when rows are missing.
    Result<> forEachPendingLine(int64_t cihazId, const LedgerMarker &marker,
                                const std::function<bool(const LogLineFields &)> &visit);

private:
    Result<> open(bool create);
    Result<> checkAndUpgrade();
    Result<> openSecrets();
    Result<bool> tryClaim(int64_t id);

    QString dataDir_;
    QString keyPath_;
    std::optional<ServerAddress> server_;
    std::unique_ptr<store::Connection> store_;
    QSet<int64_t> claims_;        // held on the server connection
    QSet<int64_t> lostClaims_;    // held on a lost one, taken by another PC meanwhile
    std::optional<Error> gaveUp_; // recover() could not reach the server again
    QStringList zilColumns_;      // the table's own column names, by position
    int zilGunPosition_ = 0;
};

// Stores enrollments the way "Aynı Kayıtlar Yenilenecektir" promises: a row with the same
// KRTNO and FNUMBER (both Null counts as the same) is replaced instead of added, keeping
// its place and, when the new row brings no name, its AD. Every write goes into one
// transaction that only commit() keeps.
class PersonnelWriter {
public:
    explicit PersonnelWriter(Database &db);
    ~PersonnelWriter();
    PersonnelWriter(const PersonnelWriter &) = delete;
    PersonnelWriter &operator=(const PersonnelWriter &) = delete;

    // Why nothing can be written, when isActive() is false.
    const Result<> &begun() const { return begun_; }
    bool isActive() const { return transaction_.isActive() && begun_.hasValue(); }
    // A failure when the row could not be written; the transaction then keeps nothing
    // at all, and commit() gives the same reason.
    Result<> replace(const PersonelRecord &row);
    Result<> commit();

private:
    Result<> fail(const QSqlQuery &query);

    store::Connection &connection_;
    ScopedTransaction transaction_;
    QSqlQuery find_;
    QSqlQuery update_;
    QSqlQuery insert_;
    QSqlQuery prune_;
    Result<> begun_ = Ok;
    Result<> writes_ = Ok; // Ok, or the first write that failed
};

} // namespace talvor
