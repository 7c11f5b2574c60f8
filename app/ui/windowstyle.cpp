/*
 * Gives windows their common look (fixed size, background, buttons, captions, read-only lists) and
 * runs a dialog modally until it finishes. The builders return widgets owned by the parent they
 * are given, and the list and its caption carry preset object names that a caller may replace.
 * centreOnScreen works from the window's current size, so the size must be set before it is
 * called.
 */
#include "talvor/ui/windowstyle.h"

#include "talvor/ui/olecolor.h"
#include "talvor/ui/styledbutton.h"

#include <QDialog>
#include <QEventLoop>
#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QRect>
#include <QScreen>
#include <QTableView>
#include <QWidget>

namespace talvor::ui {

void setUpFixedWindow(QWidget &window, const QString &name, const QString &caption, int width, int height,
                      uint32_t background)
{
    window.setObjectName(name);
    window.setWindowTitle(caption);
    window.setFixedSize(width, height);
    window.setAutoFillBackground(true);
    QPalette pal = window.palette();
    pal.setColor(QPalette::Window, oleColor(background));
    window.setPalette(pal);
}

void centreOnScreen(QWidget &window)
{
    if (const QScreen *s = window.screen()) {
        // The rectangle leaves out the title bar and borders. With an available area of 1920 by
        // 1040 at 0,0, an 800 by 600 window goes to 560,220.
        QRect frame(QPoint(0, 0), window.size());
        frame.moveCenter(s->availableGeometry().center());
        window.move(frame.topLeft());
    }
}

StyledButton *commandButton(QWidget *parent, const QString &name, const QString &caption)
{
    auto *b = new StyledButton(caption, parent);
    b->setObjectName(name);
    b->setFont(StyledButton::buttonFont(true));
    b->setBackColor(oleLightBlue);
    b->setBackOver(oleLightBlue);
    b->setBorderColor(7617536);
    b->setAppearance(5);
    b->setShowFocus(true);
    return b;
}

QLabel *listCaption(QWidget *parent, const QString &text)
{
    auto *caption = new QLabel(text, parent);
    caption->setObjectName(QStringLiteral("DataGrid1Caption"));
    caption->setAlignment(Qt::AlignCenter);
    caption->setStyleSheet(QStringLiteral("QLabel { background-color: #808080; color: white; }"));
    return caption;
}

QTableView *recordList(QWidget *parent, QAbstractItemModel *model, const QString &accessibleName)
{
    auto *list = new QTableView(parent);
    list->setObjectName(QStringLiteral("DataGrid1"));
    list->setAccessibleName(accessibleName);
    // The view does not take ownership of the model, so the caller must keep it alive.
    list->setModel(model);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the list, as in every other program; the arrows move within it.
    list->setTabKeyNavigation(false);
    list->horizontalHeader()->setStretchLastSection(true);
    list->verticalHeader()->setDefaultSectionSize(20);
    return list;
}

int runModal(QDialog &dialog)
{
    QEventLoop loop;
    QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    // A dialog that finishes while it is being shown has already emitted its signal; entering the
    // loop then would wait for a quit that never comes.
    if (dialog.isVisible())
        loop.exec(QEventLoop::DialogExec);
    return dialog.result();
}

} // namespace talvor::ui
