// talvor-cli: the main window's jobs without a window (cron, servers, scripts), on the
// same core code, texts, files and DURUM column. This file reads the global options and
// hands the rest to the command's handler from the command table.
#include "commandtable.h"
#include "talvor/database.h"
#include "talvor/datadirectory.h"
#include "terminal.h"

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

// A command that draws names needs a QGuiApplication; which one this run is has to be
// known before any application exists.
bool drawsNames(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        if (std::strcmp(a, "--data-dir") == 0 || std::strcmp(a, "--database") == 0) {
            ++i;
            continue;
        }
        if (a[0] == '-')
            continue;
        const QString word = QString::fromLocal8Bit(a);
        for (const Command &c : commandTable())
            if (commandWord(c) == word)
                return c.needs.drawsNames;
        return false;
    }
    return false;
}

// The table entry the words name; a group's second word is taken from args. nullptr
// after the usage error is printed.
const Command *find(const QString &word, QStringList &args)
{
    QStringList subcommands;
    for (const Command &c : commandTable()) {
        if (commandWord(c) != word)
            continue;
        if (subcommandWord(c).isEmpty())
            return &c;
        subcommands.append(subcommandWord(c));
    }
    if (subcommands.isEmpty()) {
        usageError(QStringLiteral("Bilinmeyen komut: %1").arg(word));
        return nullptr;
    }
    const QString sub = args.isEmpty() ? QString() : args.takeFirst();
    for (const Command &c : commandTable())
        if (commandWord(c) == word && subcommandWord(c) == sub)
            return &c;
    usageError(QStringLiteral("%1 için %2 verilmeli.").arg(word, alternatives(subcommands)));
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
    QString databaseArg;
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
        } else if (a == QStringLiteral("--database")) {
            if (i + 1 >= args.size() || args.at(i + 1).isEmpty())
                return usageError(QStringLiteral("--database bir veritabanı adresi bekliyor."));
            databaseArg = args.at(i + 1);
            args.remove(i, 2);
        } else if (a.startsWith(QStringLiteral("--database="))) {
            databaseArg = a.mid(11);
            if (databaseArg.isEmpty())
                return usageError(QStringLiteral("--database bir veritabanı adresi bekliyor."));
            args.remove(i);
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
    const talvor::Result<std::optional<talvor::ServerAddress>> server = talvor::chooseDatabase(databaseArg);
    if (!server) {
        err(server.error().message);
        return exitError;
    }
    db.setServer(*server);
    Call call{db, *command, args, {}, {}};
    if (!checkOperands(call))
        return exitError;
    return command->handler(call);
}
