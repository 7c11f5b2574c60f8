#pragma once
// The transfer's read part: one terminal's log fetched, its records handed to a taker (the
// writer in this process, or the parent over a reader's pipe), the clear, and the outcome.
#include "ledgerwriter.h"
#include "talvor/terminalrunner.h"
#include "talvor/transfer.h"
#include "talvor/transferhost.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace talvor::internal {

// Takes a terminal for the run before its link opens, adding its row to `claimed` when the
// host gave it: none when it may be read, else the status it is left alone with (already in
// its row) and the outcome that gives.
struct LeftAlone {
    QString status;
    TransferOutcome outcome;
};
std::optional<LeftAlone> takeTerminal(TransferHost &host, LedgerWriter &writer, const QList<CihazRecord> &rows, int row,
                                      QList<int> &claimed);

// The reason of a terminal cleared while the ledger's marker could not be emptied: the records
// are in the files and off the terminal; only the ledger lags behind.
QString markerKeptReason(const QString &why);

// A terminal's outcome and status from what happened to its records.
void settleResult(TerminalResult &r, const Taken &taken, bool complete, bool clear, bool cleared);

// Where the records a read took go: the writer in this process, or the parent over the pipe.
class RecordTaker {
public:
    virtual ~RecordTaker() = default;
    // Set: read nothing, clear nothing, the records stay on the terminal for a later run.
    virtual std::optional<FileFailure> blocked() const = 0;
    virtual Taken take(TerminalSession &s, const std::vector<LogLineFields> &records) = 0;
    virtual void cleared(TerminalSession &s) = 0;
    // After cleared(): why the ledger still holds the cleared log, when it could not let it
    // go. A reader has nothing to say here: the parent's writer empties the marker.
    virtual std::optional<FileFailure> markerKept() const { return std::nullopt; }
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
    void cleared(TerminalSession &s) override { kept_ = writer_.cleared(s.device.id); }
    std::optional<FileFailure> markerKept() const override { return kept_; }

private:
    LedgerWriter &writer_;
    std::optional<FileFailure> kept_;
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

    Run(TransferHost *h, RecordTaker &t, TransferProgress *p, const QList<CihazRecord> &r);

    // TerminalObserver
    void started(int row, int count) override;
    void rowStatus(int row, const QString &text) override;
    void progress(int row, uint32_t done, uint32_t total) override;
    void finished(const TerminalReport &report) override;
    void processEvents() override;

    // TerminalWork
    QString work(TerminalSession &s) override;

    void fetch(TerminalSession &s);
    // Every record the terminal hands out, in its order.
    void collect(TerminalSession &s);
    // EnableDevice is true for any reply, so a refusal shows only in the reply's status.
    Result<> disableForClear(TerminalSession &s);
    void noData(const vordek::VORDEK &vordek, int32_t machine);
    bool clearLog(TerminalSession &s);
};

} // namespace talvor::internal
