/*
 * Asks the user through a real message box, or answers from a prepared list while recording each
 * request, so calling code runs the same way without anyone at the screen.
 */
#include "talvor/ui/prompter.h"

namespace talvor::ui {

QMessageBox::StandardButton MessageBoxPrompter::message(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                                        const QString &text, QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, title, text, buttons, parent);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QMessageBox::StandardButton ScriptedPrompter::message(QWidget *, QMessageBox::Icon icon, const QString &title,
                                                      const QString &text, QMessageBox::StandardButtons buttons)
{
    shown.append({icon, title, text, buttons});
    if (!answers.isEmpty())
        return answers.takeFirst();
    if (fallback != QMessageBox::NoButton)
        return fallback;
    // With nothing scripted, the lowest offered button wins: Yes | No gives Yes. Shifting past bit
    // 31 makes the value 0, which ends the loop.
    for (uint bit = 1; bit != 0; bit <<= 1) {
        if (buttons.testFlag(static_cast<QMessageBox::StandardButton>(bit)))
            return static_cast<QMessageBox::StandardButton>(bit);
    }
    return QMessageBox::NoButton;
}

} // namespace talvor::ui
