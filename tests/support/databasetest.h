#pragma once
// A fresh data directory and key file per test, the Database opened on them, and raw
// access to the same connection so tests can see (and damage) what is really stored.
#include "resultcheck.h"
#include "talvor/database.h"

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
        reopen();
    }

    // A new Database object on the same files, as at the next start of the program.
    void reopen()
    {
        db.reset();
        db = std::make_unique<talvor::Database>(dataDir, keyPath);
        ASSERT_TRUE(testsupport::ok(db->open()));
    }

    // Runs a statement on the open connection, bypassing the statement module.
    QSqlQuery raw(const QString &sql, const QVariantList &binds = {})
    {
        QSqlQuery q(db->connection());
        q.prepare(sql);
        for (const QVariant &v : binds)
            q.addBindValue(v);
        EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString() << " in " << sql.toStdString();
        return q;
    }

    QVariant rawValue(const QString &sql, const QVariantList &binds = {})
    {
        QSqlQuery q = raw(sql, binds);
        return q.next() ? q.value(0) : QVariant();
    }

    QTemporaryDir tmp;
    QString dataDir;
    QString keyPath;
    std::unique_ptr<talvor::Database> db;
};

} // namespace testsupport
