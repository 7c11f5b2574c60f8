#pragma once
// Another program holding a write lock on a database file: the sqlite3 shell in its own
// process, inside BEGIN EXCLUSIVE. The lock is held once the constructor returns and
// ends after `seconds`, or when the holder is destroyed, whichever comes first.
#include <gtest/gtest.h>

#include <QProcess>
#include <QString>

namespace testsupport {

class DatabaseLock {
public:
    explicit DatabaseLock(const QString &databasePath, int seconds = 60)
    {
        // The shell runs the statements it reads; the wait between them is bash's, cut
        // short when our end of its input closes.
        const QString script = QStringLiteral("{ printf '%s\\n' 'BEGIN EXCLUSIVE;' \"SELECT 'kilitli';\"; "
                                              "read -r -t \"$1\" _; printf '%s\\n' 'COMMIT;'; } | sqlite3 \"$0\"");
        holder_.start(QStringLiteral("bash"), {QStringLiteral("-c"), script, databasePath, QString::number(seconds)});
        EXPECT_TRUE(holder_.waitForStarted());
        QByteArray out;
        while (!out.contains("kilitli") && holder_.waitForReadyRead(10000))
            out += holder_.readAllStandardOutput();
        locked_ = out.contains("kilitli");
        EXPECT_TRUE(locked_) << "sqlite3 did not take the lock: " << holder_.readAllStandardError().toStdString();
    }
    ~DatabaseLock()
    {
        holder_.closeWriteChannel();
        holder_.waitForFinished(10000);
    }
    DatabaseLock(const DatabaseLock &) = delete;
    DatabaseLock &operator=(const DatabaseLock &) = delete;

    bool locked() const { return locked_; }

private:
    QProcess holder_;
    bool locked_ = false;
};

} // namespace testsupport
