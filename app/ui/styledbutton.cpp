/*
 * Draws a push button from a style sheet built out of stored OLE colours and an appearance number.
 * Each setter stores its value and calls restyle(), which rebuilds the whole sheet from the
 * current fields, so the setters can run in any order.
 */
#include "talvor/ui/styledbutton.h"

#include "talvor/ui/olecolor.h"

namespace talvor::ui {

StyledButton::StyledButton(const QString &caption, QWidget *parent)
    : QPushButton(caption, parent)
{
    setFont(buttonFont(false));
    restyle();
}

void StyledButton::setBackColor(uint32_t ole)
{
    back_ = ole;
    restyle();
}
void StyledButton::setBackOver(uint32_t ole)
{
    over_ = ole;
    restyle();
}
void StyledButton::setForeColor(uint32_t ole)
{
    fore_ = ole;
    restyle();
}
void StyledButton::setBorderColor(uint32_t ole)
{
    border_ = ole;
    restyle();
}
void StyledButton::setAppearance(int appearance)
{
    appearance_ = appearance;
    restyle();
}

void StyledButton::setShowFocus(bool show)
{
    showFocus_ = show;
    // NoFocus also takes the button out of the Tab chain, not just its focus frame.
    setFocusPolicy(show ? Qt::StrongFocus : Qt::NoFocus);
    restyle();
}

QFont StyledButton::buttonFont(bool bold)
{
    QFont f(QStringLiteral("MS Sans Serif"));
    // setPointSize() takes whole points only, so the 8.25 needs the floating-point setter.
    f.setPointSizeF(8.25);
    f.setBold(bold);
    return f;
}

QFont StyledButton::bannerFont()
{
    QFont f(QStringLiteral("Arial Black"));
    f.setPointSize(18);
    f.setBold(true);
    return f;
}

void StyledButton::restyle()
{
    const QString back = oleColor(back_).name();
    const QString over = oleColor(over_).name();
    const QString fore = oleColor(fore_).name();
    const QString border = oleColor(border_).name();
    QString sheet;
    // The flat look has no border, so border_ and showFocus_ do not affect its sheet.
    if (appearance_ == 1) {
        sheet = QStringLiteral("QPushButton { background-color: %1; color: %2; border: none; }"
                               "QPushButton:hover { background-color: %3; }")
                    .arg(back, fore, over);
    } else {
        sheet = QStringLiteral("QPushButton { background-color: %1; color: %2; border: 1px solid %3;"
                               " border-radius: 3px; padding: 2px 6px; }"
                               "QPushButton:hover { background-color: %4; }"
                               "QPushButton:pressed { border-width: 2px; }"
                               "QPushButton:disabled { color: #808080; }")
                    .arg(back, fore, border, over);
        // Appended last on purpose: :focus and :pressed weigh the same, so for a focused button
        // that is held down the later rule decides the border.
        if (showFocus_)
            sheet += QStringLiteral("QPushButton:focus { border: 2px dotted %1; }").arg(border);
    }
    setStyleSheet(sheet);
}

} // namespace talvor::ui
