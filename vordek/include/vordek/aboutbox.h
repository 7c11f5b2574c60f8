#pragma once
// The About box needs widgets, which the core does not link. A window host's widget
// library installs the function that shows it; VORDEK::AboutBox calls that function,
// and does nothing when none is installed (a command-line host, a server).
#include "vordek/vordek_export.h"

namespace vordek {

using AboutBoxHook = void (*)();

// Installs `hook` process-wide (nullptr removes it) and returns the one it replaces.
VORDEK_EXPORT AboutBoxHook setAboutBoxHook(AboutBoxHook hook);
VORDEK_EXPORT AboutBoxHook aboutBoxHook();

} // namespace vordek
