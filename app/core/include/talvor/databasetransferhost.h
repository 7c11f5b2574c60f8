#pragma once
// A transfer host without a window: the listed terminals straight from the database,
// each status stored in DURUM at once. Used by talvor-cli.
#include "talvor/result.h"
#include "talvor/transferhost.h"

#include <QList>
#include <QString>

namespace talvor {

class Database;

class DatabaseTransferHost : public TransferHost {
public:
    // clear: the "clear after transfer" choice for this run.
    DatabaseTransferHost(Database &db, bool clear);

    // A failure when S1 could not be read.
    Result<> load();

    QList<CihazRecord> listedDevices() const override { return rows_; }
    bool clearAfterTransfer() const override { return clear_; }
    void setBusy(bool) override {}
    void setRowStatus(int row, const QString &text) override;
    void makeFirstRowCurrent() override {}
    void processEvents() override {}
    QString dataDirectory() const override;
    std::optional<QString> claimTerminal(const CihazRecord &row) override;
    void releaseTerminal(const CihazRecord &row) override;

    // The first failure to store a DURUM, empty when every store worked.
    QString storeError() const { return storeError_; }

private:
    Database &db_;
    bool clear_;
    QList<CihazRecord> rows_;
    QString storeError_;
};

} // namespace talvor
