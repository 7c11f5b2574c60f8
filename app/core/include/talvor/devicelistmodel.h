#pragma once
// The main window's device list: the rows of S1 in table order, shown in eight columns.
// A status written into a row is stored in that terminal's DURUM at once.
#include "talvor/records.h"
#include "talvor/result.h"

#include <QAbstractTableModel>
#include <QList>

namespace talvor {

class Database;

class DeviceListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { CihazNo, CihazAd, BagTur, Ip, Port, ComNo, Baudrate, Durum, ColumnCount };

    explicit DeviceListModel(Database &db, QObject *parent = nullptr);

    // Re-runs S1; the caller makes the first row current.
    void refresh();

    const QList<CihazRecord> &devices() const { return rows_; }
    const CihazRecord &device(int row) const { return rows_.at(row); }

    // Writes the status text into column "Durum" of the row and stores it in DURUM; a
    // failure when there is no such row or the store failed.
    Result<> setStatus(int row, const QString &text);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    Database &db_;
    QList<CihazRecord> rows_;
};

} // namespace talvor
