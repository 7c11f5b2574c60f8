#pragma once
// The device definitions window: adds, changes, deletes and tests terminal definitions
// and opens the terminal windows of its "İşlemler" menu for the chosen row.
#include "talvor/records.h"
#include "talvor/result.h"

#include <QDialog>
#include <QList>
#include <QSet>

#include <functional>
#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QStandardItemModel;
class QTableView;

namespace nestrel {
class Nestrel;
}
namespace vordek {
class VordekWidget;
}
namespace talvor {
class Database;
}

namespace talvor::ui {

class FileChooser;
class Prompter;
class StyledButton;
class WindowFactory;

class TANIMLA : public QDialog {
    Q_OBJECT
public:
    // The collaborators stay owned by the caller and must outlive the window. Loads the
    // list and shows its first row at once.
    TANIMLA(Database &db, Prompter &prompter, FileChooser &files, WindowFactory &windows, QWidget *parent = nullptr);
    ~TANIMLA() override;

    // "Zil Ayarları" opens the weekly bell schedule window through this once the connection
    // test of the chosen row has passed. Unset: nothing opens.
    void setWeeklyBellOpener(std::function<void(QWidget *)> opener) { weeklyBellOpener_ = std::move(opener); }

    // The rows the list shows, as last read, and the current one (-1 when the list is empty).
    const QList<CihazRecord> &devices() const { return rows_; }
    int currentRow() const;

    // The buttons' and menu items' commands.
    void choosePath();
    void addDevice();
    void changeDevice();
    void deleteDevice();
    void testConnection();
    void openDeviceSettings();
    void openWeeklyBell();
    void openPersonnel();

    // Controls, by their names (also their objectName).
    QLabel *Label1 = nullptr;                 // "Cihaz No"
    QLineEdit *Text1 = nullptr;               // CIHAZNO, numbers only
    QLabel *Label2 = nullptr;                 // "Cihaz Adı"
    QLineEdit *Text2 = nullptr;               // CIHAZAD
    QLabel *Label3 = nullptr;                 // "Bağlantı Türü"
    QComboBox *Combo1 = nullptr;              // BAGTUR: "Network", "Seri Port"
    QGroupBox *Frame1 = nullptr;              // "Network Bağlantı"
    QLabel *Label4 = nullptr;                 // "IP Adresi"
    nestrel::Nestrel *IPAdRES = nullptr;      // IP
    QLabel *Label5 = nullptr;                 // "Port No"
    QLineEdit *Text3 = nullptr;               // PORT, numbers only
    QLabel *Label6 = nullptr;                 // "Parola"
    QLineEdit *Text4 = nullptr;               // SIFRE, numbers only, masked
    QGroupBox *Frame2 = nullptr;              // "Seri Bağlantı"
    QLabel *Label7 = nullptr;                 // "Com Port"
    QComboBox *Combo2 = nullptr;              // COMNO: "Com1" .. "Com16"
    QLabel *Label8 = nullptr;                 // "BaudRate"
    QComboBox *Combo3 = nullptr;              // BAUDRATE
    QLabel *DataGrid1Caption = nullptr;       // "Cihaz Listesi"
    QTableView *DataGrid1 = nullptr;          // CIHAZAD of every row
    QCheckBox *Check1 = nullptr;              // "Listede Göster" (GOSTER)
    QLabel *Label9 = nullptr;                 // "Veri Aktarım Yolu"
    QLineEdit *Text5 = nullptr;               // VERIYOLU
    StyledButton *Button1 = nullptr;          // "Seç"
    StyledButton *Button2 = nullptr;          // "Kaydet"
    StyledButton *Button3 = nullptr;          // "Değiştir"
    StyledButton *Button4 = nullptr;          // "Sil"
    StyledButton *Button5 = nullptr;          // "Bağlantı Test"
    StyledButton *Button6 = nullptr;          // "Çıkış"
    QMenu *Menu1 = nullptr;                   // "İşlemler", popped up over the list
    QAction *Menu1Item1 = nullptr;            // "Yetki Ve Tarih Saat Ayarları"
    QAction *Menu1Item2 = nullptr;            // "Zil Ayarları"
    QAction *Menu1Item3 = nullptr;            // "Personel İşlemleri"
    vordek::VordekWidget *vordek_1 = nullptr; // never visible

protected:
    // Escape does not close the window: only "Çıkış" and the close box do.
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Refusal {
        QString message;
        QWidget *focus;
    };

    void buildControls();
    void connectionTypeChanged(int index);
    void reload(bool byName);
    void makeCurrent(int row);
    void currentRowChanged();
    void showRow();
    std::optional<Refusal> validate() const;
    QWidget *badAddressPart() const;
    CihazFields fields() const;
    bool connectionTest();
    void storeFailed(const Error &error);

    Database &db_;
    Prompter &prompter_;
    FileChooser &files_;
    WindowFactory &windows_;
    std::function<void(QWidget *)> weeklyBellOpener_;
    QStandardItemModel *model_ = nullptr;
    QList<CihazRecord> rows_;
    QSet<qint64> reportedUnreadable_; // rows whose password could not be read, told once
    bool reloading_ = false;
};

} // namespace talvor::ui
