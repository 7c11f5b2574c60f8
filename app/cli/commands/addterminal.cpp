// add-terminal: a new CIHAZ row, checked as the device definitions window checks it.
#include "commands.h"
#include "talvor/connection.h"
#include "talvor/database.h"

#include <QFileInfo>

#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace cli {

namespace {

// Builds one terminal row from the command line and inserts it into the database. Options are
// checked one after another into a CihazFields, and the first bad one ends the command with its
// own usage error. The link kind is not an option of its own: it follows from which options are
// given, and each kind fills only its own fields. The database is opened after the last check, so
// a bad command line never touches it. A password of "-" is read from standard input during those
// checks.
constexpr std::string_view valueOptions[] = {"--number",   "--name", "--ip",   "--port",
                                             "--password", "--com",  "--baud", "--log-file"};
constexpr std::string_view flagOptions[] = {"--hidden"};

// One line from standard input; typed at a terminal, it is asked for and not echoed.
QString readPasswordFromStdin()
{
    // A pipe or a file gets no prompt and no terminal changes; its line is simply read.
    const bool typed = ::isatty(STDIN_FILENO);
    termios saved{};
    // Echo is changed only if the current settings could be saved first, since the restore below
    // writes this copy back.
    const bool quiet = typed && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (typed) {
        // The prompt goes to stderr, so standard output carries nothing but the command's results.
        std::fputs("Parola: ", stderr);
        std::fflush(stderr);
    }
    if (quiet) {
        termios silent = saved;
        // Only ECHO is cleared, so the terminal still delivers whole lines and Backspace works.
        // The cast keeps the mask in the unsigned type of c_lflag.
        silent.c_lflag &= tcflag_t(~ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    }
    char buffer[64];
    const bool read = std::fgets(buffer, sizeof buffer, stdin) != nullptr;
    // Runs after end of input too, so the shell does not get back a terminal without echo. The
    // newline stands in for the Enter that was not shown.
    if (quiet) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputc('\n', stderr);
    }
    // Trimming removes the newline that fgets keeps. End of input gives a null string, which the
    // caller puts through the same number check as a typed one.
    return read ? QString::fromLocal8Bit(buffer).trimmed() : QString();
}

} // namespace

int commandAddTerminal(Call &call)
{
    QString error;
    const std::optional<Options> o = parseOptions(call.args, valueOptions, flagOptions, &error);
    if (!o)
        return usageError(error);
    if (!o->positional.isEmpty())
        return usageError(QStringLiteral("Beklenmeyen değer: %1").arg(o->positional.first()));
    // A missing option reads as an empty string here, so the checks below need no separate case
    // for it; given() is for the places where absence matters.
    const auto value = [&](const char *name) { return o->values.value(QString::fromLatin1(name)); };
    const auto given = [&](const char *name) { return o->values.contains(QString::fromLatin1(name)); };

    // Checked in the device definitions window's order, with its texts.
    talvor::CihazFields f;
    f.cihazNo = value("--number").trimmed();
    // Must come before the range check, which dereferences the result of toInt32 without testing
    // it.
    if (!isNumber(f.cihazNo))
        return usageError(QStringLiteral("Lütfen Cihaz Numarasını Doğru Giriniz....."));
    if (!talvor::isTerminalNumber(*talvor::toInt32(f.cihazNo)))
        return usageError(QStringLiteral("Lütfen 1 İle 255 Arasında Bir Cihaz Numarası Giriniz....."));
    // Taken as typed, without the trimming the number gets, so spaces around the name are stored.
    f.cihazAd = value("--name");
    if (f.cihazAd.isEmpty())
        return usageError(QStringLiteral("Lütfen Cihaz Adını Giriniz....."));
    if (!talvor::isSingleLineName(f.cihazAd))
        return usageError(QStringLiteral("Lütfen Cihaz Adını Sekme Ve Satır Sonu Olmadan Giriniz....."));
    // One option is enough to choose the kind: --port alone selects network and then stops at the
    // address check, and --baud alone selects serial and stops at the missing Com port.
    const bool network = given("--ip") || given("--port") || given("--password");
    const bool serial = given("--com") || given("--baud");
    if (network && serial)
        return usageError(
            QStringLiteral("Ağ (--ip, --port, --password) ve seri (--com, --baud) seçenekleri birlikte verilemez."));
    if (!network && !serial)
        return usageError(QStringLiteral("Lütfen Cihaz Bağlantı Türünü Seçiniz...."));
    if (serial) {
        f.bagTur = talvor::bagTurSerial();
        f.comNo = value("--com");
        if (f.comNo.isEmpty())
            return usageError(QStringLiteral("Lütfen Com Port Seçiniz....."));
        // The name must equal a list entry as written, because --com is not trimmed; --baud is
        // trimmed before its own lookup.
        if (!talvor::comPortItems().contains(f.comNo))
            return usageError(QStringLiteral("Geçersiz Com port: %1 (Com1 … Com16 yazılmalı).").arg(f.comNo));
        f.baudRate = value("--baud").trimmed();
        if (f.baudRate.isEmpty())
            return usageError(QStringLiteral("Lütfen Baudrate Seçiniz....."));
        if (!talvor::baudRateItems().contains(f.baudRate))
            return usageError(
                QStringLiteral("Geçersiz baudrate: %1 (9600, 19200, 38400, 57600 ya da 115200).").arg(f.baudRate));
    } else {
        f.bagTur = talvor::bagTurNetwork();
        f.ip = value("--ip").trimmed();
        if (!talvor::isIPv4Address(f.ip))
            return usageError(QStringLiteral("Lütfen IP Adresini Doğru Giriniz....."));
        f.port = value("--port").trimmed();
        // As with the terminal number, this guards the unchecked dereference in the range test
        // that follows.
        if (!isNumber(f.port))
            return usageError(QStringLiteral("Lütfen İnternet Bağlantı Portunu Giriniz...."));
        if (!talvor::isPortNumber(*talvor::toInt32(f.port)))
            return usageError(QStringLiteral("Lütfen 1 İle 65535 Arasında Bir İnternet Bağlantı Portu Giriniz...."));
        // Without --password the stored value is "0". An option given with an empty value does not
        // fall back to it and goes to the number check as it is.
        f.sifre = given("--password") ? value("--password").trimmed() : QStringLiteral("0");
        // "-" keeps the password out of the argument list, where shell history and process
        // listings would show it.
        if (f.sifre == QStringLiteral("-"))
            f.sifre = readPasswordFromStdin();
        if (!isNumber(f.sifre))
            return usageError(QStringLiteral("Lütfen İnternet Bağlantı Şifresini Giriniz...."));
    }
    const QString logFile = value("--log-file");
    if (logFile.trimmed().isEmpty())
        return usageError(QStringLiteral("Lütfen Veri Yolunu Belirtiniz....."));
    // Stored absolute, so a later run from another directory writes the same file.
    f.veriYolu = QFileInfo(logFile).absoluteFilePath();
    // "1" is the value the terminals command shows as listed; --hidden stores "0".
    f.goster = o->flags.contains(QStringLiteral("--hidden")) ? QStringLiteral("0") : QStringLiteral("1");

    if (!openDatabase(call.db))
        return exitError;
    const talvor::Result<int64_t> id = call.db.insertDevice(f);
    if (!id) {
        err(id.error().message);
        return exitError;
    }
    summary(QStringLiteral("Cihaz kaydedildi: %1").arg(f.cihazAd));
    return exitOk;
}

} // namespace cli
