#pragma once
// The personnel window: records read from terminals (cihaz), the terminals (List1) and
// the records stored on the PC (pc), each a check-box list over a model of the core's
// personnel session, and the commands that move records between them.
#include "talvor/personnelsession.h"

#include <QDialog>

#include <functional>

class QLabel;
class QListView;

namespace lumetra {
class Lumetra;
}
namespace vordek {
class VordekWidget;
}
namespace talvor {
class Database;
}

namespace talvor::ui {

class DUZENLE;
class Prompter;
class StyledButton;

class PERISLEM : public QDialog, private PersonnelObserver {
    Q_OBJECT
public:
    // The collaborators stay owned by the caller and must outlive the window. Lists every
    // terminal at once.
    PERISLEM(Database &db, Prompter &prompter, QWidget *parent = nullptr);
    ~PERISLEM() override;

    // Shows the edit dialog; by default modally. Tests fill and save it instead.
    void setEditRunner(std::function<void(DUZENLE &)> runner) { editRunner_ = std::move(runner); }

    PersonnelSession &session() { return session_; }
    // A fetch or send is running; the buttons and lists wait for it.
    bool isBusy() const { return session_.isBusy(); }

    // The buttons' commands.
    void fetch();            // Button16
    void storeOnPc();        // Button4
    void send();             // Button8
    void deleteOnTerminal(); // Button9
    void deleteOnPc();       // Button10
    void connectionTest();   // Button11
    // A double-click on `cihaz` (list 1) or `pc` (list 2): the edit dialog for its
    // current entry.
    void editEntry(int list);

    // Controls, by their names (also their objectName).
    QLabel *Label1 = nullptr;                 // "Cihazda Bulunan Kayıtlar"
    QLabel *Label3 = nullptr;                 // column header of cihaz
    QListView *cihaz = nullptr;               // records read from terminals
    QLabel *Label5 = nullptr;                 // "Cihaz Listesi"
    QListView *List1 = nullptr;               // terminal names
    StyledButton *Button14 = nullptr;         // "Tümünü Seç" (List1)
    StyledButton *Button13 = nullptr;         // "Tümünü Kaldır" (List1)
    StyledButton *Button15 = nullptr;         // "Seçimi Ters Çevir" (List1)
    StyledButton *Button16 = nullptr;         // "Seçili Cihazlardaki Bilgileri Getir"
    StyledButton *Button11 = nullptr;         // "Seçili Olanların Bağlantısını Test Et"
    QLabel *Label2 = nullptr;                 // "Bilgisayarda Bulunan Kayıtlar"
    QLabel *Label4 = nullptr;                 // column header of pc
    QListView *pc = nullptr;                  // records stored on the PC
    lumetra::Lumetra *Bar1 = nullptr;         // progress of the fetch
    StyledButton *Button2 = nullptr;          // "Tümünü Seç" (cihaz)
    StyledButton *Button1 = nullptr;          // "Tümünü Kaldır" (cihaz)
    StyledButton *Button3 = nullptr;          // "Seçimi Ters Çevir" (cihaz)
    StyledButton *Button9 = nullptr;          // "Seçili Olan Kayıtları Cihazdan Sil"
    StyledButton *Button4 = nullptr;          // "Seçili Olan Kayıtları Bilgisayara Al"
    StyledButton *Button12 = nullptr;         // "Çıkış"
    StyledButton *Button6 = nullptr;          // "Tümünü Seç" (pc)
    StyledButton *Button5 = nullptr;          // "Tümünü Kaldır" (pc)
    StyledButton *Button7 = nullptr;          // "Seçimi Ters Çevir" (pc)
    StyledButton *Button8 = nullptr;          // "Seçili Olan Kayıtları Cihaza Gönder"
    StyledButton *Button10 = nullptr;         // "Seçili Olan Kayıtları Bilgisayardan Sil"
    vordek::VordekWidget *vordek_1 = nullptr; // never visible

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // PersonnelObserver
    void processEvents() override;
    void progress(uint32_t done, uint32_t total) override;
    bool confirmSend(const CihazRecord &device) override;
    void sendFinished(const CihazRecord &device, const SendCounts &counts) override;

    void buildControls();
    // Runs a fetch or send with the controls disabled; a close asked for meanwhile
    // happens at its end.
    void runBusy(const std::function<void()> &operation);
    void setControlsEnabled(bool enabled);
    void information(const QString &text);
    void error(const QString &title, const QString &text);
    bool ask(const QString &question);

    Database &db_;
    Prompter &prompter_;
    PersonnelSession session_;
    std::function<void(DUZENLE &)> editRunner_;
    bool closeRequested_ = false;
    bool unloaded_ = false;
};

} // namespace talvor::ui
