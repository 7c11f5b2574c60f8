/*
 * Checks the small UI building blocks one by one: the conversion of integer colours, the styled
 * button, the Turkish captions of Qt's standard buttons and the scripted prompter. The tests share
 * no state. Button colours are checked through the generated style sheet, where they appear as
 * #rrggbb text.
 */
#include "talvor/ui/olecolor.h"
#include "talvor/ui/prompter.h"
#include "talvor/ui/styledbutton.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

using namespace talvor::ui;

// The integer holds blue * 65536 + green * 256 + red. For 7617536, or 0x743C00, that gives red 0,
// green 60 and blue 116. The 0xFF case would come out blue if the bytes were read in the usual RGB
// order.
TEST(OleColor, BlueGreenRedInteger)
{
    struct Case {
        uint32_t ole;
        int r, g, b;
    };
    const Case cases[] = {
        {16108205, 173, 202, 245},
        {16777215, 255, 255, 255},
        {7617536, 0, 60, 116},
        {15773314, 130, 174, 240},
        {0, 0, 0, 0},
        {0xFF, 255, 0, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(oleColor(c.ole), QColor(c.r, c.g, c.b)) << c.ole;
}

TEST(StyledButton, ShowsCaptionInColoursReportsPressAndHides)
{
    StyledButton b(QStringLiteral("Kaydet"));
    b.setForeColor(oleWhite);
    b.setBackColor(oleLightBlue);
    // 15773314 is 0xF0AE82, so the style sheet must show it with the bytes turned round, as
    // #82aef0.
    b.setBorderColor(15773314);
    b.resize(120, 40);
    b.show();
    EXPECT_EQ(b.text(), "Kaydet");
    EXPECT_TRUE(b.styleSheet().contains("#adcaf5")); // face
    EXPECT_TRUE(b.styleSheet().contains("#ffffff")); // caption
    EXPECT_TRUE(b.styleSheet().contains("#82aef0")); // border
    EXPECT_EQ(b.font().family(), "MS Sans Serif");
    EXPECT_DOUBLE_EQ(b.font().pointSizeF(), 8.25);

    QSignalSpy pressed(&b, &QPushButton::clicked);
    QTest::mouseClick(&b, Qt::LeftButton);
    EXPECT_EQ(pressed.count(), 1);

    b.setVisible(false);
    EXPECT_FALSE(b.isVisible());
    EXPECT_TRUE(b.isHidden());

    // The banner style: flat, no focus frame.
    b.setAppearance(1);
    b.setShowFocus(false);
    EXPECT_TRUE(b.styleSheet().contains("border: none"));
    EXPECT_EQ(b.focusPolicy(), Qt::NoFocus);
}

TEST(Translation, StandardButtonsSpeakTurkish)
{
    // The box is never shown; asking for the standard buttons is enough to create them with their
    // captions.
    QMessageBox box(QMessageBox::Question, "Uyarı", "?",
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::Ok);
    // Qt marks the shortcut letter with '&', which is removed so that only the words are compared.
    auto text = [&](QMessageBox::StandardButton which) { return box.button(which)->text().remove('&'); };
    EXPECT_EQ(text(QMessageBox::Yes), "Evet");
    EXPECT_EQ(text(QMessageBox::No), "Hayır");
    EXPECT_EQ(text(QMessageBox::Cancel), "İptal");
    EXPECT_EQ(text(QMessageBox::Ok), "Tamam");
}

TEST(ScriptedPrompter, AnswersFromScriptThenFallback)
{
    ScriptedPrompter p;
    // One scripted answer is used up by the first question. The second gets the fallback, which
    // starts as Yes, and the third gets the fallback as changed to No.
    p.answers = {QMessageBox::No};
    EXPECT_EQ(p.message(nullptr, QMessageBox::Question, "Uyarı", "a", QMessageBox::Yes | QMessageBox::No),
              QMessageBox::No);
    EXPECT_EQ(p.message(nullptr, QMessageBox::Question, "Uyarı", "b", QMessageBox::Yes | QMessageBox::No),
              QMessageBox::Yes);
    p.fallback = QMessageBox::No;
    EXPECT_EQ(p.message(nullptr, QMessageBox::Question, "Uyarı", "c", QMessageBox::Yes | QMessageBox::No),
              QMessageBox::No);
    // Questions answered by the fallback are recorded too, in the order they were asked.
    ASSERT_EQ(p.shown.size(), 3);
    EXPECT_EQ(p.shown[1].text, "b");
}
