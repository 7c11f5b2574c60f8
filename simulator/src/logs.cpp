// The log commands: counts, fetches and clears of the general and super logs.
#include "dispatch.h"

#include <algorithm>
#include <vector>

namespace talvor::sim {

namespace codec = quorvil::codec;

namespace {

constexpr std::size_t kCountSize = 4; // the unread count behind a count query's reply
static_assert(codec::answersAfter(codec::CommandCode::SuperLogCount, kCountSize));
static_assert(codec::answersAfter(codec::CommandCode::GeneralLogCount, kCountSize));

// The enroll number takes the upper 28 bits of the second word and the verify mode the lower four:
// user 7 with mode 1 becomes 0x71.
void putRecordGeneral(std::vector<uint8_t> &out, const GeneralRecord &r)
{
    uint8_t b[8];
    codec::putU32(b, r.time);
    codec::putU32(b + 4, (r.enrollNumber << 4) | (r.verifyMode & 15));
    out.insert(out.end(), b, b + 8);
}

// Twelve bytes against the general record's eight. The manager's word is shifted like the user's,
// but its low four bits stay zero.
void putRecordSuper(std::vector<uint8_t> &out, const SuperRecord &r)
{
    uint8_t b[12];
    codec::putU32(b, r.time);
    codec::putU32(b + 4, r.managerNumber << 4);
    codec::putU32(b + 8, (r.userNumber << 4) | (r.manipulation & 15));
    out.insert(out.end(), b, b + 12);
}

// Where a log transfer starts: (0, 0) sends the whole log, (1, n) its last n records.
std::size_t fetchStart(const codec::Command &cmd, std::size_t size)
{
    if (cmd.param1 == 0)
        return 0;
    // A negative count is taken as 0. Capping at the size keeps the subtraction from wrapping: of
    // 100 records, the last 30 start at 70, and asking for 500 starts at 0.
    const std::size_t want = cmd.param2 > 0 ? static_cast<std::size_t>(cmd.param2) : 0;
    return size - std::min(want, size);
}

// Builds all records first, then sends them in chunks, each a reply with its record count followed
// by the data, and closes with a reply of 0. With 2500 records and a chunk of 1000 the counts are
// 1000, 1000, 500, 0. The faults bend the counts or add filler records without touching the stored
// log.
void sendGeneral(Terminal &t, const codec::Command &cmd)
{
    State &state = t.state();
    const auto &log = state.generalLog;
    const std::size_t n = log.size();
    const bool all = cmd.param1 == 0;
    const std::size_t first = fetchStart(cmd, n);
    std::vector<uint8_t> bytes;
    std::size_t count = n - first;
    const int64_t forced = t.faultValue(Fault::Type::AnnounceTotal);
    // The forced total replaces the real one in both directions: a smaller one cuts the transfer
    // short, a larger one is made up with filler records.
    if (forced > 0)
        count = static_cast<std::size_t>(forced);
    bytes.reserve(count * 8);
    GeneralRecord filler{log.empty() ? 0u : log.back().time, 1, 1};
    for (std::size_t i = 0; i < count; ++i) {
        if (first + i < n) {
            putRecordGeneral(bytes, log[first + i]);
        } else {
            // Each filler comes 60 after the one before, starting from the last real record's
            // time, so times keep rising past the end of the log.
            filler.time += 60;
            putRecordGeneral(bytes, filler);
        }
    }
    // The mark goes to the end of the log after a partial fetch too, and is set before the early
    // return below.
    state.generalReadMark = static_cast<uint32_t>(n);
    // Only a whole-log fetch is preceded by the total; a fetch of the last n starts straight with
    // its first chunk. An announced total of 0 ends the answer with no closing reply.
    if (all) {
        const int64_t extra = t.faultValue(Fault::Type::AnnounceExtra, 0);
        const auto announced = static_cast<int32_t>(count + static_cast<std::size_t>(extra));
        t.reply(1, announced);
        if (announced == 0)
            return;
    }
    std::size_t remaining = count, off = 0;
    if (t.hasFault(Fault::Type::ZeroChunk) && remaining > 0) {
        t.reply(1, 0);
        t.dataEx({});
    }
    // A chunk of 0 would never reduce remaining, and the loop would not end.
    const std::size_t chunk = std::max<uint32_t>(t.config().chunk, 1);
    while (remaining > 0) {
        std::size_t k = std::min(chunk, remaining);
        // Keeps the number of planned records, since k may grow below. Subtracting the grown k
        // would wrap the unsigned remaining.
        const std::size_t step = k;
        const int64_t big = t.faultValue(Fault::Type::BigChunk);
        if (big > 0 && k == remaining) {
            // The bytes vector holds exactly the planned records, so the fillers appended here lie
            // right behind the last chunk. With 500 remaining and a value of 5, the chunk holds
            // 505.
            for (int64_t i = 0; i < big; ++i) {
                filler.time += 60;
                putRecordGeneral(bytes, filler);
            }
            k += static_cast<std::size_t>(big);
        }
        t.reply(1, static_cast<int32_t>(k));
        t.dataEx(std::span<const uint8_t>(bytes.data() + off * 8, k * 8));
        off += step;
        remaining -= step;
    }
    t.reply(1, 0);
}

// The same order as sendGeneral, but all records go in one block whatever the chunk setting.
void sendSuper(Terminal &t, const codec::Command &cmd)
{
    State &state = t.state();
    const auto &log = state.superLog;
    const std::size_t n = log.size();
    const bool all = cmd.param1 == 0;
    const std::size_t first = fetchStart(cmd, n);
    const std::size_t count = n - first;
    state.superReadMark = static_cast<uint32_t>(n);
    if (all) {
        const auto announced =
            static_cast<int32_t>(count + static_cast<std::size_t>(t.faultValue(Fault::Type::AnnounceExtra, 0)));
        t.reply(1, announced);
        if (announced == 0)
            return;
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(count * 12);
    for (std::size_t i = first; i < n; ++i)
        putRecordSuper(bytes, log[i]);
    t.reply(1, static_cast<int32_t>(count));
    t.dataEx(bytes);
    t.reply(1, 0);
}

void countReply(Terminal &t, std::size_t total, uint32_t mark)
{
    t.reply(1, static_cast<int32_t>(total));
    uint8_t b[kCountSize];
    // Unread is the total less the mark: 120 records with the mark at 100 give 20. A mark beyond
    // the total gives 0 instead of wrapping.
    codec::putU32(b, static_cast<uint32_t>(total - std::min<std::size_t>(mark, total)));
    t.data(b);
}

Outcome superCount(Terminal &t, const codec::Command &)
{
    countReply(t, t.state().superLog.size(), t.state().superReadMark);
    return Outcome::Unchanged;
}

Outcome generalCount(Terminal &t, const codec::Command &)
{
    countReply(t, t.state().generalLog.size(), t.state().generalReadMark);
    return Outcome::Unchanged;
}

// The fetches move the read mark, so they change the state.
Outcome superFetch(Terminal &t, const codec::Command &cmd)
{
    // Refused before sendSuper runs, so a refused fetch leaves the read mark alone.
    if (cmd.param1 != 0 && cmd.param1 != 1)
        return Outcome::Refused;
    sendSuper(t, cmd);
    return Outcome::Changed;
}

Outcome generalFetch(Terminal &t, const codec::Command &cmd)
{
    if (cmd.param1 != 0 && cmd.param1 != 1)
        return Outcome::Refused;
    sendGeneral(t, cmd);
    return Outcome::Changed;
}

Outcome clearGeneral(Terminal &t, const codec::Command &)
{
    t.state().generalLog.clear();
    // The mark has to go back with the log; left at 100, it would make the first 100 new records
    // count as read.
    t.state().generalReadMark = 0;
    t.reply(1, 0);
    return Outcome::Changed;
}

Outcome clearSuper(Terminal &t, const codec::Command &)
{
    t.state().superLog.clear();
    t.state().superReadMark = 0;
    t.reply(1, 0);
    return Outcome::Changed;
}

} // namespace

void addLogCommands(CommandTable &table)
{
    table.add(codec::CommandCode::SuperLogCount, superCount);
    table.add(codec::CommandCode::ReadSuperLog, superFetch);
    table.add(codec::CommandCode::GeneralLogCount, generalCount);
    table.add(codec::CommandCode::ReadGeneralLog, generalFetch);
    table.add(codec::CommandCode::EmptyGeneralLog, clearGeneral);
    table.add(codec::CommandCode::EmptySuperLog, clearSuper);
}

} // namespace talvor::sim
