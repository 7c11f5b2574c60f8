/*
 * Sends key, mouse and focus events to a four-field box of dotted numbers and checks what the user
 * and the host each see. Each test gets its own window from SetUp, moves the focus with
 * focusField, sends keys with type and reads the outcome through texts, focusedField or the box's
 * own Text, while signal spies count Change, Click and OutOfRange. The focus is the shared state
 * that matters: the box acts when a field is entered or left, and that needs an active window.
 * Where table rows share one box and change it, each row first puts its own text.
 */
#include "automation/error.h"
#include "nestrel/nestrel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>

using automation::AutomationError;
using automation::ErrorCode;
using automation::MemberKind;
using automation::Variant;
using nestrel::Nestrel;

namespace {

// A shown, active window holding one box and one button outside it.
class NestrelFixture : public ::testing::Test {
protected:
    // Runs before each test, and LeavingAFieldOutOfItsRange also calls it for each row. Assigning
    // the new window to the unique_ptr destroys the old one together with its box and button, so
    // pointers and spies taken from the earlier box must not be used after a second call.
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        auto *layout = new QHBoxLayout(window.get());
        box = new Nestrel;
        other = new QPushButton(QStringLiteral("Tamam"));
        layout->addWidget(box);
        layout->addWidget(other);
        window->show();
        QApplication::setActiveWindow(window.get());
        // Qt gives a widget the keyboard focus only inside the active window. Without this wait
        // the focus checks that follow would race the window system.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // Start outside the box so that focusing a field is a real arrival.
        other->setFocus(Qt::OtherFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), other);
    }

    QLineEdit *f(int i) const { return box->field(i); }

    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < 4; ++i)
            out.push_back(f(i)->text().toStdString());
        return out;
    }

    int focusedField() const
    {
        for (int i = 0; i < 4; ++i)
            if (QApplication::focusWidget() == f(i))
                return i;
        return -1;
    }

    // Setting the focus on a field that already has it is no new arrival, so nothing gets selected
    // again; a test that needs a selection must come from elsewhere. A failed ASSERT leaves only
    // this helper, and the calling test runs on.
    void focusField(int i)
    {
        f(i)->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(focusedField(), i);
    }

    // Types into whatever has the focus, as a user would. "{NAME}" is a special key.
    void type(const QString &keys)
    {
        static const std::pair<const char *, std::pair<Qt::Key, Qt::KeyboardModifiers>> special[] = {
            {"L", {Qt::Key_Left, Qt::NoModifier}},       {"R", {Qt::Key_Right, Qt::NoModifier}},
            {"BS", {Qt::Key_Backspace, Qt::NoModifier}}, {"DEL", {Qt::Key_Delete, Qt::NoModifier}},
            {"HOME", {Qt::Key_Home, Qt::NoModifier}},    {"END", {Qt::Key_End, Qt::NoModifier}},
            {"ENTER", {Qt::Key_Return, Qt::NoModifier}}, {"PASTE", {Qt::Key_V, Qt::ControlModifier}},
            {"TAB", {Qt::Key_Tab, Qt::NoModifier}},
        };
        for (qsizetype i = 0; i < keys.size(); ++i) {
            // Fetched again for each key, because a key may move the focus: in "192168" the first
            // three go to one field and the rest to the next.
            QWidget *target = QApplication::focusWidget();
            ASSERT_NE(target, nullptr);
            if (keys[i] == u'{') {
                // For "{L}7" end is 2 and the name is mid(1, 1), "L". Setting i to end below lets
                // the loop's increment step over the brace to the 7.
                const qsizetype end = keys.indexOf(u'}', i);
                const QString name = keys.mid(i + 1, end - i - 1);
                bool found = false;
                for (const auto &[n, k] : special) {
                    if (name == QLatin1String(n)) {
                        QTest::keyClick(target, k.first, k.second);
                        found = true;
                    }
                }
                ASSERT_TRUE(found) << name.toStdString();
                i = end;
            } else {
                QTest::keyClick(target, keys[i].toLatin1());
            }
        }
    }

    // Owns the two widgets below through Qt's parent links. A test may still delete box itself,
    // since a dying child removes itself from its parent.
    std::unique_ptr<QWidget> window;
    Nestrel *box = nullptr;
    QPushButton *other = nullptr;
};

} // namespace

TEST_F(NestrelFixture, ElementsSitWhereTheLayoutPutsThem)
{
    auto *board = box->findChild<QWidget *>(QStringLiteral("picBoard"));
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->geometry(), QRect(0, 0, 137, 21)); // 2055 x 315 twips
    // A frame lies inside the widget's own size, so the children start that far in. They span 108
    // + 25 = 133 across and 17 down, which leaves 4 each way for the two sides of the frame.
    const int inset = qobject_cast<QFrame *>(board)->frameWidth();
    struct Case {
        const char *name;
        int left, width;
    };
    // A field and its point repeat every 36 pixels: 25 for the field, 1 free, 9 for the point, 1
    // free. So field 2 starts at 72.
    const Case cases[] = {
        {"txtIP0", 0, 25},  {"labPoint0", 26, 9}, {"txtIP1", 36, 25},  {"labPoint1", 62, 9},
        {"txtIP2", 72, 25}, {"labPoint2", 98, 9}, {"txtIP3", 108, 25},
    };
    for (const auto &c : cases) {
        auto *w = board->findChild<QWidget *>(QLatin1String(c.name));
        ASSERT_NE(w, nullptr) << c.name;
        EXPECT_EQ(w->parentWidget(), board) << c.name;
        EXPECT_EQ(w->geometry(), QRect(inset + c.left, inset, c.width, 17)) << c.name;
        EXPECT_EQ(w->font().family(), QStringLiteral("Courier New")) << c.name;
        EXPECT_EQ(w->font().pointSize(), 9) << c.name;
        if (auto *l = qobject_cast<QLabel *>(w)) {
            EXPECT_EQ(l->text(), QStringLiteral("."));
            EXPECT_EQ(l->alignment(), Qt::AlignCenter);
        }
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(f(i)->text(), QStringLiteral("0"));
        EXPECT_EQ(f(i)->maxLength(), 3);
        EXPECT_FALSE(f(i)->hasFrame());
        EXPECT_EQ(f(i)->alignment(), Qt::AlignCenter);
    }
    // Neither the host's layout nor the host itself can change the size.
    EXPECT_EQ(box->size(), QSize(137, 21));
    box->resize(500, 100);
    EXPECT_EQ(box->size(), QSize(137, 21));
}

TEST_F(NestrelFixture, TabVisitsTheFieldsInOrder)
{
    focusField(0);
    for (int want = 1; want < 4; ++want) {
        type(QStringLiteral("{TAB}"));
        EXPECT_EQ(focusedField(), want);
    }
    type(QStringLiteral("{TAB}"));
    EXPECT_EQ(QApplication::focusWidget(), other);
}

TEST_F(NestrelFixture, TextPutAndGet)
{
    struct Case {
        const char *before, *put;
        std::vector<std::string> fields;
        const char *text;
    };
    // Fields keep the raw text of their part, while Text reads the leading number of each and
    // gives 0 for an empty part, for "x" and for "-3". With too few parts the first one fills the
    // fields left over: "10.0.0" has three, so field 3 gets "10". A fifth part is dropped.
    const Case cases[] = {
        {"", "192.168.1.10", {"192", "168", "1", "10"}, "192.168.1.10"},
        {"1.2.3.4", "", {"0", "0", "0", "0"}, "0.0.0.0"},
        {"", "1.2.3.4.5", {"1", "2", "3", "4"}, "1.2.3.4"},
        {"", "010..7.255", {"010", "", "7", "255"}, "10.0.7.255"},
        {"", "10.0.0", {"10", "0", "0", "10"}, "10.0.0.10"},
        // Without a dot the first field keeps what it had.
        {"9.9.9.9", "5", {"9", "5", "5", "5"}, "9.5.5.5"},
        {"", " 7.1a.x.-3", {" 7", "1a", "x", "-3"}, "7.1.0.0"},
        // A field holds three characters; a longer part keeps its first three.
        {"", "1234.56789.1.1", {"123", "567", "1", "1"}, "123.567.1.1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.put);
        box->setText(QString::fromUtf8(c.before));
        box->setText(QString::fromUtf8(c.put));
        EXPECT_EQ(texts(), c.fields);
        EXPECT_EQ(box->Text().toStdString(), c.text);
    }
}

TEST_F(NestrelFixture, TextPutRaisesChangePerFieldAndNeverMovesFocus)
{
    QSignalSpy change(box, &Nestrel::Change);
    QSignalSpy range(box, &Nestrel::OutOfRange);
    focusField(0);
    box->setText(QStringLiteral("192.168.1.10"));
    EXPECT_EQ(change.count(), 4);
    // Field 0 now holds three characters, yet the focus stays: the step to the next field belongs
    // to typing, not to a change of text.
    EXPECT_EQ(focusedField(), 0);
    box->setText(QStringLiteral("192.168.1.99"));
    EXPECT_EQ(change.count(), 5);
    // A put does not check the ranges.
    box->setText(QStringLiteral("300.300.300.300"));
    EXPECT_EQ(focusedField(), 0);
    EXPECT_EQ(range.count(), 0);
}

TEST_F(NestrelFixture, Typing)
{
    struct Case {
        int start;
        const char *before, *keys;
        std::vector<std::string> fields;
        int focus;
    };
    // The values stay within 0 to 255, so no range report interferes with the moves. From field 3
    // both a third character and a dot lead back to field 0. In "{END}{L}7" the Left key has no
    // field to go to and moves the caret between 1 and 2; the 7 makes "172", whose third character
    // sends the focus to field 1.
    const Case cases[] = {
        // Three characters advance; the next field's text is selected and replaced.
        {0, "0.0.0.0", "192", {"192", "0", "0", "0"}, 1},
        {0, "0.0.0.0", "192168", {"192", "168", "0", "0"}, 2},
        {0, "0.0.0.0", "10.", {"10", "0", "0", "0"}, 1},
        {0, "0.0.0.0", "10.5", {"10", "5", "0", "0"}, 1},
        {3, "0.0.0.25", "251", {"0", "0", "0", "251"}, 0},
        {3, "0.0.0.0", "1.", {"0", "0", "0", "1"}, 0},
        // Everything but digits is discarded; Delete keeps its effect.
        {0, "12.0.0.0", "{END}{BS}ab -+,{ENTER}", {"12", "0", "0", "0"}, 0},
        {0, "12.0.0.0", "{HOME}{DEL}", {"2", "0", "0", "0"}, 0},
        {1, "0.0.0.0", "{PASTE}", {"0", "0", "0", "0"}, 1},
        // Arrows move whatever the caret position; at the ends they move the caret.
        {0, "0.0.0.0", "{R}", {"0", "0", "0", "0"}, 1},
        {0, "12.0.0.0", "{END}{R}", {"12", "0", "0", "0"}, 1},
        {1, "0.0.0.0", "{R}{R}{R}", {"0", "0", "0", "0"}, 3},
        {2, "0.0.0.0", "{HOME}{L}", {"0", "0", "0", "0"}, 1},
        {0, "0.0.0.0", "{L}", {"0", "0", "0", "0"}, 0},
        {0, "12.0.0.0", "{END}{L}7", {"172", "0", "0", "0"}, 1},
        {3, "0.0.0.25", "{R}1", {"0", "0", "0", "251"}, 0},
        {2, "0.0.0.0", "{L}{L}7", {"7", "0", "0", "0"}, 0},
    };
    // Text on the clipboard lets the paste row prove that Ctrl+V is discarded; with an empty
    // clipboard it would pass either way.
    QApplication::clipboard()->setText(QStringLiteral("abc"));
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.keys) + " from field " + std::to_string(c.start));
        box->setText(QString::fromUtf8(c.before));
        focusField(c.start);
        type(QString::fromUtf8(c.keys));
        EXPECT_EQ(texts(), c.fields);
        EXPECT_EQ(focusedField(), c.focus);
    }
}

TEST_F(NestrelFixture, TypingRaisesChange)
{
    QSignalSpy change(box, &Nestrel::Change);
    focusField(1);
    type(QStringLiteral("4x5"));
    EXPECT_EQ(change.count(), 2); // "0" replaced by "4", then "45"
    EXPECT_EQ(box->Text().toStdString(), "0.45.0.0");
}

TEST_F(NestrelFixture, FocusSelectsTheWholeText)
{
    box->setText(QStringLiteral("1.23.4.5"));
    focusField(1);
    EXPECT_EQ(f(1)->selectedText().toStdString(), "23");
    // A click also ends with everything selected, and reports Click.
    QSignalSpy click(box, &Nestrel::Click);
    // A press on a line edit puts the caret at the point and drops the selection made on arrival,
    // so selecting on arrival alone would not be enough. Running the event loop lets posted work
    // finish before the check.
    QTest::mouseClick(f(2), Qt::LeftButton, {}, QPoint(3, 8));
    QApplication::processEvents();
    EXPECT_EQ(focusedField(), 2);
    EXPECT_EQ(f(2)->selectedText().toStdString(), "4");
    EXPECT_EQ(click.count(), 1);
}

TEST_F(NestrelFixture, LeavingAFieldOutOfItsRange)
{
    // Ranges set first (none: the defaults), then a text put, then the field is left
    // with Right arrow, or with "." from field 3.
    struct Case {
        std::optional<int16_t> rangeIndex;
        int16_t min, max;
        const char *put;
        int leave;
        bool report;
    };
    // Both limits are inclusive: under a maximum of 223, 223 passes and 224 fails; under a minimum
    // of 10, 10 passes and 9 fails. The last two rows would report if an index were clamped onto
    // the nearest field, since 0 is below 100 and 5 is above 0.
    const Case cases[] = {
        {std::nullopt, 0, 0, "0.0.300.0", 2, true},
        {std::nullopt, 0, 0, "0.0.0.255", 3, false},
        {0, 0, 223, "224.0.0.0", 0, true},
        {0, 0, 223, "223.0.0.0", 0, false},
        {1, 10, 255, "0.9.0.0", 1, true},
        {1, 10, 255, "0.10.0.0", 1, false},
        // Indexes outside 0..3 change nothing.
        {4, 100, 255, "0.0.0.0", 3, false},
        {-1, -5, 0, "5.0.0.0", 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.put) + " leaving " + std::to_string(c.leave));
        // Limits persist in the box, so each row needs a new one. The spy is made after it, bound
        // to the new box, and is gone again before the next row replaces that box.
        SetUp(); // a fresh box with the default ranges
        if (c.rangeIndex) {
            box->SetFieldMin(*c.rangeIndex, c.min);
            box->SetFieldMax(*c.rangeIndex, c.max);
        }
        QSignalSpy range(box, &Nestrel::OutOfRange);
        box->setText(QString::fromUtf8(c.put));
        const std::vector<std::string> before = texts();
        focusField(c.leave);
        // Right does not leave field 3 but only moves the caret there, so that field is left with
        // a dot, which wraps to field 0.
        type(QString::fromLatin1(c.leave == 3 ? "." : "{R}"));
        ASSERT_EQ(range.count(), c.report ? 1 : 0);
        if (c.report) {
            EXPECT_EQ(range.at(0).at(0).value<qint16>(), c.leave);
            EXPECT_EQ(focusedField(), c.leave);
        } else {
            EXPECT_EQ(focusedField(), (c.leave + 1) % 4);
        }
        EXPECT_EQ(texts(), before);
    }
}

TEST_F(NestrelFixture, OutOfRangeIsReportedOncePerLeaving)
{
    QSignalSpy range(box, &Nestrel::OutOfRange);
    // The field the focus was headed for is out of range too; only the one left reports.
    box->setText(QStringLiteral("0.0.300.300"));
    focusField(2);
    type(QStringLiteral("."));
    ASSERT_EQ(range.count(), 1);
    EXPECT_EQ(range.at(0).at(0).value<qint16>(), 2);
    EXPECT_EQ(focusedField(), 2);
    // Leaving the box altogether is leaving the field.
    other->setFocus(Qt::MouseFocusReason);
    ASSERT_EQ(range.count(), 2);
    EXPECT_EQ(focusedField(), 2);
    // Switching windows is not.
    QWidget elsewhere;
    elsewhere.show();
    QApplication::setActiveWindow(&elsewhere);
    QApplication::processEvents();
    EXPECT_EQ(range.count(), 2);
}

TEST_F(NestrelFixture, AHostMessageBoxDuringTheReportRaisesNoSecond)
{
    // A host typically answers OutOfRange with a modal message box, which takes the focus.
    int reports = 0;
    QObject::connect(box, &Nestrel::OutOfRange, box, [&](qint16) {
        ++reports;
        QMessageBox msg(QMessageBox::Warning, QStringLiteral("Uyarı"), QStringLiteral("Geçersiz değer"),
                        QMessageBox::Ok, window.get());
        // Must be queued before exec, which blocks in its own event loop; the timer fires there
        // and closes the message box. Otherwise the test would hang.
        QTimer::singleShot(0, &msg, [&msg] { msg.accept(); });
        msg.exec();
    });
    box->setText(QStringLiteral("0.0.300.300"));
    focusField(2);
    type(QStringLiteral("{R}"));
    EXPECT_EQ(reports, 1);
    // The window's own record of its focus child holds even while the window is inactive, when
    // QApplication::focusWidget cannot answer this.
    EXPECT_EQ(window->focusWidget(), f(2));
    // Back in the window (the test platform does not reactivate it by itself).
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    EXPECT_EQ(focusedField(), 2);
    EXPECT_EQ(reports, 1);
}

TEST_F(NestrelFixture, DestroyingTheBoxWithAnOutOfRangeFieldFocused)
{
    QSignalSpy range(box, &Nestrel::OutOfRange);
    box->setText(QStringLiteral("0.0.300.0"));
    focusField(2);
    // Losing the focus through destruction is no leaving: it must neither report nor pull the
    // focus back to a dying field. The later teardown of the window then finds only the button.
    delete box;
    EXPECT_EQ(range.count(), 0);
    EXPECT_TRUE(QApplication::focusWidget() == nullptr || QApplication::focusWidget() == other);
}

TEST_F(NestrelFixture, TypingAnOutOfRangeValueKeepsTheFocus)
{
    QSignalSpy range(box, &Nestrel::OutOfRange);
    focusField(2);
    // The third character starts the move to field 3, and leaving field 2 runs the range check:
    // 300 is above 255, so the focus returns with the text selected.
    type(QStringLiteral("300"));
    ASSERT_EQ(range.count(), 1);
    EXPECT_EQ(range.at(0).at(0).value<qint16>(), 2);
    EXPECT_EQ(focusedField(), 2);
    EXPECT_EQ(f(2)->text().toStdString(), "300");
    // Typing again replaces the selected text.
    type(QStringLiteral("25"));
    EXPECT_EQ(f(2)->text().toStdString(), "25");
}

TEST_F(NestrelFixture, FieldValues)
{
    box->setText(QStringLiteral("192.010.x.300"));
    struct Case {
        int16_t index, want;
    };
    // Values are the plain decimal reading, with no octal for "010" and no cap at the field's
    // maximum for 300. An index outside 0 to 3 gives 0 instead of an error.
    const Case cases[] = {{0, 192}, {1, 10}, {2, 0}, {3, 300}, {-1, 0}, {4, 0}, {-32768, 0}, {32767, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(box->GetFieldValue(c.index), c.want) << c.index;
}

TEST_F(NestrelFixture, LockedMakesEveryFieldReadOnly)
{
    box->setLocked(true);
    EXPECT_TRUE(box->Locked());
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(f(i)->isReadOnly()) << i;
    focusField(0);
    type(QStringLiteral("5{DEL}."));
    EXPECT_EQ(box->Text().toStdString(), "0.0.0.0");
    EXPECT_EQ(focusedField(), 1);            // moving still works
    box->setText(QStringLiteral("1.2.3.4")); // the host can still put
    EXPECT_EQ(box->Text().toStdString(), "1.2.3.4");
    box->setLocked(false);
    EXPECT_FALSE(box->Locked());
    // Field 1 still has the focus, so it is left first: only a new arrival selects the "2" for the
    // 7 to replace.
    other->setFocus(Qt::OtherFocusReason);
    focusField(1);
    type(QStringLiteral("7"));
    EXPECT_EQ(box->Text().toStdString(), "1.7.3.4");
}

TEST_F(NestrelFixture, DispatchTable)
{
    const auto &d = box->dispatch();
    struct Name {
        const char *name;
        int32_t id;
    };
    for (const auto &n : {Name{"Text", 1745027073}, Name{"Locked", 1745027072}, Name{"SetFieldMax", 1610809354},
                          Name{"SetFieldMin", 1610809355}, Name{"GetFieldValue", 1610809356}}) {
        automation::DispId id = 0;
        ASSERT_TRUE(d.idOfName(n.name, id)) << n.name;
        EXPECT_EQ(id, n.id) << n.name;
    }

    d.put(1745027073, Variant("10.0.0"));
    EXPECT_EQ(d.get(1745027073), Variant("10.0.0.10"));

    d.put(1745027072, Variant(true));
    EXPECT_EQ(d.get(1745027072), Variant(true));
    EXPECT_TRUE(f(3)->isReadOnly());
    d.put(1745027072, Variant(int32_t(0)));
    EXPECT_EQ(d.get(1745027072), Variant(false));

    // Arguments stand in declared order, the field index first: the maximum of field 0 becomes 9.
    // The field still holds the 10 put above, which is why leaving it further down reports.
    std::vector<Variant> maxArgs{Variant(int16_t(0)), Variant(int16_t(9))};
    EXPECT_TRUE(d.invoke(1610809354, MemberKind::Method, maxArgs).isEmpty());
    std::vector<Variant> minArgs{Variant(int32_t(4)), Variant(int32_t(1))}; // ignored, no error
    EXPECT_TRUE(d.invoke(1610809355, MemberKind::Method, minArgs).isEmpty());
    std::vector<Variant> valueArgs{Variant(int16_t(0))};
    const Variant v = d.invoke(1610809356, MemberKind::Method, valueArgs);
    EXPECT_EQ(v.type(), automation::VarType::Int16);
    EXPECT_EQ(v, Variant(int16_t(10)));
    std::vector<Variant> badIndex{Variant(int16_t(-1))};
    EXPECT_EQ(d.invoke(1610809356, MemberKind::Method, badIndex), Variant(int16_t(0)));

    // The new maximum of field 0 is in force.
    QSignalSpy range(box, &Nestrel::OutOfRange);
    focusField(0);
    type(QStringLiteral("{R}"));
    EXPECT_EQ(range.count(), 1);

    // Values a 16-bit parameter cannot take fail in the conversion, as for any late-bound call.
    std::vector<Variant> tooBig{Variant(int32_t(70000)), Variant(int16_t(1))};
    try {
        d.invoke(1610809354, MemberKind::Method, tooBig);
        ADD_FAILURE() << "no error";
    } catch (const AutomationError &e) {
        EXPECT_EQ(e.code(), ErrorCode::Overflow);
    }
    std::vector<Variant> oneArg{Variant(int16_t(0))};
    EXPECT_THROW(d.invoke(1610809354, MemberKind::Method, oneArg), AutomationError);
}

TEST_F(NestrelFixture, LateBoundEvents)
{
    std::vector<std::pair<int, std::vector<Variant>>> seen;
    // Each handler keeps its own copy of id, while seen is shared, so its order is the order in
    // which the events arrived.
    for (int id : {Nestrel::EventChange, Nestrel::EventClick, Nestrel::EventOutOfRange})
        ASSERT_TRUE(box->connectEvent(id, [&seen, id](const std::vector<Variant> &a) { seen.push_back({id, a}); }));
    EXPECT_FALSE(box->connectEvent(4, [](const std::vector<Variant> &) {}));

    box->setText(QStringLiteral("0.0.0.256"));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, Nestrel::EventChange);
    EXPECT_TRUE(seen[0].second.empty());

    seen.clear();
    QTest::mouseClick(f(3), Qt::LeftButton, {}, QPoint(3, 8));
    focusField(3);
    type(QStringLiteral("."));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, Nestrel::EventClick);
    EXPECT_EQ(seen[1].first, Nestrel::EventOutOfRange);
    EXPECT_EQ(seen[1].second, std::vector<Variant>{Variant(int16_t(3))});
}
