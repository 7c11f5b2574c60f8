// Database's life: the file found or made, opened, checked and brought up to date. The
// calls on each table are in store/<table>.cpp.
#include "talvor/database.h"

#include "store/connection.h"
#include "store/schema.h"
#include "talvor/datadirectory.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <chrono>

namespace talvor {

// dataDir_ is made absolute before anything uses it, so a later change of the working directory
// does not move the database. store_ takes its file path from dataDir_, not from the parameter, so
// dataDir_ must stay declared ahead of store_: members are initialized in declaration order.
Database::Database(const QString &dataDir, const QString &keyPath)
    : dataDir_(QDir(dataDir).absolutePath()),
      keyPath_(keyPath),
      store_(std::make_unique<store::Connection>(QDir(dataDir_).filePath(QString::fromLatin1(databaseFileName))))
{}

Database::~Database() { close(); }

QString Database::filePath() const { return server_ ? server_->label() : store_->filePath(); }

QSqlDatabase Database::connection() const { return store_->database(); }

store::Connection &Database::store() { return *store_; }

bool Database::isOpen() const { return store_->isOpen(); }

// Claims belong to the connection that is closed here. Kept, they would make a later recover()
// claim terminals this object no longer holds.
void Database::close()
{
    store_->close();
    claims_.clear();
    lostClaims_.clear();
}

Result<> Database::openSecrets()
{
    Result<std::shared_ptr<const SecretStore>> secrets = SecretStore::open(keyPath_);
    if (!secrets)
        return Failure(secrets.error());
    store_->setSecrets(std::move(*secrets));
    return Ok;
}

Result<> Database::open() { return open(false); }

Result<> Database::initialize() { return open(true); }

// Starts from a closed state, so a second call drops the earlier connection and its claims. The
// create flag matters only for a server, whose schema is made on request; a missing database file
// is made either way. Both routes end in checkAndUpgrade().
Result<> Database::open(bool create)
{
    close();
    if (server_) {
        if (Result<> secrets = openSecrets(); !secrets)
            return secrets;
        // It still holds the monthly backup files and the transfer lock.
        if (Result<> made = makeDataDirectory(dataDir_); !made)
            return made;
        if (Result<> opened = store_->openServer(*server_); !opened)
            return opened;
        if (create) {
            if (Result<> made = store::createServerSchema(*store_); !made) {
                close();
                return made;
            }
        }
        return checkAndUpgrade();
    }
    const QString path = filePath();
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        return Failure(QStringLiteral("Veritabanı dosyası açılamadı: %1 bir dosya değil.").arg(path));
    if (info.exists() && !info.isWritable())
        return Failure(QStringLiteral("Veritabanı dosyasına yazılamıyor: %1").arg(path));

    // Done before the directory and the file are made, so a key that cannot be opened ends the
    // call ahead of both.
    if (Result<> secrets = openSecrets(); !secrets)
        return secrets;

    if (Result<> made = makeDataDirectory(dataDir_); !made)
        return made;
    if (!info.exists()) {
        if (Result<> made = store::createFile(*store_, path); !made)
            return made;
    }
    if (Result<> opened = store_->open(path); !opened)
        return opened;
    return checkAndUpgrade();
}

Result<> Database::checkAndUpgrade()
{
    Result<store::ZilLayout> layout = store::checkSchema(*store_);
    if (!layout) {
        close();
        return Failure(layout.error());
    }
    zilColumns_ = layout->columns;
    zilGunPosition_ = layout->gunPosition;
    if (Result<> upgraded = store::upgrade(*store_); !upgraded) {
        close();
        return upgraded;
    }
    return Ok;
}

namespace {

// Pauses before each new connection to a lost server: a restarted server answers again within
// seconds; one that does not within about ten ends the run (exit 2) and the next run goes on.
// Each try itself is bounded by the address's connect_timeout.
constexpr std::chrono::milliseconds reconnectPauses[] = {
    std::chrono::milliseconds(0), std::chrono::milliseconds(500), std::chrono::milliseconds(1500),
    std::chrono::milliseconds(3000), std::chrono::milliseconds(5000)};

} // namespace

bool Database::connectionLost() const { return server_ && store_->lost(); }

int Database::connectionGeneration() const { return store_->generation(); }

// Waits 0, 500, 1500, 3000 and 5000 ms before the five tries, 10 seconds in all besides the tries
// themselves. Once they have failed, gaveUp_ keeps the error and later calls return it at once
// instead of waiting again. A database file does not count as lost, so it gets Ok.
Result<> Database::recover()
{
    if (!connectionLost())
        return Ok;
    if (gaveUp_)
        return Failure(*gaveUp_);
    QString reason;
    for (const std::chrono::milliseconds pause : reconnectPauses) {
        QThread::msleep(static_cast<unsigned long>(pause.count()));
        const Result<> made = store_->reconnect();
        if (!made) {
            reason = made.error().message;
            continue;
        }
        // The old connection's advisory locks went with it.
        const QSet<int64_t> held = claims_;
        // Emptied first, so that claims_ ends up with just the ids claimed again. With 3 and 7
        // held and 7 refused now, claims_ becomes {3} and lostClaims_ gains 7; an attempt that
        // fails with an error counts as lost too.
        claims_.clear();
        for (const int64_t id : held) {
            const Result<bool> again = tryClaim(id);
            if (again && *again)
                claims_.insert(id);
            else
                lostClaims_.insert(id);
        }
        // Ok speaks for the connection alone; claims that did not come back are found in
        // lostClaims_.
        return Ok;
    }
    gaveUp_ = Error{QStringLiteral("Veritabanı sunucusuyla bağlantı koptu ve %1 denemede yeniden kurulamadı (%2): %3")
                        .arg(std::size(reconnectPauses))
                        .arg(filePath(), reason),
                    0};
    return Failure(*gaveUp_);
}

const SecretStore *Database::secrets() const { return store_ ? store_->secretsIfOpen() : nullptr; }

} // namespace talvor
