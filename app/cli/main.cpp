// talvor-cli: the main window's jobs without a window (cron, servers, scripts), on the
// same core code, texts, files and DURUM column.
#include "talvor/systemerror.h"
#include "talvor/belltable.h"
#include "talvor/connection.h"
#include "talvor/database.h"
#include "talvor/databasetransferhost.h"
#include "talvor/datadirectory.h"
#include "talvor/devicesettings.h"
#include "talvor/personnelsession.h"
#include "talvor/terminalrunner.h"
#include "talvor/transfer.h"
#include "talvor/transferlock.h"

#include <vordek/enrollment.h>
#include <vordek/errors.h>
#include <vordek/names.h>
#include <vordek/usbstore.h>
#include <vordek/vordek.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <termios.h>
#include <unistd.h>

namespace {

using talvor::errorDetail;
using talvor::lastErrorOf;

constexpr int exitOk = 0;
constexpr int exitNotReached = 1;
constexpr int exitError = 2;

const char usageText[] =
    "Kullanım:\n"
    "  talvor-cli [--data-dir DİZİN] init\n"
    "  talvor-cli [--data-dir DİZİN] terminals\n"
    "  talvor-cli [--data-dir DİZİN] add-terminal --number N --name AD\n"
    "             (--ip ADRES --port P [--password -] | --com ComK --baud B) --log-file YOL [--hidden]\n"
    "  talvor-cli [--data-dir DİZİN] test AD\n"
    "  talvor-cli [--data-dir DİZİN] transfer [--clear | --keep]\n"
    "  talvor-cli [--data-dir DİZİN] clock AD [--set]\n"
    "  talvor-cli [--data-dir DİZİN] info AD\n"
    "  talvor-cli [--data-dir DİZİN] users AD\n"
    "  talvor-cli [--data-dir DİZİN] bells AD [--set 'SS:DD,...' --duration SN]\n"
    "  talvor-cli [--data-dir DİZİN] personnel fetch AD...\n"
    "  talvor-cli [--data-dir DİZİN] personnel send --card K... AD...\n"
    "  talvor-cli [--data-dir DİZİN] backup-users AD DOSYA\n"
    "  talvor-cli [--data-dir DİZİN] restore-users AD DOSYA\n"
    "\n"
    "  init          veritabanını oluşturur (yoksa) ve denetler\n"
    "  terminals     kayıtlı cihazları listeler (parolalar gösterilmez)\n"
    "  add-terminal  yeni cihaz tanımlar; --password - parolayı standart girdiden okur\n"
    "                (önerilen: komut satırına yazılan parola işlem listesinde her\n"
    "                kullanıcıya görünür); verilmezse parola 0 olur; --hidden cihazı\n"
    "                listede göstermez\n"
    "  test          adı verilen cihaza bağlantıyı dener\n"
    "  transfer      listelenen cihazların kayıtlarını dosyalara aktarır; --clear/--keep\n"
    "                verilmezse kayıtlı \"Aktarım Tamamlanınca Verileri Sil\" seçeneği geçerlidir\n"
    "  clock         cihazın tarih ve saatini, bilgisayarınkinden farkıyla yazar; --set cihazı\n"
    "                bilgisayarın saatine ayarlar ve yeni farkı yazar\n"
    "  info          cihazın seri numarasını, ürün kodunu ve durum sayaçlarını yazar\n"
    "  users         adı verilen cihazdaki kayıtları listeler: kart no, yedek no, yetki,\n"
    "                etkin değeri ve isim, sekmeyle ayrılmış, önce başlık satırı\n"
    "  bells         cihazın sekiz zilini ve zil süresini yazar; --set en çok sekiz saati\n"
    "                (kalanlar kapalı) --duration ile verilen süreyle yazar, sonra okuyup yazar\n"
    "  personnel fetch  adı verilen cihazlardaki kayıtları (isimleriyle) PERSONEL tablosuna\n"
    "                alır; aynı kart ve yedek numaralı kayıt yenilenir\n"
    "  personnel send   verilen kart numaralarının bilgisayardaki kayıtlarını adı verilen\n"
    "                cihazlara gönderir (--card birden çok kez verilebilir)\n"
    "  backup-users  cihazdaki bütün kayıtları (parmak izi, parola, kart) isimleriyle bir\n"
    "                kayıt dosyasına yedekler; bir dosya en çok 3000 parmak izi alır\n"
    "  restore-users kayıt dosyasındaki kayıtları ve isimleri cihaza yazar (cihaz bu sırada\n"
    "                kilitlenir); sonda yazılan ve reddedilen kayıtların sayısını yazar\n"
    "\n"
    "Çıkış kodu: 0 her cihaza ulaşıldı ve kayıtları yazıldı (users, clock, info, bells: işlem\n"
    "tamam), 1 ulaşılamayan, kayıtları alınamayan ya da istendiği halde silinemeyen cihaz var ya da\n"
    "cihaz işlemi reddetti, 2 kullanım, veritabanı ya da dosya hatası ya da aynı veri dizininde\n"
    "süren başka bir aktarım.\n";

void out(const QString &line)
{
    const QByteArray bytes = line.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void err(const QString &line)
{
    const QByteArray bytes = (QStringLiteral("talvor-cli: ") + line).toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fputc('\n', stderr);
}

// One line, so scripts can log it as it stands.
int usageError(const QString &message)
{
    err(message + QStringLiteral(" (Ayrıntı için: talvor-cli --help)"));
    return exitError;
}

QString executableDirectory()
{
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    if (self.exists())
        return QFileInfo(self.symLinkTarget()).absolutePath();
    return QCoreApplication::applicationDirPath();
}

// Digits only and within 32 bits, as the window's numbers-only boxes hold.
bool isNumber(const QString &text) { return talvor::isDigits(text) && talvor::toInt32(text).has_value(); }

// Options of the form --name VALUE; flags have no value.
struct Options {
    QStringList positional;
    QMap<QString, QString> values;
    QStringList flags;
};

std::optional<Options> parseOptions(const QStringList &args, const QStringList &valueOptions,
                                    const QStringList &flagOptions, QString *error)
{
    Options o;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a.startsWith(QStringLiteral("--"))) {
            QString name = a;
            QString value;
            bool inlineValue = false;
            const qsizetype eq = a.indexOf(u'=');
            if (eq > 0) {
                name = a.left(eq);
                value = a.mid(eq + 1);
                inlineValue = true;
            }
            if (valueOptions.contains(name)) {
                if (!inlineValue) {
                    if (i + 1 >= args.size()) {
                        *error = QStringLiteral("%1 bir değer bekliyor.").arg(name);
                        return std::nullopt;
                    }
                    value = args.at(++i);
                }
                if (o.values.contains(name)) {
                    *error = QStringLiteral("%1 birden çok kez verildi.").arg(name);
                    return std::nullopt;
                }
                o.values.insert(name, value);
            } else if (flagOptions.contains(name) && !inlineValue) {
                o.flags.append(name);
            } else {
                *error = QStringLiteral("Bilinmeyen seçenek: %1").arg(a);
                return std::nullopt;
            }
        } else {
            o.positional.append(a);
        }
    }
    return o;
}

bool openDatabase(talvor::Database &db)
{
    const talvor::Result<> opened = db.open();
    if (opened)
        return true;
    err(opened.error().message);
    return false;
}

int commandInit(talvor::Database &db, const QStringList &args)
{
    if (!args.isEmpty())
        return usageError(QStringLiteral("init başka değer almaz."));
    if (!openDatabase(db))
        return exitError;
    out(QStringLiteral("Veritabanı hazır: %1").arg(db.filePath()));
    return exitOk;
}

int commandTerminals(talvor::Database &db, const QStringList &args)
{
    if (!args.isEmpty())
        return usageError(QStringLiteral("terminals başka değer almaz."));
    if (!openDatabase(db))
        return exitError;
    const talvor::Result<QList<talvor::CihazRecord>> rows = db.allDevices();
    if (!rows) {
        err(rows.error().message);
        return exitError;
    }
    out(QStringLiteral("No\tAd\tBağlantı Türü\tBağlantı\tVeri Yolu\tListede\tDurum"));
    for (const talvor::CihazRecord &r : *rows) {
        const QString link = r.isNetwork() ? r.ip + u':' + r.portText : r.comNo + u' ' + r.baudRate.trimmed();
        out(QStringList{r.cihazNoText, r.cihazAd, r.bagTur, link, r.veriYolu,
                        r.goster == QStringLiteral("1") ? QStringLiteral("Evet") : QStringLiteral("Hayır"), r.durum}
                .join(u'\t'));
    }
    return exitOk;
}

// One line from standard input; typed at a terminal, it is asked for and not echoed.
QString readPasswordFromStdin()
{
    const bool typed = ::isatty(STDIN_FILENO);
    termios saved{};
    const bool quiet = typed && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (typed) {
        std::fputs("Parola: ", stderr);
        std::fflush(stderr);
    }
    if (quiet) {
        termios silent = saved;
        silent.c_lflag &= tcflag_t(~ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    }
    char buffer[64];
    const bool read = std::fgets(buffer, sizeof buffer, stdin) != nullptr;
    if (quiet) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputc('\n', stderr);
    }
    return read ? QString::fromLocal8Bit(buffer).trimmed() : QString();
}

int commandAddTerminal(talvor::Database &db, const QStringList &args)
{
    QString error;
    const std::optional<Options> o = parseOptions(
        args,
        {QStringLiteral("--number"), QStringLiteral("--name"), QStringLiteral("--ip"), QStringLiteral("--port"),
         QStringLiteral("--password"), QStringLiteral("--com"), QStringLiteral("--baud"), QStringLiteral("--log-file")},
        {QStringLiteral("--hidden")}, &error);
    if (!o)
        return usageError(error);
    if (!o->positional.isEmpty())
        return usageError(QStringLiteral("Beklenmeyen değer: %1").arg(o->positional.first()));
    const auto value = [&](const char *name) { return o->values.value(QString::fromLatin1(name)); };
    const auto given = [&](const char *name) { return o->values.contains(QString::fromLatin1(name)); };

    // Checked in the device definitions window's order, with its texts.
    talvor::CihazFields f;
    f.cihazNo = value("--number").trimmed();
    if (!isNumber(f.cihazNo))
        return usageError(QStringLiteral("Lütfen Cihaz Numarasını Doğru Giriniz....."));
    if (!talvor::isTerminalNumber(*talvor::toInt32(f.cihazNo)))
        return usageError(QStringLiteral("Lütfen 1 İle 255 Arasında Bir Cihaz Numarası Giriniz....."));
    f.cihazAd = value("--name");
    if (f.cihazAd.isEmpty())
        return usageError(QStringLiteral("Lütfen Cihaz Adını Giriniz....."));
    if (!talvor::isSingleLineName(f.cihazAd))
        return usageError(QStringLiteral("Lütfen Cihaz Adını Sekme Ve Satır Sonu Olmadan Giriniz....."));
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
        if (!isNumber(f.port))
            return usageError(QStringLiteral("Lütfen İnternet Bağlantı Portunu Giriniz...."));
        if (!talvor::isPortNumber(*talvor::toInt32(f.port)))
            return usageError(QStringLiteral("Lütfen 1 İle 65535 Arasında Bir İnternet Bağlantı Portu Giriniz...."));
        f.sifre = given("--password") ? value("--password").trimmed() : QStringLiteral("0");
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
    f.goster = o->flags.contains(QStringLiteral("--hidden")) ? QStringLiteral("0") : QStringLiteral("1");

    if (!openDatabase(db))
        return exitError;
    const talvor::Result<int64_t> id = db.insertDevice(f);
    if (!id) {
        err(id.error().message);
        return exitError;
    }
    out(QStringLiteral("Cihaz kaydedildi: %1").arg(f.cihazAd));
    return exitOk;
}

// The first CIHAZ row of that name; without one, the reason on stderr.
std::optional<talvor::CihazRecord> terminalNamed(talvor::Database &db, const QString &name)
{
    if (!openDatabase(db))
        return std::nullopt;
    const talvor::Result<std::optional<talvor::CihazRecord>> row = db.deviceByName(name);
    if (!row)
        err(row.error().message);
    else if (!*row)
        err(name + QStringLiteral(" Adıyla Kayıtlı Cihaz Bulunamadı."));
    return row.valueOr(std::nullopt);
}

int commandTest(talvor::Database &db, const QStringList &args)
{
    if (args.size() != 1)
        return usageError(QStringLiteral("test bir cihaz adı bekliyor."));
    const QString name = args.first();
    const std::optional<talvor::CihazRecord> row = terminalNamed(db, name);
    if (!row)
        return exitError;
    vordek::VORDEK control;
    if (talvor::BAGLANTITEST({*row}, 0, control)) {
        out(name + QStringLiteral(" Adıyla Kayıtlı Cihaza Bağlantı Sağlandı."));
        return exitOk;
    }
    out(name + QStringLiteral(" Adıyla Kayıtlı Cihaza Bağlantı Sağlanamadı."));
    return exitNotReached;
}

// One terminal's upkeep on the runner: connect, disable, the work, enable, close. The
// work prints its own lines and says whether the terminal did what was asked.
class UpkeepWork : public talvor::TerminalWork, public talvor::TerminalObserver {
public:
    using Body = std::function<bool(talvor::TerminalSession &)>;
    // DeviceBracket::None for work that brackets each of its operations itself.
    explicit UpkeepWork(Body body, talvor::DeviceBracket bracket = talvor::DeviceBracket::DisableAround)
        : body_(std::move(body)),
          bracket_(bracket)
    {}

    int run(const talvor::CihazRecord &row)
    {
        vordek::VORDEK control;
        talvor::TerminalRunner runner(control, *this, {talvor::LinkPolicy::CloseAfterEach, bracket_});
        const talvor::TerminalReport report = runner.run({row}, *this).value(0);
        return report.reach == talvor::TerminalReach::Worked && done_ ? exitOk : exitNotReached;
    }

    QString notConnectedStatus(const talvor::CihazRecord &device) override
    {
        return device.cihazAd + QStringLiteral(" Adıyla Kayıtlı Cihaza Bağlantı Sağlanamadı.");
    }
    QString notDisabledStatus(const talvor::CihazRecord &) override { return QStringLiteral("İşlem Başarısız..."); }
    QString work(talvor::TerminalSession &session) override
    {
        done_ = body_(session);
        return QString();
    }
    void rowStatus(int, const QString &text) override { out(text); }

private:
    Body body_;
    talvor::DeviceBracket bracket_;
    bool done_ = false;
};

void printClock(const talvor::DeviceClock &terminal)
{
    const QDateTime pc = QDateTime::currentDateTime();
    const QString format = QStringLiteral("dd.MM.yyyy HH:mm:ss");
    out(QStringLiteral("Cihaz Saati\t%1 %2")
            .arg(terminal.toDateTime().toString(format), talvor::dayName(terminal.dayOfWeek)));
    out(QStringLiteral("Bilgisayar Saati\t%1").arg(pc.toString(format)));
    const int64_t diff = talvor::clockDifference(terminal, pc);
    out(QStringLiteral("Fark\t%1%2 sn").arg(diff > 0 ? QStringLiteral("+") : QString()).arg(diff));
}

int commandClock(talvor::Database &db, const QStringList &args)
{
    QString error;
    const std::optional<Options> o = parseOptions(args, {}, {QStringLiteral("--set")}, &error);
    if (!o)
        return usageError(error);
    if (o->positional.size() != 1)
        return usageError(QStringLiteral("clock bir cihaz adı bekliyor."));
    const bool set = o->flags.contains(QStringLiteral("--set"));
    const std::optional<talvor::CihazRecord> row = terminalNamed(db, o->positional.first());
    if (!row)
        return exitError;
    UpkeepWork work([set](talvor::TerminalSession &s) {
        if (set) {
            if (!talvor::setDeviceClock(s.vordek, s.machine)) {
                err(talvor::errorCodeMessage(s.vordek));
                return false;
            }
            out(s.device.cihazAd + QStringLiteral(" Adlı Cihazdan Tarih Saat Bilgileri Ayarlandı."));
        }
        const std::optional<talvor::DeviceClock> clock = talvor::readDeviceClock(s.vordek, s.machine);
        if (!clock) {
            err(talvor::errorCodeMessage(s.vordek));
            return false;
        }
        printClock(*clock);
        return true;
    });
    return work.run(*row);
}

int commandInfo(talvor::Database &db, const QStringList &args)
{
    if (args.size() != 1 || args.first().startsWith(QStringLiteral("--")))
        return usageError(QStringLiteral("info bir cihaz adı bekliyor."));
    const std::optional<talvor::CihazRecord> row = terminalNamed(db, args.first());
    if (!row)
        return exitError;
    UpkeepWork work([](talvor::TerminalSession &s) {
        const std::optional<talvor::DeviceIdentity> id = talvor::readDeviceIdentity(s.vordek, s.machine);
        if (!id) {
            err(talvor::errorCodeMessage(s.vordek));
            return false;
        }
        out(QStringLiteral("Seri Numarası\t") + id->serialNumber);
        out(QStringLiteral("Ürün Kodu\t") + id->productCode);
        for (const talvor::StatusCounter &c : id->counters)
            out(QStringLiteral("Durum %1\t%2\t%3").arg(c.which).arg(c.meaning).arg(c.value));
        return true;
    });
    return work.run(*row);
}

void printBells(int32_t duration, const talvor::EightBellInfo &info)
{
    out(QStringLiteral("Zil Süresi\t%1").arg(duration));
    const talvor::EightBellRows rows = talvor::eightBellRows(info);
    for (int i = 0; i < talvor::eightBellCount; ++i) {
        const talvor::EightBellRow &r = rows[size_t(i)];
        out(QStringLiteral("Zil %1\t%2:%3\t%4")
                .arg(i + 1)
                .arg(r.hour, 2, 10, QLatin1Char('0'))
                .arg(r.minute, 2, 10, QLatin1Char('0'))
                .arg(r.ring ? QStringLiteral("çalar") : QStringLiteral("kapalı")));
    }
}

// A bell call that did not end in Done, as one line on stderr.
void bellCallFailed(const talvor::BellCall &call)
{
    if (call.outcome == talvor::BellCall::NoDevice)
        err(QStringLiteral("Cihaz işlemi kabul etmedi (No Device)."));
    else
        err(QStringLiteral("%1 (Hata Kodu : %2)").arg(talvor::bellCallText(call)).arg(call.error));
}

// The eight-bell window's "Oku" and "Yaz" on the same core calls: --set writes, then the
// bells are read back and printed either way.
int commandBells(talvor::Database &db, const QStringList &args)
{
    QString error;
    const std::optional<Options> o =
        parseOptions(args, {QStringLiteral("--set"), QStringLiteral("--duration")}, {}, &error);
    if (!o)
        return usageError(error);
    if (o->positional.size() != 1)
        return usageError(QStringLiteral("bells bir cihaz adı bekliyor."));
    const bool set = o->values.contains(QStringLiteral("--set"));
    if (set != o->values.contains(QStringLiteral("--duration")))
        return usageError(QStringLiteral("--set ve --duration birlikte verilmeli."));
    std::optional<talvor::EightBellInfo> info;
    std::optional<int32_t> duration;
    if (set) {
        info = talvor::eightBellInfoFromTimes(o->values.value(QStringLiteral("--set")), &error);
        if (!info)
            return usageError(error);
        const QString seconds = o->values.value(QStringLiteral("--duration"));
        if (isNumber(seconds))
            duration = talvor::bellDurationFromText(seconds);
        if (!duration)
            return usageError(
                QStringLiteral("Geçersiz zil süresi: %1 (saniye olarak bir tam sayı yazılmalı).").arg(seconds));
    }
    const std::optional<talvor::CihazRecord> row = terminalNamed(db, o->positional.first());
    if (!row)
        return exitError;
    UpkeepWork work(
        [&](talvor::TerminalSession &s) {
            if (set) {
                const talvor::BellCall written = talvor::writeEightBells(s.vordek, s.machine, *duration, *info);
                if (written.outcome != talvor::BellCall::Done) {
                    bellCallFailed(written);
                    return false;
                }
                out(s.device.cihazAd + QStringLiteral(" Adlı Cihaza Zil Saatleri Yazıldı."));
            }
            int32_t readDuration = 0;
            talvor::EightBellInfo readInfo{};
            const talvor::BellCall read = talvor::readEightBells(s.vordek, s.machine, readDuration, readInfo);
            if (read.outcome != talvor::BellCall::Done) {
                bellCallFailed(read);
                return false;
            }
            printBells(readDuration, readInfo);
            return true;
        },
        talvor::DeviceBracket::None);
    return work.run(*row);
}

// A bar on stderr that is rewritten in place; only used when stderr is a terminal.
class ProgressBar : public talvor::TransferProgress {
public:
    void terminalStarted(int row, int rows, const talvor::CihazRecord &device) override
    {
        row_ = row;
        rows_ = rows;
        name_ = device.cihazAd.toLocal8Bit();
        total_ = 0;
        draw(0, true);
    }
    void recordsFetched(int, uint32_t total) override
    {
        total_ = total;
        draw(0, true);
    }
    void recordWritten(int, uint32_t count) override { draw(count, false); }
    void terminalFinished(const talvor::TerminalResult &) override { clear(); }

private:
    void draw(uint32_t done, bool force)
    {
        // Redrawing for every record would cost more than the record itself.
        if (!force && done % 512 != 0 && done != total_)
            return;
        constexpr int width = 30;
        const int filled = total_ ? int(uint64_t(done) * width / total_) : 0;
        char bar[width + 1];
        for (int i = 0; i < width; ++i)
            bar[i] = i < filled ? '#' : '.';
        bar[width] = '\0';
        std::fprintf(stderr, "\r\033[K[%d/%d] %s [%s] %u/%u", row_ + 1, rows_, name_.constData(), bar, done, total_);
        std::fflush(stderr);
    }
    void clear()
    {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }
    int row_ = 0;
    int rows_ = 0;
    QByteArray name_;
    uint32_t total_ = 0;
};

// Prints each terminal's line as soon as it is done.
class LinePrinter : public talvor::TransferProgress {
public:
    explicit LinePrinter(talvor::TransferProgress *bar)
        : bar_(bar)
    {}
    void terminalStarted(int row, int rows, const talvor::CihazRecord &device) override
    {
        if (bar_)
            bar_->terminalStarted(row, rows, device);
    }
    void recordsFetched(int row, uint32_t total) override
    {
        if (bar_)
            bar_->recordsFetched(row, total);
    }
    void recordWritten(int row, uint32_t count) override
    {
        if (bar_)
            bar_->recordWritten(row, count);
    }
    void terminalFinished(const talvor::TerminalResult &result) override
    {
        if (bar_)
            bar_->terminalFinished(result);
        out(result.name + u'\t' + result.status);
    }

private:
    talvor::TransferProgress *bar_;
};

int commandTransfer(talvor::Database &db, const QStringList &args)
{
    QString error;
    const std::optional<Options> o =
        parseOptions(args, {}, {QStringLiteral("--clear"), QStringLiteral("--keep")}, &error);
    if (!o)
        return usageError(error);
    if (!o->positional.isEmpty())
        return usageError(QStringLiteral("Beklenmeyen değer: %1").arg(o->positional.first()));
    const bool clearFlag = o->flags.contains(QStringLiteral("--clear"));
    const bool keepFlag = o->flags.contains(QStringLiteral("--keep"));
    if (clearFlag && keepFlag)
        return usageError(QStringLiteral("--clear ile --keep birlikte verilemez."));
    if (!openDatabase(db))
        return exitError;
    // Held until the end: a second transfer meanwhile would write every record twice.
    const talvor::TransferLock lock(db.dataDirectory());
    if (lock.state() == talvor::TransferLock::State::Busy) {
        err(QStringLiteral("Bu veri dizininde başka bir aktarım sürüyor (%1); o bitince yeniden deneyin.")
                .arg(db.dataDirectory()));
        return exitError;
    }
    if (!lock.held()) {
        err(QStringLiteral("Aktarım kilidi alınamadı: %1: %2").arg(lock.path(), talvor::systemErrorText(lock.error())));
        return exitError;
    }

    bool clear = clearFlag;
    if (!clearFlag && !keepFlag) {
        const talvor::Result<talvor::AyarRecord> settings = db.settings();
        if (!settings) {
            err(settings.error().message);
            return exitError;
        }
        clear = settings->sil;
    }
    talvor::DatabaseTransferHost host(db, clear);
    if (const talvor::Result<> loaded = host.load(); !loaded) {
        err(loaded.error().message);
        return exitError;
    }

    ProgressBar bar;
    LinePrinter printer(::isatty(STDERR_FILENO) ? &bar : nullptr);
    vordek::VORDEK control;
    const talvor::TransferResult result = talvor::runTransfer(host, control, QDate::currentDate(), &printer);

    int status = result.allTransferred() ? exitOk : exitNotReached;
    for (const talvor::TerminalResult &t : result.terminals) {
        if (t.outcome == talvor::TransferOutcome::WriteFailed) {
            err(QStringLiteral("%1: dosyaya yazılamadı: %2: %3")
                    .arg(t.name, t.failedFile.isEmpty() ? QStringLiteral("(yol boş)") : t.failedFile,
                         talvor::systemErrorText(t.error)));
            status = exitError;
        } else if (t.outcome == talvor::TransferOutcome::NotConnected) {
            err(QStringLiteral("%1: bağlantı kurulamadı: %2").arg(t.name, t.reason));
        } else if (t.outcome == talvor::TransferOutcome::NoData) {
            err(QStringLiteral("%1: kayıtlar alınamadı: %2").arg(t.name, t.reason));
        } else if (t.outcome == talvor::TransferOutcome::NotCleared) {
            err(QStringLiteral("%1: %2 kayıt dosyalara yazıldı ama cihazdan silinemedi: %3; sonraki aktarım bu "
                               "kayıtları yeniden yazar.")
                    .arg(t.name)
                    .arg(t.count)
                    .arg(t.reason));
        } else if (t.outcome == talvor::TransferOutcome::Incomplete) {
            err(QStringLiteral(
                    "%1: cihazdan alınan %2 kaydın %3 tanesi dosyalara yazılabildi; cihazdaki kayıtlar silinmedi.")
                    .arg(t.name)
                    .arg(t.fetched)
                    .arg(t.count));
        }
    }
    if (!host.storeError().isEmpty()) {
        err(QStringLiteral("Durum kaydedilemedi: %1").arg(host.storeError()));
        status = exitError;
    }
    return status;
}

// --- users -------------------------------------------------------------------------

// The name of one enrollment's user, read on the same open link; the field's padding is
// not part of the name. A user without a name, or a refused read, gives the empty text.
std::optional<QString> userNameOf(vordek::VORDEK &control, int32_t machine, int32_t enrollNumber)
{
    QString name;
    if (!control.GetUserName(0, machine, enrollNumber, 0, name))
        return std::nullopt;
    while (name.endsWith(u' '))
        name.chop(1);
    return name;
}

// Reads the user list of the one reached terminal and prints a line per enrollment.
class UserLister : public talvor::TerminalWork, public talvor::TerminalObserver {
public:
    QString notConnectedStatus(const talvor::CihazRecord &) override { return QStringLiteral("Bağlantı Kurulamadı"); }
    QString work(talvor::TerminalSession &session) override
    {
        vordek::VORDEK &control = session.vordek;
        if (!control.ReadAllUserID(session.machine)) {
            control.GetLastError(readError);
            return QString();
        }
        read = true;
        out(QStringLiteral("Kart No\tYedek No\tYetki\tEtkin\tİsim"));
        int32_t enroll = 0, eMachine = 0, backup = 0, privilege = 0, enable = 0;
        // A user's enrollments come together: one name read per user.
        int32_t namedEnroll = 0;
        QString name;
        while (control.GetAllUserID(session.machine, enroll, eMachine, backup, privilege, enable)) {
            if (enroll != namedEnroll) {
                const std::optional<QString> read = userNameOf(control, session.machine, enroll);
                if (!read && unnamed++ == 0)
                    nameError = lastErrorOf(control);
                name = read.value_or(QString());
                namedEnroll = enroll;
            }
            out(QStringLiteral("%1\t%2\t%3\t%4\t%5").arg(enroll).arg(backup).arg(privilege).arg(enable).arg(name));
        }
        return QString();
    }
    void rowStatus(int, const QString &text) override { status = text; }

    bool read = false;
    int32_t readError = 0;
    int unnamed = 0;       // users whose name could not be read
    int32_t nameError = 0; // the first such read's last error
    QString status;
};

int commandUsers(talvor::Database &db, const QStringList &args)
{
    if (args.size() != 1)
        return usageError(QStringLiteral("users bir cihaz adı bekliyor."));
    const QString name = args.first();
    const std::optional<talvor::CihazRecord> row = terminalNamed(db, name);
    if (!row)
        return exitError;
    vordek::VORDEK control;
    UserLister lister;
    talvor::TerminalRunner runner(control, lister, {talvor::LinkPolicy::CloseAfterEach, talvor::DeviceBracket::None});
    const QList<talvor::TerminalReport> reports = runner.run({*row}, lister);
    if (reports.value(0).reach != talvor::TerminalReach::Worked) {
        err(name + QStringLiteral(": ") + lister.status);
        return exitNotReached;
    }
    if (!lister.read) {
        err(QStringLiteral("%1: kayıt listesi okunamadı (%2)").arg(name, errorDetail(lister.readError)));
        return exitNotReached;
    }
    // A name that could not be read is listed empty; the list must not pass for complete.
    if (lister.unnamed > 0) {
        err(QStringLiteral("%1: %2 kullanıcının ismi okunamadı, isim sütunu boş bırakıldı (%3)")
                .arg(name)
                .arg(lister.unnamed)
                .arg(errorDetail(lister.nameError)));
        return exitNotReached;
    }
    return exitOk;
}

// What the personnel commands print: one line per terminal as it is done.
class PersonnelPrinter : public talvor::PersonnelObserver {
public:
    void sendFinished(const talvor::CihazRecord &, const talvor::SendCounts &counts) override { sent = counts; }
    void terminalFinished(const talvor::TerminalOutcome &o) override
    {
        QStringList parts;
        for (const QString &part : o.status.split(u'_', Qt::SkipEmptyParts))
            parts << part.trimmed();
        QString status = parts.join(QStringLiteral(", "));
        if (o.reach == talvor::TerminalReach::NoRow)
            status = QStringLiteral("Cihaz Bulunamadı");
        if (o.reach == talvor::TerminalReach::Worked && fetching)
            status += QStringLiteral(": %1 kayıt okundu").arg(o.enrollments)
                      + (o.unread ? QStringLiteral(", %1 kaydın bilgisi okunamadı").arg(o.unread) : QString());
        if (o.reach == talvor::TerminalReach::Worked && !fetching)
            status += QStringLiteral(": %1 kayıt yazıldı, %2 kayıt yazılamadı (%3 eksik ya da bozuk, %4 cihaz kabul "
                                     "etmedi), %5 isim yazılamadı")
                          .arg(sent.written)
                          .arg(sent.skipped + sent.refused)
                          .arg(sent.skipped)
                          .arg(sent.refused)
                          .arg(sent.nameFailed);
        out(o.name + u'\t' + status);
        sent = {};
    }
    bool fetching = true;
    talvor::SendCounts sent;
};

// Ticks the List1 entries of these names; false (with the reason on stderr) for a name
// without a terminal.
bool tickTerminals(talvor::PersonnelSession &session, const QStringList &names)
{
    for (const QString &name : names) {
        bool found = false;
        // The window cuts a name at its first "_": such a terminal is never found there.
        for (int row = 0; row < session.terminals().size() && !name.contains(u'_'); ++row) {
            if (session.terminals().name(row) == name) {
                session.terminals().setChecked(row, true);
                found = true;
                break;
            }
        }
        if (!found) {
            err(name.contains(u'_') ? name + QStringLiteral(": adında \"_\" bulunan cihazla personel işlemi yapılamaz.")
                                    : name + QStringLiteral(" Adıyla Kayıtlı Cihaz Bulunamadı."));
            return false;
        }
    }
    return true;
}

int commandPersonnelFetch(talvor::Database &db, const QStringList &names)
{
    if (names.isEmpty())
        return usageError(QStringLiteral("personnel fetch en az bir cihaz adı bekliyor."));
    if (!openDatabase(db))
        return exitError;
    vordek::VORDEK control;
    talvor::PersonnelSession session(db, control);
    if (const talvor::Result<> loaded = session.load(); !loaded) {
        err(loaded.error().message);
        return exitError;
    }
    if (!tickTerminals(session, names))
        return exitError;
    PersonnelPrinter printer;
    QString pcError;
    const QList<talvor::TerminalOutcome> outcomes = session.fetch(printer, &pcError);
    session.closeLink();
    int status = exitOk;
    int stored = 0;
    for (const talvor::TerminalOutcome &o : outcomes) {
        if (o.reach != talvor::TerminalReach::Worked || o.unread)
            status = std::max(status, exitNotReached);
        if (!o.error.isEmpty()) {
            err(QStringLiteral("%1: kayıtlar veritabanına yazılamadı: %2").arg(o.name, o.error));
            status = exitError;
        } else {
            stored += o.enrollments;
        }
    }
    out(QStringLiteral("Toplam %1 kayıt bilgisayara alındı.").arg(stored));
    return status;
}

int commandPersonnelSend(talvor::Database &db, const QStringList &args)
{
    QSet<QString> cards;
    QStringList names;
    for (int i = 0; i < args.size(); ++i) {
        QString value;
        if (args.at(i) == QStringLiteral("--card")) {
            if (i + 1 >= args.size())
                return usageError(QStringLiteral("--card bir kart numarası bekliyor."));
            value = args.at(++i);
        } else if (args.at(i).startsWith(QStringLiteral("--card="))) {
            value = args.at(i).mid(7);
        } else if (args.at(i).startsWith(QStringLiteral("--"))) {
            return usageError(QStringLiteral("Bilinmeyen seçenek: %1").arg(args.at(i)));
        } else {
            names.append(args.at(i));
            continue;
        }
        const std::optional<int64_t> card = talvor::wholeNumber(value, 99999999);
        if (!card || value.trimmed() != value)
            return usageError(QStringLiteral("Geçersiz kart numarası: %1").arg(value));
        cards.insert(talvor::cardNumberText(*card));
    }
    if (cards.isEmpty())
        return usageError(QStringLiteral("personnel send en az bir --card bekliyor."));
    if (names.isEmpty())
        return usageError(QStringLiteral("personnel send en az bir cihaz adı bekliyor."));
    if (!openDatabase(db))
        return exitError;
    // A card the PC has no row of would send nothing without a word.
    QSet<QString> stored;
    const talvor::Result<> read = db.forEachPersonnel(
        [&](const talvor::PersonelRecord &r) {
            stored.insert(r.krtNo);
            return true;
        },
        false);
    if (!read) {
        err(read.error().message);
        return exitError;
    }
    int status = exitOk;
    QStringList missing;
    for (const QString &card : cards) {
        if (!stored.contains(card))
            missing.append(card);
    }
    missing.sort();
    for (const QString &card : missing) {
        err(QStringLiteral("%1: bilgisayarda bu kart numarasının kaydı yok.").arg(card));
        status = exitNotReached;
    }
    vordek::VORDEK control;
    talvor::PersonnelSession session(db, control);
    if (const talvor::Result<> loaded = session.load(); !loaded) {
        err(loaded.error().message);
        return exitError;
    }
    if (!tickTerminals(session, names))
        return exitError;
    PersonnelPrinter printer;
    printer.fetching = false;
    const QList<talvor::TerminalOutcome> outcomes = session.send(printer, cards);
    session.closeLink();
    int written = 0;
    for (const talvor::TerminalOutcome &o : outcomes) {
        written += o.sent.written;
        if (o.reach != talvor::TerminalReach::Worked || !o.sent.complete())
            status = std::max(status, exitNotReached);
        if (!o.error.isEmpty()) {
            err(QStringLiteral("%1: kayıtlar veritabanından okunamadı: %2").arg(o.name, o.error));
            status = exitError;
        }
    }
    out(QStringLiteral("Toplam %1 kayıt cihazlara yazıldı.").arg(written));
    return status;
}

int commandPersonnel(talvor::Database &db, QStringList args)
{
    const QString sub = args.isEmpty() ? QString() : args.takeFirst();
    if (sub == QStringLiteral("fetch"))
        return commandPersonnelFetch(db, args);
    if (sub == QStringLiteral("send"))
        return commandPersonnelSend(db, args);
    return usageError(QStringLiteral("personnel için fetch ya da send verilmeli."));
}

// --- backup-users, restore-users ------------------------------------------------------

// A send or receive that failed: the link is gone and every later call would wait for it.
bool linkLost(int32_t code)
{
    return code == int32_t(vordek::LastError::SendFailed) || code == int32_t(vordek::LastError::ReceiveFailed);
}

QString withoutPadding(QString name)
{
    while (name.endsWith(u' '))
        name.chop(1);
    return name;
}

// The file's template says by its own header whose it is and with which privilege. The
// terminal keeps the header it was once sent, which may name an older privilege or another
// number; the user list's values go into it so a restore puts the template back as it is now.
void stampTemplateHeader(automation::Variant &data, int32_t enroll, int32_t backup, int32_t privilege)
{
    std::vector<int32_t> &words = data.deref().toIntArray().data;
    if (words.size() < vordek::kEnrollDataWords)
        return;
    vordek::EnrollBytes bytes;
    for (std::size_t i = 0; i < vordek::kEnrollDataWords; ++i)
        for (std::size_t k = 0; k < 4; ++k)
            bytes[4 * i + k] = uint8_t(uint32_t(words[i]) >> (8 * k));
    vordek::scrambleEnrollData(bytes);
    const bool isShort = vordek::isShortTemplate(bytes);
    bytes[isShort ? vordek::kShortPrivilegeOffset : vordek::kFullPrivilegeOffset] = uint8_t(privilege);
    bytes[isShort ? vordek::kShortBackupOffset : vordek::kFullBackupOffset] = uint8_t(backup);
    uint8_t *number = bytes.data() + (isShort ? vordek::kShortEnrollOffset : vordek::kFullEnrollOffset);
    for (std::size_t k = 0; k < 4; ++k)
        number[k] = uint8_t(uint32_t(enroll) >> (8 * k));
    vordek::scrambleEnrollData(bytes);
    for (std::size_t i = 0; i < vordek::kEnrollDataWords; ++i)
        words[i] = int32_t(uint32_t(bytes[4 * i]) | uint32_t(bytes[4 * i + 1]) << 8 | uint32_t(bytes[4 * i + 2]) << 16
                           | uint32_t(bytes[4 * i + 3]) << 24);
}

// One enrollment as the user list or the file names it.
struct Enrollment {
    int32_t enroll = 0;
    int32_t backup = 0;
    int32_t privilege = 0;
};

// The runner's observer for one terminal: the status it ends with, and the transfer's
// progress bar on stderr when that is a terminal.
class EnrollmentJob : public talvor::TerminalWork, public talvor::TerminalObserver {
public:
    QString notConnectedStatus(const talvor::CihazRecord &) override { return QStringLiteral("Bağlantı Kurulamadı"); }
    QString notDisabledStatus(const talvor::CihazRecord &) override { return QStringLiteral("İşlem Başarısız..."); }
    void rowStatus(int, const QString &text) override { status = text; }
    void progress(int, uint32_t done, uint32_t total) override
    {
        if (!bar)
            return;
        if (!started) {
            bar->terminalStarted(0, 1, device);
            bar->recordsFetched(0, total);
            started = true;
        }
        bar->recordWritten(0, done);
    }
    void endProgress()
    {
        if (bar && started)
            bar->terminalFinished(talvor::TerminalResult{});
        started = false;
    }

    // Runs the work on the one terminal; false (with the reason on stderr) when it was not
    // reached or would not be disabled.
    bool runOn(const talvor::CihazRecord &row, vordek::VORDEK &control, talvor::DeviceBracket bracket)
    {
        device = row;
        ProgressBar progressBar;
        bar = ::isatty(STDERR_FILENO) ? &progressBar : nullptr;
        talvor::TerminalRunner runner(control, *this, {talvor::LinkPolicy::CloseAfterEach, bracket});
        const talvor::TerminalReport report = runner.run({row}, *this).value(0);
        endProgress();
        bar = nullptr;
        if (report.reach != talvor::TerminalReach::Worked) {
            err(row.cihazAd + QStringLiteral(": ") + status);
            return false;
        }
        return true;
    }

    QString status;

private:
    talvor::CihazRecord device;
    ProgressBar *bar = nullptr;
    bool started = false;
};

class UserBackup : public EnrollmentJob {
public:
    QString work(talvor::TerminalSession &s) override
    {
        vordek::VORDEK &control = s.vordek;
        if (!control.ReadAllUserID(s.machine)) {
            failure = QStringLiteral("kayıt listesi okunamadı (%1)").arg(errorDetail(lastErrorOf(control)));
            return QString();
        }
        QList<Enrollment> list;
        Enrollment e;
        int32_t eMachine = 0, enable = 0;
        while (control.GetAllUserID(s.machine, e.enroll, eMachine, e.backup, e.privilege, enable))
            list.append(e);
        const auto templates = std::count_if(list.begin(), list.end(), [](const Enrollment &x) {
            return x.backup >= 0 && x.backup < vordek::kPasswordBackup;
        });
        if (templates > vordek::kUsbTemplateCapacity) {
            failure = QStringLiteral("cihazda %1 parmak izi kaydı var; bir kayıt dosyası en çok %2 parmak izi alır. "
                                     "Dosya yazılmadı.")
                          .arg(templates)
                          .arg(vordek::kUsbTemplateCapacity);
            return QString();
        }

        control.UsbEnrollDataStart();
        QHash<int32_t, QString> names;
        for (qsizetype i = 0; i < list.size(); ++i) {
            s.progress(uint32_t(i), uint32_t(list.size()));
            const Enrollment &x = list.at(i);
            if (!names.contains(x.enroll)) {
                QString name;
                if (!control.GetUserName(0, s.machine, x.enroll, 0, name) && linkLost(lastErrorOf(control)))
                    return lost(control, list.size() - i);
                names.insert(x.enroll, withoutPadding(name));
                if (!names.value(x.enroll).isEmpty())
                    ++named;
            }
            automation::Variant data;
            int32_t privilege = 0, password = 0;
            if (!control.GetEnrollData(s.machine, x.enroll, 0, x.backup, privilege, data, password)) {
                const int32_t code = lastErrorOf(control);
                if (linkLost(code))
                    return lost(control, list.size() - i);
                refusal(x, code);
                continue;
            }
            if (x.backup < vordek::kPasswordBackup)
                stampTemplateHeader(data, x.enroll, x.backup, privilege);
            if (!control.SetUsbEnrollData(x.enroll, x.backup, privilege, data, password, names.value(x.enroll))) {
                refusal(x, lastErrorOf(control));
                continue;
            }
            ++stored;
        }
        s.progress(uint32_t(list.size()), uint32_t(list.size()));
        complete = true;
        return QString();
    }

    QString failure; // the list could not be read, or does not fit one file
    bool complete = false;
    int stored = 0;
    int refused = 0;
    int named = 0;

private:
    QString lost(vordek::VORDEK &control, qsizetype left)
    {
        endProgress();
        failure = QStringLiteral("bağlantı koptu (%1); %2 kayıt okunmadı. Dosya yazılmadı.")
                      .arg(errorDetail(lastErrorOf(control)))
                      .arg(left);
        return QString();
    }
    void refusal(const Enrollment &x, int32_t code)
    {
        endProgress();
        ++refused;
        err(QStringLiteral("Kart No %1, Yedek No %2 okunamadı (%3)")
                .arg(x.enroll)
                .arg(x.backup)
                .arg(errorDetail(code)));
    }
};

// An enrollment of the file with what goes with it.
struct StoredEnrollment {
    Enrollment id;
    automation::Variant data;
    int32_t password = 0;
    QString name;
};

class UserRestore : public EnrollmentJob {
public:
    explicit UserRestore(const QList<StoredEnrollment> &items)
        : items_(items)
    {}

    QString work(talvor::TerminalSession &s) override
    {
        vordek::VORDEK &control = s.vordek;
        QSet<int32_t> named;
        for (qsizetype i = 0; i < items_.size(); ++i) {
            s.progress(uint32_t(i), uint32_t(items_.size()));
            const StoredEnrollment &item = items_.at(i);
            const Enrollment &x = item.id;
            if (!control.SetEnrollData(s.machine, x.enroll, 0, x.backup, x.privilege, item.data, item.password)) {
                const int32_t code = lastErrorOf(control);
                if (linkLost(code))
                    return lost(code, items_.size() - i);
                ++refused;
                endProgress();
                err(QStringLiteral("Kart No %1, Yedek No %2 yazılamadı (%3)")
                        .arg(x.enroll)
                        .arg(x.backup)
                        .arg(errorDetail(code)));
                continue;
            }
            ++written;
            // The name goes with the user's first enrollment that the terminal took.
            if (item.name.isEmpty() || named.contains(x.enroll))
                continue;
            named.insert(x.enroll);
            if (control.SetUserName(0, s.machine, x.enroll, 0, item.name)) {
                ++namesWritten;
                continue;
            }
            const int32_t code = lastErrorOf(control);
            if (linkLost(code))
                return lost(code, items_.size() - i - 1);
            ++namesRefused;
            endProgress();
            err(QStringLiteral("Kart No %1: isim yazılamadı (%2)").arg(x.enroll).arg(errorDetail(code)));
        }
        s.progress(uint32_t(items_.size()), uint32_t(items_.size()));
        return QString();
    }

    int written = 0;
    int refused = 0;
    int namesWritten = 0;
    int namesRefused = 0;
    qsizetype untried = 0;

private:
    QString lost(int32_t code, qsizetype left)
    {
        endProgress();
        untried = left;
        err(QStringLiteral("bağlantı koptu (%1); kalan %2 kayıt yazılmadı.").arg(errorDetail(code)).arg(left));
        return QString();
    }

    const QList<StoredEnrollment> &items_;
};

int commandBackupUsers(talvor::Database &db, const QStringList &args)
{
    if (args.size() != 2 || args.first().startsWith(QStringLiteral("--")))
        return usageError(QStringLiteral("backup-users bir cihaz adı ve bir dosya adı bekliyor."));
    const QString &name = args.at(0);
    const QString file = QFileInfo(args.at(1)).absoluteFilePath();
    const QFileInfo directory(QFileInfo(file).absolutePath());
    if (!directory.isDir()) {
        err(QStringLiteral("%1: dizin yok: %2").arg(args.at(1), directory.filePath()));
        return exitError;
    }
    const std::optional<talvor::CihazRecord> row = terminalNamed(db, name);
    if (!row)
        return exitError;
    vordek::VORDEK control;
    UserBackup backup;
    if (!backup.runOn(*row, control, talvor::DeviceBracket::None))
        return exitNotReached;
    if (!backup.complete) {
        err(name + QStringLiteral(": ") + backup.failure);
        return exitNotReached;
    }
    if (!control.EnrollDataSaveTOFile(file)) {
        err(QStringLiteral("%1: dosya yazılamadı; önceki dosya (varsa) yerinde duruyor.").arg(args.at(1)));
        return exitError;
    }
    out(QStringLiteral("%1 kayıt ve %2 isim yedeklendi: %3").arg(backup.stored).arg(backup.named).arg(args.at(1)));
    if (backup.refused > 0) {
        err(QStringLiteral("%1: %2 kayıt okunamadı, dosyada yok.").arg(name).arg(backup.refused));
        return exitNotReached;
    }
    return exitOk;
}

int commandRestoreUsers(talvor::Database &db, const QStringList &args)
{
    if (args.size() != 2 || args.first().startsWith(QStringLiteral("--")))
        return usageError(QStringLiteral("restore-users bir cihaz adı ve bir dosya adı bekliyor."));
    const QString &name = args.at(0);
    const QString &file = args.at(1);
    const int probe = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    if (probe < 0) {
        err(QStringLiteral("%1: dosya açılamadı: %2").arg(file, talvor::systemErrorText(errno)));
        return exitError;
    }
    ::close(probe);
    // The whole file is read before the terminal is touched.
    vordek::VORDEK control;
    control.UsbEnrollDataStart();
    if (!control.EnrollDataReadFromFile(file)) {
        err(QStringLiteral("%1: bir kayıt dosyası değil ya da bozuk.").arg(file));
        return exitError;
    }
    QList<StoredEnrollment> items;
    StoredEnrollment item;
    while (control.GetUsbEnrollData(item.id.enroll, item.id.backup, item.id.privilege, item.data, item.password,
                                    item.name)) {
        item.name = withoutPadding(item.name);
        items.append(item);
        item = StoredEnrollment{};
    }
    const std::optional<talvor::CihazRecord> row = terminalNamed(db, name);
    if (!row)
        return exitError;
    UserRestore restore(items);
    if (!restore.runOn(*row, control, talvor::DeviceBracket::DisableAround))
        return exitNotReached;
    QString summary = QStringLiteral("%1 kayıt yazıldı, %2 kayıt reddedildi; %3 isim yazıldı, %4 isim reddedildi.")
                          .arg(restore.written)
                          .arg(restore.refused)
                          .arg(restore.namesWritten)
                          .arg(restore.namesRefused);
    if (restore.untried > 0)
        summary += QStringLiteral(" %1 kayıt denenmedi.").arg(restore.untried);
    out(summary);
    return restore.refused || restore.namesRefused || restore.untried ? exitNotReached : exitOk;
}

// Commands that draw names with letters outside ASCII need a QGuiApplication; which one
// this run is has to be known before any application exists.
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
        return std::strcmp(a, "backup-users") == 0 || std::strcmp(a, "restore-users") == 0
               || std::strcmp(a, "personnel") == 0;
    }
    return false;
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
            std::fputs(usageText, stdout);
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
        return usageError(QStringLiteral(
            "Bir komut verilmeli: init, terminals, add-terminal, test, transfer, users, backup-users, restore-users, "
            "clock, info, bells ya da personnel."));

    const QString command = args.takeFirst();
    talvor::Database db(talvor::resolveDataDirectory(dataDirArg, executableDirectory()));
    if (command == QStringLiteral("init"))
        return commandInit(db, args);
    if (command == QStringLiteral("terminals"))
        return commandTerminals(db, args);
    if (command == QStringLiteral("add-terminal"))
        return commandAddTerminal(db, args);
    if (command == QStringLiteral("test"))
        return commandTest(db, args);
    if (command == QStringLiteral("transfer"))
        return commandTransfer(db, args);
    if (command == QStringLiteral("clock"))
        return commandClock(db, args);
    if (command == QStringLiteral("info"))
        return commandInfo(db, args);
    if (command == QStringLiteral("users"))
        return commandUsers(db, args);
    if (command == QStringLiteral("bells"))
        return commandBells(db, args);
    if (command == QStringLiteral("personnel"))
        return commandPersonnel(db, args);
    if (command == QStringLiteral("backup-users"))
        return commandBackupUsers(db, args);
    if (command == QStringLiteral("restore-users"))
        return commandRestoreUsers(db, args);
    return usageError(QStringLiteral("Bilinmeyen komut: %1").arg(command));
}
