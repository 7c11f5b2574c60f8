#pragma once
// The values of the process-wide last error, as GetLastError reports them.
#include <cstdint>

namespace vordek {

enum class LastError : int32_t {
    None = 0,
    SendFailed = 2,    // CommSendCommand, CommSendData or CommSendDataEx failed
    ReceiveFailed = 3, // CommReadReply, CommReadData or CommReadDataEx failed
    // An argument out of range, a Get walk on another terminal than its Read, or a backup
    // number the operation does not handle.
    BadArgument = 4,
    // The start value of an exchange; it stays when the terminal refused or the link did
    // not open.
    Refused = 5,
    LogClearRefused = -5,   // the same for EmptyGeneralLogData
    NoRecords = 6,          // a Read found none, a walk is past its end, the USB store is exhausted
    EnrollWriteRefused = 9, // SetEnrollData answered with status 2

    // Never set by the control; hosts still have texts for them.
    PortFailed = 1,
    MemoryFault = 7,
    UserFault = 8,
};

// What the last error alone cannot tell a host's messages; GetLastError is unchanged.
// Cleared by the start of every operation that talks to a terminal and by OpenCommPort.
struct ErrorDetail {
    // OpenCommPort: the system's errno for a link that did not open (0: none known).
    int32_t systemError = 0;
    // SetEnrollData: the terminal wanted a template of the other format, so none was sent.
    enum class Format { None, FullOnly, ShortOnly };
    Format templateWanted = Format::None;
};

} // namespace vordek
