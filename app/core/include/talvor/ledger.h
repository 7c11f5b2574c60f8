#pragma once
// The punch ledger's view of one terminal: what has been taken of its current log (a count
// and a digest of those records), how many of them a run that writes each record once has
// put into the files, and the file step a transfer has promised but may not have finished.
// How the transfer uses it is in README.md ("The punch ledger").
#include "talvor/transfer.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <span>

namespace talvor {

enum class LedgerPhase : int32_t {
    None = 0,    // no file step pending
    Files = 1,   // lines promised to the files; a crash here is completed by the next run
    Written = 2, // the lines are on disk; the clear may follow
};

// The lines of places [from, to) of the current log, appended to two files that were
// fileLength and backupLength bytes long before (-1: not a regular file, nothing to cut).
struct LedgerFileStep {
    QString file;
    int64_t fileLength = -1;
    QString backup;
    int64_t backupLength = -1;
    int64_t from = 0;
    int64_t to = 0;
    bool operator==(const LedgerFileStep &) const = default;
};

struct LedgerMarker {
    int64_t taken = 0;   // records of the current log in HAREKET, places 0 to taken - 1
    QByteArray digest;   // punchDigest of those records; empty when none
    int64_t firstId = 0; // HAREKET.ID of place 0; 0 when none
    int64_t written = 0; // of them, in the files through a clearing or only-new run
    LedgerPhase phase = LedgerPhase::None;
    LedgerFileStep step;
    bool operator==(const LedgerMarker &) const = default;
};

// BLAKE2b-256 over each record's own seven fields (enroll number, verify mode, year, month,
// day, hour, minute) as 32-bit little-endian values, in order. The terminal number is the
// row's, not the record's: renumbering a terminal does not make its log a new one.
inline constexpr std::size_t punchDigestSize = 32;
QByteArray punchDigest(std::span<const LogLineFields> records);

// Which lines a transfer appends.
enum class AppendRule {
    EveryRecord,   // every record read (the rerun appends them again)
    NotYetWritten, // a clearing run: all but those an earlier clearing or only-new run wrote
    OnlyNew,       // only the records the ledger had not taken
};

// What a read means against the marker: whether the taken records are the head of what was
// read, and the marker and lines that follow from it (phase None, no step yet).
struct LedgerPlan {
    bool sameLog = false;  // the taken records are the first ones read
    int64_t newFrom = 0;   // records[newFrom..] are new to the ledger
    int64_t linesFrom = 0; // records[linesFrom..] go into the files
    LedgerMarker marker;   // the marker once the new records are taken
    bool changed = false;  // the ledger has to be written at all
};
LedgerPlan planLedger(const LedgerMarker &marker, std::span<const LogLineFields> records, AppendRule rule);

} // namespace talvor
