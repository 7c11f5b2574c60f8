#include "talvor/terminalrunner.h"

#include "talvor/connection.h"

#include <vordek/vordek.h>

namespace talvor {

QString connectedText() { return QStringLiteral("Bağlantı Kuruldu"); }
QString notConnectedText() { return QStringLiteral("Bağlantı Kurulamadı"); }

QString RowTexts::notConnectedFor(const CihazRecord &device) const
{
    return networkBlank && device.isNetwork() ? notConnected + u' ' : notConnected;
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
    for (int row = 0; row < rows; ++row) {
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
    if (policy_.bracket == DeviceBracket::DisableAround && !vordek_.EnableDevice(machine, 0)) {
        report.reach = TerminalReach::NotDisabled;
        report.lastError = lastErrorOf(vordek_);
        report.detail = vordek_.lastErrorDetail();
        status(row, work.texts.notDisabled, report);
    } else {
        report.reach = TerminalReach::Worked;
        TerminalSession session{row, *device, machine, vordek_, observer_};
        status(row, work.work(session), report);
        if (policy_.bracket != DeviceBracket::None)
            vordek_.EnableDevice(machine, 1);
    }
    if (policy_.link == LinkPolicy::CloseAfterEach)
        vordek_.CloseCommPort();
    return report;
}

bool runDisabled(vordek::VORDEK &vordek, int32_t machine, const std::function<void()> &work)
{
    if (!vordek.EnableDevice(machine, 0))
        return false;
    // Enabled again also when the work throws: a terminal must not stay locked.
    struct Enable {
        vordek::VORDEK &vordek;
        int32_t machine;
        ~Enable() { vordek.EnableDevice(machine, 1); }
    } enable{vordek, machine};
    if (work)
        work();
    return true;
}

} // namespace talvor
