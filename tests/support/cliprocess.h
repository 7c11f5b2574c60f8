#pragma once
// talvor-cli run as a separate program on a data directory and a key directory of the
// test's own, with short link timeouts: its exit status and both outputs.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <unistd.h>

namespace testsupport {

struct CliResult {
    int status = -1; // -1 when it did not exit normally
    QString out;
    QString err;
};

// stderrFd: when given, the program's standard error (a pty in the progress bar test).
inline CliResult runCli(const QString &program, const QString &dataDir, const QString &configHome,
                        const QStringList &args, const QByteArray &input = {}, int stderrFd = -1)
{
    QProcess p;
    if (stderrFd >= 0)
        p.setChildProcessModifier([stderrFd] { ::dup2(stderrFd, STDERR_FILENO); });
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", configHome);
    env.insert("QUORVIL_IO_TIMEOUT_MS", "700");
    env.insert("QUORVIL_CONNECT_TIMEOUT_MS", "700");
    p.setProcessEnvironment(env);
    p.start(program, QStringList{"--data-dir", dataDir} + args);
    EXPECT_TRUE(p.waitForStarted());
    p.write(input);
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(30000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

} // namespace testsupport
