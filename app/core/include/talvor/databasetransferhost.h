#pragma once
// A transfer host without a window: the listed terminals straight from the database,
// each terminal's statuses stored in DURUM together when it is done (only the last one
// stays, and one transaction per terminal costs one sync instead of one per status).
// Used by talvor-cli.
#include "talvor/result.h"
#include "talvor/transferhost.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace talvor {

class Database;

class DatabaseTransferHost : public TransferHost {
public:
    // clear: the "clear after transfer" choice for this run; onlyNew: append only what the
    // ledger had not taken.
    DatabaseTransferHost(Database &db, bool clear, bool onlyNew = false);

    // A failure when S1 could not be read.
    Result<> load();
    // Only the listed terminals of these names (a site's collector, say), in list order; a
    // failure naming the first that is not a listed terminal.
    Result<> keepOnly(const QStringList &names);

    QList<CihazRecord> listedDevices() const override { return rows_; }
    bool clearAfterTransfer() const override { return clear_; }
    void setBusy(bool) override {}
    void setRowStatus(int row, const QString &text) override;
    void statusesSettled() override;
    void makeFirstRowCurrent() override {}
    void processEvents() override {}
    QString dataDirectory() const override;
    Database &ledger() override { return db_; }
    bool onlyNew() const override { return onlyNew_; }
    std::optional<QString> claimTerminal(const CihazRecord &row) override;
    void releaseTerminal(const CihazRecord &row) override;

    // The first failure to store a DURUM, empty when every store worked.
    QString storeError() const { return storeError_; }
    // Why the run stopped claiming terminals: the lost server could not be reached again.
    // Empty while it answers.
    QString serverLost() const { return serverLost_; }

private:
    // False once the lost server could not be reached again: the run stops claiming.
    bool reachable();

    Database &db_;
    bool clear_;
    bool onlyNew_;
    QList<CihazRecord> rows_;
    QList<int> unstored_; // rows whose status changed since the last write
    QString storeError_;
    QString serverLost_;
};

} // namespace talvor
