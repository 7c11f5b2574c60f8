#include "vordek/aboutbox.h"
#include "vordek/dispatch.h"
#include "vordek/vordek.h"
#include "vordek/vordekwidget.h"

#include <gtest/gtest.h>

#include <vector>

using automation::MemberKind;
using automation::Variant;

namespace {

int hookCalls = 0;
void countingHook() { ++hookCalls; }

// Puts back whatever hook was installed, so the other tests see the library's own.
struct HookGuard {
    vordek::AboutBoxHook saved = vordek::aboutBoxHook();
    ~HookGuard() { vordek::setAboutBoxHook(saved); }
};

} // namespace

TEST(AboutBoxHook, LoadingTheWidgetLibraryInstallsItAndTheDispatchReachesIt)
{
    EXPECT_EQ(vordek::aboutBoxHook(), &vordek::showAboutBox);

    HookGuard guard;
    vordek::VORDEK control;
    const auto table = vordek::makeDispatchTable(control);
    std::vector<Variant> none;

    hookCalls = 0;
    vordek::setAboutBoxHook(&countingHook);
    EXPECT_TRUE(table.invoke(-552, MemberKind::Method, none).isEmpty());
    EXPECT_EQ(hookCalls, 1);

    // Without a hook (a host that never loads the widget library) it does nothing.
    vordek::setAboutBoxHook(nullptr);
    EXPECT_TRUE(table.invoke(-552, MemberKind::Method, none).isEmpty());
    control.AboutBox();
    EXPECT_EQ(hookCalls, 1);

    vordek::installAboutBox();
    EXPECT_EQ(vordek::aboutBoxHook(), &vordek::showAboutBox);
}
