#pragma once
// Every message box of every window goes through a Prompter, so tests answer them
// without a modal loop.
#include <QList>
#include <QMessageBox>
#include <QString>

namespace talvor::ui {

class Prompter {
public:
    virtual ~Prompter() = default;
    virtual QMessageBox::StandardButton message(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                                const QString &text,
                                                QMessageBox::StandardButtons buttons = QMessageBox::Ok) = 0;
};

// The real one: a modal QMessageBox.
class MessageBoxPrompter : public Prompter {
public:
    QMessageBox::StandardButton message(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                        const QString &text, QMessageBox::StandardButtons buttons) override;
};

// For tests: records every message and answers from a script; with the script used up it
// answers `fallback`, or the first of the offered buttons when fallback is NoButton.
class ScriptedPrompter : public Prompter {
public:
    struct Shown {
        QMessageBox::Icon icon;
        QString title;
        QString text;
        QMessageBox::StandardButtons buttons;
    };

    QMessageBox::StandardButton message(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                        const QString &text, QMessageBox::StandardButtons buttons) override;

    QList<QMessageBox::StandardButton> answers;
    QMessageBox::StandardButton fallback = QMessageBox::NoButton;
    QList<Shown> shown;
};

} // namespace talvor::ui
