#include "talvor/transfer.h"

#include "talvor/fileio.h"
#include "talvor/terminalrunner.h"

#include <vordek/vordek.h>

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <fcntl.h>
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

bool appendToFile(const QByteArray &nativePath, const char *data, std::size_t size, int *error, unsigned createMode)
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
    if (!writeAll(fd, data, size)) {
        const int saved = errno;
        ::close(fd);
        if (error)
            *error = saved;
        return false;
    }
    // Delayed write errors (NFS, quota) surface at close.
    if (::close(fd) != 0 && errno != EINTR) {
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
        : host(h),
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
    QString notConnectedStatus(const CihazRecord &) override { return statusNotConnected(); }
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
        if (!vordek.ReadAllGLogData(machine)) {
            r.outcome = TransferOutcome::NoData;
            r.status = statusNoData();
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
            if (!appendToFile(ownNative, line, size, &error)) {
                failure = FileError{device.veriYolu, error};
                break;
            }
            if (!appendToFile(backupNative, line, size, &error, privateFileMode)) {
                failure = FileError{backupPath, error};
                break;
            }
            ++r.count;
            s.progress(r.count, fetched);
        }
        // The list hands out nothing for a number outside 0 to 255 (it keeps the low byte): what
        // was fetched but not written must stay on the terminal.
        const bool complete = !failure && r.count == fetched;
        // The terminal is cleared only once its lines are on stable storage.
        if (complete && clear) {
            if (r.count > 0) {
                int error = 0;
                if (!syncFile(ownNative, &error))
                    failure = FileError{device.veriYolu, error};
                else if (!syncFile(backupNative, &error))
                    failure = FileError{backupPath, error};
            }
            if (!failure)
                vordek.EmptyGeneralLogData(machine);
        }
        if (failure) {
            r.outcome = TransferOutcome::WriteFailed;
            r.status = statusWriteFailed();
            r.failedFile = failure->path;
            r.error = failure->error;
        } else {
            r.outcome = complete ? TransferOutcome::Transferred : TransferOutcome::Incomplete;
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
        Run run(host, progress, rows, result.backupPath);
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
