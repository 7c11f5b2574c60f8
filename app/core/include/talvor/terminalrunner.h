#pragma once
// The one loop over terminals. Every window that works on terminals runs it instead of
// copying it: for each row, bring the terminal up with BAGLANTIKUR, put a status into the
// row, run the window's own work, enable the terminal again and close (or keep) the link.
// What differs between windows is a policy and a strategy, never a second loop.
//
// How the windows use it:
//
//  - Log transfer (main window, talvor-cli transfer): LinkPolicy::CloseAfterEach,
//    DeviceBracket::EnableAfter. Texts connectedText() / notConnectedText(); the work
//    fetches and writes the log and returns the count text. A clearing transfer disables
//    the terminal inside its work and says so (TerminalSession::disabled), so the enable
//    after it is checked like DisableAround's. See transferread.cpp.
//
// Whatever disabled a terminal, the runner (and runDisabled) ends with it enabled again:
// the enable's reply is checked, a lost link is opened once more on the same row and the
// enable sent again; a terminal that still is not enabled gets leftDisabledText() in its
// status and TerminalReport::leftDisabled. A terminal whose link another host holds
// (VORDEK::terminalBusy) gets busyText() and nothing more is sent to it.
//  - Personnel fetch and send (PERISLEM): LinkPolicy::KeepLastOpen, because delete on the
//    terminal works on the link the last fetch, send or test left open. The rows come one
//    at a time through a lookup by name (S3); a name without a row is skipped with no
//    status. The fetch uses DeviceBracket::None, no connected text and returns
//    "_Veriler Gösterildi" (the observer appends it to the List1 entry); its work stores
//    the enrollments through a PersonnelWriter, one transaction per terminal,
//    and reports progress per enrollment for Bar1. The send uses
//    DeviceBracket::DisableAround with "_Bağlantı Kuruldu " as connected text and
//    "_İşlem Başarısız" when the terminal refuses to be disabled; the connection test
//    uses DeviceBracket::None and the same texts. Their not-connected text ends with a
//    blank on network rows (RowTexts::networkBlank).
//  - Eight-bell and weekly bell windows: the opener runs one row with
//    LinkPolicy::KeepLastOpen and DeviceBracket::None and does not look at the result;
//    each "Oku"/"Yaz" then runs runDisabled() on that open link ("No Device" when it
//    returns false).
//  - Device settings window (AYARLAR): its one-shot connect runs one row with
//    LinkPolicy::KeepLastOpen; each operation then uses runDisabled() ("İşlem
//    Başarısız..." when it returns false); the window closes the link on unload.
#include "talvor/records.h"
#include "talvor/result.h"

#include <vordek/errors.h>

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace vordek {
class VORDEK;
}

namespace talvor {

enum class LinkPolicy {
    CloseAfterEach, // CloseCommPort after every terminal that was reached
    KeepLastOpen,   // CloseCommPort before each terminal; the last link stays open
};

enum class DeviceBracket {
    None,          // no EnableDevice call
    EnableAfter,   // EnableDevice(true) after the work
    DisableAround, // EnableDevice(false) before (refused: no work, no re-enable), true after
};

struct RunnerPolicy {
    LinkPolicy link = LinkPolicy::CloseAfterEach;
    DeviceBracket bracket = DeviceBracket::EnableAfter;
};

enum class TerminalReach {
    NoRow,        // the lookup found no CIHAZ row; nothing was done for it
    NotConnected, // BAGLANTIKUR returned false
    NotDisabled,  // the terminal refused EnableDevice(false); the work did not run
    Busy,         // another host holds the terminal's link: nothing was done on it
    Worked,       // the work ran
};

struct TerminalReport {
    int row = -1;
    TerminalReach reach = TerminalReach::NoRow;
    QString status; // the last text written into the row (empty: none)
    // NotConnected, NotDisabled: the control's last error right after the failed call,
    // and what it knew beyond it.
    int32_t lastError = 0;
    // The terminal was (or may have been) disabled and could not be enabled again; why.
    bool leftDisabled = false;
    QString enableReason;
    vordek::ErrorDetail detail;
};

// The words for a terminal the host could not enable again, and for one whose link another
// host holds. Every window and command says these.
QString leftDisabledText(); // "Cihaz kapalı kaldı: açılana kadar kayıt almaz"
QString busyText();         // "Cihaza başka bir bilgisayar bağlı"

// The texts the runner writes into a row around the work; an empty text writes nothing.
struct RowTexts {
    QString connected;    // once the link is open, before the work
    QString notConnected; // BAGLANTIKUR returned false
    QString notDisabled;  // DeviceBracket::DisableAround: the terminal would not be disabled
    // The personnel window has always ended a network row's not-connected text with a blank.
    bool networkBlank = false;
    QString notConnectedFor(const CihazRecord &device) const;
    // Another host holds the link; the terminal could not be enabled again. A row that
    // shows one text at a time (appends false) gets the latter after its status.
    QString busy = busyText();
    QString leftDisabled = leftDisabledText();
    bool appends = false;
    QString leftDisabledAfter(const QString &status) const;
};

// The words every window's connection texts are made of.
QString connectedText();    // "Bağlantı Kuruldu"
QString notConnectedText(); // "Bağlantı Kurulamadı"

// What a window sees of the run. Everything is called on the caller's thread, in order.
class TerminalObserver {
public:
    virtual ~TerminalObserver() = default;
    // Before anything is done for the row (the lookup included).
    virtual void started(int /*row*/, int /*rows*/) {}
    // A status for the row: a list cell, a list entry's suffix, a label, a printed line.
    virtual void rowStatus(int row, const QString &text) = 0;
    // The work's progress on the row: done of total items (records, enrollments).
    virtual void progress(int /*row*/, uint32_t /*done*/, uint32_t /*total*/) {}
    // The row is done: its link enabled and closed (or kept) as the policy says.
    virtual void finished(const TerminalReport & /*report*/) {}
    // Lets pending window messages run so lists, labels and bars repaint.
    virtual void processEvents() {}
};

// A reached terminal, as the work gets it.
struct TerminalSession {
    int row;
    const CihazRecord &device;
    int32_t machine; // CIHAZNO, the dwMachineNumber of every call
    vordek::VORDEK &vordek;
    TerminalObserver &observer;

    // The terminal took (or may have taken) EnableDevice(false): the runner enables it
    // again after the work and checks that it took that. Set by the runner for
    // DisableAround and by disable().
    bool disabled = false;

    // EnableDevice(false) for a work that disables the terminal itself; the call's result.
    bool disable();

    void progress(uint32_t done, uint32_t total) { observer.progress(row, done, total); }
    void processEvents() { observer.processEvents(); }
};

// The window's own part: its texts and the work on one reached terminal.
class TerminalWork {
public:
    explicit TerminalWork(RowTexts rowTexts = {})
        : texts(std::move(rowTexts))
    {}
    virtual ~TerminalWork() = default;
    // Returns the row's final status; empty writes nothing.
    virtual QString work(TerminalSession &session) = 0;

    RowTexts texts;
};

// The CIHAZ row for position `row`, or nullopt to skip it (a name without a row).
using RowLookup = std::function<std::optional<CihazRecord>(int row)>;

class TerminalRunner {
public:
    TerminalRunner(vordek::VORDEK &vordek, TerminalObserver &observer, RunnerPolicy policy);

    // Every row in order, one report each.
    QList<TerminalReport> run(const QList<CihazRecord> &rows, TerminalWork &work);
    QList<TerminalReport> run(int rows, const RowLookup &lookup, TerminalWork &work);

private:
    TerminalReport runRow(int row, int rows, const RowLookup &lookup, TerminalWork &work);
    void status(int row, const QString &text, TerminalReport &report);
    void enableAfter(const CihazRecord &device, int32_t machine, const RowTexts &texts, TerminalReport &report);

    vordek::VORDEK &vordek_;
    TerminalObserver &observer_;
    RunnerPolicy policy_;
};

// EnableDevice(true) with its reply checked. When the call failed (the link was lost) and
// a row is given, BAGLANTIKUR on it once more and the enable again. The reason, in Turkish,
// when the terminal is still not enabled.
[[nodiscard]] Result<> enableAgain(vordek::VORDEK &vordek, int32_t machine, const CihazRecord *row);

enum class DisabledRun {
    NotDisabled, // the terminal refused EnableDevice(false): the work did not run
    Busy,        // another host holds the terminal's link: nothing was done
    Done,        // the work ran and the terminal is enabled again
    LeftDisabled // the work ran (or the disable's answer was lost) and the terminal could
                 // not be enabled again
};

// On a link that is already open: EnableDevice(false), the work, EnableDevice(true),
// checked as enableAgain() does. With a row, a link that was lost before the disable (a
// terminal closes a link that stays quiet) is opened once more on that row. A terminal
// that refused to be disabled is not re-enabled (it was never disabled); one whose
// disable went out unanswered is.
[[nodiscard]] DisabledRun runDisabled(vordek::VORDEK &vordek, int32_t machine, const CihazRecord *row,
                                      const std::function<void()> &work);

// A stop asked for from outside (talvor-cli's SIGINT, SIGTERM and SIGHUP): the runner
// finishes the terminal it is on and starts no other, long works stop between whole
// items. requestStop is safe in a signal handler; stopRequested gives its signal, 0
// while none was asked for.
void requestStop(int signal) noexcept;
int stopRequested() noexcept;

} // namespace talvor
