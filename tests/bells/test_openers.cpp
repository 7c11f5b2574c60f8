// How the two bell windows are reached: the eight-bell one from the main window's
// "Zil Ayarları", its link prepared from the current row also when it does not open; the
// weekly one from the definitions window's menu once the connection test has passed.
#include "../support/databasetest.h"
#include "../support/nofiles.h"
#include "../support/terminals.h"
#include "talvor/ui/anaform.h"
#include "talvor/ui/applicationwindows.h"
#include "talvor/ui/frmbellinfo.h"
#include "talvor/ui/prompter.h"
#include "talvor/ui/styledbutton.h"
#include "talvor/ui/tanimla.h"
#include "talvor/ui/zilayar.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace fixture;
using namespace talvor;
using namespace talvor::ui;

namespace {

template <typename Window>
Window *shownWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *t = qobject_cast<Window *>(w); t && t->isVisible())
            return t;
    }
    return nullptr;
}

// Runs `body` on the modal window of this type once it is shown, then closes it; a window
// that never shows fails the test instead of hanging it. The timers die with `context`.
template <typename Window>
void whileShown(QObject *context, bool &driven, std::function<void(Window &)> body)
{
    QTimer::singleShot(0, context, [&driven, body] {
        Window *w = shownWindow<Window>();
        if (!w)
            return;
        EXPECT_TRUE(w->isModal());
        body(*w);
        driven = true;
        w->close();
    });
    QTimer::singleShot(15000, context, [] {
        if (Window *w = shownWindow<Window>())
            w->close();
    });
}

class BellOpeners : public testsupport::DatabaseTest {
protected:
    void SetUp() override
    {
        shortTimeouts();
        DatabaseTest::SetUp();
    }

    ScriptedPrompter prompter;
    testsupport::NoFiles files;
    QObject timers;
};

TEST_F(BellOpeners, EightBellWindowOpensForTheCurrentRowReachableOrNot)
{
    auto terminal = startTerminal(withRecords(7, 0));
    ASSERT_TRUE(db->insertDevice(testsupport::TerminalRow("Acik").number(7).port(terminal->port())));
    ASSERT_TRUE(db->insertDevice(testsupport::TerminalRow("Kapali").number(9).port(deadPort())));
    ApplicationWindows windows(*db, prompter, files);
    ANAFORM main(*db, prompter, windows);
    main.show();

    for (const int row : {0, 1}) {
        SCOPED_TRACE(row);
        main.DataGrid1->setCurrentIndex(main.deviceList().index(row, 0));
        bool driven = false;
        int32_t machine = -1;
        QString message;
        QString afterRead;
        whileShown<frmBellInfo>(&timers, driven, [&](frmBellInfo &w) {
            machine = w.mMachineNumber;
            message = w.lblMessage->text();
            QTest::mouseClick(w.cmdRead, Qt::LeftButton);
            afterRead = w.lblMessage->text();
        });
        QTest::mouseClick(main.Button3, Qt::LeftButton);
        EXPECT_TRUE(driven);
        EXPECT_EQ(machine, row == 0 ? 7 : 9);
        EXPECT_EQ(message, "Mesaj");
        // The link the main window opened for it is the one "Oku" reads on.
        EXPECT_EQ(afterRead, row == 0 ? "Tamamlandı!" : "No Device");
    }
    EXPECT_TRUE(prompter.shown.isEmpty());
}

TEST_F(BellOpeners, WeeklyWindowOpensOnlyAfterTheConnectionTest)
{
    auto terminal = startTerminal(withRecords(1, 0));
    ASSERT_TRUE(db->insertDevice(testsupport::TerminalRow("Acik").port(terminal->port())));
    ASSERT_TRUE(db->insertDevice(testsupport::TerminalRow("Kapali").port(deadPort())));
    ApplicationWindows windows(*db, prompter, files);

    bool outer = false;
    whileShown<TANIMLA>(&timers, outer, [&](TANIMLA &t) {
        bool driven = false;
        QString day;
        whileShown<ZILAYAR>(&timers, driven, [&](ZILAYAR &z) { day = z.Combo1->currentText(); });
        t.Menu1Item2->trigger();
        EXPECT_TRUE(driven);
        EXPECT_EQ(day, "Tümü");
        EXPECT_TRUE(prompter.shown.isEmpty());

        t.DataGrid1->setCurrentIndex(t.DataGrid1->model()->index(1, 0));
        driven = false;
        whileShown<ZILAYAR>(&timers, driven, [](ZILAYAR &) {});
        t.Menu1Item2->trigger();
        EXPECT_FALSE(driven);
        ASSERT_EQ(prompter.shown.size(), 1);
        EXPECT_EQ(prompter.shown[0].text, "Kapali Adıyla Kayıtlı Cihaza Bağlantı Sağlanamadı.");
    });
    windows.openDeviceDefinitions(nullptr);
    EXPECT_TRUE(outer);
}

} // namespace
