/*
 * Copies a database file into an empty server database as one step. migrateToServer() reads the
 * file inside one transaction and writes inside another on the server: it creates the schema,
 * clears the fixed rows, then lets Copy move the tables that tables() describes, in that order.
 * Each table's row counts are compared before the next one starts. The server's transaction is
 * committed only after the last table, and each refusal returns before that.
 */
#include "talvor/migration.h"

#include "store/connection.h"
#include "store/schema.h"
#include "talvor/database.h"
#include "talvor/records.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <functional>

namespace talvor {

namespace {

using store::Connection;
using store::Engine;
using store::Sql;

constexpr Sql fileTables{"SELECT name FROM sqlite_master WHERE type = 'table'"};
// The identity columns the copy gave explicit values: the next row goes past them.
constexpr Sql moveSequence{"", "SELECT setval(pg_get_serial_sequence('%1', 'id'), COALESCE(MAX(ID), 0) + 1, false) "
                               "FROM %1"};
// init's fixed rows go; the file's rows take their place, in the file's order.
constexpr Sql dropFixedRows{"", "TRUNCATE ZIL, AYAR RESTART IDENTITY"};
constexpr Sql countRows{"SELECT COUNT(*) FROM %1"};

// One table: what is read from the file in its order, and the server's columns it goes to.
struct Table {
    const char *name;
    QStringList sourceColumns; // empty: every column of the file's table, by position
    QStringList targetColumns;
    // Goes into ORDER BY as it stands. rowid gives the file's own row order where a table is not
    // read by an ID column.
    const char *order;
    // An index into the column lists, counted from 0: SIFRE is 8 in CIHAZ and 4 in PERSONEL. A
    // column added in front of it moves this number too.
    int sifreColumn = -1; // protected on the way when still in the clear
    // The table's ID values are copied as they are, so the server's sequence has to be moved past
    // them afterwards.
    bool identity = false;
};

QStringList split(const char *columns) { return QString::fromLatin1(columns).split(QLatin1Char(' ')); }

// The order has to match zilPositions() entry by entry, since values are bound by place and not by
// name.
QStringList zilColumns()
{
    QStringList names = {QStringLiteral("GUN"), QStringLiteral("SURE"), QStringLiteral("YEDEK")};
    for (const char *prefix : {"SAAT", "DAKIKA", "TUR"}) {
        // The numbered columns go kind by kind: all of SAAT, then all of DAKIKA, then all of TUR.
        for (int n = 1; n <= zilSlotCount; ++n)
            names << QLatin1String(prefix) + QString::number(n);
    }
    return names;
}

QList<Table> tables()
{
    const QStringList cihaz = split("ID CIHAZNO CIHAZAD BAGTUR COMNO BAUDRATE IP PORT SIFRE VERIYOLU GOSTER DURUM");
    const QStringList personel = split("KRTNO AD DURUM PIZI SIFRE FNUMBER PRVL");
    const QStringList ayar = split("SERI SIL");
    const QStringList hareket = split("ID CIHAZID CIHAZNO KRTNO DOGRULAMA YIL AY GUN SAAT DAKIKA SIRA ALINDI");
    const QStringList hareketiz =
        split("CIHAZID ALINAN OZET BASID YAZILAN ASAMA DOSYA DOSYABOY YEDEK YEDEKBOY ILKSIRA SONSIRA");
    return {
        {"CIHAZ", cihaz, cihaz, "ID", 8, true},
        {"PERSONEL", personel, personel, "rowid", 4},
        {"AYAR", ayar, ayar, "rowid"},
        {"ZIL", {}, zilColumns(), "rowid"},
        {"HAREKET", hareket, hareket, "ID", -1, true},
        {"HAREKETIZ", hareketiz, hareketiz, "CIHAZID"},
    };
}

// The file's ZIL by position, as the bell window reads it; GUN goes first on the server.
QList<int> zilPositions(int gunPosition)
{
    // For GUN, SURE and YEDEK in turn. With gunPosition 0 they are read from 0, zilSurePosition
    // and 2; with gunPosition 2 from 2, zilSurePosition and 0, so YEDEK gets the place GUN leaves
    // free. From 3 on both layouts are read alike.
    QList<int> positions = {gunPosition, zilSurePosition, gunPosition == 0 ? 2 : 0};
    for (int p = 3; p < zilColumnCount; ++p)
        positions << p;
    return positions;
}

// Moves one table at a time between two open connections. It holds references only, so the
// connections and the secret store have to outlive it, and it leaves beginning and committing to
// its caller.
class Copy {
public:
    Copy(Connection &from, Connection &to, const SecretStore &secrets, int zilGunPosition)
        : from_(from),
          to_(to),
          secrets_(secrets),
          zilGunPosition_(zilGunPosition)
    {}

    // The rows written.
    Result<qint64> table(const Table &t)
    {
        QStringList marks;
        for (qsizetype i = 0; i < t.targetColumns.size(); ++i)
            marks << QStringLiteral("?");
        QSqlQuery insert(to_.database());
        // Prepared once and executed for each row. Table and column names are put into the text
        // because placeholders can stand for values only; they come from the fixed lists above.
        if (!insert.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(QLatin1String(t.name), t.targetColumns.join(QStringLiteral(", ")),
                                     marks.join(QStringLiteral(", ")))))
            return to_.failure(insert);
        const bool byPosition = t.sourceColumns.isEmpty();
        const QList<int> positions = byPosition ? zilPositions(zilGunPosition_) : QList<int>();

        QSqlQuery read(from_.database());
        // Rows are visited once and in order, so the query need not keep those already read; a
        // long ledger would otherwise pile up in memory.
        read.setForwardOnly(true);
        const QString columns = byPosition ? QStringLiteral("*") : t.sourceColumns.join(QStringLiteral(", "));
        if (!read.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                           .arg(columns, QLatin1String(t.name), QLatin1String(t.order))))
            return from_.failure(read);
        qint64 written = 0;
        while (read.next()) {
            for (qsizetype i = 0; i < t.targetColumns.size(); ++i) {
                QVariant value = read.value(byPosition ? positions.at(i) : int(i));
                // Null and empty values stay as they are, so "no password" is still told apart
                // from a protected one. A value already protected is passed on unchanged, since
                // protecting it twice would hide the first result inside the second.
                if (i == t.sifreColumn && !value.isNull()) {
                    const QString stored = toText(value);
                    if (!stored.isEmpty() && !SecretStore::isProtected(stored))
                        value = secrets_.protect(stored);
                }
                // Values are bound by position, so this has to run once for each target column, in
                // order, nulls included. After exec() the next row starts again at the first
                // placeholder.
                insert.addBindValue(value);
            }
            if (!insert.exec())
                return to_.failure(insert);
            ++written;
        }
        // next() returns false at the end and on an error alike; without this check a read that
        // broke off would pass for a shorter table.
        if (read.lastError().isValid())
            return from_.failure(read);
        // If the largest copied ID is 41, the sequence is set to 42 and the next row gets 42; an
        // empty table starts at 1. Left alone, the sequence would hand out IDs the copy has
        // already used.
        if (t.identity) {
            QSqlQuery q(to_.database());
            if (!q.exec(to_.text(moveSequence).arg(QLatin1String(t.name))))
                return to_.failure(q);
        }
        return written;
    }

private:
    Connection &from_;
    Connection &to_;
    const SecretStore &secrets_;
    int zilGunPosition_;
};

Result<qint64> count(Connection &c, const char *table)
{
    QSqlQuery q(c.database());
    if (!q.exec(c.text(countRows).arg(QLatin1String(table))) || !q.next())
        return c.failure(q);
    return q.value(0).toLongLong();
}

Result<QStringList> fileTableNames(Connection &c)
{
    QSqlQuery q(c.database());
    if (!q.exec(c.text(fileTables)))
        return c.failure(q);
    QStringList names;
    // SQLite treats table names without regard to case, so they are raised to the upper case that
    // tables() uses before they are looked up.
    while (q.next())
        names << q.value(0).toString().toUpper();
    return names;
}

} // namespace

Result<QList<MigratedTable>> migrateToServer(const QString &filePath, const ServerAddress &to, const QString &keyPath)
{
    // Wraps a reason in the sentence that nothing was changed. That holds only for returns before
    // the commit has succeeded, so nothing after it may use this.
    const auto refused = [](const QString &reason) {
        return Failure(QStringLiteral("Veritabanı taşınamadı, hiçbir şey değiştirilmedi: %1").arg(reason));
    };
    const QFileInfo info(filePath);
    if (!info.isFile())
        return refused(QStringLiteral("%1 bir veritabanı dosyası değil ya da yok.").arg(filePath));

    // Opened before either database, because Copy needs the key for passwords still in the clear.
    const Result<std::shared_ptr<const SecretStore>> key = SecretStore::open(keyPath);
    if (!key)
        return refused(key.error().message);
    const std::shared_ptr<const SecretStore> secrets = *key;

    Connection from(filePath);
    if (Result<> opened = from.open(filePath, true); !opened)
        return refused(opened.error().message);
    const Result<store::ZilLayout> layout = store::checkSchema(from);
    if (!layout)
        return refused(layout.error().message);
    // One snapshot of the file: a transfer writing meanwhile is either all in or not at all.
    ScopedTransaction reading(from);
    if (!reading.isActive())
        return refused(reading.begun().error().message);
    const Result<QStringList> present = fileTableNames(from);
    if (!present)
        return refused(present.error().message);

    Connection server(to.label());
    if (Result<> opened = server.openServer(to); !opened)
        return refused(opened.error().message);
    server.setSecrets(secrets);
    ScopedTransaction writing(server);
    if (!writing.isActive())
        return refused(writing.begun().error().message);
    // Has to run before the schema is created, or the tables made here would count as already
    // present.
    const Result<QStringList> existing = store::tableNames(server);
    if (!existing)
        return refused(existing.error().message);
    if (!existing->isEmpty())
        return refused(QStringLiteral("hedef veritabanı boş değil (%1: %2 tablo var); taşıma yalnız boş bir "
                                      "veritabanına yapılır.")
                           .arg(to.label())
                           .arg(existing->size()));
    if (Result<> made = store::createServerSchema(server); !made)
        return refused(made.error().message);
    {
        // Has to come before the copy: fixed rows left in place would stand beside the file's rows
        // and make the server's count too high.
        QSqlQuery q(server.database());
        if (!q.exec(server.text(dropFixedRows)))
            return refused(server.failure(q).error.message);
    }

    QList<MigratedTable> done;
    Copy copy(from, server, *secrets, layout->gunPosition);
    for (const Table &t : tables()) {
        const QString name = QLatin1String(t.name);
        const auto failed = [&](const QString &reason) {
            return refused(QStringLiteral("%1 tablosu: %2").arg(name, reason));
        };
        // The ledger came after the first files: an older file has none to copy.
        if (!present->contains(name))
            continue;
        const Result<qint64> written = copy.table(t);
        if (!written)
            return failed(written.error().message);
        const Result<qint64> inFile = count(from, t.name);
        if (!inFile)
            return failed(inFile.error().message);
        const Result<qint64> onServer = count(server, t.name);
        if (!onServer)
            return failed(onServer.error().message);
        // The file's count comes from the same snapshot as the rows read, so the three numbers can
        // be compared. With 120 rows in the file, 120 written and 121 on the server, the whole
        // migration is refused.
        if (*inFile != *written || *onServer != *inFile)
            return failed(
                QStringLiteral("dosyada %1 satır var, sunucuya %2 satır yazıldı.").arg(*inFile).arg(*onServer));
        done.append({name, *onServer});
    }
    if (Result<> committed = writing.commit(); !committed)
        return refused(committed.error().message);
    // The file was only read, so a rollback is enough to end its snapshot.
    reading.rollback();
    return done;
}

} // namespace talvor
