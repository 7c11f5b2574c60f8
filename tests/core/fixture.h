#pragma once
// A fresh data directory and key file per test, and raw access to the file beside the
// Database object so tests can see (and damage) what is really stored.
#include "talvor/database.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace talvor::test {

class DbFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        keyPath = tmp.filePath(QStringLiteral("config/talvor/secret.key"));
        dataDir = tmp.filePath(QStringLiteral("data"));
        reopen();
    }

    void reopen()
    {
        db.reset();
        db = std::make_unique<Database>(dataDir, keyPath);
        ASSERT_TRUE(db->open()) << db->lastError().toStdString();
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

    static CihazFields device(const QString &name, const QString &goster = QStringLiteral("1"))
    {
        CihazFields f;
        f.cihazNo = QStringLiteral("1");
        f.cihazAd = name;
        f.bagTur = QStringLiteral("Network");
        f.comNo = QStringLiteral("Com1");
        f.baudRate = QStringLiteral("9600");
        f.ip = QStringLiteral("127.0.0.1");
        f.port = QStringLiteral("4370");
        f.sifre = QStringLiteral("0");
        f.veriYolu = QStringLiteral("/tmp/log.txt");
        f.goster = goster;
        return f;
    }

    QTemporaryDir tmp;
    QString keyPath;
    QString dataDir;
    std::unique_ptr<Database> db;
};

} // namespace talvor::test
