#include "talvor/transfer.h"

#include "talvor/connection.h"
#include "talvor/fileio.h"
#include "talvor/terminalrunner.h"

#include <vordek/errors.h>
#include <vordek/vordek.h>

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

struct FileError {
    QString path;
    int error = 0;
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

namespace {

// Back to `length`: a cut line would glue the next record onto it.
bool truncateTo(int fd, off_t length)
{
    int rc;
    do {
        rc = ::ftruncate(fd, length);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

} // namespace

bool appendToFile(const QByteArray &nativePath, const char *data, std::size_t size, int *error, int64_t *lengthBefore,
                  unsigned createMode)
{
    if (nativePath.isEmpty()) {
        if (error)
            *error = ENOENT;
        return false;
    }
    // Non-blocking only matters for a pipe: one without a reader fails at once (ENXIO)
    // instead of holding the transfer; regular files ignore it.
    const int fd = ::open(nativePath.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, createMode);
    if (fd < 0) {
        if (error)
            *error = errno;
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int saved = errno;
        ::close(fd);
        if (error)
            *error = saved;
        return false;
    }
    // Only a regular file can be cut back; a device or pipe has no length to return to.
    const bool regular = S_ISREG(st.st_mode);
    if (lengthBefore)
        *lengthBefore = regular ? int64_t(st.st_size) : -1;
    if (!writeAll(fd, data, size)) {
        const int saved = errno;
        if (regular)
            truncateTo(fd, st.st_size);
        ::close(fd);
        if (error)
            *error = saved;
        return false;
    }
    // Delayed write errors (NFS, quota) surface at close; what reached the file is unknown.
    if (::close(fd) != 0 && errno != EINTR) {
        const int saved = errno;
        if (regular)
            cutFile(nativePath, st.st_size);
        if (error)
            *error = saved;
        return false;
    }
    return true;
}

bool cutFile(const QByteArray &nativePath, int64_t length, int *error)
{
    if (length < 0) // not a regular file: nothing to cut
        return true;
    int rc;
    do {
        rc = ::truncate(nativePath.constData(), off_t(length));
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        if (error)
            *error = errno;
        return false;
    }
    return true;
}

bool syncFile(const QByteArray &nativePath, int *error)
{
    const int fd = ::open(nativePath.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = errno;
        return false;
    }
    int rc;
    do {
        rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    const int saved = errno;
    ::close(fd);
    if (rc != 0) {
        if (error)
            *error = saved;
        return false;
    }
    // The file may have been created during this run: its name must survive too.
    QByteArray dir = nativePath;
    const qsizetype slash = dir.lastIndexOf('/');
    dir = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : dir.left(slash);
    const int dfd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        do {
            rc = ::fsync(dfd);
        } while (rc != 0 && errno == EINTR);
        const int dirError = errno;
        ::close(dfd);
        // Some file systems cannot sync a directory; that is no lost data.
        if (rc != 0 && dirError != EINVAL && dirError != EROFS) {
            if (error)
                *error = dirError;
            return false;
        }
    }
    return true;
}

QString statusConnected() { return QStringLiteral("Bağlantı Kuruldu"); }
QString statusTransferred(uint32_t count)
{
    return QStringLiteral("Bağlantı Kuruldu.") + QString::number(count) + QStringLiteral(" Adet Veri Aktarıldı");
}
QString statusNoData() { return QStringLiteral("Bağlantı Kuruldu.Veri Yok"); }
QString statusNotConnected() { return QStringLiteral("Bağlantı Kurulamadı"); }
QString statusWriteFailed() { return QStringLiteral("Bağlantı Kuruldu.Dosyaya Yazılamadı"); }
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
    vordek::VORDEK &control;
    TransferProgress *extra;
    const QList<CihazRecord> &rows;
    QString backupPath;
    QByteArray backupNative;
    bool clear = false;
    QList<TerminalResult> results;
    TerminalResult current;

    Run(TransferHost &h, vordek::VORDEK &v, TransferProgress *p, const QList<CihazRecord> &r, QString backup)
        : host(h),
          control(v),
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
        }
        results.append(current);
        if (extra)
            extra->terminalFinished(current);
    }
    void processEvents() override { host.processEvents(); }

    // TerminalWork
    QString connectedStatus(const CihazRecord &) override { return statusConnected(); }
    QString notConnectedStatus(const CihazRecord &device) override
    {
        // Called right after the failed open, while its error is still the last one.
        current.lastError = lastErrorOf(control);
        current.reason = notConnectedReason(device, current.lastError);
        return statusNotConnected();
    }
    QString work(TerminalSession &s) override
    {
        fetch(s);
        return current.status;
    }

    void fetch(TerminalSession &s)
    {
        TerminalResult &r = current;
        const CihazRecord &device = s.device;
        const int32_t machine = s.machine;
        vordek::VORDEK &vordek = s.vordek;
        // A clearing transfer keeps the terminal from taking punches between the read and
        // the clear, or they would be erased unread. The runner enables it again after.
        // EnableDevice is true for any reply, so a refusal shows only in the reply's status.
        bool disabled = false;
        QString notDisabled;
        if (clear) {
            if (!vordek.EnableDevice(machine, 0)) {
                notDisabled = QStringLiteral("cihaz okuma süresince kayda kapatılamadı (%1)")
                                  .arg(errorDetail(lastErrorOf(vordek)));
                r.lastError = lastErrorOf(vordek);
            } else if (!vordek.enableDeviceAccepted()) {
                notDisabled = QStringLiteral("cihaz okuma süresince kayda kapatılmayı reddetti");
            } else {
                disabled = true;
            }
        }
        if (!vordek.ReadAllGLogData(machine)) {
            r.outcome = TransferOutcome::NoData;
            r.status = statusNoData();
            r.lastError = lastErrorOf(vordek);
            r.reason = noDataReason(vordek, r.lastError);
            return;
        }
        const uint32_t fetched = fetchedRecordCount(vordek);
        r.fetched = fetched;
        s.progress(0, fetched);
        const QByteArray ownNative = QFile::encodeName(device.veriYolu);
        std::optional<FileError> failure;
        LogLineFields f;
        f.cihazNo = machine;
        char line[maxLogLineSize];
        for (;;) {
            s.processEvents();
            int32_t tMachine = 0, eMachine = 0;
            if (!vordek.GetAllGLogData(machine, tMachine, f.enrollNumber, eMachine, f.verifyMode, f.year, f.month,
                                       f.day, f.hour, f.minute))
                break;
            const std::size_t size = formatLogLine(f, line);
            int error = 0;
            int64_t ownBefore = -1;
            if (!appendToFile(ownNative, line, size, &error, &ownBefore)) {
                failure = FileError{device.veriYolu, error};
                break;
            }
            if (!appendToFile(backupNative, line, size, &error, nullptr, privateFileMode)) {
                failure = FileError{backupPath, error};
                // The two files hold the same lines, so a rerun duplicates in both or neither.
                cutFile(ownNative, ownBefore);
                break;
            }
            ++r.count;
            s.progress(r.count, fetched);
        }
        // The list hands out nothing for a number outside 0 to 255 (it keeps the low byte): what
        // was fetched but not written must stay on the terminal.
        const bool complete = !failure && r.count == fetched;
        bool cleared = false;
        // The terminal is cleared only once its lines are on stable storage.
        if (complete && clear && disabled) {
            if (r.count > 0) {
                int error = 0;
                if (!syncFile(ownNative, &error))
                    failure = FileError{device.veriYolu, error};
                else if (!syncFile(backupNative, &error))
                    failure = FileError{backupPath, error};
            }
            if (!failure) {
                cleared = vordek.EmptyGeneralLogData(machine);
                if (!cleared) {
                    r.lastError = lastErrorOf(vordek);
                    r.reason = clearFailedReason(r.lastError);
                }
            }
        } else if (complete && clear) {
            r.reason = notDisabled
                       + QStringLiteral("; o sırada basılan kayıtlar silinmesin diye cihazdaki kayıtlar "
                                        "silinmedi");
        }
        if (failure) {
            r.outcome = TransferOutcome::WriteFailed;
            r.status = statusWriteFailed();
            r.failedFile = failure->path;
            r.error = failure->error;
            r.reason.clear();
        } else if (!complete) {
            r.outcome = TransferOutcome::Incomplete;
            r.status = statusIncomplete(r.count, fetched);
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

TransferResult runTransfer(TransferHost &host, vordek::VORDEK &vordek, const QDate &today, TransferProgress *progress)
{
    host.setBusy(true);
    host.processEvents();

    TransferResult result;
    result.backupPath = backupFilePath(host.dataDirectory(), today);

    const QList<CihazRecord> rows = host.listedDevices();
    if (!rows.isEmpty()) {
        Run run(host, vordek, progress, rows, result.backupPath);
        // The window is disabled, so the option cannot change during the run.
        run.clear = host.clearAfterTransfer();
        for (int row = 0; row < rows.size(); ++row)
            host.setRowStatus(row, QString());
        TerminalRunner(vordek, run, {LinkPolicy::CloseAfterEach, DeviceBracket::EnableAfter}).run(rows, run);
        result.terminals = run.results;
        host.makeFirstRowCurrent();
    }

    host.setBusy(false);
    return result;
}

} // namespace talvor
