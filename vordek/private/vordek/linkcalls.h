#pragma once
// The twelve link calls as a process-wide table of function pointers. It defaults to the
// link library's own exports; tests swap in a scripted fake to check exact call sequences.
#include "vordek/vordek_export.h"

#include <cstdint>

namespace vordek {

// What a send call gives when the terminal serves another host's link (a failure, like 0).
inline constexpr int32_t kLinkBusy = 2;

struct LinkCalls {
    int32_t (*CommOpenSerial)(int32_t port, int32_t baudRate);
    int32_t (*CommOpenNetwork)(uint32_t ipAddress, uint16_t port, int32_t password);
    int32_t (*CommOpenUsb)();
    void (*CommClose)();
    void (*CommSelectMachine)(int32_t machineNumber);
    int32_t (*CommSendCommand)(int32_t command, int32_t param1, int32_t param2);
    int32_t (*CommReadReply)(uint16_t *status, int32_t *value);
    int32_t (*CommSendData)(const void *buffer, int32_t length);
    int32_t (*CommReadData)(void *buffer, int32_t length);
    int32_t (*CommSendDataEx)(const void *buffer, int32_t length);
    int32_t (*CommReadDataEx)(void *buffer, int32_t length);
    void (*CommPowerOnAll)();
};

// The table of the link library.
VORDEK_PRIVATE_EXPORT const LinkCalls &defaultLinkCalls();

// The table every operation goes through.
const LinkCalls &link();

// Replaces the table; nullptr restores the default. The caller keeps `calls` alive.
void setLinkCalls(const LinkCalls *calls);

// Installs a table for the lifetime of the guard and restores the previous one after.
class VORDEK_PRIVATE_EXPORT LinkCallsGuard {
public:
    explicit LinkCallsGuard(const LinkCalls *calls);
    ~LinkCallsGuard();
    LinkCallsGuard(const LinkCallsGuard &) = delete;
    LinkCallsGuard &operator=(const LinkCallsGuard &) = delete;

private:
    const LinkCalls *previous_;
};

} // namespace vordek
