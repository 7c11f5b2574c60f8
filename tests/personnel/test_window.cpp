// PERISLEM and DUZENLE offscreen, with real database files and simulated terminals.
#include "../support/databasetest.h"
#include "../support/nofiles.h"
#include "../support/terminals.h"
#include "lumetra/lumetra.h"
#include "talvor/database.h"
#include "talvor/ui/applicationwindows.h"
#include "talvor/ui/duzenle.h"
#include "talvor/ui/perislem.h"
#include "talvor/ui/prompter.h"
#include "talvor/ui/styledbutton.h"
#include "terminalusers.h"
#include "vordek/vordekwidget.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QTimer>

using namespace talvor;
using namespace talvor::ui;
using namespace personneltest;

namespace {

// Opens PERISLEM on a real database, clicks its buttons and checks the lists, the messages and the
// simulated terminals behind them. The scripted prompter takes the place of the message boxes: it
// replies from its queued answers or with the fallback, and records what was shown. A test fills
// the database first, then calls open(), and reaches the lists through the window's session().
// Three tests also connect to signals of the list models, to look at an operation while it is
// still running or to count its insertions.
class Window : public testsupport::DatabaseTest {
protected:
    void SetUp() override
    {
        fixture::shortTimeouts();
        DatabaseTest::SetUp();
        // Questions that a test does not script get a Yes, so an operation runs through. Tests of
        // a refusal queue their own answers.
        prompter.fallback = QMessageBox::Yes;
    }
    void TearDown() override
    {
        // The window was built on *db, so it goes before the database does.
        window.reset();
        db.reset();
    }
    void define(const QString &name, uint16_t port)
    {
        ASSERT_TRUE(db->insertDevice(testsupport::TerminalRow(name).port(port)));
    }
    void open()
    {
        // Terminals have to be in the database before this point, because List1 is filled when the
        // window opens.
        window = std::make_unique<PERISLEM>(*db, prompter);
        window->show();
    }
    QStringList texts(const QListView *view)
    {
        QStringList out;
        // Reads the model behind the view, so rows that are scrolled out of sight are included.
        for (int i = 0; i < view->model()->rowCount(); ++i)
            out << view->model()->index(i, 0).data().toString();
        return out;
    }
    QStringList shownTexts()
    {
        QStringList out;
        // Questions are recorded as well as closing messages, in the order shown, so tests that
        // start with a fetch find its question at index 0.
        for (const auto &s : prompter.shown)
            out << s.title + u'|' + s.text;
        return out;
    }
    void doubleClick(QListView *view, int row)
    {
        const QModelIndex i = view->model()->index(row, 0);
        // visualRect() gives viewport coordinates, so the clicks below go to the viewport and not
        // to the view itself.
        const QPoint at = view->visualRect(i).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    }

    // The window is built with this prompter, so the prompter is declared first and destroyed
    // after it.
    ScriptedPrompter prompter;
    std::unique_ptr<PERISLEM> window;
};

TEST_F(Window, EveryControlHasItsNameCaptionAndPlace)
{
    open();
    EXPECT_EQ(window->objectName(), "PERISLEM");
    EXPECT_EQ(window->windowTitle(), "Personel İşlemleri");
    EXPECT_EQ(window->size(), QSize(849, 525));
    struct Place {
        const char *name;
        const char *caption;
        int left, top, width, height; // twips
    };
    const Place places[] = {
        {"Label1", "Cihazda Bulunan Kayıtlar", 120, 0, 4215, 255},
        {"Label3", "     Kart No    Durum     İsim", 120, 360, 4455, 375},
        {"cihaz", nullptr, 120, 600, 4455, 5430},
        {"Label5", "Cihaz Listesi", 4680, 360, 2895, 255},
        {"List1", nullptr, 4680, 600, 3135, 2955},
        {"Button14", "Tümünü Seç", 4680, 3720, 1575, 495},
        {"Button13", "Tümünü Kaldır", 6360, 3720, 1455, 495},
        {"Button15", "Seçimi Ters Çevir", 4680, 4320, 3135, 495},
        {"Button16", "Seçili Cihazlardaki Bilgileri Getir", 4680, 4920, 3135, 495},
        {"Button11", "Seçili Olanların Bağlantısını Test Et", 4680, 5520, 3135, 495},
        {"Label2", "Bilgisayarda Bulunan Kayıtlar", 4920, 0, 4095, 255},
        {"Label4", "     Kart No    Durum     İsim", 7920, 360, 4575, 375},
        {"pc", nullptr, 7920, 600, 4695, 5430},
        {"Bar1", nullptr, 120, 6120, 12495, 495},
        {"Button2", "Tümünü Seç", 120, 6720, 1215, 495},
        {"Button1", "Tümünü Kaldır", 1680, 6720, 1335, 495},
        {"Button3", "Seçimi Ters Çevir", 3360, 6720, 1215, 495},
        {"Button9", "Seçili Olan Kayıtları Cihazdan Sil", 120, 7320, 2175, 495},
        {"Button4", "Seçili Olan Kayıtları Bilgisayara Al", 2400, 7320, 2175, 495},
        {"Button12", "Çıkış", 4680, 6720, 3135, 1095},
        {"Button6", "Tümünü Seç", 7920, 6720, 1215, 495},
        {"Button5", "Tümünü Kaldır", 9480, 6720, 1695, 495},
        {"Button7", "Seçimi Ters Çevir", 11400, 6720, 1215, 495},
        {"Button8", "Seçili Olan Kayıtları Cihaza Gönder", 7920, 7320, 2295, 495},
        {"Button10", "Seçili Olan Kayıtları Bilgisayardan Sil", 10320, 7320, 2295, 495},
    };
    for (const Place &p : places) {
        auto *w = window->findChild<QWidget *>(QString::fromLatin1(p.name));
        ASSERT_TRUE(w) << p.name;
        // There are 15 twips to a pixel: Label1, 4215 by 255, becomes 281 by 17. The figures in
        // the table all divide by 15 without a remainder, so the integer division loses nothing.
        EXPECT_EQ(w->geometry(), QRect(p.left / 15, p.top / 15, p.width / 15, p.height / 15)) << p.name;
        // The three lists and the bar have no caption; for them the place is all that the table
        // checks.
        if (!p.caption)
            continue;
        QString text;
        if (auto *b = qobject_cast<StyledButton *>(w)) {
            // A button may break its caption over several lines, so a line break counts as a space
            // in the comparison.
            text = b->text().replace(u'\n', u' ');
            EXPECT_EQ(b->backColor(), 16108205u) << p.name;
            EXPECT_EQ(b->backOver(), 16108205u) << p.name;
            EXPECT_EQ(b->borderColor(), 7617536u) << p.name;
        } else {
            // A control with a caption that is not a StyledButton has to be a QLabel, since the
            // result of this cast is used directly.
            text = qobject_cast<QLabel *>(w)->text();
        }
        EXPECT_EQ(text, QString::fromUtf8(p.caption)) << p.name;
        EXPECT_TRUE(w->font().bold()) << p.name;
        EXPECT_EQ(w->font().family(), "MS Sans Serif") << p.name;
    }
    const lumetra::Lumetra &bar = *window->Bar1;
    EXPECT_TRUE(bar.horizontal());
    EXPECT_EQ(bar.min(), 0);
    EXPECT_EQ(bar.max(), 100);
    EXPECT_EQ(bar.barColour(), 16776960);
    EXPECT_EQ(bar.backColour(), 0);
    EXPECT_EQ(bar.fontColour(), 16777215);
    EXPECT_EQ(bar.captionType(), lumetra::CaptionType::CaptionPercent);
    EXPECT_EQ(bar.alignment(), lumetra::Alignment::Centre);
    EXPECT_EQ(bar.borderStyle(), lumetra::BorderStyle::FixedSingle);
    EXPECT_EQ(bar.marginSize(), 5);
    EXPECT_EQ(bar.gradientColour(), lumetra::GradientColour::GradientBlue);
    EXPECT_EQ(bar.gapWidth(), 0);
    EXPECT_EQ(bar.dotWidth(), 3);
    // The terminal control is a widget inside the window, but it must not show up among the
    // visible controls.
    EXPECT_FALSE(window->vordek_1->isVisible());
}

TEST_F(Window, LoadsEveryTerminalAndTheSelectionButtonsWorkOnTheirOwnList)
{
    define("A", 1);
    // A hidden terminal is still listed here: it is expected between A and C, in the order of
    // insertion.
    ASSERT_TRUE(db->insertDevice(testsupport::TerminalRow("Gizli").port(2).hidden()));
    define("C", 3);
    open();
    EXPECT_EQ(texts(window->List1), QStringList({"A", "Gizli", "C"}));
    for (int i = 0; i < 5; ++i)
        window->session().pc().append(pcEntry(cardNumberText(i), statusActive(), QString()));
    // The two lists start with ticks on different rows. Button15 has to turn List1 from {1} into
    // {0, 2} and leave the tick on row 0 of pc as it is.
    window->session().terminals().setChecked(1, true);
    window->session().pc().setChecked(0, true);
    QTest::mouseClick(window->Button15, Qt::LeftButton);
    EXPECT_EQ(window->session().terminals().checkedRows(), QList<int>({0, 2}));
    EXPECT_EQ(window->session().pc().checkedRows(), QList<int>({0}));
    QTest::mouseClick(window->Button6, Qt::LeftButton);
    EXPECT_EQ(window->session().pc().checkedRows().size(), 5);
    QTest::mouseClick(window->Button5, Qt::LeftButton);
    EXPECT_TRUE(window->session().pc().checkedRows().isEmpty());
    QTest::mouseClick(window->Button13, Qt::LeftButton);
    EXPECT_TRUE(window->session().terminals().checkedRows().isEmpty());
    QTest::mouseClick(window->Button14, Qt::LeftButton);
    EXPECT_EQ(window->session().terminals().checkedRows().size(), 3);
    // Reads the tick through the role that the view draws from, so the state kept by the session
    // and the check box on screen are known to agree.
    EXPECT_EQ(window->List1->model()->index(0, 0).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
}

TEST_F(Window, FetchAsksFirstAndANoChangesNothing)
{
    auto a = fixture::startTerminal(twoUsers());
    define("A", a->port());
    PersonelRecord r;
    // This card is not on the terminal. That makes it possible to tell rows that were stored
    // before the fetch from those the fetch brings.
    r.krtNo = "00042";
    r.durum = "Pasif";
    r.ad = "Kayıtlı";
    ASSERT_TRUE(db->insertPersonnel(r));
    open();
    window->session().terminals().setAllChecked(true);
    // No and Cancel both refuse. The PC list has to stay empty as well, so the stored row is not
    // listed before the question is answered.
    for (QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Cancel}) {
        prompter.answers = {answer};
        QTest::mouseClick(window->Button16, Qt::LeftButton);
        EXPECT_TRUE(texts(window->pc).isEmpty());
        EXPECT_TRUE(texts(window->cihaz).isEmpty());
        EXPECT_EQ(texts(window->List1), QStringList({"A"}));
    }
    ASSERT_EQ(prompter.shown.size(), 2);
    EXPECT_EQ(prompter.shown[0].text, "Cihazda Bulunan Tüm Personel Kayıtlarının Gösterilmesini İstermisiniz");
    EXPECT_EQ(prompter.shown[0].buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);

    prompter.answers = {QMessageBox::Yes};
    QTest::mouseClick(window->Button16, Qt::LeftButton);
    // Only 00042 is listed, although the fetch has just stored four enrollments, because the PC
    // rows are read before the terminals are.
    EXPECT_EQ(texts(window->pc), QStringList({"  00042         Pasif           Kayıtlı"}));
    EXPECT_EQ(texts(window->cihaz).size(), 4);
    EXPECT_EQ(texts(window->List1), QStringList({"A_Veriler Gösterildi"}));
    EXPECT_EQ(window->Bar1->value(), window->Bar1->max());
    EXPECT_EQ(prompter.shown.size(), 3) << "no closing message";
}

// While the fetch lets messages through, nothing else can start and the close waits.
TEST_F(Window, OneOperationAtATimeAndTheCloseWaitsForTheEnd)
{
    // The 200 users come to 600 enrollments, enough for the first entries to be listed while the
    // fetch is still at work.
    auto a = fixture::startTerminal(manyUsers(200));
    define("A", a->port());
    open();
    window->session().terminals().setAllChecked(true);
    bool sawBusy = false;
    // Starts with the value that fails the test, so a handler that is not called cannot pass for a
    // close that waited.
    bool closedMeanwhile = true;
    int barMoves = 0;
    // The signal comes from inside the running fetch, so the handler sees the window in the middle
    // of the operation without a second thread. Passing the window as context ends the connection
    // when the window is destroyed.
    QObject::connect(&window->session().cihaz(), &QAbstractItemModel::rowsInserted, window.get(), [&] {
        if (!sawBusy) { // the first entries listed
            sawBusy = window->isBusy() && !window->Button16->isEnabled() && !window->Button8->isEnabled()
                      && !window->Button12->isEnabled() && !window->cihaz->isEnabled() && !window->List1->isEnabled()
                      && !window->pc->isEnabled();
            window->fetch(); // ignored: no second question, no second run
            // The close is asked for in the middle of the fetch. The window must still be visible
            // right after the call and be gone once the fetch has ended.
            window->close();
            closedMeanwhile = !window->isVisible();
            barMoves = window->Bar1->value();
        }
    });
    prompter.answers = {QMessageBox::Yes};
    QTest::mouseClick(window->Button16, Qt::LeftButton);
    EXPECT_TRUE(sawBusy);
    EXPECT_FALSE(closedMeanwhile);
    EXPECT_GT(barMoves, 0);
    // All 600 entries arrived, so the close request did not cut the fetch short.
    EXPECT_EQ(window->session().cihaz().size(), 600);
    // One question in all: the nested fetch() returned before it asked its own.
    EXPECT_EQ(prompter.shown.size(), 1);
    EXPECT_FALSE(window->isVisible()) << "closed once the fetch was done";
    // Unloading closed the link the fetch left open.
    EXPECT_FALSE(window->vordek_1->control().EnableDevice(1, 1));
}

// The connection test lets messages through after each status text: a close then waits
// for its end too, and unloading closes the link of the last terminal tested.
TEST_F(Window, TheCloseWaitsForTheConnectionTestAndClosesItsLastLink)
{
    auto a = fixture::startTerminal(sim::State{});
    auto b = fixture::startTerminal(sim::State{});
    define("A", a->port());
    define("B", b->port());
    open();
    window->session().terminals().setAllChecked(true);
    bool asked = false, closedMeanwhile = true, busyMeanwhile = false;
    // Connected after the ticks are set, so those changes do not reach the handler.
    QObject::connect(&window->session().terminals(), &QAbstractItemModel::dataChanged, window.get(), [&] {
        // The underscore shows that the first terminal has its status text. Changes before that
        // are passed over, and asked keeps the handler from running again for the second terminal.
        if (asked || !texts(window->List1)[0].contains(u'_'))
            return;
        asked = true;
        busyMeanwhile = window->isBusy() && !window->Button16->isEnabled() && !window->Button12->isEnabled();
        window->close();
        closedMeanwhile = !window->isVisible();
    });
    QTest::mouseClick(window->Button11, Qt::LeftButton);
    ASSERT_TRUE(asked);
    EXPECT_TRUE(busyMeanwhile);
    EXPECT_FALSE(closedMeanwhile);
    // B got its status after the close was asked for, so the test went on to its last terminal.
    EXPECT_EQ(texts(window->List1), QStringList({"A_Bağlantı Kuruldu ", "B_Bağlantı Kuruldu "}));
    EXPECT_FALSE(window->isVisible()) << "closed once the test was done";
    EXPECT_FALSE(window->vordek_1->control().EnableDevice(1, 1)) << "no link left open";
}

// A large send lists what it wrote in batches, as the fetch does, and moves Bar1 over
// the rows it sends.
TEST_F(Window, SendListsItsEntriesInBatchesAndMovesTheBar)
{
    QList<PersonelRecord> rows;
    const QString finger = templateText(TemplateValues{});
    // 300 cards with two fingers each make the 600 rows that the list, the bar and the insertion
    // count are checked against.
    for (int card = 1; card <= 300; ++card) {
        for (const char *backup : {"00", "01"}) {
            PersonelRecord r;
            r.krtNo = cardNumberText(card);
            r.durum = statusActive();
            r.fNumber = QString::fromLatin1(backup);
            r.prvl = QStringLiteral("00");
            r.pizi = finger;
            r.ad = QStringLiteral("Kişi %1").arg(card);
            rows.append(r);
        }
    }
    ASSERT_TRUE(db->insertPersonnel(rows));
    auto b = fixture::startTerminal(sim::State{});
    define("B", b->port());
    open();
    window->fetch(); // no terminal ticked: lists the PC's rows
    ASSERT_EQ(window->session().pc().size(), 600);
    window->session().pc().setAllChecked(true);
    window->session().terminals().setAllChecked(true);
    int insertions = 0;
    // Connected after the fetch, so the insertions counted are those of the send. Fewer than 60
    // signals for 600 entries means more than ten entries in a batch on average.
    QObject::connect(&window->session().cihaz(), &QAbstractItemModel::rowsInserted, window.get(),
                     [&] { ++insertions; });
    QTest::mouseClick(window->Button8, Qt::LeftButton);
    EXPECT_EQ(window->session().cihaz().size(), 600);
    EXPECT_GE(insertions, 1);
    EXPECT_LT(insertions, 60) << "not one by one";
    // The range of the bar is now the number of rows, 600, and no longer the 100 it has when the
    // window opens.
    EXPECT_EQ(window->Bar1->max(), 600);
    EXPECT_EQ(window->Bar1->value(), 600);
    EXPECT_EQ(b->snapshot().state.users.size(), 300u);
}

TEST_F(Window, EscapeClosesNeitherWindow)
{
    open();
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
    // Qt closes a QDialog on Escape by default, so staying open is something the dialog has to
    // arrange for itself.
    DUZENLE dialog(prompter, nullptr);
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(Window, EditDialogIsLaidOutAsGiven)
{
    DUZENLE d(prompter, nullptr);
    EXPECT_EQ(d.windowTitle(), "DÜZENLE");
    EXPECT_EQ(d.size(), QSize(198, 126));
    EXPECT_EQ(d.Text1->geometry(), QRect(80, 8, 73, 19));
    // Five characters are enough for 99999, the highest card number save() accepts. The limit does
    // not replace the range check, since "-1" fits in it too.
    EXPECT_EQ(d.Text1->maxLength(), 5);
    EXPECT_EQ(d.Text2->maxLength(), 12);
    EXPECT_FALSE(d.Combo1->isEnabled());
    EXPECT_EQ(d.Button1->text(), "Kaydet");
    EXPECT_EQ(d.Button2->text(), "İptal");
    EXPECT_FALSE(d.Button1->font().bold());
    // The dialog has not been shown, so isVisible() would be false for all its controls.
    // isVisibleTo() tells whether Text3 itself is hidden.
    EXPECT_FALSE(d.Text3->isVisibleTo(&d));
    // QLineEdit also cuts text that is set from code down to its maxLength. This name has 21
    // characters against a limit of 12, so filling the field takes more than a plain setText().
    d.fill("2", "00012", "Adı Çok Uzun Bir Kişi", "Başka");
    EXPECT_EQ(d.Text2->text(), "Adı Çok Uzun Bir Kişi") << "a longer name from the opener stays whole";
    // "Başka" is not one of the choices, so nothing is selected, rather than the first item.
    EXPECT_EQ(d.Combo1->currentIndex(), -1);
}

TEST_F(Window, DoubleClickEditsTheEntryAndItsRowsAndRefusesAnOutOfRangeCard)
{
    PersonelRecord r;
    r.krtNo = "00005";
    r.durum = "Aktif";
    r.fNumber = "00";
    // Two equal rows of one card show how far an edit reaches: in the database both rows change,
    // while in the list just the entry that was double-clicked does.
    ASSERT_TRUE(db->insertPersonnel(QList<PersonelRecord>{r, r}));
    open();
    prompter.answers = {QMessageBox::Yes};
    window->fetch();
    ASSERT_EQ(texts(window->pc).size(), 2);

    QStringList seen;
    // The runner takes the place of showing the dialog, so the test can type and save by itself.
    // Both refused saves leave the dialog usable for the third try within the same edit.
    window->setEditRunner([&](DUZENLE &d) {
        seen << d.Text3->text() + u'|' + d.Text1->text() + u'|' + d.Text2->text() + u'|' + d.Combo1->currentText();
        d.Text1->setText("-1");
        EXPECT_FALSE(d.save());
        d.Text1->setText("");
        EXPECT_FALSE(d.save());
        // A short number is accepted and widened to five digits: "7" is listed and stored as
        // 00007.
        d.Text1->setText("7");
        d.Text2->setText("Gökçe");
        EXPECT_TRUE(d.save());
    });
    doubleClick(window->pc, 1);
    // Text3 holds the position counted from 1, so row 1 gives 2. The name between the bars is
    // empty because the stored row has none.
    EXPECT_EQ(seen, QStringList({"2|00005||Aktif"}));
    // The first message is the question asked by the fetch, so the comparison starts after it.
    EXPECT_EQ(shownTexts().mid(1), QStringList({"Uyarı|Kart Numarası 0 İle 99999 Arasında Olmalıdır...",
                                                "Uyarı|KartNumarası Boş Bırakılamaz..."}));
    EXPECT_EQ(texts(window->pc),
              QStringList({"  00005         Aktif           ", "  00007         Aktif           Gökçe"}));
    for (const PersonelRecord &p : db->personnel().value())
        EXPECT_EQ(p.krtNo + u'/' + p.ad, "00007/Gökçe");

    // "İptal" changes nothing.
    window->setEditRunner([](DUZENLE &d) {
        d.Text1->setText("9");
        QTest::mouseClick(d.Button2, Qt::LeftButton);
    });
    doubleClick(window->pc, 1);
    EXPECT_EQ(texts(window->pc)[1], "  00007         Aktif           Gökçe");
}

TEST_F(Window, DeletesAskAndTellHowTheyWent)
{
    auto a = fixture::startTerminal(twoUsers());
    auto b = fixture::startTerminal(twoUsers());
    define("A", a->port());
    define("B", b->port());
    open();
    // No terminal has been worked on since the window opened, so the click ends in the failure
    // message without asking for confirmation.
    QTest::mouseClick(window->Button9, Qt::LeftButton);
    EXPECT_EQ(shownTexts(), QStringList({"Talvor|İşlem Başarısız"})) << "no terminal yet";
    window->session().terminals().setAllChecked(true);
    prompter.shown.clear();
    window->fetch();
    window->session().cihaz().setAllChecked(true);
    QTest::mouseClick(window->Button9, Qt::LeftButton);
    // The three messages are the question of the fetch, the question of the delete and its result,
    // in that order.
    ASSERT_EQ(prompter.shown.size(), 3);
    EXPECT_EQ(prompter.shown[1].text, "Cihazdaki Kayıtlarlardan Seçili Olanları Silmek İstediğinizden Eminmisiniz?");
    EXPECT_EQ(prompter.shown[2].icon, QMessageBox::Warning);
    // Both terminals were fetched and B is the current one. Its four entries are deleted; the four
    // of A, ticked as well, count as not deleted, and so the message is a warning.
    EXPECT_TRUE(prompter.shown[2].text.startsWith("Silme İşlemi Tamamlandı. 4 Kayıt Silindi, 4 Kayıt Silinemedi."));
    EXPECT_EQ(texts(window->cihaz).size(), 4);

    // Delete on the PC: every row of the ticked entries' cards.
    ASSERT_EQ(db->personnel()->size(), 4);
    prompter.shown.clear();
    // The first fetch read the PC list before it stored anything. This one lists the four rows,
    // which are not eight because A and B hold the same enrollments.
    window->fetch();
    window->session().pc().setAllChecked(true);
    QTest::mouseClick(window->Button10, Qt::LeftButton);
    EXPECT_EQ(shownTexts().mid(1),
              QStringList({"Uyarı|Bilgisayardaki Kayıtlarlardan Seçili Olanları Silme İstediğinizden Eminmisiniz?",
                           "Talvor|Silme İşlemi Başarıyla Tamamlandı."}));
    EXPECT_TRUE(db->personnel()->isEmpty());
    EXPECT_TRUE(texts(window->pc).isEmpty());
}

TEST_F(Window, StoreAndSendFromTheButtons)
{
    auto a = fixture::startTerminal(twoUsers());
    auto b = fixture::startTerminal(sim::State{});
    define("A", a->port());
    define("B", b->port());
    open();
    window->session().terminals().setChecked(0, true);
    window->fetch();
    // Removes what the fetch stored, so the two rows found later can only come from Button4.
    raw("DELETE FROM PERSONEL");
    // Entries 0 and 3 are a finger of 00005 and the card of 123456, so the store has to handle
    // both a template and a plain number.
    window->session().cihaz().setChecked(0, true);
    window->session().cihaz().setChecked(3, true);
    prompter.shown.clear();
    QTest::mouseClick(window->Button4, Qt::LeftButton);
    EXPECT_EQ(shownTexts(), QStringList({"Uyarı|Cihazdaki Kayıtların Tümünü Bilgisayara Aktarmak İstediğinizden "
                                         "Eminmisiniz? Aynı Kayıtlar Yenilenecektir.",
                                         "Talvor|Aktarım İşlemi Başarıyla Tamamlandı."}));
    EXPECT_EQ(db->personnel()->size(), 2);
    // The PC list was empty after the fetch, so these two entries were added by the store itself,
    // without another fetch.
    EXPECT_EQ(texts(window->pc),
              QStringList({"  00005         Aktif           Şule Çınar", "  123456         Aktif           "}));

    window->session().terminals().setAllChecked(false);
    window->session().terminals().setChecked(1, true);
    window->session().pc().setAllChecked(true);
    prompter.shown.clear();
    QTest::mouseClick(window->Button8, Qt::LeftButton);
    EXPECT_EQ(texts(window->List1)[1], "B_Bağlantı Kuruldu ");
    EXPECT_EQ(shownTexts().last(), "Talvor|Aktarım İşlemi Başarıyla Tamamlandı.");
    const sim::State s = b->snapshot().state;
    EXPECT_EQ(s.users.size(), 2u);
    // The template went from A through the list and the database to B, and must arrive unchanged.
    EXPECT_EQ(s.users.at(5).fingerprints[0], twoUsers().users.at(5).fingerprints[0]);
    EXPECT_EQ(s.users.at(123456).card, 4000000000u);
}

TEST_F(Window, OpensFromTheApplicationsWindowFactory)
{
    ScriptedPrompter p;
    testsupport::NoFiles files;
    ApplicationWindows windows(*db, p, files);
    bool shown = false;
    // Something in the window's set-up lets events run: wait for it to be shown.
    QTimer poll;
    // openPersonnel() does not return while the window is open, so the window has to be found and
    // closed from a timer that runs inside that call.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            // This p is the window and hides the prompter p declared outside the handler.
            if (auto *p = qobject_cast<PERISLEM *>(w); p && p->isVisible()) {
                // The modal state is read before the click, because the click closes the window
                // and ends the call that opened it.
                shown = p->isModal();
                p->Button12->click();
            }
        }
    });
    poll.start(10);
    windows.openPersonnel(nullptr);
    EXPECT_TRUE(shown);
}

} // namespace
