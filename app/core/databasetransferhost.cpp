/*
 * Supplies a transfer run with the devices the database lists and carries status texts and
 * terminal claims back to it. load() fills rows_, keepOnly() may narrow it, and row numbers are
 * indexes into what remains. Statuses gather in memory until statusesSettled() writes them in one
 * call. Claims and status writes first pass reachable(), which remembers a lost server in
 * serverLost_ and refuses from then on.
 */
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

// The names are checked before rows_ is touched, so an unknown name leaves the list whole. An
// empty list of names removes every row. Call it before any status is set, since unstored_ holds
// row indexes that a removal would shift.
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
    // A row is noted once however often its text changes; the settle reads the text then current.
    if (!unstored_.contains(row))
        unstored_.append(row);
}

void DatabaseTransferHost::statusesSettled()
{
    if (unstored_.isEmpty() || !reachable())
        return; // kept for a later settle; a server that stays away is reported as such
    QList<std::pair<int64_t, QString>> statuses;
    for (int row : std::as_const(unstored_))
        statuses.append({rows_.at(row).id, rows_.at(row).durum});
    if (const Result<> stored = db_.setDeviceStatuses(statuses); !stored) {
        if (db_.connectionLost())
            return; // tried again at the next settle, on a new connection
        // With the connection still up, the first error is kept and the rows are dropped from the
        // waiting list, not retried.
        if (storeError_.isEmpty())
            storeError_ = stored.error().message;
    }
    unstored_.clear();
}

bool DatabaseTransferHost::reachable()
{
    if (!serverLost_.isEmpty())
        return false;
    if (const Result<> back = db_.recover(); !back) {
        serverLost_ = back.error().message;
        return false;
    }
    return true;
}

QString DatabaseTransferHost::dataDirectory() const { return db_.dataDirectory(); }

std::optional<QString> DatabaseTransferHost::claimTerminal(const CihazRecord &row)
{
    // Tried again for each terminal would make the run's length grow with their number.
    if (!reachable())
        return QStringLiteral("Veritabanı sunucusuna ulaşılamadığı için bu cihaz aktarılmadı.");
    const Result<bool> claimed = db_.claimTerminal(row.id);
    if (!claimed && db_.connectionLost())
        serverLost_ = claimed.error().message;
    return terminalClaimRefusal(claimed);
}

void DatabaseTransferHost::releaseTerminal(const CihazRecord &row) { db_.releaseTerminal(row.id); }

} // namespace talvor
