#pragma once
// talvor-cli run as a separate program on a data directory and a key directory of the
// test's own, with short link timeouts: its exit status and both outputs.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <unistd.h>

namespace testsupport {

struct CliResult {
    int status = -1; // -1 when it did not exit normally
    QString out;
    QString err;
};

// Started and left running. stderrFd: when given, the program's standard error (a pty in
// the progress bar tests); childSetup runs in the child before the program (limits).
inline std::unique_ptr<QProcess> startCli(const QString &program, const QString &dataDir, const QString &configHome,
                                          const QStringList &args, int stderrFd = -1,
                                          std::function<void()> childSetup = {})
{
    auto p = std::make_unique<QProcess>();
    p->setChildProcessModifier([stderrFd, childSetup] {
        if (stderrFd >= 0)
            ::dup2(stderrFd, STDERR_FILENO);
        if (childSetup)
            childSetup();
    });
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", configHome);
    env.insert("QUORVIL_IO_TIMEOUT_MS", "700");
    env.insert("QUORVIL_CONNECT_TIMEOUT_MS", "700");
    p->setProcessEnvironment(env);
    p->start(program, QStringList{"--data-dir", dataDir} + args);
    EXPECT_TRUE(p->waitForStarted());
    return p;
}

inline CliResult finishCli(QProcess &p)
{
    EXPECT_TRUE(p.waitForFinished(30000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

inline CliResult runCli(const QString &program, const QString &dataDir, const QString &configHome,
                        const QStringList &args, const QByteArray &input = {}, int stderrFd = -1,
                        std::function<void()> childSetup = {})
{
    const std::unique_ptr<QProcess> p = startCli(program, dataDir, configHome, args, stderrFd, std::move(childSetup));
    p->write(input);
    p->closeWriteChannel();
    return finishCli(*p);
}

} // namespace testsupport
