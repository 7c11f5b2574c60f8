#pragma once
// The fixture of the suites that run talvor-cli as a program (TALVOR_CLI, defined by the
// suite's target): a data directory and a key directory of the test's own, the program run
// or started on them, and the database as the program left it.
#include "cliprocess.h"
#include "resultcheck.h"
#include "talvor/database.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDate>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace testsupport {

class CliTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        dataDir = tmp.filePath("data");
    }

    // stderrFd: when given, the program's standard error (a pty in the progress bar test).
    CliResult cli(const QStringList &args, const QByteArray &input = {}, int stderrFd = -1)
    {
        return runCli(QStringLiteral(TALVOR_CLI), dataDir, configHome(), args, input, stderrFd, childSetup);
    }

    // Started and left running.
    std::unique_ptr<QProcess> startCli(const QStringList &args, int stderrFd = -1)
    {
        return testsupport::startCli(QStringLiteral(TALVOR_CLI), dataDir, configHome(), args, stderrFd, childSetup);
    }

    static CliResult finish(QProcess &p) { return finishCli(p); }

    QString configHome() const { return tmp.filePath("cfg"); }
    QString keyPath() const { return tmp.filePath("cfg/talvor/secret.key"); }

    // The database as the program left it, opened with the same key.
    std::unique_ptr<talvor::Database> database()
    {
        auto db = std::make_unique<talvor::Database>(dataDir, keyPath());
        EXPECT_TRUE(ok(db->open()));
        return db;
    }

    // This month's backup file in the data directory.
    QString backup() const { return dataDir + "/" + QDate::currentDate().toString("yyyyMM") + "Yedek.bak"; }

    QTemporaryDir tmp;
    QString dataDir;
    // Run in each started program's process before it executes (limits, signals).
    std::function<void()> childSetup;
};

} // namespace testsupport
