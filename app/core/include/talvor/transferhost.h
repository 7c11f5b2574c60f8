#pragma once
// What the log transfer needs from the window it runs in. The main window implements it;
// the transfer itself stays free of widgets and can run against a test host.
#include "talvor/records.h"

#include <QList>
#include <QString>

#include <optional>

namespace talvor {

class Database;

class TransferHost {
public:
    virtual ~TransferHost() = default;

    // The listed terminals, in list order.
    virtual QList<CihazRecord> listedDevices() const = 0;
    // "Aktarım Tamamlanınca Verileri Sil".
    virtual bool clearAfterTransfer() const = 0;
    // true: disable the window and its options strip, show the busy banner; false: undo.
    virtual void setBusy(bool busy) = 0;
    // Writes the status into the row's "Durum" cell, stores it in DURUM and repaints.
    virtual void setRowStatus(int row, const QString &text) = 0;
    virtual void makeFirstRowCurrent() = 0;
    // The statuses set so far are final for now (the rows are blanked, a terminal is done):
    // a host that stores them may write them together here.
    virtual void statusesSettled() {}
    // Lets pending window messages run (repaints between records).
    virtual void processEvents() = 0;
    // Where the monthly backup file goes.
    virtual QString dataDirectory() const = 0;
    // The database whose punch ledger the records go into (HAREKET, HAREKETIZ).
    virtual Database &ledger() = 0;
    // Append only the records the ledger had not taken ("--only-new"). Without it the
    // files get every record read, as a rerun always has; a clearing run leaves out those
    // an earlier clearing or only-new run already wrote.
    virtual bool onlyNew() const { return false; }
    // Takes the terminal for this run before anything is read from it, so two PCs on one
    // database never transfer it at once. The row's status when it is left alone instead.
    virtual std::optional<QString> claimTerminal(const CihazRecord &) { return std::nullopt; }
    // After the terminal's work, claimed or not.
    virtual void releaseTerminal(const CihazRecord &) {}
};

} // namespace talvor
