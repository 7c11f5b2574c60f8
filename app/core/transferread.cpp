/*
 * Moves one terminal's punch records to a taker that stores them and, when asked, clears the
 * terminal afterwards. TerminalRunner drives a Run through its callbacks: started() resets
 * `current`, work() reads, stores and settles it, and finished() adds link troubles and appends it
 * to the results. They all share `current` and `records`, so a Run handles one terminal at a time.
 * Within fetch() the order disable, read, store, clear keeps a punch from being erased before it
 * is stored.
 */
#include "transferread.h"

#include "talvor/connection.h"

#include <vordek/errors.h>
#include <vordek/vordek.h>

#include <algorithm>

namespace talvor::internal {

namespace {

// The number of records the last ReadAllGLogData fetched into the shared list.
uint32_t fetchedRecordCount(const vordek::VORDEK &vordek)
{
    // A negative count becomes 0; cast directly, -1 would read as 4294967295 records.
    return uint32_t(std::max<int32_t>(0, vordek.fetchedGeneralLogCount()));
}

// Why BAGLANTIKUR gave false: a value of the row it needs, else the open itself.
QString notConnectedReason(const CihazRecord &row, int32_t code, const vordek::ErrorDetail &detail)
{
    // Stored values are tested before the link is blamed, so the message names the field to
    // correct. The first one found wanting is reported, and the error code is used only when none
    // is.
    if (!row.cihazNo)
        return QStringLiteral("kayıtlı cihaz numarası boş ya da sayı değil");
    if (row.isNetwork()) {
        // Tested ahead of the missing password, so one that could not be decrypted gets its own
        // advice instead of being called empty.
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
    // The announced count is judged before the error code, whatever that code is. A count equal to
    // the capacity still passes.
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
    // The request may have been carried out although its reply was lost, so the text claims
    // neither that the records are gone nor that they remain.
    case vordek::LastError::ReceiveFailed:
        return QStringLiteral("silme isteğinin yanıtı alınamadı (%1); kayıtların cihazdan silinip silinmediği "
                              "bilinmiyor")
            .arg(errorDetail(code));
    case vordek::LastError::SendFailed:
        return QStringLiteral("silme isteği cihaza gönderilemedi (%1)").arg(errorDetail(code));
    default: return errorDetail(code);
    }
}

} // namespace

// A terminal's outcome and status from what happened to its records.
QString markerKeptReason(const QString &why)
{
    // Goes into the reason only: the records are stored and erased, so the outcome stays
    // Transferred.
    return QStringLiteral("kayıtlar cihazdan silindi ama veritabanındaki kayıt işareti boşaltılamadı (%1); cihazın "
                          "yeni kayıtları silinenlerle aynı başlarsa sonraki silmeli ya da yalnız yenileri alan "
                          "aktarım onları atlayabilir")
        .arg(why);
}

// Gives nothing when the terminal may be read, otherwise the status and outcome to report for a
// row that is skipped.
std::optional<LeftAlone> takeTerminal(TransferHost &host, LedgerWriter &writer, const QList<CihazRecord> &rows, int row,
                                      QList<int> &claimed)
{
    std::optional<LeftAlone> alone;
    if (const std::optional<QString> refused = host.claimTerminal(rows.at(row))) {
        // The outcome is recovered by comparing the text itself, so the host must pass on the
        // refusal from terminalClaimRefusal unchanged; a reworded one would count as NotConnected.
        alone = LeftAlone{*refused, claimRefusalOutcome(*refused)};
    } else {
        // Listed even if the writer then leaves the terminal alone: the claim is held by now, and
        // runTransfer releases just the rows in this list.
        claimed.append(row);
        if (const std::optional<QString> elsewhere = writer.stepElsewhere(rows.at(row).id))
            alone = LeftAlone{*elsewhere, TransferOutcome::NotConnected};
    }
    if (alone)
        host.setRowStatus(row, alone->status);
    return alone;
}

// The first trouble in the chain decides: a failed write outranks missing records, which outrank a
// failed clear. `count` and `fetched` must be set before the call, as the status texts use them:
// 120 fetched and 118 counted reads as 2 not transferred.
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

Run::Run(TransferHost *h, RecordTaker &t, TransferProgress *p, const QList<CihazRecord> &r)
    : TerminalWork({connectedText(), notConnectedText(), {}, false}),
      host(h),
      taker(t),
      extra(p),
      rows(r)
{}

void Run::started(int row, int count)
{
    // Reset here because the runner calls started() before it looks the row up, and runTransfer's
    // lookup writes a refusal into `current`; a later reset would wipe it.
    current = TerminalResult();
    current.row = row;
    current.name = rows.at(row).cihazAd;
    if (extra)
        extra->terminalStarted(row, count, rows.at(row));
}
void Run::rowStatus(int row, const QString &text)
{
    // Without a host the text goes to statusOut, if one is set.
    if (host)
        host->setRowStatus(row, text);
    else if (statusOut)
        statusOut(text);
}
void Run::progress(int row, uint32_t done, uint32_t total)
{
    // 0 of n: the log is fetched; then each record written.
    if (!extra)
        return;
    if (done == 0)
        extra->recordsFetched(row, total);
    else
        extra->recordWritten(row, done);
}
// A result from work() is kept unless the link was never made, was busy, or the terminal stayed
// disabled.
void Run::finished(const TerminalReport &report)
{
    if (report.reach == TerminalReach::NotConnected) {
        current.outcome = TransferOutcome::NotConnected;
        current.status = report.status;
        current.lastError = report.lastError;
        current.reason = notConnectedReason(rows.at(report.row), report.lastError, report.detail);
    }
    // The runner can find the link busy after work() has already settled a result, so that outcome
    // is replaced here.
    if (report.reach == TerminalReach::Busy) {
        current.outcome = TransferOutcome::NotConnected;
        current.status = report.status;
        current.reason = busyText().toLower() + QStringLiteral("; o bitirince yeniden deneyin");
    }
    // Comes last because the runner's status already joins the earlier text with the warning. The
    // outcome is kept; allTransferred() looks at leftDisabled separately.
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
void Run::processEvents()
{
    if (host)
        host->processEvents();
}

QString Run::work(TerminalSession &s)
{
    // When the taker can store nothing, the terminal is neither disabled nor read, and the row is
    // settled as a write failure with 0 records.
    if (const std::optional<FileFailure> blocked = taker.blocked())
        settleResult(current, Taken{blocked, false, 0}, false, clear, false);
    else
        fetch(s);
    return current.status;
}

void Run::fetch(TerminalSession &s)
{
    // A clearing transfer keeps the terminal from taking punches between the read and
    // the clear, or they would be erased unread. The runner enables it again after.
    const Result<> disabled = clear ? disableForClear(s) : Result<>(Ok);
    // A failed disable does not stop the read: the records are still stored and only the clear is
    // given up. On the early return the session still knows of the disable, so the runner enables
    // the terminal again.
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
    // Clearing needs all of it: stored without failure, every fetched record handed out, and the
    // disable accepted. With 500 fetched and 499 handed out, the 499 are offered to the taker and
    // nothing is erased.
    if (!taken.failure && complete && clear && disabled) {
        CrashPoint::at("marked");
        cleared = clearLog(s);
    } else if (!taken.failure && complete && clear) {
        current.reason = disabled.error().message
                         + QStringLiteral("; o sırada basılan kayıtlar silinmesin diye cihazdaki kayıtlar "
                                          "silinmedi");
    }
    // Settled after the clear, whose result it needs. It replaces the reason only on a taker
    // failure, so one set by the steps above survives.
    settleResult(current, taken, complete, clear, cleared);
}

// Drains the fetched list into `records` until GetAllGLogData gives false. The vector is emptied
// first, as it still holds the previous terminal's records.
void Run::collect(TerminalSession &s)
{
    records.clear();
    records.reserve(current.fetched);
    LogLineFields f;
    // Each record carries the number the session was opened with; the machine numbers handed out
    // with it are read and dropped.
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

Result<> Run::disableForClear(TerminalSession &s)
{
    // Asked through the session, not the link directly, so that a request left unanswered is also
    // remembered and the runner enables the terminal afterwards.
    if (!s.disable()) {
        current.lastError = lastErrorOf(s.vordek);
        if (current.lastError == int32_t(vordek::LastError::ReceiveFailed))
            return Failure(QStringLiteral("cihaz okuma süresince kayda kapatılamadı: %1 (%2)")
                               .arg(noAnswerText(s.machine), errorDetail(current.lastError)));
        return Failure(
            QStringLiteral("cihaz okuma süresince kayda kapatılamadı (%1)").arg(errorDetail(current.lastError)));
    }
    // A true result above means only that a reply came; the terminal may still have said no, and
    // then punches could arrive during the read.
    if (!s.vordek.enableDeviceAccepted())
        return Failure(QStringLiteral("cihaz okuma süresince kayda kapatılmayı reddetti"));
    return Ok;
}

void Run::noData(const vordek::VORDEK &vordek, int32_t machine)
{
    current.outcome = TransferOutcome::NoData;
    current.status = statusNoData();
    // Read before anything else is asked of the terminal, since the reason is built from this
    // code. `count` and `fetched` stay at their reset values.
    current.lastError = lastErrorOf(vordek);
    current.reason = noDataReason(vordek, current.lastError, machine);
}

// The taker hears of the clear only after the terminal confirmed it; told earlier, it could drop
// its marker for records that are still on the terminal.
bool Run::clearLog(TerminalSession &s)
{
    if (!s.vordek.EmptyGeneralLogData(s.machine)) {
        current.lastError = lastErrorOf(s.vordek);
        current.reason = clearFailedReason(current.lastError);
        return false;
    }
    CrashPoint::at("cleared");
    taker.cleared(s);
    // A marker that could not be emptied still counts as cleared, because the terminal's records
    // are gone; only the reason carries the warning.
    if (const std::optional<FileFailure> kept = taker.markerKept())
        current.reason = markerKeptReason(kept->error.message);
    return true;
}

} // namespace talvor::internal
