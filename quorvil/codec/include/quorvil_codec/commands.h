#ifndef QUORVIL_CODEC_COMMANDS_H
#define QUORVIL_CODEC_COMMANDS_H
// The command codes and the fixed blocks of each command's answer: what the host (VORDEK)
// and the terminal (the simulator) must agree on, kept here once. Header only, so a module
// takes it without linking the codec. The full sequences: quorvil/PROTOCOL.md.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

// Helpers of the wire, never part of a library's face.
#pragma GCC visibility push(hidden)

namespace quorvil::codec {

// Named after the operation that sends them. 291 and 292 are not used.
enum class CommandCode : int32_t {
    GetEnrollData = 257,
    SetEnrollData = 258,
    DeleteEnrollData = 259,
    SuperLogCount = 260,   // ReadSuperLogData's count query
    ReadSuperLog = 261,    // (1, n) the last n records, (0, 0) the whole log
    GeneralLogCount = 262, // ReadGeneralLogData's count query
    ReadGeneralLog = 263,  // (1, n) the last n records, (0, 0) the whole log
    GetDeviceStatus = 264,
    GetDeviceInfo = 265,
    SetDeviceInfo = 266,
    DisableDevice = 267, // EnableDevice with bFlag 0
    EnableDevice = 268,  // EnableDevice with any other bFlag
    EnableUser = 269,
    GetDeviceTime = 270,
    SetDeviceTime = 271,
    PowerOffDevice = 272,
    ModifyPrivilege = 273,
    ReadAllUserID = 274,
    GetSerialNumber = 275,
    ClearKeeperData = 276,
    GetBackupNumber = 277,
    GetProductCode = 278,
    EmptyEnrollData = 279,
    EmptyGeneralLog = 280,
    EmptySuperLog = 281,
    GetUserName = 282,
    SetUserName = 283,
    GetCompanyName = 284,
    SetCompanyName = 285,
    GetDoorStatus = 286,
    SetDoorStatus = 287,
    GetBellTime = 288,
    SetBellTime = 289,
    BenumbAllManager = 290,
    GetBellTimeEx = 293,
    SetBellTimeEx = 294,
    GetPassTime = 295,
    SetPassTime = 296,
};

// A block of data frames: `size` bytes, in one plain frame or, when `ex`, as an Ex block.
struct Block {
    uint32_t size = 0; // 0: no block
    bool ex = false;
};

// One command and the fixed parts of its exchange. `before` and `after` are the plain
// blocks the terminal sends ahead of and behind its first reply; a refusal sends them
// zero-filled around reply(0, 0), so a host reading in order fails on the status, not on
// a missing frame. `hostBlock` is the block the host sends right after the command; the
// terminal answers once it is whole. Blocks whose size the answer decides (records,
// templates, the 258 blocks that follow its first reply) are not fixed and not listed.
struct CommandShape {
    CommandCode code{};
    uint32_t before = 0;
    uint32_t after = 0;
    Block hostBlock{};
};

inline constexpr std::array kCommands{
    // 257: 4 bytes after the reply only for a password or card (see fixedBlocks).
    CommandShape{.code = CommandCode::GetEnrollData, .after = 4},
    CommandShape{.code = CommandCode::SetEnrollData},
    CommandShape{.code = CommandCode::DeleteEnrollData},
    CommandShape{.code = CommandCode::SuperLogCount, .after = 4}, // the unread count
    CommandShape{.code = CommandCode::ReadSuperLog},
    CommandShape{.code = CommandCode::GeneralLogCount, .after = 4}, // the unread count
    CommandShape{.code = CommandCode::ReadGeneralLog},
    CommandShape{.code = CommandCode::GetDeviceStatus},
    CommandShape{.code = CommandCode::GetDeviceInfo},
    CommandShape{.code = CommandCode::SetDeviceInfo},
    CommandShape{.code = CommandCode::DisableDevice},
    CommandShape{.code = CommandCode::EnableDevice},
    CommandShape{.code = CommandCode::EnableUser},
    CommandShape{.code = CommandCode::GetDeviceTime, .before = 4}, // terminal time value
    CommandShape{.code = CommandCode::SetDeviceTime, .hostBlock = {4, false}},
    CommandShape{.code = CommandCode::PowerOffDevice},
    CommandShape{.code = CommandCode::ModifyPrivilege},
    CommandShape{.code = CommandCode::ReadAllUserID},
    CommandShape{.code = CommandCode::GetSerialNumber, .after = 32},
    CommandShape{.code = CommandCode::ClearKeeperData},
    CommandShape{.code = CommandCode::GetBackupNumber},
    CommandShape{.code = CommandCode::GetProductCode, .after = 32},
    CommandShape{.code = CommandCode::EmptyEnrollData},
    CommandShape{.code = CommandCode::EmptyGeneralLog},
    CommandShape{.code = CommandCode::EmptySuperLog},
    CommandShape{.code = CommandCode::GetUserName, .after = 18},                 // field and 2 zero bytes
    CommandShape{.code = CommandCode::SetUserName, .hostBlock = {214, true}},    // enroll, field, bitmap
    CommandShape{.code = CommandCode::GetCompanyName, .after = 22},              // field and 2 zero bytes
    CommandShape{.code = CommandCode::SetCompanyName, .hostBlock = {264, true}}, // kind, field, bitmap
    CommandShape{.code = CommandCode::GetDoorStatus},
    CommandShape{.code = CommandCode::SetDoorStatus},
    CommandShape{.code = CommandCode::GetBellTime, .before = 32}, // eight bells
    CommandShape{.code = CommandCode::SetBellTime, .hostBlock = {32, false}},
    CommandShape{.code = CommandCode::BenumbAllManager},
    CommandShape{.code = CommandCode::GetBellTimeEx, .before = 704}, // weekly bell block
    CommandShape{.code = CommandCode::SetBellTimeEx, .hostBlock = {704, false}},
    CommandShape{.code = CommandCode::GetPassTime, .before = 32},
    CommandShape{.code = CommandCode::SetPassTime, .hostBlock = {32, false}},
};

constexpr int32_t codeValue(CommandCode code) { return static_cast<int32_t>(code); }

// The entry of a code; null for a code no command has.
constexpr const CommandShape *findCommand(int32_t code)
{
    for (const CommandShape &c : kCommands)
        if (codeValue(c.code) == code)
            return &c;
    return nullptr;
}

constexpr const CommandShape &shapeOf(CommandCode code) { return *findCommand(codeValue(code)); }

// For a side's own sizes, checked where they are written (static_assert): the fixed plain
// block of `size` bytes ahead of or behind the first reply, and the host block it takes.
constexpr bool answersBefore(CommandCode code, std::size_t size) { return shapeOf(code).before == size; }
constexpr bool answersAfter(CommandCode code, std::size_t size) { return shapeOf(code).after == size; }
constexpr bool takesBlock(CommandCode code, std::size_t size, bool ex)
{
    return shapeOf(code).hostBlock.size == size && shapeOf(code).hostBlock.ex == ex;
}

// The fixed plain blocks of the answer to one command as it was sent: 257 has its 4-byte
// block only for a password or card (2, 3); a template comes as an Ex block of its own size.
// Nothing for a code no command has.
struct FixedBlocks {
    uint32_t before = 0;
    uint32_t after = 0;
};
constexpr FixedBlocks fixedBlocks(int32_t code, int32_t param1)
{
    const CommandShape *c = findCommand(code);
    if (!c)
        return {};
    if (c->code == CommandCode::GetEnrollData && param1 != 2 && param1 != 3)
        return {c->before, 0};
    return {c->before, c->after};
}

// The largest fixed block any answer holds: what a refusal fills with zeros at most.
inline constexpr uint32_t kLargestFixedBlock = [] {
    uint32_t largest = 0;
    for (const CommandShape &c : kCommands)
        largest = std::max({largest, c.before, c.after});
    return largest;
}();

// The table is in code order and lists each code once.
static_assert([] {
    for (std::size_t i = 1; i < kCommands.size(); ++i)
        if (codeValue(kCommands[i - 1].code) >= codeValue(kCommands[i].code))
            return false;
    return true;
}());

} // namespace quorvil::codec

#pragma GCC visibility pop

#endif
