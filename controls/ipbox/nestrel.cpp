/*
 * Builds the four-field address box and runs its keyboard, focus and range rules. Keys reach a
 * field first: it hands digits to QLineEdit and turns arrows and the dot into focus moves on its
 * box. Changed text or lost focus then goes back to the box, which advances to the next field,
 * raises Change, or compares the number with that field's limits and raises OutOfRange. busy_ is
 * the shared switch that holds back the advance and the range check while a text put or a report
 * is running.
 */
#include "nestrel/nestrel.h"

#include "automation/units.h"
#include "nestrel/addresstext.h"

#include <QFocusEvent>
#include <QFont>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QTimer>

namespace nestrel {

namespace {

using automation::twips;

// Twips, with 15 between neighbours: field 0 covers 0 to 375, the first dot 390 to 525, and field
// 1 starts at 540.
constexpr int BoardWidth = 2055;
constexpr int BoardHeight = 315;
constexpr int FieldLeft[Nestrel::FieldCount] = {0, 540, 1080, 1620};
constexpr int FieldWidth = 375;
constexpr int PointLeft[Nestrel::FieldCount - 1] = {390, 930, 1470};
constexpr int PointWidth = 135;
constexpr int ElementHeight = 255;

QFont boxFont()
{
    QFont f(QStringLiteral("Courier New"), 9);
    f.setStyleHint(QFont::TypeWriter);
    return f;
}

bool isAsciiDigit(const QString &s) { return s.size() == 1 && s[0] >= u'0' && s[0] <= u'9'; }

} // namespace

AddressField::AddressField(Nestrel *box, int index, QWidget *parent)
    : QLineEdit(parent),
      box_(box),
      index_(index)
{}

void AddressField::keyPressEvent(QKeyEvent *e)
{
    const int key = e->key();
    // Arrows move between fields whatever the caret position. Right in the last field and
    // Left in the first have nowhere to go and move the caret as usual.
    if (key == Qt::Key_Right || key == Qt::Key_Left) {
        const int to = key == Qt::Key_Right ? index_ + 1 : index_ - 1;
        if (to >= 0 && to < Nestrel::FieldCount) {
            box_->moveFocusTo(to);
            e->accept();
            return;
        }
        QLineEdit::keyPressEvent(e);
        return;
    }
    // Enter and Escape are not taken by the field; they go on to the host window so its
    // default and cancel buttons still work.
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        e->ignore();
        return;
    }
    if (key == Qt::Key_Backspace) {
        e->accept();
        return;
    }
    // Pasting would bring in anything; only typed digits may enter a field.
    if (e->matches(QKeySequence::Paste)) {
        e->accept();
        return;
    }
    // Shift and the keypad modifier do not count as a chord, so digits from the keypad or from a
    // layout that needs Shift for them still get in.
    const Qt::KeyboardModifiers chord = e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier);
    const bool printableKey = key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde;
    // A chord such as Ctrl+A may arrive with empty text, so it is recognised by its key code;
    // Delete is excluded by name because its event can carry a control character as text.
    const bool character = key != Qt::Key_Delete && (!e->text().isEmpty() || (chord && printableKey));
    if (!character) {
        QLineEdit::keyPressEvent(e); // Delete, Home, End and the like keep their effect
        return;
    }
    // QLineEdit applies the length limit, the selection and the read-only state; its textChanged
    // signal may then advance the focus.
    if (!chord && isAsciiDigit(e->text())) {
        QLineEdit::keyPressEvent(e);
        return;
    }
    // Unlike the arrows the dot wraps, from field 3 back to field 0, and it is not inserted.
    if (!chord && e->text() == QStringLiteral(".")) {
        box_->moveFocusTo((index_ + 1) % Nestrel::FieldCount);
    }
    e->accept();
}

void AddressField::focusInEvent(QFocusEvent *e)
{
    QLineEdit::focusInEvent(e);
    // With the old number selected, the next digit replaces it; a full field of three characters
    // with no selection would refuse the digit.
    selectAll();
    // A mouse press places the caret after focus arrives; select again once it has.
    if (e->reason() == Qt::MouseFocusReason)
        QTimer::singleShot(0, this, [this] {
            if (hasFocus())
                selectAll();
        });
}

void AddressField::focusOutEvent(QFocusEvent *e)
{
    QLineEdit::focusOutEvent(e);
    // Switching to another window or opening a popup is no leaving of the field.
    if (e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason)
        return;
    box_->fieldLostFocus(index_);
}

void AddressField::mouseReleaseEvent(QMouseEvent *e)
{
    QLineEdit::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit box_->Click();
}

Nestrel::Nestrel(QWidget *parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
    {
        // The system window colour: the background of entry fields.
        QPalette pal = palette();
        pal.setColor(QPalette::Window, pal.color(QPalette::Base));
        setPalette(pal);
    }

    picBoard_ = new QFrame(this);
    picBoard_->setObjectName(QStringLiteral("picBoard"));
    // The style decides the border width, so it is set before frameWidth() is read for the inset.
    picBoard_->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    picBoard_->setAutoFillBackground(true);
    {
        QPalette pal = picBoard_->palette();
        pal.setColor(QPalette::Window, Qt::white);
        picBoard_->setPalette(pal);
    }
    picBoard_->setGeometry(0, 0, twips(BoardWidth), twips(BoardHeight));
    // Element positions count from the inside of the board's border.
    const int inset = picBoard_->frameWidth();

    const QFont font = boxFont();
    for (int i = 0; i < FieldCount; ++i) {
        auto *f = new AddressField(this, i, picBoard_);
        f->setObjectName(QStringLiteral("txtIP%1").arg(i));
        f->setFrame(false);
        f->setAlignment(Qt::AlignCenter);
        // Also cuts text put by code, and fieldTextChanged() relies on this length to know that a
        // field is full.
        f->setMaxLength(3);
        f->setFont(font);
        f->setText(QStringLiteral("0"));
        // The context menu and drag and drop would bring in text without passing keyPressEvent().
        f->setContextMenuPolicy(Qt::NoContextMenu);
        f->setAcceptDrops(false);
        f->setGeometry(inset + twips(FieldLeft[i]), inset, twips(FieldWidth), twips(ElementHeight));
        txtIP_[i] = f;
        min_[i] = 0;
        max_[i] = 255;
    }
    for (int i = 0; i < FieldCount - 1; ++i) {
        auto *l = new QLabel(QStringLiteral("."), picBoard_);
        l->setObjectName(QStringLiteral("labPoint%1").arg(i));
        l->setAlignment(Qt::AlignCenter);
        l->setFont(font);
        l->setAutoFillBackground(true);
        QPalette pal = l->palette();
        pal.setColor(QPalette::Window, Qt::white);
        l->setPalette(pal);
        l->setGeometry(inset + twips(PointLeft[i]), inset, twips(PointWidth), twips(ElementHeight));
        labPoint_[i] = l;
    }
    for (int i = 0; i + 1 < FieldCount; ++i)
        setTabOrder(txtIP_[i], txtIP_[i + 1]);
    setFocusProxy(txtIP_[0]);

    // Connected after the initial texts so creating the box raises no Change.
    for (int i = 0; i < FieldCount; ++i)
        connect(txtIP_[i], &QLineEdit::textChanged, this, [this, i] { fieldTextChanged(i); });

    // The box keeps its own size whatever the host asks for.
    setFixedSize(picBoard_->size());
    buildDispatch();
}

QLineEdit *Nestrel::field(int index) const { return index >= 0 && index < FieldCount ? txtIP_[index] : nullptr; }

QString Nestrel::Text() const
{
    QString out;
    for (int i = 0; i < FieldCount; ++i) {
        if (i)
            out += u'.';
        // Goes through the number, so the texts 010, empty, 5 and 1 come out as 10.0.5.1.
        out += QString::number(leadingNumber(txtIP_[i]->text()));
    }
    return out;
}

void Nestrel::setText(const QString &text)
{
    busy_ = true;
    const auto parts = splitAddressText(text);
    for (int i = 0; i < FieldCount; ++i)
        if (parts[i])
            txtIP_[i]->setText(*parts[i]);
    busy_ = false;
}

bool Nestrel::Locked() const { return txtIP_[0]->isReadOnly(); }

void Nestrel::setLocked(bool locked)
{
    for (auto *f : txtIP_)
        f->setReadOnly(locked);
}

void Nestrel::SetFieldMax(int16_t Index, int16_t nMax)
{
    // A value already in the field is not rechecked until the field loses focus. With a minimum
    // above the maximum no value passes.
    if (Index >= 0 && Index < FieldCount)
        max_[Index] = nMax;
}

void Nestrel::SetFieldMin(int16_t Index, int16_t nMin)
{
    if (Index >= 0 && Index < FieldCount)
        min_[Index] = nMin;
}

int16_t Nestrel::GetFieldValue(int16_t Index) const
{
    if (Index < 0 || Index >= FieldCount)
        return 0;
    return leadingNumber(txtIP_[Index]->text());
}

void Nestrel::fieldTextChanged(int index)
{
    // The third character moves on, from field 3 to field 0. In an active window this runs the
    // range check of the field being left before Change is raised: 300 typed in field 1 first
    // raises OutOfRange(1) and brings the focus back.
    if (txtIP_[index]->text().size() == 3 && !busy_)
        txtIP_[(index + 1) % FieldCount]->setFocus(Qt::TabFocusReason);
    emit Change();
}

void Nestrel::moveFocusTo(int index)
{
    if (index >= 0 && index < FieldCount)
        txtIP_[index]->setFocus(Qt::TabFocusReason);
}

void Nestrel::fieldLostFocus(int index)
{
    // A report in progress must not start another, for instance when the handler opens a message
    // box, and a field that is hidden along with its window is not judged.
    if (busy_ || !txtIP_[index]->isVisible())
        return;
    const int16_t v = leadingNumber(txtIP_[index]->text());
    if (v >= min_[index] && v <= max_[index])
        return;
    // busy_ covers the setFocus() too, because pulling the focus back makes another field lose it.
    // The returning focus selects the text, so typing replaces the rejected number.
    busy_ = true;
    emit OutOfRange(static_cast<qint16>(index));
    txtIP_[index]->setFocus(Qt::OtherFocusReason);
    busy_ = false;
}

void Nestrel::buildDispatch()
{
    using automation::Member;
    using automation::MemberKind;
    using automation::Variant;
    // A get and a put share one identifier and differ by kind. The lambdas hold this, so a copy of
    // the table must not be called after the box is gone.
    dispatch_.add(Member{DispidText, "Text", MemberKind::PropertyGet, 0,
                         [this](std::vector<Variant> &) { return Variant(Text().toStdString()); }});
    dispatch_.add(Member{DispidText, "Text", MemberKind::PropertyPut, 1, [this](std::vector<Variant> &a) {
                             setText(QString::fromStdString(a[0].toString()));
                             return Variant();
                         }});
    dispatch_.add(Member{DispidLocked, "Locked", MemberKind::PropertyGet, 0,
                         [this](std::vector<Variant> &) { return Variant(Locked()); }});
    dispatch_.add(Member{DispidLocked, "Locked", MemberKind::PropertyPut, 1, [this](std::vector<Variant> &a) {
                             setLocked(a[0].toBool());
                             return Variant();
                         }});
    dispatch_.add(Member{DispidSetFieldMax, "SetFieldMax", MemberKind::Method, 2, [this](std::vector<Variant> &a) {
                             SetFieldMax(a[0].toInt16(), a[1].toInt16());
                             return Variant();
                         }});
    dispatch_.add(Member{DispidSetFieldMin, "SetFieldMin", MemberKind::Method, 2, [this](std::vector<Variant> &a) {
                             SetFieldMin(a[0].toInt16(), a[1].toInt16());
                             return Variant();
                         }});
    dispatch_.add(Member{DispidGetFieldValue, "GetFieldValue", MemberKind::Method, 1,
                         [this](std::vector<Variant> &a) { return Variant(GetFieldValue(a[0].toInt16())); }});
}

QMetaObject::Connection Nestrel::connectEvent(automation::DispId id, EventHandler handler)
{
    using automation::Variant;
    switch (id) {
    // The box is also the context object, so these connections end with it; the lambda keeps its
    // own copy of the handler.
    case EventChange: return connect(this, &Nestrel::Change, this, [handler] { handler({}); });
    case EventClick: return connect(this, &Nestrel::Click, this, [handler] { handler({}); });
    case EventOutOfRange:
        return connect(this, &Nestrel::OutOfRange, this,
                       [handler](qint16 index) { handler({Variant(static_cast<int16_t>(index))}); });
    default: return {};
    }
}

} // namespace nestrel
