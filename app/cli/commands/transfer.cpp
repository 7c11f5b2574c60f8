// transfer: the main window's "Verileri Aktar" on the same core code.
#include "talvor/transfer.h"

#include "../progressbar.h"
#include "commands.h"
#include "talvor/database.h"
#include "talvor/databasetransferhost.h"
#include "talvor/systemerror.h"
#include "talvor/terminalrunner.h"
#include "talvor/transfer.h"
#include "talvor/transferlock.h"

#include <vordek/vordek.h>

#include <QDate>

#include <algorithm>

namespace cli {

namespace {

// Fetches the records of the registered terminals into the files and the ledger, and prints each
// terminal's result as it finishes. The options are settled first, then the database is opened and
// the transfer lock taken, and only then are settings and terminals loaded. runTransfer does the
// work and reports through LinePrinter, which also feeds the progress bar if there is one.
// Afterwards the returned results are walked once more to put the reasons on stderr and to work
// out the exit status.
constexpr std::string_view flags[] = {"--clear", "--keep", "--only-new"};
constexpr std::string_view values[] = {"--jobs"};
// More readers at once than this only queue on the writer.
constexpr int maxJobs = 64;

// The outcome's stable English name for --json.
QString outcomeKey(talvor::TransferOutcome outcome)
{
    // There is no default, so a compiler with switch warnings on can point out an outcome added
    // later without a key. The empty string after the switch is only for a value outside the
    // enumeration.
    switch (outcome) {
    case talvor::TransferOutcome::Transferred: return QStringLiteral("transferred");
    case talvor::TransferOutcome::NotConnected: return QStringLiteral("notConnected");
    case talvor::TransferOutcome::NoData: return QStringLiteral("noData");
    case talvor::TransferOutcome::NotCleared: return QStringLiteral("notCleared");
    case talvor::TransferOutcome::Incomplete: return QStringLiteral("incomplete");
    case talvor::TransferOutcome::WriteFailed: return QStringLiteral("writeFailed");
    case talvor::TransferOutcome::LedgerFailed: return QStringLiteral("ledgerFailed");
    case talvor::TransferOutcome::Elsewhere: return QStringLiteral("elsewhere");
    }
    return QString();
}

// Prints each terminal's line as soon as it is done.
class LinePrinter : public talvor::TransferProgress {
public:
    // bar may be null, when no progress bar is wanted; each callback tests it before passing the
    // event on.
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
    // The bar hears of the end before the line is printed. The line itself does not depend on the
    // bar and is printed in either case.
    void terminalFinished(const talvor::TerminalResult &result) override
    {
        if (bar_)
            bar_->terminalFinished(result);
        // JSON carries the fixed key next to the readable status, so a script need not compare the
        // Turkish text. The counts are widened to qint64, a type QJsonValue can be built from.
        if (outputMode().json)
            outJson({{"terminal", result.name},
                     {"outcome", outcomeKey(result.outcome)},
                     {"fetched", qint64(result.fetched)},
                     {"written", qint64(result.count)},
                     {"status", result.status}});
        else
            out(result.name + u'\t' + result.status);
    }

private:
    // Not owned: the bar has to outlive this printer.
    talvor::TransferProgress *bar_;
};

// Why a terminal's records did not all go where they belong, on stderr; the exit status
// that makes.
int reportTerminal(const talvor::TerminalResult &t, int status)
{
    // Reported in addition to the outcome, because a terminal can be left disabled whatever became
    // of its records.
    if (!t.leftDisabled.isEmpty()) {
        err(QStringLiteral("%1: %2 (%3).").arg(t.name, talvor::leftDisabledText(), t.leftDisabled));
        status = std::max(status, exitNotReached);
    }
    // WriteFailed and LedgerFailed return exitError at once, whatever came before. The other cases
    // only print, if they have something to say, and fall through to the status handed in.
    switch (t.outcome) {
    case talvor::TransferOutcome::WriteFailed:
        // The file step's own sentence names the file and says what was cut back.
        if (t.failedFile.isEmpty() || t.reason.isEmpty())
            err(QStringLiteral("%1: dosyaya yazılamadı: %2: %3")
                    .arg(t.name, t.failedFile.isEmpty() ? QStringLiteral("(yol boş)") : t.failedFile,
                         talvor::systemErrorText(t.error)));
        else
            err(QStringLiteral("%1: %2; cihazdaki kayıtlar silinmedi").arg(t.name, t.reason));
        return exitError;
    // The count tells the two situations apart: above zero the lines are in the files and only the
    // closing mark is missing, at zero neither files nor database have the records.
    case talvor::TransferOutcome::LedgerFailed:
        // The lines may already be in the files when only the step's last mark failed; the
        // pending step then completes them without repeating any.
        if (t.count > 0)
            err(QStringLiteral("%1: %2 kayıt dosyalara yazıldı ama veritabanında tamamlandı olarak işaretlenemedi; "
                               "cihazdaki kayıtlar silinmedi, adım veritabanına yeniden ulaşılınca tamamlanır: %3")
                    .arg(t.name)
                    .arg(t.count)
                    .arg(t.reason));
        else
            err(QStringLiteral("%1: kayıtlar veritabanına yazılamadı, dosyalara da yazılmadı; cihazdaki kayıtlar "
                               "silinmedi: %2")
                    .arg(t.name, t.reason));
        return exitError;
    // Both forms print the terminal's reason; the longer one adds that the connection failed,
    // which would be untrue for a terminal that was never tried.
    case talvor::TransferOutcome::NotConnected:
        // Left alone before any link: its reason is the whole story.
        if (t.leftAlone)
            err(QStringLiteral("%1: %2").arg(t.name, t.reason));
        else
            err(QStringLiteral("%1: bağlantı kurulamadı: %2").arg(t.name, t.reason));
        break;
    case talvor::TransferOutcome::NoData:
        err(QStringLiteral("%1: kayıtlar alınamadı: %2").arg(t.name, t.reason));
        break;
    // A warning and not an error, because the records did reach the files; what failed is the
    // deletion on the terminal.
    case talvor::TransferOutcome::NotCleared:
        warn(QStringLiteral("%1: %2 kayıt dosyalara yazıldı ama cihazdan silinemedi: %3; kayıtlar cihazda "
                            "kaldı, sonraki silmeli aktarım onları dosyalara bir daha yazmaz.")
                 .arg(t.name)
                 .arg(t.count)
                 .arg(t.reason));
        break;
    // Gives both counts: with 100 fetched and 60 written the message names 100 and 60, and says
    // that the terminal's records were not deleted.
    case talvor::TransferOutcome::Incomplete:
        err(QStringLiteral(
                "%1: cihazdan alınan %2 kaydın %3 tanesi dosyalara yazılabildi; cihazdaki kayıtlar silinmedi.")
                .arg(t.name)
                .arg(t.fetched)
                .arg(t.count));
        break;
    case talvor::TransferOutcome::Transferred:
        // Written and cleared, with something the operator should know (the ledger lagging).
        if (!t.reason.isEmpty())
            warn(QStringLiteral("%1: %2").arg(t.name, t.reason));
        break;
    case talvor::TransferOutcome::Elsewhere: break; // its line says another computer has it
    }
    return status;
}

} // namespace

int commandTransfer(Call &call)
{
    talvor::Database &db = call.db;
    QString error;
    QStringList args = call.args;
    // --terminal can be repeated and is not in the option lists above, so it has to leave the
    // copied arguments before parseOptions sees them.
    const std::optional<QStringList> only = takeRepeated(args, QStringLiteral("--terminal"), &error);
    if (!only)
        return usageError(error);
    const std::optional<Options> o = parseOptions(args, values, flags, &error);
    if (!o)
        return usageError(error);
    if (!o->positional.isEmpty())
        return usageError(QStringLiteral("Beklenmeyen değer: %1").arg(o->positional.first()));
    const bool clearFlag = o->flags.contains(QStringLiteral("--clear"));
    const bool keepFlag = o->flags.contains(QStringLiteral("--keep"));
    if (clearFlag && keepFlag)
        return usageError(QStringLiteral("--clear ile --keep birlikte verilemez."));
    // Starts from the default number of jobs, which --jobs can replace. On Linux /proc/self/exe
    // names the running program itself, wherever it is installed.
    talvor::TransferJobs jobs{talvor::defaultTransferJobs(), QByteArrayLiteral("/proc/self/exe")};
    if (o->values.contains(QStringLiteral("--jobs"))) {
        bool number = false;
        jobs.jobs = o->values.value(QStringLiteral("--jobs")).toInt(&number);
        // The flag catches text that is no number, the bounds catch the rest: 1 and 64 are
        // accepted, 0 and 65 are not.
        if (!number || jobs.jobs < 1 || jobs.jobs > maxJobs)
            return usageError(QStringLiteral("--jobs 1 ile %1 arasında bir sayı bekliyor.").arg(maxJobs));
    }
    if (!openDatabase(db))
        return exitError;
    // Held until the end: a second transfer meanwhile would write every record twice.
    const talvor::TransferLock lock(db.dataDirectory());
    // Busy has its own message, since waiting helps there. Any other reason for not holding the
    // lock is reported with its path and the system's error text.
    if (lock.state() == talvor::TransferLock::State::Busy) {
        err(QStringLiteral("Bu veri dizininde başka bir aktarım sürüyor (%1); o bitince yeniden deneyin.")
                .arg(db.dataDirectory()));
        return exitError;
    }
    if (!lock.held()) {
        err(QStringLiteral("Aktarım kilidi alınamadı: %1: %2").arg(lock.path(), talvor::systemErrorText(lock.error())));
        return exitError;
    }

    // --clear gives true and --keep gives false without reading the settings. Only when neither is
    // given does the stored setting decide, and then a failed read ends the command, so deletion
    // is never guessed.
    bool clear = clearFlag;
    if (!clearFlag && !keepFlag) {
        const talvor::Result<talvor::AyarRecord> settings = db.settings();
        if (!settings) {
            err(settings.error().message);
            return exitError;
        }
        clear = settings->sil;
    }
    talvor::DatabaseTransferHost host(db, clear, o->flags.contains(QStringLiteral("--only-new")));
    // Has to come before keepOnly, which narrows down the loaded terminals to those named.
    if (const talvor::Result<> loaded = host.load(); !loaded) {
        err(loaded.error().message);
        return exitError;
    }
    // Without --terminal the loaded list stays whole. An error here ends the command before any
    // terminal is contacted.
    if (!only->isEmpty()) {
        if (const talvor::Result<> kept = host.keepOnly(*only); !kept) {
            err(kept.error().message);
            return exitError;
        }
    }

    // Declared before the printer, which keeps a pointer to it, and so destroyed after it.
    ProgressBar bar;
    LinePrinter printer(ProgressBar::wanted() ? &bar : nullptr);
    vordek::VORDEK control;
    const talvor::TransferResult result = talvor::runTransfer(host, control, QDate::currentDate(), &printer, jobs);

    // The starting value already covers any terminal that did not finish, which is why most cases
    // in reportTerminal leave the status alone.
    int status = result.allTransferred() ? exitOk : exitNotReached;
    // The status is passed through the calls in turn, so what one terminal set is the starting
    // point for the next.
    for (const talvor::TerminalResult &t : result.terminals)
        status = reportTerminal(t, status);
    // Only a warning: the exit status stays as it is, because the keys are worked out again by the
    // next transfer.
    if (!result.keysNotKept.isEmpty())
        warn(QStringLiteral("%1; sonraki aktarımda yeniden hesaplanacaklar.").arg(result.keysNotKept));
    // Checked after the terminals, so a lost server ends in exitError even if those already
    // finished went well.
    if (!host.serverLost().isEmpty()) {
        err(QStringLiteral("Aktarım durduruldu: %1; kalan cihazlar okunmadı, hiçbirinden kayıt silinmedi.")
                .arg(host.serverLost()));
        status = exitError;
    }
    // Independent of the check above: both messages can appear in one run, and either one is
    // enough for exitError.
    if (!host.storeError().isEmpty()) {
        err(QStringLiteral("Durum kaydedilemedi: %1").arg(host.storeError()));
        status = exitError;
    }
    return status;
}

} // namespace cli
