#pragma once
// The device settings window: reads and sets one terminal's clock and clears its
// management log, enrollments or attendance log. The opener writes the terminal's name
// into Text1 and shows the window modally; about a second after it is shown the window
// connects once and keeps that link until it is closed.
#include "talvor/devicesettings.h"
#include "talvor/records.h"

#include <QDialog>

#include <functional>
#include <optional>

class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace vordek {
class VordekWidget;
}
namespace talvor {
class Database;
}

namespace talvor::ui {

class Prompter;
class StyledButton;

class AYARLAR : public QDialog {
    Q_OBJECT
public:
    // The collaborators stay owned by the caller and must outlive the window.
    AYARLAR(Database &db, Prompter &prompter, QWidget *parent = nullptr);
    ~AYARLAR() override;

    enum class Link {
        Waiting,     // shown, the connection step has not run
        Connected,   // the buttons work on the terminal
        Unconnected, // no CIHAZ row has the name; the window stays open
        Closed,      // the link did not open; the window has closed itself
    };
    Link link() const { return link_; }

    // Timer1's one tick: find the row by Text1 and connect.
    void connectOnce();
    // The buttons' commands.
    void clearManagementLog(); // Command1
    void clearEnrollments();   // Command2
    void clearAttendanceLog(); // Command3
    void readClock();          // Button2
    void sendClock();          // Button4

    // Controls, by their names (also their objectName).
    QGroupBox *Frame1 = nullptr; // "Kayıt Silme İşlemleri "
    QPushButton *Command1 = nullptr;
    QPushButton *Command2 = nullptr;
    QPushButton *Command3 = nullptr;
    QGroupBox *Frame2 = nullptr; // "Tarih Saat Ayarları"
    QLabel *Label7 = nullptr;
    QDateEdit *tarih = nullptr;
    QLabel *Label8 = nullptr;
    QLineEdit *saat = nullptr; // "##:##", prompt "_"
    StyledButton *Button2 = nullptr;
    StyledButton *Button4 = nullptr;
    QLineEdit *Text1 = nullptr; // hidden: the terminal's name
    vordek::VordekWidget *vordek_1 = nullptr;
    QTimer *Timer1 = nullptr;

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildControls();
    void clearStore(DeviceStore store);
    // The one bracket around every terminal operation: refuses when not connected,
    // disables the buttons, lets the screen catch up, then EnableDevice around `work`.
    void operate(const std::function<void(int32_t machine, const QString &name)> &work);
    void setBusy(bool busy);
    void failed();
    void unload();

    Database &db_;
    Prompter &prompter_;
    // ADOCIHAZ's current row for the window's life.
    std::optional<CihazRecord> device_;
    Link link_ = Link::Waiting;
    bool busy_ = false;
    bool shown_ = false;
    bool unloaded_ = false;
};

} // namespace talvor::ui
