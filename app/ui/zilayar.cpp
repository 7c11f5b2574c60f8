/*
 * Runs the dialog in which one day's bell times, kinds and duration are viewed, edited and stored.
 * Combo1 holds the chosen day: dayLoad re-reads the rows into days_ and copies the matching one
 * into the slots, while save gathers the slots into a ShownDay and writes it under that day's
 * name. Moving to another row of the schedule grid sets Combo1 and then follows the same path as a
 * choice in the box. The refreshing_ flag keeps the grid's own refill from being taken for such a
 * move. Reading from a device fills the same slots without saving them.
 */
#include "talvor/ui/zilayar.h"

#include "talvor/bellblock.h"
#include "talvor/belltable.h"
#include "talvor/database.h"
#include "talvor/ui/identity.h"
#include "talvor/ui/olecolor.h"
#include "talvor/ui/prompter.h"
#include "talvor/ui/styledbutton.h"
#include "talvor/ui/windowstyle.h"
#include "vordek/vordekwidget.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>

#include <algorithm>

namespace talvor::ui {

namespace {

// A grid as the window shows it: its caption strip over the rows, both in one place.
QTableView *grid(QWidget *parent, QLabel *&caption, const QString &name, const QString &text, QStandardItemModel *model,
                 const QRect &place)
{
    constexpr int captionHeight = 18;
    caption = listCaption(parent, text);
    // The shared builders give every caption and list the same object name; this window has two
    // grids, so both names are replaced to stay distinct.
    caption->setObjectName(name + QStringLiteral("Caption"));
    caption->setGeometry(place.x(), place.y(), place.width(), captionHeight);
    QTableView *view = recordList(parent, model, text);
    view->setObjectName(name);
    // Narrow, as the window draws it, but wide enough for a two-digit row number.
    view->verticalHeader()->setMinimumWidth(14);
    view->verticalHeader()->setDefaultSectionSize(18);
    // The strip is taken out of the given place, not added to it: a place 105 high gives 18 to the
    // caption and 87 to the rows.
    view->setGeometry(place.x(), place.y() + captionHeight, place.width(), place.height() - captionHeight);
    return view;
}

void setCell(QStandardItemModel *model, int row, int column, const QString &text)
{
    auto *item = new QStandardItem(text);
    item->setEditable(false);
    // The model takes ownership of the item and deletes the one it replaces, so refilling a cell
    // leaks nothing.
    model->setItem(row, column, item);
}

} // namespace

// CustomizeWindowHint turns off the default title bar buttons, so only the hints listed after it
// apply. The controls must be built before the load steps, which fill the grid models and compare
// rows with the text of Combo1.
ZILAYAR::ZILAYAR(Database &db, Prompter &prompter, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint),
      db_(db),
      prompter_(prompter)
{
    setObjectName(QStringLiteral("ZILAYAR"));
    setWindowTitle(QStringLiteral("Zil Ayarları"));
    setFixedSize(twips(8505), twips(5640));
    // The layout is measured for the form's 8.25-point text; larger text clips the slots.
    setFont(StyledButton::buttonFont(false));
    buildControls();
    centreOnScreen(*this);

    // Load.
    readDevices();
    readDays();
    // Clearing comes before dayLoad because dayLoad changes nothing when the day has no row; the
    // window then opens with cleared slots.
    TEMIZLE();
    dayLoad();
}

ZILAYAR::~ZILAYAR() = default;

void ZILAYAR::buildControls()
{
    auto label = [this](QLabel *&member, const char *name, const QString &text, const QRect &place) {
        member = new QLabel(text, this);
        member->setObjectName(QString::fromLatin1(name));
        member->setGeometry(place);
    };

    label(Label1, "Label1", QStringLiteral("Zil Çalma Saatleri"), twipsRect(120, 120, 4095, 495));
    QFont titleFont(QStringLiteral("MS Sans Serif"));
    titleFont.setPointSize(12);
    titleFont.setBold(true);
    Label1->setFont(titleFont);
    Label1->setAlignment(Qt::AlignCenter);

    label(Label2, "Label2", QStringLiteral("Gün"), twipsRect(240, 600, 375, 255));
    Combo1 = new QComboBox(this);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setEditable(false);
    // The item texts double as keys: they are compared with the GUN of the stored rows and passed
    // to saveBellDay. The positions matter too, since save refuses index 0 and readFromDevice
    // passes the index to terminalDay.
    for (const QString &day : zilDayNames())
        Combo1->addItem(day);
    Combo1->setGeometry(twipsRect(720, 480, 1335, 315));

    label(Label3, "Label3", QStringLiteral("Süre"), twipsRect(2760, 600, 495, 255));
    Text1 = new QLineEdit(emptyDuration(), this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(twipsRect(3240, 480, 375, 285));
    label(Label4, "Label4", QStringLiteral("sn"), twipsRect(3720, 600, 255, 255));

    Frame1 = new QGroupBox(QStringLiteral("Saatler"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(twipsRect(120, 840, 4095, 4695));
    // The slot boxes are narrow: no inner padding, a slim arrow, so "__:__" and "Kapalı" fit.
    Frame1->setStyleSheet(
        QStringLiteral("QLineEdit { padding: 0px; margin: 0px; border: 1px solid #808080; background: white; }"
                       "QComboBox { padding: 0px 0px 0px 1px; }"
                       "QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right;"
                       " width: 9px; border: none; }"
                       // A drop-down styled here loses the style's arrow; this draws one.
                       "QComboBox::down-arrow { image: url(:/talvor/down-arrow.svg); width: 7px; height: 4px; }"));
    // An entry's kind is its position in this list, because showDay and shown pass combo box
    // indexes straight through. Reordering the items changes what a kind number means in this
    // window.
    const QStringList kinds = bellKindItems();
    // Object names count from 1 and the arrays from 0. Slot 12 has r = 11 and shift 0, which puts
    // its time box at 600, 4200 twips; slot 13 starts the right column with r = 0 and shift 2040,
    // at 2640, 240.
    for (int n = 1; n <= zilSlotCount; ++n) {
        // Slots 1–12 on the left, 13–24 on the right.
        const int r = n <= 12 ? n - 1 : n - 13;
        const int shift = n <= 12 ? 0 : 2040;
        auto *caption = new QLabel(QStringLiteral("Saat"), Frame1);
        caption->setObjectName(QStringLiteral("Label5_%1").arg(n));
        caption->setGeometry(twipsRect(120 + shift, 360 + 360 * r, 735, 255));
        slotLabels_[size_t(n - 1)] = caption;

        auto *time = new QLineEdit(Frame1);
        time->setObjectName(QStringLiteral("saat%1").arg(n));
        // Digits or blanks in both places, so a partly typed time stays as typed.
        time->setInputMask(QStringLiteral("00:00;_"));
        // Five characters in 38 pixels: a little tighter than the face draws them.
        QFont tight = time->font();
        tight.setLetterSpacing(QFont::AbsoluteSpacing, -0.7);
        time->setFont(tight);
        time->setGeometry(twipsRect(600 + shift, 240 + 360 * r, 570, 285));
        saat_[size_t(n - 1)] = time;

        auto *status = new QComboBox(Frame1);
        status->setObjectName(QStringLiteral("durum%1").arg(n));
        status->setEditable(false);
        status->addItems(kinds);
        status->setCurrentIndex(0);
        status->setGeometry(twipsRect(1200 + shift, 240 + 360 * r, 735, 315));
        durum_[size_t(n - 1)] = status;
    }

    ADOCIHAZ = new QStandardItemModel(0, 1, this);
    ADOCIHAZ->setObjectName(QStringLiteral("ADOCIHAZ"));
    ADOCIHAZ->setHorizontalHeaderLabels({QStringLiteral("CIHAZAD")});
    DataGrid2 = grid(this, DataGrid2Caption, QStringLiteral("DataGrid2"), QStringLiteral("Cihaz Listesi"), ADOCIHAZ,
                     twipsRect(4320, 0, 4095, 1575));

    ADOZIL = new QStandardItemModel(0, 2, this);
    ADOZIL->setObjectName(QStringLiteral("ADOZIL"));
    ADOZIL->setHorizontalHeaderLabels({QStringLiteral("GUN"), QStringLiteral("SURE")});
    DataGrid1 = grid(this, DataGrid1Caption, QStringLiteral("DataGrid1"), QStringLiteral("Bilgisayar Kayıtları"),
                     ADOZIL, twipsRect(4320, 1680, 4095, 1695));
    DataGrid1->horizontalHeader()->setStretchLastSection(true);

    auto button = [this](StyledButton *&member, int number, const QString &caption, const QRect &place) {
        member = commandButton(this, QStringLiteral("Button%1").arg(number), caption);
        // Push buttons in a QDialog are auto-default, so without this Enter in a time or duration
        // box would click one of them.
        member->setAutoDefault(false);
        member->setGeometry(place);
    };
    button(Button5, 5, QStringLiteral("Temizle"), twipsRect(4320, 3480, 4095, 615));
    button(Button4, 4, QStringLiteral("Kaydet"), twipsRect(4320, 4200, 4095, 615));
    button(Button2, 2, QStringLiteral("Cihaza Gönder"), twipsRect(4320, 4920, 2055, 615));
    button(Button1, 1, QStringLiteral("Cihazdan Oku"), twipsRect(6480, 4905, 1935, 615));

    // The widget stays hidden; only its control() is used, as the link to the terminal in
    // readFromDevice.
    vordek_1 = new vordek::VordekWidget(this);
    vordek_1->setObjectName(QStringLiteral("vordek_1"));
    vordek_1->setVisible(false);

    // activated: every choice of the user, also of the day already shown.
    connect(Combo1, &QComboBox::activated, this, &ZILAYAR::dayLoad);
    connect(Text1, &QLineEdit::textChanged, this, &ZILAYAR::durationEdited);
    // The selection model exists only once the view has its model, and this connection is tied to
    // that object. Giving DataGrid1 another model later would leave the handler connected to the
    // old selection.
    connect(DataGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &ZILAYAR::scheduleRowChanged);
    connect(Button5, &QPushButton::clicked, this, &ZILAYAR::TEMIZLE);
    connect(Button4, &QPushButton::clicked, this, &ZILAYAR::save);
    connect(Button2, &QPushButton::clicked, this, &ZILAYAR::sendToDevice);
    connect(Button1, &QPushButton::clicked, this, &ZILAYAR::readFromDevice);
}

// Escape must not close the window; only its close box does.
void ZILAYAR::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    // Other keys keep the dialog's usual handling; Escape is held back above because QDialog would
    // reject the dialog on it.
    QDialog::keyPressEvent(event);
}

// Refills devices_ and its grid in the same order, so a grid row is also an index into devices_. A
// failed read leaves both empty, and the message comes last, when they already agree.
void ZILAYAR::readDevices()
{
    const Result<QList<CihazRecord>> read = db_.allDevices();
    devices_ = read.valueOr({});
    const QString error = read.errorMessage();
    ADOCIHAZ->setRowCount(0);
    for (int row = 0; row < devices_.size(); ++row)
        setCell(ADOCIHAZ, row, 0, devices_.at(row).cihazAd);
    if (!devices_.isEmpty())
        DataGrid2->setCurrentIndex(ADOCIHAZ->index(0, 0));
    if (!error.isEmpty())
        prompter_.message(this, QMessageBox::Critical, QStringLiteral("Hata"),
                          QStringLiteral("Cihaz Listesi Veritabanından Okunamadı.\n%1").arg(error));
}

// Re-reads the ZIL rows into the schedule grid, which stays on the shown day's row.
void ZILAYAR::readDays()
{
    const Result<QList<ZilRecord>> read = db_.bellSchedule();
    days_ = read.valueOr({});
    const QString error = read.errorMessage();
    // Changing the row count or the current index can emit currentRowChanged. Without the flag,
    // scheduleRowChanged would call dayLoad, which calls this method again in the middle of the
    // refill.
    refreshing_ = true;
    ADOZIL->setRowCount(int(days_.size()));
    int current = -1;
    for (int row = 0; row < days_.size(); ++row) {
        const ZilRecord &day = days_.at(row);
        setCell(ADOZIL, row, 0, day.gun);
        setCell(ADOZIL, row, 1, day.sure);
        // The first row wins when several carry the shown day's name. If none matches, the grid's
        // current row is not set here.
        if (current < 0 && day.gun == Combo1->currentText())
            current = row;
    }
    if (current >= 0)
        DataGrid1->setCurrentIndex(ADOZIL->index(current, 0));
    // The flag is dropped before the message below, so a failed read does not leave the grid deaf
    // to later moves.
    refreshing_ = false;
    if (!error.isEmpty())
        prompter_.message(this, QMessageBox::Critical, QStringLiteral("Hata"),
                          QStringLiteral("Zil Kayıtları Veritabanından Okunamadı.\n%1").arg(error));
}

// Gives an index into devices_, or -1 when there are no devices. With no current row, or one past
// the end of the list, it falls back to the first device.
int ZILAYAR::currentDevice() const
{
    if (devices_.isEmpty())
        return -1;
    const QModelIndex current = DataGrid2->currentIndex();
    return current.isValid() && current.row() < devices_.size() ? current.row() : 0;
}

// Clears the window only and leaves the stored rows alone. Setting the index from code does not
// emit activated, so dayLoad does not run and refill the slots that are being emptied.
void ZILAYAR::TEMIZLE()
{
    Combo1->setCurrentIndex(0);
    Text1->setText(emptyDuration());
    showDay(ShownDay{});
}

// Setting the duration also runs durationEdited, so a stored value that isDurationText rejects
// appears as the empty duration instead.
void ZILAYAR::showDay(const ShownDay &day)
{
    Text1->setText(day.duration);
    for (int i = 0; i < zilSlotCount; ++i) {
        saat_[size_t(i)]->setText(day.entries[size_t(i)].time);
        durum_[size_t(i)]->setCurrentIndex(day.entries[size_t(i)].kind);
    }
}

// Collects what save writes, the counterpart of showDay. The duration is taken as plain text,
// while the times need displayText: for a box showing "1_:30", text() would drop the blank and
// give "1:30", losing the digit's place.
ShownDay ZILAYAR::shown() const
{
    ShownDay day;
    day.duration = Text1->text();
    for (int i = 0; i < zilSlotCount; ++i) {
        // The mask's five characters, blanks included, as the row stores them.
        day.entries[size_t(i)].time = saat_[size_t(i)]->displayText();
        day.entries[size_t(i)].kind = durum_[size_t(i)]->currentIndex();
    }
    return day;
}

// Brings up the day selected in Combo1, from rows read afresh so that changes made elsewhere are
// seen. The lookup must follow readDays, because it points into days_, which that call replaces.
// Edits not yet saved are overwritten when a row is found.
void ZILAYAR::dayLoad()
{
    readDays();
    // A day without a row leaves the slots as they are.
    if (const ZilRecord *row = findBellDay(days_, Combo1->currentText()))
        showDay(shownDay(*row));
}

void ZILAYAR::scheduleRowChanged()
{
    // Signals raised by readDays' own refill stop here; only a move made outside the refill may
    // change the day.
    if (refreshing_ || days_.isEmpty())
        return;
    const QModelIndex current = DataGrid1->currentIndex();
    if (!current.isValid() || current.row() >= days_.size())
        return;
    // A GUN that is none of the day names selects nothing.
    const int index = Combo1->findText(days_.at(current.row()).gun, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0)
        return;
    // Setting the index from code does not emit activated, so the day has to be loaded explicitly.
    // That load re-reads the rows and puts the grid on the first one with this name.
    Combo1->setCurrentIndex(index);
    dayLoad();
}

// Runs on each change, whether typed or set by code, and replaces the whole text when it is not a
// duration. The setText call re-enters this slot at most once more, since setting a text that is
// already there emits no signal.
void ZILAYAR::durationEdited(const QString &text)
{
    if (!isDurationText(text))
        Text1->setText(emptyDuration());
}

void ZILAYAR::save()
{
    // The first entry of Combo1, and no selection at all (-1), are never written; the click is
    // ignored without a message.
    if (Combo1->currentIndex() <= 0)
        return;
    const QString gun = Combo1->currentText();
    const Result<BellDaySave> saved = saveBellDay(db_, gun, shown());
    if (!saved) {
        prompter_.message(this, QMessageBox::Critical, QStringLiteral("Hata"),
                          QStringLiteral("Zil Kaydı Veritabanına Yazılamadı.\n%1").arg(saved.error().message));
        return;
    }
    // A day without a row is a separate outcome from a database error: the user gets a warning,
    // and both ways out leave the typed values in the window.
    switch (*saved) {
    case BellDaySave::NoRow:
        prompter_.message(this, QMessageBox::Warning, QStringLiteral("Uyarı"), bellDayMissingText(gun));
        return;
    case BellDaySave::Saved: break;
    }
    // The grid is read again before the confirmation, so the saved duration already shows behind
    // the message.
    readDays();
    prompter_.message(this, QMessageBox::NoIcon, displayName(), bellDaySavedText());
}

// Fills the slots from the selected device for the day in Combo1. This method saves nothing
// itself: the times reach the day's row only when the user saves, and choosing a day that has a
// row replaces them.
void ZILAYAR::readFromDevice()
{
    const int row = currentDevice();
    if (row < 0)
        return;
    const CihazRecord device = devices_.at(row);
    vordek::VORDEK &control = vordek_1->control();
    // Whether the link opened shows in EnableDevice; the window says nothing either way.
    openBellLink(control, device);
    // A device without a number is read as number 0. The first callback lets the window handle
    // pending events, so the user may change the day meanwhile; the second receives the week and
    // takes the selection at that moment, with -1 raised to 0.
    readWeeklyBells(
        control, device.cihazNo.value_or(0), [] { QCoreApplication::processEvents(); },
        [this](const WeeklyBells &week) {
            // The day selected now, after the events that ran before the read.
            const TerminalDay day = terminalDay(week, std::max(0, Combo1->currentIndex()));
            Text1->setText(day.duration);
            // Only the first terminalSlotCount slots are written; slots beyond that would keep
            // what they show.
            for (int s = 0; s < terminalSlotCount; ++s) {
                durum_[size_t(s)]->setCurrentIndex(day.entries[size_t(s)].kind);
                saat_[size_t(s)]->setText(day.entries[size_t(s)].time);
            }
        });
}

void ZILAYAR::sendToDevice() {}

} // namespace talvor::ui
