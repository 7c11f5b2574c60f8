#pragma once
// How the desktop knows Talvor's windows: the name in titles, the menu entry they belong
// to and their icon.
#include <QString>

namespace talvor::ui {

// "Talvor", the name message titles carry where they name the program.
QString displayName();

// The display name, the menu entry (talvor.desktop) and the window icon (the menu
// entry's own SVG), for the application just made.
void setApplicationIdentity();

// Liberation Sans and Serif for the windows' "MS Sans Serif" and "Times New Roman" where
// those are missing.
void useMetricCompatibleFonts();

} // namespace talvor::ui
