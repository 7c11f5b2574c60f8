/*
 * Runs the main window: a list of terminals, the transfer options and six command buttons. The
 * window is also the host of its own transfer, which asks it for the devices and the clear option
 * and reports back through setBusy() and setRowStatus(). Banner doubles as the sign that a
 * transfer is running: while it is shown, activate() does not reload the list and closeEvent()
 * refuses to close. Closing goes through unload(), which empties the statuses, stores the options
 * and then closes the database, in that order.
 */
#include "talvor/ui/anaform.h"

#include "talvor/database.h"
#include "talvor/systemerror.h"
#include "talvor/transfer.h"
#include "talvor/transferlock.h"
#include "talvor/ui/olecolor.h"
#include "talvor/ui/prompter.h"
#include "talvor/ui/styledbutton.h"
#include "talvor/ui/windowfactory.h"
#include "talvor/ui/windowstyle.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QTableView>

namespace talvor::ui {

namespace {

constexpr int windowWidth = 1000;
constexpr int windowHeight = 420;
constexpr int stripHeight = 56;

} // namespace

ANAFORM::ANAFORM(Database &db, Prompter &prompter, WindowFactory &windows, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint),
      db_(db),
      prompter_(prompter),
      windows_(windows)
{
    setUpFixedWindow(*this, QStringLiteral("ANAFORM"), QStringLiteral("Talvor Software  Cihaz Yönetim Yazılımı"),
                     windowWidth, windowHeight, oleLightBlue);

    Frame1 = new QGroupBox(QStringLiteral("Aktarım Seçenekleri"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(4, 0, windowWidth - 8, stripHeight);
    Check1 = new QCheckBox(QStringLiteral("Aktarım Tamamlanınca Verileri Sil"), Frame1);
    Check1->setObjectName(QStringLiteral("Check1"));
    Check1->setGeometry(12, 22, 320, 24);
    Check2 = new QCheckBox(QStringLiteral("Verileri Otomatik Olarak Aktar"), Frame1);
    Check2->setObjectName(QStringLiteral("Check2"));
    Check2->setGeometry(360, 22, 300, 24);
    // Hidden, yet load() still fills it and unload() still stores it, so the saved seri value is
    // carried through a session in which the user cannot change it.
    Check2->setVisible(false);

    const QString captions[] = {
        QStringLiteral("Verileri Aktar"),         QStringLiteral("Cihaz Tanımlamaları"), QStringLiteral("Zil Ayarları"),
        QStringLiteral("Personel Tanımlamaları"), QStringLiteral("Diğer Ayarlar"),       QStringLiteral("Çıkış"),
    };
    // The order here ties each caption to its button. With 52 pixels a step, Button6 starts at 56
    // + 8 + 5 * 52 = 324 and ends at 368, inside the window's height of 420.
    StyledButton **buttons[] = {&Button1, &Button2, &Button3, &Button4, &Button5, &Button6};
    for (int i = 0; i < 6; ++i) {
        auto *b = commandButton(this, QStringLiteral("Button%1").arg(i + 1), captions[i]);
        b->setGeometry(8, stripHeight + 8 + i * 52, 180, 44);
        *buttons[i] = b;
    }

    DataGrid1Caption = listCaption(this, QStringLiteral("Cihaz Listesi"));
    DataGrid1Caption->setGeometry(196, stripHeight + 8, windowWidth - 204, 22);

    model_ = new DeviceListModel(db_, this);
    DataGrid1 = recordList(this, model_, QStringLiteral("Cihaz Listesi"));
    // Pixel widths for columns 0 to 6, which add up to 521 of the grid's 796.
    const int widths[] = {68, 115, 70, 100, 48, 55, 65};
    for (int c = 0; c < 7; ++c)
        DataGrid1->setColumnWidth(c, widths[c]);
    DataGrid1->setGeometry(196, stripHeight + 30, windowWidth - 204, windowHeight - stripHeight - 38);

    // Over the options strip, the window's full width; shown only while a transfer runs.
    Banner = new StyledButton(QStringLiteral("İŞLEMİNİZ YAPILIYOR LÜTFEN BEKLEYİNİZ"), this);
    Banner->setObjectName(QStringLiteral("Banner"));
    Banner->setFont(StyledButton::bannerFont());
    Banner->setBackColor(oleLightBlue);
    Banner->setBackOver(oleLightBlue);
    Banner->setForeColor(oleWhite);
    Banner->setAppearance(1);
    Banner->setShowFocus(false);
    Banner->setGeometry(0, 0, windowWidth, stripHeight);
    Banner->raise();
    Banner->setVisible(false);

    // Both steps are held as callables: transfer() does nothing when transferRunner_ is empty, and
    // openPersonnel() just skips an empty linkCloser_.
    transferRunner_ = [this](TransferHost &host) { runLockedTransfer(host); };
    linkCloser_ = [this] { vordek_1.CloseCommPort(); };
    connect(Button1, &QPushButton::clicked, this, &ANAFORM::transfer);
    connect(Button2, &QPushButton::clicked, this, &ANAFORM::openDeviceDefinitions);
    connect(Button3, &QPushButton::clicked, this, &ANAFORM::openEightBell);
    connect(Button4, &QPushButton::clicked, this, &ANAFORM::openPersonnel);
    connect(Button5, &QPushButton::clicked, this, &ANAFORM::openDeviceSettings);
    connect(Button6, &QPushButton::clicked, this, &QWidget::close);

    centreOnScreen(*this);
    load();
    // Comes last because activate() looks at Banner and model_, which must both exist by then.
    activate();
}

ANAFORM::~ANAFORM() = default;

void ANAFORM::load()
{
    // A missing AYAR row reads as both options off; unload puts the row back.
    const AyarRecord ayar = db_.settings().valueOr({});
    // The options run crosswise to the box numbers: seri belongs to Check2 and sil to Check1, here
    // and in unload().
    Check2->setChecked(ayar.seri);
    Check1->setChecked(ayar.sil);
}

void ANAFORM::activate()
{
    // isHidden() tells whether Banner itself is hidden, whereas isVisible() would also be false
    // while the window is not on screen. The unloaded_ test keeps out activations that arrive once
    // unload() has begun.
    if (unloaded_ || !Banner->isHidden())
        return; // no re-query under a running transfer
    model_->refresh();
    makeFirstRowCurrent();
}

// Gives -1 for an empty list, which the callers take as nothing to open, and row 0 when there are
// rows but none is current.
int ANAFORM::currentRow() const
{
    if (model_->rowCount() == 0)
        return -1;
    const QModelIndex current = DataGrid1->currentIndex();
    return current.isValid() ? current.row() : 0;
}

bool ANAFORM::event(QEvent *e)
{
    // Coming back to the window re-reads the list, so changes made elsewhere show up; the base
    // class still gets the event.
    if (e->type() == QEvent::WindowActivate)
        activate();
    return QWidget::event(e);
}

void ANAFORM::closeEvent(QCloseEvent *e)
{
    if (!Banner->isHidden()) {
        // A transfer cannot be cancelled; the window closes once it has ended.
        e->ignore();
        return;
    }
    unload();
    e->accept();
}

void ANAFORM::unload()
{
    if (unloaded_)
        return;
    // Set before the message below: dismissing that box can activate the window again, and
    // activate() would then query a database that is about to be closed.
    unloaded_ = true;
    const bool seri = Check2->isChecked();
    const bool sil = Check1->isChecked();
    QString error;
    for (int row = 0; row < model_->rowCount(); ++row) {
        // The first error is kept for the message and the loop goes on, so one failing row does
        // not stop the later ones from being emptied.
        if (const Result<> stored = model_->setStatus(row, QString()); !stored && error.isEmpty())
            error = stored.error().message;
    }
    if (const Result<> stored = db_.storeSettings(seri, sil); !stored && error.isEmpty())
        error = stored.error().message;
    if (!error.isEmpty())
        prompter_.message(this, QMessageBox::Critical, QStringLiteral("Hata"),
                          QStringLiteral("Ayarlar kaydedilemedi.\n%1").arg(error));
    db_.close();
    emit unloaded();
}

void ANAFORM::transfer()
{
    if (transferRunner_)
        transferRunner_(*this);
}

void ANAFORM::runLockedTransfer(TransferHost &host)
{
    // Held for the whole transfer: another one on this data directory (a second window,
    // talvor-cli from cron) would write every record twice.
    const TransferLock lock(db_.dataDirectory());
    // Busy gets its own text because the user can simply try again later; the other failures show
    // the lock's path and the system error.
    if (lock.state() == TransferLock::State::Busy) {
        prompter_.message(this, QMessageBox::Warning, QStringLiteral("Uyarı"),
                          QStringLiteral("Bu Veri Dizininde Başka Bir Aktarım Sürüyor.\nLütfen O Aktarım Bitince "
                                         "Yeniden Deneyiniz....."));
        return;
    }
    if (!lock.held()) {
        prompter_.message(
            this, QMessageBox::Critical, QStringLiteral("Hata"),
            QStringLiteral("Aktarım Kilidi Alınamadı.\n%1: %2").arg(lock.path(), systemErrorText(lock.error())));
        return;
    }
    runTransfer(host, vordek_1);
}

void ANAFORM::openDeviceDefinitions()
{
    windows_.openDeviceDefinitions(this);
    activate();
}

void ANAFORM::openEightBell()
{
    const int row = currentRow();
    if (row < 0)
        return;
    windows_.openEightBell(this, model_->device(row));
    activate();
}

void ANAFORM::openPersonnel()
{
    if (currentRow() < 0)
        return;
    if (linkCloser_)
        linkCloser_();
    windows_.openPersonnel(this);
    activate();
}

void ANAFORM::openDeviceSettings()
{
    const int row = currentRow();
    if (row < 0)
        return;
    windows_.openDeviceSettings(this, model_->device(row).cihazAd);
    activate();
}

QList<CihazRecord> ANAFORM::listedDevices() const { return model_->devices(); }
bool ANAFORM::clearAfterTransfer() const { return Check1->isChecked(); }

void ANAFORM::setBusy(bool busy)
{
    // With the whole window disabled, clicks and keys do nothing while processEvents() runs in the
    // middle of a transfer. Repaints and a close request still get through, and closeEvent() turns
    // the latter away as long as Banner is shown.
    Banner->setVisible(busy);
    Frame1->setEnabled(!busy);
    setEnabled(!busy);
}

void ANAFORM::setRowStatus(int row, const QString &text)
{
    // A row outside the list is ignored. Otherwise the row is made current, so the selection
    // follows the transfer down the list.
    if (row < 0 || row >= model_->rowCount())
        return;
    DataGrid1->setCurrentIndex(model_->index(row, 0));
    // The row shows the text either way; unload empties DURUM again and reports a store that fails.
    (void)model_->setStatus(row, text);
    DataGrid1->viewport()->update();
}

void ANAFORM::makeFirstRowCurrent()
{
    if (model_->rowCount() > 0)
        DataGrid1->setCurrentIndex(model_->index(0, 0));
}

void ANAFORM::processEvents() { QCoreApplication::processEvents(); }

QString ANAFORM::dataDirectory() const { return db_.dataDirectory(); }

std::optional<QString> ANAFORM::claimTerminal(const CihazRecord &row)
{
    return terminalClaimRefusal(db_.claimTerminal(row.id));
}

// Keyed by row.id, like the claim it gives up.
void ANAFORM::releaseTerminal(const CihazRecord &row) { db_.releaseTerminal(row.id); }

} // namespace talvor::ui
