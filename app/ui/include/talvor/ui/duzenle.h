#pragma once
// The personnel edit dialog: the card number and name of one entry of the personnel
// window. Saving goes through the saver the window gives, which rewrites the entry (and,
// for an entry of the PC list, its PERSONEL rows).
#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;

namespace talvor::ui {

class Prompter;
class StyledButton;

class DUZENLE : public QDialog {
    Q_OBJECT
public:
    // list: "1" for the terminal list, "2" for the PC list; krtNo is the card number as
    // the entry holds it, saved by: false with a message when nothing could be changed.
    using Saver = std::function<bool(const QString &list, const QString &krtNo, const QString &durum, const QString &ad,
                                     QString *error)>;

    DUZENLE(Prompter &prompter, Saver saver, QWidget *parent = nullptr);

    // What the opener writes in: the list flag, card number, name and status ("Aktif",
    // "Pasif"; anything else leaves the status box empty). Texts longer than the boxes
    // take stay whole.
    void fill(const QString &list, const QString &krtNo, const QString &ad, const QString &durum);

    // "Kaydet": true when the dialog closed saved.
    bool save();

    QLabel *Label2 = nullptr;        // "KartNo"
    QLineEdit *Text1 = nullptr;      // card number, 5 characters typed
    QLabel *Label1 = nullptr;        // "Ad"
    QLineEdit *Text2 = nullptr;      // name, 12 characters typed
    QLabel *Label3 = nullptr;        // "Durum"
    QComboBox *Combo1 = nullptr;     // "Aktif", "Pasif"; disabled
    StyledButton *Button1 = nullptr; // "Kaydet"
    StyledButton *Button2 = nullptr; // "İptal"
    QLineEdit *Text3 = nullptr;      // list flag, hidden

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    Prompter &prompter_;
    Saver saver_;
};

} // namespace talvor::ui
