#pragma once
// talvor-cli transfer --jobs: terminals read by processes of their own, the parent alone
// writing. The frames both sides speak, the parent's pool (readerpool.cpp) and the reader's
// side (readerworker.cpp).
#include "ledgerwriter.h"
#include "talvor/transfer.h"
#include "talvor/transferhost.h"
#include "workerstream.h"

#include <QList>

#include <cstdint>
#include <optional>

namespace vordek {
class VORDEK;
}

namespace talvor {
class LinkKeyFile;
}

namespace talvor::internal {

// The frames between the transfer and a reader. A reader reads the terminals it is handed
// one after another and ends at the end of its input. Parent to reader: the kept link keys
// (first, in batches), a terminal's row, the verdict on its records. Reader to parent, per
// terminal: statuses, the fetch, records in batches, their end (answered by the Verdict),
// the clear, the link keys it derived, the result.
enum Frame : uint8_t {
    Status = 1,
    Fetched = 2,
    Records = 3,
    RecordsEnd = 4,
    Cleared = 5,
    Finished = 6,
    DerivedKeys = 7,
    Row = 16,
    Verdict = 17,
    KeptKeys = 18,
};
inline constexpr uint32_t recordsPerFrame = 2048;
inline constexpr int recordSize = 7 * 4;

void putRow(worker::Writer &w, const CihazRecord &r, bool clear);
bool getRow(worker::Reader &in, CihazRecord &r, bool &clear);
void putTaken(worker::Writer &w, const Taken &t);
std::optional<Taken> getTaken(worker::Reader &in);
void putResult(worker::Writer &w, const TerminalResult &r);
bool getResult(worker::Reader &in, TerminalResult &r);

struct PoolResult {
    QList<TerminalResult> terminals;
    QList<int> claimed; // rows claimed from the host, to be given back when the run ends
};

// Readers in processes of their own; the records are written a terminal at a time in row
// order, so the files, the ledger and the statuses see what a run in one process would.
// With keys, the readers start with the kept link keys and hand back those they derive.
PoolResult readInProcesses(TransferHost &host, vordek::VORDEK &vordek, LedgerWriter &writer,
                           const QList<CihazRecord> &rows, TransferProgress *extra, const TransferJobs &jobs, bool clear,
                           LinkKeyFile *keys);

} // namespace talvor::internal
