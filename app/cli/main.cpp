// talvor-cli: the main window's jobs without a window (cron, servers, scripts), on the
// same core code, texts, files and DURUM column. This file reads the global options and
// hands the rest to the command's handler from the command table.
#include "commandtable.h"
#include "terminal.h"

#include "talvor/database.h"
#include "talvor/datadirectory.h"

#include <vordek/names.h>

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

using namespace cli;

QString executableDirectory()
{
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    if (self.exists())
        return QFileInfo(self.symLinkTarget()).absolutePath();
    return QCoreApplication::applicationDirPath();
}

// The first word of a command's name.
bool isWordOf(const Command &c, const QString &word)
{
    const std::string_view first = c.name.substr(0, c.name.find(' '));
    return word == QString::fromUtf8(first.data(), qsizetype(first.size()));
}

// A command that draws names needs a QGuiApplication; which one this run is has to be
// known before any application exists.
bool drawsNames(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        if (std::strcmp(a, "--data-dir") == 0) {
            ++i;
            continue;
        }
        if (a[0] == '-')
            continue;
        const QString word = QString::fromLocal8Bit(a);
        for (const Command &c : commandTable())
            if (isWordOf(c, word))
                return c.needs.drawsNames;
        return false;
    }
    return false;
}

// The table entry the words name; takes a group's second word from args. nullptr after
// the usage error is printed.
const Command *find(const QString &word, QStringList &args)
{
    QStringList group;
    for (const Command &c : commandTable()) {
        if (!isWordOf(c, word))
            continue;
        if (c.name.find(' ') == std::string_view::npos)
            return &c;
        group.append(QString::fromUtf8(c.name.data() + c.name.find(' ') + 1));
    }
    if (group.isEmpty()) {
        usageError(QStringLiteral("Bilinmeyen komut: %1").arg(word));
        return nullptr;
    }
    const QString sub = args.isEmpty() ? QString() : args.takeFirst();
    for (const Command &c : commandTable())
        if (isWordOf(c, word) && QString::fromUtf8(c.name.data(), qsizetype(c.name.size())) == word + u' ' + sub)
            return &c;
    const QString last = group.takeLast();
    usageError(QStringLiteral("%1 için %2 ya da %3 verilmeli.").arg(word, group.join(QStringLiteral(", ")), last));
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    const std::unique_ptr<QCoreApplication> app = drawsNames(argc, argv)
                                                      ? vordek::createApplicationForNames(argc, argv)
                                                      : std::make_unique<QCoreApplication>(argc, argv);
    QStringList args = app->arguments().mid(1);

    QString dataDirArg;
    for (int i = 0; i < args.size();) {
        const QString &a = args.at(i);
        if (a == QStringLiteral("--help") || a == QStringLiteral("-h")) {
            const QByteArray usage = usageText().toUtf8();
            std::fwrite(usage.constData(), 1, size_t(usage.size()), stdout);
            return exitOk;
        }
        if (a == QStringLiteral("--data-dir")) {
            if (i + 1 >= args.size() || args.at(i + 1).isEmpty())
                return usageError(QStringLiteral("--data-dir bir dizin bekliyor."));
            dataDirArg = args.at(i + 1);
            args.remove(i, 2);
        } else if (a.startsWith(QStringLiteral("--data-dir="))) {
            dataDirArg = a.mid(11);
            if (dataDirArg.isEmpty())
                return usageError(QStringLiteral("--data-dir bir dizin bekliyor."));
            args.remove(i);
        } else {
            ++i;
        }
    }
    if (args.isEmpty())
        return usageError(QStringLiteral("Bir komut verilmeli: %1.").arg(commandWords()));

    const QString word = args.takeFirst();
    talvor::Database db(talvor::resolveDataDirectory(dataDirArg, executableDirectory()));
    const Command *command = find(word, args);
    if (!command)
        return exitError;
    Call call{db, *command, args, {}, {}};
    if (!checkOperands(call))
        return exitError;
    return command->handler(call);
}
