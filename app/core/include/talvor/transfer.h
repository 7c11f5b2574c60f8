#pragma once
// The attendance log transfer: every listed terminal's records taken into the punch ledger
// and appended, one line each, to its own log file and to the monthly backup file,
// optionally clearing the terminal afterwards. Shared by the main window and talvor-cli;
// the front end is a TransferHost. The write-ahead order is in README.md.
#include "talvor/result.h"
#include "talvor/transferhost.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace vordek {
class VORDEK;
}

namespace talvor {

// One record's line, CR LF ended, e.g. "CN01 ,K00042 Y2024 A06 G07 S08 D05 IO1\r\n".
struct LogLineFields {
    int32_t cihazNo = 0;
    int32_t enrollNumber = 0;
    int32_t verifyMode = 0;
    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
    int32_t hour = 0;
    int32_t minute = 0;
};
// Longest possible line: nine signed 32-bit values would not reach it.
inline constexpr std::size_t maxLogLineSize = 128;
// Writes the line into out (at least maxLogLineSize bytes); returns its length.
std::size_t formatLogLine(const LogLineFields &fields, char *out);
QByteArray logLine(const LogLineFields &fields);

// "202406Yedek.bak" for a date in June 2024, and that name in the data directory.
QString backupFileName(const QDate &date);
QString backupFilePath(const QString &dataDirectory, const QDate &date);

// The status texts of the list's "Durum" column.
QString statusConnected();                 // "Bağlantı Kuruldu", while the records are read
QString statusTransferred(uint32_t count); // "Bağlantı Kuruldu.N Adet Veri Aktarıldı"
QString statusNoData();                    // "Bağlantı Kuruldu.Veri Yok"
QString statusNotConnected();              // "Bağlantı Kurulamadı"
QString statusWriteFailed();               // "Bağlantı Kuruldu.Dosyaya Yazılamadı"
QString statusLedgerFailed();              // "Bağlantı Kuruldu.Veritabanına Yazılamadı"
// "Bağlantı Kuruldu.N Adet Veri Aktarıldı (Cihazdan Silinemedi)": written, but the clear
// was asked for and did not happen.
QString statusNotCleared(uint32_t count);
// "Bağlantı Kuruldu.N Adet Veri Aktarıldı (M Kayıt Aktarılamadı)": fetched - count records
// were fetched but not handed out.
QString statusIncomplete(uint32_t count, uint32_t fetched);

enum class TransferOutcome {
    NotConnected, // the link did not open
    NoData,       // the log could not be fetched; not cleared
    Transferred,  // every record written to both files
    WriteFailed,  // a line could not be written; the rest left on the terminal, not cleared
    Incomplete,   // fewer records handed out than fetched; what was written stays, not cleared
    NotCleared,   // every record written, but the clear that was asked for did not happen
    LedgerFailed, // the punch ledger could not be read or written; nothing written, not cleared
    Elsewhere,    // another computer on the database holds it for its own transfer; left alone
};

struct TerminalResult {
    int row = -1;
    QString name;
    TransferOutcome outcome = TransferOutcome::NotConnected;
    uint32_t count = 0;   // records written to both files
    uint32_t fetched = 0; // records the terminal sent
    QString status;       // the text written into the row
    QString failedFile;   // WriteFailed: the file that could not be written; LedgerFailed: the database
    int error = 0;        // WriteFailed: errno of that failure
    // NotConnected, NoData, NotCleared: VORDEK's last error right after the failing call.
    int32_t lastError = 0;
    // NotConnected, NoData, NotCleared, Incomplete: why, one Turkish sentence for the
    // command line. WriteFailed: the file step's own sentence, which also says when a line
    // could not be taken back out of a file (the two files then differ by that line).
    // Transferred after a clear: set when the ledger could not let the cleared log go.
    QString reason;
    // The terminal was disabled for the clear and could not be enabled again: why.
    QString leftDisabled;
    // Left alone before its link opened (claimed by another computer, a claim that failed,
    // another data directory's step pending): `reason` says why, no connection was tried.
    bool leftAlone = false;
};

struct TransferResult {
    QString backupPath;
    QList<TerminalResult> terminals;
    // The link keys derived in this run could not be kept (they are derived again next time).
    QString keysNotKept;
    // Every listed terminal reached (or transferred by another computer), all its records
    // written and enabled again.
    bool allTransferred() const;
};

// Optional extra reports beyond what the window shows (the command line's progress bar
// and its one line per terminal).
class TransferProgress {
public:
    virtual ~TransferProgress() = default;
    virtual void terminalStarted(int /*row*/, int /*rows*/, const CihazRecord & /*device*/) {}
    // The log has been fetched and holds this many records.
    virtual void recordsFetched(int /*row*/, uint32_t /*total*/) {}
    virtual void recordWritten(int /*row*/, uint32_t /*count*/) {}
    virtual void terminalFinished(const TerminalResult & /*result*/) {}
};

// How many terminals are read at once. Above 1 each is read by a process of its own (VORDEK
// keeps one link per process) started from `program` with readerArgument; this process
// alone writes the files, the ledger and the statuses, a terminal at a time in row order.
struct TransferJobs {
    int jobs = 1;
    QByteArray program;
};
inline constexpr char readerArgument[] = "__read-terminal";
// 16, whatever the processors: readers mostly wait on their terminals.
int defaultTransferJobs();

// Runs the whole transfer on the host's listed terminals with the caller's instance.
// today names the backup file (the local date at the start).
// The status of a terminal the host could not claim (TransferHost::claimTerminal); none
// when it was claimed.
std::optional<QString> terminalClaimRefusal(const Result<bool> &claimed);
// Elsewhere for the status of a terminal another computer holds, NotConnected for the rest.
TransferOutcome claimRefusalOutcome(const QString &refusal);

TransferResult runTransfer(TransferHost &host, vordek::VORDEK &vordek, const QDate &today = QDate::currentDate(),
                           TransferProgress *progress = nullptr, const TransferJobs &jobs = {});

// A reader's side: the terminal's row from `in`, its records, statuses and result to
// `out`, the parent's answer on `in`. The process's exit status.
int runTransferReader(int in, int out);

} // namespace talvor
