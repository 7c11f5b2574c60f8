/*
 * Presents the database's listed devices as a Qt table, one device to a row. rows_ is a copy that
 * refresh() takes, and rowCount() and data() answer from it without asking the database.
 * setStatus() changes the copy, tells the views and then stores the text.
 */
#include "talvor/devicelistmodel.h"

#include "talvor/database.h"

namespace talvor {

DeviceListModel::DeviceListModel(Database &db, QObject *parent)
    : QAbstractTableModel(parent),
      db_(db)
{}

void DeviceListModel::refresh()
{
    beginResetModel();
    // A failed read gives an empty table, not an error.
    rows_ = db_.listedDevices().valueOr({});
    endResetModel();
}

Result<> DeviceListModel::setStatus(int row, const QString &text)
{
    if (row < 0 || row >= rows_.size())
        return Failure(QStringLiteral("Listede %1. satır yok.").arg(row + 1));
    // The view changes before the text is stored, so it shows the new status even when storing
    // fails; the returned result carries that failure.
    rows_[row].durum = text;
    const QModelIndex cell = index(row, Durum);
    emit dataChanged(cell, cell, {Qt::DisplayRole});
    return db_.setDeviceStatus(rows_[row].id, text);
}

// Only the root has rows: Qt asks table models for 0 under a valid parent.
int DeviceListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int DeviceListModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant DeviceListModel::data(const QModelIndex &index, int role) const
{
    // A valid index has no negative row; the upper bound catches an index kept from before a
    // refresh that shortened the list.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rows_.size())
        return QVariant();
    const CihazRecord &r = rows_.at(index.row());
    switch (index.column()) {
    case CihazNo: return r.cihazNoText;
    case CihazAd: return r.cihazAd;
    case BagTur: return r.bagTur;
    case Ip: return r.ip;
    case Port: return r.portText;
    case ComNo: return r.comNo;
    case Baudrate: return r.baudRate;
    case Durum: return r.durum;
    default: return QVariant();
    }
}

QVariant DeviceListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case CihazNo: return QStringLiteral("Cihaz No");
    case CihazAd: return QStringLiteral("Cihaz Adı");
    case BagTur: return QStringLiteral("Bağ.Tip");
    case Ip: return QStringLiteral("Ip Adresi");
    case Port: return QStringLiteral("Port");
    case ComNo: return QStringLiteral("ComNo");
    case Baudrate: return QStringLiteral("Baudrate");
    case Durum: return QStringLiteral("Durum");
    default: return QVariant();
    }
}

} // namespace talvor
