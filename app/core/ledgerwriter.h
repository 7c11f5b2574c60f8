#pragma once
// The transfer's write part: a terminal's records into the punch ledger and both files as
// one write-ahead step, the recovery of a step a stopped run left pending, and the test hook
// that stops a run at each step. Shared by the transfer's own files only.
#include "talvor/database.h"
#include "talvor/ledger.h"
#include "talvor/result.h"
#include "talvor/terminalrunner.h"
#include "talvor/transfer.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <cstdint>
#include <cstring>
#include <optional>
#include <unistd.h>
#include <vector>

namespace talvor::internal {

// A line that could not be written: which file, and the file step's reason.
struct FileFailure {
    QString path;
    Error error;
};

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

// Test hook: TALVOR_TEST_DROP_SERVER_AT names a step at which the server ends this process's
// database session (once), as a server restart or a cut network would; "STEP,gone" also keeps
// the database from taking connections again, as a server that does not come back. Steps:
// "ledger" (before a terminal's records go into the ledger), "taken" (after).
struct ServerDrop {
    static void at(Database &db, const char *step);
};

// What the writer made of one terminal's records.
struct Taken {
    std::optional<FileFailure> failure;
    bool ledgerFailed = false;
    uint32_t count = 0; // lines in both files
};

// The write part: the ledger and both files, one terminal's records at a time. Only the
// transfer's own process runs it, whether the records were read there or by a reader.
struct LedgerWriter {
    LedgerWriter(Database &ledger, QString backup, AppendRule appendRule, std::optional<FileFailure> blockedBy = {})
        : db(ledger),
          backupPath(std::move(backup)),
          rule(appendRule),
          blocked(std::move(blockedBy))
    {}

    Database &db;
    QString backupPath;
    AppendRule rule = AppendRule::EveryRecord;
    // A file step that could not be completed: until it is, no other step may append to
    // the files it recorded lengths of, so no terminal's lines are written.
    std::optional<FileFailure> blocked;
    // On a server database: steps another data directory left, by terminal. Its collector
    // may be writing them now, and their files are its own: not ours to complete or cut.
    QMap<int64_t, QString> foreignSteps;
    // The server connection this writer last worked on (Database::connectionGeneration()).
    int generation = -1;
    // The lost server could not be reached again: nothing more is written in this run.
    std::optional<FileFailure> serverGone;

    // Before any terminal, listed or not, reached or not: a step left half done holds
    // lengths of files that every later step appends to.
    void completePending();

    // Why no terminal's records can be written now. A server connection lost meanwhile is
    // made again first, and a step it left pending completed before any other.
    std::optional<FileFailure> blockedFailure();

    // For a terminal claimed for this run: the status it is left alone with when another
    // data directory's step on it is still pending (its collector stopped before finishing
    // it); none when there is none or it has been completed since.
    std::optional<QString> stepElsewhere(int64_t cihazId);

    // The records into the ledger and the files, as a write-ahead step: the new records, the
    // marker and the lines about to be appended are committed first; the lines follow, then
    // the step is marked done. A stop anywhere is completed or cut back by the next run.
    Taken take(const CihazRecord &device, const std::vector<LogLineFields> &records, TerminalObserver &observer,
               int row);

    // A confirmed clear: nothing of the log taken any more. Not stored, the marker still
    // holds what was taken; a new log that starts with those same records (a punch in the
    // minute of the clear by the same card) would pass for its head, and a clearing or
    // only-new run would leave them out. So the failure is the caller's to report.
    std::optional<FileFailure> cleared(int64_t cihazId);

private:
    // False when the lost server could not be reached again (serverGone).
    bool connected();
};

} // namespace talvor::internal
