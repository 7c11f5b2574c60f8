#include "talvor/systemerror.h"
#include "talvor/database.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

#include "talvor/datadirectory.h"
#include "talvor/fileio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace talvor {

namespace {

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

QString inUseMessage(const QString &path)
{
    return QStringLiteral("Veritabanı dosyası başka bir program tarafından kullanılıyor: %1. %2 saniye beklendi; "
                          "o program işini bitirdikten sonra yeniden deneyiniz.")
        .arg(path)
        .arg(busyTimeoutMs / 1000);
}

const QStringList cihazColumns = {
    QStringLiteral("ID"),    QStringLiteral("CIHAZNO"),  QStringLiteral("CIHAZAD"), QStringLiteral("BAGTUR"),
    QStringLiteral("COMNO"), QStringLiteral("BAUDRATE"), QStringLiteral("IP"),      QStringLiteral("PORT"),
    QStringLiteral("SIFRE"), QStringLiteral("VERIYOLU"), QStringLiteral("GOSTER"),  QStringLiteral("DURUM"),
};
const QStringList personelColumns = {
    QStringLiteral("KRTNO"), QStringLiteral("AD"),      QStringLiteral("DURUM"), QStringLiteral("PIZI"),
    QStringLiteral("SIFRE"), QStringLiteral("FNUMBER"), QStringLiteral("PRVL"),
};
const QStringList ayarColumns = {QStringLiteral("SERI"), QStringLiteral("SIL")};

QString quoteIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QStringList schemaStatements()
{
    QStringList zil = {QStringLiteral("GUN TEXT"), QStringLiteral("SURE TEXT"), QStringLiteral("YEDEK TEXT")};
    for (int n = 1; n <= zilSlotCount; ++n)
        zil << QStringLiteral("SAAT%1 TEXT").arg(n);
    for (int n = 1; n <= zilSlotCount; ++n)
        zil << QStringLiteral("DAKIKA%1 REAL").arg(n);
    for (int n = 1; n <= zilSlotCount; ++n)
        zil << QStringLiteral("TUR%1 INTEGER").arg(n);
    return {
        // AUTOINCREMENT: IDs are never reused, so table order is insertion order.
        QStringLiteral("CREATE TABLE CIHAZ (ID INTEGER PRIMARY KEY AUTOINCREMENT, CIHAZNO INTEGER, "
                       "CIHAZAD TEXT, BAGTUR TEXT, COMNO TEXT, BAUDRATE TEXT, IP TEXT, PORT INTEGER, "
                       "SIFRE TEXT, VERIYOLU TEXT, GOSTER TEXT, DURUM VARCHAR(255))"),
        QStringLiteral("CREATE TABLE PERSONEL (KRTNO TEXT, AD TEXT, DURUM TEXT, PIZI TEXT, SIFRE TEXT, "
                       "FNUMBER TEXT, PRVL TEXT)"),
        QStringLiteral("CREATE TABLE AYAR (SERI INTEGER, SIL INTEGER)"),
        QStringLiteral("CREATE TABLE ZIL (%1)").arg(zil.join(QStringLiteral(", "))),
        QStringLiteral("INSERT INTO AYAR (SERI, SIL) VALUES (0, 0)"),
    };
}

// Binds an entry field's text for a number column: empty is Null, the rest is left to
// the column's numeric affinity.
QVariant numberField(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QVariant(QMetaType(QMetaType::QString));
    return trimmed;
}

QVariant nullableText(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant(QMetaType(QMetaType::QString));
}

} // namespace

ScopedTransaction::ScopedTransaction(Database &db)
    : db_(db)
{
    QSqlDatabase c = db_.connection();
    const int depth = db_.transactionDepth_;
    bool begun = false;
    QString text;
    if (depth == 0) {
        begun = c.transaction();
        text = c.lastError().text();
    } else {
        QSqlQuery q(c);
        begun = q.exec(QStringLiteral("SAVEPOINT talvor_%1").arg(depth));
        text = q.lastError().text();
    }
    if (!begun) {
        const QSqlError error = depth == 0 ? c.lastError() : QSqlError();
        db_.fail(isLocked(error) ? inUseMessage(db_.filePath())
                                 : QStringLiteral("Veritabanı işlemi başlatılamadı: %1").arg(text));
        return;
    }
    active_ = true;
    level_ = ++db_.transactionDepth_;
}

ScopedTransaction::~ScopedTransaction()
{
    if (active_)
        finish(false);
}

bool ScopedTransaction::commit()
{
    db_.lastError_.clear();
    if (!active_)
        return db_.fail(QStringLiteral("Veritabanı işlemi başlatılmadan kaydedilemez."));
    return finish(true);
}

void ScopedTransaction::rollback()
{
    if (active_)
        finish(false);
}

bool ScopedTransaction::finish(bool commit)
{
    active_ = false;
    --db_.transactionDepth_;
    QSqlDatabase c = db_.connection();
    if (level_ == 1) {
        if (!commit) {
            c.rollback();
            return true;
        }
        if (c.commit())
            return true;
        const QSqlError error = c.lastError();
        // A failed commit leaves the transaction open, and every later write would be
        // lost with it when the connection closes.
        c.rollback();
        return db_.fail(isLocked(error)
                            ? inUseMessage(db_.filePath())
                            : QStringLiteral("Veritabanı değişiklikleri kaydedilemedi: %1").arg(error.text()));
    }
    const QString name = QStringLiteral("talvor_%1").arg(level_ - 1);
    QSqlQuery q(c);
    if (commit) {
        if (q.exec(QStringLiteral("RELEASE ") + name))
            return true;
        const QString text = q.lastError().text();
        q.exec(QStringLiteral("ROLLBACK TO ") + name);
        q.exec(QStringLiteral("RELEASE ") + name);
        return db_.fail(QStringLiteral("Veritabanı değişiklikleri kaydedilemedi: %1").arg(text));
    }
    // Undoes this scope's writes only; the outer transaction goes on.
    q.exec(QStringLiteral("ROLLBACK TO ") + name);
    q.exec(QStringLiteral("RELEASE ") + name);
    return true;
}

Database::Database(const QString &dataDir, const QString &keyPath)
    : dataDir_(QDir(dataDir).absolutePath()),
      keyPath_(keyPath),
      connectionName_(QStringLiteral("talvor-%1").arg(++connectionCounter))
{}

Database::~Database() { close(); }

QString Database::filePath() const { return QDir(dataDir_).filePath(QString::fromLatin1(databaseFileName)); }

QSqlDatabase Database::connection() const { return QSqlDatabase::database(connectionName_, false); }

bool Database::isOpen() const { return QSqlDatabase::contains(connectionName_) && connection().isOpen(); }

void Database::close()
{
    if (!QSqlDatabase::contains(connectionName_))
        return;
    {
        QSqlDatabase db = connection();
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName_);
}

bool Database::fail(const QString &message)
{
    lastError_ = message;
    return false;
}

bool Database::failQuery(const QSqlQuery &query)
{
    if (isLocked(query.lastError()))
        return fail(inUseMessage(filePath()));
    return fail(QStringLiteral("Veritabanı işlemi başarısız: %1").arg(query.lastError().text()));
}

bool Database::openConnection(const QString &path)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
    if (db.open())
        return true;
    const QString text = db.lastError().text();
    db = QSqlDatabase();
    close();
    return fail(QStringLiteral("Veritabanı dosyası açılamadı (%1): %2").arg(path, text));
}

// Builds the new file under a temporary name and links it into place, so an interrupted
// start never leaves a half-made Database.db behind, and one made meanwhile is kept.
bool Database::createFile(const QString &path)
{
    const QString tmp = path + QStringLiteral(".yeni");
    QFile::remove(tmp);
    // Made here, for the owner only, so SQLite takes it over instead of creating it
    // readable by everyone; its journals copy this mode.
    const int fd = ::open(QFile::encodeName(tmp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, privateFileMode);
    if (fd < 0)
        return fail(QStringLiteral("Veritabanı dosyası oluşturulamadı (%1): %2").arg(path, systemErrorText(errno)));
    ::close(fd);
    if (!openConnection(tmp)) {
        QFile::remove(tmp);
        return false;
    }
    const bool made = createSchema();
    close();
    if (!made) {
        QFile::remove(tmp);
        return false;
    }
    int err = 0;
    if (!linkIntoPlace(QFile::encodeName(tmp), QFile::encodeName(path), &err))
        return fail(QStringLiteral("Veritabanı dosyası oluşturulamadı (%1): %2").arg(path, systemErrorText(err)));
    return true;
}

bool Database::open()
{
    close();
    lastError_.clear();
    const QString path = filePath();
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        return fail(QStringLiteral("Veritabanı dosyası açılamadı: %1 bir dosya değil.").arg(path));
    if (info.exists() && !info.isWritable())
        return fail(QStringLiteral("Veritabanı dosyasına yazılamıyor: %1").arg(path));

    QString keyError;
    secrets_ = SecretStore::open(keyPath_, &keyError);
    if (!secrets_)
        return fail(keyError);

    QString dirError;
    if (!makeDataDirectory(dataDir_, &dirError))
        return fail(dirError);
    if (!info.exists() && !createFile(path))
        return false;
    if (!openConnection(path))
        return false;
    if (!checkSchema()) {
        const QString message = lastError_;
        close();
        return fail(message);
    }
    return true;
}

bool Database::createSchema()
{
    ScopedTransaction transaction(*this);
    if (!transaction.isActive())
        return fail(QStringLiteral("Veritabanı oluşturulamadı: %1").arg(lastError_));
    QSqlQuery q(connection());
    for (const QString &statement : schemaStatements()) {
        if (!q.exec(statement)) {
            return fail(QStringLiteral("Veritabanı oluşturulamadı: %1").arg(q.lastError().text()));
        }
    }
    // One ZIL row per day name with empty slots.
    QStringList columns = {QStringLiteral("GUN"), QStringLiteral("SURE")};
    QStringList marks = {QStringLiteral("?"), QStringLiteral("?")};
    for (int n = 1; n <= zilSlotCount; ++n) {
        columns << QStringLiteral("SAAT%1").arg(n) << QStringLiteral("DAKIKA%1").arg(n)
                << QStringLiteral("TUR%1").arg(n);
        marks << QStringLiteral("?") << QStringLiteral("?") << QStringLiteral("?");
    }
    const QString insert = QStringLiteral("INSERT INTO ZIL (%1) VALUES (%2)")
                               .arg(columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    for (const QString &day : zilDayNames()) {
        q.prepare(insert);
        q.addBindValue(day);
        q.addBindValue(QStringLiteral("00"));
        for (int n = 1; n <= zilSlotCount; ++n) {
            q.addBindValue(QStringLiteral("__:__"));
            q.addBindValue(0.0);
            q.addBindValue(0);
        }
        if (!q.exec()) {
            return fail(QStringLiteral("Veritabanı oluşturulamadı: %1").arg(q.lastError().text()));
        }
    }
    if (!transaction.commit())
        return fail(QStringLiteral("Veritabanı oluşturulamadı: %1").arg(lastError_));
    return true;
}

bool Database::checkSchema()
{
    QSqlQuery q(connection());
    // The first real read: a file that is not SQLite fails here, not at open. A file that
    // another program holds locked is healthy and must not be reported as damaged.
    const QString damaged =
        QStringLiteral("Veritabanı dosyası okunamadı: %1 bir veritabanı değil ya da bozuk.").arg(filePath());
    if (!q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")))
        return fail(isLocked(q.lastError()) ? inUseMessage(filePath()) : damaged);
    // A damaged page would otherwise surface later as an empty list or a failed write.
    QSqlQuery check(connection());
    if (!check.exec(QStringLiteral("PRAGMA quick_check")))
        return fail(isLocked(check.lastError()) ? inUseMessage(filePath()) : damaged);
    if (!check.next() || check.value(0).toString() != QLatin1String("ok"))
        return fail(damaged);
    check.finish();
    auto tableColumns = [&](const QString &table, QStringList *out) {
        out->clear();
        QSqlQuery info(connection());
        if (!info.exec(QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdentifier(table))))
            return false;
        while (info.next())
            out->append(info.value(1).toString());
        return !out->isEmpty();
    };
    const std::pair<QString, const QStringList *> required[] = {
        {QStringLiteral("CIHAZ"), &cihazColumns},
        {QStringLiteral("PERSONEL"), &personelColumns},
        {QStringLiteral("AYAR"), &ayarColumns},
    };
    QStringList present;
    for (const auto &[table, columns] : required) {
        if (!tableColumns(table, &present))
            return fail(QStringLiteral("Veritabanı dosyası eksik: %1 tablosu yok (%2).").arg(table, filePath()));
        for (const QString &column : *columns) {
            if (!present.contains(column, Qt::CaseInsensitive))
                return fail(QStringLiteral("Veritabanı dosyası eksik: %1 tablosunda %2 sütunu yok (%3).")
                                .arg(table, column, filePath()));
        }
    }
    if (!tableColumns(QStringLiteral("ZIL"), &zilColumns_))
        return fail(QStringLiteral("Veritabanı dosyası eksik: ZIL tablosu yok (%1).").arg(filePath()));
    // The bell window works by position: GUN at 0 or 2, SURE at 1, then 72 slot columns.
    const auto is = [&](int pos, const char *name) {
        return zilColumns_.value(pos).compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    };
    if (zilColumns_.size() < zilColumnCount || !is(zilSurePosition, "SURE") || !(is(0, "GUN") || is(2, "GUN")))
        return fail(QStringLiteral("Veritabanı dosyası bozuk: ZIL tablosunun sütunları beklenen sırada değil (%1).")
                        .arg(filePath()));
    zilGunPosition_ = is(0, "GUN") ? 0 : 2;
    return true;
}

QVariant Database::protectedValue(const QString &plain) const
{
    if (plain.isEmpty())
        return QVariant(QMetaType(QMetaType::QString));
    return secrets_->protect(plain);
}

CihazRecord Database::cihazFromQuery(const QSqlQuery &q) const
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
    const RevealedValue secret = secrets_->reveal(toText(q.value(QStringLiteral("SIFRE"))));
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

QList<CihazRecord> Database::readDevices(QSqlQuery &q)
{
    QList<CihazRecord> rows;
    if (!q.isActive()) {
        failQuery(q);
        return rows;
    }
    while (q.next())
        rows.append(cihazFromQuery(q));
    return rows;
}

QList<CihazRecord> Database::listedDevices()
{
    lastError_.clear();
    QSqlQuery q(connection());
    q.setForwardOnly(true);
    q.exec(QStringLiteral("SELECT * FROM CIHAZ WHERE GOSTER = '1' ORDER BY ID"));
    return readDevices(q);
}

QList<CihazRecord> Database::allDevices(bool orderByName)
{
    lastError_.clear();
    QSqlQuery q(connection());
    q.setForwardOnly(true);
    q.exec(QStringLiteral("SELECT * FROM CIHAZ ORDER BY ID"));
    QList<CihazRecord> rows = readDevices(q);
    if (orderByName) {
        // SQLite compares bytes, which puts Ç, İ, Ö, Ş and Ü after Z; operators expect the
        // Turkish alphabet. Stable, so rows of one name keep table order.
        QCollator collator(QLocale(QLocale::Turkish, QLocale::Turkey));
        std::stable_sort(rows.begin(), rows.end(), [&](const CihazRecord &a, const CihazRecord &b) {
            return collator.compare(a.cihazAd, b.cihazAd) < 0;
        });
    }
    return rows;
}

std::optional<CihazRecord> Database::deviceByName(const QString &name)
{
    lastError_.clear();
    QSqlQuery q(connection());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT * FROM CIHAZ WHERE CIHAZAD = ? ORDER BY ID LIMIT 1"));
    q.addBindValue(name);
    q.exec();
    const QList<CihazRecord> rows = readDevices(q);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

QList<CihazRecord> Database::nameClashes(const QString &newName, const QString &currentName)
{
    lastError_.clear();
    QSqlQuery q(connection());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT * FROM CIHAZ WHERE CIHAZAD = ? AND CIHAZAD <> ? ORDER BY ID"));
    q.addBindValue(newName);
    q.addBindValue(currentName);
    q.exec();
    return readDevices(q);
}

// The ten columns that S4 and S6 set, in the order both statements name them.
void Database::bindDeviceFields(QSqlQuery &q, const CihazFields &f) const
{
    q.addBindValue(numberField(f.cihazNo));
    q.addBindValue(f.cihazAd);
    q.addBindValue(f.bagTur);
    q.addBindValue(f.comNo);
    q.addBindValue(f.baudRate);
    q.addBindValue(f.ip);
    q.addBindValue(numberField(f.port));
    q.addBindValue(protectedValue(f.sifre));
    q.addBindValue(f.veriYolu);
    q.addBindValue(f.goster);
}

std::optional<int64_t> Database::insertDevice(const CihazFields &f)
{
    lastError_.clear();
    QSqlQuery q(connection());
    q.prepare(QStringLiteral("INSERT INTO CIHAZ (CIHAZNO, CIHAZAD, BAGTUR, COMNO, BAUDRATE, IP, PORT, "
                             "SIFRE, VERIYOLU, GOSTER) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    bindDeviceFields(q, f);
    if (!q.exec()) {
        failQuery(q);
        return std::nullopt;
    }
    return q.lastInsertId().toLongLong();
}

bool Database::updateDevice(int64_t id, const CihazFields &f)
{
    lastError_.clear();
    QSqlQuery q(connection());
    q.prepare(QStringLiteral("UPDATE CIHAZ SET CIHAZNO = ?, CIHAZAD = ?, BAGTUR = ?, COMNO = ?, BAUDRATE = ?, "
                             "IP = ?, PORT = ?, SIFRE = ?, VERIYOLU = ?, GOSTER = ? WHERE ID = ?"));
    bindDeviceFields(q, f);
    q.addBindValue(qint64(id));
    if (!q.exec())
        return failQuery(q);
    // The row may have gone meanwhile (another program): an edit stored nowhere is no success.
    if (q.numRowsAffected() == 0)
        return fail(QStringLiteral("Cihaz kaydı bulunamadı; başka bir yerden silinmiş olabilir."));
    return true;
}

bool Database::deleteDevice(int64_t id)
{
    lastError_.clear();
    QSqlQuery q(connection());
    q.prepare(QStringLiteral("DELETE FROM CIHAZ WHERE ID = ?"));
    q.addBindValue(qint64(id));
    return q.exec() || failQuery(q);
}

void Database::reprotectCihaz(int64_t id)
{
    QSqlQuery q(connection());
    q.prepare(QStringLiteral("SELECT SIFRE FROM CIHAZ WHERE ID = ?"));
    q.addBindValue(qint64(id));
    if (!q.exec() || !q.next())
        return;
    const QString stored = toText(q.value(0));
    if (stored.isEmpty() || SecretStore::isProtected(stored))
        return;
    QSqlQuery u(connection());
    u.prepare(QStringLiteral("UPDATE CIHAZ SET SIFRE = ? WHERE ID = ?"));
    u.addBindValue(secrets_->protect(stored));
    u.addBindValue(qint64(id));
    u.exec();
}

bool Database::setDeviceStatus(int64_t id, const QString &durum)
{
    lastError_.clear();
    QSqlQuery q(connection());
    q.prepare(QStringLiteral("UPDATE CIHAZ SET DURUM = ? WHERE ID = ?"));
    q.addBindValue(durum);
    q.addBindValue(qint64(id));
    if (!q.exec())
        return failQuery(q);
    // The row is being written: a legacy plain password is protected now.
    reprotectCihaz(id);
    return true;
}

AyarRecord Database::settings()
{
    lastError_.clear();
    AyarRecord r;
    QSqlQuery q(connection());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT * FROM AYAR"))) {
        failQuery(q);
        return r;
    }
    if (q.next()) {
        r.present = true;
        r.seri = toInt32(q.value(QStringLiteral("SERI"))) == 1;
        r.sil = toInt32(q.value(QStringLiteral("SIL"))) == 1;
    }
    return r;
}

bool Database::storeSettings(bool seri, bool sil)
{
    lastError_.clear();
    QSqlQuery q(connection());
    q.prepare(QStringLiteral("UPDATE AYAR SET SERI = ?, SIL = ?"));
    q.addBindValue(seri ? 1 : 0);
    q.addBindValue(sil ? 1 : 0);
    if (!q.exec())
        return failQuery(q);
    if (q.numRowsAffected() > 0)
        return true;
    // The row was missing: put it back so the options are not lost.
    q.prepare(QStringLiteral("INSERT INTO AYAR (SERI, SIL) VALUES (?, ?)"));
    q.addBindValue(seri ? 1 : 0);
    q.addBindValue(sil ? 1 : 0);
    return q.exec() || failQuery(q);
}

QList<PersonelRecord> Database::personnel()
{
    lastError_.clear();
    QList<PersonelRecord> rows;
    QSqlQuery q(connection());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT rowid AS TALVOR_ROWID, * FROM PERSONEL ORDER BY rowid"))) {
        failQuery(q);
        return rows;
    }
    while (q.next()) {
        PersonelRecord r;
        r.rowId = q.value(0).toLongLong();
        r.krtNo = toText(q.value(QStringLiteral("KRTNO")));
        r.ad = toText(q.value(QStringLiteral("AD")));
        r.durum = toText(q.value(QStringLiteral("DURUM")));
        const QVariant pizi = q.value(QStringLiteral("PIZI"));
        if (!pizi.isNull())
            r.pizi = pizi.toString();
        const QVariant sifre = q.value(QStringLiteral("SIFRE"));
        if (!sifre.isNull()) {
            const RevealedValue secret = secrets_->reveal(sifre.toString());
            r.sifreUnreadable = secret.damaged;
            r.sifre = secret.value;
        }
        r.fNumber = toText(q.value(QStringLiteral("FNUMBER")));
        r.prvl = toText(q.value(QStringLiteral("PRVL")));
        rows.append(r);
    }
    return rows;
}

namespace {
const QString insertPersonelStatement =
    QStringLiteral("INSERT INTO PERSONEL (KRTNO, AD, DURUM, PIZI, SIFRE, FNUMBER, PRVL) VALUES (?, ?, ?, ?, ?, ?, ?)");
}

void Database::bindPersonnel(QSqlQuery &q, const PersonelRecord &r) const
{
    q.addBindValue(r.krtNo);
    q.addBindValue(r.ad);
    q.addBindValue(r.durum);
    q.addBindValue(nullableText(r.pizi));
    q.addBindValue(r.sifre ? protectedValue(*r.sifre) : QVariant(QMetaType(QMetaType::QString)));
    q.addBindValue(r.fNumber);
    q.addBindValue(r.prvl);
}

bool Database::insertPersonnel(const PersonelRecord &r)
{
    lastError_.clear();
    QSqlQuery q(connection());
    q.prepare(insertPersonelStatement);
    bindPersonnel(q, r);
    return q.exec() || failQuery(q);
}

bool Database::insertPersonnel(const QList<PersonelRecord> &rows)
{
    lastError_.clear();
    // One statement per row costs a disk sync each: tens of seconds for a full terminal.
    ScopedTransaction transaction(*this);
    if (!transaction.isActive())
        return false;
    QSqlQuery q(connection());
    if (!q.prepare(insertPersonelStatement))
        return failQuery(q);
    for (const PersonelRecord &r : rows) {
        bindPersonnel(q, r);
        if (!q.exec())
            return failQuery(q);
    }
    q.finish();
    return transaction.commit();
}

bool Database::deletePersonnel(const QString &krtNo)
{
    lastError_.clear();
    QSqlQuery q(connection());
    q.prepare(QStringLiteral("DELETE FROM PERSONEL WHERE KRTNO = ?"));
    q.addBindValue(krtNo);
    return q.exec() || failQuery(q);
}

bool Database::updatePersonnel(const QString &oldKrtNo, const QString &krtNo, const QString &durum, const QString &ad)
{
    lastError_.clear();
    QSqlDatabase db = connection();
    // The protection of legacy values and the change go in together or not at all.
    ScopedTransaction transaction(*this);
    if (!transaction.isActive())
        return false;
    // These rows are being written: legacy plain values are protected now.
    QSqlQuery s(db);
    s.prepare(QStringLiteral("SELECT rowid, SIFRE FROM PERSONEL WHERE KRTNO = ?"));
    s.addBindValue(oldKrtNo);
    if (s.exec()) {
        QSqlQuery u(db);
        while (s.next()) {
            const QString stored = toText(s.value(1));
            if (stored.isEmpty() || SecretStore::isProtected(stored))
                continue;
            u.prepare(QStringLiteral("UPDATE PERSONEL SET SIFRE = ? WHERE rowid = ?"));
            u.addBindValue(secrets_->protect(stored));
            u.addBindValue(s.value(0));
            u.exec();
        }
    }
    s.finish();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("UPDATE PERSONEL SET KRTNO = ?, DURUM = ?, AD = ? WHERE KRTNO = ?"));
    q.addBindValue(krtNo);
    q.addBindValue(durum);
    q.addBindValue(ad);
    q.addBindValue(oldKrtNo);
    if (!q.exec())
        return failQuery(q);
    return transaction.commit();
}

QList<ZilRecord> Database::bellSchedule()
{
    lastError_.clear();
    QList<ZilRecord> rows;
    QSqlQuery q(connection());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT * FROM ZIL ORDER BY rowid"))) {
        failQuery(q);
        return rows;
    }
    while (q.next()) {
        ZilRecord r;
        r.gun = toText(q.value(zilGunPosition_));
        const QVariant sure = q.value(zilSurePosition);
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
            slot.kind = kind && *kind >= INT16_MIN && *kind <= INT16_MAX ? int16_t(*kind) : int16_t(0);
        }
        rows.append(r);
    }
    return rows;
}

bool Database::storeBellDay(const ZilRecord &day)
{
    lastError_.clear();
    const QString gun = quoteIdentifier(zilColumns_.value(zilGunPosition_));
    QSqlQuery find(connection());
    find.prepare(QStringLiteral("SELECT rowid FROM ZIL WHERE %1 = ? ORDER BY rowid LIMIT 1").arg(gun));
    find.addBindValue(day.gun);
    if (!find.exec())
        return failQuery(find);
    if (!find.next())
        return fail(QStringLiteral("Zil tablosunda %1 günü bulunamadı.").arg(day.gun));
    const QVariant rowId = find.value(0);

    // Column names come from the table itself, quoted; the values are parameters.
    QStringList sets = {quoteIdentifier(zilColumns_.value(zilSurePosition)) + QStringLiteral(" = ?")};
    for (int n = 1; n <= zilSlotCount; ++n) {
        sets << quoteIdentifier(zilColumns_.value(zilTimePosition(n))) + QStringLiteral(" = ?")
             << quoteIdentifier(zilColumns_.value(zilMinutesPosition(n))) + QStringLiteral(" = ?")
             << quoteIdentifier(zilColumns_.value(zilKindPosition(n))) + QStringLiteral(" = ?");
    }
    QSqlQuery q(connection());
    q.prepare(QStringLiteral("UPDATE ZIL SET %1 WHERE rowid = ?").arg(sets.join(QStringLiteral(", "))));
    q.addBindValue(day.sure);
    for (const ZilSlot &slot : day.entries) {
        q.addBindValue(slot.time);
        q.addBindValue(slot.minutes);
        q.addBindValue(int(slot.kind));
    }
    q.addBindValue(rowId);
    return q.exec() || failQuery(q);
}

} // namespace talvor
