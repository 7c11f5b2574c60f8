#pragma once
#include <QString>

#include <cstdint>

class QWidget;

namespace talvor::ui {

// What every window of the application sets up alike: its name, caption, fixed size and
// background colour (a colour integer).
void setUpFixedWindow(QWidget &window, const QString &name, const QString &caption, int width, int height,
                      uint32_t background);

// Centred on the screen the window is on.
void centreOnScreen(QWidget &window);

} // namespace talvor::ui
