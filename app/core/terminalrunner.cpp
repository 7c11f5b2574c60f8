#include "talvor/terminalrunner.h"

#include "talvor/connection.h"

#include <vordek/errors.h>
#include <vordek/vordek.h>

#include <csignal>

namespace talvor {

namespace {

volatile std::sig_atomic_t stopSignal = 0;

// A disable that went out and got no answer may have been carried out.
bool unanswered(int32_t code) { return code == int32_t(vordek::LastError::ReceiveFailed); }

} // namespace

QString connectedText() { return QStringLiteral("Bağlantı Kuruldu"); }
QString notConnectedText() { return QStringLiteral("Bağlantı Kurulamadı"); }
QString leftDisabledText() { return QStringLiteral("Cihaz kapalı kaldı: açılana kadar kayıt almaz"); }
QString busyText() { return QStringLiteral("Cihaza başka bir bilgisayar bağlı"); }

void requestStop(int signal) noexcept { stopSignal = signal; }
int stopRequested() noexcept { return stopSignal; }

// Taken when the reply accepted it; perhaps taken when it went out and no reply came.
bool TerminalSession::disable()
{
    const bool done = vordek.EnableDevice(machine, 0);
    disabled = disabled || (done ? vordek.enableDeviceAccepted() : unanswered(lastErrorOf(vordek)));
    return done;
}

QString RowTexts::notConnectedFor(const CihazRecord &device) const
{
    return networkBlank && device.isNetwork() ? notConnected + u' ' : notConnected;
}

QString RowTexts::leftDisabledAfter(const QString &status) const
{
    if (appends || status.isEmpty())
        return leftDisabled;
    return status + QStringLiteral(" (") + leftDisabled + u')';
}

Result<> enableAgain(vordek::VORDEK &vordek, int32_t machine, const CihazRecord *row)
{
    const auto answered = [&]() -> Result<> {
        if (vordek.enableDeviceAccepted())
            return Ok;
        return Failure(QStringLiteral("cihaz açılma isteğini reddetti"));
    };
    if (vordek.EnableDevice(machine, 1))
        return answered();
    const QString lost = QStringLiteral("açılma isteğine yanıt alınamadı (%1)").arg(errorDetail(lastErrorOf(vordek)));
    if (!row)
        return Failure(lost);
    if (!BAGLANTIKUR(*row, vordek))
        return Failure(lost + QStringLiteral("; cihaza yeniden bağlanılamadı"));
    if (vordek.EnableDevice(machine, 1))
        return answered();
    if (vordek.terminalBusy())
        return Failure(lost + QStringLiteral("; yeniden bağlanınca: ") + busyText().toLower());
    return Failure(
        lost + QStringLiteral("; yeniden bağlanınca da yanıt alınamadı (%1)").arg(errorDetail(lastErrorOf(vordek))));
}

TerminalRunner::TerminalRunner(vordek::VORDEK &vordek, TerminalObserver &observer, RunnerPolicy policy)
    : vordek_(vordek),
      observer_(observer),
      policy_(policy)
{}

QList<TerminalReport> TerminalRunner::run(const QList<CihazRecord> &rows, TerminalWork &work)
{
    return run(
        int(rows.size()), [&rows](int row) { return std::optional<CihazRecord>(rows.at(row)); }, work);
}

QList<TerminalReport> TerminalRunner::run(int rows, const RowLookup &lookup, TerminalWork &work)
{
    QList<TerminalReport> reports;
    reports.reserve(rows);
    // A stop asked for lets the terminal under way finish; no other is started.
    for (int row = 0; row < rows && !stopRequested(); ++row) {
        reports.append(runRow(row, rows, lookup, work));
        observer_.finished(reports.last());
    }
    return reports;
}

// The status is written, then the window repaints before anything slower happens.
void TerminalRunner::status(int row, const QString &text, TerminalReport &report)
{
    if (text.isEmpty())
        return;
    report.status = text;
    observer_.rowStatus(row, text);
    observer_.processEvents();
}

void TerminalRunner::enableAfter(const CihazRecord &device, int32_t machine, const RowTexts &texts,
                                 TerminalReport &report)
{
    const Result<> enabled = enableAgain(vordek_, machine, &device);
    if (enabled)
        return;
    report.leftDisabled = true;
    report.enableReason = enabled.error().message;
    status(report.row, texts.leftDisabledAfter(report.status), report);
}

TerminalReport TerminalRunner::runRow(int row, int rows, const RowLookup &lookup, TerminalWork &work)
{
    TerminalReport report;
    report.row = row;
    observer_.started(row, rows);
    // The previous terminal's link is left open for the window until its next terminal.
    if (policy_.link == LinkPolicy::KeepLastOpen)
        vordek_.CloseCommPort();
    const std::optional<CihazRecord> device = lookup(row);
    if (!device)
        return report;
    if (!BAGLANTIKUR(*device, vordek_)) {
        report.reach = TerminalReach::NotConnected;
        report.lastError = lastErrorOf(vordek_);
        report.detail = vordek_.lastErrorDetail();
        status(row, work.texts.notConnectedFor(*device), report);
        return report;
    }
    // BAGLANTIKUR opens nothing without a terminal number.
    const int32_t machine = *device->cihazNo;
    status(row, work.texts.connected, report);
    bool disabled = false;
    if (policy_.bracket == DeviceBracket::DisableAround && !vordek_.EnableDevice(machine, 0)) {
        report.lastError = lastErrorOf(vordek_);
        report.reach = vordek_.terminalBusy() ? TerminalReach::Busy : TerminalReach::NotDisabled;
        report.detail = vordek_.lastErrorDetail();
        disabled = report.reach == TerminalReach::NotDisabled && unanswered(report.lastError);
        status(row, report.reach == TerminalReach::Busy ? work.texts.busy : work.texts.notDisabled, report);
    } else {
        report.reach = TerminalReach::Worked;
        TerminalSession session{row, *device, machine, vordek_, observer_};
        // A refused disable (a wrong password, say) left the terminal as it was.
        session.disabled = policy_.bracket == DeviceBracket::DisableAround && vordek_.enableDeviceAccepted();
        status(row, work.work(session), report);
        disabled = session.disabled;
        if (vordek_.terminalBusy()) {
            // Its link was another host's from the first frame: nothing reached it.
            report.reach = TerminalReach::Busy;
            status(row, work.texts.busy, report);
        } else if (!disabled && policy_.bracket == DeviceBracket::EnableAfter) {
            // Not disabled by us: the enable the transfer has always sent, its result not examined.
            vordek_.EnableDevice(machine, 1);
        }
    }
    if (disabled && report.reach != TerminalReach::Busy)
        enableAfter(*device, machine, work.texts, report);
    if (policy_.link == LinkPolicy::CloseAfterEach)
        vordek_.CloseCommPort();
    return report;
}

DisabledRun runDisabled(vordek::VORDEK &vordek, int32_t machine, const CihazRecord *row,
                        const std::function<void()> &work)
{
    bool disabled = vordek.EnableDevice(machine, 0);
    // A link the terminal closed while it was quiet is opened again, once.
    if (!disabled && !vordek.terminalBusy() && row && BAGLANTIKUR(*row, vordek))
        disabled = vordek.EnableDevice(machine, 0);
    if (!disabled) {
        if (vordek.terminalBusy())
            return DisabledRun::Busy;
        if (!unanswered(lastErrorOf(vordek)))
            return DisabledRun::NotDisabled;
        return enableAgain(vordek, machine, row) ? DisabledRun::NotDisabled : DisabledRun::LeftDisabled;
    }
    // A refused disable (a wrong password, say) left the terminal as it was: its enable
    // after is sent, as always, but there is nothing to check.
    const bool taken = vordek.enableDeviceAccepted();
    // Enabled again also when the work throws: a terminal must not stay locked.
    struct Enable {
        vordek::VORDEK &vordek;
        int32_t machine;
        const CihazRecord *row;
        bool taken;
        bool done = false;
        bool enable()
        {
            done = true;
            if (taken)
                return bool(enableAgain(vordek, machine, row));
            vordek.EnableDevice(machine, 1);
            return true;
        }
        ~Enable()
        {
            if (!done)
                enable();
        }
    } enable{vordek, machine, row, taken};
    if (work)
        work();
    return enable.enable() ? DisabledRun::Done : DisabledRun::LeftDisabled;
}

} // namespace talvor
