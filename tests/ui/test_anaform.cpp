/*
 * Runs the main window against a database on disk, with a scripted prompter answering message
 * boxes and a recording factory logging the child windows that would open. The tests write device
 * and settings rows through db, have the window load them by start(), activate() or an activation
 * event, then click or close and compare both the widgets and the stored rows. A restart replaces
 * the window and the Database object together, so whatever is still there afterwards must have
 * come from the file. Closing the window also closes the database, which is why checks on stored
 * data after a close come after another start().
 */
#include "../support/databasetest.h"
#include "../support/recordingfactory.h"
#include "../support/terminalrow.h"
#include "talvor/database.h"
#include "talvor/ui/anaform.h"
#include "talvor/ui/prompter.h"
#include "talvor/ui/styledbutton.h"
#include "talvor/ui/windowfactory.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using namespace talvor;
using namespace talvor::ui;

namespace {

// Gives the tests a running window and the two doubles it works with. Rows added after SetUp() are
// not in the window's list until it is reloaded.
class MainWindowTest : public testsupport::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        start();
    }

    // One application start: a fresh Database object and window on the same files.
    void start()
    {
        // The old window has to go first: it was built on *db, and reopen() replaces that object.
        // Destroying it here does not go through close(), so options changed in it are not stored.
        window.reset();
        reopen();
        window = std::make_unique<ANAFORM>(*db, prompter, factory);
    }

    // Inserts one terminal; goster "1" puts it in the window's list and "0" keeps it out. An empty
    // durum skips the status update. The function returns void because ASSERT_TRUE needs that, and
    // a failed assertion leaves this helper but not the test that called it.
    void addDevice(const QString &name, const QString &goster, const QString &durum = QString())
    {
        const auto id = db->insertDevice(
            testsupport::TerminalRow(name).password(QString()).file(QStringLiteral("/tmp/x.txt")).goster(goster));
        ASSERT_TRUE(id);
        if (!durum.isEmpty()) {
            ASSERT_TRUE(db->setDeviceStatus(*id, durum));
        }
    }

    // Reads the table and not the window's model, so devices hidden from the list are included. A
    // device A with no status gives "A=".
    QStringList durumByName()
    {
        QStringList out;
        for (const CihazRecord &r : db->allDevices().value())
            out << r.cihazAd + "=" + r.durum;
        return out;
    }

    ScriptedPrompter prompter;
    testsupport::RecordingFactory factory;
    // Declared after the prompter and the factory so that it is destroyed before them, since it
    // was constructed with both.
    std::unique_ptr<ANAFORM> window;
};

} // namespace

TEST_F(MainWindowTest, CaptionsControlsAndGrid)
{
    ANAFORM &w = *window;
    // isVisible() is false for any child of a window that is not shown, so the visibility checks
    // below mean something only after this call.
    w.show();
    EXPECT_EQ(w.windowTitle(), "Talvor Software  Cihaz Yönetim Yazılımı");
    // Equal minimum and maximum sizes are what make the window impossible to resize.
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(w.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(w.palette().color(QPalette::Window), QColor(173, 202, 245));

    EXPECT_EQ(w.findChild<QGroupBox *>("Frame1")->title(), "Aktarım Seçenekleri");
    EXPECT_EQ(w.Check1->text(), "Aktarım Tamamlanınca Verileri Sil");
    EXPECT_TRUE(w.Check1->isVisible());
    EXPECT_EQ(w.Check2->text(), "Verileri Otomatik Olarak Aktar");
    EXPECT_FALSE(w.Check2->isVisible());

    EXPECT_EQ(w.Banner->text(), "İŞLEMİNİZ YAPILIYOR LÜTFEN BEKLEYİNİZ");
    EXPECT_FALSE(w.Banner->isVisible());
    EXPECT_EQ(w.Banner->font().family(), "Arial Black");
    EXPECT_EQ(w.Banner->font().pointSize(), 18);
    EXPECT_TRUE(w.Banner->font().bold());
    EXPECT_EQ(w.Banner->foreColor(), 16777215u);
    EXPECT_EQ(w.Banner->appearance(), 1);
    EXPECT_EQ(w.Banner->width(), w.width());
    EXPECT_EQ(w.Banner->geometry().top(), w.Frame1->geometry().top());

    // Buttons in a column on the left, top to bottom, the grid to their right.
    const QStringList captions = {"Verileri Aktar",         "Cihaz Tanımlamaları", "Zil Ayarları",
                                  "Personel Tanımlamaları", "Diğer Ayarlar",       "Çıkış"};
    // Starts below zero so that a first button placed at top 0 still passes the strict comparison.
    int lastTop = -1;
    for (int i = 0; i < 6; ++i) {
        auto *b = w.findChild<StyledButton *>(QStringLiteral("Button%1").arg(i + 1));
        ASSERT_TRUE(b);
        EXPECT_EQ(b->text(), captions[i]);
        // 16108205 is 0xF5CAAD with red in the low byte: AD = 173, CA = 202, F5 = 245, the same
        // colour as the window background checked above.
        EXPECT_EQ(b->backColor(), 16108205u);
        EXPECT_EQ(b->appearance(), 5);
        EXPECT_GT(b->geometry().top(), lastTop);
        EXPECT_LT(b->geometry().right(), w.DataGrid1->geometry().left());
        lastTop = b->geometry().top();
    }

    EXPECT_EQ(w.findChild<QLabel *>("DataGrid1Caption")->text(), "Cihaz Listesi");
    QTableView *grid = w.findChild<QTableView *>("DataGrid1");
    ASSERT_TRUE(grid);
    const QStringList headers = {"Cihaz No", "Cihaz Adı", "Bağ.Tip", "Ip Adresi", "Port", "ComNo", "Baudrate", "Durum"};
    // Asserted, not just expected, because the loop below indexes headers with the same eight
    // columns.
    ASSERT_EQ(grid->model()->columnCount(), 8);
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(grid->model()->headerData(c, Qt::Horizontal).toString(), headers[c]);
}

TEST_F(MainWindowTest, OptionsReadAtLoadAndStoredOnlyByNormalClose)
{
    // Both options are stored as on, so a box found unticked later can only come from a change
    // made in this test.
    ASSERT_TRUE(db->storeSettings(true, true));
    start();
    EXPECT_TRUE(window->Check1->isChecked());
    EXPECT_TRUE(window->Check2->isChecked());

    // A tick that is never followed by a normal close is not kept.
    window->Check1->setChecked(false);
    // Replaces the window without a close(), so the stored tick is read again.
    start();
    EXPECT_TRUE(window->Check1->isChecked());

    window->Check1->setChecked(false);
    // The normal close writes both boxes: Check1 as just changed and Check2 as loaded. The file
    // goes from on/on to off/on.
    window->close();
    start();
    EXPECT_FALSE(window->Check1->isChecked());
    EXPECT_TRUE(window->Check2->isChecked()); // the hidden one is written back as it was read
}

TEST_F(MainWindowTest, MissingSettingsRowReadsOffAndIsRecreatedAtExit)
{
    // Removes the settings row itself, which is a different case from a row holding two off
    // values.
    QSqlQuery(db->connection()).exec("DELETE FROM AYAR");
    start();
    EXPECT_FALSE(window->Check1->isChecked());
    EXPECT_FALSE(window->Check2->isChecked());
    window->Check1->setChecked(true);
    window->close();
    start();
    EXPECT_TRUE(window->Check1->isChecked());
    QSqlQuery q(db->connection());
    q.exec("SELECT COUNT(*) FROM AYAR");
    ASSERT_TRUE(q.next());
    // Exactly one row: the close has to recreate the missing row without leaving duplicates.
    EXPECT_EQ(q.value(0).toInt(), 1);
}

// "Çıkış" and the title-bar close box run the same unload.
TEST_F(MainWindowTest, ExitButtonAndCloseBoxUnloadAlike)
{
    // Pairs a label for failure messages with the action that closes the window, so both ways go
    // through the same checks.
    const std::pair<const char *, std::function<void(ANAFORM &)>> ways[] = {
        {"Çıkış", [](ANAFORM &w) { QTest::mouseClick(w.Button6, Qt::LeftButton); }},
        {"close box", [](ANAFORM &w) { w.close(); }},
    };
    for (const auto &[what, closeIt] : ways) {
        // The second pass would otherwise find the first pass's devices and its stored tick.
        // Clearing both makes each pass prove its own close.
        QSqlQuery(db->connection()).exec("DELETE FROM CIHAZ");
        ASSERT_TRUE(db->storeSettings(false, false));
        addDevice("A", "1", "Bağlantı Kuruldu.3 Adet Veri Aktarıldı");
        addDevice("Gizli", "0", "eski durum");
        addDevice("B", "1", "Bağlantı Kurulamadı");
        // Loads the three rows into a new window; the spy below must be attached after this,
        // because start() replaces the window object.
        start();
        window->show();
        window->Check1->setChecked(true);
        QSignalSpy unloaded(window.get(), &ANAFORM::unloaded);

        closeIt(*window);
        EXPECT_EQ(unloaded.count(), 1) << what;
        EXPECT_FALSE(window->isVisible()) << what;
        EXPECT_FALSE(db->isOpen()) << what;
        window->close(); // a second close does not unload again
        EXPECT_EQ(unloaded.count(), 1) << what;

        // The unload closed the database, so it has to be opened again before the stored options
        // and statuses can be read.
        start();
        EXPECT_TRUE(window->Check1->isChecked()) << what;
        EXPECT_FALSE(window->Check2->isChecked()) << what;
        // The close blanks the status of the listed devices A and B, while Gizli, which has goster
        // "0" and is not in the list, keeps its text.
        EXPECT_EQ(durumByName(), QStringList({"A=", "Gizli=eski durum", "B="})) << what;
        for (int r = 0; r < window->deviceList().rowCount(); ++r)
            EXPECT_TRUE(window->deviceList().index(r, DeviceListModel::Durum).data().toString().isEmpty());
    }
    // Neither way of leaving asked or told the operator anything.
    EXPECT_TRUE(prompter.shown.isEmpty());
}

TEST_F(MainWindowTest, EmptyListButtonsDoNothing)
{
    // Set by the callback, so the test can tell that no click got as far as closing the link.
    bool linkClosed = false;
    window->setLinkCloser([&] { linkClosed = true; });
    for (StyledButton *b : {window->Button3, window->Button4, window->Button5})
        QTest::mouseClick(b, Qt::LeftButton);
    // These three buttons work on the current row. With no rows there is none, so no window is
    // opened.
    EXPECT_TRUE(factory.log.isEmpty());
    EXPECT_FALSE(linkClosed);
    EXPECT_TRUE(prompter.shown.isEmpty());

    // "Cihaz Tanımlamaları" opens on an empty list too.
    QTest::mouseClick(window->Button2, Qt::LeftButton);
    EXPECT_EQ(factory.log, QStringList({"TANIMLA"}));
}

TEST_F(MainWindowTest, ButtonsOpenWindowsForSelectedRow)
{
    addDevice("Giriş", "1");
    addDevice("Çıkış Kapısı", "1");
    // The rows were added after the window loaded, so the list is refreshed before a row is
    // picked.
    window->activate();
    // The callback writes into the factory's own log, which puts the link closing and the window
    // openings in one sequence.
    window->setLinkCloser([&] { factory.log << "CloseCommPort"; });
    window->DataGrid1->setCurrentIndex(window->deviceList().index(1, 0));
    QTest::mouseClick(window->Button3, Qt::LeftButton);
    // Each window closing re-runs the list: the first row is current again.
    EXPECT_EQ(window->currentRow(), 0);
    QTest::mouseClick(window->Button5, Qt::LeftButton);
    QTest::mouseClick(window->Button4, Qt::LeftButton);
    // The second row was selected for the first click, hence Çıkış Kapısı; the reload then made
    // Giriş current for the next one. The link is closed before PERISLEM opens, and that entry
    // carries no device name.
    EXPECT_EQ(factory.log, QStringList({"ZIL:Çıkış Kapısı", "AYARLAR:Giriş", "CloseCommPort", "PERISLEM"}));
}

TEST_F(MainWindowTest, ListFollowsChangesMadeInChildWindowAndOnActivation)
{
    addDevice("Eski", "1");
    window->activate();
    ASSERT_EQ(window->deviceList().rowCount(), 1);
    // Runs inside the Button2 click, in place of an operator editing devices in the child window:
    // one device is added and the listed one is hidden.
    factory.during = [&] {
        addDevice("Yeni", "1");
        QSqlQuery(db->connection()).exec("UPDATE CIHAZ SET GOSTER = '0' WHERE CIHAZAD = 'Eski'");
    };
    QTest::mouseClick(window->Button2, Qt::LeftButton);
    ASSERT_EQ(window->deviceList().rowCount(), 1);
    // The row count is 1 before and after, so it is the name that proves the list was read again.
    EXPECT_EQ(window->deviceList().device(0).cihazAd, "Yeni");
    EXPECT_EQ(window->currentRow(), 0);

    addDevice("Üçüncü", "1");
    QEvent activate(QEvent::WindowActivate);
    // sendEvent() delivers the event before it returns, so the refresh can be checked at once and
    // without the window system giving the window focus. Yeni and Üçüncü are listed, and Eski
    // stays hidden.
    QCoreApplication::sendEvent(window.get(), &activate);
    EXPECT_EQ(window->deviceList().rowCount(), 2);
}

TEST_F(MainWindowTest, TransferHostDrivesBannerStatusAndOptions)
{
    addDevice("A", "1");
    addDevice("B", "1");
    window->activate();
    window->show();
    window->Check1->setChecked(true);
    QStringList seen;
    // The runner is called by the Button1 click and gets the window's transfer interface. It plays
    // a whole transfer: busy on, a status for each row, first row current, busy off.
    window->setTransferRunner([&](TransferHost &host) {
        // Reflects the Check1 tick set above.
        EXPECT_TRUE(host.clearAfterTransfer());
        EXPECT_EQ(host.dataDirectory(), db->dataDirectory());
        host.setBusy(true);
        EXPECT_TRUE(window->Banner->isVisible());
        EXPECT_FALSE(window->isEnabled());
        EXPECT_FALSE(window->Frame1->isEnabled());
        // No unload while the transfer runs.
        window->close();
        // The close request is turned down while busy, which keeps the database open for the
        // status writes that follow.
        EXPECT_FALSE(window->isUnloaded());
        const auto rows = host.listedDevices();
        for (int i = 0; i < rows.size(); ++i) {
            seen << rows[i].cihazAd;
            // Setting a row's status also makes that row current, so the selection follows the
            // progress of the transfer.
            host.setRowStatus(i, QStringLiteral("Bağlantı Kurulamadı"));
            EXPECT_EQ(window->currentRow(), i);
            host.processEvents();
        }
        host.makeFirstRowCurrent();
        host.setBusy(false);
    });
    QTest::mouseClick(window->Button1, Qt::LeftButton);
    // Also proves that the runner was called; without that, the checks inside it would be skipped
    // unnoticed.
    EXPECT_EQ(seen, QStringList({"A", "B"}));
    EXPECT_FALSE(window->Banner->isVisible());
    EXPECT_TRUE(window->isEnabled());
    EXPECT_TRUE(window->Frame1->isEnabled());
    EXPECT_EQ(window->currentRow(), 0);
    // The status has to reach the table as well as the grid, so both are compared.
    EXPECT_EQ(durumByName(), QStringList({"A=Bağlantı Kurulamadı", "B=Bağlantı Kurulamadı"}));
    EXPECT_EQ(window->deviceList().index(1, DeviceListModel::Durum).data().toString(), "Bağlantı Kurulamadı");
}
