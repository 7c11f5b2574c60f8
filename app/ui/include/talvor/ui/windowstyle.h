#pragma once
#include <QString>

#include <cstdint>

class QAbstractItemModel;
class QLabel;
class QTableView;
class QWidget;

class QDialog;

namespace talvor::ui {

// What every window of the application sets up alike: its name, caption, fixed size and
// background colour (a colour integer).
void setUpFixedWindow(QWidget &window, const QString &name, const QString &caption, int width, int height,
                      uint32_t background);

// Centred on the screen the window is on.
void centreOnScreen(QWidget &window);

// Shows the dialog application-modal and waits until it is finished; returns its result.
// A window may let events run while it is being shown (the level bar does): one finished
// meanwhile returns at once instead of leaving a loop waiting for a hidden window.
int runModal(QDialog &dialog);

class StyledButton;

// A command button of the light-blue windows: bold caption, light-blue face, dark border,
// focus shown.
StyledButton *commandButton(QWidget *parent, const QString &name, const QString &caption);

// The grey caption strip over a list ("DataGrid1Caption"), and the list itself
// ("DataGrid1"): whole rows, one at a time, read only.
QLabel *listCaption(QWidget *parent, const QString &text);
QTableView *recordList(QWidget *parent, QAbstractItemModel *model, const QString &accessibleName);

} // namespace talvor::ui
