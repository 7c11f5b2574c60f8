#include "talvor/databasetransferhost.h"

#include "talvor/database.h"

namespace talvor {

DatabaseTransferHost::DatabaseTransferHost(Database &db, bool clear)
    : db_(db),
      clear_(clear)
{}

bool DatabaseTransferHost::load()
{
    rows_ = db_.listedDevices();
    return db_.lastError().isEmpty();
}

void DatabaseTransferHost::setRowStatus(int row, const QString &text)
{
    if (row < 0 || row >= rows_.size())
        return;
    rows_[row].durum = text;
    if (!db_.setDeviceStatus(rows_.at(row).id, text) && storeError_.isEmpty())
        storeError_ = db_.lastError();
}

QString DatabaseTransferHost::dataDirectory() const { return db_.dataDirectory(); }

} // namespace talvor
