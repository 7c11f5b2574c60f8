#include "talvor/transfer.h"

#include "talvor/connection.h"
#include "talvor/fileio.h"
#include "talvor/terminalrunner.h"

#include <vordek/errors.h>
#include <vordek/vordek.h>

#include <QFile>

#include <algorithm>
#include <optional>

namespace talvor {

namespace {

char *putFixed(char *p, const char *text)
{
    while (*text)
        *p++ = *text++;
    return p;
}

// Decimal with at least `width` digit places, zero-filled; 0 fills the whole width.
char *putNumber(char *p, int32_t value, int width)
{
    int64_t v = value;
    if (v < 0) {
        *p++ = '-';
        v = -v;
    }
    char digits[16];
    int n = 0;
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v != 0);
    for (int i = n; i < width; ++i)
        *p++ = '0';
    while (n > 0)
        *p++ = digits[--n];
    return p;
}

// A line that could not be written: which file, and the file step's reason.
struct FileFailure {
    QString path;
    Error error;
};

} // namespace

std::size_t formatLogLine(const LogLineFields &f, char *out)
{
    char *p = out;
    p = putFixed(p, "CN");
    p = putNumber(p, f.cihazNo, 2);
    p = putFixed(p, " ,K");
    p = putNumber(p, f.enrollNumber, 5);
    p = putFixed(p, " Y");
    p = putNumber(p, f.year, 1);
    p = putFixed(p, " A");
    p = putNumber(p, f.month, 2);
    p = putFixed(p, " G");
    p = putNumber(p, f.day, 2);
    p = putFixed(p, " S");
    p = putNumber(p, f.hour, 2);
    p = putFixed(p, " D");
    p = putNumber(p, f.minute, 2);
    p = putFixed(p, " IO");
    p = putNumber(p, f.verifyMode, 1);
    p = putFixed(p, "\r\n");
    return std::size_t(p - out);
}

QByteArray logLine(const LogLineFields &fields)
{
    char buffer[maxLogLineSize];
    return QByteArray(buffer, qsizetype(formatLogLine(fields, buffer)));
}

QString backupFileName(const QDate &date)
{
    char buffer[32];
    char *p = putNumber(buffer, date.year(), 1);
    p = putNumber(p, date.month(), 2);
    return QString::fromLatin1(buffer, p - buffer) + QStringLiteral("Yedek.bak");
}

QString backupFilePath(const QString &dataDirectory, const QDate &date)
{
    // An unknown directory must not turn into the file system root.
    if (dataDirectory.isEmpty())
        return QString();
    QString dir = dataDirectory;
    if (!dir.endsWith(u'/'))
        dir += u'/';
    return dir + backupFileName(date);
}

QString statusConnected() { return connectedText(); }
QString statusTransferred(uint32_t count)
{
    return connectedText() + u'.' + QString::number(count) + QStringLiteral(" Adet Veri Aktarıldı");
}
QString statusNoData() { return connectedText() + QStringLiteral(".Veri Yok"); }
QString statusNotConnected() { return notConnectedText(); }
QString statusWriteFailed() { return connectedText() + QStringLiteral(".Dosyaya Yazılamadı"); }
QString statusNotCleared(uint32_t count) { return statusTransferred(count) + QStringLiteral(" (Cihazdan Silinemedi)"); }
QString statusIncomplete(uint32_t count, uint32_t fetched)
{
    const uint32_t missing = fetched > count ? fetched - count : 0;
    return statusTransferred(count) + QStringLiteral(" (%1 Kayıt Aktarılamadı)").arg(missing);
}

bool TransferResult::allTransferred() const
{
    for (const TerminalResult &t : terminals) {
        if (t.outcome != TransferOutcome::Transferred)
            return false;
    }
    return true;
}

namespace {

// The number of records the last ReadAllGLogData fetched into the shared list.
uint32_t fetchedRecordCount(const vordek::VORDEK &vordek)
{
    return uint32_t(std::max<int32_t>(0, vordek.fetchedGeneralLogCount()));
}

// Why BAGLANTIKUR gave false: a value of the row it needs, else the open itself.
QString notConnectedReason(const CihazRecord &row, int32_t code)
{
    if (!row.cihazNo)
        return QStringLiteral("kayıtlı cihaz numarası boş ya da sayı değil");
    if (row.isNetwork()) {
        if (row.sifreUnreadable)
            return QStringLiteral("kayıtlı iletişim parolası çözülemedi (anahtar dosyası değişmiş ya da parola başka "
                                  "bir kullanıcının anahtarıyla kaydedilmiş); parolayı Cihaz Tanımlamaları'nda yeniden "
                                  "giriniz");
        if (!row.port)
            return QStringLiteral("kayıtlı port boş ya da sayı değil");
        if (!row.sifre)
            return QStringLiteral("kayıtlı iletişim parolası boş ya da sayı değil");
        if (!isPortNumber(*row.port))
            return QStringLiteral("kayıtlı port %1 ile %2 arasında değil").arg(minPortNumber).arg(maxPortNumber);
        if (!isIPv4Address(row.ip))
            return QStringLiteral("kayıtlı IP adresi \"%1\" dört parçalı bir IPv4 adresi değil").arg(row.ip);
        return QStringLiteral("%1:%2 adresine bağlanılamadı (%3)").arg(row.ip, row.portText, errorDetail(code));
    }
    if (!row.baudRateValue())
        return QStringLiteral("kayıtlı baudrate boş ya da sayı değil");
    return QStringLiteral("%1 seri portu açılamadı (%2)").arg(row.comNo, errorDetail(code));
}

// Why ReadAllGLogData gave false.
QString noDataReason(const vordek::VORDEK &vordek, int32_t code)
{
    const int32_t announced = vordek.announcedGeneralLogCount();
    if (announced < 0 || announced > vordek::kGeneralLogCapacity)
        return QStringLiteral("cihaz %1 kayıt bildirdi; bir aktarım en çok %2 kayıt alabilir, hiçbiri aktarılmadı")
            .arg(announced)
            .arg(vordek::kGeneralLogCapacity);
    switch (static_cast<vordek::LastError>(code)) {
    case vordek::LastError::Refused:
        // Refused before it said how many: a wrong password is refused that way.
        if (announced == 0)
            return QStringLiteral("cihaz kayıt okuma isteğini reddetti; iletişim parolası yanlış olabilir (%1)")
                .arg(errorDetail(code));
        return QStringLiteral("cihaz bildirdiği %1 kaydı eksik ya da hatalı gönderdi (%2)")
            .arg(announced)
            .arg(errorDetail(code));
    case vordek::LastError::ReceiveFailed:
        return QStringLiteral("cihazın yanıtı alınamadı ya da bozuk geldi (%1)").arg(errorDetail(code));
    case vordek::LastError::SendFailed: return QStringLiteral("istek cihaza gönderilemedi (%1)").arg(errorDetail(code));
    default: return errorDetail(code);
    }
}

// Why EmptyGeneralLogData gave false.
QString clearFailedReason(int32_t code)
{
    switch (static_cast<vordek::LastError>(code)) {
    case vordek::LastError::LogClearRefused:
        return QStringLiteral("cihaz silme isteğini reddetti (%1)").arg(errorDetail(code));
    case vordek::LastError::ReceiveFailed:
        return QStringLiteral("silme isteğinin yanıtı alınamadı (%1); kayıtların cihazdan silinip silinmediği "
                              "bilinmiyor")
            .arg(errorDetail(code));
    case vordek::LastError::SendFailed:
        return QStringLiteral("silme isteği cihaza gönderilemedi (%1)").arg(errorDetail(code));
    default: return errorDetail(code);
    }
}

// The transfer's part of the terminal loop: its texts, the log into both files, and the
// window and command line as the runner's observer.
struct Run : TerminalWork, TerminalObserver {
    TransferHost &host;
    TransferProgress *extra;
    const QList<CihazRecord> &rows;
    QString backupPath;
    QByteArray backupNative;
    bool clear = false;
    QList<TerminalResult> results;
    TerminalResult current;

    Run(TransferHost &h, TransferProgress *p, const QList<CihazRecord> &r, QString backup)
        : TerminalWork({connectedText(), notConnectedText(), {}, false}),
          host(h),
          extra(p),
          rows(r),
          backupPath(std::move(backup)),
          backupNative(QFile::encodeName(backupPath))
    {}

    // TerminalObserver
    void started(int row, int count) override
    {
        current = TerminalResult();
        current.row = row;
        current.name = rows.at(row).cihazAd;
        if (extra)
            extra->terminalStarted(row, count, rows.at(row));
    }
    void rowStatus(int row, const QString &text) override { host.setRowStatus(row, text); }
    void progress(int row, uint32_t done, uint32_t total) override
    {
        // 0 of n: the log is fetched; then each record written.
        if (!extra)
            return;
        if (done == 0)
            extra->recordsFetched(row, total);
        else
            extra->recordWritten(row, done);
    }
    void finished(const TerminalReport &report) override
    {
        if (report.reach == TerminalReach::NotConnected) {
            current.outcome = TransferOutcome::NotConnected;
            current.status = report.status;
            current.lastError = report.lastError;
            current.reason = notConnectedReason(rows.at(report.row), report.lastError);
        }
        results.append(current);
        if (extra)
            extra->terminalFinished(current);
    }
    void processEvents() override { host.processEvents(); }

    // TerminalWork
    QString work(TerminalSession &s) override
    {
        fetch(s);
        return current.status;
    }

    void fetch(TerminalSession &s)
    {
        // A clearing transfer keeps the terminal from taking punches between the read and
        // the clear, or they would be erased unread. The runner enables it again after.
        const Result<> disabled = clear ? disableForClear(s) : Result<>(Ok);
        if (!s.vordek.ReadAllGLogData(s.machine)) {
            noData(s.vordek);
            return;
        }
        current.fetched = fetchedRecordCount(s.vordek);
        s.progress(0, current.fetched);
        const QByteArray ownNative = QFile::encodeName(s.device.veriYolu);
        std::optional<FileFailure> failure = writeRecords(s, ownNative);
        // The list hands out nothing for a number outside 0 to 255 (it keeps the low byte): what
        // was fetched but not written must stay on the terminal.
        const bool complete = !failure && current.count == current.fetched;
        bool cleared = false;
        if (complete && clear && disabled) {
            failure = syncBoth(s.device, ownNative);
            cleared = !failure && clearLog(s);
        } else if (complete && clear) {
            current.reason = disabled.error().message
                             + QStringLiteral("; o sırada basılan kayıtlar silinmesin diye cihazdaki kayıtlar "
                                              "silinmedi");
        }
        settle(failure, complete, cleared);
    }

    // EnableDevice is true for any reply, so a refusal shows only in the reply's status.
    Result<> disableForClear(TerminalSession &s)
    {
        if (!s.vordek.EnableDevice(s.machine, 0)) {
            current.lastError = lastErrorOf(s.vordek);
            return Failure(
                QStringLiteral("cihaz okuma süresince kayda kapatılamadı (%1)").arg(errorDetail(current.lastError)));
        }
        if (!s.vordek.enableDeviceAccepted())
            return Failure(QStringLiteral("cihaz okuma süresince kayda kapatılmayı reddetti"));
        return Ok;
    }

    void noData(const vordek::VORDEK &vordek)
    {
        current.outcome = TransferOutcome::NoData;
        current.status = statusNoData();
        current.lastError = lastErrorOf(vordek);
        current.reason = noDataReason(vordek, current.lastError);
    }

    // Every fetched record, one line each into both files, until the first that fails.
    std::optional<FileFailure> writeRecords(TerminalSession &s, const QByteArray &ownNative)
    {
        LogLineFields f;
        f.cihazNo = s.machine;
        char line[maxLogLineSize];
        for (;;) {
            s.processEvents();
            int32_t tMachine = 0, eMachine = 0;
            if (!s.vordek.GetAllGLogData(s.machine, tMachine, f.enrollNumber, eMachine, f.verifyMode, f.year, f.month,
                                         f.day, f.hour, f.minute))
                return std::nullopt;
            const std::size_t size = formatLogLine(f, line);
            const Result<int64_t> own = appendToFile(ownNative, line, size);
            if (!own)
                return FileFailure{s.device.veriYolu, own.error()};
            const Result<int64_t> backup = appendToFile(backupNative, line, size, privateFileMode);
            if (!backup) {
                // The two files hold the same lines, so a rerun duplicates in both or neither.
                FileFailure failure{backupPath, backup.error()};
                if (const Result<> cut = cutFile(ownNative, *own); !cut)
                    failure.error.message += QStringLiteral("; ") + cut.error().message;
                return failure;
            }
            ++current.count;
            s.progress(current.count, current.fetched);
        }
    }

    // The terminal is cleared only once its lines are on stable storage.
    std::optional<FileFailure> syncBoth(const CihazRecord &device, const QByteArray &ownNative)
    {
        if (current.count == 0)
            return std::nullopt;
        if (const Result<> own = syncFile(ownNative); !own)
            return FileFailure{device.veriYolu, own.error()};
        if (const Result<> backup = syncFile(backupNative); !backup)
            return FileFailure{backupPath, backup.error()};
        return std::nullopt;
    }

    bool clearLog(TerminalSession &s)
    {
        if (s.vordek.EmptyGeneralLogData(s.machine))
            return true;
        current.lastError = lastErrorOf(s.vordek);
        current.reason = clearFailedReason(current.lastError);
        return false;
    }

    void settle(const std::optional<FileFailure> &failure, bool complete, bool cleared)
    {
        TerminalResult &r = current;
        if (failure) {
            r.outcome = TransferOutcome::WriteFailed;
            r.status = statusWriteFailed();
            r.failedFile = failure->path;
            r.error = failure->error.code;
            r.reason = failure->error.message;
        } else if (!complete) {
            r.outcome = TransferOutcome::Incomplete;
            r.status = statusIncomplete(r.count, r.fetched);
        } else if (clear && !cleared) {
            r.outcome = TransferOutcome::NotCleared;
            r.status = statusNotCleared(r.count);
        } else {
            r.outcome = TransferOutcome::Transferred;
            r.status = statusTransferred(r.count);
        }
    }
};

} // namespace

std::optional<QString> terminalClaimRefusal(const Result<bool> &claimed)
{
    if (!claimed)
        return QStringLiteral("Cihaz aktarım için ayrılamadı: %1").arg(claimed.error().message);
    if (!*claimed)
        return QStringLiteral("Başka bir bilgisayar bu cihazdan veri aktarıyor; bu cihaz atlandı.");
    return std::nullopt;
}

TransferResult runTransfer(TransferHost &host, vordek::VORDEK &vordek, const QDate &today, TransferProgress *progress)
{
    host.setBusy(true);
    host.processEvents();

    TransferResult result;
    result.backupPath = backupFilePath(host.dataDirectory(), today);

    const QList<CihazRecord> rows = host.listedDevices();
    if (!rows.isEmpty()) {
        Run run(host, progress, rows, result.backupPath);
        // The window is disabled, so the option cannot change during the run.
        run.clear = host.clearAfterTransfer();
        for (int row = 0; row < rows.size(); ++row)
            host.setRowStatus(row, QString());
        // Each terminal is claimed before its link opens and given back after its work.
        std::optional<CihazRecord> claimed;
        const auto release = [&] {
            if (claimed)
                host.releaseTerminal(*claimed);
            claimed.reset();
        };
        const RowLookup claim = [&](int row) -> std::optional<CihazRecord> {
            release();
            if (const std::optional<QString> refused = host.claimTerminal(rows.at(row))) {
                host.setRowStatus(row, *refused);
                // Not transferred: the command line prints it and exits 1.
                run.current.status = *refused;
                run.current.reason = *refused;
                return std::nullopt;
            }
            claimed = rows.at(row);
            return claimed;
        };
        TerminalRunner(vordek, run, {LinkPolicy::CloseAfterEach, DeviceBracket::EnableAfter})
            .run(int(rows.size()), claim, run);
        release();
        result.terminals = run.results;
        host.makeFirstRowCurrent();
    }

    host.setBusy(false);
    return result;
}

} // namespace talvor
