#pragma once
// A fresh data directory and key file per test, the Database opened on them (on the
// backend the run names, testbackend.h), and raw access to the same connection so tests
// can see (and damage) what is really stored.
#include "resultcheck.h"
#include "talvor/database.h"
#include "testbackend.h"

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <memory>

namespace testsupport {

class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        dataDir = tmp.filePath(QStringLiteral("data"));
        keyPath = tmp.filePath(QStringLiteral("cfg/talvor/secret.key"));
        if (onServer()) {
            server = std::make_unique<ServerDatabase>();
            ASSERT_TRUE(server->ok());
        }
        reopen();
    }

    // A new Database object on the same files, as at the next start of the program.
    void reopen()
    {
        db.reset();
        db = std::make_unique<talvor::Database>(dataDir, keyPath);
        if (server) {
            const talvor::Result<talvor::ServerAddress> address = talvor::parseDatabaseUri(server->uri());
            ASSERT_TRUE(testsupport::ok(address));
            db->setServer(*address);
            ASSERT_TRUE(testsupport::ok(db->initialize()));
            return;
        }
        ASSERT_TRUE(testsupport::ok(db->open()));
    }

    // Runs a statement on the open connection, bypassing the statement module.
    QSqlQuery raw(const QString &sql, const QVariantList &binds = {})
    {
        QSqlQuery q(db->connection());
        // The server prepares only statements it can plan: no DDL.
        bool done = false;
        if (binds.isEmpty()) {
            done = q.exec(sql);
        } else {
            q.prepare(sql);
            for (const QVariant &v : binds)
                q.addBindValue(v);
            done = q.exec();
        }
        EXPECT_TRUE(done) << q.lastError().text().toStdString() << " in " << sql.toStdString();
        return q;
    }

    QVariant rawValue(const QString &sql, const QVariantList &binds = {})
    {
        QSqlQuery q = raw(sql, binds);
        return q.next() ? q.value(0) : QVariant();
    }

    // A row trigger on either engine. head: "BEFORE INSERT ON PERSONEL"; when: a condition
    // on NEW or empty; the body in SQLite's form and in PL/pgSQL.
    void addTrigger(const QString &name, const QString &head, const QString &when, const QString &sqliteBody,
                    const QString &serverBody)
    {
        if (!onServer()) {
            raw(QStringLiteral("CREATE TRIGGER %1 %2 %3 BEGIN %4 END")
                    .arg(name, head, when.isEmpty() ? QString() : QStringLiteral("WHEN ") + when, sqliteBody));
            return;
        }
        raw(QStringLiteral("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN %2 END$$")
                .arg(name, serverBody));
        raw(QStringLiteral("CREATE TRIGGER %1 %2 FOR EACH ROW %3 EXECUTE FUNCTION %1()")
                .arg(name, head, when.isEmpty() ? QString() : QStringLiteral("WHEN (%1)").arg(when)));
    }
    // The engine refuses the write with `message`, as a damaged or guarded store would.
    void refuse(const QString &name, const QString &head, const QString &message, const QString &when = {})
    {
        addTrigger(name, head, when, QStringLiteral("SELECT RAISE(ABORT, '%1');").arg(message),
                   QStringLiteral("RAISE EXCEPTION '%1';").arg(message));
    }
    static QString dropTrigger(const QString &name, const QString &table)
    {
        return onServer() ? QStringLiteral("DROP TRIGGER %1 ON %2").arg(name, table)
                          : QStringLiteral("DROP TRIGGER %1").arg(name);
    }
    // A second connection to the same store, as another program would open it.
    QSqlDatabase sideConnection(const QString &name)
    {
        QSqlDatabase side =
            QSqlDatabase::addDatabase(onServer() ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), name);
        side.setDatabaseName(onServer() ? server->name() : db->filePath());
        return side;
    }
    // The table's column names in order, as the engine reports them.
    QStringList columnsOf(const QString &table)
    {
        QStringList names;
        QSqlQuery q(db->connection());
        q.prepare(onServer() ? QStringLiteral("SELECT upper(column_name) FROM information_schema.columns WHERE "
                                              "table_schema = current_schema() AND table_name = lower(?) "
                                              "ORDER BY ordinal_position")
                             : QStringLiteral("SELECT name FROM pragma_table_info(?)"));
        q.addBindValue(table);
        q.exec();
        while (q.next())
            names << q.value(0).toString();
        return names;
    }

    // Declared first, so it outlives the Database that is connected to it.
    std::unique_ptr<ServerDatabase> server;
    QTemporaryDir tmp;
    QString dataDir;
    QString keyPath;
    std::unique_ptr<talvor::Database> db;
};

} // namespace testsupport
