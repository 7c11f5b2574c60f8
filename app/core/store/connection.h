#pragma once
// The named connection of one Database: opening its file or its server database, its
// transactions (the ScopedTransaction levels), the engine's failures as the operator's
// messages, and the protected form of the SIFRE values written through it.
#include "sql.h"
#include "talvor/databaselocation.h"
#include "talvor/result.h"
#include "talvor/secretstore.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class QSqlError;
class QSqlQuery;

namespace talvor::store {

class Connection {
public:
    // filePath: the database file, named in the messages.
    explicit Connection(const QString &filePath);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // The file, or the server database's label; named in the messages.
    const QString &filePath() const { return filePath_; }
    Engine engine() const { return engine_; }
    // The statement in this connection's engine's form.
    QString text(const Sql &sql) const { return store::text(sql, engine_); }
    // Opens `path` (the file or a new one being made) with a bounded wait for locks;
    // readOnly: SQLite itself refuses every write, so the file stays as it is.
    Result<> open(const QString &path, bool readOnly = false);
    // Opens the server database, with bounded waits for the connection and for locks.
    // Unreachable server, refused login, missing database or right: the message says which.
    Result<> openServer(const ServerAddress &address);
    void close();
    bool isOpen() const;
    QSqlDatabase database() const;

    // A new transaction, or a savepoint inside the running one; its level.
    Result<int> begin();
    // Ends the level begun last: kept or undone. A failed commit is rolled back.
    Result<> end(int level, bool commit);

    // "In use" when another program holds the file (or the rows) locked; on a server a
    // refused right or a lost connection says so; otherwise `message`.
    Failure failure(const QSqlError &error, const QString &message) const;
    // A statement that failed, with the engine's text.
    Failure failure(const QSqlQuery &query) const;

    // A failure seen since the last open said the server connection was gone.
    bool lost() const { return lost_; }
    // The server connection opened again with the same address; every session state of the
    // old one (transactions, advisory locks) is gone. Counts the connections made.
    Result<> reconnect();
    int generation() const { return generation_; }
    // Test hook: the server ends this connection's session, asked from a second connection as
    // an administrator or a restart would; refuseNew also keeps the database from taking
    // new connections, as a server that does not come back.
    void endSessionForTest(bool refuseNew);

    void setSecrets(std::shared_ptr<const SecretStore> secrets) { secrets_ = std::move(secrets); }
    const SecretStore &secrets() const { return *secrets_; }
    const SecretStore *secretsIfOpen() const { return secrets_.get(); }
    // The protected form to bind; an empty password is Null.
    QVariant protectedValue(const QString &plain) const;

private:
    QString filePath_;
    QString name_;
    Engine engine_ = Engine::Sqlite;
    QString user_; // the server login, named in the messages
    std::shared_ptr<const SecretStore> secrets_;
    int depth_ = 0;
    mutable bool lost_ = false; // set by failure(), which every statement's error passes
    int generation_ = 0;
};

// Null of a text column, as the tables hold an absent value.
inline QVariant nullText() { return QVariant(QMetaType(QMetaType::QString)); }
inline QVariant nullableText(const std::optional<QString> &text) { return text ? QVariant(*text) : nullText(); }
// A value the terminal did not give: Null, not an empty text.
inline QVariant textOrNull(const QString &text) { return text.isEmpty() ? nullText() : QVariant(text); }

} // namespace talvor::store
