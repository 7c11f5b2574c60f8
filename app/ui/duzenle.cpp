/*
 * Shows one personnel entry for editing and hands the changed values to a save callback, so the
 * dialog itself touches no list or database. The opener calls fill to load the boxes and then
 * shows the dialog; Button1 runs save, which checks the card number, calls the callback and closes
 * as accepted only when that returns true. The widgets hold the values between these steps, even
 * the list flag, which travels through the hidden Text3.
 */
#include "talvor/ui/duzenle.h"

#include "talvor/personnelsession.h"
#include "talvor/ui/olecolor.h"
#include "talvor/ui/prompter.h"
#include "talvor/ui/styledbutton.h"
#include "talvor/ui/windowstyle.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace talvor::ui {

namespace {

// The limit holds for typing; a longer text from the opener is shown whole.
void setLimitedText(QLineEdit *box, int limit, const QString &text)
{
    // QLineEdit cuts a text to its maximum length, so the limit is raised before the text is set:
    // a 7-character number in the 5-character box makes the limit 7. Each call works it out
    // afresh, so a shorter text later brings 5 back.
    box->setMaxLength(std::max(limit, int(text.size())));
    box->setText(text);
}

} // namespace

DUZENLE::DUZENLE(Prompter &prompter, Saver saver, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint),
      prompter_(prompter),
      saver_(std::move(saver))
{
    setObjectName(QStringLiteral("DUZENLE"));
    setWindowTitle(QStringLiteral("DÜZENLE"));
    setFixedSize(twips(2970), twips(1890));

    auto label = [this](QLabel *&member, const char *name, const QString &text, int top) {
        member = new QLabel(text, this);
        member->setObjectName(QString::fromLatin1(name));
        member->setGeometry(twips(120), twips(top), twips(975), twips(255));
    };
    auto box = [this](QLineEdit *&member, const char *name, int left, int top, int width, int limit) {
        member = new QLineEdit(this);
        member->setObjectName(QString::fromLatin1(name));
        member->setGeometry(twips(left), twips(top), twips(width), twips(285));
        member->setMaxLength(limit);
    };
    label(Label2, "Label2", QStringLiteral("KartNo"), 240);
    box(Text1, "Text1", 1200, 120, 1095, 5);
    label(Label1, "Label1", QStringLiteral("Ad"), 600);
    box(Text2, "Text2", 1200, 480, 1695, 12);
    label(Label3, "Label3", QStringLiteral("Durum"), 960);
    Combo1 = new QComboBox(this);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->addItems({statusActive(), statusPassive()});
    // Adding items to an empty combo box selects the first, so without this reset a dialog that
    // was never filled would show and save the active status.
    Combo1->setCurrentIndex(-1);
    Combo1->setEnabled(false);
    Combo1->setGeometry(twips(1200), twips(840), twips(1695), twips(315));
    Button1 = commandButton(this, QStringLiteral("Button1"), QStringLiteral("Kaydet"));
    Button2 = commandButton(this, QStringLiteral("Button2"), QStringLiteral("İptal"));
    for (StyledButton *b : {Button1, Button2}) {
        b->setFont(StyledButton::buttonFont(false));
        // Dialogs make their push buttons auto-default; left on, Enter in a text box would press
        // one of them.
        b->setAutoDefault(false);
    }
    Button1->setGeometry(twips(120), twips(1320), twips(1335), twips(495));
    Button2->setGeometry(twips(1560), twips(1320), twips(1335), twips(495));
    box(Text3, "Text3", 2400, 120, 375, 32767);
    Text3->setVisible(false);

    setTabOrder(Text1, Text2);
    setTabOrder(Text2, Button1);
    setTabOrder(Button1, Button2);
    connect(Button1, &QPushButton::clicked, this, &DUZENLE::save);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    centreOnScreen(*this);
}

void DUZENLE::fill(const QString &list, const QString &krtNo, const QString &ad, const QString &durum)
{
    Text3->setText(list);
    setLimitedText(Text1, 5, krtNo);
    setLimitedText(Text2, 12, ad);
    Combo1->setCurrentIndex(durum == statusActive() ? 0 : durum == statusPassive() ? 1 : -1);
}

bool DUZENLE::save()
{
    const Result<QString> card = editedCardNumber(Text1->text());
    if (!card) {
        prompter_.message(this, QMessageBox::Critical, QStringLiteral("Uyarı"), card.error().message);
        Text1->setFocus();
        return false;
    }
    // The box shows the number as it is stored from now on.
    Text1->setText(QString::number(card->toInt()));
    // Index -1 becomes a null string, so an unknown status reaches the callback as empty instead
    // of as one of the two texts.
    const QString durum = Combo1->currentIndex() < 0 ? QString() : Combo1->currentText();
    QString error;
    // The callback takes the status before the name, the reverse of fill's order; both are
    // QString, so a swap would still compile. An unset callback counts as a failed save, with an
    // empty error text in the message.
    if (!saver_ || !saver_(Text3->text(), *card, durum, Text2->text(), &error)) {
        prompter_.message(this, QMessageBox::Critical, QStringLiteral("Hata"),
                          QStringLiteral("Kayıt Değiştirilemedi.\n%1").arg(error));
        return false;
    }
    accept();
    return true;
}

void DUZENLE::keyPressEvent(QKeyEvent *event)
{
    // The dialog closes only by its buttons and its close box.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void DUZENLE::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    Text1->setFocus();
}

} // namespace talvor::ui
