// The twelve calls. One link per process, guarded so that a stray second
// thread cannot tear it down mid-exchange.
#include "quorvil/quorvil.h"

#include "link.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

// Puts a plain C interface over Link: an open call replaces g_link and records why it failed, and
// the send and read calls then go through that link with the machine number last selected. Each of
// them holds g_mutex for its whole run, so a read waiting for the terminal holds up other threads
// until it ends. Results are 1 for success and 0 for failure, with QUORVIL_BUSY as a third answer
// from the send calls. The key export and import go straight to the codec and use neither the link
// nor the mutex.
static_assert(QUORVIL_KEY_ENTRY_SIZE == quorvil::codec::kKeptKeySize);
static_assert(QUORVIL_KEY_LIMIT == quorvil::codec::kKeyCacheLimit);

namespace {

// Not recursive: the helpers below run with it already held and must not lock it again.
std::mutex g_mutex;
std::unique_ptr<quorvil::Link> g_link;
int32_t g_machine = 0;
int32_t g_openError = 0;

// Keeps the reason of an open that failed, for CommOpenError.
int32_t opened(bool ok)
{
    // errno is only meaningful right after the failed open, so nothing that could overwrite it may
    // come between the open and this line.
    g_openError = ok ? 0 : errno;
    return ok ? 1 : 0;
}

// Serial and USB calls carry no password; the key comes from the setting.
int32_t ttyPassword()
{
    const char *v = std::getenv("QUORVIL_TTY_PASSWORD");
    if (!v || !*v)
        return 0;
    char *end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    const long long p = std::strtoll(v, &end, 10);
    // Accepts the signed and the unsigned spelling of the same 32 bits: 4294967295 and -1 both end
    // up as -1. Trailing characters or a value outside both ranges give 0, the same as no setting.
    if (errno || *end || p < INT32_MIN || p > UINT32_MAX)
        return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(p));
}

std::string serialPath(int32_t port)
{
    const std::string name = "QUORVIL_COM" + std::to_string(port);
    if (const char *v = std::getenv(name.c_str()); v && *v)
        return v;
    // Ports count from 1 and the device names from 0, so port 1 is /dev/ttyS0.
    return "/dev/ttyS" + std::to_string(port - 1);
}

int32_t ok(bool b) { return b ? 1 : 0; }

// A send call that failed because the terminal serves another host says so.
int32_t sent(bool b) { return b ? 1 : (g_link && g_link->busy() ? QUORVIL_BUSY : 0); }

} // namespace

extern "C" {

int32_t CommOpenSerial(int32_t port, int32_t baudRate)
{
    std::lock_guard lock(g_mutex);
    g_link.reset();
    if (port < 1) {
        // No system call has failed here, so a 0 from the open together with a 0 from
        // CommOpenError means a bad port number.
        g_openError = 0;
        return 0;
    }
    g_link = quorvil::Link::openTty(serialPath(port), baudRate, ttyPassword());
    return opened(g_link != nullptr);
}

int32_t CommOpenNetwork(uint32_t ipAddress, uint16_t port, int32_t password)
{
    std::lock_guard lock(g_mutex);
    // The old link goes before the new one is opened, so two never exist at once; if the open then
    // fails, no link is left.
    g_link.reset();
    g_link = quorvil::Link::openTcp(ipAddress, port, password);
    return opened(g_link != nullptr);
}

int32_t CommOpenUsb(void)
{
    std::lock_guard lock(g_mutex);
    g_link.reset();
    const char *v = std::getenv("QUORVIL_USB");
    g_link = quorvil::Link::openTty(v && *v ? v : "/dev/ttyACM0", 115200, ttyPassword());
    return opened(g_link != nullptr);
}

int32_t CommOpenError(void)
{
    std::lock_guard lock(g_mutex);
    return g_openError;
}

void CommClose(void)
{
    std::lock_guard lock(g_mutex);
    g_link.reset();
}

void CommSelectMachine(int32_t machineNumber)
{
    std::lock_guard lock(g_mutex);
    // Kept apart from the link, so the selection survives a close and a new open.
    g_machine = machineNumber;
}

int32_t CommSendCommand(int32_t command, int32_t param1, int32_t param2)
{
    std::lock_guard lock(g_mutex);
    return sent(g_link && g_link->sendCommand(g_machine, {command, param1, param2}));
}

int32_t CommReadReply(uint16_t *status, int32_t *value)
{
    std::lock_guard lock(g_mutex);
    quorvil::codec::Reply r;
    // A missing status pointer returns before anything is read, and a failed read leaves both
    // outputs untouched.
    if (!status || !g_link || !g_link->readReply(g_machine, r))
        return 0;
    *status = r.status;
    if (value)
        *value = r.value;
    return 1;
}

int32_t CommSendData(const void *buffer, int32_t length)
{
    std::lock_guard lock(g_mutex);
    // A negative length must stop here, since the cast to size_t would turn it into a huge one.
    // Null is accepted with length 0.
    if (length < 0 || (!buffer && length > 0) || !g_link)
        return 0;
    return sent(
        g_link->sendData(g_machine, static_cast<const uint8_t *>(buffer), static_cast<std::size_t>(length), false));
}

int32_t CommReadData(void *buffer, int32_t length)
{
    std::lock_guard lock(g_mutex);
    if (length < 0 || (!buffer && length > 0) || !g_link)
        return 0;
    return ok(g_link->readData(g_machine, static_cast<uint8_t *>(buffer), static_cast<std::size_t>(length)));
}

int32_t CommSendDataEx(const void *buffer, int32_t length)
{
    std::lock_guard lock(g_mutex);
    if (length < 0 || (!buffer && length > 0) || !g_link)
        return 0;
    return sent(
        g_link->sendData(g_machine, static_cast<const uint8_t *>(buffer), static_cast<std::size_t>(length), true));
}

int32_t CommReadDataEx(void *buffer, int32_t length)
{
    std::lock_guard lock(g_mutex);
    if (length < 0 || (!buffer && length > 0) || !g_link)
        return 0;
    return ok(g_link->readDataEx(g_machine, static_cast<uint8_t *>(buffer), static_cast<std::size_t>(length)));
}

void CommPowerOnAll(void)
{
    std::lock_guard lock(g_mutex);
    if (g_link)
        g_link->sendPowerOn(g_machine);
}

int32_t QuorvilExportKeys(const uint8_t *digestKey, void *buffer, int32_t capacity)
{
    if (!digestKey || capacity < 0 || (!buffer && capacity > 0))
        return -1;
    quorvil::codec::DigestKey k;
    // Copies k.size() bytes, so the caller's key must be at least that long.
    std::memcpy(k.data(), digestKey, k.size());
    const std::size_t n =
        quorvil::codec::exportKeys(k, static_cast<uint8_t *>(buffer), static_cast<std::size_t>(capacity));
    return static_cast<int32_t>(n);
}

int32_t QuorvilImportKeys(const uint8_t *digestKey, const void *buffer, int32_t count)
{
    if (!digestKey || count < 0 || (!buffer && count > 0))
        return -1;
    quorvil::codec::DigestKey k;
    std::memcpy(k.data(), digestKey, k.size());
    const std::size_t n =
        quorvil::codec::importKeys(k, static_cast<const uint8_t *>(buffer), static_cast<std::size_t>(count));
    return static_cast<int32_t>(n);
}

uint64_t QuorvilKeyDerivations(void) { return quorvil::codec::keyDerivations(); }

} // extern "C"
