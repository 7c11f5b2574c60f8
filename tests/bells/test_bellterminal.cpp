// Both bell windows against simulated terminals over loopback: what they read, what the
// terminal holds after a write (its saved state file), and what they leave alone.
#include "../support/databasetest.h"
#include "../support/linkrecorder.h"
#include "../support/terminals.h"
#include "talvor/bellblock.h"
#include "talvor/ui/frmbellinfo.h"
#include "talvor/ui/prompter.h"
#include "talvor/ui/styledbutton.h"
#include "talvor/ui/zilayar.h"
#include "vordek/clock.h"
#include "vordek/vordekwidget.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace fixture;
using namespace talvor;
using namespace talvor::ui;

namespace {

constexpr int32_t kGetBells = 288, kSetBells = 289, kGetWeekly = 293, kDisable = 267, kEnable = 268;

// The link stays open after a bell window: another instance can talk on it at once.
bool linkStillOpen(int32_t machine)
{
    vordek::VORDEK other;
    int32_t value = 0;
    uint8_t info[vordek::kBellInfoSize] = {};
    return other.GetBellTime(machine, value, info);
}

class EightBellTerminal : public ::testing::Test {
protected:
    void SetUp() override { shortTimeouts(); }

    // The window as the main window hands it over: prepared from the row, then shown.
    void open(uint16_t port, int32_t number)
    {
        window = std::make_unique<frmBellInfo>();
        window->prepare(testsupport::TerminalRow("Zil").number(number).port(port).record());
        window->show();
    }

    QString message() const { return window->lblMessage->text(); }

    std::unique_ptr<frmBellInfo> window;
};

TEST_F(EightBellTerminal, ReadShowsBellsWithoutLeadingZerosAndFlagsAboveOneOff)
{
    sim::State s = withRecords(3, 0);
    s.bells[0] = {1, 7, 5};
    s.bells[2] = {2, 9, 15}; // a flag of 2
    s.bells[7] = {1, 23, 59};
    s.bellDuration = 15;
    auto terminal = startTerminal(s);
    open(terminal->port(), 3);
    EXPECT_EQ(window->mMachineNumber, 3);
    QTest::mouseClick(window->cmdRead, Qt::LeftButton);

    EXPECT_EQ(message(), "Tamamlandı!");
    EXPECT_EQ(window->txtHour[0]->text(), "7");
    EXPECT_EQ(window->txtMinute[0]->text(), "5");
    EXPECT_TRUE(window->chkValid[0]->isChecked());
    EXPECT_EQ(window->txtHour[2]->text(), "9");
    EXPECT_FALSE(window->chkValid[2]->isChecked());
    EXPECT_EQ(window->txtHour[1]->text(), "0");
    EXPECT_FALSE(window->chkValid[1]->isChecked());
    EXPECT_EQ(window->txtMinute[7]->text(), "59");
    EXPECT_EQ(window->txtBellCount->text(), "15");
    EXPECT_EQ(commands(*terminal), (std::vector<int32_t>{kDisable, kGetBells, kEnable}));

    // Closing the window leaves its link open.
    window->close();
    window.reset();
    EXPECT_TRUE(linkStillOpen(3));
}

TEST_F(EightBellTerminal, WriteSendsTheArrayAsTyped)
{
    QTemporaryDir dir;
    const QString saved = dir.filePath("state.json");
    sim::Config config;
    config.state = withRecords(1, 0);
    config.state.bells[4] = {1, 6, 6};
    config.saveStatePath = saved;
    sim::Simulator terminal(std::move(config));
    ASSERT_TRUE(terminal.start());
    open(terminal.port(), 1);

    for (int i = 0; i < 8; ++i) {
        window->txtHour[size_t(i)]->setText("0");
        window->txtMinute[size_t(i)]->setText("0");
    }
    window->chkValid[0]->setChecked(true);
    window->txtHour[0]->setText("8");
    window->txtMinute[0]->setText("30");
    window->txtBellCount->setText("10");
    QTest::mouseClick(window->cmdWrite, Qt::LeftButton);
    EXPECT_EQ(message(), "Tamamlandı!");
    EXPECT_EQ(commands(terminal), (std::vector<int32_t>{kDisable, kSetBells, kEnable}));

    // Bytes 1,0,…, 8,0,…, 30,0,… as the terminal keeps them, bell by bell (saved once the
    // link the window keeps open has gone quiet).
    ASSERT_TRUE(terminal.waitUntilSaved());
    const QJsonObject state = QJsonDocument::fromJson(readFile(saved)).object();
    const QJsonArray bells = state.value("bells").toArray();
    ASSERT_EQ(bells.size(), 8);
    EXPECT_EQ(bells[0].toObject(), (QJsonObject{{"valid", 1}, {"hour", 8}, {"minute", 30}}));
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ(bells[i].toObject(), (QJsonObject{{"valid", 0}, {"hour", 0}, {"minute", 0}})) << i;
    EXPECT_EQ(state.value("bellDuration").toInt(), 10);

    // An hour of 25 goes out as 25: the window does not check the clock's range.
    window->txtHour[1]->setText("25");
    QTest::mouseClick(window->cmdWrite, Qt::LeftButton);
    EXPECT_EQ(message(), "Tamamlandı!");
    EXPECT_EQ(terminal.snapshot().state.bells[1].hour, 25);
}

// A box that is no whole number from 0 to 255, or a duration beyond 32 bits: nothing is
// sent, the terminal is not disabled, and the message names the bad argument.
TEST_F(EightBellTerminal, WriteRefusesBoxesThatAreNoByte)
{
    auto terminal = startTerminal(withRecords(1, 0));
    open(terminal->port(), 1);
    const struct {
        const char *hour;
        const char *minute;
        const char *duration;
    } cases[] = {
        {"", "0", "0"},    {"256", "0", "0"}, {"0", "-1", "0"},
        {"8.5", "0", "0"}, {"0", "x", "0"},   {"0", "0", "4294967296"},
    };
    for (const auto &c : cases) {
        for (int i = 0; i < 8; ++i) {
            window->txtHour[size_t(i)]->setText("1");
            window->txtMinute[size_t(i)]->setText("1");
        }
        window->txtHour[3]->setText(c.hour);
        window->txtMinute[3]->setText(c.minute);
        window->txtBellCount->setText(c.duration);
        QTest::mouseClick(window->cmdWrite, Qt::LeftButton);
        EXPECT_EQ(message(), "Tanımsız Parametre") << c.hour << " " << c.minute << " " << c.duration;
    }
    EXPECT_TRUE(commands(*terminal).empty());
    EXPECT_EQ(terminal->snapshot().state.bells[3], (sim::EightBell{}));
}

TEST_F(EightBellTerminal, RefusedOperationsShowTheErrorTextAndReEnable)
{
    sim::State s = withRecords(1, 0);
    s.bells[0] = {1, 7, 5};
    auto terminal = startTerminal(s, {fault("refuse:288"), fault("refuse:289")});
    open(terminal->port(), 1);
    window->txtHour[0]->setText("12");
    window->txtBellCount->setText("4");
    QTest::mouseClick(window->cmdRead, Qt::LeftButton);
    // Reply status 0: last error 5.
    EXPECT_EQ(message(), "Hafıza Taştı");
    EXPECT_EQ(window->txtHour[0]->text(), "12");
    EXPECT_EQ(window->txtBellCount->text(), "4");

    for (int i = 0; i < 8; ++i) {
        window->txtHour[size_t(i)]->setText("0");
        window->txtMinute[size_t(i)]->setText("0");
    }
    QTest::mouseClick(window->cmdWrite, Qt::LeftButton);
    EXPECT_EQ(message(), "Hafıza Taştı");
    EXPECT_EQ(commands(*terminal), (std::vector<int32_t>{kDisable, kGetBells, kEnable, kDisable, kSetBells, kEnable}));
}

// The opener's link did not open: "Oku" and "Yaz" say "No Device" after the one refused
// EnableDevice, with nothing read, written or re-enabled.
TEST_F(EightBellTerminal, NoConnectionShowsNoDeviceAndCallsNothingElse)
{
    testsupport::LinkRecorder recorder;
    open(deadPort(), 1);
    EXPECT_EQ(recorder.entries(), QStringList({"close", "close", "open failed"}));
    recorder.log().clear();
    window->txtHour[0]->setText("3");
    QTest::mouseClick(window->cmdRead, Qt::LeftButton);
    EXPECT_EQ(message(), "No Device");
    EXPECT_FALSE(recorder.entries().contains("288"));
    EXPECT_FALSE(recorder.entries().contains("268"));
    EXPECT_EQ(window->txtHour[0]->text(), "3");

    for (int i = 0; i < 8; ++i) {
        window->txtHour[size_t(i)]->setText("0");
        window->txtMinute[size_t(i)]->setText("0");
    }
    window->txtBellCount->setText("0"); // empty at opening, which is no number to send
    recorder.log().clear();
    QTest::mouseClick(window->cmdWrite, Qt::LeftButton);
    EXPECT_EQ(message(), "No Device");
    EXPECT_FALSE(recorder.entries().contains("289"));
    EXPECT_FALSE(recorder.entries().contains("268"));
}

class WeeklyTerminal : public testsupport::DatabaseTest {
protected:
    void SetUp() override
    {
        shortTimeouts();
        DatabaseTest::SetUp();
    }

    // A terminal whose block has `hold` seconds and, for Pazartesi, kinds 5 and 3 at
    // 07:05 and 12:30 in its first two slots; slot 3 is `third`.
    static sim::State weekly(int32_t machine, uint32_t hold, BellSlot third = {})
    {
        sim::State s = withRecords(machine, 0);
        WeeklyBells week;
        week.BellHoldTime = hold;
        week.BellTime[1].slot[0] = {5, 1, 7, 5};
        week.BellTime[1].slot[1] = {3, 1, 12, 30};
        week.BellTime[1].slot[2] = third;
        week.BellTime[1].slot[8] = {1, 1, 9, 9}; // beyond the eight read
        week.BellTime[3].slot[0] = {2, 1, 18, 45};
        s.weeklyBells = encodeBellBlock(week);
        s.weeklyBellValue = 77;
        return s;
    }

    void open()
    {
        window = std::make_unique<ZILAYAR>(*db, prompter);
        window->show();
    }

    void choose(const QString &day)
    {
        const int index = window->Combo1->findText(day);
        window->Combo1->setCurrentIndex(index);
        emit window->Combo1->activated(index);
    }

    ScriptedPrompter prompter;
    std::unique_ptr<ZILAYAR> window;
};

TEST_F(WeeklyTerminal, ReadShowsTheSelectedDaysFirstEightSlots)
{
    auto terminal = startTerminal(weekly(1, 90, {2, 1, 100, 0}));
    ASSERT_TRUE(db->insertDevice(testsupport::TerminalRow("Okul").port(terminal->port())));
    raw("UPDATE ZIL SET SURE = '20', SAAT1 = '06:00', TUR1 = 2, SAAT9 = '10:10', TUR9 = 3 WHERE GUN = 'Pazartesi'");
    open();
    choose("Pazartesi");
    ASSERT_EQ(window->saat(1)->displayText(), "06:00");
    QTest::mouseClick(window->Button1, Qt::LeftButton);

    EXPECT_EQ(window->Text1->text(), "3"); // 90 is shown as 3
    EXPECT_EQ(window->saat(1)->displayText(), "07:05");
    EXPECT_EQ(window->durum(1)->currentText(), "Zil"); // kind 5
    EXPECT_EQ(window->saat(2)->displayText(), "12:30");
    EXPECT_EQ(window->durum(2)->currentText(), "Tümü");
    // An hour of three digits does not fit the box: shown empty, its kind as read.
    EXPECT_EQ(window->saat(3)->displayText(), "__:__");
    EXPECT_EQ(window->durum(3)->currentText(), "Çan");
    EXPECT_EQ(window->saat(4)->displayText(), "00:00");
    EXPECT_EQ(window->durum(4)->currentText(), "Kapalı");
    // Slots 9 to 24 keep the PC's values.
    EXPECT_EQ(window->saat(9)->displayText(), "10:10");
    EXPECT_EQ(window->durum(9)->currentText(), "Tümü");
    EXPECT_EQ(commands(*terminal), (std::vector<int32_t>{kDisable, kGetWeekly, kEnable}));
    // Nothing is stored until "Kaydet".
    EXPECT_EQ(rawValue("SELECT SAAT1 FROM ZIL WHERE GUN = 'Pazartesi'").toString(), "06:00");
    EXPECT_TRUE(prompter.shown.isEmpty());

    QTest::mouseClick(window->Button4, Qt::LeftButton);
    EXPECT_EQ(rawValue("SELECT SAAT1 FROM ZIL WHERE GUN = 'Pazartesi'").toString(), "07:05");
    EXPECT_EQ(rawValue("SELECT DAKIKA1 FROM ZIL WHERE GUN = 'Pazartesi'").toDouble(), 425.0);
    EXPECT_EQ(rawValue("SELECT SURE FROM ZIL WHERE GUN = 'Pazartesi'").toString(), "3");

    // The window leaves its link open when it goes.
    window->close();
    window.reset();
    EXPECT_TRUE(linkStillOpen(1));
}

TEST_F(WeeklyTerminal, HoldTimeOfSixtyIsShownAsItIs)
{
    for (const auto &[hold, shown] : {std::pair{60u, "60"}, std::pair{61u, "3"}, std::pair{0u, "0"}}) {
        auto terminal = startTerminal(weekly(1, hold));
        raw("DELETE FROM CIHAZ");
        ASSERT_TRUE(db->insertDevice(testsupport::TerminalRow("Okul").port(terminal->port())));
        open();
        QTest::mouseClick(window->Button1, Qt::LeftButton);
        EXPECT_EQ(window->Text1->text(), shown) << hold;
    }
}

// The opener tested the first row; the window reads from the one current in its own list.
TEST_F(WeeklyTerminal, ReadTalksToTheDeviceListsCurrentRow)
{
    auto first = startTerminal(weekly(1, 5));
    auto second = startTerminal(weekly(2, 7));
    ASSERT_TRUE(db->insertDevice(testsupport::TerminalRow("Bir").number(1).port(first->port())));
    ASSERT_TRUE(db->insertDevice(testsupport::TerminalRow("Iki").number(2).port(second->port())));
    open();
    choose("Çarşamba");
    QTableView *devices = window->DataGrid2;
    const QRect cell = devices->visualRect(devices->model()->index(1, 0));
    QTest::mouseClick(devices->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(window->currentDevice(), 1);
    QTest::mouseClick(window->Button1, Qt::LeftButton);
    EXPECT_EQ(window->Text1->text(), "7");
    EXPECT_EQ(window->saat(1)->displayText(), "18:45");
    EXPECT_EQ(window->durum(1)->currentText(), "Çan");
    EXPECT_TRUE(commands(*first).empty());
    EXPECT_EQ(commands(*second), (std::vector<int32_t>{kDisable, kGetWeekly, kEnable}));
}

TEST_F(WeeklyTerminal, FailuresEndSilentlyWithTheSlotsUnchanged)
{
    auto refusing = startTerminal(weekly(1, 5), {fault("refuse:293")});
    ASSERT_TRUE(db->insertDevice(testsupport::TerminalRow("Ret").port(refusing->port())));
    ASSERT_TRUE(db->insertDevice(testsupport::TerminalRow("Yok").port(deadPort())));
    raw("UPDATE ZIL SET SURE = '20', SAAT1 = '06:00', TUR1 = 2 WHERE GUN = 'Pazartesi'");
    open();
    choose("Pazartesi");
    for (const int row : {0, 1}) {
        SCOPED_TRACE(row);
        window->DataGrid2->setCurrentIndex(window->DataGrid2->model()->index(row, 0));
        QTest::mouseClick(window->Button1, Qt::LeftButton);
        EXPECT_EQ(window->Text1->text(), "20");
        EXPECT_EQ(window->saat(1)->displayText(), "06:00");
        EXPECT_EQ(window->durum(1)->currentText(), "Çan");
    }
    // Refused: the terminal is enabled again.
    EXPECT_EQ(commands(*refusing), (std::vector<int32_t>{kDisable, kGetWeekly, kEnable}));
    EXPECT_TRUE(prompter.shown.isEmpty());
}

} // namespace
