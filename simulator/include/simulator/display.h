#ifndef SIMULATOR_DISPLAY_H
#define SIMULATOR_DISPLAY_H
// What the terminal's display would show, as pictures a person can look at: every name
// bitmap received becomes a PNG in a directory, "user-<enroll number>.png" or
// "company.png", each display pixel a square of kDisplayScale pixels. Needs Qt Gui
// (QImage), so it is its own library, linked by talvor-sim and nothing else.
#include "simulator/simulator.h"

#include <QImage>
#include <QString>

#include <functional>

namespace talvor::sim {

inline constexpr int kDisplayScale = 8;

// The bitmap (two bands of `columns` bytes) as a picture: lit pixels light on dark.
QImage displayImage(const QByteArray &bitmap);
// A Config::display that writes each bitmap into `dir` (which must exist); a failed
// write is reported on stderr once per file name.
std::function<void(const DisplayedName &)> displayWriter(const QString &dir);

} // namespace talvor::sim

#endif
