#include "../support/closedport.h"
#include "../support/databasetest.h"
#include "../support/recordingfactory.h"
#include "../support/terminalrow.h"
#include "nestrel/nestrel.h"
#include "simulator/simulator.h"
#include "talvor/database.h"
#include "talvor/ui/anaform.h"
#include "talvor/ui/applicationwindows.h"
#include "talvor/ui/filechooser.h"
#include "talvor/ui/prompter.h"
#include "talvor/ui/styledbutton.h"
#include "talvor/ui/tanimla.h"
#include "talvor/ui/windowfactory.h"
#include "vordek/vordekwidget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace talvor;
using namespace talvor::ui;

namespace {

// Replaces the file dialog: it returns the prepared answer at once and records what the window
// asked for, so no dialog blocks the test.
class ScriptedFiles : public FileChooser {
public:
    // The parent widget is dropped; the path test compares the filter and the start path.
    struct Call {
        QString title, filter, start;
    };
    QString openFileName(QWidget *, const QString &title, const QString &filter, const QString &start) override
    {
        calls.append({title, filter, start});
        return answer;
    }
    // Null until a test sets it. An empty answer counts as a cancelled dialog, so the path box
    // must then keep its text.
    QString answer;
    QList<Call> calls;
};

// Com port and baud rate are filled as well, and the path is built from the name, so
// networkRow("Dolu") stores /tmp/Dolu.txt. No password is given. A test that needs a serial row or
// a hidden one changes bagTur or goster on the result.
CihazFields networkRow(const QString &name, const QString &port = "4370", const QString &ip = "127.0.0.1")
{
    return testsupport::TerminalRow(name).com("Com2").baud("19200").ip(ip).port(port).file("/tmp/" + name + ".txt");
}

class TanimlaTest : public testsupport::DatabaseTest {
protected:
    // May be called repeatedly within a test; each call starts from a new window and an empty
    // message log.
    void open()
    {
        // The old window goes first. Without this, make_unique would build the new one while the
        // old one still existed, and two definition windows would overlap for a moment.
        window.reset();
        // Cleared before the window is built and not after, so messages raised while it loads stay
        // in the log. The tests for an unreadable password and an unreadable list count on that.
        prompter.shown.clear();
        window = std::make_unique<TANIMLA>(*db, prompter, files, factory);
        window->show();
    }

    // Goes straight to the database, past the form's checks. A failed insert marks the test as
    // failed but lets it run on with id 0.
    int64_t insert(const CihazFields &f)
    {
        const auto id = db->insertDevice(f);
        EXPECT_TRUE(testsupport::ok(id));
        return id.valueOr(0);
    }

    // Reads column 0 of the grid's model, so the names come in the order the user sees. That order
    // can differ from storedNames(): after a delete the list is sorted by name while the table is
    // not.
    QStringList listNames() const
    {
        QStringList names;
        const QAbstractItemModel *m = window->DataGrid1->model();
        for (int r = 0; r < m->rowCount(); ++r)
            names << m->index(r, 0).data().toString();
        return names;
    }

    // Names in the order allDevices() returns them, which the tests treat as table order. The
    // result is unwrapped without a check, so the database must be open.
    QStringList storedNames() const
    {
        QStringList names;
        for (const CihazRecord &r : db->allDevices().value())
            names << r.cihazAd;
        return names;
    }

    // Moving to another row makes the window fill its fields from that row and drops what was
    // typed. Qt signals no change when the row is already current, so do not count on this to
    // refresh the fields of the same row.
    void select(int row) { window->DataGrid1->setCurrentIndex(window->DataGrid1->model()->index(row, 0)); }

    // A complete network definition in the fields.
    void fillValid(const QString &name = "Yeni")
    {
        TANIMLA &w = *window;
        w.Text1->setText("7");
        w.Text2->setText(name);
        w.Combo1->setCurrentText("Network");
        w.IPAdRES->setText("192.168.1.10");
        w.Text3->setText("4370");
        w.Text4->setText("1234");
        // The serial lists are filled although the type is Network. A case then has to switch only
        // Combo1 to "Seri Port" to get a complete serial definition, and the add test can check
        // that the hidden frame's values are stored too.
        w.Combo2->setCurrentText("Com3");
        w.Combo3->setCurrentText("38400");
        w.Check1->setChecked(true);
        w.Text5->setText("/var/log/talvor/yeni.txt");
    }

    // Joined with '|', this is the failure output of checks that expect no message, so an
    // unexpected box shows its text in the log.
    QStringList messageTexts() const
    {
        QStringList out;
        for (const auto &m : prompter.shown)
            out << m.text;
        return out;
    }

    // Asks the window and not QApplication, so the answer does not depend on the window being the
    // active one. With no focus child the result is an empty string, which matches none of the
    // expected names.
    QString focusName() const
    {
        const QWidget *f = window->focusWidget();
        return f ? f->objectName() : QString();
    }

    ScriptedPrompter prompter;
    ScriptedFiles files;
    testsupport::RecordingFactory factory;
    // Declared last so that it is destroyed first, while the prompter, files and factory handed to
    // it still exist.
    std::unique_ptr<TANIMLA> window;
};

} // namespace

TEST_F(TanimlaTest, WindowFieldsAndFrames)
{
    open();
    TANIMLA &w = *window;
    EXPECT_EQ(w.windowTitle(), "Cihaz Numaraları");
    // Equal minimum and maximum sizes mean the window cannot be resized.
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);

    const std::pair<const char *, const char *> labels[] = {
        {"Label1", "Cihaz No"},          {"Label2", "Cihaz Adı"},
        {"Label3", "Bağlantı Türü"},     {"Label4", "IP Adresi"},
        {"Label5", "Port No"},           {"Label6", "Parola"},
        {"Label7", "Com Port"},          {"Label8", "BaudRate"},
        {"Label9", "Veri Aktarım Yolu"}, {"DataGrid1Caption", "Cihaz Listesi"},
    };
    for (const auto &[name, text] : labels) {
        auto *l = w.findChild<QLabel *>(name);
        // Fatal, unlike the text check, because the next line dereferences the label.
        ASSERT_TRUE(l) << name;
        EXPECT_EQ(l->text(), QString(text)) << name;
    }
    EXPECT_EQ(w.Frame1->title(), "Network Bağlantı");
    EXPECT_EQ(w.Frame2->title(), "Seri Bağlantı");
    EXPECT_EQ(w.Check1->text(), "Listede Göster");
    // The object name equals the member name, so a lookup by name must reach the very same box.
    EXPECT_EQ(w.findChild<nestrel::Nestrel *>("IPAdRES"), w.IPAdRES);
    EXPECT_EQ(w.Text4->echoMode(), QLineEdit::Password);
    // isVisible() is also false for children of a window that is not shown. The checks for hidden
    // widgets here mean something because open() has already shown the window.
    EXPECT_FALSE(w.vordek_1->isVisible());

    auto items = [](const QComboBox *c) {
        QStringList out;
        for (int i = 0; i < c->count(); ++i)
            out << c->itemText(i);
        return out;
    };
    // Order matters as well as content, since loading selects the first item.
    EXPECT_EQ(items(w.Combo1), QStringList({"Network", "Seri Port"}));
    QStringList ports;
    for (int n = 1; n <= 16; ++n)
        ports << QStringLiteral("Com%1").arg(n);
    EXPECT_EQ(items(w.Combo2), ports);
    EXPECT_EQ(items(w.Combo3), QStringList({"9600", "19200", "38400", "57600", "115200"}));
    // Load selects the first item of each list.
    EXPECT_EQ(w.Combo1->currentText(), "Network");
    EXPECT_EQ(w.Combo2->currentText(), "Com1");
    EXPECT_EQ(w.Combo3->currentText(), "9600");

    // One frame in one place, chosen by the connection type.
    EXPECT_EQ(w.Frame1->geometry(), w.Frame2->geometry());
    // Both frames cover the same rectangle, so exactly one may be visible; otherwise one would
    // hide the other. Switching the type there and back checks both directions.
    EXPECT_TRUE(w.Frame1->isVisible());
    EXPECT_FALSE(w.Frame2->isVisible());
    w.Combo1->setCurrentText("Seri Port");
    EXPECT_FALSE(w.Frame1->isVisible());
    EXPECT_TRUE(w.Frame2->isVisible());
    w.Combo1->setCurrentText("Network");
    EXPECT_TRUE(w.Frame1->isVisible());
    EXPECT_FALSE(w.Frame2->isVisible());

    // The list: one column without a header, fields to its left, the tick under it, the
    // path row above the buttons, the buttons left to right.
    EXPECT_EQ(w.DataGrid1->model()->columnCount(), 1);
    EXPECT_FALSE(w.DataGrid1->horizontalHeader()->isVisible());
    // geometry() is relative to the parent widget, so these comparisons hold for widgets that
    // share a parent.
    EXPECT_LT(w.Text2->geometry().right(), w.DataGrid1->geometry().left());
    EXPECT_LT(w.Frame1->geometry().right(), w.DataGrid1->geometry().left());
    // QRect::bottom() is the last pixel row inside the rectangle. A caption at top 10 with height
    // 20 has bottom 29, so a grid that starts at 30 passes, and 29 is the smallest top accepted.
    EXPECT_LT(w.DataGrid1Caption->geometry().bottom(), w.DataGrid1->geometry().top() + 1);
    EXPECT_GT(w.Check1->geometry().top(), w.DataGrid1->geometry().bottom());
    EXPECT_GE(w.Check1->geometry().left(), w.DataGrid1->geometry().left());
    EXPECT_GT(w.Text5->geometry().width(), w.width() / 2);
    // The choose button must start less than 20 pixels after the path box ends, which keeps the
    // two together as one row.
    EXPECT_LT(w.Button1->geometry().left() - w.Text5->geometry().right(), 20);
    const QStringList captions = {"Kaydet", "Değiştir", "Sil", "Bağlantı Test", "Çıkış"};
    // One below the smallest sensible position, so a first button at the very left edge still
    // counts as further right.
    int lastLeft = -1;
    for (int i = 0; i < 5; ++i) {
        // i runs from 0 to 4 and gives Button2 to Button6. Button1 belongs to the path row and is
        // checked on its own below.
        auto *b = w.findChild<StyledButton *>(QStringLiteral("Button%1").arg(i + 2));
        ASSERT_TRUE(b);
        EXPECT_EQ(b->text(), captions[i]);
        EXPECT_GT(b->geometry().top(), w.Text5->geometry().bottom());
        EXPECT_GT(b->geometry().left(), lastLeft);
        lastLeft = b->geometry().left();
    }
    EXPECT_EQ(w.Button1->text(), "Seç");

    // Leaving closes the window without a question, so the prompter must have seen nothing.
    QTest::mouseClick(w.Button6, Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(prompter.shown.isEmpty());
}

TEST_F(TanimlaTest, NumbersOnlyBoxesEmptyOnAnythingElse)
{
    open();
    // The number, port and password boxes follow the same rule.
    for (QLineEdit *box : {window->Text1, window->Text3, window->Text4}) {
        SCOPED_TRACE(box->objectName().toStdString());
        box->setFocus();
        QTest::keyClicks(box, "12");
        EXPECT_EQ(box->text(), "12");
        QTest::keyClicks(box, "a");
        // The whole text goes, not just the offending key: "12" followed by "a" would be "12a",
        // and the box is emptied. The next digits start from nothing, which is why "45" is
        // expected below and not "1245".
        EXPECT_EQ(box->text(), "");
        QTest::keyClicks(box, "45");
        EXPECT_EQ(box->text(), "45");
        QTest::keyClicks(box, "-");
        EXPECT_EQ(box->text(), "");
        // setText() sends no key events, so this passes only if the check hangs on the changed
        // text and not on key presses. The blank between the digits is enough to fail it.
        box->setText("3 4"); // pasted text counts as well
        EXPECT_EQ(box->text(), "");
        // QChar::isDigit() is true for this character, so a check built on that alone would let it
        // through; only 0 to 9 may pass.
        box->setText("٣"); // a digit of another script is not one of ours
        EXPECT_EQ(box->text(), "");
    }
    // The other boxes take any text.
    QTest::keyClicks(window->Text2, "Kapi 1");
    EXPECT_EQ(window->Text2->text(), "Kapi 1");
}

TEST_F(TanimlaTest, AddStoresTenColumnsAndShowsFirstRow)
{
    open();
    fillValid("Birinci");
    // One click runs the whole path: check the fields, insert the row, reload the list, show its
    // first row.
    QTest::mouseClick(window->Button2, Qt::LeftButton);
    EXPECT_TRUE(prompter.shown.isEmpty()) << messageTexts().join('|').toStdString();
    QList<CihazRecord> rows = db->allDevices().value();
    ASSERT_EQ(rows.size(), 1);
    const CihazRecord &r = rows[0];
    EXPECT_EQ(r.cihazNo, 7);
    EXPECT_EQ(r.cihazAd, "Birinci");
    EXPECT_EQ(r.bagTur, "Network");
    // Com port and baud rate are stored for a network terminal too, just as the serial rows below
    // keep their address.
    EXPECT_EQ(r.comNo, "Com3");
    EXPECT_EQ(r.baudRate, "38400");
    EXPECT_EQ(r.ip, "192.168.1.10");
    EXPECT_EQ(r.port, 4370);
    EXPECT_EQ(r.sifre, 1234);
    EXPECT_EQ(r.veriYolu, "/var/log/talvor/yeni.txt");
    EXPECT_EQ(r.goster, "1");
    EXPECT_EQ(r.durum, "");
    // The password is never stored as it was typed.
    QSqlQuery q = raw("SELECT SIFRE FROM CIHAZ WHERE ID = ?", {qint64(r.id)});
    ASSERT_TRUE(q.next());
    EXPECT_NE(q.value(0).toString(), "1234");
    EXPECT_FALSE(q.value(0).toString().contains("1234"));
    EXPECT_EQ(listNames(), QStringList({"Birinci"}));

    // A serial terminal stores the hidden network frame's values as they stand; empty
    // port and password boxes are stored as absent.
    const struct {
        // The two flags say whether the column must be NULL: "5005" and "77" are stored as values,
        // two empty boxes as NULL twice.
        const char *name, *port, *sifre;
        bool portNull, sifreNull;
    } serials[] = {{"Seri Dolu", "5005", "77", false, false}, {"Seri Bos", "", "", true, true}};
    for (const auto &s : serials) {
        SCOPED_TRACE(s.name);
        // Has to come before the switch to "Seri Port", since it sets the type back to Network.
        fillValid(s.name);
        window->Combo1->setCurrentText("Seri Port");
        window->IPAdRES->setText("10.0.0.9");
        window->Text3->setText(s.port);
        window->Text4->setText(s.sifre);
        window->Check1->setChecked(false);
        QTest::mouseClick(window->Button2, Qt::LeftButton);
        EXPECT_TRUE(prompter.shown.isEmpty()) << messageTexts().join('|').toStdString();
        // Asks the table itself, where an absent value and a stored one can be told apart with
        // isNull().
        QSqlQuery row = raw("SELECT BAGTUR, IP, PORT, SIFRE, GOSTER FROM CIHAZ WHERE CIHAZAD = ?", {s.name});
        ASSERT_TRUE(row.next());
        EXPECT_EQ(row.value(0).toString(), "Seri Port");
        EXPECT_EQ(row.value(1).toString(), "10.0.0.9");
        EXPECT_EQ(row.value(2).isNull(), s.portNull);
        EXPECT_EQ(row.value(3).isNull(), s.sifreNull);
        EXPECT_EQ(row.value(4).toString(), "0");
        // After an add the fields show the first row, not the new one.
        EXPECT_EQ(window->currentRow(), 0);
        EXPECT_EQ(window->Text2->text(), "Birinci");
        EXPECT_EQ(window->Combo1->currentText(), "Network");
        EXPECT_EQ(window->Text4->text(), "1234");
        EXPECT_TRUE(window->Frame1->isVisible());
    }
    // Showing the serial row with absent port and password empties those boxes.
    select(2);
    EXPECT_EQ(window->Text2->text(), "Seri Bos");
    EXPECT_EQ(window->Text3->text(), "");
    EXPECT_EQ(window->Text4->text(), "");
    EXPECT_TRUE(window->Frame2->isVisible());

    // No check for an existing name on add.
    fillValid("Birinci");
    QTest::mouseClick(window->Button2, Qt::LeftButton);
    // "Birinci" is now stored twice. Only a change, tested next, refuses a name held by another
    // row.
    EXPECT_EQ(storedNames(), QStringList({"Birinci", "Seri Dolu", "Seri Bos", "Birinci"}));
    EXPECT_EQ(listNames(), storedNames());
    EXPECT_TRUE(prompter.shown.isEmpty());
}

TEST_F(TanimlaTest, ChangeKeepsOwnNameRefusesAnothers)
{
    insert(networkRow("A"));
    // The id is kept to show later that the change updated this very row and did not delete it and
    // add a new one.
    const int64_t idB = insert(networkRow("B"));
    insert(networkRow("O'Brien \"Kapı\""));
    open();
    select(1);
    // Fatal, because the edits that follow are meant for row B and would prove nothing on another
    // row.
    ASSERT_EQ(window->Text2->text(), "B");

    // Own name: accepted and stored; the changed row stays current.
    window->Text1->setText("9");
    window->Check1->setChecked(false);
    window->Combo1->setCurrentText("Seri Port");
    window->Combo2->setCurrentText("Com16");
    // The name is left as "B", so a lookup by name finds the row being changed. That hit must not
    // count as a duplicate.
    QTest::mouseClick(window->Button3, Qt::LeftButton);
    EXPECT_TRUE(prompter.shown.isEmpty()) << messageTexts().join('|').toStdString();
    std::optional<CihazRecord> b = db->deviceByName("B").value();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->id, idB);
    EXPECT_EQ(b->cihazNo, 9);
    EXPECT_EQ(b->goster, "0");
    EXPECT_EQ(b->bagTur, "Seri Port");
    EXPECT_EQ(b->comNo, "Com16");
    // networkRow sets no password and such a row shows "0" in the box, so saving it unedited
    // stores 0 again.
    EXPECT_EQ(b->sifre, 0);
    EXPECT_EQ(window->currentRow(), 1);
    EXPECT_EQ(window->Text1->text(), "9");
    EXPECT_EQ(listNames(), QStringList({"A", "B", "O'Brien \"Kapı\""}));

    // Another row's name, quotes included: refused, nothing stored, fields kept.
    const QStringList before = storedNames();
    for (const QString &taken : {QStringLiteral("A"), QStringLiteral("O'Brien \"Kapı\"")}) {
        SCOPED_TRACE(taken.toStdString());
        prompter.shown.clear();
        // Row 1 is still current from before, so this may leave the typed fields alone. Both
        // fields that matter are therefore set anew in each round.
        select(1);
        window->Text2->setText(taken);
        window->Text1->setText("11");
        QTest::mouseClick(window->Button3, Qt::LeftButton);
        ASSERT_EQ(prompter.shown.size(), 1);
        EXPECT_EQ(prompter.shown[0].text,
                  taken + " İsmiyle Kayıtlı Başka Bir Cihaz VAr Lütfen Farklı Bir Cihaz Adı Giriniz.");
        EXPECT_EQ(prompter.shown[0].title, "Hata");
        EXPECT_EQ(prompter.shown[0].icon, QMessageBox::Critical);
        EXPECT_EQ(storedNames(), before);
        // Still 9 from the accepted change and not the 11 just typed, so the name is checked
        // before the row is written.
        EXPECT_EQ(db->deviceByName("B").value()->cihazNo, 9);
        EXPECT_EQ(window->currentRow(), 1);
        EXPECT_EQ(window->Text2->text(), taken);
        EXPECT_EQ(window->Text1->text(), "11");
    }

    // A name with quotes is stored as typed.
    prompter.shown.clear();
    // Moving to another row refills the fields and drops the refused edits.
    select(0);
    // Pasted into the SQL text, the quote would end the string early and break the statement. The
    // stored names below show that it arrives as plain data.
    window->Text2->setText("D'Ana; DROP TABLE CIHAZ;--");
    QTest::mouseClick(window->Button3, Qt::LeftButton);
    EXPECT_TRUE(prompter.shown.isEmpty());
    EXPECT_EQ(storedNames(), QStringList({"D'Ana; DROP TABLE CIHAZ;--", "B", "O'Brien \"Kapı\""}));
    EXPECT_EQ(window->Text2->text(), "D'Ana; DROP TABLE CIHAZ;--");
}

TEST_F(TanimlaTest, DeleteAsksAndReordersByName)
{
    // Inserted out of alphabetical order on purpose, so table order and name order give different
    // lists.
    insert(networkRow("Zeta"));
    insert(networkRow("Alfa"));
    insert(networkRow("Mu"));
    open();
    // The row selectors carry no running number that could pass for a terminal number.
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(window->DataGrid1->model()->headerData(r, Qt::Vertical).toString(), "") << r;
    select(1); // Alfa

    // Only Yes deletes: No and a closed box leave the row.
    for (QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::NoButton}) {
        prompter.shown.clear();
        // One answer per round, because one click asks one question.
        prompter.answers = {answer};
        QTest::mouseClick(window->Button4, Qt::LeftButton);
        ASSERT_EQ(prompter.shown.size(), 1);
        EXPECT_EQ(prompter.shown[0].text, "Seçili Olan Cihaz Kaydını Silmek İstediğinizden Eminmisiniz?");
        EXPECT_EQ(prompter.shown[0].title, "Uyarı");
        EXPECT_EQ(prompter.shown[0].icon, QMessageBox::Information);
        EXPECT_EQ(prompter.shown[0].buttons, QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(storedNames(), QStringList({"Zeta", "Alfa", "Mu"}));
        EXPECT_EQ(window->Text2->text(), "Alfa");
    }

    prompter.answers = {QMessageBox::Yes};
    QTest::mouseClick(window->Button4, Qt::LeftButton);
    EXPECT_EQ(storedNames(), QStringList({"Zeta", "Mu"}));
    // The table still holds Zeta before Mu, but the list is sorted by name after a delete. Row 0,
    // which becomes current, is therefore Mu and not the first stored row.
    EXPECT_EQ(listNames(), QStringList({"Mu", "Zeta"}));
    EXPECT_EQ(window->currentRow(), 0);
    EXPECT_EQ(window->Text2->text(), "Mu");

    // A change puts the list back in table order.
    select(1);
    QTest::mouseClick(window->Button3, Qt::LeftButton);
    EXPECT_EQ(listNames(), QStringList({"Zeta", "Mu"}));
    EXPECT_EQ(window->Text2->text(), "Zeta");
}

// Kaydet and Değiştir refuse the same way: first failing check, its message, its focus.
TEST_F(TanimlaTest, ValidationInOrderWithFocus)
{
    using Edit = std::function<void(TANIMLA &)>;
    // The cases that use this capture it by reference, which works because they run before this
    // function returns.
    const auto serial = [](TANIMLA &w) { w.Combo1->setCurrentText("Seri Port"); };
    // Each case starts from the valid form of fillValid() and breaks one or more fields. Where
    // several are broken, the expected message shows which check comes first. For a serial
    // terminal that gives name, com port, baud rate; for a network one address, port, password,
    // path.
    const struct Case {
        const char *what;
        Edit edit;
        QString message;
        QString focus;
    } cases[] = {
        {"empty number", [](TANIMLA &w) { w.Text1->clear(); }, "Lütfen Cihaz Numarasını Doğru Giriniz.....", "Text1"},
        {"number beyond 32 bits", [](TANIMLA &w) { w.Text1->setText("99999999999"); },
         "Lütfen Cihaz Numarasını Doğru Giriniz.....", "Text1"},
        {"number before name",
         [](TANIMLA &w) {
             w.Text1->clear();
             w.Text2->clear();
         },
         "Lütfen Cihaz Numarasını Doğru Giriniz.....", "Text1"},
        {"number 0", [](TANIMLA &w) { w.Text1->setText("0"); },
         "Lütfen 1 İle 255 Arasında Bir Cihaz Numarası Giriniz.....", "Text1"},
        {"number 256", [](TANIMLA &w) { w.Text1->setText("256"); },
         "Lütfen 1 İle 255 Arasında Bir Cihaz Numarası Giriniz.....", "Text1"},
        {"number range before name",
         [](TANIMLA &w) {
             // 300 reads as a number but lies outside 1 to 255. The range check must also come
             // before the name check, so the empty name goes unmentioned.
             w.Text1->setText("300");
             w.Text2->clear();
         },
         "Lütfen 1 İle 255 Arasında Bir Cihaz Numarası Giriniz.....", "Text1"},
        {"empty name", [](TANIMLA &w) { w.Text2->clear(); }, "Lütfen Cihaz Adını Giriniz.....", "Text2"},
        {"name with a tab", [](TANIMLA &w) { w.Text2->setText("Giriş\tKapı"); },
         "Lütfen Cihaz Adını Sekme Ve Satır Sonu Olmadan Giriniz.....", "Text2"},
        {"name with a line break", [](TANIMLA &w) { w.Text2->setText("Giriş\nKapı"); },
         "Lütfen Cihaz Adını Sekme Ve Satır Sonu Olmadan Giriniz.....", "Text2"},
        {"name with a carriage return", [](TANIMLA &w) { w.Text2->setText("Giriş\r"); },
         "Lütfen Cihaz Adını Sekme Ve Satır Sonu Olmadan Giriniz.....", "Text2"},
        {"name before com port",
         [&](TANIMLA &w) {
             serial(w);
             // Index -1 leaves the list without a selection. A new window has the first items
             // selected, so the state must be forced here.
             w.Combo2->setCurrentIndex(-1);
             w.Text2->clear();
         },
         "Lütfen Cihaz Adını Giriniz.....", "Text2"},
        {"serial without com port",
         [&](TANIMLA &w) {
             // Both serial lists are empty here, and the com port must be the one reported.
             serial(w);
             w.Combo2->setCurrentIndex(-1);
             w.Combo3->setCurrentIndex(-1);
         },
         "Lütfen Com Port Seçiniz.....", "Combo2"},
        {"serial without baud rate",
         [&](TANIMLA &w) {
             serial(w);
             w.Combo3->setCurrentIndex(-1);
         },
         "Lütfen Baudrate Seçiniz.....", "Combo3"},
        {"no connection type",
         [](TANIMLA &w) {
             // Without a type neither the network nor the serial checks can be chosen, so the
             // empty port and path must not be reported first.
             w.Combo1->setCurrentIndex(-1);
             w.Text3->clear();
             w.Text5->clear();
         },
         "Lütfen Cihaz Bağlantı Türünü Seçiniz....", "Combo1"},
        {"network, untouched address box", [](TANIMLA &w) { w.IPAdRES->setText("0.0.0.0"); },
         "Lütfen IP Adresini Doğru Giriniz.....", "txtIP0"},
        {"network, address part above 255", [](TANIMLA &w) { w.IPAdRES->field(1)->setText("383"); },
         "Lütfen IP Adresini Doğru Giriniz.....", "txtIP1"},
        {"network, address part empty", [](TANIMLA &w) { w.IPAdRES->field(3)->clear(); },
         "Lütfen IP Adresini Doğru Giriniz.....", "txtIP3"},
        {"address before port",
         [](TANIMLA &w) {
             // The focus goes to the faulty part itself, here the third one, txtIP2, and not to
             // the address box as a whole.
             w.IPAdRES->field(2)->clear();
             w.Text3->clear();
         },
         "Lütfen IP Adresini Doğru Giriniz.....", "txtIP2"},
        {"network without port",
         [](TANIMLA &w) {
             w.Text3->clear();
             w.Text4->clear();
         },
         "Lütfen İnternet Bağlantı Portunu Giriniz....", "Text3"},
        {"network port beyond 32 bits", [](TANIMLA &w) { w.Text3->setText("4294967296"); },
         "Lütfen İnternet Bağlantı Portunu Giriniz....", "Text3"},
        {"network port 0", [](TANIMLA &w) { w.Text3->setText("0"); },
         "Lütfen 1 İle 65535 Arasında Bir İnternet Bağlantı Portu Giriniz....", "Text3"},
        {"network port 65536 plus a real one", [](TANIMLA &w) { w.Text3->setText("69906"); },
         "Lütfen 1 İle 65535 Arasında Bir İnternet Bağlantı Portu Giriniz....", "Text3"},
        {"network port range before password",
         [](TANIMLA &w) {
             // The limit must be checked on the full number. Cut to 16 bits, 65536 would become 0,
             // and the 69906 of the case above would become 4370 (65536 + 4370) and look like a
             // proper port.
             w.Text3->setText("65536");
             w.Text4->clear();
         },
         "Lütfen 1 İle 65535 Arasında Bir İnternet Bağlantı Portu Giriniz....", "Text3"},
        {"network without password",
         [](TANIMLA &w) {
             w.Text4->clear();
             w.Text5->clear();
         },
         "Lütfen İnternet Bağlantı Şifresini Giriniz....", "Text4"},
        {"network ignores the serial lists",
         [](TANIMLA &w) {
             // Empty serial lists must not stop a network terminal. The path is cleared too, so
             // that there is still a message to expect, and its focus goes to the choose button
             // and not to the path box.
             w.Combo2->setCurrentIndex(-1);
             w.Combo3->setCurrentIndex(-1);
             w.Text5->clear();
         },
         "Lütfen Veri Yolunu Belirtiniz.....", "Button1"},
        {"serial ignores address, port and password",
         [&](TANIMLA &w) {
             // The reverse: bad network values behind the hidden frame must not stop a serial
             // terminal, which gets as far as the path check.
             serial(w);
             w.IPAdRES->setText("0.0.0.0");
             w.Text3->setText("0");
             w.Text4->clear();
             w.Text5->clear();
         },
         "Lütfen Veri Yolunu Belirtiniz.....", "Button1"},
        {"empty path", [](TANIMLA &w) { w.Text5->clear(); }, "Lütfen Veri Yolunu Belirtiniz.....", "Button1"},
    };

    // "Değiştir" needs a current row, since on an empty list it does nothing. This row also serves
    // as the witness that nothing was written.
    insert(networkRow("Mevcut"));
    const QList<CihazRecord> before = db->allDevices().value();
    for (const Case &c : cases) {
        for (const bool change : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (change ? " / Değiştir" : " / Kaydet"));
            // A new window per round keeps focus, selection and messages of one case out of the
            // next.
            open();
            fillValid();
            // No case expects Button6, so the focus found afterwards cannot be left over from the
            // setup.
            window->Button6->setFocus();
            c.edit(*window);
            // Taken after the edit, because some cases clear or replace the name.
            const QString typedName = window->Text2->text();
            QTest::mouseClick(change ? window->Button3 : window->Button2, Qt::LeftButton);
            ASSERT_EQ(prompter.shown.size(), 1);
            EXPECT_EQ(prompter.shown[0].text, c.message);
            EXPECT_EQ(prompter.shown[0].title, "Uyarı");
            EXPECT_EQ(prompter.shown[0].icon, QMessageBox::Critical);
            EXPECT_EQ(prompter.shown[0].buttons, QMessageBox::Ok);
            EXPECT_EQ(focusName(), c.focus);
            // Nothing stored, the fields kept.
            const QList<CihazRecord> after = db->allDevices().value();
            // A count of 1 shows that "Kaydet" added nothing; the unchanged values below show that
            // "Değiştir" overwrote nothing.
            ASSERT_EQ(after.size(), 1);
            EXPECT_EQ(after[0].cihazNo, before[0].cihazNo);
            EXPECT_EQ(after[0].cihazAd, "Mevcut");
            EXPECT_EQ(after[0].port, before[0].port);
            EXPECT_EQ(window->Text2->text(), typedName);
        }
    }

    // The bounds themselves are accepted.
    open();
    // The upper ends: 255 and 65535 pass where 256 and 65536 were refused above. The name has to
    // be one not yet stored, so that the row can be looked up by it.
    fillValid("Sınır");
    window->Text1->setText("255");
    window->IPAdRES->setText("255.255.255.255");
    window->Text3->setText("65535");
    QTest::mouseClick(window->Button2, Qt::LeftButton);
    EXPECT_TRUE(prompter.shown.isEmpty()) << messageTexts().join('|').toStdString();
    const std::optional<CihazRecord> stored = db->deviceByName("Sınır").value();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->cihazNo, 255);
    EXPECT_EQ(stored->ip, "255.255.255.255");
    EXPECT_EQ(stored->port, 65535);
}

TEST_F(TanimlaTest, ShowRowKeepsListsAndAddressForEmptyColumns)
{
    // A complete row that comes first. Its values are what the lists and the address box must keep
    // when the nearly empty row is shown.
    CihazFields full = networkRow("Dolu", "5005", "10.1.2.3");
    full.cihazNo = "12";
    full.bagTur = "Seri Port";
    full.comNo = "Com5";
    full.baudRate = "57600";
    full.sifre = "4321";
    insert(full);
    // Written with SQL because the form would refuse such a row. NULL and '' are mixed so that
    // both kinds of empty column are covered.
    raw("INSERT INTO CIHAZ (CIHAZNO, CIHAZAD, BAGTUR, COMNO, BAUDRATE, IP, PORT, SIFRE, VERIYOLU, GOSTER) "
        "VALUES (NULL, NULL, NULL, '', NULL, '', NULL, NULL, NULL, NULL)");
    // 'network', 'COM3' and ' 38400 ' differ from list items only in case or blanks. They must
    // still select nothing, so the match is exact.
    raw("INSERT INTO CIHAZ (CIHAZNO, CIHAZAD, BAGTUR, COMNO, BAUDRATE, IP, PORT, SIFRE, VERIYOLU, GOSTER) "
        "VALUES ('abc', 'Garip', 'network', 'COM3', ' 38400 ', '10.9.9.9', 'x', '', '/tmp/g.txt', 1)");
    open();

    TANIMLA &w = *window;
    EXPECT_EQ(w.Text1->text(), "12");
    EXPECT_EQ(w.Text2->text(), "Dolu");
    EXPECT_EQ(w.Combo1->currentText(), "Seri Port");
    EXPECT_TRUE(w.Frame2->isVisible());
    EXPECT_EQ(w.Combo2->currentText(), "Com5");
    EXPECT_EQ(w.Combo3->currentText(), "57600");
    EXPECT_EQ(w.IPAdRES->Text(), "10.1.2.3");
    EXPECT_EQ(w.Text3->text(), "5005");
    EXPECT_EQ(w.Text4->text(), "4321");
    EXPECT_EQ(w.Text5->text(), "/tmp/Dolu.txt");
    EXPECT_TRUE(w.Check1->isChecked());

    // Empty and Null columns: lists and address box keep the shown row's values, the
    // boxes are emptied, the tick cleared.
    select(1);
    // These values come from the row shown before and not from this one, so what the lists display
    // for an empty column depends on the path taken through the list.
    EXPECT_EQ(w.Combo1->currentText(), "Seri Port");
    EXPECT_TRUE(w.Frame2->isVisible());
    EXPECT_EQ(w.Combo2->currentText(), "Com5");
    EXPECT_EQ(w.Combo3->currentText(), "57600");
    EXPECT_EQ(w.IPAdRES->Text(), "10.1.2.3");
    for (QLineEdit *box : {w.Text1, w.Text2, w.Text3, w.Text4, w.Text5})
        EXPECT_EQ(box->text(), "") << box->objectName().toStdString();
    EXPECT_FALSE(w.Check1->isChecked());

    // Values that are no item of their list select nothing, so saving asks for a choice
    // rather than storing a value the row never had; numbers that are not numbers show
    // empty; GOSTER 1 as a number still reads "1".
    select(2);
    EXPECT_EQ(w.Combo1->currentIndex(), -1);
    EXPECT_EQ(w.Combo2->currentIndex(), -1);
    EXPECT_EQ(w.Combo3->currentIndex(), -1);
    EXPECT_EQ(w.IPAdRES->Text(), "10.9.9.9");
    EXPECT_EQ(w.Text1->text(), "");
    EXPECT_EQ(w.Text3->text(), "");
    EXPECT_TRUE(w.Check1->isChecked());
    // A valid number gets past the first check, and the row has a name, so the missing connection
    // type is the next thing reported.
    w.Text1->setText("3");
    QTest::mouseClick(w.Button3, Qt::LeftButton);
    ASSERT_EQ(prompter.shown.size(), 1);
    EXPECT_EQ(prompter.shown[0].text, "Lütfen Cihaz Bağlantı Türünü Seçiniz....");
    // The refused save must leave the odd value in the table untouched.
    EXPECT_EQ(db->deviceByName("Garip").value()->bagTur, "network");
}

TEST_F(TanimlaTest, UnreadablePasswordShowsEmptyAndIsReportedOnce)
{
    insert(networkRow("Bozuk"));
    insert(networkRow("Saglam"));
    // Puts in a password value that cannot be read back; typing into the form could not produce
    // one.
    raw("UPDATE CIHAZ SET SIFRE = 'enc1:AAAAbm90IGEgY2lwaGVydGV4dA==' WHERE CIHAZAD = 'Bozuk'");
    open();
    EXPECT_EQ(window->Text2->text(), "Bozuk");
    EXPECT_EQ(window->Text4->text(), "");
    ASSERT_EQ(prompter.shown.size(), 1);
    EXPECT_EQ(prompter.shown[0].title, "Hata");
    // Only the beginning is compared, so further text after this sentence is allowed.
    EXPECT_TRUE(prompter.shown[0].text.startsWith("Bozuk Adıyla Kayıtlı Cihazın Parolası Okunamadı."));
    select(1);
    // The row without a set password shows "0", while the unreadable one shows an empty box, so
    // the two cases stay distinct.
    EXPECT_EQ(window->Text4->text(), "0");
    // Returning to the damaged row must not raise the message a second time, so the count stays at
    // 1.
    select(0);
    EXPECT_EQ(prompter.shown.size(), 1);

    // The stored row cannot be used for a test: a failure, never a crash.
    prompter.shown.clear();
    QTest::mouseClick(window->Button5, Qt::LeftButton);
    // Comparing the whole list also proves that exactly one message appears.
    EXPECT_EQ(messageTexts(), QStringList({"Bozuk Adıyla Kayıtlı Cihaza Bağlantı Sağlanamadı."}));

    // A new password through "Değiştir" replaces the damaged one.
    prompter.shown.clear();
    window->Text4->setText("55");
    QTest::mouseClick(window->Button3, Qt::LeftButton);
    EXPECT_TRUE(prompter.shown.isEmpty());
    const auto repaired = db->deviceByName("Bozuk").value();
    // Read back from the database: the damage mark must be gone and the number right.
    EXPECT_FALSE(repaired->sifreUnreadable);
    EXPECT_EQ(repaired->sifre, 55);
}

// The window closes with "Çıkış" and its close box only, never with Escape.
TEST_F(TanimlaTest, EscapeDoesNotCloseTheWindow)
{
    open();
    QTest::keyClick(window.get(), Qt::Key_Escape);
    // A line edit leaves Escape unhandled and Qt passes the key on to the parent, so this tries a
    // second way for it to reach the window.
    QTest::keyClick(window->Text2, Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
    QTest::mouseClick(window->Button6, Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(TanimlaTest, EmptyListCommandsDoNothingButAdd)
{
    open();
    bool bellOpened = false;
    // The opener is replaced by a flag, so an attempt to open the bell window would be noticed
    // without a real window.
    window->setWeeklyBellOpener([&](QWidget *) { bellOpened = true; });
    for (StyledButton *b : {window->Button3, window->Button4, window->Button5})
        QTest::mouseClick(b, Qt::LeftButton);
    // trigger() fires the action without the menu being shown.
    for (QAction *a : {window->Menu1Item1, window->Menu1Item2, window->Menu1Item3})
        a->trigger();
    EXPECT_TRUE(prompter.shown.isEmpty());
    EXPECT_TRUE(factory.log.isEmpty());
    EXPECT_FALSE(bellOpened);
    // -1 stands for no current row, the state in which change, delete, test and the menu entries
    // must do nothing.
    EXPECT_EQ(window->currentRow(), -1);

    fillValid("Ilk");
    QTest::mouseClick(window->Button2, Qt::LeftButton);
    EXPECT_EQ(storedNames(), QStringList({"Ilk"}));
    // The first add also makes the new row current, which the delete below needs.
    EXPECT_EQ(window->currentRow(), 0);

    // Deleting the last row leaves an empty list and the fields as they were.
    prompter.answers = {QMessageBox::Yes};
    QTest::mouseClick(window->Button4, Qt::LeftButton);
    EXPECT_TRUE(storedNames().isEmpty());
    EXPECT_EQ(window->currentRow(), -1);
    EXPECT_EQ(window->Text2->text(), "Ilk");
}

TEST_F(TanimlaTest, MenuOverListOpensWindowsForCurrentRow)
{
    insert(networkRow("A"));
    insert(networkRow("B"));
    open();
    select(1);
    // A table view is a scroll area and its mouse and menu events arrive at the viewport, so the
    // event is sent there.
    QWidget *viewport = window->DataGrid1->viewport();
    const QPoint at(10, 5);
    // The event takes both the viewport position and the matching screen position.
    QContextMenuEvent press(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &press);
    // The menu is still open when sendEvent() returns, so it must be opened without waiting. A
    // menu run with exec() would hold the test here.
    EXPECT_TRUE(window->Menu1->isVisible());
    EXPECT_EQ(window->Menu1->title(), "İşlemler");
    QStringList items;
    for (const QAction *a : window->Menu1->actions())
        items << a->text();
    EXPECT_EQ(items, QStringList({"Yetki Ve Tarih Saat Ayarları", "Zil Ayarları", "Personel İşlemleri"}));
    window->Menu1->hide();

    window->Menu1Item1->trigger();
    window->Menu1Item3->trigger();
    // The settings entry passes on the current terminal, B from row 1; the personnel entry carries
    // no name.
    EXPECT_EQ(factory.log, QStringList({"AYARLAR:B", "PERISLEM"}));
    EXPECT_TRUE(prompter.shown.isEmpty());
}

TEST_F(TanimlaTest, ChoosePathCancelKeepsAcceptReplaces)
{
    open();
    window->Text5->setText("/eski/yol.txt");
    files.answer = "";
    QTest::mouseClick(window->Button1, Qt::LeftButton);
    EXPECT_EQ(window->Text5->text(), "/eski/yol.txt");
    ASSERT_EQ(files.calls.size(), 1);
    EXPECT_EQ(files.calls[0].filter, "Veri Aktarım Dosyası (*.txt)");
    // The dialog starts from the path already in the box.
    EXPECT_EQ(files.calls[0].start, "/eski/yol.txt");

    files.answer = "/yeni/Giriş Kapısı.txt";
    QTest::mouseClick(window->Button1, Qt::LeftButton);
    EXPECT_EQ(window->Text5->text(), "/yeni/Giriş Kapısı.txt");
}

TEST_F(TanimlaTest, DatabaseFailuresAreReported)
{
    open();
    // Filled while the database is still open, so the write is the step that fails and not a check
    // on the fields.
    fillValid("Kayip");
    db->close();
    QTest::mouseClick(window->Button2, Qt::LeftButton);
    ASSERT_EQ(prompter.shown.size(), 1);
    EXPECT_EQ(prompter.shown[0].title, "Hata");
    EXPECT_EQ(prompter.shown[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(prompter.shown[0].text.startsWith("Cihaz Kaydı Veritabanına Yazılamadı."));
    // The typed values survive a failed write, and the window stays open.
    EXPECT_EQ(window->Text2->text(), "Kayip");
    EXPECT_TRUE(window->isVisible());

    // A list that cannot be read is reported, not shown as an empty table.
    open();
    ASSERT_EQ(prompter.shown.size(), 1);
    EXPECT_EQ(prompter.shown[0].title, "Hata");
    EXPECT_EQ(prompter.shown[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(prompter.shown[0].text.startsWith("Cihaz Listesi Veritabanından Okunamadı."));
    EXPECT_EQ(window->currentRow(), -1);
}

// The test uses the stored row, not the edited fields, over a real socket.
TEST_F(TanimlaTest, ConnectionTestUsesStoredRow)
{
    // Runs on this machine; the port it really listens on is read after start() and goes into the
    // stored row.
    sim::Simulator terminal(sim::Config{});
    QString error;
    ASSERT_TRUE(terminal.start(&error)) << error.toStdString();
    const QString openPort = QString::number(terminal.port());
    const QString closedPort = QString::number(testsupport::closedPort());

    insert(networkRow("Acik", openPort));
    insert(networkRow("Kapali", closedPort));
    open();
    bool bellOpened = false;
    // The flag also checks the parent: it becomes true only if the opener receives this window.
    window->setWeeklyBellOpener([&](QWidget *parent) { bellOpened = parent == window.get(); });

    // Stored: reachable. Edited: an address nobody answers and a closed port.
    window->IPAdRES->setText("10.255.255.1");
    window->Text3->setText(closedPort);
    QTest::mouseClick(window->Button5, Qt::LeftButton);
    ASSERT_EQ(prompter.shown.size(), 1);
    EXPECT_EQ(prompter.shown[0].text, "Acik Adıyla Kayıtlı Cihaza Bağlantı Sağlandı.");
    EXPECT_EQ(prompter.shown[0].title, "Bilgi");
    EXPECT_EQ(prompter.shown[0].icon, QMessageBox::Information);
    // The bell entry depends on a connection to the stored terminal as well. On success it opens
    // the window and adds no message.
    window->Menu1Item2->trigger();
    EXPECT_TRUE(bellOpened);
    EXPECT_EQ(prompter.shown.size(), 1);

    // Stored: closed port. Edited: the reachable one.
    prompter.shown.clear();
    // Still true from the first half, so it must be cleared for the check below to mean anything.
    bellOpened = false;
    select(1);
    window->Text3->setText(openPort);
    QTest::mouseClick(window->Button5, Qt::LeftButton);
    ASSERT_EQ(prompter.shown.size(), 1);
    EXPECT_EQ(prompter.shown[0].text, "Kapali Adıyla Kayıtlı Cihaza Bağlantı Sağlanamadı.");
    EXPECT_EQ(prompter.shown[0].title, "Bilgi");
    EXPECT_EQ(prompter.shown[0].icon, QMessageBox::Critical);
    window->Menu1Item2->trigger();
    EXPECT_FALSE(bellOpened);
    // One message from the button and a second, identical one from the menu entry, which then
    // leaves the bell window closed.
    ASSERT_EQ(prompter.shown.size(), 2);
    EXPECT_EQ(prompter.shown[1].text, "Kapali Adıyla Kayıtlı Cihaza Bağlantı Sağlanamadı.");
    EXPECT_EQ(prompter.shown[1].title, "Bilgi");
    EXPECT_EQ(prompter.shown[1].icon, QMessageBox::Critical);

    // Nothing edited was stored.
    EXPECT_EQ(db->deviceByName("Kapali").value()->portText, closedPort);
    EXPECT_EQ(db->deviceByName("Acik").value()->ip, "127.0.0.1");
}

namespace {

// The window is created behind the main window's button, so the test holds no pointer to it and
// has to search the top-level widgets. Invisible ones are skipped; the result is null if none is
// open.
TANIMLA *openDefinitionsWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *t = qobject_cast<TANIMLA *>(w); t && t->isVisible())
            return t;
    }
    return nullptr;
}

} // namespace

// "Cihaz Tanımlamaları" opens the window modally; the tick decides the main list once
// it has closed.
TEST_F(TanimlaTest, ListingTickDecidesMainListAfterClose)
{
    insert(networkRow("Gorunen"));
    CihazFields hidden = networkRow("Gizli");
    hidden.goster = "0";
    insert(hidden);
    // The real window factory and not the recording one, because this test needs the definition
    // window to open.
    ApplicationWindows windows(*db, prompter, files);
    ANAFORM main(*db, prompter, windows);
    main.show();
    ASSERT_EQ(main.listedDevices().size(), 1);
    EXPECT_EQ(main.listedDevices()[0].cihazAd, "Gorunen");

    bool driven = false;
    // Queued before the click at the end, because that click does not return while the modal
    // window is open. The timer then fires inside the window's own event loop.
    QTimer::singleShot(0, [&] {
        TANIMLA *t = openDefinitionsWindow();
        if (!t)
            return;
        EXPECT_TRUE(t->isModal());
        for (int row : {0, 1}) {
            t->DataGrid1->setCurrentIndex(t->DataGrid1->model()->index(row, 0));
            // Flips both rows: "Gorunen" goes from shown to hidden and "Gizli" from hidden to
            // shown. A main list that was not read again would still show the old name.
            t->Check1->setChecked(!t->Check1->isChecked());
            QTest::mouseClick(t->Button3, Qt::LeftButton);
        }
        // Set only after both changes. If the window was not found, the early return leaves it
        // false and the check after the click fails.
        driven = true;
        // Closing the window ends the modal loop and lets the click below return.
        QTest::mouseClick(t->Button6, Qt::LeftButton);
    });
    // Guards the test against a window that never closes.
    QTimer::singleShot(10000, [] {
        // Captures no locals, since it can still be pending when the test has finished.
        if (TANIMLA *t = openDefinitionsWindow())
            t->close();
    });
    // Blocks until the definition window has closed, so the lines after it see the final state.
    QTest::mouseClick(main.Button2, Qt::LeftButton);
    ASSERT_TRUE(driven);
    EXPECT_TRUE(prompter.shown.isEmpty()) << messageTexts().join('|').toStdString();
    ASSERT_EQ(main.listedDevices().size(), 1);
    EXPECT_EQ(main.listedDevices()[0].cihazAd, "Gizli");
}

// With TALVOR_GRAB_DIR set, writes pictures of both windows there for a look at the layout.
TEST_F(TanimlaTest, GrabWindowsWhenAsked)
{
    const QString dir = qEnvironmentVariable("TALVOR_GRAB_DIR");
    // Without a target directory the test counts as skipped and not as passed.
    if (dir.isEmpty())
        GTEST_SKIP() << "TALVOR_GRAB_DIR not set";
    CihazFields a = networkRow("Giriş Kapısı", "4370", "192.168.1.201");
    a.sifre = "1234";
    insert(a);
    CihazFields b = networkRow("Yemekhane");
    b.bagTur = "Seri Port";
    b.comNo = "Com3";
    b.baudRate = "38400";
    insert(b);
    // The main window is needed only for its picture here; none of its buttons is clicked.
    NullWindowFactory none;
    ANAFORM main(*db, prompter, none);
    main.show();
    // save() returns false if the file cannot be written, for example when the directory does not
    // exist, and the test then fails.
    ASSERT_TRUE(main.grab().save(QDir(dir).filePath("anaform.png")));
    open();
    ASSERT_TRUE(window->grab().save(QDir(dir).filePath("tanimla-network.png")));
    // Row 1 is the serial terminal, so this picture shows the other connection frame.
    select(1);
    ASSERT_TRUE(window->grab().save(QDir(dir).filePath("tanimla-serial.png")));
}
