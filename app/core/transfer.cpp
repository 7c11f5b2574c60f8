#include "talvor/transfer.h"

#include "talvor/connection.h"
#include "talvor/database.h"
#include "talvor/fileio.h"
#include "talvor/ledger.h"
#include "talvor/linkkeys.h"
#include "talvor/terminalrunner.h"
#include "workerstream.h"

#include <vordek/errors.h>
#include <vordek/vordek.h>

#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <poll.h>
#include <sched.h>
#include <span>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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
QString statusLedgerFailed() { return connectedText() + QStringLiteral(".Veritabanına Yazılamadı"); }
QString statusNotCleared(uint32_t count) { return statusTransferred(count) + QStringLiteral(" (Cihazdan Silinemedi)"); }
QString statusIncomplete(uint32_t count, uint32_t fetched)
{
    const uint32_t missing = fetched > count ? fetched - count : 0;
    return statusTransferred(count) + QStringLiteral(" (%1 Kayıt Aktarılamadı)").arg(missing);
}

bool TransferResult::allTransferred() const
{
    for (const TerminalResult &t : terminals) {
        if (t.outcome != TransferOutcome::Transferred || !t.leftDisabled.isEmpty())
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
QString notConnectedReason(const CihazRecord &row, int32_t code, const vordek::ErrorDetail &detail)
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
        return QStringLiteral("%1:%2 adresine bağlanılamadı (%3)")
            .arg(row.ip, row.portText, failureReason(code, detail));
    }
    if (!row.baudRateValue())
        return QStringLiteral("kayıtlı baudrate boş ya da sayı değil");
    return QStringLiteral("%1 seri portu açılamadı (%2)").arg(row.comNo, failureReason(code, detail));
}

// Why ReadAllGLogData gave false.
QString noDataReason(const vordek::VORDEK &vordek, int32_t code, int32_t machine)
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
        // Not a word back: a terminal of another number keeps silent.
        if (announced == 0)
            return QStringLiteral("%1 (%2)").arg(noAnswerText(machine), errorDetail(code));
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

// Test hook: TALVOR_TEST_CRASH_AT names a step at which the process ends at once, as a
// power cut or kill -9 would, so tests can stop a real transfer at each step. "half-line:K"
// and "backup-line:K" stop inside the K-th line of a terminal's step (0-based): half of it
// in the terminal's file, or all of it there and none in the backup.
struct CrashPoint {
    QByteArray step;
    int64_t line = -1;
    bool half = false;

    static const CrashPoint &get()
    {
        static const CrashPoint point = [] {
            CrashPoint p;
            p.step = qgetenv("TALVOR_TEST_CRASH_AT");
            for (const char *prefix : {"half-line:", "backup-line:"}) {
                if (p.step.startsWith(prefix)) {
                    p.half = prefix[0] == 'h';
                    p.line = p.step.mid(qsizetype(std::strlen(prefix))).toLongLong();
                    p.step.clear();
                }
            }
            return p;
        }();
        return point;
    }
    static void at(const char *step)
    {
        const CrashPoint &p = get();
        if (!p.step.isEmpty() && p.step == step)
            ::_exit(crashExitStatus);
    }
    static constexpr int crashExitStatus = 86;
};

// Both files of a terminal's step, each looked at once.
struct StepFiles {
    AppendTarget own;
    AppendTarget backup;
    int64_t ownStart = -1;
    int64_t backupStart = -1;
    QString ownPath;
    QString backupPath;

    static Result<StepFiles> look(const QString &ownPath, const QString &backupPath)
    {
        StepFiles f;
        f.ownPath = ownPath;
        f.backupPath = backupPath;
        f.own.nativePath = QFile::encodeName(ownPath);
        f.backup = {QFile::encodeName(backupPath), -1, privateFileMode, true};
        const Result<int64_t> own = appendLength(f.own.nativePath, false);
        if (!own)
            return Failure(own.error());
        const Result<int64_t> backup = appendLength(f.backup.nativePath, true);
        if (!backup)
            return Failure(backup.error());
        f.own.length = f.ownStart = *own;
        f.backup.length = f.backupStart = *backup;
        return f;
    }

    // One line into both, or neither. k counts this step's lines for the test hook (-1: none).
    std::optional<FileFailure> append(const LogLineFields &fields, int64_t k)
    {
        char line[maxLogLineSize];
        const std::size_t size = formatLogLine(fields, line);
        if (k >= 0 && CrashPoint::get().line == k) {
            const bool half = CrashPoint::get().half;
            (void)appendKnown(own, line, half ? size / 2 : size);
            ::_exit(CrashPoint::crashExitStatus);
        }
        if (Result<> r = appendKnown(own, line, size); !r)
            return FileFailure{ownPath, r.error()};
        if (Result<> r = appendKnown(backup, line, size); !r)
            return FileFailure{backupPath, r.error()};
        return std::nullopt;
    }

    // Both files back to their lengths at the step's start: whole lines, the same in both.
    void cutBack(FileFailure &failure) const
    {
        for (const Result<> &cut :
             {cutBackTo(own.nativePath, ownStart), cutBackTo(backup.nativePath, backupStart, true)}) {
            if (!cut)
                failure.error.message += QStringLiteral("; ") + cut.error().message;
        }
    }

    // The lines reach stable storage before the ledger says they are there.
    std::optional<FileFailure> sync() const
    {
        if (Result<> r = syncFile(own.nativePath); !r)
            return FileFailure{ownPath, r.error()};
        if (Result<> r = syncFile(backup.nativePath); !r)
            return FileFailure{backupPath, r.error()};
        return std::nullopt;
    }
};

QString takenAtNow() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")); }

// Finishes a file step a stopped transfer left pending: whatever of it reached the files is
// cut back out, the lines are appended again from the ledger, and the step is marked done.
// Nothing on the terminal is touched, so a terminal out of reach is recovered all the same.
std::optional<FileFailure> completeStep(Database &db, int64_t cihazId, LedgerMarker marker)
{
    const auto ledgerFailure = [&](const Error &e) { return FileFailure{db.filePath(), e}; };
    const QByteArray own = QFile::encodeName(marker.step.file);
    const QByteArray backup = QFile::encodeName(marker.step.backup);
    if (Result<> cut = cutBackTo(own, marker.step.fileLength); !cut)
        return FileFailure{marker.step.file, cut.error()};
    if (Result<> cut = cutBackTo(backup, marker.step.backupLength, true); !cut)
        return FileFailure{marker.step.backup, cut.error()};
    Result<StepFiles> files = StepFiles::look(marker.step.file, marker.step.backup);
    if (!files)
        return FileFailure{marker.step.file, files.error()};
    // A file payroll emptied or moved meanwhile is shorter now: from here on its own length
    // is the one to return to, or a second stop would cut into these lines.
    if (files->ownStart != marker.step.fileLength || files->backupStart != marker.step.backupLength) {
        marker.step.fileLength = files->ownStart;
        marker.step.backupLength = files->backupStart;
        if (Result<> stored = db.storeLedgerMarker(cihazId, marker); !stored)
            return ledgerFailure(stored.error());
    }
    std::optional<FileFailure> failure;
    int64_t k = 0;
    const int64_t half = (marker.step.to - marker.step.from) / 2;
    const Result<> read = db.forEachPendingLine(cihazId, marker, [&](const LogLineFields &f) {
        if (k == half)
            CrashPoint::at("recovering");
        ++k;
        failure = files->append(f, -1);
        return !failure;
    });
    if (!read && !failure)
        failure = ledgerFailure(read.error());
    if (!failure)
        failure = files->sync();
    if (failure) {
        files->cutBack(*failure);
        return failure;
    }
    marker.phase = LedgerPhase::Written;
    if (Result<> stored = db.storeLedgerMarker(cihazId, marker); !stored)
        return ledgerFailure(stored.error());
    return std::nullopt;
}

// What the writer made of one terminal's records.
struct Taken {
    std::optional<FileFailure> failure;
    bool ledgerFailed = false;
    uint32_t count = 0; // lines in both files
};

// The write part: the ledger and both files, one terminal's records at a time. Only the
// transfer's own process runs it, whether the records were read there or by a reader.
struct LedgerWriter {
    Database &db;
    QString backupPath;
    AppendRule rule = AppendRule::EveryRecord;
    // A file step that could not be completed: until it is, no other step may append to
    // the files it recorded lengths of, so no terminal's lines are written.
    std::optional<FileFailure> blocked;

    // Before any terminal, listed or not, reached or not: a step left half done holds
    // lengths of files that every later step appends to.
    void completePending()
    {
        const Result<QList<std::pair<int64_t, LedgerMarker>>> pending = db.pendingLedgerSteps();
        if (!pending)
            blocked = FileFailure{db.filePath(), pending.error()};
        for (const auto &[cihazId, marker] : pending.valueOr({})) {
            if (!blocked)
                blocked = completeStep(db, cihazId, marker);
        }
    }

    std::optional<FileFailure> blockedFailure() const
    {
        if (!blocked)
            return std::nullopt;
        FileFailure f = *blocked;
        f.error.message = QStringLiteral("yarım kalmış bir önceki aktarımın dosya adımı tamamlanamadığı için "
                                         "hiçbir kayıt yazılmadı: ")
                          + f.error.message;
        return f;
    }

    // The records into the ledger and the files, as a write-ahead step: the new records, the
    // marker and the lines about to be appended are committed first; the lines follow, then
    // the step is marked done. A stop anywhere is completed or cut back by the next run.
    Taken take(const CihazRecord &device, const std::vector<LogLineFields> &records, TerminalObserver &observer,
               int row)
    {
        Taken t;
        const auto ledgerFailure = [&](const Error &e) {
            t.ledgerFailed = true;
            t.failure = FileFailure{db.filePath(), e};
            return t;
        };
        const int64_t cihazId = device.id;
        const Result<LedgerMarker> before = db.ledgerMarker(cihazId);
        if (!before)
            return ledgerFailure(before.error());
        LedgerPlan plan = planLedger(*before, records, rule);
        const auto lines = std::span<const LogLineFields>(records).subspan(std::size_t(plan.linesFrom));
        std::optional<StepFiles> files;
        if (!lines.empty()) {
            Result<StepFiles> looked = StepFiles::look(device.veriYolu, backupPath);
            if (!looked) {
                t.failure = FileFailure{looked.error().code == ELOOP ? backupPath : device.veriYolu, looked.error()};
                return t;
            }
            files = std::move(*looked);
            plan.marker.phase = LedgerPhase::Files;
            plan.marker.step = {device.veriYolu,    files->ownStart, backupPath,
                                files->backupStart, plan.linesFrom,  int64_t(records.size())};
        }
        if (!plan.changed && lines.empty())
            return t;
        const Result<int64_t> firstNew = db.takeIntoLedger(cihazId, records, plan.newFrom, takenAtNow(), plan.marker);
        if (!firstNew)
            return ledgerFailure(firstNew.error());
        CrashPoint::at("taken");
        if (lines.empty())
            return t;

        const auto total = uint32_t(lines.size());
        for (std::size_t k = 0; k < lines.size() && !t.failure; ++k) {
            observer.processEvents();
            t.failure = files->append(lines[k], int64_t(k));
            if (!t.failure) {
                ++t.count;
                observer.progress(row, t.count, total);
            }
        }
        CrashPoint::at("appended");
        if (!t.failure)
            t.failure = files->sync();
        if (t.failure) {
            files->cutBack(*t.failure);
            t.count = 0;
            // Not in the files, so not taken: the terminal still holds them for the next run.
            if (Result<> undone = db.undoLedgerStep(cihazId, *firstNew, *before); !undone) {
                t.failure->error.message += QStringLiteral("; ") + undone.error().message;
                blocked = t.failure;
            }
            return t;
        }
        CrashPoint::at("synced");
        plan.marker.phase = LedgerPhase::Written;
        if (Result<> stored = db.storeLedgerMarker(cihazId, plan.marker); !stored) {
            // The step stays pending; the next run completes it before anything else.
            ledgerFailure(stored.error());
            blocked = t.failure;
        }
        return t;
    }

    // An empty log: nothing of it taken. Should this not be stored, the next read finds
    // fewer records than taken, or others, and starts over all the same.
    void cleared(int64_t cihazId) { (void)db.storeLedgerMarker(cihazId, LedgerMarker()); }
};

// A terminal's outcome and status from what happened to its records.
void settleResult(TerminalResult &r, const Taken &taken, bool complete, bool clear, bool cleared)
{
    if (taken.failure) {
        r.outcome = taken.ledgerFailed ? TransferOutcome::LedgerFailed : TransferOutcome::WriteFailed;
        r.status = taken.ledgerFailed ? statusLedgerFailed() : statusWriteFailed();
        r.failedFile = taken.failure->path;
        r.error = taken.failure->error.code;
        r.reason = taken.failure->error.message;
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

// Where the records a read took go: the writer in this process, or the parent over the pipe.
class RecordTaker {
public:
    virtual ~RecordTaker() = default;
    // Set: read nothing, clear nothing, the records stay on the terminal for a later run.
    virtual std::optional<FileFailure> blocked() const = 0;
    virtual Taken take(TerminalSession &s, const std::vector<LogLineFields> &records) = 0;
    virtual void cleared(TerminalSession &s) = 0;
};

class LocalTaker : public RecordTaker {
public:
    explicit LocalTaker(LedgerWriter &writer)
        : writer_(writer)
    {}
    std::optional<FileFailure> blocked() const override { return writer_.blockedFailure(); }
    Taken take(TerminalSession &s, const std::vector<LogLineFields> &records) override
    {
        return writer_.take(s.device, records, s.observer, s.row);
    }
    void cleared(TerminalSession &s) override { writer_.cleared(s.device.id); }

private:
    LedgerWriter &writer_;
};

// The read part of the terminal loop: its texts, the log fetched (the terminal disabled
// for a clearing run), the records handed to the taker, the clear, and the window and
// command line (or the parent) as the runner's observer.
struct Run : TerminalWork, TerminalObserver {
    TransferHost *host;
    RecordTaker &taker;
    TransferProgress *extra;
    const QList<CihazRecord> &rows;
    bool clear = false;
    QList<TerminalResult> results;
    TerminalResult current;
    std::vector<LogLineFields> records;
    // Where statuses go when there is no host.
    std::function<void(const QString &)> statusOut;

    Run(TransferHost *h, RecordTaker &t, TransferProgress *p, const QList<CihazRecord> &r)
        : TerminalWork({connectedText(), notConnectedText(), {}, false}),
          host(h),
          taker(t),
          extra(p),
          rows(r)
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
    void rowStatus(int row, const QString &text) override
    {
        if (host)
            host->setRowStatus(row, text);
        else if (statusOut)
            statusOut(text);
    }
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
            current.reason = notConnectedReason(rows.at(report.row), report.lastError, report.detail);
        }
        if (report.reach == TerminalReach::Busy) {
            current.outcome = TransferOutcome::NotConnected;
            current.status = report.status;
            current.reason = busyText().toLower() + QStringLiteral("; o bitirince yeniden deneyin");
        }
        if (report.leftDisabled) {
            current.status = report.status;
            current.leftDisabled = report.enableReason;
        }
        results.append(current);
        if (host)
            host->statusesSettled();
        if (extra)
            extra->terminalFinished(current);
    }
    void processEvents() override
    {
        if (host)
            host->processEvents();
    }

    // TerminalWork
    QString work(TerminalSession &s) override
    {
        if (const std::optional<FileFailure> blocked = taker.blocked())
            settleResult(current, Taken{blocked, false, 0}, false, clear, false);
        else
            fetch(s);
        return current.status;
    }

    void fetch(TerminalSession &s)
    {
        // A clearing transfer keeps the terminal from taking punches between the read and
        // the clear, or they would be erased unread. The runner enables it again after.
        const Result<> disabled = clear ? disableForClear(s) : Result<>(Ok);
        if (!s.vordek.ReadAllGLogData(s.machine)) {
            noData(s.vordek, s.machine);
            return;
        }
        current.fetched = fetchedRecordCount(s.vordek);
        s.progress(0, current.fetched);
        collect(s);
        CrashPoint::at("read");
        // The list hands out nothing for a number outside 0 to 255 (it keeps the low byte): what
        // was fetched but not handed out must stay on the terminal.
        const bool complete = records.size() == current.fetched;
        const Taken taken = taker.take(s, records);
        current.count = taken.count;
        bool cleared = false;
        if (!taken.failure && complete && clear && disabled) {
            CrashPoint::at("marked");
            cleared = clearLog(s);
        } else if (!taken.failure && complete && clear) {
            current.reason = disabled.error().message
                             + QStringLiteral("; o sırada basılan kayıtlar silinmesin diye cihazdaki kayıtlar "
                                              "silinmedi");
        }
        settleResult(current, taken, complete, clear, cleared);
    }

    // Every record the terminal hands out, in its order.
    void collect(TerminalSession &s)
    {
        records.clear();
        records.reserve(current.fetched);
        LogLineFields f;
        f.cihazNo = s.machine;
        for (;;) {
            s.processEvents();
            int32_t tMachine = 0, eMachine = 0;
            if (!s.vordek.GetAllGLogData(s.machine, tMachine, f.enrollNumber, eMachine, f.verifyMode, f.year, f.month,
                                         f.day, f.hour, f.minute))
                return;
            records.push_back(f);
        }
    }

    // EnableDevice is true for any reply, so a refusal shows only in the reply's status.
    Result<> disableForClear(TerminalSession &s)
    {
        if (!s.disable()) {
            current.lastError = lastErrorOf(s.vordek);
            if (current.lastError == int32_t(vordek::LastError::ReceiveFailed))
                return Failure(QStringLiteral("cihaz okuma süresince kayda kapatılamadı: %1 (%2)")
                                   .arg(noAnswerText(s.machine), errorDetail(current.lastError)));
            return Failure(
                QStringLiteral("cihaz okuma süresince kayda kapatılamadı (%1)").arg(errorDetail(current.lastError)));
        }
        if (!s.vordek.enableDeviceAccepted())
            return Failure(QStringLiteral("cihaz okuma süresince kayda kapatılmayı reddetti"));
        return Ok;
    }

    void noData(const vordek::VORDEK &vordek, int32_t machine)
    {
        current.outcome = TransferOutcome::NoData;
        current.status = statusNoData();
        current.lastError = lastErrorOf(vordek);
        current.reason = noDataReason(vordek, current.lastError, machine);
    }

    bool clearLog(TerminalSession &s)
    {
        if (!s.vordek.EmptyGeneralLogData(s.machine)) {
            current.lastError = lastErrorOf(s.vordek);
            current.reason = clearFailedReason(current.lastError);
            return false;
        }
        CrashPoint::at("cleared");
        taker.cleared(s);
        return true;
    }
};

AppendRule ruleFor(bool clear, bool onlyNew)
{
    if (onlyNew)
        return AppendRule::OnlyNew;
    return clear ? AppendRule::NotYetWritten : AppendRule::EveryRecord;
}

} // namespace

namespace {

// The frames between the transfer and a reader. Reader to parent: statuses, the fetch,
// records in batches, their end (answered by the parent's Verdict), the clear, the result.
enum Frame : uint8_t {
    Status = 1,
    Fetched = 2,
    Records = 3,
    RecordsEnd = 4,
    Cleared = 5,
    Finished = 6,
    Row = 16,
    Verdict = 17,
};
constexpr uint32_t recordsPerFrame = 2048;
constexpr int recordSize = 7 * 4;

void putRow(worker::Writer &w, const CihazRecord &r, bool clear)
{
    w.u8(clear);
    w.i64(r.id);
    w.u8(r.cihazNo.has_value());
    w.i32(r.cihazNo.value_or(0));
    w.u8(r.port.has_value());
    w.i32(r.port.value_or(0));
    w.u8(r.sifre.has_value());
    w.i32(r.sifre.value_or(0));
    w.u8(r.sifreUnreadable);
    for (const QString *t : {&r.cihazNoText, &r.cihazAd, &r.bagTur, &r.comNo, &r.baudRate, &r.ip, &r.portText,
                             &r.sifreText, &r.veriYolu, &r.goster})
        w.text(*t);
}

bool getRow(worker::Reader &in, CihazRecord &r, bool &clear)
{
    clear = in.u8() != 0;
    r.id = in.i64();
    const auto optional = [&](std::optional<int32_t> &v) {
        const bool has = in.u8() != 0;
        const int32_t value = in.i32();
        v = has ? std::optional<int32_t>(value) : std::nullopt;
    };
    optional(r.cihazNo);
    optional(r.port);
    optional(r.sifre);
    r.sifreUnreadable = in.u8() != 0;
    for (QString *t : {&r.cihazNoText, &r.cihazAd, &r.bagTur, &r.comNo, &r.baudRate, &r.ip, &r.portText, &r.sifreText,
                       &r.veriYolu, &r.goster})
        *t = in.text();
    return in.done();
}

void putTaken(worker::Writer &w, const Taken &t)
{
    w.u8(t.failure ? (t.ledgerFailed ? 2 : 1) : 0);
    w.u32(t.count);
    w.text(t.failure ? t.failure->path : QString());
    w.i32(t.failure ? t.failure->error.code : 0);
    w.text(t.failure ? t.failure->error.message : QString());
}

std::optional<Taken> getTaken(worker::Reader &in)
{
    Taken t;
    const uint8_t kind = in.u8();
    t.count = in.u32();
    FileFailure f{in.text(), {}};
    f.error.code = in.i32();
    f.error.message = in.text();
    if (!in.done() || kind > 2)
        return std::nullopt;
    if (kind != 0)
        t.failure = f;
    t.ledgerFailed = kind == 2;
    return t;
}

void putResult(worker::Writer &w, const TerminalResult &r)
{
    w.u8(uint8_t(r.outcome));
    w.u32(r.count);
    w.u32(r.fetched);
    w.i32(r.error);
    w.i32(r.lastError);
    for (const QString *t : {&r.status, &r.failedFile, &r.reason, &r.leftDisabled})
        w.text(*t);
}

bool getResult(worker::Reader &in, TerminalResult &r)
{
    const uint8_t outcome = in.u8();
    r.count = in.u32();
    r.fetched = in.u32();
    r.error = in.i32();
    r.lastError = in.i32();
    for (QString *t : {&r.status, &r.failedFile, &r.reason, &r.leftDisabled})
        *t = in.text();
    if (outcome > uint8_t(TransferOutcome::LedgerFailed) || r.count > r.fetched)
        return false;
    r.outcome = TransferOutcome(outcome);
    return in.done();
}

int envMs(const char *name, int fallback)
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue(name, &ok);
    return ok && ms >= 1 && ms <= 600000 ? ms : fallback;
}

// The longest a reader may stay silent while it owes the parent a frame: between two frames
// lie at most a connect and three calls (a re-enable on a new link), each with the link's
// own deadline, and on a serial line the time a full log needs at its rate.
std::chrono::milliseconds readerSilence(const CihazRecord &row)
{
    const int64_t connect = envMs("QUORVIL_CONNECT_TIMEOUT_MS", 3000);
    const int64_t io = envMs("QUORVIL_IO_TIMEOUT_MS", 5000);
    int64_t line = 0;
    if (!row.isNetwork() && row.baudRateValue().value_or(0) > 0)
        line = int64_t(vordek::kGeneralLogCapacity) * 16 * 10 * 1000 / *row.baudRateValue();
    return std::chrono::milliseconds(2 * connect + 4 * io + line + 2000);
}

// The reader's own end of the protocol: its records go to the parent, which answers with
// what it wrote.
class PipeTaker : public RecordTaker {
public:
    PipeTaker(int in, int out)
        : in_(in),
          out_(out)
    {}

    bool send(uint8_t type, const QByteArray &payload = {})
    {
        // A parent that is gone gets no more; its answer below then says so.
        if (ok_)
            ok_ = worker::writeAll(out_, worker::encodeFrame(type, payload));
        return ok_;
    }

    std::optional<FileFailure> blocked() const override { return std::nullopt; }

    Taken take(TerminalSession &, const std::vector<LogLineFields> &records) override
    {
        // Test hook: the reader of the terminal named here is killed halfway through its records.
        const QByteArray killed = qgetenv("TALVOR_TEST_KILL_READER");
        const bool kill = !killed.isEmpty() && QString::fromUtf8(killed) == name;
        const std::size_t stop = kill ? records.size() / 2 : records.size();
        for (std::size_t at = 0; at < records.size(); at += recordsPerFrame) {
            if (kill && at >= stop)
                break;
            worker::Writer w;
            const std::size_t end = std::min(records.size(), at + recordsPerFrame);
            for (std::size_t k = at; k < end; ++k) {
                const LogLineFields &f = records[k];
                for (const int32_t v : {f.enrollNumber, f.verifyMode, f.year, f.month, f.day, f.hour, f.minute})
                    w.i32(v);
            }
            send(Records, w.bytes());
        }
        if (kill)
            ::raise(SIGKILL);
        worker::Writer end;
        end.u32(uint32_t(records.size()));
        send(RecordsEnd, end.bytes());
        // The parent answers once the terminals before this one are written.
        constexpr auto verdictWait = std::chrono::minutes(10);
        const std::optional<worker::Frame> answer = ok_ ? worker::readFrame(in_, buffer_, verdictWait) : std::nullopt;
        std::optional<Taken> taken;
        if (answer && answer->type == Verdict) {
            worker::Reader r(answer->payload);
            taken = getTaken(r);
        }
        if (!taken) {
            Taken lost;
            lost.failure = FileFailure{QString(), Error{QStringLiteral("aktarımı yürüten süreçten yanıt alınamadı; "
                                                                       "kayıtların yazılıp yazılmadığı bilinmiyor"),
                                                        0}};
            return lost;
        }
        return *taken;
    }

    void cleared(TerminalSession &) override { send(Cleared); }

    QString name;

private:
    int in_;
    int out_;
    QByteArray buffer_;
    bool ok_ = true;
};

// What the reader's run reports goes to the parent.
class PipeProgress : public TransferProgress {
public:
    explicit PipeProgress(PipeTaker &pipe)
        : pipe_(pipe)
    {}
    void recordsFetched(int, uint32_t total) override
    {
        worker::Writer w;
        w.u32(total);
        pipe_.send(Fetched, w.bytes());
    }
    void terminalFinished(const TerminalResult &result) override
    {
        worker::Writer w;
        putResult(w, result);
        pipe_.send(Finished, w.bytes());
    }

private:
    PipeTaker &pipe_;
};

// The parent's side of one reader.
struct Reader {
    int row = -1;
    worker::Child child;
    QByteArray buffer;
    std::deque<worker::Frame> frames;
    bool ended = false;    // nothing more comes: end of stream, a bad frame, killed
    bool awaiting = false; // it waits for the verdict: its silence is ours
    std::chrono::steady_clock::time_point deadline;
    QString why; // why it ended early, when the parent knows
    int status = -1;

    void close()
    {
        for (int *fd : {&child.toChild, &child.fromChild}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    }
    void kill(const QString &reason)
    {
        if (why.isEmpty())
            why = reason;
        if (child.pid > 0 && status < 0)
            ::kill(child.pid, SIGKILL);
        ended = true;
    }
    // Its exit status; a reader that has said all still gets a moment to exit.
    void reap()
    {
        close();
        if (child.pid <= 0 || status >= 0)
            return;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        int raw = 0;
        pid_t done = 0;
        while ((done = ::waitpid(child.pid, &raw, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until) {
            pollfd none{-1, 0, 0};
            ::poll(&none, 0, 5);
        }
        if (done == 0) {
            ::kill(child.pid, SIGKILL);
            done = ::waitpid(child.pid, &raw, 0);
        }
        status = done == child.pid ? raw : 0;
    }
};

QString readerEndReason(const Reader &r)
{
    if (!r.why.isEmpty())
        return r.why;
    if (WIFSIGNALED(r.status))
        return QStringLiteral("cihazı okuyan süreç beklenmedik biçimde sona erdi (sinyal %1)").arg(WTERMSIG(r.status));
    return QStringLiteral("cihazı okuyan süreç işini bitirmeden sona erdi (çıkış kodu %1)")
        .arg(WIFEXITED(r.status) ? WEXITSTATUS(r.status) : -1);
}

// Forwards the writer's progress on a row to the command line's reports.
struct WriterObserver : TerminalObserver {
    TransferHost &host;
    TransferProgress *extra;
    WriterObserver(TransferHost &h, TransferProgress *p)
        : host(h),
          extra(p)
    {}
    void rowStatus(int row, const QString &text) override { host.setRowStatus(row, text); }
    void progress(int row, uint32_t done, uint32_t) override
    {
        if (extra)
            extra->recordWritten(row, done);
    }
    void processEvents() override { host.processEvents(); }
};

// Readers in processes of their own; their frames are taken a terminal at a time in row
// order, so the files, the ledger and the statuses see what a run in one process would.
class ReaderPool {
public:
    ReaderPool(TransferHost &host, vordek::VORDEK &vordek, LedgerWriter &writer, const QList<CihazRecord> &rows,
               TransferProgress *extra, const TransferJobs &jobs, bool clear)
        : host_(host),
          vordek_(vordek),
          writer_(writer),
          rows_(rows),
          extra_(extra),
          observer_(host, extra),
          jobs_(std::max(1, jobs.jobs)),
          program_(jobs.program),
          clear_(clear)
    {}

    QList<TerminalResult> run()
    {
        // A reader that died must not take this process with it on the next answer.
        struct sigaction ignore = {}, before = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGPIPE, &ignore, &before);
        for (int row = 0; row < rows_.size(); ++row) {
            startReaders();
            const auto it = readers_.find(row);
            if (it == readers_.end())
                break; // a stop asked for: no more terminals started
            results_.append(take(it->second));
            it->second.reap();
            readers_.erase(it);
        }
        for (auto &[row, r] : readers_) {
            r.kill(QString());
            r.reap();
        }
        sigaction(SIGPIPE, &before, nullptr);
        return results_;
    }

private:
    void startReaders()
    {
        // Readers ahead of the writer are buffered, not without bound.
        const std::size_t buffered = std::size_t(4 * jobs_);
        while (next_ < rows_.size() && !stopRequested() && running() < jobs_ && readers_.size() < buffered)
            start(next_++);
    }

    int running() const
    {
        int n = 0;
        for (const auto &[row, r] : readers_)
            n += !r.ended;
        return n;
    }

    void start(int row)
    {
        Reader &r = readers_[row];
        r.row = row;
        const std::optional<worker::Child> child = worker::spawn(program_, QByteArray(readerArgument));
        if (!child) {
            r.why =
                QStringLiteral("cihazı okuyacak süreç başlatılamadı: %1").arg(QString::fromLocal8Bit(strerror(errno)));
            r.ended = true;
            r.status = 0;
            return;
        }
        r.child = *child;
        worker::Writer w;
        putRow(w, rows_.at(row), clear_);
        r.deadline = std::chrono::steady_clock::now() + readerSilence(rows_.at(row));
        if (!worker::writeAll(r.child.toChild, worker::encodeFrame(Row, w.bytes())))
            r.kill(QStringLiteral("cihazı okuyan sürece satır gönderilemedi"));
    }

    // Reads what every reader has sent, waiting at most until the first deadline.
    void pump()
    {
        using Clock = std::chrono::steady_clock;
        std::vector<pollfd> fds;
        std::vector<Reader *> owners;
        auto wait = std::chrono::milliseconds(1000);
        const auto now = Clock::now();
        for (auto &[row, r] : readers_) {
            if (r.ended)
                continue;
            if (!r.awaiting) {
                if (r.deadline <= now) {
                    r.kill(QStringLiteral("cihazı okuyan süreç %1 saniye içinde yanıt vermediği için durduruldu")
                               .arg(readerSilence(rows_.at(row)).count() / 1000));
                    continue;
                }
                wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(r.deadline - now)
                                          + std::chrono::milliseconds(1));
            }
            fds.push_back({r.child.fromChild, POLLIN, 0});
            owners.push_back(&r);
        }
        if (fds.empty())
            return;
        if (::poll(fds.data(), fds.size(), int(wait.count())) <= 0)
            return; // EINTR (a signal) or the time: the caller looks again
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].revents == 0)
                continue;
            Reader &r = *owners[i];
            char chunk[65536];
            const ssize_t n = ::read(r.child.fromChild, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                r.ended = true;
                continue;
            }
            r.buffer.append(chunk, qsizetype(n));
            r.deadline = Clock::now() + readerSilence(rows_.at(r.row));
            for (;;) {
                std::optional<worker::Frame> frame;
                if (!worker::takeFrame(r.buffer, frame)) {
                    r.kill(QStringLiteral("cihazı okuyan süreçten bozuk veri geldi"));
                    break;
                }
                if (!frame)
                    break;
                r.awaiting = frame->type == RecordsEnd;
                r.frames.push_back(std::move(*frame));
            }
        }
    }

    // One terminal, from its reader's frames in order.
    TerminalResult take(Reader &r)
    {
        const CihazRecord &device = rows_.at(r.row);
        if (extra_)
            extra_->terminalStarted(r.row, int(rows_.size()), device);
        std::vector<LogLineFields> records;
        bool connected = false;
        std::optional<Taken> taken;
        uint32_t fetched = 0;
        const auto bad = [&](const char *what) {
            r.kill(QStringLiteral("cihazı okuyan süreçten bozuk veri geldi (%1)").arg(QLatin1String(what)));
        };
        for (;;) {
            startReaders();
            if (r.frames.empty()) {
                if (r.ended)
                    break;
                pump();
                continue;
            }
            const worker::Frame frame = std::move(r.frames.front());
            r.frames.pop_front();
            worker::Reader in(frame.payload);
            switch (frame.type) {
            case Status: {
                const QString text = in.text();
                if (!in.done()) {
                    bad("durum");
                    break;
                }
                connected = connected || text == connectedText();
                host_.setRowStatus(r.row, text);
                break;
            }
            case Fetched:
                fetched = in.u32();
                if (!in.done() || fetched > uint32_t(vordek::kGeneralLogCapacity))
                    bad("kayıt sayısı");
                else if (extra_)
                    extra_->recordsFetched(r.row, fetched);
                break;
            case Records: {
                const qsizetype n = frame.payload.size() / recordSize;
                if (frame.payload.size() % recordSize != 0 || records.size() + std::size_t(n) > fetched) {
                    bad("kayıtlar");
                    break;
                }
                LogLineFields f;
                f.cihazNo = device.cihazNo.value_or(0);
                for (qsizetype k = 0; k < n; ++k) {
                    for (int32_t *v : {&f.enrollNumber, &f.verifyMode, &f.year, &f.month, &f.day, &f.hour, &f.minute})
                        *v = in.i32();
                    records.push_back(f);
                }
                break;
            }
            case RecordsEnd: {
                const uint32_t total = in.u32();
                if (!in.done() || total != records.size() || taken) {
                    bad("kayıt sonu");
                    break;
                }
                // Only a stream that ended complete is written.
                if (const std::optional<FileFailure> blocked = writer_.blockedFailure())
                    taken = Taken{blocked, false, 0};
                else
                    taken = writer_.take(device, records, observer_, r.row);
                worker::Writer w;
                putTaken(w, *taken);
                r.awaiting = false;
                r.deadline = std::chrono::steady_clock::now() + readerSilence(device);
                (void)worker::writeAll(r.child.toChild, worker::encodeFrame(Verdict, w.bytes()));
                break;
            }
            case Cleared:
                if (!taken || taken->failure)
                    bad("silme");
                else
                    writer_.cleared(device.id);
                break;
            case Finished: {
                TerminalResult result;
                if (!getResult(in, result) || result.count != (taken ? taken->count : 0)) {
                    bad("sonuç");
                    break;
                }
                result.row = r.row;
                result.name = device.cihazAd;
                if (extra_)
                    extra_->terminalFinished(result);
                return result;
            }
            default: bad("tür");
            }
        }
        r.reap();
        // A power cut in a reader is one for the whole transfer (the test hook's stops).
        if (WIFEXITED(r.status) && WEXITSTATUS(r.status) == CrashPoint::crashExitStatus
            && !qEnvironmentVariableIsEmpty("TALVOR_TEST_CRASH_AT"))
            ::_exit(CrashPoint::crashExitStatus);
        return lost(r, device, connected, taken, fetched);
    }

    // A reader that ended without its result: nothing of it is written unless its stream
    // ended complete, and then the files and the ledger hold that.
    TerminalResult lost(const Reader &r, const CihazRecord &device, bool connected, const std::optional<Taken> &taken,
                        uint32_t fetched)
    {
        TerminalResult result;
        result.row = r.row;
        result.name = device.cihazAd;
        const QString why = readerEndReason(r);
        if (!connected) {
            result.outcome = TransferOutcome::NotConnected;
            result.status = statusNotConnected();
        } else if (!taken) {
            result.outcome = TransferOutcome::NoData;
            result.status = statusNoData();
        } else {
            result.fetched = fetched;
            result.count = taken->count;
            settleResult(result, *taken, true, clear_, false);
        }
        if (!taken || !taken->failure)
            result.reason = why;
        // It may have died with the terminal disabled for the clear: this process's own link
        // enables it again.
        if (clear_ && connected) {
            const Result<> enabled = enableAfterReader(device);
            if (!enabled) {
                result.leftDisabled = enabled.error().message;
                result.status = RowTexts().leftDisabledAfter(result.status);
            }
        }
        host_.setRowStatus(r.row, result.status);
        host_.statusesSettled();
        if (extra_)
            extra_->terminalFinished(result);
        return result;
    }

    // The terminal may not have noticed the dead reader's link closing yet: a few tries.
    Result<> enableAfterReader(const CihazRecord &device)
    {
        for (int attempt = 0;; ++attempt) {
            const bool reached = BAGLANTIKUR(device, vordek_);
            if (reached && !vordek_.terminalBusy()) {
                const Result<> enabled = enableAgain(vordek_, *device.cihazNo, &device);
                vordek_.CloseCommPort();
                if (enabled || !vordek_.terminalBusy() || attempt >= 4)
                    return enabled;
            } else {
                vordek_.CloseCommPort();
                if (!vordek_.terminalBusy() || attempt >= 4)
                    return Failure(QStringLiteral("cihaza yeniden bağlanılamadı"));
            }
            pollfd none{-1, 0, 0};
            ::poll(&none, 0, 50);
        }
    }

    TransferHost &host_;
    vordek::VORDEK &vordek_;
    LedgerWriter &writer_;
    const QList<CihazRecord> &rows_;
    TransferProgress *extra_;
    WriterObserver observer_;
    int jobs_;
    QByteArray program_;
    bool clear_;
    int next_ = 0;
    std::map<int, Reader> readers_;
    QList<TerminalResult> results_;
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

int defaultTransferJobs()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    const int cores = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    return std::clamp(2 * cores, 1, 8);
}

TransferResult runTransfer(TransferHost &host, vordek::VORDEK &vordek, const QDate &today, TransferProgress *progress,
                           const TransferJobs &jobs)
{
    host.setBusy(true);
    host.processEvents();

    TransferResult result;
    result.backupPath = backupFilePath(host.dataDirectory(), today);

    const QList<CihazRecord> rows = host.listedDevices();
    if (!rows.isEmpty()) {
        // The window is disabled, so the options cannot change during the run.
        const bool clear = host.clearAfterTransfer();
        LedgerWriter writer{host.ledger(), result.backupPath, ruleFor(clear, host.onlyNew()), std::nullopt};
        writer.completePending();
        for (int row = 0; row < rows.size(); ++row)
            host.setRowStatus(row, QString());
        host.statusesSettled();
        // Link keys earlier runs derived, under the secret key; kept again with any new one.
        // The readers of --jobs derive their own and keep none (their processes end).
        std::optional<LinkKeyFile> keys;
        if (const SecretStore *secrets = host.ledger().secrets()) {
            keys.emplace(host.ledger().dataDirectory(), *secrets);
            keys->load();
        }
        // On a server database each terminal is claimed first; the readers of --jobs do not
        // claim yet, so there the terminals are taken one after another.
        if (jobs.jobs > 1 && rows.size() > 1 && !jobs.program.isEmpty() && !host.ledger().onServer()) {
            result.terminals = ReaderPool(host, vordek, writer, rows, progress, jobs, clear).run();
        } else {
            LocalTaker taker(writer);
            Run run(&host, taker, progress, rows);
            run.clear = clear;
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
        }
        host.statusesSettled(); // a stop between terminals leaves nothing unwritten
        if (keys)
            (void)keys->save(); // not kept: derived again next time, nothing else lost
        host.makeFirstRowCurrent();
    }

    host.setBusy(false);
    return result;
}

int runTransferReader(int in, int out)
{
    QByteArray buffer;
    const std::optional<worker::Frame> first = worker::readFrame(in, buffer, std::chrono::seconds(30));
    if (!first || first->type != Row)
        return 2;
    worker::Reader r(first->payload);
    QList<CihazRecord> rows(1);
    bool clear = false;
    if (!getRow(r, rows[0], clear))
        return 2;
    PipeTaker pipe(in, out);
    pipe.name = rows[0].cihazAd;
    PipeProgress progress(pipe);
    Run run(nullptr, pipe, &progress, rows);
    run.clear = clear;
    run.statusOut = [&pipe](const QString &text) {
        worker::Writer w;
        w.text(text);
        pipe.send(Status, w.bytes());
    };
    vordek::VORDEK control;
    TerminalRunner(control, run, {LinkPolicy::CloseAfterEach, DeviceBracket::EnableAfter}).run(rows, run);
    return 0;
}

} // namespace talvor
