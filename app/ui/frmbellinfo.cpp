/*
 * Shows a terminal's eight bell times and the ring duration in editable boxes, and moves them
 * between the boxes and the terminal. The opener calls prepare first: it opens the link on the
 * hidden VORDEK1 control and keeps the machine number and row that read and write pass on. read
 * fills the boxes from the terminal; write parses the boxes and sends them only when every text
 * converts. Both show a waiting text in lblMessage first and replace it with the outcome, so the
 * boxes are the only copy of the times between calls.
 */
#include "talvor/ui/frmbellinfo.h"

#include "talvor/bellschedule.h"
#include "talvor/connection.h"
#include "talvor/ui/olecolor.h"
#include "talvor/ui/windowstyle.h"
#include "vordek/errors.h"
#include "vordek/vordekwidget.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace talvor::ui {

namespace {

// A table, because the spacing is uneven: rows are 420 twips apart except the third and fourth,
// which are 405 apart. If eightBellCount grew without new entries here, the added rows would get
// top 0.
constexpr int rowTops[eightBellCount] = {1530, 1950, 2370, 2775, 3195, 3615, 4035, 4455};

} // namespace

frmBellInfo::frmBellInfo(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                          | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmBellInfo"));
    setWindowTitle(QStringLiteral("Zil Ayarları"));
    QFont windowFont(QStringLiteral("Times New Roman"));
    windowFont.setPointSize(12);
    windowFont.setBold(true);
    // Has to come before buildControls: the labels there take their size from the inherited font,
    // and the message font starts as a copy of it.
    setFont(windowFont);
    resize(twips(6525), twips(6105));
    buildControls();
    centreOnScreen(*this);
}

frmBellInfo::~frmBellInfo() = default;

void frmBellInfo::buildControls()
{
    // Labels size themselves to their text from their left and top.
    auto label = [this](const QString &name, const QString &text, int left, int top) {
        auto *l = new QLabel(text, this);
        l->setObjectName(name);
        l->move(twips(left), twips(top));
        l->adjustSize();
        return l;
    };
    auto box = [this](const QString &name, const QRect &place) {
        auto *b = new QLineEdit(this);
        b->setObjectName(name);
        b->setGeometry(place);
        return b;
    };

    lblMessage = new QLabel(QStringLiteral("Mesaj"), this);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setGeometry(twipsRect(435, 375, 5760, 420));
    lblMessage->setAlignment(Qt::AlignCenter);
    lblMessage->setFrameShape(QFrame::Box);
    QFont messageFont = font();
    messageFont.setPointSizeF(14.25);
    lblMessage->setFont(messageFont);

    Label1 = label(QStringLiteral("Label1"), QStringLiteral("Ziller"), 975, 1140);
    Label2 = label(QStringLiteral("Label2"), QStringLiteral("Çal"), 2085, 1140);
    Label3 = label(QStringLiteral("Label3"), QStringLiteral("Saat"), 3210, 1140);
    Label4 = label(QStringLiteral("Label4"), QStringLiteral("Zil Süresi :"), 4425, 1140);
    // Tab order follows creation order, so Tab reaches the duration box before the bell rows, then
    // goes through each row as check box, hour, minute.
    txtBellCount = box(QStringLiteral("txtBellCount"), twipsRect(4710, 1500, 585, 435));

    for (int i = 0; i < eightBellCount; ++i) {
        const int top = rowTops[i];
        // Object names count from 0 but captions from 1: index 2 gives lblBell2 with "Zil 3:", at
        // 2370 + 45 = 2415 twips.
        lblBell[size_t(i)] =
            label(QStringLiteral("lblBell%1").arg(i), QStringLiteral("Zil %1:").arg(i + 1), 960, top + 45);
        // The caption does not fit the box's width: only the box shows.
        auto *check = new QCheckBox(QStringLiteral("Time1"), this);
        check->setObjectName(QStringLiteral("chkValid%1").arg(i));
        check->setGeometry(twipsRect(2160, top + 45, 195, 285));
        chkValid[size_t(i)] = check;
        txtHour[size_t(i)] = box(QStringLiteral("txtHour%1").arg(i), twipsRect(2655, top, 630, 405));
        lblColon[size_t(i)] = label(QStringLiteral("lblColon%1").arg(i), QStringLiteral(":"), 3360, top + 45);
        txtMinute[size_t(i)] = box(QStringLiteral("txtMinute%1").arg(i), twipsRect(3540, top, 630, 405));
    }

    auto button = [this](const QString &name, const QString &caption, int left) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        b->setGeometry(twipsRect(left, 5145, 1485, 510));
        return b;
    };
    cmdRead = button(QStringLiteral("cmdRead"), QStringLiteral("Oku"), 630);
    cmdWrite = button(QStringLiteral("cmdWrite"), QStringLiteral("Yaz"), 2490);
    cmdExit = button(QStringLiteral("cmdExit"), QStringLiteral("Çıkış"), 4365);

    // Never shown; it is here for its control, which carries the terminal link, and as a child of
    // the dialog it is deleted with it.
    VORDEK1 = new vordek::VordekWidget(this);
    VORDEK1->setObjectName(QStringLiteral("VORDEK1"));
    VORDEK1->setVisible(false);

    // The duration box puts itself back to 0 as soon as it holds no number.
    connect(txtBellCount, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (!isDurationText(text))
            txtBellCount->setText(QStringLiteral("0"));
    });
    connect(cmdRead, &QPushButton::clicked, this, &frmBellInfo::read);
    connect(cmdWrite, &QPushButton::clicked, this, &frmBellInfo::write);
    connect(cmdExit, &QPushButton::clicked, this, &QWidget::close);
}

// Escape must not close the window; "Çıkış" and the close box do.
void frmBellInfo::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Must run before read or write. The row is copied, so the caller's record need not outlive the
// window.
void frmBellInfo::prepare(const CihazRecord &row)
{
    openBellLink(VORDEK1->control(), row);
    // A row without a number opened nothing; 0 is no terminal, so "Oku" says "No Device".
    mMachineNumber = row.cihazNo.value_or(0);
    mRow = row;
}

void frmBellInfo::waiting()
{
    lblMessage->setText(bellWaitingText());
    // The terminal calls that follow run on this thread and hold up painting, so the waiting text
    // would not appear without this.
    QCoreApplication::processEvents();
}

void frmBellInfo::showRows(const EightBellRows &rows, int32_t duration)
{
    for (int i = 0; i < eightBellCount; ++i) {
        const EightBellRow &row = rows[size_t(i)];
        // Numbers are shown without padding: 7:05 appears as "7" and "5".
        txtHour[size_t(i)]->setText(QString::number(row.hour));
        txtMinute[size_t(i)]->setText(QString::number(row.minute));
        chkValid[size_t(i)]->setChecked(row.ring);
    }
    txtBellCount->setText(QString::number(duration));
}

void frmBellInfo::read()
{
    waiting();
    int32_t duration = 0;
    EightBellInfo info{};
    // Before prepare has run there is no stored row, and the call gets a null pointer in its
    // place.
    const BellCall call = readEightBells(VORDEK1->control(), mMachineNumber, duration, info, mRow ? &*mRow : nullptr);
    // A failed read leaves the rows as they were.
    if (call.outcome == BellCall::Done)
        showRows(eightBellRows(info), duration);
    lblMessage->setText(bellCallText(call));
}

void frmBellInfo::write()
{
    waiting();
    // The boxes are read after waiting has handled pending events, so a keystroke still queued at
    // the click is included. Unticked rows hand over their hour and minute texts too.
    std::array<bool, eightBellCount> ring{};
    std::array<QString, eightBellCount> hours, minutes;
    for (size_t i = 0; i < size_t(eightBellCount); ++i) {
        ring[i] = chkValid[i]->isChecked();
        hours[i] = txtHour[i]->text();
        minutes[i] = txtMinute[i]->text();
    }
    // Times and duration are both parsed before either is used; one bad text stops the whole
    // write, so the terminal does not get part of the boxes.
    const std::optional<EightBellInfo> info = eightBellInfoFromText(ring, hours, minutes);
    const std::optional<int32_t> duration = bellDurationFromText(txtBellCount->text());
    // A box that is no byte, or a duration beyond 32 bits, is refused before the terminal
    // is touched, with the text of an argument the library refuses.
    if (!info || !duration) {
        lblMessage->setText(HATAMETNI(int32_t(vordek::LastError::BadArgument)));
        return;
    }
    lblMessage->setText(
        bellCallText(writeEightBells(VORDEK1->control(), mMachineNumber, *duration, *info, mRow ? &*mRow : nullptr)));
}

} // namespace talvor::ui
