#pragma once
// The weekly bell schedule window: keeps one ZIL row per day name on the PC and reads a
// terminal's weekly bell settings into its slots. Opened after the device definitions
// window's connection test; it talks to the device current in its own list.
#include "talvor/bellschedule.h"
#include "talvor/records.h"

#include <QDialog>
#include <QList>

#include <array>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QStandardItemModel;
class QTableView;

namespace vordek {
class VordekWidget;
}
namespace talvor {
class Database;
}

namespace talvor::ui {

class Prompter;
class StyledButton;

class ZILAYAR : public QDialog {
    Q_OBJECT
public:
    // The collaborators stay owned by the caller and must outlive the window. Loads both
    // lists, clears the slots and shows the "Tümü" row.
    ZILAYAR(Database &db, Prompter &prompter, QWidget *parent = nullptr);
    ~ZILAYAR() override;

    // The buttons' commands.
    void TEMIZLE();
    void save();
    void readFromDevice();
    void sendToDevice(); // "Cihaza Gönder": shown, does nothing

    // What the slots and the duration box show.
    ShownDay shown() const;

    // Slot n from 1 to 24.
    QLineEdit *saat(int n) const { return saat_.at(size_t(n - 1)); }
    QComboBox *durum(int n) const { return durum_.at(size_t(n - 1)); }

    // The device list's rows as last read and its current one (-1 when empty).
    const QList<CihazRecord> &devices() const { return devices_; }
    int currentDevice() const;

    // Controls, by their names (also their objectName).
    QLabel *Label1 = nullptr;    // "Zil Çalma Saatleri"
    QLabel *Label2 = nullptr;    // "Gün"
    QComboBox *Combo1 = nullptr; // day list
    QLabel *Label3 = nullptr;    // "Süre"
    QLineEdit *Text1 = nullptr;  // duration in seconds, kept numeric
    QLabel *Label4 = nullptr;    // "sn"
    QGroupBox *Frame1 = nullptr; // "Saatler"
    QLabel *DataGrid2Caption = nullptr;
    QTableView *DataGrid2 = nullptr; // "Cihaz Listesi": CIHAZAD of every CIHAZ row
    QLabel *DataGrid1Caption = nullptr;
    QTableView *DataGrid1 = nullptr;          // "Bilgisayar Kayıtları": GUN and SURE of every ZIL row
    StyledButton *Button5 = nullptr;          // "Temizle"
    StyledButton *Button4 = nullptr;          // "Kaydet"
    StyledButton *Button2 = nullptr;          // "Cihaza Gönder"
    StyledButton *Button1 = nullptr;          // "Cihazdan Oku"
    vordek::VordekWidget *vordek_1 = nullptr; // never visible

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildControls();
    void readDevices();
    void readDays();
    void dayLoad();
    void scheduleRowChanged();
    void durationEdited(const QString &text);
    void showDay(const ShownDay &day);

    Database &db_;
    Prompter &prompter_;
    std::array<QLineEdit *, zilSlotCount> saat_{};
    std::array<QComboBox *, zilSlotCount> durum_{};
    std::array<QLabel *, zilSlotCount> slotLabels_{};
    QStandardItemModel *ADOCIHAZ = nullptr;
    QStandardItemModel *ADOZIL = nullptr;
    QList<CihazRecord> devices_;
    QList<ZilRecord> days_;
    bool refreshing_ = false; // the schedule grid is being refilled, not moved by the user
};

} // namespace talvor::ui
