#include "vordek/vordek.h"

#include "quorvil/quorvil.h"
#include "vordek/codepage.h"
#include "vordek/exchange.h"
#include "vordek/linkcalls.h"
#include "vordek/state.h"

namespace vordek {

uint32_t ParseIPAddressBytes(const QByteArray &ansi)
{
    // Unsigned arithmetic: over-long runs and shifted excess wrap instead of overflowing.
    uint32_t result = 0;
    qsizetype pos = 0;
    const qsizetype end = ansi.size();
    for (int shift = 24; shift >= 0; shift -= 8) {
        uint32_t number = 0;
        while (pos < end && ansi[pos] >= '0' && ansi[pos] <= '9') {
            number = number * 10u + uint32_t(ansi[pos] - '0');
            ++pos;
        }
        // A part that ends the text before the fourth is left out (192.168.1 gives
        // 192.168.0.0); the fourth is always taken.
        if (pos >= end && shift > 0)
            break;
        result += number << shift;
        if (pos >= end)
            break;
        ++pos; // one separator, whatever it is
    }
    return result;
}

uint32_t ParseIPAddress(const QString &text) { return ParseIPAddressBytes(toCodePage(text)); }

void VORDEK::setCommPort(int32_t value)
{
    CommPortValue = value;
    LinkKind = kLinkSerial;
    modified = true;
}

void VORDEK::setReadMark(bool value)
{
    ReadMarkValue = value;
    modified = true;
}

void VORDEK::setBaudrate(int32_t value)
{
    BaudrateValue = value;
    LinkKind = kLinkSerial;
    modified = true;
}

void VORDEK::setIsUSB(bool value)
{
    IsUSBValue = value;
    LinkKind = kLinkUsb;
    modified = true;
}

bool VORDEK::SetIPAddress(const QString &lpszIPAddress, int32_t dwPortNumber, int32_t dwPassWord)
{
    setLastError(LastError::None);
    LinkKind = kLinkNetwork;
    PortNumber = dwPortNumber;
    PassWordNumber = dwPassWord;
    IPAddressNumber = ParseIPAddress(lpszIPAddress);
    return true;
}

bool VORDEK::OpenCommPort(int32_t dwMachineNumber)
{
    setLastError(LastError::Refused);
    sharedState().terminalBusy = false; // a new link has not been answered yet
    sharedState().detail = {};
    const LinkCalls &l = link();
    l.CommSelectMachine(dwMachineNumber);
    l.CommClose();
    int32_t opened = 0;
    if (LinkKind == kLinkNetwork)
        opened = l.CommOpenNetwork(IPAddressNumber, static_cast<uint16_t>(PortNumber & 0xFFFF), PassWordNumber);
    else if (LinkKind == kLinkUsb)
        opened = l.CommOpenUsb();
    else
        opened = l.CommOpenSerial(CommPortValue, BaudrateValue);
    if (opened != 0)
        setLastError(LastError::None);
    else if (&l == &defaultLinkCalls())
        sharedState().detail.systemError = ::CommOpenError(); // a scripted link has no system reason
    return opened != 0;
}

void VORDEK::CloseCommPort()
{
    setLastError(LastError::None);
    link().CommClose();
}

bool VORDEK::EnableDevice(int32_t dwMachineNumber, int32_t bFlag)
{
    // The reply's status is not tested: a received reply is success. It is kept for hosts
    // that must know whether the terminal really took it.
    Exchange x(dwMachineNumber);
    uint16_t status = 0;
    sharedState().enableAccepted = false;
    if (!x.command(bFlag == 0 ? CommandCode::DisableDevice : CommandCode::EnableDevice) || !x.reply(status))
        return false;
    sharedState().enableAccepted = status != 0;
    return x.succeed();
}

bool VORDEK::enableDeviceAccepted() const { return sharedState().enableAccepted; }

bool VORDEK::terminalBusy() const { return sharedState().terminalBusy; }
ErrorDetail VORDEK::lastErrorDetail() const { return sharedState().detail; }

bool VORDEK::GetLastError(int32_t &dwErrorCode) const
{
    dwErrorCode = lastError();
    return true;
}

} // namespace vordek
