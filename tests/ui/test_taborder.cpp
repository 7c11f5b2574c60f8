// Tab through every window, as an operator without a mouse would: it leaves each list,
// reaches every control that takes focus and comes round to the start again.
#include "../support/databasetest.h"
#include "../support/nofiles.h"
#include "../support/recordingfactory.h"
#include "../support/terminalrow.h"
#include "talvor/ui/anaform.h"
#include "talvor/ui/ayarlar.h"
#include "talvor/ui/duzenle.h"
#include "talvor/ui/frmbellinfo.h"
#include "talvor/ui/identity.h"
#include "talvor/ui/perislem.h"
#include "talvor/ui/prompter.h"
#include "talvor/ui/tanimla.h"
#include "talvor/ui/zilayar.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDateTimeEdit>
#include <QIcon>
#include <QSet>
#include <QTableView>
#include <QTest>

#include <functional>
#include <memory>

using namespace talvor;
using namespace talvor::ui;

namespace {

// Fills the database with three devices, so a list showing them has further rows that a Tab could
// wrongly move to instead of leaving.
class TabOrder : public testsupport::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        for (const char *name : {"Giriş", "Yemekhane", "Depo"})
            ASSERT_TRUE(db->insertDevice(testsupport::TerminalRow(QString::fromUtf8(name)).port(1)));
    }

    // The widgets that Tab can reach in the window.
    static QSet<QWidget *> focusable(QWidget &window)
    {
        QSet<QWidget *> all;
        // Takes widgets whose policy accepts Tab and that are enabled and not hidden inside the
        // window. The window() test drops children that are top-level windows of their own, such
        // as popups, because Tab in this window does not lead there.
        for (QWidget *w : window.findChildren<QWidget *>())
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(&window) && w->isEnabled()
                && w->window() == &window)
                all.insert(w);
        return all;
    }

    // Tab from the window's first focus until it comes back; every list is left at once.
    void walk(QWidget &window)
    {
        window.show();
        window.activateWindow();
        // Qt reports a focus widget only while one of its windows is active, so the walk cannot
        // start earlier.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        const QSet<QWidget *> expected = focusable(window);
        ASSERT_FALSE(expected.isEmpty());
        QWidget *first = QApplication::focusWidget();
        // A window may open with no control focused; one Tab sent to the window itself then picks
        // the starting point.
        if (!first) {
            QTest::keyClick(&window, Qt::Key_Tab);
            first = QApplication::focusWidget();
        }
        ASSERT_NE(first, nullptr);
        QSet<QWidget *> seen{first};
        QWidget *at = first;
        // The limit ends the walk if focus falls into a loop that leaves out the first control.
        // With 5 reachable controls it allows 12 steps, enough to get round even when a composite
        // control takes several.
        for (int i = 0; i < 2 * int(expected.size()) + 2; ++i) {
            // One press has to leave an ordinary control. A date box with three sections gets up
            // to two more, and stops getting them as soon as focus has moved.
            QTest::keyClick(at, Qt::Key_Tab);
            // A date box takes Tab from one part of the date to the next, as Qt's do, and
            // leaves after the last.
            if (auto *date = qobject_cast<QDateTimeEdit *>(at))
                for (int section = 1; section < date->sectionCount() && QApplication::focusWidget() == at; ++section)
                    QTest::keyClick(at, Qt::Key_Tab);
            QWidget *next = QApplication::focusWidget();
            ASSERT_NE(next, nullptr);
            EXPECT_NE(next, at) << "Tab stayed in " << at->objectName().toStdString();
            // Back at the start means the round is complete. Staying put has just been reported,
            // and further presses would only repeat it.
            if (next == first || next == at)
                break;
            seen.insert(next);
            at = next;
        }
        // Fails when Tab got stuck as well as when the step limit ran out.
        EXPECT_EQ(QApplication::focusWidget(), first) << "Tab does not come round again";
        // Parts of a composite control (the IP box's fields) count as their control.
        for (QWidget *w : expected) {
            // A control also counts when focus landed on something inside it, on something that
            // contains it, or on a widget that hands its focus to it.
            bool reached = seen.contains(w);
            for (QWidget *s : seen)
                reached = reached || w->isAncestorOf(s) || s->isAncestorOf(w) || s->focusProxy() == w;
            EXPECT_TRUE(reached) << "never reached: " << w->metaObject()->className() << " "
                                 << w->objectName().toStdString();
        }
        // With this property on, an item view uses Tab to move between its cells, so it must be
        // off even in lists the walk passed without trouble.
        for (QAbstractItemView *list : window.findChildren<QAbstractItemView *>())
            EXPECT_FALSE(list->tabKeyNavigation()) << list->objectName().toStdString();
        window.close();
    }

    // The windows are built inside the tests and destroyed there, before these objects they were
    // given.
    ScriptedPrompter prompter;
    testsupport::NoFiles files;
    testsupport::RecordingFactory factory;
};

TEST_F(TabOrder, TabLeavesTheMainWindowsListAtOnce)
{
    ANAFORM window(*db, prompter, factory);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.DataGrid1->setFocus();
    // Makes sure the key press below starts from the list; otherwise the test could pass without
    // the list ever having had focus.
    ASSERT_EQ(QApplication::focusWidget(), window.DataGrid1);
    // Kept for comparison: Tab must move the focus without also moving the selection.
    const QModelIndex before = window.DataGrid1->currentIndex();
    QTest::keyClick(window.DataGrid1, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), window.DataGrid1);
    EXPECT_EQ(window.DataGrid1->currentIndex(), before) << "the current row stays";
}

TEST_F(TabOrder, EveryWindowIsWalkedRoundByTab)
{
    // Holds functions that build the windows instead of the windows themselves, so each is created
    // only when its turn comes and is gone before the next one competes for activation.
    const std::function<std::unique_ptr<QWidget>()> windows[] = {
        [&] { return std::make_unique<ANAFORM>(*db, prompter, factory); },
        [&] { return std::make_unique<TANIMLA>(*db, prompter, files, factory); },
        [&] { return std::make_unique<PERISLEM>(*db, prompter); },
        [&] { return std::make_unique<ZILAYAR>(*db, prompter); },
        [&] { return std::make_unique<frmBellInfo>(); },
        [&] { return std::make_unique<AYARLAR>(*db, prompter); },
        [&] {
            // This dialog takes a callback where the others take a database. The stub accepts
            // whatever it is given and leaves the output string alone.
            return std::make_unique<DUZENLE>(prompter, [](const QString &, const QString &, const QString &,
                                                          const QString &, QString *) { return true; });
        },
    };
    for (const auto &make : windows) {
        const std::unique_ptr<QWidget> window = make();
        // The checks in walk() are shared by all the windows, so the class name is attached to any
        // failure to tell which one it was.
        SCOPED_TRACE(window->metaObject()->className());
        walk(*window);
    }
}

TEST(Identity, TheDesktopFindsTheMenuEntryAndTheIcon)
{
    // Sets values that belong to the whole application, which is why they are read back through
    // static functions and no window is needed.
    setApplicationIdentity();
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "Talvor");
    EXPECT_EQ(QGuiApplication::desktopFileName(), "talvor");
    const QIcon icon = QGuiApplication::windowIcon();
    // Drawn, not only named: the SVG plugin is there.
    EXPECT_FALSE(icon.pixmap(48, 48).isNull());
}

} // namespace
