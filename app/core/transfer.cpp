#include "talvor/transfer.h"

#include "talvor/connection.h"
#include "talvor/database.h"
#include "talvor/fileio.h"
#include "talvor/ledger.h"
#include "talvor/linkkeys.h"
#include "talvor/terminalrunner.h"

#include <vordek/errors.h>
#include <vordek/vordek.h>

#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <span>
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

// The transfer's part of the terminal loop: its texts, the log into the ledger and both
// files, and the window and command line as the runner's observer.
struct Run : TerminalWork, TerminalObserver {
    TransferHost &host;
    Database &db;
    TransferProgress *extra;
    const QList<CihazRecord> &rows;
    QString backupPath;
    bool clear = false;
    bool onlyNew = false;
    // A file step that could not be completed: until it is, no other step may append to
    // the files it recorded lengths of, so no terminal's lines are written.
    std::optional<FileFailure> blocked;
    QList<TerminalResult> results;
    TerminalResult current;
    std::vector<LogLineFields> records;

    Run(TransferHost &h, TransferProgress *p, const QList<CihazRecord> &r, QString backup)
        : TerminalWork({connectedText(), notConnectedText(), {}, false}),
          host(h),
          db(h.ledger()),
          extra(p),
          rows(r),
          backupPath(std::move(backup))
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
        host.statusesSettled();
        if (extra)
            extra->terminalFinished(current);
    }
    void processEvents() override { host.processEvents(); }

    // TerminalWork
    QString work(TerminalSession &s) override
    {
        if (blocked) {
            // Read nothing, clear nothing: the records stay on the terminal for a later run.
            FileFailure f = *blocked;
            f.error.message = QStringLiteral("yarım kalmış bir önceki aktarımın dosya adımı tamamlanamadığı için "
                                             "hiçbir kayıt yazılmadı: ")
                              + f.error.message;
            settle(f, false, false);
        } else {
            fetch(s);
        }
        return current.status;
    }

    AppendRule rule() const
    {
        if (onlyNew)
            return AppendRule::OnlyNew;
        return clear ? AppendRule::NotYetWritten : AppendRule::EveryRecord;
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
        std::optional<FileFailure> failure = take(s);
        bool cleared = false;
        if (!failure && complete && clear && disabled) {
            CrashPoint::at("marked");
            cleared = clearLog(s);
        } else if (!failure && complete && clear) {
            current.reason = disabled.error().message
                             + QStringLiteral("; o sırada basılan kayıtlar silinmesin diye cihazdaki kayıtlar "
                                              "silinmedi");
        }
        settle(failure, complete, cleared);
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

    std::optional<FileFailure> ledgerFailure(const Error &e)
    {
        ledgerFailed = true;
        return FileFailure{db.filePath(), e};
    }

    // The records into the ledger and the files, as a write-ahead step: the new records, the
    // marker and the lines about to be appended are committed first; the lines follow, then
    // the step is marked done. A stop anywhere is completed or cut back by the next run.
    std::optional<FileFailure> take(TerminalSession &s)
    {
        const int64_t cihazId = s.device.id;
        const Result<LedgerMarker> before = db.ledgerMarker(cihazId);
        if (!before)
            return ledgerFailure(before.error());
        LedgerPlan plan = planLedger(*before, records, rule());
        const auto lines = std::span<const LogLineFields>(records).subspan(std::size_t(plan.linesFrom));
        std::optional<StepFiles> files;
        if (!lines.empty()) {
            Result<StepFiles> looked = StepFiles::look(s.device.veriYolu, backupPath);
            if (!looked)
                return FileFailure{looked.error().code == ELOOP ? backupPath : s.device.veriYolu, looked.error()};
            files = std::move(*looked);
            plan.marker.phase = LedgerPhase::Files;
            plan.marker.step = {s.device.veriYolu,  files->ownStart, backupPath,
                                files->backupStart, plan.linesFrom,  int64_t(records.size())};
        }
        if (!plan.changed && lines.empty())
            return std::nullopt;
        const Result<int64_t> firstNew = db.takeIntoLedger(cihazId, records, plan.newFrom, takenAtNow(), plan.marker);
        if (!firstNew)
            return ledgerFailure(firstNew.error());
        CrashPoint::at("taken");
        if (lines.empty())
            return std::nullopt;

        std::optional<FileFailure> failure;
        const auto total = uint32_t(lines.size());
        for (std::size_t k = 0; k < lines.size() && !failure; ++k) {
            s.processEvents();
            failure = files->append(lines[k], int64_t(k));
            if (!failure) {
                ++current.count;
                s.progress(current.count, total);
            }
        }
        CrashPoint::at("appended");
        if (!failure)
            failure = files->sync();
        if (failure) {
            files->cutBack(*failure);
            current.count = 0;
            // Not in the files, so not taken: the terminal still holds them for the next run.
            if (Result<> undone = db.undoLedgerStep(cihazId, *firstNew, *before); !undone) {
                failure->error.message += QStringLiteral("; ") + undone.error().message;
                blocked = failure;
            }
            return failure;
        }
        CrashPoint::at("synced");
        plan.marker.phase = LedgerPhase::Written;
        if (Result<> stored = db.storeLedgerMarker(cihazId, plan.marker); !stored) {
            // The step stays pending; the next run completes it before anything else.
            blocked = ledgerFailure(stored.error());
            return blocked;
        }
        return std::nullopt;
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
        // An empty log: nothing of it taken. Should this not be stored, the next read finds
        // fewer records than taken, or others, and starts over all the same.
        (void)db.storeLedgerMarker(s.device.id, LedgerMarker());
        return true;
    }

    void settle(const std::optional<FileFailure> &failure, bool complete, bool cleared)
    {
        TerminalResult &r = current;
        if (failure && ledgerFailed) {
            r.outcome = TransferOutcome::LedgerFailed;
            r.status = statusLedgerFailed();
            r.failedFile = failure->path;
            r.error = failure->error.code;
            r.reason = failure->error.message;
        } else if (failure) {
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
        ledgerFailed = false;
    }

    bool ledgerFailed = false;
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
        // The window is disabled, so the options cannot change during the run.
        run.clear = host.clearAfterTransfer();
        run.onlyNew = host.onlyNew();
        // Before any terminal, listed or not, reached or not: a step left half done holds
        // lengths of files that every later step appends to.
        const Result<QList<std::pair<int64_t, LedgerMarker>>> pending = run.db.pendingLedgerSteps();
        if (!pending)
            run.blocked = FileFailure{run.db.filePath(), pending.error()};
        for (const auto &[cihazId, marker] : pending.valueOr({})) {
            if (!run.blocked)
                run.blocked = completeStep(run.db, cihazId, marker);
        }
        for (int row = 0; row < rows.size(); ++row)
            host.setRowStatus(row, QString());
        host.statusesSettled();
        std::optional<LinkKeyFile> keys;
        if (const SecretStore *secrets = run.db.secrets()) {
            keys.emplace(run.db.dataDirectory(), *secrets);
            keys->load();
        }
        TerminalRunner(vordek, run, {LinkPolicy::CloseAfterEach, DeviceBracket::EnableAfter}).run(rows, run);
        host.statusesSettled(); // a stop between terminals leaves nothing unwritten
        if (keys)
            (void)keys->save(); // not kept: derived again next time, nothing else lost
        result.terminals = run.results;
        host.makeFirstRowCurrent();
    }

    host.setBusy(false);
    return result;
}

} // namespace talvor
