// Database's life: the file found or made, opened, checked and brought up to date. The
// calls on each table are in store/<table>.cpp.
#include "talvor/database.h"

#include "store/connection.h"
#include "store/schema.h"
#include "talvor/datadirectory.h"

#include <QDir>
#include <QFileInfo>

namespace talvor {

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

void Database::close() { store_->close(); }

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

const SecretStore *Database::secrets() const { return store_ ? store_->secretsIfOpen() : nullptr; }

} // namespace talvor
