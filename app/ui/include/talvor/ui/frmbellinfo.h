#pragma once
// The eight-bell window: reads and writes a terminal's eight bell times and their
// duration. The opener prepares the window's own device instance from its row (open())
// and shows it whether or not the link opened; the window never closes that link.
#include "talvor/belltable.h"
#include "talvor/records.h"

#include <QDialog>

#include <array>
#include <cstdint>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vordek {
class VordekWidget;
}

namespace talvor::ui {

class frmBellInfo : public QDialog {
    Q_OBJECT
public:
    explicit frmBellInfo(QWidget *parent = nullptr);
    ~frmBellInfo() override;

    // What the main window does before showing the window: BAGLANTIKUR with the row on
    // VORDEK1 (its result not looked at), then mMachineNumber from the row's CIHAZNO.
    void prepare(const CihazRecord &row);

    // The buttons' commands.
    void read();
    void write();

    // The terminal number every operation is given; set by the opener.
    int32_t mMachineNumber = 0;
    // The opener's row: a link the terminal closed meanwhile is opened again with it.
    std::optional<CihazRecord> mRow;

    // Controls, by their names (also their objectName; the rows' end in their index).
    QLabel *lblMessage = nullptr; // "Mesaj"
    QLabel *Label1 = nullptr;     // "Ziller"
    QLabel *Label2 = nullptr;     // "Çal"
    QLabel *Label3 = nullptr;     // "Saat"
    QLabel *Label4 = nullptr;     // "Zil Süresi :"
    QLineEdit *txtBellCount = nullptr;
    std::array<QLabel *, eightBellCount> lblBell{}; // "Zil 1:" .. "Zil 8:"
    std::array<QCheckBox *, eightBellCount> chkValid{};
    std::array<QLineEdit *, eightBellCount> txtHour{};
    std::array<QLabel *, eightBellCount> lblColon{};
    std::array<QLineEdit *, eightBellCount> txtMinute{};
    QPushButton *cmdRead = nullptr;          // "Oku"
    QPushButton *cmdWrite = nullptr;         // "Yaz"
    QPushButton *cmdExit = nullptr;          // "Çıkış"
    vordek::VordekWidget *VORDEK1 = nullptr; // never visible

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildControls();
    void showRows(const EightBellRows &rows, int32_t duration);
    void waiting();
};

} // namespace talvor::ui
