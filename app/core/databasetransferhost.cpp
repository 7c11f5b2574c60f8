#include "talvor/databasetransferhost.h"

#include "talvor/database.h"
#include "talvor/transfer.h"

namespace talvor {

DatabaseTransferHost::DatabaseTransferHost(Database &db, bool clear)
    : db_(db),
      clear_(clear)
{}

Result<> DatabaseTransferHost::load()
{
    Result<QList<CihazRecord>> rows = db_.listedDevices();
    if (!rows)
        return Failure(rows.error());
    rows_ = *rows;
    return Ok;
}

void DatabaseTransferHost::setRowStatus(int row, const QString &text)
{
    if (row < 0 || row >= rows_.size())
        return;
    rows_[row].durum = text;
    if (const Result<> stored = db_.setDeviceStatus(rows_.at(row).id, text); !stored && storeError_.isEmpty())
        storeError_ = stored.error().message;
}

QString DatabaseTransferHost::dataDirectory() const { return db_.dataDirectory(); }

std::optional<QString> DatabaseTransferHost::claimTerminal(const CihazRecord &row)
{
    return terminalClaimRefusal(db_.claimTerminal(row.id));
}

void DatabaseTransferHost::releaseTerminal(const CihazRecord &row) { db_.releaseTerminal(row.id); }

} // namespace talvor
