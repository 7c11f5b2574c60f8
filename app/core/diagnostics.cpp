/*
 * Writes program messages to standard error, with a priority mark in front of each when the
 * systemd journal is reading the stream. Qt's own messages take the same path once
 * installQtMessageHandler() has run.
 */
#include "talvor/diagnostics.h"

#include <QtGlobal>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace talvor {

bool stderrIsJournal()
{
    static const bool journal = [] {
        const QByteArray stream = qgetenv("JOURNAL_STREAM");
        const qsizetype colon = stream.indexOf(':');
        // Covers an unset variable as well as a missing device number. A value of 8:12345 would
        // mean device 8, inode 12345.
        if (colon <= 0)
            return false;
        bool deviceOk = false;
        bool inodeOk = false;
        const qulonglong device = stream.left(colon).toULongLong(&deviceOk);
        const qulonglong inode = stream.mid(colon + 1).toULongLong(&inodeOk);
        struct stat st {};
        if (!deviceOk || !inodeOk || ::fstat(STDERR_FILENO, &st) != 0)
            return false;
        // The variable is inherited by child processes, so it counts only if standard error is
        // still that very stream.
        return qulonglong(st.st_dev) == device && qulonglong(st.st_ino) == inode;
    }();
    return journal;
}

QByteArray journalPrefix(Priority priority)
{
    if (!stderrIsJournal())
        return {};
    return '<' + QByteArray::number(int(priority)) + '>';
}

void printDiagnostic(const char *program, Priority priority, const QString &line)
{
    const QByteArray bytes = journalPrefix(priority) + program + ": " + line.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

namespace {

const char *qtProgram = "";
bool qtVerbose = false;

void qtMessage(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    switch (type) {
    case QtDebugMsg:
    case QtInfoMsg:
    case QtWarningMsg:
        if (qtVerbose)
            printDiagnostic(qtProgram, Priority::Warning, message);
        break;
    case QtCriticalMsg:
    case QtFatalMsg: printDiagnostic(qtProgram, Priority::Error, message); break;
    }
}

} // namespace

void installQtMessageHandler(const char *program, bool verbose)
{
    // The pointer is kept, not the text, so it must stay valid for as long as Qt may send
    // messages.
    qtProgram = program;
    qtVerbose = verbose;
    qInstallMessageHandler(qtMessage);
}

} // namespace talvor
