/*
 * Turns clicks and double-clicks into calls on session_ and words their results as message boxes
 * for the operator, while the three views show models that come straight from session_. Fetch,
 * send and connectionTest hand the window itself to the session as observer, so the session calls
 * back into it for event handling, progress, consent and send reports. runBusy wraps those three:
 * it disables the controls and carries out a close that was asked for meanwhile. The store, delete
 * and edit commands pass no observer and simply refuse to start while the session is busy. The
 * link is closed once, by closeEvent or otherwise by the destructor, with unloaded_ as their
 * shared mark.
 */
#include "talvor/ui/perislem.h"

#include "lumetra/lumetra.h"
#include "lumetra/propertystore.h"
#include "talvor/database.h"
#include "talvor/ui/duzenle.h"
#include "talvor/ui/olecolor.h"
#include "talvor/ui/prompter.h"
#include "talvor/ui/styledbutton.h"
#include "talvor/ui/windowstyle.h"
#include "vordek/vordekwidget.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>

namespace talvor::ui {

namespace {

const QString applicationTitle = QStringLiteral("Talvor");

// Bar1 as it was placed: cyan on black, white caption, the percentage centred.
void placeBar(lumetra::Lumetra &bar)
{
    // The bar takes its settings only through a property store, so they are written to a temporary
    // one and read back from it. Colours have red in the low byte: 16776960 is 0xFFFF00, which
    // gives blue 255, green 255, red 0, the cyan of the bar. Each value carries an explicit
    // integer width, which fixes the type stored in the variant.
    lumetra::MemoryPropertyStore design;
    const std::pair<const char *, automation::Variant> settings[] = {
        {"BackColour", int32_t(0)}, {"FontColour", int32_t(16777215)}, {"BarColour", int32_t(16776960)},
        {"Horizontal", true},       {"ReverseGradient", false},        {"Max", int32_t(100)},
        {"Min", int32_t(0)},        {"GapWidth", int16_t(0)},          {"LineWidth", int16_t(3)},
        {"Caption", int32_t(1)},    {"BorderStyle", int32_t(1)},       {"Margin", int16_t(5)},
        {"Gradient", int32_t(3)},   {"Alignment", int32_t(2)},
    };
    for (const auto &[key, value] : settings)
        design.write(QString::fromLatin1(key), value);
    bar.readProperties(design);
}

// The faces are measured for the original typeface; where the one at hand is wider, the
// caption takes two lines (every face is tall enough) instead of losing its ends.
void fitCaption(StyledButton &b)
{
    // Needs the button's final width and font, so it may run only after setGeometry. The 20 pixels
    // taken off the width are kept free of text.
    const QString text = b.text();
    if (QFontMetrics(b.font()).horizontalAdvance(text) <= b.width() - 20)
        return;
    // Looks for the space nearest the middle of the caption; on a tie the earlier one stays.
    // "Seçili Olan Kayıtları Cihazdan Sil" has 34 characters and spaces at 6, 11, 21 and 30, so
    // the one at 21 wins, being 4 away from 17, and "Cihazdan Sil" moves to the second line.
    qsizetype best = -1;
    for (qsizetype i = text.indexOf(u' '); i >= 0; i = text.indexOf(u' ', i + 1)) {
        if (best < 0 || std::abs(i - text.size() / 2) < std::abs(best - text.size() / 2))
            best = i;
    }
    // Without a space best is still -1 and the caption stays on one line; a leading space is no
    // break either, as it would leave the first line empty.
    if (best > 0)
        b.setText(text.left(best) + u'\n' + text.mid(best + 1));
}

} // namespace

// Members are initialised in the order the class declares them, and vordek_1 stands before
// session_ there. That order must stay, because session_ is built from vordek_1->control(). The
// control is a child of the window, so it is deleted after session_ has been destroyed.
PERISLEM::PERISLEM(Database &db, Prompter &prompter, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint),
      vordek_1(new vordek::VordekWidget(this)),
      db_(db),
      prompter_(prompter),
      session_(db, vordek_1->control())
{
    setObjectName(QStringLiteral("PERISLEM"));
    setWindowTitle(QStringLiteral("Personel İşlemleri"));
    // 12735 by 7875 twips make 849 by 525 pixels.
    setFixedSize(twips(12735), twips(7875));
    vordek_1->setObjectName(QStringLiteral("vordek_1"));
    vordek_1->setVisible(false);
    buildControls();
    centreOnScreen(*this);

    // A failed load is only reported: the window still opens, with whatever the lists hold. It
    // runs after buildControls so that the views are already attached to the models.
    if (const Result<> loaded = session_.load(); !loaded)
        error(QStringLiteral("Hata"),
              QStringLiteral("Cihaz Listesi Veritabanından Okunamadı.\n%1").arg(loaded.error().message));
    editRunner_ = [](DUZENLE &dialog) { dialog.exec(); };
}

// Covers a window destroyed without an accepted close event. After a normal close unloaded_ is set
// and the link is not closed a second time.
PERISLEM::~PERISLEM()
{
    if (!unloaded_)
        session_.closeLink();
}

// Creates the controls in three steps whose order matters: the widgets with their places, then the
// captions fitted to those places, then the connections, which need the buttons to exist.
void PERISLEM::buildControls()
{
    const QFont bold = StyledButton::buttonFont(true);
    auto label = [&](QLabel *&member, const char *name, const QString &text, const QRect &place, bool centred) {
        member = new QLabel(text, this);
        member->setObjectName(QString::fromLatin1(name));
        member->setFont(bold);
        member->setGeometry(place);
        if (centred)
            member->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    };
    auto list = [&](QListView *&member, const char *name, QAbstractItemModel *model, const QRect &place) {
        member = new QListView(this);
        member->setObjectName(QString::fromLatin1(name));
        member->setFont(StyledButton::buttonFont(false));
        // Every entry is one line of the same height: the view lays out 30,000 at once.
        member->setUniformItemSizes(true);
        member->setEditTriggers(QAbstractItemView::NoEditTriggers);
        member->setSelectionMode(QAbstractItemView::SingleSelection);
        member->setModel(model);
        member->setGeometry(place);
    };
    auto button = [&](StyledButton *&member, int number, const QString &caption, const QRect &place) {
        member = commandButton(this, QStringLiteral("Button%1").arg(number), caption);
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter pressed in a
        // list would then trigger one of them, possibly a delete.
        member->setAutoDefault(false);
        member->setGeometry(place);
    };
    const QString header = QStringLiteral("     Kart No    Durum     İsim");

    label(Label1, "Label1", QStringLiteral("Cihazda Bulunan Kayıtlar"), twipsRect(120, 0, 4215, 255), true);
    label(Label3, "Label3", header, twipsRect(120, 360, 4455, 375), false);
    list(cihaz, "cihaz", &session_.cihaz(), twipsRect(120, 600, 4455, 5430));
    label(Label5, "Label5", QStringLiteral("Cihaz Listesi"), twipsRect(4680, 360, 2895, 255), true);
    list(List1, "List1", &session_.terminals(), twipsRect(4680, 600, 3135, 2955));
    button(Button14, 14, QStringLiteral("Tümünü Seç"), twipsRect(4680, 3720, 1575, 495));
    button(Button13, 13, QStringLiteral("Tümünü Kaldır"), twipsRect(6360, 3720, 1455, 495));
    button(Button15, 15, QStringLiteral("Seçimi Ters Çevir"), twipsRect(4680, 4320, 3135, 495));
    button(Button16, 16, QStringLiteral("Seçili Cihazlardaki Bilgileri Getir"), twipsRect(4680, 4920, 3135, 495));
    button(Button11, 11, QStringLiteral("Seçili Olanların Bağlantısını Test Et"), twipsRect(4680, 5520, 3135, 495));
    label(Label2, "Label2", QStringLiteral("Bilgisayarda Bulunan Kayıtlar"), twipsRect(4920, 0, 4095, 255), true);
    label(Label4, "Label4", header, twipsRect(7920, 360, 4575, 375), false);
    list(pc, "pc", &session_.pc(), twipsRect(7920, 600, 4695, 5430));

    Bar1 = new lumetra::Lumetra(this);
    Bar1->setObjectName(QStringLiteral("Bar1"));
    placeBar(*Bar1);
    Bar1->setGeometry(twipsRect(120, 6120, 12495, 495));

    button(Button2, 2, QStringLiteral("Tümünü Seç"), twipsRect(120, 6720, 1215, 495));
    button(Button1, 1, QStringLiteral("Tümünü Kaldır"), twipsRect(1680, 6720, 1335, 495));
    button(Button3, 3, QStringLiteral("Seçimi Ters Çevir"), twipsRect(3360, 6720, 1215, 495));
    button(Button9, 9, QStringLiteral("Seçili Olan Kayıtları Cihazdan Sil"), twipsRect(120, 7320, 2175, 495));
    button(Button4, 4, QStringLiteral("Seçili Olan Kayıtları Bilgisayara Al"), twipsRect(2400, 7320, 2175, 495));
    button(Button12, 12, QStringLiteral("Çıkış"), twipsRect(4680, 6720, 3135, 1095));
    button(Button6, 6, QStringLiteral("Tümünü Seç"), twipsRect(7920, 6720, 1215, 495));
    button(Button5, 5, QStringLiteral("Tümünü Kaldır"), twipsRect(9480, 6720, 1695, 495));
    button(Button7, 7, QStringLiteral("Seçimi Ters Çevir"), twipsRect(11400, 6720, 1215, 495));
    button(Button8, 8, QStringLiteral("Seçili Olan Kayıtları Cihaza Gönder"), twipsRect(7920, 7320, 2295, 495));
    button(Button10, 10, QStringLiteral("Seçili Olan Kayıtları Bilgisayardan Sil"), twipsRect(10320, 7320, 2295, 495));
    for (StyledButton *b : findChildren<StyledButton *>())
        fitCaption(*b);

    // Each list has the same trio of buttons, so one table ties every trio to its model.
    const struct {
        StyledButton *all, *none, *invert;
        CheckedList *model;
    } selections[] = {
        {Button2, Button1, Button3, &session_.cihaz()},
        {Button14, Button13, Button15, &session_.terminals()},
        {Button6, Button5, Button7, &session_.pc()},
    };
    for (const auto &s : selections) {
        // The lambdas copy this pointer because the table and s are gone once the function
        // returns, while the model belongs to session_ and lives on with the window.
        CheckedList *model = s.model;
        connect(s.all, &QPushButton::clicked, this, [model] { model->setAllChecked(true); });
        connect(s.none, &QPushButton::clicked, this, [model] { model->setAllChecked(false); });
        connect(s.invert, &QPushButton::clicked, this, [model] { model->invertChecked(); });
    }
    connect(Button16, &QPushButton::clicked, this, &PERISLEM::fetch);
    connect(Button11, &QPushButton::clicked, this, &PERISLEM::connectionTest);
    connect(Button9, &QPushButton::clicked, this, &PERISLEM::deleteOnTerminal);
    connect(Button4, &QPushButton::clicked, this, &PERISLEM::storeOnPc);
    connect(Button8, &QPushButton::clicked, this, &PERISLEM::send);
    connect(Button10, &QPushButton::clicked, this, &PERISLEM::deleteOnPc);
    connect(Button12, &QPushButton::clicked, this, &QWidget::close);
    connect(cihaz, &QAbstractItemView::doubleClicked, this, [this] { editEntry(1); });
    connect(pc, &QAbstractItemView::doubleClicked, this, [this] { editEntry(2); });
}

void PERISLEM::information(const QString &text)
{
    prompter_.message(this, QMessageBox::Information, applicationTitle, text);
}

void PERISLEM::error(const QString &title, const QString &text)
{
    prompter_.message(this, QMessageBox::Critical, title, text);
}

// Only an explicit Yes counts as consent; whatever else the prompter returns is a refusal.
bool PERISLEM::ask(const QString &question)
{
    return prompter_.message(this, QMessageBox::Information, QStringLiteral("Uyarı"), question,
                             QMessageBox::Yes | QMessageBox::No)
           == QMessageBox::Yes;
}

// Bar1 is left out because it shows the progress of the run. The window itself also stays enabled,
// so its close box keeps working and reaches closeEvent.
void PERISLEM::setControlsEnabled(bool enabled)
{
    for (QWidget *w : std::initializer_list<QWidget *>{cihaz, List1, pc, Button1, Button2, Button3, Button4, Button5,
                                                       Button6, Button7, Button8, Button9, Button10, Button11, Button12,
                                                       Button13, Button14, Button15, Button16})
        w->setEnabled(enabled);
}

// Runs one operation at a time; a call made while the session is busy is dropped without a
// message. Message boxes the operation shows belong to it, so the controls come back only after
// they are answered.
void PERISLEM::runBusy(const std::function<void()> &operation)
{
    if (session_.isBusy())
        return;
    setControlsEnabled(false);
    operation();
    setControlsEnabled(true);
    // Acts on the request closeEvent noted during the run. It has to wait until the operation has
    // returned, since closeEvent would refuse again while the session is busy, and the mark is
    // cleared first so that it serves one request only.
    if (closeRequested_) {
        closeRequested_ = false;
        close();
    }
}

// Handles clicks and close requests in the middle of a running operation. Commands can therefore
// be entered while another is still on the call stack, which is why they test isBusy first.
void PERISLEM::processEvents() { QCoreApplication::processEvents(); }

void PERISLEM::progress(uint32_t done, uint32_t total)
{
    // Fits the unsigned counts into the bar's signed range. A total of 0 becomes a maximum of 1,
    // so the range is never empty, and 3000000000 is cut to 2147483647.
    const int32_t max = int32_t(std::min<uint32_t>(std::max<uint32_t>(total, 1), INT32_MAX));
    if (Bar1->max() != max)
        Bar1->setMax(max);
    // Set after the maximum, so the value is judged against the new range; a done count beyond the
    // total shows a full bar.
    Bar1->setValue(int32_t(std::min<uint32_t>(done, uint32_t(max))));
}

bool PERISLEM::confirmSend(const CihazRecord &)
{
    return ask(QStringLiteral("Bilgisayardaki Kayıtlarlardan Seçili Olanları Seçili Cihazlara Aktarmak "
                              "İstediğinizden Eminmisiniz? Aynı Kayıtlar Yenilenecektir."));
}

namespace {

// The users whose rows carry different names, with the name each got; the first few
// by name, the rest counted.
QString differingNamesText(const QList<NameChoice> &choices)
{
    // With 7 choices the text lists five users and ends with "... ve 2 Kişi Daha"; with 5 or fewer
    // the closing line is left out.
    constexpr int shown = 5;
    if (choices.isEmpty())
        return QString();
    QString text = QStringLiteral("\n%1 Kişinin Kayıtlarında Farklı İsimler Var; Cihaza İlk Dolu İsim Yazıldı:")
                       .arg(choices.size());
    // The three texts go into one arg call, which replaces all places at once, so a name that
    // itself contains "%2" is not taken for a placeholder. The other names A and B come out as
    // "A", "B".
    for (int i = 0; i < std::min<int>(shown, int(choices.size())); ++i)
        text += QStringLiteral("\n%1: \"%2\" (\"%3\" Yazılmadı)")
                    .arg(choices[i].krtNo, choices[i].sent, choices[i].others.join(QStringLiteral("\", \"")));
    if (choices.size() > shown)
        text += QStringLiteral("\n... ve %1 Kişi Daha").arg(choices.size() - shown);
    return text;
}

} // namespace

// Reports one terminal's send. The note on differing names is added to the success message as
// well, because it tells what was written and does not mark a failure.
void PERISLEM::sendFinished(const CihazRecord &device, const SendCounts &counts)
{
    const QString names = differingNamesText(counts.differingNames);
    if (counts.complete()) {
        information(QStringLiteral("Aktarım İşlemi Başarıyla Tamamlandı.") + names);
        return;
    }
    // Records held back by the session and records refused by the terminal are added up as not
    // written: 10 written, 2 skipped and 1 refused read as 10 and 3, and the lines below split the
    // 3 again.
    QString text = QStringLiteral("%1: Aktarım İşlemi Tamamlandı. %2 Kayıt Yazıldı, %3 Kayıt Yazılamadı.")
                       .arg(device.cihazAd)
                       .arg(counts.written)
                       .arg(counts.skipped + counts.refused);
    if (counts.skipped)
        text += QStringLiteral("\n%1 Kayıt Eksik Ya Da Bozuk Olduğu İçin Gönderilmedi.").arg(counts.skipped);
    if (counts.refused) {
        text += QStringLiteral("\n%1 Kaydı Cihaz Kabul Etmedi.").arg(counts.refused);
        if (!counts.refusal.isEmpty())
            text += QStringLiteral("\nİlk Reddedilen: %1").arg(counts.refusal);
    }
    // Failed names are counted by person and stay out of the record totals above.
    if (counts.nameFailed)
        text += QStringLiteral("\n%1 Kişinin İsmi Cihaza Yazılamadı.").arg(counts.nameFailed);
    prompter_.message(this, QMessageBox::Warning, applicationTitle, text + names);
}

// The busy test comes before the question so that no box appears during a run; runBusy tests again
// after the answer. No and Cancel both end the command.
void PERISLEM::fetch()
{
    if (session_.isBusy())
        return;
    const QMessageBox::StandardButton answer =
        prompter_.message(this, QMessageBox::Information, QStringLiteral("Uyarı"),
                          QStringLiteral("Cihazda Bulunan Tüm Personel Kayıtlarının Gösterilmesini İstermisiniz"),
                          QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer != QMessageBox::Yes)
        return;
    runBusy([this] {
        QString pcError;
        // Two kinds of failure come back separately: pcError for reading the PC's records, and an
        // error text within a terminal's outcome for storing what was read from it. Both can occur
        // in the same fetch, so neither report ends the other.
        const QList<TerminalOutcome> outcomes = session_.fetch(*this, &pcError);
        if (!pcError.isEmpty())
            error(QStringLiteral("Hata"),
                  QStringLiteral("Bilgisayardaki Kayıtlar Veritabanından Okunamadı.\n%1").arg(pcError));
        for (const TerminalOutcome &o : outcomes) {
            if (!o.error.isEmpty())
                error(
                    QStringLiteral("Hata"),
                    QStringLiteral("%1 Cihazından Okunan Kayıtlar Veritabanına Yazılamadı.\n%2").arg(o.name, o.error));
        }
    });
}

void PERISLEM::send()
{
    // The checked cards are gathered before the send begins. Consent and the result are not
    // handled here, since the session asks through confirmSend and reports through sendFinished.
    runBusy([this] { session_.send(*this, session_.checkedPcCards()); });
}

void PERISLEM::connectionTest()
{
    runBusy([this] { session_.connectionTest(*this); });
}

// The busy test stands first in the condition, so the question is not even asked during a run.
void PERISLEM::storeOnPc()
{
    if (session_.isBusy()
        || !ask(QStringLiteral("Cihazdaki Kayıtların Tümünü Bilgisayara Aktarmak İstediğinizden Eminmisiniz? Aynı "
                               "Kayıtlar Yenilenecektir.")))
        return;
    const Result<int> stored = session_.storeOnPc();
    if (!stored) {
        // The message promises that no record was written, so it holds only as long as the
        // session's storeOnPc stores either everything or nothing.
        error(QStringLiteral("Hata"), QStringLiteral("Kayıtlar Bilgisayara Aktarılamadı; Hiçbir Kayıt Yazılmadı.\n%1")
                                          .arg(stored.error().message));
        return;
    }
    information(QStringLiteral("Aktarım İşlemi Başarıyla Tamamlandı."));
}

void PERISLEM::deleteOnTerminal()
{
    if (session_.isBusy())
        return;
    // The question is passed as a callback, which leaves it to the session when to ask; a refusal
    // comes back as Declined and ends without a message.
    const TerminalDeleteResult result = session_.deleteOnTerminal([this] {
        return ask(QStringLiteral("Cihazdaki Kayıtlarlardan Seçili Olanları Silmek İstediğinizden Eminmisiniz?"));
    });
    using Outcome = TerminalDeleteResult::Outcome;
    // Reported before the outcome is looked at, because most outcomes return from the switch and
    // the operator would otherwise not learn of it.
    if (result.leftDisabled)
        error(applicationTitle, leftDisabledText() + u'.');
    switch (result.outcome) {
    case Outcome::NoTerminal:
    case Outcome::NotDisabled: error(applicationTitle, QStringLiteral("İşlem Başarısız")); return;
    case Outcome::Declined: return;
    case Outcome::Done: break;
    }
    if (result.failed == 0 && result.otherTerminal == 0) {
        information(QStringLiteral("Silme İşlemi Başarıyla Tamamlandı."));
        return;
    }
    // Records read from another terminal count as not deleted: 4 deleted, 1 failed and 2 from
    // elsewhere read as 4 and 3, followed by a line explaining the 2.
    QString text = QStringLiteral("Silme İşlemi Tamamlandı. %1 Kayıt Silindi, %2 Kayıt Silinemedi.")
                       .arg(result.deleted)
                       .arg(result.failed + result.otherTerminal);
    if (result.otherTerminal)
        text += QStringLiteral("\n%1 Kayıt Başka Bir Cihazdan Okunduğu İçin Silinmedi; O Cihazdan Bilgileri "
                               "Getirdikten Sonra Siliniz.")
                    .arg(result.otherTerminal);
    prompter_.message(this, QMessageBox::Warning, applicationTitle, text);
}

void PERISLEM::deleteOnPc()
{
    if (session_.isBusy()
        || !ask(QStringLiteral("Bilgisayardaki Kayıtlarlardan Seçili Olanları Silme İstediğinizden Eminmisiniz?")))
        return;
    const PcDeleteResult result = session_.deleteOnPc();
    if (!result.error.isEmpty()) {
        error(QStringLiteral("Hata"), QStringLiteral("Kayıtlar Bilgisayardan Silinemedi.\n%1").arg(result.error));
        return;
    }
    information(QStringLiteral("Silme İşlemi Başarıyla Tamamlandı."));
}

// List 1 is cihaz; other numbers mean pc. An empty list is turned away early because the code
// below needs an entry to read, and without a current entry the first one is taken.
void PERISLEM::editEntry(int list)
{
    const QListView *view = list == 1 ? cihaz : pc;
    PersonnelList &model = list == 1 ? session_.cihaz() : session_.pc();
    if (session_.isBusy() || model.size() == 0)
        return;
    const QModelIndex current = view->currentIndex();
    const int row = current.isValid() ? current.row() : 0;
    const PersonnelEntry &e = model.at(row);
    // A copy of the card number as it was when the dialog opened. The session receives it along
    // with the row, since the current row is read again at saving and may by then be a different
    // one.
    const QString opened = e.krtNo;
    auto saver = [this, opened](const QString &flag, const QString &krtNo, const QString &durum, const QString &ad,
                                QString *why) {
        // The entry current in the flagged list at the moment of saving.
        const int target = flag == QStringLiteral("1") ? 1 : 2;
        const QModelIndex now = (target == 1 ? cihaz : pc)->currentIndex();
        const Result<> saved = session_.saveEdit(target, now.isValid() ? now.row() : 0, opened, krtNo, durum, ad);
        // On failure the reason goes to the caller if it asked for one, and the false result tells
        // the dialog that nothing was saved.
        if (!saved && why)
            *why = saved.error().message;
        return bool(saved);
    };
    DUZENLE dialog(prompter_, saver, this);
    dialog.fill(list == 1 ? QStringLiteral("1") : QStringLiteral("2"), e.krtNo, e.ad, e.durum);
    // An empty runner shows nothing, and the filled dialog is dropped when the function returns.
    if (editRunner_)
        editRunner_(dialog);
}

void PERISLEM::closeEvent(QCloseEvent *event)
{
    // A fetch or send lets messages through; the close waits for its end.
    if (session_.isBusy()) {
        closeRequested_ = true;
        event->ignore();
        return;
    }
    // Close events can come more than once for the same window; the mark keeps the link from being
    // closed again, here and in the destructor.
    if (!unloaded_) {
        unloaded_ = true;
        session_.closeLink();
    }
    QDialog::closeEvent(event);
}

void PERISLEM::keyPressEvent(QKeyEvent *event)
{
    // Only "Çıkış" and the close box close the window.
    if (event->key() == Qt::Key_Escape) {
        // QDialog's own handler would answer Escape with reject(), so the key is accepted here and
        // not passed on; other keys still reach that handler.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace talvor::ui
