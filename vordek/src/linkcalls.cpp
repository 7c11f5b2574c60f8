/*
 * Routes link calls through one switchable table, so another set of functions can take the place
 * of the default.
 */
#include "vordek/linkcalls.h"

#include "quorvil/quorvil.h"

namespace vordek {

static_assert(kLinkBusy == QUORVIL_BUSY);

namespace {

// Filled by position, so the order must match LinkCalls' members.
const LinkCalls kDefault = {
    ::CommOpenSerial, ::CommOpenNetwork, ::CommOpenUsb,  ::CommClose,      ::CommSelectMachine, ::CommSendCommand,
    ::CommReadReply,  ::CommSendData,    ::CommReadData, ::CommSendDataEx, ::CommReadDataEx,    ::CommPowerOnAll,
};

const LinkCalls *current = &kDefault;

} // namespace

const LinkCalls &defaultLinkCalls() { return kDefault; }

const LinkCalls &link() { return *current; }

void setLinkCalls(const LinkCalls *calls) { current = calls ? calls : &kDefault; }

LinkCallsGuard::LinkCallsGuard(const LinkCalls *calls)
    : previous_(current)
{
    setLinkCalls(calls);
}

// Restores the table seen at construction, so nested guards must end in reverse order.
LinkCallsGuard::~LinkCallsGuard() { current = previous_; }

} // namespace vordek
