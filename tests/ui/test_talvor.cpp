// The executable itself: a new data directory gets its database; a bad one ends with
// one message and exit status 2.
#include "../support/databaselock.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

namespace {

// Keeps the inherited environment, so the program still finds its libraries, but draws without a
// display and moves the configuration and data directories under tmp. The user's own files stay
// out of the test.
QProcessEnvironment environmentFor(const QTemporaryDir &tmp)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", tmp.filePath("cfg"));
    env.insert("XDG_DATA_HOME", tmp.filePath("share"));
    return env;
}

} // namespace

TEST(TalvorExecutable, CreatesDatabaseInEmptyDataDirectory)
{
    QTemporaryDir tmp;
    // Declared after tmp, so a process still running at the end is stopped by its destructor
    // before the directory is removed.
    QProcess p;
    p.setProcessEnvironment(environmentFor(tmp));
    // The directory "d" does not exist yet, so the program has to create it along with the
    // database.
    p.start(TALVOR_EXE, {"--data-dir", tmp.filePath("d")});
    ASSERT_TRUE(p.waitForStarted());
    const QString db = tmp.filePath("d/Database.db");
    // Polls for at most 100 * 50 ms, about 5 seconds. The loop can also end without the file,
    // hence the check after it.
    for (int i = 0; i < 100 && !QFile::exists(db); ++i)
        QThread::msleep(50);
    EXPECT_TRUE(QFile::exists(db));
    // The key is kept under the configuration directory, apart from the database.
    EXPECT_TRUE(QFile::exists(tmp.filePath("cfg/talvor/secret.key")));
    EXPECT_EQ(p.state(), QProcess::Running); // the window is up
    p.terminate();
    p.waitForFinished(5000);
}

TEST(TalvorExecutable, BadDatabaseOrArgumentsExitWithStatusTwo)
{
    struct Case {
        const char *what;
        QByteArray content;
        QStringList extraArgs;
        const char *expect;
    };
    const Case cases[] = {
        {"not a database", "not a database at all", {}, "veritabanı değil"},
        {"unknown option", QByteArray(), {"--bogus"}, "Bilinmeyen seçenek"},
        // Empty values must not fall back to another directory's database.
        {"empty data directory", QByteArray(), {"--data-dir="}, "--data-dir bir dizin bekliyor"},
        {"empty data directory argument", QByteArray(), {"--data-dir", ""}, "--data-dir bir dizin bekliyor"},
    };
    for (const Case &c : cases) {
        QTemporaryDir tmp;
        // Cases without content get no file, so there the arguments alone must cause the failure.
        if (!c.content.isEmpty()) {
            QFile f(tmp.filePath("Database.db"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        QProcess p;
        p.setProcessEnvironment(environmentFor(tmp));
        // The extra arguments follow a valid --data-dir, so an empty second value has to be
        // refused even though a usable directory was already given.
        p.start(TALVOR_EXE, QStringList({"--data-dir", tmp.path()}) + c.extraArgs);
        // A program that accepted the input would open its window and keep running, and so fail
        // here by timing out.
        ASSERT_TRUE(p.waitForFinished(10000)) << c.what;
        // The exit code means something only if the process ended by itself and did not crash.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << c.what;
        EXPECT_EQ(p.exitCode(), 2) << c.what;
        EXPECT_TRUE(QString::fromLocal8Bit(p.readAllStandardError()).contains(QString::fromUtf8(c.expect))) << c.what;
    }
}

// Another program holding a write lock on the database: after a bounded wait the start
// says the file is in use, not that it is damaged, so nobody replaces a healthy file.
TEST(TalvorExecutable, ADatabaseLockedByAnotherProgramIsReportedAsInUse)
{
    QTemporaryDir tmp;
    // A first, ordinary run creates a real database, so the later failure can come only from the
    // lock.
    QProcess init;
    init.setProcessEnvironment(environmentFor(tmp));
    init.start(TALVOR_EXE, {"--data-dir", tmp.path()});
    ASSERT_TRUE(init.waitForStarted());
    const QString db = tmp.filePath("Database.db");
    for (int i = 0; i < 100 && !QFile::exists(db); ++i)
        QThread::msleep(50);
    // This process must be gone before the lock is taken, or it could be the one holding the file.
    init.terminate();
    init.waitForFinished(5000);
    ASSERT_TRUE(QFile::exists(db));

    // Held until the end of the test and therefore for the whole run of the second process.
    testsupport::DatabaseLock lock(db);
    ASSERT_TRUE(lock.locked());
    QProcess p;
    p.setProcessEnvironment(environmentFor(tmp));
    p.start(TALVOR_EXE, {"--data-dir", tmp.path()});
    // Longer than in the tests above because the program itself waits for the lock before giving
    // up.
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 2);
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    EXPECT_TRUE(err.contains("başka bir program tarafından kullanılıyor")) << err.toStdString();
    EXPECT_FALSE(err.contains("bozuk")) << err.toStdString();
}
