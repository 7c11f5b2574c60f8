/*
 * Carries the host's side of the link protocol over a TCP socket or a serial line, one blocking
 * call at a time on a non-blocking descriptor. Opening only connects; the first send performs the
 * hello and greeting exchange and derives the link key that tags later host frames. A command
 * records its sequence number, and reads then accept only frames that answer it, in order. Each
 * send or read sets one deadline that its waits share. Sends build their frames in tx_ before
 * writing, while received bytes collect in rx_ and are parsed from its front.
 */
#include "link.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sodium.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace quorvil {

namespace {

// Must stay above codec::kMaxFrameSize (65592 bytes): fill() can only make room for the rest of a
// frame if a whole one fits.
constexpr std::size_t kRxCapacity = 256 * 1024;
// Frames left over from an abandoned exchange are skipped, but not forever.
constexpr int kMaxStaleFrames = 4096;

int envMs(const char *name, int fallback)
{
    const char *v = std::getenv(name);
    if (!v || !*v)
        return fallback;
    char *end = nullptr;
    errno = 0;
    const long ms = std::strtol(v, &end, 10);
    // The whole value must be a number from 1 to 600000 (ten minutes). "250" gives 250, while
    // "250ms" stops at the m and falls back; errno catches a number too large for long.
    if (errno || *end || ms < 1 || ms > 600000)
        return fallback;
    return static_cast<int>(ms);
}

bool speedFor(int32_t baud, speed_t &out)
{
    struct Entry {
        int32_t rate;
        speed_t speed;
    };
    static const Entry table[] = {
        {1200, B1200},   {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
        {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
    };
    for (const Entry &e : table)
        if (e.rate == baud) {
            out = e.speed;
            return true;
        }
    return false;
}

using Clock = std::chrono::steady_clock;

int remainingMs(Clock::time_point deadline)
{
    // Clamped at 0 because poll takes a negative timeout as "wait forever". Fractions are cut off,
    // so less than a millisecond left counts as expired.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Waits for `events` until the deadline, riding out signals.
bool waitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        // The time left is worked out again on each pass, so signals cannot stretch the wait. A
        // positive result may also mean an error or hang-up, which the caller's next system call
        // reports.
        const int r = ::poll(&p, 1, remainingMs(deadline));
        if (r > 0)
            return true;
        if (r == 0) {
            errno = ETIMEDOUT;
            return false;
        }
        if (errno != EINTR)
            return false;
    }
}

// A failed open: the descriptor closed, errno the reason (for CommOpenError).
std::unique_ptr<Link> failOpen(int fd, int error)
{
    if (fd >= 0)
        ::close(fd);
    // Set after the close, which may itself change errno.
    errno = error;
    return nullptr;
}

// A terminal that cannot check a command's tag (a wrong password) answers untagged. The
// host accepts such a frame only as what a refusal is made of: a reply of status 0 and
// value 0, or a zero-filled block. Forging one gains nothing a dropped frame would not.
bool isRefusalFrame(const codec::Parsed &p)
{
    if (p.header.kind == codec::Kind::Reply) {
        codec::Reply r;
        return codec::decodeReply(p.payload, r) && r.status == 0 && r.value == 0;
    }
    // In nextFrame(), the only caller, this is a data frame, since other kinds are skipped
    // earlier. An empty payload passes as zero-filled.
    for (uint8_t b : p.payload)
        if (b != 0)
            return false;
    return true;
}

// Bytes a call moves for `payload` bytes in `frames` frames, the greeting included.
std::size_t callBytes(std::size_t payload, std::size_t frames = 1)
{
    // 20 + 32 + 4 = 56 bytes around each payload, which makes the handshake 2 * 56 + 16 + 32 =
    // 160. It is counted even once linked, so the estimate errs on the long side.
    constexpr std::size_t perFrame = codec::kHeaderSize + codec::kTagSize + codec::kCrcSize;
    constexpr std::size_t handshake = 2 * perFrame + codec::kHelloPayload + codec::kGreetingPayload;
    return payload + frames * perFrame + handshake;
}

} // namespace

Timeouts Timeouts::fromEnvironment()
{
    Timeouts t;
    t.connectMs = envMs("QUORVIL_CONNECT_TIMEOUT_MS", t.connectMs);
    t.ioMs = envMs("QUORVIL_IO_TIMEOUT_MS", t.ioMs);
    return t;
}

// Takes ownership of fd. The host nonce is drawn once per link, so the same password and terminal
// still give another key on the next link.
Link::Link(int fd, bool socket, int32_t baudRate, int32_t password, Timeouts timeouts)
    : fd_(fd),
      socket_(socket),
      baudRate_(baudRate),
      password_(password),
      timeouts_(timeouts),
      rx_(kRxCapacity)
{
    codec::randomFill(hostNonce_);
}

Link::~Link()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::unique_ptr<Link> Link::openTcp(uint32_t ipAddress, uint16_t port, int32_t password)
{
    const Timeouts t = Timeouts::fromEnvironment();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(ipAddress);
    int r;
    do {
        r = ::connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr);
    } while (r < 0 && errno == EINTR);
    if (r < 0 && errno != EINPROGRESS)
        return failOpen(fd, errno);
    if (r < 0) {
        if (!waitFor(fd, POLLOUT, Clock::now() + std::chrono::milliseconds(t.connectMs)))
            return failOpen(fd, errno);
        // A writable socket only means that the attempt has ended; SO_ERROR tells whether it
        // succeeded.
        int err = 0;
        socklen_t len = sizeof err;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) < 0)
            return failOpen(fd, errno);
        if (err != 0)
            return failOpen(fd, err);
    }
    // Small command frames go out at once instead of waiting for earlier data to be acknowledged.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return std::unique_ptr<Link>(new Link(fd, true, 0, password, t));
}

std::unique_ptr<Link> Link::openTty(const std::string &path, int32_t baudRate, int32_t password)
{
    speed_t speed;
    if (!speedFor(baudRate, speed))
        return failOpen(-1, EINVAL);
    const Timeouts t = Timeouts::fromEnvironment();
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    termios tio{};
    if (!::isatty(fd) || ::tcgetattr(fd, &tio) < 0)
        return failOpen(fd, errno);
    ::cfmakeraw(&tio);
    // CLOCAL ignores the modem control lines, so a cable without carrier detect works; CREAD turns
    // the receiver on.
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cc[VMIN] = 1; // with O_NONBLOCK: no data is EAGAIN, 0 is a hang-up
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, speed) < 0 || ::cfsetospeed(&tio, speed) < 0 || ::tcsetattr(fd, TCSANOW, &tio) < 0)
        return failOpen(fd, errno);
    ::tcflush(fd, TCIOFLUSH);
    return std::unique_ptr<Link>(new Link(fd, false, baudRate, password, t));
}

// Numbers every tagged host frame, data segments included; the hello takes none. Once the numbers
// run out, sends fail until a new link is opened.
bool Link::nextSeq(uint32_t &seq)
{
    // A number used twice would let a frame be replayed within the link.
    if (seq_ == UINT32_MAX)
        return false;
    seq = ++seq_;
    return true;
}

void Link::beginCall(std::size_t bytes)
{
    auto budget = std::chrono::milliseconds(timeouts_.ioMs);
    // A 12-byte command is estimated at 12 + 56 + 160 = 228 bytes, so 9600 baud adds 237 + 1 = 238
    // ms to ioMs. The widening to 64 bits comes before the multiplication, which large blocks
    // would overflow in 32.
    if (baudRate_ > 0) // 10 bits a byte on the line
        budget += std::chrono::milliseconds(static_cast<int64_t>(bytes) * 10 * 1000 / baudRate_ + 1);
    deadline_ = Clock::now() + budget;
}

bool Link::writeAll(const uint8_t *data, std::size_t length)
{
    while (length > 0) {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE that could end
        // the host process.
        const ssize_t n = socket_ ? ::send(fd_, data, length, MSG_NOSIGNAL) : ::write(fd_, data, length);
        if (n > 0) {
            data += n;
            length -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(fd_, POLLOUT, deadline_))
                return false;
            continue;
        }
        return false;
    }
    return true;
}

// Returns after one successful read, however short, and the caller parses again. It may move or
// overwrite the buffer, so spans from parseFrame() hold only until the next call.
bool Link::fill()
{
    if (rxStart_ == rxEnd_)
        rxStart_ = rxEnd_ = 0;
    // Data moves only when the end is reached: with rxStart_ at 200000 and rxEnd_ at 262144, 62144
    // bytes go to the front and 200000 become free.
    if (rxEnd_ == rx_.size()) {
        std::memmove(rx_.data(), rx_.data() + rxStart_, rxEnd_ - rxStart_);
        rxEnd_ -= rxStart_;
        rxStart_ = 0;
    }
    for (;;) {
        const ssize_t n = ::read(fd_, rx_.data() + rxEnd_, rx_.size() - rxEnd_);
        if (n > 0) {
            rxEnd_ += static_cast<std::size_t>(n);
            return true;
        }
        if (n == 0)
            return false; // peer closed
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        if (!waitFor(fd_, POLLIN, deadline_))
            return false;
    }
}

bool Link::readGreeting(codec::Greeting &greeting)
{
    int stale = 0;
    for (;;) {
        const std::span<const uint8_t> in(rx_.data() + rxStart_, rxEnd_ - rxStart_);
        const codec::Parsed p = codec::parseFrame(in);
        if (p.status == codec::ParseStatus::Ok) {
            rxStart_ += p.frameSize;
            if (p.header.kind == codec::Kind::Greeting)
                return codec::decodeGreeting(p.payload, greeting);
            if (p.header.kind == codec::Kind::Busy) {
                busy_ = true;
                return false;
            }
            if (++stale > kMaxStaleFrames)
                return false;
            continue;
        }
        if (p.status == codec::ParseStatus::Bad) {
            // The search starts at 1 so that the rejected front byte is not found again.
            rxStart_ += codec::findMagic(in, 1);
            continue;
        }
        if (!fill())
            return false;
    }
}

bool Link::ensureLinked(int32_t machine)
{
    if (linked_)
        return true;
    if (broken_)
        return false;
    // One attempt per link: a second hello would start another link on a serial line
    // while the greeting of the first may still be on its way.
    broken_ = true;
    codec::Header h;
    h.kind = codec::Kind::Hello;
    h.machine = machine;
    tx_.clear();
    codec::appendFrame(tx_, h, hostNonce_);
    codec::Greeting greeting;
    codec::Key passwordKey;
    // The order matters: the salt needed for the password key arrives in the greeting. Time spent
    // on the slow derivation counts against the deadline already running.
    if (!writeAll(tx_.data(), tx_.size()) || !readGreeting(greeting)
        || !codec::passwordKey(password_, greeting.salt, passwordKey))
        return false;
    key_ = codec::linkKey(passwordKey, greeting.nonce, hostNonce_);
    // Unlike a plain memset, this is not dropped by the optimizer as a store nobody reads.
    sodium_memzero(passwordKey.data(), passwordKey.size());
    broken_ = false;
    linked_ = true;
    return true;
}

// Gives the next frame of the current answer. After command 7, frames must carry exchange 7 and
// seq 0, 1, 2 and so on; a late frame of exchange 6 is skipped. The payload in out points into
// rx_, so it must be copied before the next call.
bool Link::nextFrame(int32_t machine, codec::Parsed &out)
{
    if (commandSeq_ == 0)
        return false; // nothing asked, nothing to wait for
    int stale = 0;
    for (;;) {
        const std::span<const uint8_t> in(rx_.data() + rxStart_, rxEnd_ - rxStart_);
        const codec::Parsed p = codec::parseFrame(in);
        if (p.status == codec::ParseStatus::Ok) {
            damaged_ = false;
            // Consumed before the checks, so a rejected frame is not met again. Its bytes stay in
            // place for the tag check below.
            rxStart_ += p.frameSize;
            const codec::Header &h = p.header;
            const bool fromTerminal = h.kind == codec::Kind::Reply || h.kind == codec::Kind::Data;
            if (!fromTerminal || h.exchange != commandSeq_ || h.machine != machine) {
                if (++stale > kMaxStaleFrames)
                    return false;
                continue;
            }
            // The frames of one answer come in order, none missing, none twice.
            if (h.seq != nextIndex_)
                return false;
            ++nextIndex_;
            // The first frame settles whether the whole answer is tagged or a refusal; a later
            // frame of the other sort fails the read.
            const Answer kind = (h.flags & codec::FlagTagged) ? Answer::Tagged : Answer::Refusal;
            if (answer_ == Answer::Unknown)
                answer_ = kind;
            if (kind != answer_)
                return false;
            if (kind == Answer::Tagged) {
                if (!codec::verifyTag(in.first(p.frameSize), p, key_, codec::Direction::TerminalToHost))
                    return false;
            } else if (!isRefusalFrame(p)) {
                return false;
            }
            out = p;
            return true;
        }
        if (p.status == codec::ParseStatus::Bad) {
            // Drop the damaged bytes so the next exchange can resynchronise. A damaged frame
            // fails the read once; what is left of it (a last byte that looked like the
            // start of a frame, say) is skipped without failing the next read as well.
            rxStart_ += codec::findMagic(in, 1);
            if (damaged_)
                continue;
            damaged_ = true;
            return false;
        }
        if (!fill())
            return false;
    }
}

bool Link::sendFrames() { return writeAll(tx_.data(), tx_.size()); }

bool Link::sendCommand(int32_t machine, const codec::Command &command)
{
    beginCall(callBytes(codec::kCommandPayload));
    codec::Header h;
    h.kind = codec::Kind::Command;
    h.machine = machine;
    if (!ensureLinked(machine) || !nextSeq(h.seq))
        return false;
    // From here on, leftovers of the previous answer no longer match and are skipped. Data frames
    // sent afterwards take new numbers but leave this one alone, so the answer stays tied to the
    // command.
    commandSeq_ = h.seq;
    nextIndex_ = 0;
    answer_ = Answer::Unknown;
    const auto payload = codec::encodeCommand(command);
    tx_.clear();
    codec::appendTaggedFrame(tx_, h, payload, key_, codec::Direction::HostToTerminal);
    return sendFrames();
}

// Sends one plain frame, or an Ex block split into segments. All frames are built before the first
// byte is written, so running out of sequence numbers sends none of them.
bool Link::sendData(int32_t machine, const uint8_t *data, std::size_t length, bool ex)
{
    if (!ex && length > codec::kMaxPayload)
        return false;
    beginCall(callBytes(length, length / codec::kMaxPayload + 1));
    if (!ensureLinked(machine))
        return false;
    tx_.clear();
    std::size_t off = 0;
    // Runs at least once, so an empty block still sends one frame. An Ex block of 150000 bytes
    // becomes 65536, 65536 and 18928, the last one marked FlagLast.
    do {
        const std::size_t n = std::min(length - off, codec::kMaxPayload);
        codec::Header h;
        h.kind = codec::Kind::Data;
        h.machine = machine;
        if (!nextSeq(h.seq))
            return false;
        if (ex)
            h.flags = static_cast<uint8_t>(codec::FlagEx | (off + n == length ? codec::FlagLast : 0));
        codec::appendTaggedFrame(tx_, h, std::span<const uint8_t>(data ? data + off : nullptr, n), key_,
                                 codec::Direction::HostToTerminal);
        off += n;
    } while (off < length);
    return sendFrames();
}

bool Link::sendPowerOn(int32_t machine)
{
    beginCall(callBytes(0));
    codec::Header h;
    h.kind = codec::Kind::PowerOn;
    // The frame itself is addressed to 0; the caller's machine number serves only the hello, if
    // the link is not up yet.
    h.machine = 0;
    if (!ensureLinked(machine) || !nextSeq(h.seq))
        return false;
    tx_.clear();
    codec::appendTaggedFrame(tx_, h, {}, key_, codec::Direction::HostToTerminal);
    return sendFrames();
}

// A frame of another kind is consumed all the same, so reads must follow the order in which the
// answer sends its parts.
bool Link::readReply(int32_t machine, codec::Reply &reply)
{
    beginCall(callBytes(codec::kReplyPayload));
    codec::Parsed p;
    if (!nextFrame(machine, p) || p.header.kind != codec::Kind::Reply)
        return false;
    return codec::decodeReply(p.payload, reply);
}

// The frame must hold exactly length bytes. A refusal's zero-filled block also returns true, so
// the caller learns of it from the reply's status.
bool Link::readData(int32_t machine, uint8_t *buffer, std::size_t length)
{
    beginCall(callBytes(length));
    codec::Parsed p;
    if (!nextFrame(machine, p) || p.header.kind != codec::Kind::Data || (p.header.flags & codec::FlagEx)
        || p.payload.size() != length)
        return false;
    if (length)
        std::memcpy(buffer, p.payload.data(), length);
    return true;
}

bool Link::readDataEx(int32_t machine, uint8_t *buffer, std::size_t length)
{
    beginCall(callBytes(length, length / codec::kMaxPayload + 1));
    std::size_t got = 0;
    for (;;) {
        codec::Parsed p;
        if (!nextFrame(machine, p) || p.header.kind != codec::Kind::Data || !(p.header.flags & codec::FlagEx))
            return false;
        const std::size_t n = p.payload.size();
        const bool last = (p.header.flags & codec::FlagLast) != 0;
        // got never exceeds length, so the subtraction cannot wrap. An empty segment is accepted
        // only as the last, which is how a block of length 0 arrives.
        if (n > length - got || (!last && n == 0))
            return false;
        if (n)
            std::memcpy(buffer + got, p.payload.data(), n);
        got += n;
        // A block that ends early fails, though the segments before it are already in the buffer.
        if (last)
            return got == length;
        if (got == length)
            return false; // the segment that completes the block must be marked last
    }
}

} // namespace quorvil
