#pragma once
// The link library's own calls with opens, commands and closes written down in order,
// for tests where the exact sequence of a terminal loop is the point. The calls still
// reach the real library and the simulated terminal.
#include "vordek/linkcalls.h"

#include <QString>
#include <QStringList>

namespace testsupport {

class LinkRecorder {
public:
    LinkRecorder()
        : guard_((log().clear(), calls()))
    {}
    const QStringList &entries() const { return log(); }

    static QStringList &log()
    {
        static QStringList entries;
        return entries;
    }

private:
    static const vordek::LinkCalls &real() { return vordek::defaultLinkCalls(); }
    static int32_t openNetwork(uint32_t ip, uint16_t port, int32_t password)
    {
        const int32_t ok = real().CommOpenNetwork(ip, port, password);
        log() << (ok ? "open" : "open failed");
        return ok;
    }
    static void close()
    {
        log() << "close";
        real().CommClose();
    }
    static int32_t sendCommand(int32_t command, int32_t p1, int32_t p2)
    {
        log() << QString::number(command);
        return real().CommSendCommand(command, p1, p2);
    }
    static const vordek::LinkCalls *calls()
    {
        static const vordek::LinkCalls recording = [] {
            vordek::LinkCalls c = real();
            c.CommOpenNetwork = openNetwork;
            c.CommClose = close;
            c.CommSendCommand = sendCommand;
            return c;
        }();
        return &recording;
    }

    vordek::LinkCallsGuard guard_;
};

} // namespace testsupport
