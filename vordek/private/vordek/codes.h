#pragma once
// Command codes of the terminal protocol, named after the operation that sends them.
// 291 and 292 are not used by any operation.
#include "vordek/errors.h"

#include <cstdint>

namespace vordek {

enum class Command : int32_t {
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

} // namespace vordek
