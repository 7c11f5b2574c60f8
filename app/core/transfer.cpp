#include "talvor/transfer.h"

#include "ledgerwriter.h"
#include "readerpool.h"
#include "talvor/connection.h"
#include "talvor/database.h"
#include "talvor/linkkeys.h"
#include "talvor/terminalrunner.h"
#include "transferread.h"

#include <vordek/vordek.h>

#include <optional>

namespace talvor {

using namespace internal;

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
        if ((t.outcome != TransferOutcome::Transferred && t.outcome != TransferOutcome::Elsewhere)
            || !t.leftDisabled.isEmpty())
            return false;
    }
    return true;
}

namespace {

AppendRule ruleFor(bool clear, bool onlyNew)
{
    if (onlyNew)
        return AppendRule::OnlyNew;
    return clear ? AppendRule::NotYetWritten : AppendRule::EveryRecord;
}

} // namespace

namespace {
QString elsewhereText() { return QStringLiteral("Başka bir bilgisayar bu cihazdan veri aktarıyor; bu cihaz atlandı."); }
} // namespace

std::optional<QString> terminalClaimRefusal(const Result<bool> &claimed)
{
    if (!claimed)
        return QStringLiteral("Cihaz aktarım için ayrılamadı: %1").arg(claimed.error().message);
    if (!*claimed)
        return elsewhereText();
    return std::nullopt;
}

TransferOutcome claimRefusalOutcome(const QString &refusal)
{
    return refusal == elsewhereText() ? TransferOutcome::Elsewhere : TransferOutcome::NotConnected;
}

int defaultTransferJobs()
{
    // A reader waits on its terminal far more than it computes; past this many the one
    // writer bounds the run (bench/fleet), on two processors as on many.
    return 16;
}

TransferResult runTransfer(TransferHost &host, vordek::VORDEK &vordek, const QDate &today, TransferProgress *progress,
                           const TransferJobs &jobs)
{
    host.setBusy(true);
    host.processEvents();
    // A server given up on in an earlier run (the window's) is tried again.
    host.ledger().retryServer();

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
        // Link keys earlier runs derived, under the secret key; kept again with any new one,
        // the readers of --jobs included.
        std::optional<LinkKeyFile> keys;
        if (const SecretStore *secrets = host.ledger().secrets()) {
            keys.emplace(host.ledger().dataDirectory(), *secrets);
            keys->load();
        }
        // Each terminal is claimed before its link opens and held until the run ends, so
        // collectors on one database read each terminal once.
        QList<int> claimed;
        if (jobs.jobs > 1 && rows.size() > 1 && !jobs.program.isEmpty()) {
            PoolResult pool =
                readInProcesses(host, vordek, writer, rows, progress, jobs, clear, keys ? &*keys : nullptr);
            result.terminals = std::move(pool.terminals);
            claimed = std::move(pool.claimed);
        } else {
            LocalTaker taker(writer);
            Run run(&host, taker, progress, rows);
            run.clear = clear;
            const RowLookup claim = [&](int row) -> std::optional<CihazRecord> {
                if (const std::optional<LeftAlone> alone = takeTerminal(host, writer, rows, row, claimed)) {
                    run.current.outcome = alone->outcome;
                    run.current.status = alone->status;
                    run.current.reason = alone->status;
                    run.current.leftAlone = true;
                    return std::nullopt;
                }
                return rows.at(row);
            };
            TerminalRunner(vordek, run, {LinkPolicy::CloseAfterEach, DeviceBracket::EnableAfter})
                .run(int(rows.size()), claim, run);
            result.terminals = run.results;
        }
        for (const int row : claimed)
            host.releaseTerminal(rows.at(row));
        host.statusesSettled(); // a stop between terminals leaves nothing unwritten
        if (keys) {
            // Not kept: derived again next time, nothing else lost.
            if (const Result<> saved = keys->save(); !saved)
                result.keysNotKept = saved.error().message;
        }
        host.makeFirstRowCurrent();
    }

    host.setBusy(false);
    return result;
}

} // namespace talvor
