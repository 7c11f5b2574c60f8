/*
 * Checks the eight-bell window by itself, with no terminal and no call to prepare(): first the
 * captions, fonts and pixel positions it has once shown, then how its duration box and its ways of
 * closing behave. Each test builds and shows a window of its own, so no state passes from one to
 * the other.
 */
#include "talvor/ui/frmbellinfo.h"
#include "talvor/ui/olecolor.h"
#include "vordek/vordekwidget.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace talvor;
using namespace talvor::ui;

namespace {

TEST(FrmBellInfo, LayoutAsDrawn)
{
    frmBellInfo w;
    w.show();
    EXPECT_EQ(w.objectName(), "frmBellInfo");
    EXPECT_EQ(w.windowTitle(), "Zil Ayarları");
    EXPECT_EQ(w.size(), QSize(435, 407));
    // The default, resizable border.
    EXPECT_NE(w.minimumSize(), w.maximumSize());
    EXPECT_EQ(w.font().family(), "Times New Roman");
    EXPECT_EQ(w.font().pointSize(), 12);
    EXPECT_TRUE(w.font().bold());

    EXPECT_EQ(w.lblMessage->text(), "Mesaj");
    EXPECT_EQ(w.lblMessage->geometry(), QRect(29, 25, 384, 28));
    EXPECT_EQ(w.lblMessage->font().family(), "Times New Roman");
    EXPECT_DOUBLE_EQ(w.lblMessage->font().pointSizeF(), 14.25);
    EXPECT_EQ(w.lblMessage->alignment(), Qt::AlignCenter);
    EXPECT_EQ(w.lblMessage->frameShape(), QFrame::Box);

    const struct {
        QLabel *label;
        const char *text;
        int x;
    } headers[] = {
        {w.Label1, "Ziller", 65}, {w.Label2, "Çal", 139}, {w.Label3, "Saat", 214}, {w.Label4, "Zil Süresi :", 295}};
    for (const auto &h : headers) {
        EXPECT_EQ(h.label->text(), h.text);
        EXPECT_EQ(h.label->pos(), QPoint(h.x, 76));
        EXPECT_EQ(h.label->font().family(), "Times New Roman");
    }
    EXPECT_EQ(w.txtBellCount->geometry(), QRect(314, 100, 39, 29));
    EXPECT_EQ(w.txtBellCount->text(), "");

    // The same eight row tops twice, here in pixels for the text boxes and below in twips for the
    // labels. At 15 twips to a pixel 1530 gives 102 and 4455 gives 297, so the two arrays must
    // change together. The rows are not evenly spaced: 158 to 185 is 27 pixels, the other steps
    // are 28.
    const int tops[] = {102, 130, 158, 185, 213, 241, 269, 297};
    const int rowTops[] = {1530, 1950, 2370, 2775, 3195, 3615, 4035, 4455};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(w.lblBell[size_t(i)]->text(), QString("Zil %1:").arg(i + 1));
        // Labels sit 45 twips, or 3 pixels, below the top of their boxes: 1530 + 45 = 1575 twips,
        // y 105 in the first row.
        EXPECT_EQ(w.lblBell[size_t(i)]->pos(), QPoint(64, twips(rowTops[i] + 45)));
        EXPECT_EQ(w.chkValid[size_t(i)]->geometry(), QRect(144, w.lblBell[size_t(i)]->y(), 13, 19));
        EXPECT_FALSE(w.chkValid[size_t(i)]->isChecked());
        EXPECT_EQ(w.txtHour[size_t(i)]->geometry(), QRect(177, tops[i], 42, 27));
        EXPECT_EQ(w.lblColon[size_t(i)]->text(), ":");
        EXPECT_EQ(w.txtMinute[size_t(i)]->geometry(), QRect(236, tops[i], 42, 27));
        EXPECT_EQ(w.txtHour[size_t(i)]->text(), "");
    }
    const struct {
        QPushButton *button;
        const char *caption;
        int x;
    } buttons[] = {{w.cmdRead, "Oku", 42}, {w.cmdWrite, "Yaz", 166}, {w.cmdExit, "Çıkış", 291}};
    for (const auto &b : buttons) {
        EXPECT_EQ(b.button->text(), b.caption);
        EXPECT_EQ(b.button->geometry(), QRect(b.x, 343, 99, 34));
    }
    EXPECT_TRUE(w.VORDEK1->isHidden());
}

TEST(FrmBellInfo, DurationBoxKeptNumericAndOnlyExitOrCloseBoxClose)
{
    frmBellInfo w;
    w.show();
    w.txtBellCount->setText("30");
    EXPECT_EQ(w.txtBellCount->text(), "30");
    // One bad character costs the whole value: "3a" becomes "0", not "3". Clearing the box gives
    // "0" as well, although a box not touched since opening is still empty, as the layout test
    // expects.
    w.txtBellCount->setText("3a");
    EXPECT_EQ(w.txtBellCount->text(), "0");
    w.txtBellCount->clear();
    EXPECT_EQ(w.txtBellCount->text(), "0");

    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_TRUE(w.isVisible());
    QTest::mouseClick(w.cmdExit, Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
    // The exit button has hidden the window, so it is shown again before the second way out is
    // tried.
    w.show();
    w.close();
    EXPECT_FALSE(w.isVisible());
}

} // namespace
