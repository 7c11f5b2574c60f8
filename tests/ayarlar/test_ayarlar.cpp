// The device settings window driven offscreen against a simulated terminal on loopback.
#include "../support/databasetest.h"
#include "../support/nofiles.h"
#include "../support/terminalrow.h"
#include "../support/terminals.h"
#include "simulator/state.h"
#include "talvor/ui/anaform.h"
#include "talvor/ui/applicationwindows.h"
#include "talvor/ui/ayarlar.h"
#include "talvor/ui/prompter.h"
#include "talvor/ui/styledbutton.h"
#include "talvor/ui/tanimla.h"
#include "vordek/clock.h"
#include "vordek/vordek.h"
#include "vordek/vordekwidget.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace talvor;
using namespace talvor::ui;
using fixture::fault;
using fixture::sent;

namespace {

// Records every message with the buttons' state at that moment, and answers from a script.
class RecordingPrompter : public Prompter {
public:
    // One message as it was shown. buttonsEnabled is kept because the window enables its buttons
    // again later, when a test could no longer see that they were off.
    struct Shown {
        QMessageBox::Icon icon;
        QString title;
        QString text;
        bool buttonsEnabled;
    };
    QMessageBox::StandardButton message(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                        const QString &text, QMessageBox::StandardButtons) override
    {
        const auto *w = qobject_cast<AYARLAR *>(parent);
        // The flag is true only if the parent is an AYARLAR window with both buttons enabled; any
        // other parent, or none, records false.
        shown.append({icon, title, text, w && w->Command1->isEnabled() && w->Button4->isEnabled()});
        // Scripted answers are used up in order. Once they run out the reply is Ok, so a
        // confirmation without a scripted Yes does not count as agreement.
        return answers.isEmpty() ? QMessageBox::Ok : answers.takeFirst();
    }
    QStringList texts() const
    {
        QStringList t;
        for (const Shown &s : shown)
            t << s.text;
        return t;
    }
    QList<QMessageBox::StandardButton> answers;
    QList<Shown> shown;
};

// Joins a database, a simulated terminal and the window. A test normally calls startTerminal,
// which also inserts the device row, and then open, which looks that row up by name. Messages end
// up in prompter, and the terminal's side is read through commands, saved or a snapshot.
class Ayarlar : public testsupport::DatabaseTest {
protected:
    void SetUp() override
    {
        // The base has to be set up first, since the state path below is made from its temporary
        // directory.
        DatabaseTest::SetUp();
        fixture::shortTimeouts();
        statePath = tmp.filePath(QStringLiteral("terminal.json"));
    }
    // The window was built on db and prompter, so it is destroyed here while both still exist.
    void TearDown() override { window.reset(); }

    // A terminal with two of each log record, saving its state after every change.
    void startTerminal(std::vector<talvor::sim::Fault> faults = {}, std::optional<uint32_t> clock = 356428182)
    {
        talvor::sim::State s = fixture::withRecords(7, 2);
        // Passing nullopt starts the terminal with no clock value; the default is 2011-04-18
        // 07:49:42.
        s.clock = clock;
        s.superLog.push_back({0, 1, 2, 3});
        s.superLog.push_back({60, 1, 3, 3});
        talvor::sim::Config config;
        config.state = s;
        config.faults = std::move(faults);
        config.saveStatePath = statePath;
        terminal = std::make_unique<talvor::sim::Simulator>(std::move(config));
        QString error;
        ASSERT_TRUE(terminal->start(&error)) << error.toStdString();
        // The row comes after the start because it needs the port the running simulator reports.
        // Number 7 matches the one given to withRecords.
        ASSERT_TRUE(db->insertDevice(testsupport::TerminalRow(name).number(7).port(terminal->port())));
    }
    // The window as the openers leave it: the name written, shown, and (unless told not
    // to) past its one connection step.
    void open(bool connect = true)
    {
        window = std::make_unique<AYARLAR>(*db, prompter);
        // The name must be in place before the connection step, because the device row is found
        // through it.
        window->Text1->setText(name);
        window->show();
        // Calling the step directly spares most tests the one-second wait for Timer1.
        if (connect)
            window->connectOnce();
    }
    // The saved state, once the terminal has saved what it answered: the window keeps
    // its link open, and the terminal saves when the link goes quiet.
    talvor::sim::State saved()
    {
        // Reading the file before this wait could give a state from before the last command.
        EXPECT_TRUE(terminal->waitUntilSaved());
        QFile f(statePath);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        talvor::sim::State s;
        QString error;
        EXPECT_TRUE(talvor::sim::stateFromJson(f.readAll(), s, error)) << error.toStdString();
        return s;
    }
    std::vector<int32_t> commands() const { return fixture::commands(*terminal); }

    // Used both for the inserted row and for the window's text. A test that changes it before
    // startTerminal renames both; one that changes it afterwards makes the window look for a row
    // that does not exist.
    QString name = QStringLiteral("Giriş Kapısı");
    QString statePath;
    RecordingPrompter prompter;
    std::unique_ptr<talvor::sim::Simulator> terminal;
    // Declared after prompter and terminal, so it is destroyed before them if TearDown has not
    // already reset it.
    std::unique_ptr<AYARLAR> window;
};

} // namespace

TEST_F(Ayarlar, LayoutCaptionsAndHiddenControls)
{
    // No terminal is started here: without the connection step the layout can be checked alone.
    open(false);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Cihaz Ayarları"));
    EXPECT_EQ(window->size(), QSize(431, 166));
    EXPECT_EQ(window->Frame1->title(), QStringLiteral("Kayıt Silme İşlemleri "));
    EXPECT_EQ(window->Frame2->title(), QStringLiteral("Tarih Saat Ayarları"));
    EXPECT_EQ(window->Command1->text(), QStringLiteral("İdare Yetkileri Sil"));
    EXPECT_EQ(window->Command2->text(), QStringLiteral("Personel Kayıtlarıi Sil"));
    EXPECT_EQ(window->Command3->text(), QStringLiteral("Log Kayıtları Sil"));
    EXPECT_EQ(window->Button2->text(), QStringLiteral("Cihazdan Oku"));
    EXPECT_EQ(window->Button4->text(), QStringLiteral("Cihaza Gönder"));
    EXPECT_EQ(window->Button2->backColor(), 16777215u);
    EXPECT_EQ(window->Button4->borderColor(), 7617536u);
    EXPECT_EQ(window->Command2->geometry(), QRect(144, 16, 129, 41));
    EXPECT_EQ(window->saat->geometry(), QRect(273, 21, 38, 19));
    // displayText includes the blanks of the input mask, so an unfilled time reads as underscores
    // around the colon.
    EXPECT_EQ(window->saat->displayText(), QStringLiteral("__:__"));
    EXPECT_FALSE(window->Text1->isVisible());
    EXPECT_FALSE(window->vordek_1->isVisible());
    EXPECT_EQ(window->Timer1->interval(), 1000);

    // Escape leaves it open.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(Ayarlar, ConnectsOnceAboutASecondAfterShowingAndClosesTheLinkOnUnload)
{
    startTerminal();
    open(false);
    EXPECT_EQ(window->link(), AYARLAR::Link::Waiting);
    EXPECT_TRUE(window->Timer1->isActive());
    // qWaitFor runs the event loop, which the timer needs in order to fire. The tick comes after
    // 1000 ms, so 3000 leaves two seconds for connecting.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->link() != AYARLAR::Link::Waiting; }, 3000));
    EXPECT_EQ(window->link(), AYARLAR::Link::Connected);
    // The timer must stop after its first tick, or the window would try to connect again every
    // second.
    EXPECT_FALSE(window->Timer1->isActive());
    EXPECT_TRUE(prompter.shown.isEmpty());
    EXPECT_TRUE(commands().empty()) << "opening exchanges no frame";

    window->close();
    // The link is gone: another instance's exchange finds none.
    vordek::VORDEK other;
    EXPECT_FALSE(other.EnableDevice(7, 1));
}

TEST_F(Ayarlar, ReadingPutsTheTerminalsDateAndTimeIntoTheBoxes)
{
    struct Case {
        uint32_t clock;
        QDate date;
        const char *time;
    };
    // The box holds hours and minutes only. 356428182 is 07:49:42 and shows as 07:49, and 30
    // seconds past midnight shows as 00:00.
    const Case cases[] = {
        {356428182, QDate(2011, 4, 18), "07:49"},
        {vordek::encodeTime(2024, 1, 1, 0, 0, 30), QDate(2024, 1, 1), "00:00"},
        {vordek::encodeTime(2031, 12, 31, 23, 59, 0), QDate(2031, 12, 31), "23:59"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.time);
        // The window goes before the terminal it is linked to.
        window.reset();
        terminal.reset();
        // startTerminal inserts a row under the same name on each pass, so the previous one is
        // removed first. On the first pass there is none to remove.
        if (const auto row = db->deviceByName(name).value()) {
            ASSERT_TRUE(db->deleteDevice(row->id));
        }
        startTerminal({}, c.clock);
        open();
        // Leaves only what the read itself shows, so the count of one below is exact.
        prompter.shown.clear();
        window->readClock();
        EXPECT_EQ(window->tarih->date(), c.date);
        EXPECT_EQ(window->saat->text(), QString::fromLatin1(c.time));
        ASSERT_EQ(prompter.shown.size(), 1);
        EXPECT_EQ(prompter.shown[0].text, name + QStringLiteral(" Adlı Cihazdan Tarih Saat Bilgileri Alındı.."));
        EXPECT_EQ(prompter.shown[0].icon, QMessageBox::Information);
        EXPECT_EQ(prompter.shown[0].title, QStringLiteral("Bilgi"));
        // The exchange is framed by 267 and 268, with 270 as the read between them. The terminal
        // is new on each pass, so its whole history can be compared.
        EXPECT_EQ(commands(), (std::vector<int32_t>{267, 270, 268}));
    }
}

TEST_F(Ayarlar, SendingSetsTheTerminalToThePcsClockWhateverTheBoxesShow)
{
    startTerminal();
    open();
    // Both boxes get values far from the present, so a send that used them would miss the PC's
    // clock by years.
    window->tarih->setDate(QDate(2005, 5, 5));
    window->saat->setText(QStringLiteral("11:11"));
    QTest::mouseClick(window->Button4, Qt::LeftButton);
    ASSERT_EQ(prompter.texts(), QStringList{name + QStringLiteral(" Adlı Cihazdan Tarih Saat Bilgileri Ayarlandı.")});
    EXPECT_EQ(prompter.shown[0].icon, QMessageBox::Information);
    // Taken right after the click and before saved() waits for the file, so that wait does not
    // count towards the three seconds allowed.
    const int64_t pc = vordek::terminalTimeOf(QDateTime::currentDateTime());
    EXPECT_LT(std::abs(pc - int64_t(*saved().clock)), 3);
    // The boxes keep what the user typed: sending does not refresh them.
    EXPECT_EQ(window->tarih->date(), QDate(2005, 5, 5));
    EXPECT_EQ(window->saat->text(), QStringLiteral("11:11"));
    EXPECT_EQ(commands(), (std::vector<int32_t>{267, 271, 268}));
}

TEST_F(Ayarlar, EachClearAsksAndWipesItsStore)
{
    struct Case {
        void (AYARLAR::*press)();
        int32_t code;
        const char *question;
        const char *success;
    };
    // Each row pairs a window method with the command it should send and the two texts it should
    // show. The codes differ, so one row's command cannot pass for another's.
    const Case cases[] = {
        {&AYARLAR::clearManagementLog, 281,
         "Cihazda Bulunan Tüm İdari Personel Kayıtlarını Silmek İstediğinize Eminmisiniz",
         "İdare Kayıtlarının Tümü Silindi."},
        {&AYARLAR::clearEnrollments, 279, "Cihazda Bulunan Tüm Personel Kayıtlarını Silmek İstediğinize Eminmisiniz",
         "Personel Kayıtlarının Tümü Silindi."},
        {&AYARLAR::clearAttendanceLog, 280, "Cihazda Bulunan Tüm LOG Kayıtlarını Silmek İstediğinize Eminmisiniz",
         "Log Kayıtlarının Tümü Silindi."},
    };
    // One terminal and one window serve all the rows, so the command history grows from row to
    // row.
    startTerminal();
    open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        // No and Cancel send nothing.
        for (auto answer : {QMessageBox::No, QMessageBox::Cancel}) {
            prompter.shown.clear();
            prompter.answers = {answer};
            (window.get()->*c.press)();
            EXPECT_EQ(prompter.texts(), QStringList{QString::fromUtf8(c.question)});
        }
        // This can look at the whole history because no earlier row sends this code.
        EXPECT_FALSE(sent(*terminal, c.code));

        prompter.shown.clear();
        prompter.answers = {QMessageBox::Yes};
        (window.get()->*c.press)();
        // A confirmed clear shows the question and then the result. The assertion also protects
        // the use of index 1 below.
        ASSERT_EQ(prompter.shown.size(), 2);
        EXPECT_EQ(prompter.shown[0].icon, QMessageBox::Information);
        EXPECT_EQ(prompter.shown[0].title, QStringLiteral("Uyarı"));
        EXPECT_EQ(prompter.shown[1].text, QString::fromUtf8(c.success));
        EXPECT_EQ(prompter.shown[1].title, QStringLiteral("Bilgi"));
        EXPECT_FALSE(prompter.shown[1].buttonsEnabled) << "the other buttons wait while a clear runs";
        // The result message was recorded with the buttons disabled, so they must be enabled again
        // only after it has been answered.
        EXPECT_TRUE(window->Command1->isEnabled());
        const auto codes = commands();
        ASSERT_GE(codes.size(), 3u);
        // Only the last three commands belong to this row. The size check above keeps end() - 3
        // inside the vector.
        EXPECT_EQ((std::vector<int32_t>(codes.end() - 3, codes.end())), (std::vector<int32_t>{267, c.code, 268}));
    }
    // The saved state after the last clear (its save ends before the enable is taken).
    const talvor::sim::State s = saved();
    EXPECT_TRUE(s.superLog.empty());
    EXPECT_TRUE(s.generalLog.empty());
    // Taken from the live terminal rather than from s, because the saved file may be older than
    // the enable command.
    EXPECT_TRUE(terminal->snapshot().state.enabled);
}

TEST_F(Ayarlar, ARefusedClearAndAFailedReadSayWhatHappenedAndReEnable)
{
    // corrupt:5: the data of the clock read, after the three frames of the refused clear.
    startTerminal({fault("refuse:280"), fault("corrupt:5")});
    open();
    prompter.answers = {QMessageBox::Yes};
    window->clearAttendanceLog();
    ASSERT_EQ(prompter.shown.size(), 2);
    EXPECT_EQ(prompter.shown[1].text, QStringLiteral("Log Kayıtları Silinemedi."));
    EXPECT_EQ(prompter.shown[1].icon, QMessageBox::Critical);
    EXPECT_EQ(prompter.shown[1].title, QStringLiteral("Bilgi"));
    // A refused clear must leave the records alone: both that withRecords created are still there.
    EXPECT_EQ(saved().generalLog.size(), 2u);

    prompter.shown.clear();
    // A known text, so that a failed read which blanked or overwrote the box would show.
    window->saat->setText(QStringLiteral("10:20"));
    window->readClock();
    ASSERT_EQ(prompter.texts(), QStringList{QStringLiteral("Hata Oluştu.Hata Kodu : 3")});
    EXPECT_EQ(prompter.shown[0].icon, QMessageBox::Critical);
    EXPECT_EQ(prompter.shown[0].title, QStringLiteral("Uyarı"));
    EXPECT_EQ(window->saat->text(), QStringLiteral("10:20"));
    // Both failures still end with 268, so the terminal is not left disabled. Answers 1 to 3
    // belong to the clear and the fourth to the second 267, which makes the damaged fifth the
    // reply to 270.
    EXPECT_EQ(commands(), (std::vector<int32_t>{267, 280, 268, 267, 270, 268}));
}

TEST_F(Ayarlar, ATerminalThatDoesNotConnectShowsOneMessageAndTheWindowIsGone)
{
    // The row is inserted by hand because no simulator runs; its port is one where nothing
    // answers.
    ASSERT_TRUE(db->insertDevice(testsupport::TerminalRow(name).number(7).port(fixture::deadPort())));
    open(false);
    // Covers the one-second tick and then the failing connection attempt, hence the longer limit
    // than for a connection that succeeds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->link() != AYARLAR::Link::Waiting; }, 5000));
    // A failed connection ends in Closed and hides the window, unlike a missing row, which ends in
    // Unconnected and leaves it open.
    EXPECT_EQ(window->link(), AYARLAR::Link::Closed);
    ASSERT_EQ(prompter.shown.size(), 1);
    EXPECT_EQ(prompter.shown[0].text, QStringLiteral("BAĞLANTI KURULAMADI"));
    EXPECT_EQ(prompter.shown[0].title, QStringLiteral("HATA"));
    EXPECT_EQ(prompter.shown[0].icon, QMessageBox::Critical);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(Ayarlar, ButtonsBeforeTheConnectionOrWithoutARowSendNothing)
{
    startTerminal();
    const auto pressAll = [this] {
        prompter.shown.clear();
        window->clearManagementLog();
        window->clearEnrollments();
        window->clearAttendanceLog();
        window->readClock();
        window->sendClock();
        // Five actions must give five identical messages, so none of them stays silent or goes on
        // to ask its question.
        EXPECT_EQ(prompter.texts(), QStringList(5, QStringLiteral("İşlem Başarısız...")));
        // value(0) returns an empty record if nothing was shown, so the test fails here without
        // reading past the end.
        EXPECT_EQ(prompter.shown.value(0).title, QStringLiteral("Bilgi"));
    };
    open(false); // before the tick
    pressAll();

    // Changed after startTerminal, so the stored row keeps the old name and the lookup finds
    // nothing.
    name = QStringLiteral("Başka Cihaz");
    open(); // no row has this name
    EXPECT_EQ(window->link(), AYARLAR::Link::Unconnected);
    EXPECT_TRUE(window->isVisible()) << "the window stays open";
    pressAll();
    // Covers both rounds: neither the ten refused actions nor the connection step without a row
    // sent a command.
    EXPECT_TRUE(terminal->snapshot().history.empty());
}

TEST_F(Ayarlar, ANameWithAnApostropheFindsItsRow)
{
    // An apostrophe ends a quoted text in SQL, so a lookup that pasted the name into its statement
    // would break on this row. The name is set first so that row and window share it.
    name = QStringLiteral("Ali'nin Cihazı");
    startTerminal();
    open();
    EXPECT_EQ(window->link(), AYARLAR::Link::Connected);
    window->readClock();
    EXPECT_EQ(prompter.texts(), QStringList{name + QStringLiteral(" Adlı Cihazdan Tarih Saat Bilgileri Alındı..")});
}

// Both openers hand the current row's name to the window and show it modally.
TEST_F(Ayarlar, OpenedFromTheMainWindowAndTheDeviceDefinitions)
{
    startTerminal();
    testsupport::NoFiles files;
    ApplicationWindows windows(*db, prompter, files);
    QStringList seen;
    // Has to be called before the window is opened, since a modal window holds up the caller until
    // it closes. The timer then fires inside the modal loop, notes the name and closes the window.
    const auto closeWhenShown = [&] {
        QTimer::singleShot(50, [&] {
            // If a different window or none is modal, nothing is noted and the final comparison
            // fails.
            if (auto *w = qobject_cast<AYARLAR *>(QApplication::activeModalWidget())) {
                seen << w->Text1->text();
                w->close();
            }
        });
    };
    ANAFORM main(*db, prompter, windows);
    main.activate();
    closeWhenShown();
    main.findChild<StyledButton *>(QStringLiteral("Button5"))->click();

    TANIMLA definitions(*db, prompter, files, windows);
    closeWhenShown();
    definitions.Menu1Item1->trigger();
    // One entry for each opener, so this also proves that both windows really appeared.
    EXPECT_EQ(seen, (QStringList{name, name}));
}
