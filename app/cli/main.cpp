// talvor-cli: the main window's jobs without a window (cron, servers, scripts), on the
// same core code, texts, files and DURUM column. This file reads the global options and
// hands the rest to the command's handler from the command table.
#include "commandtable.h"
#include "manual.h"
#include "talvor/database.h"
#include "talvor/datadirectory.h"
#include "talvor/diagnostics.h"
#include "talvor/terminalrunner.h"
#include "talvor/transfer.h"
#include "terminal.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace {

using namespace cli;

QString executableDirectory()
{
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    if (self.exists())
        return QFileInfo(self.symLinkTarget()).absolutePath();
    return QCoreApplication::applicationDirPath();
}

bool given(int argc, char **argv, const char *shortName, const char *longName)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], shortName) == 0 || std::strcmp(argv[i], longName) == 0)
            return true;
    return false;
}

void print(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

// The build writes the manual pages and the completion with this:
// --print-manual en|tr synopsis|commands|words|json-words.
int printManual(int argc, char **argv)
{
    if (argc != 4 || (std::strcmp(argv[2], "en") != 0 && std::strcmp(argv[2], "tr") != 0))
        return usageError(QStringLiteral("--print-manual en|tr synopsis|commands|words|json-words"));
    const ManualLanguage language = std::strcmp(argv[2], "en") == 0 ? ManualLanguage::English : ManualLanguage::Turkish;
    QString error;
    const std::optional<QString> section = manualSection(language, QString::fromUtf8(argv[3]), &error);
    if (!section) {
        err(error);
        return exitError;
    }
    print(*section);
    return exitOk;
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

// The first SIGINT, SIGTERM or SIGHUP lets the terminal under way finish its bracket
// (enabled again, nothing half written); a second one ends the program at once.
extern "C" void onStopSignal(int signal)
{
    if (talvor::stopRequested() != 0)
        ::_exit(128 + signal);
    talvor::requestStop(signal);
}

void handleSignals()
{
    struct sigaction stop = {};
    stop.sa_handler = onStopSignal;
    sigemptyset(&stop.sa_mask);
    stop.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &stop, nullptr);
    // A file size limit is then a write error the transfer cuts back from, not a kill mid-line.
    std::signal(SIGXFSZ, SIG_IGN);
}

// A transfer's terminal reader: the parent speaks to it on standard input and output, and
// it ends its bracket on its own should the parent go, so the parent's signals are not its.
int readTerminal()
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        std::signal(signal, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    // Anything printed by mistake must not land in the stream.
    const int out = ::dup(STDOUT_FILENO);
    if (out < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
        return exitError;
    return talvor::runTransferReader(STDIN_FILENO, out);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], talvor::readerArgument) == 0)
        return readTerminal();
    handleSignals();
    if (argc > 1 && std::strcmp(argv[1], "--print-manual") == 0)
        return printManual(argc, argv);
    // Before the application, whose start may already warn (a missing plugin).
    talvor::installQtMessageHandler("talvor-cli", given(argc, argv, "-v", "--verbose"));
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);

    QString dataDirArg;
    OutputMode mode;
    QString databaseArg;
    for (int i = 0; i < args.size();) {
        const QString &a = args.at(i);
        if (a == QStringLiteral("--help") || a == QStringLiteral("-h")) {
            print(usageText());
            return exitOk;
        }
        if (a == QStringLiteral("--version")) {
            print(versionText() + u'\n');
            return exitOk;
        }
        if (a == QStringLiteral("-q") || a == QStringLiteral("--quiet")) {
            mode.quiet = true;
            args.remove(i);
        } else if (a == QStringLiteral("-v") || a == QStringLiteral("--verbose")) {
            args.remove(i);
        } else if (a == QStringLiteral("--data-dir")) {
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
    if (const qsizetype json = args.indexOf(QStringLiteral("--json")); json >= 0) {
        if (command->jsonKeys.empty())
            return usageError(QStringLiteral("%1 --json almaz; --json alan komutlar: %2.")
                                  .arg(text(command->name), jsonCommandWords()));
        args.remove(json);
        mode.json = true;
    }
    setOutputMode(mode);
    const talvor::Result<std::optional<talvor::ServerAddress>> server = talvor::chooseDatabase(databaseArg);
    if (!server) {
        err(server.error().message);
        return exitError;
    }
    db.setServer(*server);
    Call call{db, *command, args, {}, {}};
    if (!checkOperands(call))
        return exitError;
    const int status = command->handler(call);
    if (const int signal = talvor::stopRequested())
        return 128 + signal;
    return status;
}
