#pragma once
// The engine a suite runs on. TALVOR_TEST_BACKEND=postgres (ctest's second registration of
// a suite) gives each test a fresh database on the server that libpq's PG* variables name,
// as pg_virtualenv sets them; a missing server fails the test. Otherwise: the SQLite file.
#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

#include <unistd.h>

namespace testsupport {

inline bool onServer() { return qEnvironmentVariable("TALVOR_TEST_BACKEND") == QLatin1String("postgres"); }

// A test about the file itself (its bytes, its locks, its mode) has nothing to say on a server.
#define TALVOR_SQLITE_ONLY()                                                                                           \
    do {                                                                                                               \
        if (::testsupport::onServer())                                                                                 \
            GTEST_SKIP() << "a property of the SQLite file";                                                           \
    } while (false)

// One empty server database for one test, dropped at the end with whatever still uses it.
class ServerDatabase {
public:
    ServerDatabase()
    {
        static int counter = 0;
        name_ = QStringLiteral("talvor_test_%1_%2").arg(::getpid()).arg(++counter);
        ok_ = admin(QStringLiteral("CREATE DATABASE %1").arg(name_));
    }
    ~ServerDatabase()
    {
        if (ok_)
            admin(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name_));
    }
    ServerDatabase(const ServerDatabase &) = delete;
    ServerDatabase &operator=(const ServerDatabase &) = delete;

    bool ok() const { return ok_; }
    const QString &name() const { return name_; }
    // Host, port and user are libpq's defaults, as for every program of the test.
    QString uri() const { return QStringLiteral("postgresql:///") + name_; }

private:
    static bool admin(const QString &statement)
    {
        const QString connection = QStringLiteral("talvor-test-admin");
        bool done = false;
        {
            QSqlDatabase db = QSqlDatabase::contains(connection)
                                  ? QSqlDatabase::database(connection, false)
                                  : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
            db.setConnectOptions(QStringLiteral("connect_timeout=10"));
            if (!db.isOpen() && !db.open()) {
                ADD_FAILURE() << "no PostgreSQL server for the test (PGHOST " << qgetenv("PGHOST").toStdString()
                              << "): " << db.lastError().text().toStdString();
                return false;
            }
            QSqlQuery q(db);
            done = q.exec(statement);
            EXPECT_TRUE(done) << q.lastError().text().toStdString() << " in " << statement.toStdString();
        }
        return done;
    }

    QString name_;
    bool ok_ = false;
};

} // namespace testsupport
