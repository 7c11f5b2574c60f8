#include "vordek/linkcalls.h"

#ifdef VORDEK_HAVE_QUORVIL
#include "quorvil/quorvil.h"
#endif

namespace vordek {

namespace {

#ifdef VORDEK_HAVE_QUORVIL
const LinkCalls kDefault = {
    ::CommOpenSerial, ::CommOpenNetwork, ::CommOpenUsb,  ::CommClose,      ::CommSelectMachine, ::CommSendCommand,
    ::CommReadReply,  ::CommSendData,    ::CommReadData, ::CommSendDataEx, ::CommReadDataEx,    ::CommPowerOnAll,
};
#else
// Built without the link library: every call fails, so nothing reports a link it lacks.
int32_t stubOpenSerial(int32_t, int32_t) { return 0; }
int32_t stubOpenNetwork(uint32_t, uint16_t, int32_t) { return 0; }
int32_t stubOpenUsb() { return 0; }
void stubVoid() {}
void stubSelect(int32_t) {}
int32_t stubCommand(int32_t, int32_t, int32_t) { return 0; }
int32_t stubReply(uint16_t *, int32_t *) { return 0; }
int32_t stubSend(const void *, int32_t) { return 0; }
int32_t stubRead(void *, int32_t) { return 0; }
const LinkCalls kDefault = {
    stubOpenSerial, stubOpenNetwork, stubOpenUsb, stubVoid, stubSelect, stubCommand,
    stubReply,      stubSend,        stubRead,    stubSend, stubRead,   stubVoid,
};
#endif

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

LinkCallsGuard::~LinkCallsGuard() { current = previous_; }

} // namespace vordek
