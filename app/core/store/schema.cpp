#include "schema.h"

#include "ayar.h"
#include "cihaz.h"
#include "connection.h"
#include "hareket.h"
#include "personel.h"
#include "talvor/database.h"
#include "talvor/fileio.h"
#include "talvor/records.h"
#include "talvor/systemerror.h"
#include "zil.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cerrno>
#include <fcntl.h>
#include <span>
#include <unistd.h>
#include <utility>

namespace talvor::store {

namespace {

constexpr Sql tables{"SELECT name FROM sqlite_master WHERE type = 'table'",
                     "SELECT table_name FROM information_schema.tables WHERE table_schema = current_schema()"};
constexpr Sql quickCheck{"PRAGMA quick_check"};
constexpr Sql tableColumns{"SELECT name FROM pragma_table_info(?)",
                           "SELECT column_name FROM information_schema.columns WHERE table_schema = "
                           "current_schema() AND table_name = lower(?) ORDER BY ordinal_position"};

// The server's schema carries its version, so a program never writes a layout it does not
// know. A file keeps its own checks (checkSchema) as it always did.
constexpr Sql createVersion{"CREATE TABLE SURUM (SURUM INTEGER NOT NULL)"};
constexpr Sql setVersion{"INSERT INTO SURUM (SURUM) VALUES (?)"};
constexpr Sql readVersion{"SELECT MAX(SURUM) FROM SURUM"};

// A statement and the values bound to it in order; none: run as it is.
struct Step {
    QString text;
    QVariantList values;
};

// Runs the steps in one transaction, all of them or none; a failure reads
// "<heading>: <the engine's reason>".
Result<> allOrNothing(Connection &c, const QString &heading, const QList<Step> &steps)
{
    const auto failed = [&](const QString &reason) { return QStringLiteral("%1: %2").arg(heading, reason); };
    ScopedTransaction transaction(c);
    if (!transaction.isActive())
        return Failure(failed(transaction.begun().error().message));
    QSqlQuery q(c.database());
    for (const Step &step : steps) {
        bool done = false;
        if (step.values.isEmpty()) {
            done = q.exec(step.text);
        } else if (q.prepare(step.text)) {
            for (const QVariant &value : step.values)
                q.addBindValue(value);
            done = q.exec();
        }
        if (!done)
            return c.failure(q.lastError(), failed(q.lastError().text()));
    }
    if (Result<> committed = transaction.commit(); !committed)
        return Failure(failed(committed.error().message));
    return Ok;
}

QList<Step> ledgerSteps(const Connection &c)
{
    QList<Step> steps;
    for (const Sql &statement : hareket::schema)
        steps.append({c.text(statement), {}});
    return steps;
}

Result<> createTables(Connection &c)
{
    QList<Step> steps;
    for (const QString &statement : {c.text(cihaz::create), c.text(personel::create), c.text(ayar::create),
                                     zil::createStatement(c.engine()), c.text(ayar::fixedRow)})
        steps.append({statement, {}});
    steps.append(ledgerSteps(c));
    if (c.engine() == Engine::Postgres) {
        steps.append({c.text(createVersion), {}});
        steps.append({c.text(setVersion), {serverSchemaVersion}});
    }
    // One ZIL row per day name with empty slots.
    const QString insert = zil::fixedRowStatement();
    for (const QString &day : zilDayNames()) {
        QVariantList row{day, QStringLiteral("00")};
        for (int n = 1; n <= zilSlotCount; ++n)
            row << QStringLiteral("__:__") << 0.0 << 0;
        steps.append({insert, row});
    }
    return allOrNothing(c, QStringLiteral("Veritabanı oluşturulamadı"), steps);
}

// The table's column names in order; none when it is missing or cannot be read.
QStringList columnsOf(Connection &c, const QString &table)
{
    QStringList names;
    QSqlQuery info(c.database());
    info.prepare(c.text(tableColumns));
    info.addBindValue(table);
    if (!info.exec())
        return names;
    while (info.next())
        names.append(info.value(0).toString());
    return names;
}

} // namespace

Result<QStringList> tableNames(Connection &c)
{
    QSqlQuery q(c.database());
    if (!q.exec(c.text(tables)))
        return c.failure(q);
    QStringList names;
    while (q.next())
        names.append(q.value(0).toString().toLower());
    return names;
}

namespace {

QString initHint()
{
    return QStringLiteral("Veritabanı şeması eksik (%1): önce \"talvor-cli --database ADRES init\" ile oluşturunuz.");
}

Result<> checkServerVersion(Connection &c)
{
    const Result<QStringList> names = tableNames(c);
    if (!names)
        return Failure(names.error());
    if (!names->contains(QStringLiteral("cihaz")))
        return Failure(initHint().arg(c.filePath()));
    if (!names->contains(QStringLiteral("surum")))
        return Failure(QStringLiteral("Veritabanındaki tablolar Talvor'un değil ya da sürümü bilinmiyor (%1): SURUM "
                                      "tablosu yok.")
                           .arg(c.filePath()));
    QSqlQuery q(c.database());
    if (!q.exec(c.text(readVersion)) || !q.next())
        return c.failure(q);
    bool ok = false;
    const int version = q.value(0).toInt(&ok);
    if (!ok || version < 1)
        return Failure(QStringLiteral("Veritabanının sürümü okunamadı (%1).").arg(c.filePath()));
    if (version > serverSchemaVersion)
        return Failure(QStringLiteral("Veritabanı bu programdan yeni bir Talvor sürümüyle oluşturulmuş (%1: sürüm %2, "
                                      "bu program %3): programı güncelleyiniz.")
                           .arg(c.filePath())
                           .arg(version)
                           .arg(serverSchemaVersion));
    return Ok;
}

} // namespace

Result<> createServerSchema(Connection &c)
{
    const Result<QStringList> names = tableNames(c);
    if (!names)
        return Failure(names.error());
    if (names->contains(QStringLiteral("cihaz")))
        return Ok; // made before: checkSchema says whether it is usable
    if (!names->isEmpty())
        return Failure(QStringLiteral("Veritabanı boş değil ve Talvor'un tabloları yok (%1): boş bir veritabanı "
                                      "veriniz.")
                           .arg(c.filePath()));
    return createTables(c);
}

Result<> createFile(Connection &c, const QString &path)
{
    const QString tmp = path + QStringLiteral(".yeni");
    QFile::remove(tmp);
    // Made here, for the owner only, so SQLite takes it over instead of creating it
    // readable by everyone; its journals copy this mode.
    const int fd = ::open(QFile::encodeName(tmp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, privateFileMode);
    if (fd < 0) {
        const int err = errno;
        return Failure(QStringLiteral("Veritabanı dosyası oluşturulamadı (%1): %2").arg(path, systemErrorText(err)),
                       err);
    }
    ::close(fd);
    if (Result<> opened = c.open(tmp); !opened) {
        QFile::remove(tmp);
        return opened;
    }
    const Result<> made = createTables(c);
    c.close();
    if (!made) {
        QFile::remove(tmp);
        return made;
    }
    if (Result<> placed = linkIntoPlace(QFile::encodeName(tmp), QFile::encodeName(path)); !placed)
        return Failure(QStringLiteral("Veritabanı dosyası oluşturulamadı (%1): %2")
                           .arg(path, systemErrorText(placed.error().code)),
                       placed.error().code);
    return Ok;
}

Result<ZilLayout> checkSchema(Connection &c)
{
    const QString path = c.filePath();
    QSqlQuery q(c.database());
    // The first real read: a file that is not SQLite fails here, not at open. A file that
    // another program holds locked is healthy and must not be reported as damaged.
    const QString damaged =
        QStringLiteral("Veritabanı dosyası okunamadı: %1 bir veritabanı değil ya da bozuk.").arg(path);
    if (c.engine() == Engine::Postgres) {
        if (Result<> version = checkServerVersion(c); !version)
            return Failure(version.error());
    } else {
        if (!q.exec(c.text(tables)))
            return c.failure(q.lastError(), damaged);
        // A damaged page would otherwise surface later as an empty list or a failed write.
        QSqlQuery check(c.database());
        if (!check.exec(c.text(quickCheck)))
            return c.failure(check.lastError(), damaged);
        if (!check.next() || check.value(0).toString() != QLatin1String("ok"))
            return Failure(damaged);
        check.finish();
    }

    const std::pair<QString, std::span<const char *const>> required[] = {
        {QStringLiteral("CIHAZ"), cihaz::columns},
        {QStringLiteral("PERSONEL"), personel::columns},
        {QStringLiteral("AYAR"), ayar::columns},
    };
    for (const auto &[table, columns] : required) {
        const QStringList present = columnsOf(c, table);
        if (present.isEmpty())
            return Failure(QStringLiteral("Veritabanı dosyası eksik: %1 tablosu yok (%2).").arg(table, path));
        for (const char *column : columns) {
            if (!present.contains(QLatin1String(column), Qt::CaseInsensitive))
                return Failure(QStringLiteral("Veritabanı dosyası eksik: %1 tablosunda %2 sütunu yok (%3).")
                                   .arg(table, QLatin1String(column), path));
        }
    }
    ZilLayout zil;
    zil.columns = columnsOf(c, QStringLiteral("ZIL"));
    if (zil.columns.isEmpty())
        return Failure(QStringLiteral("Veritabanı dosyası eksik: ZIL tablosu yok (%1).").arg(path));
    // The bell window works by position: GUN at 0 or 2, SURE at 1, then 72 slot columns.
    const auto is = [&](int pos, const char *name) {
        return zil.columns.value(pos).compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    };
    if (zil.columns.size() < zilColumnCount || !is(zilSurePosition, "SURE") || !(is(0, "GUN") || is(2, "GUN")))
        return Failure(
            QStringLiteral("Veritabanı dosyası bozuk: ZIL tablosunun sütunları beklenen sırada değil (%1).").arg(path));
    zil.gunPosition = is(0, "GUN") ? 0 : 2;
    return zil;
}

namespace {

// A value still in the clear is protected the next time its row is written. A status
// write touches DURUM only, so the terminals' rows are brought up to date here instead.
Result<> protectPasswords(Connection &c)
{
    const auto failed = [](const QString &reason) {
        return QStringLiteral("Kayıtlı cihaz parolaları korunamadı: %1").arg(reason);
    };
    QSqlQuery s(c.database());
    s.setForwardOnly(true);
    if (!s.exec(c.text(cihaz::passwords)))
        return c.failure(s.lastError(), failed(s.lastError().text()));
    QList<std::pair<qint64, QString>> plain;
    while (s.next()) {
        const QString stored = toText(s.value(1));
        if (!stored.isEmpty() && !SecretStore::isProtected(stored))
            plain.append({s.value(0).toLongLong(), stored});
    }
    s.finish();
    if (plain.isEmpty())
        return Ok;
    ScopedTransaction transaction(c);
    if (!transaction.isActive())
        return Failure(failed(transaction.begun().error().message));
    QSqlQuery u(c.database());
    if (!u.prepare(c.text(cihaz::setPassword)))
        return c.failure(u.lastError(), failed(u.lastError().text()));
    for (const auto &[id, stored] : plain) {
        u.addBindValue(c.secrets().protect(stored));
        u.addBindValue(id);
        if (!u.exec())
            return c.failure(u.lastError(), failed(u.lastError().text()));
    }
    if (Result<> committed = transaction.commit(); !committed)
        return Failure(failed(committed.error().message));
    return Ok;
}

// The punch ledger came after the first files: a file without it gets it, all or nothing.
Result<> addLedger(Connection &c)
{
    if (!columnsOf(c, QStringLiteral("HAREKET")).isEmpty() && !columnsOf(c, QStringLiteral("HAREKETIZ")).isEmpty())
        return Ok;
    return allOrNothing(c, QStringLiteral("Veritabanı güncellenemedi"), ledgerSteps(c));
}

} // namespace

Result<> upgrade(Connection &c)
{
    if (Result<> ledger = addLedger(c); !ledger)
        return ledger;
    return protectPasswords(c);
}

} // namespace talvor::store
