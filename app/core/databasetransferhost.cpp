#include "talvor/databasetransferhost.h"

#include "talvor/database.h"
#include "talvor/transfer.h"

#include <algorithm>

namespace talvor {

DatabaseTransferHost::DatabaseTransferHost(Database &db, bool clear, bool onlyNew)
    : db_(db),
      clear_(clear),
      onlyNew_(onlyNew)
{}

Result<> DatabaseTransferHost::load()
{
    Result<QList<CihazRecord>> rows = db_.listedDevices();
    if (!rows)
        return Failure(rows.error());
    rows_ = *rows;
    return Ok;
}

Result<> DatabaseTransferHost::keepOnly(const QStringList &names)
{
    for (const QString &name : names) {
        const bool listed =
            std::any_of(rows_.cbegin(), rows_.cend(), [&](const CihazRecord &r) { return r.cihazAd == name; });
        if (!listed)
            return Failure(name + QStringLiteral(" Adıyla Listelenen Bir Cihaz Bulunamadı."));
    }
    rows_.removeIf([&](const CihazRecord &r) { return !names.contains(r.cihazAd); });
    return Ok;
}

void DatabaseTransferHost::setRowStatus(int row, const QString &text)
{
    if (row < 0 || row >= rows_.size())
        return;
    rows_[row].durum = text;
    if (!unstored_.contains(row))
        unstored_.append(row);
}

void DatabaseTransferHost::statusesSettled()
{
    QList<std::pair<int64_t, QString>> statuses;
    for (int row : std::as_const(unstored_))
        statuses.append({rows_.at(row).id, rows_.at(row).durum});
    unstored_.clear();
    if (const Result<> stored = db_.setDeviceStatuses(statuses); !stored && storeError_.isEmpty())
        storeError_ = stored.error().message;
}

QString DatabaseTransferHost::dataDirectory() const { return db_.dataDirectory(); }

std::optional<QString> DatabaseTransferHost::claimTerminal(const CihazRecord &row)
{
    return terminalClaimRefusal(db_.claimTerminal(row.id));
}

void DatabaseTransferHost::releaseTerminal(const CihazRecord &row) { db_.releaseTerminal(row.id); }

} // namespace talvor
