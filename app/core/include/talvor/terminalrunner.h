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
//    fetches and writes the log and returns the count text. See transfer.cpp.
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
    Worked,       // the work ran
};

struct TerminalReport {
    int row = -1;
    TerminalReach reach = TerminalReach::NoRow;
    QString status; // the last text written into the row (empty: none)
    // NotConnected, NotDisabled: the control's last error right after the failed call,
    // and what it knew beyond it.
    int32_t lastError = 0;
    vordek::ErrorDetail detail;
};

// The texts the runner writes into a row around the work; an empty text writes nothing.
struct RowTexts {
    QString connected;    // once the link is open, before the work
    QString notConnected; // BAGLANTIKUR returned false
    QString notDisabled;  // DeviceBracket::DisableAround: the terminal would not be disabled
    // The personnel window has always ended a network row's not-connected text with a blank.
    bool networkBlank = false;
    QString notConnectedFor(const CihazRecord &device) const;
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

    vordek::VORDEK &vordek_;
    TerminalObserver &observer_;
    RunnerPolicy policy_;
};

// On a link that is already open: EnableDevice(false), the work, EnableDevice(true).
// False when the terminal refused to be disabled: the work did not run and the terminal
// is not re-enabled (it was never disabled).
bool runDisabled(vordek::VORDEK &vordek, int32_t machine, const std::function<void()> &work);

} // namespace talvor
