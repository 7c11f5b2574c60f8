// "Verileri Aktar" in the main window, offscreen, against simulated terminals: the window
// is disabled with the banner shown while the transfer runs, the statuses land in the grid
// and in DURUM, and the window comes back enabled with the first row current.
#include "../support/databasetest.h"
#include "../support/terminals.h"
#include "talvor/database.h"
#include "talvor/devicelistmodel.h"
#include "talvor/transferlock.h"
#include "talvor/ui/anaform.h"
#include "talvor/ui/prompter.h"
#include "talvor/ui/styledbutton.h"
#include "talvor/ui/windowfactory.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace fixture;
using talvor::DeviceListModel;

namespace {

// Drives the real window with simulated terminals behind it. Each test inserts its devices into
// the database, opens the window, presses Button1 through clickAndWatch() and then compares the
// visible grid with the stored rows, the output files and the terminals' logs.
class WindowTransfer : public testsupport::DatabaseTest {
protected:
    void SetUp() override
    {
        shortTimeouts();
        DatabaseTest::SetUp();
    }
    void TearDown() override
    {
        // The window was built on *db, so it has to go before the database does.
        window.reset();
        db.reset();
    }
    void open()
    {
        window = std::make_unique<talvor::ui::ANAFORM>(*db, prompter, windows);
        window->show();
    }
    // Status texts as the view's model gives them, in row order. durum() reads the same column
    // from the database, so comparing both catches a status that reached only one of them.
    QStringList grid()
    {
        QStringList out;
        const DeviceListModel &m = window->deviceList();
        for (int row = 0; row < m.rowCount(); ++row)
            out << m.index(row, DeviceListModel::Durum).data().toString();
        return out;
    }
    QStringList durum()
    {
        QStringList out;
        for (const talvor::CihazRecord &r : db->allDevices().value())
            out << r.durum;
        return out;
    }

    // What the window looked like whenever the transfer let events run.
    struct Sample {
        // A Qt widget also reports itself disabled when an ancestor is, so strip can be false
        // merely because the window is.
        bool banner, enabled, strip;
    };
    // mouseClick() delivers the click synchronously and the transfer runs inside it. The
    // zero-interval timer can fire only when the transfer processes events, so each sample shows
    // the window mid-run, and an empty list means no events were processed.
    QList<Sample> clickAndWatch()
    {
        QList<Sample> samples;
        QTimer watch;
        watch.setInterval(0);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            samples.append({window->Banner->isVisible(), window->isEnabled(), window->Frame1->isEnabled()});
        });
        watch.start();
        QTest::mouseClick(window->Button1, Qt::LeftButton);
        watch.stop();
        return samples;
    }

    talvor::ui::ScriptedPrompter prompter;
    talvor::ui::NullWindowFactory windows;
    // Declared last, so it is destroyed before the prompter and factory it was given, even if
    // TearDown() did not reset it.
    std::unique_ptr<talvor::ui::ANAFORM> window;
};

} // namespace

TEST_F(WindowTransfer, StatusesInTheGridAndInDurumBannerOnlyWhileRunning)
{
    auto first = startTerminal(withRecords(1, 40));
    auto second = startTerminal(withRecords(1, 3));
    ASSERT_TRUE(db->insertDevice(networkFields(QStringLiteral("A"), 1, first->port(), tmp.filePath("a.txt"))));
    // The unreachable device sits between two working ones, so C's status proves that a failed
    // connection does not end the run.
    ASSERT_TRUE(db->insertDevice(networkFields(QStringLiteral("B"), 2, deadPort(), tmp.filePath("b.txt"))));
    ASSERT_TRUE(db->insertDevice(networkFields(QStringLiteral("C"), 1, second->port(), tmp.filePath("c.txt"))));
    open();
    window->Check1->setChecked(true);
    // Starts on the last row, so that finding row 0 current afterwards shows the selection was
    // really moved.
    window->DataGrid1->setCurrentIndex(window->deviceList().index(2, 0));

    const QList<Sample> samples = clickAndWatch();
    // Without this the loop below would pass with nothing checked.
    ASSERT_FALSE(samples.isEmpty());
    for (const Sample &s : samples) {
        EXPECT_TRUE(s.banner);
        EXPECT_FALSE(s.enabled);
        EXPECT_FALSE(s.strip);
    }
    EXPECT_FALSE(window->Banner->isVisible());
    EXPECT_TRUE(window->isEnabled());
    EXPECT_TRUE(window->Frame1->isEnabled());
    EXPECT_EQ(window->currentRow(), 0);

    const QStringList expected = {"Bağlantı Kuruldu.40 Adet Veri Aktarıldı", "Bağlantı Kurulamadı",
                                  "Bağlantı Kuruldu.3 Adet Veri Aktarıldı"};
    EXPECT_EQ(grid(), expected);
    EXPECT_EQ(durum(), expected);
    // One CRLF-terminated line per record.
    EXPECT_EQ(readFile(tmp.filePath("a.txt")).count("\r\n"), 40);
    EXPECT_TRUE(first->snapshot().state.generalLog.empty());
    EXPECT_TRUE(second->snapshot().state.generalLog.empty());

    // The next run empties the old statuses first.
    first.reset();
    ASSERT_TRUE(QSqlQuery(db->connection())
                    .exec(QStringLiteral("UPDATE CIHAZ SET PORT = %1 WHERE CIHAZAD = 'A'").arg(deadPort())));
    // The UPDATE went straight to the table, past the window, so the window is activated before
    // the next click.
    window->activate();
    clickAndWatch();
    // A's old "40 Adet" must be gone, since its port is now dead. C still answers but reports 0,
    // because the first run left its log empty.
    EXPECT_EQ(grid(),
              QStringList({"Bağlantı Kurulamadı", "Bağlantı Kurulamadı", "Bağlantı Kuruldu.0 Adet Veri Aktarıldı"}));
}

TEST_F(WindowTransfer, AnEmptyListShowsAndHidesTheBanner)
{
    open();
    const QList<Sample> samples = clickAndWatch();
    ASSERT_FALSE(samples.isEmpty());
    EXPECT_TRUE(samples.first().banner);
    EXPECT_FALSE(window->Banner->isVisible());
    EXPECT_TRUE(window->isEnabled());
    // A run without devices must not create the monthly backup either.
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath("data/") + QDate::currentDate().toString("yyyyMM") + "Yedek.bak"));
}

// While another transfer holds the data directory, "Verileri Aktar" says so and touches
// no terminal, row or file.
TEST_F(WindowTransfer, ASecondTransferOnTheDataDirectoryIsRefused)
{
    auto t = startTerminal(withRecords(1, 3));
    ASSERT_TRUE(db->insertDevice(networkFields(QStringLiteral("A"), 1, t->port(), tmp.filePath("a.txt"))));
    open();
    {
        // Held only to the end of this block. Its destructor releases the directory, which lets
        // the later click succeed.
        const talvor::TransferLock other(db->dataDirectory());
        ASSERT_TRUE(other.held());
        const QList<Sample> samples = clickAndWatch();
        // A refusal need not process events, so having no samples is acceptable here.
        for (const Sample &s : samples)
            EXPECT_FALSE(s.banner);
        ASSERT_EQ(prompter.shown.size(), 1);
        EXPECT_EQ(prompter.shown[0].icon, QMessageBox::Warning);
        EXPECT_EQ(prompter.shown[0].title, "Uyarı");
        EXPECT_EQ(prompter.shown[0].text, "Bu Veri Dizininde Başka Bir Aktarım Sürüyor.\nLütfen O Aktarım Bitince "
                                          "Yeniden Deneyiniz.....");
        EXPECT_TRUE(commands(*t).empty());
        EXPECT_EQ(grid(), QStringList({""}));
        EXPECT_FALSE(QFileInfo::exists(tmp.filePath("a.txt")));
    }
    // Once it has ended the transfer runs.
    clickAndWatch();
    // The count includes the earlier warning, so still 1 means the second click raised no message.
    EXPECT_EQ(prompter.shown.size(), 1);
    EXPECT_EQ(grid(), QStringList({"Bağlantı Kuruldu.3 Adet Veri Aktarıldı"}));
}

// Records fetched but not handed out (a terminal number above 255) show in the row, not
// as an ordinary "0 Adet Veri Aktarıldı".
TEST_F(WindowTransfer, AnIncompleteTerminalHasItsOwnStatus)
{
    auto t = startTerminal(withRecords(300, 4));
    ASSERT_TRUE(db->insertDevice(networkFields(QStringLiteral("Büyük"), 300, t->port(), tmp.filePath("a.txt"))));
    open();
    window->Check1->setChecked(true);
    clickAndWatch();
    EXPECT_EQ(grid(), QStringList({"Bağlantı Kuruldu.0 Adet Veri Aktarıldı (4 Kayıt Aktarılamadı)"}));
    EXPECT_EQ(durum(), grid());
    // Check1 is ticked as in the first test, where the logs ended up empty. Here all 4 records
    // must stay on the terminal, since none was handed out and clearing would lose them.
    EXPECT_EQ(t->snapshot().state.generalLog.size(), 4u);
}
