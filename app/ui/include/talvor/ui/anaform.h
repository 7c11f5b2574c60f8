#pragma once
// The main window: options strip, busy banner, six buttons and the list of terminals.
#include "talvor/devicelistmodel.h"
#include "talvor/transferhost.h"

#include <vordek/vordek.h>

#include <QWidget>

#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QTableView;

namespace talvor {
class Database;
}

namespace talvor::ui {

class Prompter;
class StyledButton;
class WindowFactory;

class ANAFORM : public QWidget, public TransferHost {
    Q_OBJECT
public:
    // The collaborators stay owned by the caller and must outlive the window.
    ANAFORM(Database &db, Prompter &prompter, WindowFactory &windows, QWidget *parent = nullptr);
    ~ANAFORM() override;

    // "Verileri Aktar" runs this with the window as its host. By default it is the log
    // transfer on vordek_1; tests may put their own in.
    void setTransferRunner(std::function<void(TransferHost &)> runner) { transferRunner_ = std::move(runner); }
    // Closes the link of the window's own device instance ("Personel Tanımlamaları");
    // by default vordek_1's.
    void setLinkCloser(std::function<void()> closer) { linkCloser_ = std::move(closer); }

    // Re-runs the list query and makes the first row current (on every activation).
    void activate();
    // Stores the options, empties the listed rows' DURUM and closes the database; runs
    // once, from the close event. Emits unloaded(); ending the process is the caller's.
    void unload();
    bool isUnloaded() const { return unloaded_; }

    DeviceListModel &deviceList() { return *model_; }
    // The selected terminal's row in the list, -1 when the list is empty.
    int currentRow() const;

    // TransferHost
    QList<CihazRecord> listedDevices() const override;
    bool clearAfterTransfer() const override;
    void setBusy(bool busy) override;
    void setRowStatus(int row, const QString &text) override;
    void makeFirstRowCurrent() override;
    void processEvents() override;
    QString dataDirectory() const override;
    Database &ledger() override { return db_; }
    std::optional<QString> claimTerminal(const CihazRecord &row) override;
    void releaseTerminal(const CihazRecord &row) override;

    // Controls, by their names (also their objectName).
    QGroupBox *Frame1 = nullptr;        // "Aktarım Seçenekleri"
    QCheckBox *Check1 = nullptr;        // "Aktarım Tamamlanınca Verileri Sil" (AYAR.SIL)
    QCheckBox *Check2 = nullptr;        // "Verileri Otomatik Olarak Aktar", never visible (AYAR.SERI)
    StyledButton *Banner = nullptr;     // busy banner
    StyledButton *Button1 = nullptr;    // "Verileri Aktar"
    StyledButton *Button2 = nullptr;    // "Cihaz Tanımlamaları"
    StyledButton *Button3 = nullptr;    // "Zil Ayarları"
    StyledButton *Button4 = nullptr;    // "Personel Tanımlamaları"
    StyledButton *Button5 = nullptr;    // "Diğer Ayarlar"
    StyledButton *Button6 = nullptr;    // "Çıkış"
    QLabel *DataGrid1Caption = nullptr; // "Cihaz Listesi"
    QTableView *DataGrid1 = nullptr;
    // The window's own device control, never visible; used by the transfer.
    vordek::VORDEK vordek_1;

signals:
    void unloaded();

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void load();
    void transfer();
    // The default runner: the log transfer on vordek_1 under the data directory's lock.
    void runLockedTransfer(TransferHost &host);
    void openDeviceDefinitions();
    void openEightBell();
    void openPersonnel();
    void openDeviceSettings();

    Database &db_;
    Prompter &prompter_;
    WindowFactory &windows_;
    DeviceListModel *model_ = nullptr;
    std::function<void(TransferHost &)> transferRunner_;
    std::function<void()> linkCloser_;
    bool unloaded_ = false;
};

} // namespace talvor::ui
