/*
 * Runs the device settings dialog: one connection to one terminal, three commands that clear a
 * store on it, and reading or setting its clock. Text1 holds the device name; a second after the
 * first show connectOnce() looks the row up and opens the link, and link_ records how that went.
 * Commands go through operate(), which requires a connected link and a device number, marks the
 * dialog busy and runs the work inside runDisabled(). While busy_ is set, further commands and
 * closing are held off. However the dialog ends, unload() closes the port once.
 */
#include "talvor/ui/ayarlar.h"

#include "talvor/database.h"
#include "talvor/terminalrunner.h"
#include "talvor/ui/olecolor.h"
#include "talvor/ui/prompter.h"
#include "talvor/ui/styledbutton.h"
#include "talvor/ui/windowstyle.h"
#include "vordek/vordekwidget.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateEdit>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTimer>

namespace talvor::ui {

namespace {

const QString failedText = QStringLiteral("İşlem Başarısız...");

// The pointers refer to string literals, so they stay valid after textsOf() returns; clearStore()
// decodes them as UTF-8.
struct StoreTexts {
    const char *question;
    const char *success;
    const char *failure;
};

StoreTexts textsOf(DeviceStore store)
{
    switch (store) {
    case DeviceStore::ManagementLog:
        return {"Cihazda Bulunan Tüm İdari Personel Kayıtlarını Silmek İstediğinize Eminmisiniz",
                "İdare Kayıtlarının Tümü Silindi.", "İdare Kayıtları Silinemedi."};
    case DeviceStore::Enrollments:
        return {"Cihazda Bulunan Tüm Personel Kayıtlarını Silmek İstediğinize Eminmisiniz",
                "Personel Kayıtlarının Tümü Silindi.", "Personel Kayıtları Silinemedi."};
    case DeviceStore::AttendanceLog:
        return {"Cihazda Bulunan Tüm LOG Kayıtlarını Silmek İstediğinize Eminmisiniz", "Log Kayıtlarının Tümü Silindi.",
                "Log Kayıtları Silinemedi."};
    }
    // Reached for a value that none of the cases names; a new store needs its own case above, or
    // its question would be empty.
    return {"", "", ""};
}

// The one-shot connection: BAGLANTIKUR on the row, the link kept open for the window.
class ConnectWork : public TerminalWork, public TerminalObserver {
public:
    // Returns an empty text, and row statuses are dropped below: opening the link is the whole
    // job, and connectOnce() judges it from the report.
    QString work(TerminalSession &) override { return QString(); }
    void rowStatus(int, const QString &) override {}
};

} // namespace

AYARLAR::AYARLAR(Database &db, Prompter &prompter, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint),
      db_(db),
      prompter_(prompter)
{
    setObjectName(QStringLiteral("AYARLAR"));
    setWindowTitle(QStringLiteral("Cihaz Ayarları"));
    setFixedSize(twips(6465), twips(2490));
    // The layout is measured for 8.25-point text; a larger face would clip "Tarih" and "Saat".
    setFont(StyledButton::buttonFont(false));
    buildControls();
    centreOnScreen(*this);
}

// Covers a dialog destroyed without passing through done(); after done() the call does nothing.
// vordek_1 is a child widget, so it still exists while this body runs.
AYARLAR::~AYARLAR() { unload(); }

void AYARLAR::buildControls()
{
    Frame1 = new QGroupBox(QStringLiteral("Kayıt Silme İşlemleri "), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(twipsRect(120, 120, 6255, 975));
    // Fills the member passed by reference. The left edges 120, 2160 and 4200 step by 2040, which
    // is the width of 1935 plus a gap of 105.
    auto command = [this](QPushButton *&member, const char *name, const QString &caption, int left) {
        member = new QPushButton(caption, Frame1);
        member->setObjectName(QString::fromLatin1(name));
        // Push buttons in a QDialog are auto-default, so Enter could press one; with that turned
        // off, a stray Enter cannot start a deletion.
        member->setAutoDefault(false);
        member->setGeometry(twipsRect(left, 240, 1935, 615));
    };
    command(Command1, "Command1", QStringLiteral("İdare Yetkileri Sil"), 120);
    command(Command2, "Command2", QStringLiteral("Personel Kayıtlarıi Sil"), 2160);
    command(Command3, "Command3", QStringLiteral("Log Kayıtları Sil"), 4200);

    Frame2 = new QGroupBox(QStringLiteral("Tarih Saat Ayarları"), this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    Frame2->setGeometry(twipsRect(120, 1080, 6255, 1335));
    Label7 = new QLabel(QStringLiteral("Tarih"), Frame2);
    Label7->setObjectName(QStringLiteral("Label7"));
    Label7->setGeometry(twipsRect(180, 405, 375, 240));
    tarih = new QDateEdit(QDate::currentDate(), Frame2);
    tarih->setObjectName(QStringLiteral("tarih"));
    tarih->setCalendarPopup(true);
    tarih->setLocale(QLocale(QLocale::Turkish, QLocale::Turkey));
    tarih->setDisplayFormat(QStringLiteral("dd MMMM yyyy"));
    tarih->setGeometry(twipsRect(675, 270, 2850, 330));
    Label8 = new QLabel(QStringLiteral("Saat"), Frame2);
    Label8->setObjectName(QStringLiteral("Label8"));
    Label8->setGeometry(twipsRect(3690, 405, 375, 240));
    saat = new QLineEdit(Frame2);
    saat->setObjectName(QStringLiteral("saat"));
    // Each 0 takes a digit or nothing, the colon stays in place and an empty position shows as an
    // underscore.
    saat->setInputMask(QStringLiteral("00:00;_"));
    saat->setGeometry(twipsRect(4095, 315, 570, 285));

    auto styled = [this](StyledButton *&member, const char *name, const QString &caption, const QRect &r) {
        member = new StyledButton(caption, Frame2);
        member->setObjectName(QString::fromLatin1(name));
        member->setFont(StyledButton::buttonFont(true));
        member->setBackColor(oleWhite);
        member->setBackOver(oleWhite);
        member->setBorderColor(7617536);
        member->setAutoDefault(false);
        member->setGeometry(r);
    };
    styled(Button2, "Button2", QStringLiteral("Cihazdan Oku"), twipsRect(240, 720, 2655, 510));
    styled(Button4, "Button4", QStringLiteral("Cihaza Gönder"), twipsRect(3120, 720, 2775, 510));

    // Kept hidden: it carries the device name, which the opener sets and connectOnce() reads.
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(twipsRect(5640, 0, 375, 285));
    Text1->setVisible(false);

    vordek_1 = new vordek::VordekWidget(this);
    vordek_1->setObjectName(QStringLiteral("vordek_1"));
    vordek_1->setVisible(false);

    // Fires once, a second after it is started, so the dialog is already up when the connection is
    // tried and when a failure closes it.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    Timer1->setSingleShot(true);

    connect(Timer1, &QTimer::timeout, this, &AYARLAR::connectOnce);
    connect(Command1, &QPushButton::clicked, this, &AYARLAR::clearManagementLog);
    connect(Command2, &QPushButton::clicked, this, &AYARLAR::clearEnrollments);
    connect(Command3, &QPushButton::clicked, this, &AYARLAR::clearAttendanceLog);
    connect(Button2, &QPushButton::clicked, this, &AYARLAR::readClock);
    connect(Button4, &QPushButton::clicked, this, &AYARLAR::sendClock);
}

void AYARLAR::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A dialog can be shown again after being hidden; the flag ties the connection attempt to the
    // first show.
    if (!shown_) {
        shown_ = true;
        Timer1->start();
    }
}

void AYARLAR::connectOnce()
{
    Timer1->stop();
    if (link_ != Link::Waiting)
        return;
    const Result<std::optional<CihazRecord>> found = db_.deviceByName(Text1->text());
    // A failed query and a name without a row both leave device_ empty; found is kept to tell them
    // apart below.
    device_ = found.valueOr(std::nullopt);
    if (!device_) {
        // The dialog stays open in this state, but each command then ends in failed().
        link_ = Link::Unconnected;
        // A table that cannot be read must not pass for a name without a row.
        if (!found)
            prompter_.message(this, QMessageBox::Critical, QStringLiteral("Hata"),
                              QStringLiteral("Cihaz Kaydı Veritabanından Okunamadı.\n%1").arg(found.error().message));
        return;
    }
    ConnectWork work;
    // The same object serves as work and observer. The link has to stay open after run(), since
    // later commands talk over this control.
    TerminalRunner runner(vordek_1->control(), work, {LinkPolicy::KeepLastOpen, DeviceBracket::None});
    const TerminalReport report = runner.run({*device_}, work).value(0);
    if (report.reach == TerminalReach::Worked) {
        link_ = Link::Connected;
        return;
    }
    // link_ leaves Waiting before the message box is shown; close() then leads through done() to
    // unload().
    link_ = Link::Closed;
    prompter_.message(this, QMessageBox::Critical, QStringLiteral("HATA"), QStringLiteral("BAĞLANTI KURULAMADI"));
    close();
}

void AYARLAR::failed() { prompter_.message(this, QMessageBox::Critical, QStringLiteral("Bilgi"), failedText); }

void AYARLAR::setBusy(bool busy)
{
    busy_ = busy;
    // The casts give the list a single element type; StyledButton pointers beside QPushButton ones
    // would not deduce.
    for (QPushButton *b :
         {Command1, Command2, Command3, static_cast<QPushButton *>(Button2), static_cast<QPushButton *>(Button4)})
        b->setEnabled(!busy);
}

void AYARLAR::operate(const std::function<void(int32_t, const QString &)> &work)
{
    // Without a row there is no terminal number to send anything to.
    if (link_ != Link::Connected || !device_ || !device_->cihazNo) {
        failed();
        return;
    }
    // Set before processEvents(), so a click already queued meets disabled buttons and cannot
    // start a second operation inside this one.
    setBusy(true);
    QApplication::processEvents();
    const int32_t machine = *device_->cihazNo;
    const QString name = device_->cihazAd;
    // The work shows its own result, so Done adds nothing; the other outcomes are reported here.
    // busy_ stays set until the message has been answered, which keeps the dialog from closing
    // under it.
    switch (runDisabled(vordek_1->control(), machine, &*device_, [&] { work(machine, name); })) {
    case DisabledRun::NotDisabled: failed(); break;
    case DisabledRun::Busy:
        prompter_.message(this, QMessageBox::Critical, QStringLiteral("Bilgi"), busyText() + u'.');
        break;
    case DisabledRun::LeftDisabled:
        prompter_.message(this, QMessageBox::Critical, QStringLiteral("Hata"), leftDisabledText() + u'.');
        break;
    case DisabledRun::Done: break;
    }
    setBusy(false);
}

void AYARLAR::clearStore(DeviceStore store)
{
    if (busy_)
        return;
    // Checked here as well as in operate(), so the user is not asked to confirm a deletion that
    // cannot be sent.
    if (link_ != Link::Connected) {
        failed();
        return;
    }
    const StoreTexts texts = textsOf(store);
    const QMessageBox::StandardButton answer =
        prompter_.message(this, QMessageBox::Information, QStringLiteral("Uyarı"), QString::fromUtf8(texts.question),
                          QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer != QMessageBox::Yes)
        return;
    // Capturing texts and store by reference holds because operate() runs the work before it
    // returns.
    operate([&](int32_t machine, const QString &) {
        if (clearDeviceStore(vordek_1->control(), machine, store))
            prompter_.message(this, QMessageBox::Information, QStringLiteral("Bilgi"),
                              QString::fromUtf8(texts.success));
        else
            prompter_.message(this, QMessageBox::Critical, QStringLiteral("Bilgi"), QString::fromUtf8(texts.failure));
    });
}

void AYARLAR::clearManagementLog() { clearStore(DeviceStore::ManagementLog); }
void AYARLAR::clearEnrollments() { clearStore(DeviceStore::Enrollments); }
void AYARLAR::clearAttendanceLog() { clearStore(DeviceStore::AttendanceLog); }

void AYARLAR::readClock()
{
    if (busy_)
        return;
    operate([this](int32_t machine, const QString &name) {
        int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, dayOfWeek = 0;
        // The values come back through the reference arguments. On failure the message is taken
        // from the control right after the call, and tarih and saat keep what they showed.
        if (!vordek_1->control().GetDeviceTime(machine, year, month, day, hour, minute, dayOfWeek)) {
            prompter_.message(this, QMessageBox::Critical, QStringLiteral("Uyarı"),
                              errorCodeMessage(vordek_1->control()));
            return;
        }
        tarih->setDate(QDate(year, month, day));
        saat->setText(clockBoxText(hour, minute));
        prompter_.message(this, QMessageBox::Information, QStringLiteral("Bilgi"),
                          name + QStringLiteral(" Adlı Cihazdan Tarih Saat Bilgileri Alındı.."));
    });
}

// The PC's clock is sent; what tarih and saat show plays no part.
void AYARLAR::sendClock()
{
    if (busy_)
        return;
    operate([this](int32_t machine, const QString &name) {
        // A failure is reported from inside the work, as in readClock(), so operate() still goes
        // on to end the busy state.
        if (!setDeviceClock(vordek_1->control(), machine)) {
            prompter_.message(this, QMessageBox::Critical, QStringLiteral("Uyarı"),
                              errorCodeMessage(vordek_1->control()));
            return;
        }
        prompter_.message(this, QMessageBox::Information, QStringLiteral("Bilgi"),
                          name + QStringLiteral(" Adlı Cihazdan Tarih Saat Bilgileri Ayarlandı."));
    });
}

void AYARLAR::closeEvent(QCloseEvent *event)
{
    // An operation runs to its end; the window closes after it.
    if (busy_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Escape does not close the window; only its close box does.
void AYARLAR::keyPressEvent(QKeyEvent *event)
{
    // Passed on, Escape would make QDialog reject and so close; other keys keep their usual
    // handling.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void AYARLAR::done(int result)
{
    // A dialog closed within its first second still has the timer pending; stopped here, it cannot
    // open the link after unload() has closed the port.
    Timer1->stop();
    unload();
    QDialog::done(result);
}

void AYARLAR::unload()
{
    // done() and the destructor both come here, so the port is closed by whichever runs first.
    if (unloaded_)
        return;
    unloaded_ = true;
    vordek_1->control().CloseCommPort();
}

} // namespace talvor::ui
