/*
 * Drives the weekly bell window against a test database and a scripted prompter, with no terminal
 * behind it. A test usually prepares rows in ZIL or CIHAZ with raw SQL, opens the window, acts on
 * its day list, slots, grids or buttons, and then compares the screen, the stored rows and the
 * messages the prompter collected. Rows are prepared before open() because the window shows the
 * stored values as soon as it is up; the day list then decides which row is loaded and which one
 * "Kaydet" writes to.
 */
#include "../support/databasetest.h"
#include "../support/terminalrow.h"
#include "talvor/bellschedule.h"
#include "talvor/database.h"
#include "talvor/ui/prompter.h"
#include "talvor/ui/styledbutton.h"
#include "talvor/ui/zilayar.h"
#include "vordek/vordekwidget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

#include <memory>

using namespace talvor;
using namespace talvor::ui;

namespace {

// Owns the window under test and the prompter it reports to. The prompter is declared before the
// window, so it is destroyed after it and the window's reference to it stays valid to the end.
class ZilayarTest : public testsupport::DatabaseTest {
protected:
    void open()
    {
        // The old window goes first and the messages are cleared after it, so a test that opens
        // twice counts only what the new window shows.
        window.reset();
        prompter.shown.clear();
        window = std::make_unique<ZILAYAR>(*db, prompter);
        window->show();
    }

    // The day list as the user picks an item.
    void choose(const QString &day)
    {
        // Setting the index from code does not emit activated(), which Qt keeps for a choice made
        // by the user, so the signal is emitted by hand. The assertion leaves only this helper
        // when the day is not in the list; the calling test goes on, marked as failed.
        const int index = window->Combo1->findText(day);
        ASSERT_GE(index, 0) << day.toStdString();
        window->Combo1->setCurrentIndex(index);
        emit window->Combo1->activated(index);
    }

    // The stored values of a day's row, by position.
    QVariantList storedRow(const QString &gun, int gunPosition = 0)
    {
        // The day is compared here by column position instead of in a WHERE clause, which lets one
        // helper serve tables that keep GUN in different places. A day without a row gives an
        // empty list, so callers check the size before they index it.
        QSqlQuery q(db->connection());
        EXPECT_TRUE(q.exec("SELECT * FROM ZIL"));
        while (q.next()) {
            if (q.value(gunPosition).toString() == gun) {
                QVariantList values;
                for (int i = 0; i < q.record().count(); ++i)
                    values << q.value(i);
                return values;
            }
        }
        return {};
    }

    QStringList messages() const
    {
        QStringList texts;
        for (const auto &m : prompter.shown)
            texts << m.text;
        return texts;
    }

    // A ZIL table laid out as another copy of the file has it: GUN at position 2, other
    // slot column names, and no row for "Cuma".
    void useTableWithDayAtTwo()
    {
        raw("DROP TABLE ZIL");
        // Three leading columns and three groups of 24 make 75. Slot n has its text at position 2
        // + n, its minutes at 26 + n and its kind at 50 + n, so slot 24 ends at 74. SURE stays at
        // position 1.
        QStringList columns = {"YEDEK TEXT", "SURE TEXT", "GUN TEXT"};
        for (int n = 1; n <= 24; ++n)
            columns << QString("Z%1 TEXT").arg(n);
        for (int n = 1; n <= 24; ++n)
            columns << QString("D%1 DOUBLE").arg(n);
        for (int n = 1; n <= 24; ++n)
            columns << QString("K%1 SMALLINT").arg(n);
        raw("CREATE TABLE ZIL (" + columns.join(", ") + ")");
        // The slot columns are not named in the insert and therefore stay NULL, which is why an
        // untouched day later reads back as an empty text here and not as "__:__".
        for (const QString &day : zilDayNames()) {
            if (day != "Cuma")
                raw("INSERT INTO ZIL (YEDEK, GUN, SURE) VALUES ('x', ?, '10')", {day});
        }
        reopen();
    }

    ScriptedPrompter prompter;
    std::unique_ptr<ZILAYAR> window;
};

TEST_F(ZilayarTest, LayoutAsDrawn)
{
    open();
    ZILAYAR &w = *window;
    EXPECT_EQ(w.objectName(), "ZILAYAR");
    EXPECT_EQ(w.windowTitle(), "Zil Ayarları");
    EXPECT_EQ(w.size(), QSize(567, 376));
    // Equal limits mean the user cannot resize the window, which is what lets the fixed positions
    // below hold.
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);

    EXPECT_EQ(w.Label1->text(), "Zil Çalma Saatleri");
    EXPECT_EQ(w.Label1->geometry(), QRect(8, 8, 273, 33));
    EXPECT_EQ(w.Label1->font().family(), "MS Sans Serif");
    EXPECT_EQ(w.Label1->font().pointSize(), 12);
    EXPECT_TRUE(w.Label1->font().bold());
    EXPECT_EQ(w.Label2->text(), "Gün");
    EXPECT_EQ(w.Label3->text(), "Süre");
    EXPECT_EQ(w.Label4->text(), "sn");
    EXPECT_EQ(w.Combo1->geometry(), QRect(48, 32, 89, 21));
    EXPECT_EQ(w.Text1->geometry(), QRect(216, 32, 25, 19));
    EXPECT_EQ(w.Frame1->title(), "Saatler");
    EXPECT_EQ(w.Frame1->geometry(), QRect(8, 56, 273, 313));

    QStringList days;
    for (int i = 0; i < w.Combo1->count(); ++i)
        days << w.Combo1->itemText(i);
    EXPECT_EQ(days, QStringList({"Tümü", "Pazartesi", "Salı", "Çarşamba", "Perşembe", "Cuma", "Cumartesi", "Pazar"}));
    EXPECT_FALSE(w.Combo1->isEditable());

    // Slots 1–12 down the left of the frame, 13–24 down the right.
    for (int n = 1; n <= 24; ++n) {
        // Maps a slot to its row and column offset. Slot 12 is row 11 on the left, with its time
        // box at (40, 280); slot 13 starts again at row 0 on the right, at (176, 16).
        const int r = n <= 12 ? n - 1 : n - 13;
        const int x = n <= 12 ? 0 : 136;
        EXPECT_EQ(w.saat(n)->parentWidget(), w.Frame1);
        EXPECT_EQ(w.saat(n)->objectName(), QString("saat%1").arg(n));
        EXPECT_EQ(w.saat(n)->geometry(), QRect(40 + x, 16 + 24 * r, 38, 19)) << n;
        EXPECT_EQ(w.durum(n)->geometry(), QRect(80 + x, 16 + 24 * r, 49, 21)) << n;
        EXPECT_EQ(w.saat(n)->displayText(), "__:__");
        EXPECT_EQ(w.durum(n)->currentText(), "Kapalı");
        // The captions are found by object name, so renaming one breaks this lookup. The assertion
        // after it ends the test before a null pointer is used.
        auto *caption = w.Frame1->findChild<QLabel *>(QString("Label5_%1").arg(n));
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->text(), "Saat");
        EXPECT_EQ(caption->geometry().topLeft(), QPoint(8 + x, 24 + 24 * r));
    }
    QStringList kinds;
    for (int i = 0; i < w.durum(1)->count(); ++i)
        kinds << w.durum(1)->itemText(i);
    // The order matters as well as the texts: the position in this list is the number stored as
    // the slot's kind, so "Çan" is 2 and "Tümü" is 3.
    EXPECT_EQ(kinds, QStringList({"Kapalı", "Zil", "Çan", "Tümü"}));

    EXPECT_EQ(w.DataGrid2Caption->text(), "Cihaz Listesi");
    // Caption and table are measured as one rectangle, so the height may be divided between them
    // differently without failing the test.
    EXPECT_EQ(w.DataGrid2Caption->geometry().united(w.DataGrid2->geometry()), QRect(288, 0, 273, 105));
    EXPECT_EQ(w.DataGrid1Caption->text(), "Bilgisayar Kayıtları");
    EXPECT_EQ(w.DataGrid1Caption->geometry().united(w.DataGrid1->geometry()), QRect(288, 112, 273, 113));
    EXPECT_EQ(w.DataGrid2->model()->headerData(0, Qt::Horizontal).toString(), "CIHAZAD");
    EXPECT_EQ(w.DataGrid1->model()->columnCount(), 2);
    EXPECT_EQ(w.DataGrid1->model()->headerData(0, Qt::Horizontal).toString(), "GUN");
    EXPECT_EQ(w.DataGrid1->model()->headerData(1, Qt::Horizontal).toString(), "SURE");

    const struct {
        StyledButton *button;
        const char *caption;
        QRect place;
    } buttons[] = {
        {w.Button5, "Temizle", QRect(288, 232, 273, 41)},
        {w.Button4, "Kaydet", QRect(288, 280, 273, 41)},
        {w.Button2, "Cihaza Gönder", QRect(288, 328, 137, 41)},
        {w.Button1, "Cihazdan Oku", QRect(432, 327, 129, 41)},
    };
    for (const auto &b : buttons) {
        EXPECT_EQ(b.button->text(), b.caption);
        EXPECT_EQ(b.button->geometry(), b.place) << b.caption;
        EXPECT_EQ(b.button->backColor(), 16108205u);
        EXPECT_EQ(b.button->borderColor(), 7617536u);
        EXPECT_TRUE(b.button->font().bold());
        EXPECT_EQ(b.button->font().family(), "MS Sans Serif");
    }
    EXPECT_TRUE(w.vordek_1->isHidden());
}

TEST_F(ZilayarTest, LoadShowsTumuRowAndBothLists)
{
    ASSERT_TRUE(db->insertDevice(testsupport::TerminalRow("Giris").hidden()));
    ASSERT_TRUE(db->insertDevice(testsupport::TerminalRow("Cikis")));
    // Written before open() because "Tümü" is the day the window starts on; its duration, first
    // time and kind must appear without any choice being made.
    raw("UPDATE ZIL SET SURE = '12', SAAT1 = '08:00', TUR1 = 2 WHERE GUN = 'Tümü'");
    open();
    EXPECT_EQ(window->Combo1->currentText(), "Tümü");
    EXPECT_EQ(window->Text1->text(), "12");
    EXPECT_EQ(window->saat(1)->displayText(), "08:00");
    EXPECT_EQ(window->durum(1)->currentText(), "Çan");
    // Every terminal, the ones not listed in the main window too.
    ASSERT_EQ(window->DataGrid2->model()->rowCount(), 2);
    EXPECT_EQ(window->DataGrid2->model()->index(0, 0).data().toString(), "Giris");
    EXPECT_EQ(window->currentDevice(), 0);
    ASSERT_EQ(window->DataGrid1->model()->rowCount(), 8);
    EXPECT_EQ(window->DataGrid1->model()->index(3, 0).data().toString(), "Çarşamba");
    EXPECT_EQ(window->DataGrid1->model()->index(0, 1).data().toString(), "12");
    EXPECT_TRUE(prompter.shown.isEmpty());
}

// Twelve terminals: the row header shows "12" whole; the narrow status lists still have
// their arrow, drawn from the window's own picture.
TEST_F(ZilayarTest, RowNumbersAndStatusArrowsAreDrawnWhole)
{
    for (int i = 1; i <= 12; ++i)
        ASSERT_TRUE(db->insertDevice(testsupport::TerminalRow(QStringLiteral("Cihaz %1").arg(i))));
    open();
    window->DataGrid2->scrollToBottom();
    // Lets pending layout and paint events run, so the header width measured next is the one the
    // twelve rows lead to.
    QApplication::processEvents();
    const QHeaderView *rows = window->DataGrid2->verticalHeader();
    EXPECT_GE(rows->width(), rows->fontMetrics().horizontalAdvance(QStringLiteral("12")) + 2);
    // A style sheet that names a missing picture raises no error, so the address and the loading
    // of the picture are checked separately.
    EXPECT_TRUE(window->Frame1->styleSheet().contains("url(:/talvor/down-arrow.svg)"));
    EXPECT_FALSE(QIcon(QStringLiteral(":/talvor/down-arrow.svg")).pixmap(7, 4).isNull());
}

// The same save on the shipped table and on one with GUN at position 2 and its own
// column names: written by position, values bound.
TEST_F(ZilayarTest, SavingPazartesiStoresTextMinutesAndCode)
{
    // The order of the passes matters: the second drops the shipped table and puts its own in
    // place, so the first has to be finished by then.
    for (const int gunPosition : {0, 2}) {
        SCOPED_TRACE(gunPosition);
        if (gunPosition == 2)
            useTableWithDayAtTwo();
        open();
        choose("Pazartesi");
        window->Text1->setText("5");
        // Typed as keys, to go through the input mask: the four digits fall around the fixed colon
        // and give "07:45". Slot 3 is set directly instead, to leave half-filled hours and
        // minutes.
        window->saat(1)->setFocus();
        window->saat(1)->setCursorPosition(0);
        QTest::keyClicks(window->saat(1), "0745");
        window->durum(1)->setCurrentIndex(1);
        window->saat(3)->setText("8_:3_");
        window->durum(24)->setCurrentIndex(3);
        QTest::mouseClick(window->Button4, Qt::LeftButton);

        ASSERT_EQ(prompter.shown.size(), 1);
        EXPECT_EQ(prompter.shown[0].text, "KAYIT BAŞARILI BİR ŞEKİLDE TAMAMLANDI");
        EXPECT_EQ(prompter.shown[0].icon, QMessageBox::NoIcon);
        EXPECT_EQ(prompter.shown[0].title, "Talvor") << "the display name, not the program's file name";
        EXPECT_EQ(prompter.shown[0].buttons, QMessageBox::Ok);

        const QVariantList row = storedRow("Pazartesi", gunPosition);
        // Also proves that the row was found, since a missing day gives an empty list, and guards
        // the fixed positions read below.
        ASSERT_EQ(row.size(), 75);
        EXPECT_EQ(row[1].toString(), "5");
        EXPECT_EQ(row[3].toString(), "07:45");
        // Minutes since midnight: 7 * 60 + 45 = 465. Blanks in the mask are left out of the
        // number, so "8_:3_" further down counts as 8 * 60 + 3 = 483, while its text is stored
        // with the blanks. An empty "__:__" gives 0.
        EXPECT_EQ(row[27].toDouble(), 465.0);
        EXPECT_EQ(row[51].toInt(), 1);
        EXPECT_EQ(row[4].toString(), "__:__");
        EXPECT_EQ(row[28].toDouble(), 0.0);
        EXPECT_EQ(row[52].toInt(), 0);
        EXPECT_EQ(row[5].toString(), "8_:3_");
        EXPECT_EQ(row[29].toDouble(), 483.0);
        EXPECT_EQ(row[74].toInt(), 3);
        // Positions 0 and 2 are not touched.
        if (gunPosition == 2)
            EXPECT_EQ(row[0].toString(), "x");
        else
            EXPECT_TRUE(row[2].isNull());
        // The other days stay as they were.
        EXPECT_EQ(storedRow("Salı", gunPosition)[3].toString(), gunPosition == 2 ? "" : "__:__");

        // The grid shows the new duration; a fresh window shows the saved day.
        EXPECT_EQ(window->DataGrid1->model()->index(1, 1).data().toString(), "5");
        // A new window has nothing left over from the typing, so what it shows must have come from
        // the table.
        open();
        choose("Pazartesi");
        EXPECT_EQ(window->saat(1)->displayText(), "07:45");
        EXPECT_EQ(window->durum(1)->currentText(), "Zil");
        EXPECT_EQ(window->saat(3)->displayText(), "8_:3_");
        EXPECT_EQ(window->Text1->text(), "5");
    }
}

TEST_F(ZilayarTest, NullAndStrangeStoredValues)
{
    // One row with several odd cases: NULL in slot 2, kinds above and below the range 0 to 3 in
    // slots 3 and 4, and the highest valid kind in slot 5. A kind out of range must show "Kapalı"
    // without spoiling the time next to it, as 09:15 in slot 3 shows.
    raw("UPDATE ZIL SET SURE = NULL, SAAT2 = NULL, TUR2 = NULL, SAAT3 = '09:15', TUR3 = 7, TUR4 = -2, "
        "TUR5 = 3 WHERE GUN = 'Salı'");
    raw("UPDATE ZIL SET SURE = 'on' WHERE GUN = 'Pazar'");
    open();
    // Slot 2 is filled first so that NULL has something to replace. If the load merely skipped
    // NULL values, 11:11 and "Çan" would stay on the screen and the checks below would fail.
    window->saat(2)->setText("11:11");
    window->durum(2)->setCurrentIndex(2);
    choose("Salı");
    EXPECT_EQ(window->Text1->text(), "00");
    EXPECT_EQ(window->saat(2)->displayText(), "__:__");
    EXPECT_EQ(window->durum(2)->currentText(), "Kapalı");
    EXPECT_EQ(window->saat(3)->displayText(), "09:15");
    EXPECT_EQ(window->durum(3)->currentText(), "Kapalı");
    EXPECT_EQ(window->durum(4)->currentText(), "Kapalı");
    EXPECT_EQ(window->durum(5)->currentText(), "Tümü");
    // A duration that is no number: the box puts itself back.
    choose("Pazar");
    EXPECT_EQ(window->Text1->text(), "00");
    EXPECT_TRUE(prompter.shown.isEmpty());
}

TEST_F(ZilayarTest, DayWithoutRowKeepsScreenAndSavesNothing)
{
    raw("UPDATE ZIL SET SAAT1 = '06:30', TUR1 = 1, SURE = '7' WHERE GUN = 'Perşembe'");
    raw("DELETE FROM ZIL WHERE GUN = 'Cuma'");
    open();
    // Loads a day with values of its own, so that keeping the screen for "Cuma" can be told apart
    // from clearing it.
    choose("Perşembe");
    choose("Cuma");
    EXPECT_EQ(window->Combo1->currentText(), "Cuma");
    EXPECT_EQ(window->saat(1)->displayText(), "06:30");
    EXPECT_EQ(window->durum(1)->currentText(), "Zil");
    EXPECT_EQ(window->Text1->text(), "7");

    QTest::mouseClick(window->Button4, Qt::LeftButton);
    ASSERT_EQ(prompter.shown.size(), 1);
    EXPECT_EQ(prompter.shown[0].title, "Uyarı");
    EXPECT_EQ(prompter.shown[0].text, "Cuma Günü İçin Zil Kaydı Bulunamadı; Kayıt Yapılmadı.");
    // Seven is the eight shipped days less the deleted one: saving must not insert the missing
    // row. The count after it stays at 1 because a copy of Perşembe's time in another row would
    // make it 2.
    EXPECT_EQ(rawValue("SELECT COUNT(*) FROM ZIL").toInt(), 7);
    EXPECT_EQ(rawValue("SELECT COUNT(*) FROM ZIL WHERE SAAT1 = '06:30'").toInt(), 1);
}

TEST_F(ZilayarTest, TumuIsNeverSavedAndTemizleTouchesNoRow)
{
    raw("UPDATE ZIL SET SAAT1 = '06:30', TUR1 = 1, SURE = '7' WHERE GUN = 'Pazar'");
    open();
    // The window is still on "Tümü" here. Saving then ends without any message, unlike a day whose
    // row is missing, which brings up a warning.
    window->saat(1)->setText("09:00");
    QTest::mouseClick(window->Button4, Qt::LeftButton);
    EXPECT_TRUE(prompter.shown.isEmpty());
    EXPECT_EQ(rawValue("SELECT COUNT(*) FROM ZIL WHERE SAAT1 = '09:00'").toInt(), 0);

    // Brings 06:30 onto the screen so that "Temizle" has something to clear. Afterwards the row
    // must still hold it: the button resets the day list, the duration and all 24 slots, but not
    // the table.
    choose("Pazar");
    QTest::mouseClick(window->Button5, Qt::LeftButton);
    EXPECT_EQ(window->Combo1->currentText(), "Tümü");
    EXPECT_EQ(window->Text1->text(), "00");
    for (int n = 1; n <= 24; ++n) {
        EXPECT_EQ(window->saat(n)->displayText(), "__:__");
        EXPECT_EQ(window->durum(n)->currentIndex(), 0);
    }
    EXPECT_EQ(rawValue("SELECT SAAT1 FROM ZIL WHERE GUN = 'Pazar'").toString(), "06:30");
    EXPECT_TRUE(prompter.shown.isEmpty());
}

TEST_F(ZilayarTest, ScheduleGridDrivesTheDayList)
{
    raw("UPDATE ZIL SET SAAT2 = '13:10', TUR2 = 2 WHERE GUN = 'Çarşamba'");
    // Becomes the ninth row of the grid, index 8, after the eight days, and has no counterpart in
    // the day list.
    raw("INSERT INTO ZIL (GUN, SURE) VALUES ('Bayram', '3')");
    open();
    QTableView *grid = window->DataGrid1;
    // The click is sent to the viewport because visualRect() gives coordinates within it, not
    // within the whole view with its headers.
    const QRect cell = grid->visualRect(grid->model()->index(3, 0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(window->Combo1->currentText(), "Çarşamba");
    EXPECT_EQ(window->saat(2)->displayText(), "13:10");
    EXPECT_EQ(window->durum(2)->currentText(), "Çan");
    EXPECT_EQ(grid->currentIndex().row(), 3);

    // Choosing in the list moves the grid to that day's row.
    choose("Pazar");
    EXPECT_EQ(grid->currentIndex().row(), 7);

    // A row whose GUN is no day name changes nothing.
    grid->setCurrentIndex(grid->model()->index(8, 0));
    EXPECT_EQ(window->Combo1->currentText(), "Pazar");
    // Still Pazar's empty slot: the 13:10 read for Çarşamba went when Pazar was chosen, and the
    // foreign row brings in nothing.
    EXPECT_EQ(window->saat(2)->displayText(), "__:__");
    EXPECT_TRUE(prompter.shown.isEmpty());
}

TEST_F(ZilayarTest, DurationBoxStaysNumericAndEscapeDoesNotClose)
{
    open();
    QLineEdit *box = window->Text1;
    box->setText("45");
    EXPECT_EQ(box->text(), "45");
    box->setFocus();
    // Moves the cursor behind the digits, so the text becomes "45x". The whole entry is then
    // replaced by "00"; the 45 is not kept.
    QTest::keyClick(box, Qt::Key_End);
    QTest::keyClick(box, 'x');
    EXPECT_EQ(box->text(), "00");
    box->clear();
    EXPECT_EQ(box->text(), "00");

    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(ZilayarTest, ReadingWithEmptyDeviceListAndSendingDoNothing)
{
    // Gives the starting day a visible time, so a button that cleared or overwrote the slots would
    // be noticed.
    raw("UPDATE ZIL SET SAAT1 = '06:30' WHERE GUN = 'Tümü'");
    open();
    // With no terminal in the list there is no current row, and the window reports that as -1.
    EXPECT_EQ(window->currentDevice(), -1);
    QTest::mouseClick(window->Button1, Qt::LeftButton);
    QTest::mouseClick(window->Button2, Qt::LeftButton);
    EXPECT_EQ(window->saat(1)->displayText(), "06:30");
    EXPECT_TRUE(prompter.shown.isEmpty());
    EXPECT_TRUE(window->isVisible());
}

TEST_F(ZilayarTest, UnreadableScheduleIsReported)
{
    open();
    // Dropped only after opening, so the window loads normally and the failure comes from choosing
    // a day.
    raw("DROP TABLE ZIL");
    choose("Salı");
    ASSERT_FALSE(prompter.shown.isEmpty());
    EXPECT_EQ(prompter.shown[0].title, "Hata");
    // Only the start of the text is compared, which leaves the rest of the message free to vary.
    EXPECT_TRUE(prompter.shown[0].text.startsWith("Zil Kayıtları Veritabanından Okunamadı."));
    prompter.shown.clear();
    // Relies on the list still standing on "Salı" after the failed read. Back on "Tümü" the save
    // would end without a message, and the count below would be 0.
    QTest::mouseClick(window->Button4, Qt::LeftButton);
    ASSERT_EQ(prompter.shown.size(), 1);
    EXPECT_EQ(prompter.shown[0].title, "Hata");
    EXPECT_TRUE(prompter.shown[0].text.startsWith("Zil Kaydı Veritabanına Yazılamadı."));
}

} // namespace
