#include "vordek/aboutbox.h"

#include "vordek/vordek.h"

#include <atomic>

namespace vordek {

namespace {
// Constant-initialised, so a hook installed from another library's static
// initialiser is never overwritten by this one's.
constinit std::atomic<AboutBoxHook> installedHook{nullptr};
} // namespace

AboutBoxHook setAboutBoxHook(AboutBoxHook hook) { return installedHook.exchange(hook); }

AboutBoxHook aboutBoxHook() { return installedHook.load(); }

void VORDEK::AboutBox()
{
    if (AboutBoxHook hook = installedHook.load())
        hook();
}

} // namespace vordek
