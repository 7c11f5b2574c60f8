#pragma once
// The About box needs widgets, which the core does not link. A window host's widget
// library installs the function that shows it; VORDEK::AboutBox calls that function,
// and does nothing when none is installed (a command-line host, a server).

namespace vordek {

using AboutBoxHook = void (*)();

// Installs `hook` process-wide (nullptr removes it) and returns the one it replaces.
AboutBoxHook setAboutBoxHook(AboutBoxHook hook);
AboutBoxHook aboutBoxHook();

} // namespace vordek
