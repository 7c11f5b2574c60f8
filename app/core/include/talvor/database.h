#pragma once
// The application's database and the statements the windows run. One named connection
// per Database object; every outside value is a bound parameter.
//
// Errors: every public call starts by clearing lastError(); a call that fails returns
// false, nullopt or an empty list and leaves one Turkish message there. So lastError()
// always speaks of the most recent call only (see README.md).
#include "talvor/records.h"
#include "talvor/secretstore.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace talvor {

class Database;

// One transaction for many writes, on the database's connection. Rolls back when it goes
// out of scope without a commit, so a failure or an exception anywhere in between
// leaves nothing behind. Nested scopes become savepoints of the outer transaction.
class ScopedTransaction {
public:
    // Begins; when that fails isActive() is false and db.lastError() says why.
    explicit ScopedTransaction(Database &db);
    ~ScopedTransaction();
    ScopedTransaction(const ScopedTransaction &) = delete;
    ScopedTransaction &operator=(const ScopedTransaction &) = delete;

    bool isActive() const { return active_; }
    // False when nothing was begun or the commit failed; a failed commit is rolled back
    // and db.lastError() holds the reason.
    bool commit();
    void rollback();

private:
    bool finish(bool commit);

    Database &db_;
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

    // Opens Database.db in the data directory, creating it with the schema and fixed rows
    // when missing, and checks that the four tables and their columns are there. On
    // failure returns false; lastError() holds one Turkish message.
    bool open();
    void close();
    bool isOpen() const;

    QString dataDirectory() const { return dataDir_; }
    QString filePath() const;
    QString lastError() const { return lastError_; }
    // The named connection, for list models that query it themselves.
    QSqlDatabase connection() const;

    // S1: the listed terminals (GOSTER "1"), in table order.
    QList<CihazRecord> listedDevices();
    // S2: every terminal, in table order or by name.
    QList<CihazRecord> allDevices(bool orderByName = false);
    // S3: the first terminal with this name.
    std::optional<CihazRecord> deviceByName(const QString &name);
    // S4: inserts a terminal; returns its new ID. DURUM stays empty.
    std::optional<int64_t> insertDevice(const CihazFields &fields);
    // S5: the terminals named newName when newName differs from currentName.
    QList<CihazRecord> nameClashes(const QString &newName, const QString &currentName);
    // S6: sets the ten columns of the terminal with this ID.
    bool updateDevice(int64_t id, const CihazFields &fields);
    // S7
    bool deleteDevice(int64_t id);
    // Status text of the last transfer, written by the main window's list.
    bool setDeviceStatus(int64_t id, const QString &durum);

    // S8: the settings row; a missing row reads as both options off.
    AyarRecord settings();
    // S9: sets SERI and SIL of every AYAR row; recreates the row when the table has none.
    bool storeSettings(bool seri, bool sil);

    // S10
    QList<PersonelRecord> personnel();
    // S10 row by row in table order, without holding the table; `visit` returning false
    // stops the walk. withEnrollment false leaves PIZI and SIFRE unread (a list of cards,
    // states and names). False when the query failed.
    bool forEachPersonnel(const std::function<bool(const PersonelRecord &)> &visit, bool withEnrollment = true);
    // Adds one enrollment row (the personnel window's fetch). sifre is stored protected.
    bool insertPersonnel(const PersonelRecord &row);
    // Adds every row in one transaction with one prepared statement: all of them or,
    // when any fails, none.
    bool insertPersonnel(const QList<PersonelRecord> &rows);
    // S11
    bool deletePersonnel(const QString &krtNo);
    // S12: sets KRTNO, DURUM and AD of the rows whose KRTNO is oldKrtNo.
    bool updatePersonnel(const QString &oldKrtNo, const QString &krtNo, const QString &durum, const QString &ad);

    // S13: every ZIL row, in table order, read by column position.
    QList<ZilRecord> bellSchedule();
    // Writes SURE and the 72 slot values of the first row whose GUN is the given day;
    // false when there is no such row.
    bool storeBellDay(const ZilRecord &day);

    const SecretStore *secrets() const { return secrets_.get(); }

private:
    friend class ScopedTransaction;
    friend class PersonnelWriter;
    bool openConnection(const QString &path);
    bool createFile(const QString &path);
    bool createSchema();
    bool checkSchema();
    bool fail(const QString &message);
    bool failQuery(const class QSqlQuery &query);
    CihazRecord cihazFromQuery(const class QSqlQuery &query) const;
    PersonelRecord personelFromQuery(const class QSqlQuery &query, bool withEnrollment) const;
    QList<CihazRecord> readDevices(class QSqlQuery &query);
    void reprotectCihaz(int64_t id);
    QVariant protectedValue(const QString &plain) const;
    void bindDeviceFields(class QSqlQuery &q, const CihazFields &f) const;
    void bindPersonnel(class QSqlQuery &q, const PersonelRecord &r) const;

    QString dataDir_;
    QString keyPath_;
    QString connectionName_;
    QString lastError_;
    std::shared_ptr<const SecretStore> secrets_;
    QStringList zilColumns_; // the table's own column names, by position
    int zilGunPosition_ = 0;
    int transactionDepth_ = 0;
};

// Stores enrollments the way "Aynı Kayıtlar Yenilenecektir" promises: a row with the same
// KRTNO and FNUMBER (both Null counts as the same) is replaced instead of added, keeping
// its place and, when the new row brings no name, its AD. Every write goes into one
// transaction that only commit() keeps.
class PersonnelWriter {
public:
    // Begins; when that fails isActive() is false and db.lastError() says why.
    explicit PersonnelWriter(Database &db);
    bool isActive() const { return transaction_.isActive() && prepared_; }
    // False with db.lastError() set when the row could not be written; the transaction
    // then keeps nothing at all.
    bool replace(const PersonelRecord &row);
    bool commit();

private:
    Database &db_;
    ScopedTransaction transaction_;
    QSqlQuery find_;
    QSqlQuery update_;
    QSqlQuery insert_;
    QSqlQuery prune_;
    bool prepared_ = false;
    bool failed_ = false;
};

} // namespace talvor
