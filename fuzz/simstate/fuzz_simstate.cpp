// Feeds arbitrary bytes to the simulator's state reader. A rejected text must come with a
// message and leave the caller's state as it was; an accepted one must write back to a
// text that reads as the same state and writes back to the same text.
#include "simulator/state.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using talvor::sim::State;

namespace {

[[noreturn]] void violated(const char *what, const QByteArray &detail = {})
{
    std::fprintf(stderr, "invariant violated: %s\n%s\n", what, detail.constData());
    std::abort();
}

#define CHECK(cond, ...)                                                                                               \
    do {                                                                                                               \
        if (!(cond))                                                                                                   \
            violated(#cond __VA_OPT__(, ) __VA_ARGS__);                                                                \
    } while (0)

bool same(const State &a, const State &b)
{
    return a.machineNumber == b.machineNumber && a.password == b.password && a.clock == b.clock
           && a.enabled == b.enabled && a.generalReadMark == b.generalReadMark && a.superReadMark == b.superReadMark
           && a.generalLog == b.generalLog && a.superLog == b.superLog;
}

// A state no reader produces from an empty object, to see that a failure keeps it.
State sentinel()
{
    State s;
    s.machineNumber = -77;
    s.password = 12345;
    s.clock = 999u;
    s.enabled = false;
    s.generalReadMark = 3;
    s.superReadMark = 4;
    s.generalLog = {{1, 2, 3}};
    s.superLog = {{4, 5, 6, 7}};
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    const QByteArray json(reinterpret_cast<const char *>(data), qsizetype(size));
    static const State kSentinel = sentinel();
    State state = kSentinel;
    QString error;
    if (!talvor::sim::stateFromJson(json, state, error)) {
        CHECK(!error.isEmpty());
        CHECK(same(state, kSentinel));
        return 0;
    }
    const QByteArray written = talvor::sim::stateToJson(state);
    State back = kSentinel;
    QString backError;
    CHECK(talvor::sim::stateFromJson(written, back, backError), backError.toUtf8() + '\n' + written);
    CHECK(same(back, state), written);
    CHECK(talvor::sim::stateToJson(back) == written, written);
    return 0;
}
