#include "ledgerwriter.h"

#include "store/connection.h"
#include "talvor/fileio.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <span>

namespace talvor::internal {

namespace {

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

} // namespace

void ServerDrop::at(Database &db, const char *step)
{
    static const QByteArray wanted = qgetenv("TALVOR_TEST_DROP_SERVER_AT");
    static bool done = false;
    if (done || wanted.isEmpty() || !db.onServer())
        return;
    const QList<QByteArray> parts = wanted.split(',');
    if (parts.first() != step)
        return;
    done = true;
    db.store().endSessionForTest(parts.size() > 1 && parts.at(1) == "gone");
}

bool LedgerWriter::connected()
{
    if (serverGone)
        return false;
    if (Result<> back = db.recover(); !back) {
        serverGone = FileFailure{db.filePath(), back.error()};
        return false;
    }
    if (generation != db.connectionGeneration()) {
        // Whatever the lost connection left: a step whose marker it could not store, or a
        // commit whose answer never came. Completing it first keeps every file's lengths true.
        generation = db.connectionGeneration();
        blocked.reset();
        completePending();
    }
    return true;
}

void LedgerWriter::completePending()
{
    generation = db.connectionGeneration();
    const Result<QList<std::pair<int64_t, LedgerMarker>>> pending = db.pendingLedgerSteps();
    if (!pending)
        blocked = FileFailure{db.filePath(), pending.error()};
    const QString ours = QFileInfo(backupPath).absolutePath();
    for (const auto &[cihazId, marker] : pending.valueOr({})) {
        // Every data directory on a file has its own steps; on a server each has its own.
        if (db.onServer() && QFileInfo(marker.step.backup).absolutePath() != ours) {
            foreignSteps.insert(cihazId, QFileInfo(marker.step.backup).absolutePath());
            continue;
        }
        if (!blocked)
            blocked = completeStep(db, cihazId, marker);
    }
}

std::optional<QString> LedgerWriter::stepElsewhere(int64_t cihazId)
{
    const auto it = foreignSteps.constFind(cihazId);
    if (it == foreignSteps.cend())
        return std::nullopt;
    const Result<LedgerMarker> now = db.ledgerMarker(cihazId);
    if (now && now->phase != LedgerPhase::Files) {
        foreignSteps.remove(cihazId);
        return std::nullopt;
    }
    return QStringLiteral("Bu cihazın başka bir veri dizininde (%1) yarım kalmış bir aktarımı var; oradan "
                          "yeniden aktarılana kadar bu cihaz atlandı.")
        .arg(*it);
}

std::optional<FileFailure> LedgerWriter::blockedFailure()
{
    if (!connected())
        return serverGone;
    if (!blocked)
        return std::nullopt;
    FileFailure f = *blocked;
    f.error.message = QStringLiteral("yarım kalmış bir önceki aktarımın dosya adımı tamamlanamadığı için "
                                     "hiçbir kayıt yazılmadı: ")
                      + f.error.message;
    return f;
}

Taken LedgerWriter::take(const CihazRecord &device, const std::vector<LogLineFields> &records,
                         TerminalObserver &observer, int row)
{
    Taken t;
    const auto ledgerFailure = [&](const Error &e) {
        t.ledgerFailed = true;
        t.failure = FileFailure{db.filePath(), e};
        return t;
    };
    const int64_t cihazId = device.id;
    if (!connected())
        return ledgerFailure(serverGone->error);
    Result<LedgerMarker> before = db.ledgerMarker(cihazId);
    // Lost since the last statement: nothing written yet, so the step starts on a new one.
    if (!before && db.connectionLost()) {
        if (!connected())
            return ledgerFailure(serverGone->error);
        before = db.ledgerMarker(cihazId);
    }
    if (!before)
        return ledgerFailure(before.error());
    // A step the lost connection left and that could not be completed just now holds the files.
    if (blocked) {
        t.failure = blockedFailure();
        return t;
    }
    if (!db.holdsClaim(cihazId))
        return ledgerFailure(
            Error{QStringLiteral("Veritabanı bağlantısı koptuğu sırada bu cihaz başka bir bilgisayarca "
                                 "ayrıldı; kayıtlar o bilgisayara bırakıldı, burada yazılmadı.")});
    ServerDrop::at(db, "ledger");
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
    ServerDrop::at(db, "taken");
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

std::optional<FileFailure> LedgerWriter::cleared(int64_t cihazId)
{
    if (Result<> stored = db.storeLedgerMarker(cihazId, LedgerMarker()); !stored)
        return FileFailure{db.filePath(), stored.error()};
    return std::nullopt;
}

} // namespace talvor::internal
