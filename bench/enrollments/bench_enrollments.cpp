// Every enrollment of a terminal holding 30,000 (10,000 users, each with a template, a
// password and a card): ReadAllUserID, then GetAllUserID and one GetEnrollData each, over
// loopback. Timed against a floor measured in the same run: the same frames exchanged by
// plain code on a socket with the link codec (handshake, tags checked both ways), each
// template turned into the caller form as well. The terminal's templates are all in its
// own format, full (1,420 bytes) unless FORMAT is "short" (512).
// Usage: bench_enrollments [USERS] [ROUNDS] [FORMAT]
#include "quorvil_codec/codec.h"
#include "simulator/simulator.h"
#include "vordek/enrollment.h"
#include "vordek/vordek.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

namespace sim = talvor::sim;
namespace codec = quorvil::codec;
using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Through the control, as a host does. Returns the enrollments read, -1 on a failure.
long viaVordek(uint16_t port)
{
    vordek::VORDEK control;
    control.SetIPAddress(QStringLiteral("127.0.0.1"), port, 0);
    if (!control.OpenCommPort(1) || !control.ReadAllUserID(1))
        return -1;
    // One array variant serves all the reads, so the loop does not allocate a new one for each
    // enrollment.
    automation::Variant data(automation::IntArray{0, std::vector<int32_t>(356)});
    long n = 0;
    int32_t enroll = 0, eMachine = 0, backup = 0, privilege = 0, enable = 0, password = 0;
    // A false result ends the loop whether the list is finished or the call failed. The caller
    // therefore has to compare the count with the expected one.
    while (control.GetAllUserID(1, enroll, eMachine, backup, privilege, enable)) {
        if (!control.GetEnrollData(1, enroll, eMachine, backup, privilege, data, password))
            return -1;
        ++n;
    }
    control.CloseCommPort();
    return n;
}

// The plainest host that speaks the protocol: one socket, one receive buffer.
class PlainLink {
public:
    // Connects and shakes hands: the terminal's greeting comes first, then our hello with a nonce,
    // then the link key from both nonces. command() and reply() need that key, so they may be used
    // only after this returned true.
    bool open(uint16_t port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        // Sends the small command frames at once; otherwise Nagle's algorithm could hold them back
        // and the floor would measure waiting.
        const int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (::connect(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)
            return false;
        codec::Parsed g;
        // Read with next() and not answer(): there is no key yet to check a tag with.
        if (!next(g) || g.header.kind != codec::Kind::Greeting)
            return false;
        codec::Greeting greeting;
        if (!codec::decodeGreeting(g.payload, greeting))
            return false;
        codec::Nonce nonce;
        codec::randomFill(nonce);
        codec::Header h;
        h.kind = codec::Kind::Hello;
        h.machine = 1;
        tx_.clear();
        // The hello goes out without a tag for the same reason, the key being derived only
        // afterwards.
        codec::appendFrame(tx_, h, nonce);
        codec::Key passwordKey;
        if (!send() || !codec::passwordKey(0, greeting.salt, passwordKey))
            return false;
        key_ = codec::linkKey(passwordKey, greeting.nonce, nonce);
        return true;
    }
    ~PlainLink()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // Numbers and sends one tagged command. Its whole answer must be read before the next command,
    // because answer() accepts only frames that carry the latest number.
    bool command(int32_t code, int32_t p1, int32_t p2)
    {
        codec::Header h;
        h.kind = codec::Kind::Command;
        h.machine = 1;
        h.seq = ++seq_;
        tx_.clear();
        codec::appendTaggedFrame(tx_, h, codec::encodeCommand({code, p1, p2}), key_, codec::Direction::HostToTerminal);
        return send();
    }
    bool reply(codec::Reply &r)
    {
        codec::Parsed p;
        return answer(p, codec::Kind::Reply) && codec::decodeReply(p.payload, r);
    }
    // A plain or Ex block of exactly `n` bytes into `out`.
    bool block(uint8_t *out, std::size_t n)
    {
        std::size_t got = 0;
        for (;;) {
            codec::Parsed p;
            // The size is checked before copying, so out is never written past n. got never
            // exceeds n, which keeps the unsigned subtraction from wrapping.
            if (!answer(p, codec::Kind::Data) || p.payload.size() > n - got)
                return false;
            std::copy(p.payload.begin(), p.payload.end(), out + got);
            got += p.payload.size();
            // A frame without FlagEx is the whole block; with it, frames follow until one has
            // FlagLast. Either way the bytes must add up to exactly n.
            if (!(p.header.flags & codec::FlagEx) || (p.header.flags & codec::FlagLast))
                return got == n;
        }
    }

private:
    bool send()
    {
        // The socket may take only part of the bytes, so the loop sends the rest. MSG_NOSIGNAL
        // turns a closed peer into an error return instead of a SIGPIPE that ends the process.
        for (std::size_t off = 0; off < tx_.size();) {
            const ssize_t w = ::send(fd_, tx_.data() + off, tx_.size() - off, MSG_NOSIGNAL);
            if (w <= 0)
                return false;
            off += std::size_t(w);
        }
        return true;
    }
    // The next frame of the current answer, its tag checked.
    bool answer(codec::Parsed &p, codec::Kind kind)
    {
        // The exchange number ties the frame to the latest command. The tag is then checked over
        // frame_, which next() has just set.
        if (!next(p) || p.header.kind != kind || p.header.exchange != seq_)
            return false;
        return codec::verifyTag(frame_, p, key_, codec::Direction::TerminalToHost);
    }
    // Gives the next whole frame, from bytes already received if they suffice, else after further
    // recv calls. False means a malformed frame, a closed connection or a socket error.
    bool next(codec::Parsed &out)
    {
        for (;;) {
            const std::span<const uint8_t> in(rx_.data() + start_, end_ - start_);
            const codec::Parsed p = codec::parseFrame(in);
            if (p.status == codec::ParseStatus::Ok) {
                frame_ = in.first(p.frameSize);
                start_ += p.frameSize;
                out = p;
                return true;
            }
            if (p.status == codec::ParseStatus::Bad)
                return false;
            // Moves the unread rest to the front so that the remainder of the buffer is free for
            // recv. It overwrites earlier frames, so a view of one must not be used after another
            // call.
            if (start_ > 0) {
                std::copy(rx_.begin() + std::ptrdiff_t(start_), rx_.begin() + std::ptrdiff_t(end_), rx_.begin());
                end_ -= start_;
                start_ = 0;
            }
            const ssize_t n = ::recv(fd_, rx_.data() + end_, rx_.size() - end_, 0);
            if (n <= 0)
                return false;
            end_ += std::size_t(n);
        }
    }

    int fd_ = -1;
    codec::Key key_{};
    uint32_t seq_ = 0;
    std::vector<uint8_t> tx_;
    std::vector<uint8_t> rx_ = std::vector<uint8_t>(2 * codec::kMaxFrameSize);
    // The unread bytes lie from start_ up to, but not including, end_.
    std::size_t start_ = 0, end_ = 0;
    // The frame next() returned last, as a view into rx_ and not a copy.
    std::span<const uint8_t> frame_;
};

// The floor: the same commands and frames, records and templates straight into buffers.
long floorRun(uint16_t port)
{
    PlainLink link;
    codec::Reply r;
    // With both parameters 0 the command yields the number of records in r.value, which sizes the
    // list.
    if (!link.open(port) || !link.command(274, 0, 0) || !link.reply(r) || r.status != 1)
        return -1;
    const int32_t total = r.value;
    std::vector<uint8_t> list(std::size_t(total) * 8);
    for (int32_t received = 0, i = 0; received < total; ++i) {
        // Asks for 500 records at a time, counted from 1: page 0 starts at 1, page 1 at 501. The
        // reply gives the page's record count, which must be positive, or the loop would not
        // advance, and no more than is still due, or block() would write past the list.
        if (!link.command(274, 500 * i + 1, 500) || !link.reply(r) || r.value <= 0 || r.value > total - received
            || !link.block(list.data() + std::size_t(received) * 8, std::size_t(r.value) * 8))
            return -1;
        received += r.value;
    }
    vordek::EnrollBytes t{};
    std::vector<int32_t> words(355);
    long n = 0;
    for (int32_t i = 0; i < total; ++i) {
        // A record is 8 bytes; the number is in the first four and the backup number in byte 5.
        const uint8_t *rec = list.data() + std::size_t(i) * 8;
        const int32_t enroll = int32_t(codec::getU32(rec));
        const int32_t backup = rec[5];
        if (backup <= 9) {
            if (!link.command(257, 1, vordek::enrollmentKey(backup, enroll)) || !link.reply(r) || r.status == 0)
                return -1;
            // Bits 8 to 15 of the reply value tell the format: 0x1234 would give 0x12. The length
            // has to be known before reading, since block() accepts only the exact size.
            const bool isShort = (uint32_t(r.value) >> 8 & 0xFF) == vordek::kShortReadTag;
            if (!link.block(t.data(), isShort ? vordek::kShortTemplateSize : vordek::kEnrollDataSize))
                return -1;
            // t is reused, so without this the tail would still hold bytes of the template before.
            if (isShort)
                std::fill(t.begin() + vordek::kShortTemplateSize, t.end(), uint8_t(0));
            vordek::scrambleEnrollData(t);
            // 355 words of 4 bytes are the 1,420 bytes of a full template.
            for (std::size_t w = 0; w < words.size(); ++w)
                words[w] = int32_t(codec::getU32(t.data() + 4 * w));
        } else {
            // Numbers above 9 have 4 bytes of data; 10 is asked for with 2, any other with 3. The
            // bytes are read to complete the exchange and then dropped.
            uint8_t b[4];
            if (!link.command(257, backup == 10 ? 2 : 3, enroll) || !link.reply(r) || r.status == 0
                || !link.block(b, 4))
                return -1;
        }
        ++n;
    }
    return n;
}

} // namespace

int main(int argc, char **argv)
{
    const uint32_t users = argc > 1 ? uint32_t(std::strtoul(argv[1], nullptr, 10)) : 10000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const bool shortFormat = argc > 3 && std::strcmp(argv[3], "short") == 0;
    sim::Config config;
    config.state.enrollWriteFormat = shortFormat ? sim::kWriteShort : sim::kWriteFull;
    // The users must be in the state before config is moved into the simulator; config is not to
    // be used after that.
    sim::generateUsers(config.state, users);
    sim::Simulator terminal(std::move(config));
    QString error;
    if (!terminal.start(&error)) {
        std::fprintf(stderr, "bench_enrollments: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    // The expected count comes from the terminal's own state. A run that reads any other number is
    // no valid timing and ends the bench.
    const long want = long(sim::enrollmentCount(terminal.snapshot().state));
    // Warm up both (the password key is derived once per process and cached).
    if (viaVordek(terminal.port()) != want || floorRun(terminal.port()) != want) {
        std::fprintf(stderr, "bench_enrollments: a run did not read all %ld enrollments\n", want);
        return 1;
    }
    std::vector<double> control, floor;
    for (int i = 0; i < rounds; ++i) {
        // Each timed run opens its own connection, so the handshake counts on both sides.
        auto t0 = Clock::now();
        if (viaVordek(terminal.port()) != want)
            return 1;
        control.push_back(seconds(t0));
        t0 = Clock::now();
        if (floorRun(terminal.port()) != want)
            return 1;
        floor.push_back(seconds(t0));
    }
    std::sort(control.begin(), control.end());
    std::sort(floor.begin(), floor.end());
    // The middle of the sorted times: index 2 of 5 rounds. With an even number it is the upper of
    // the two middle ones, so 4 rounds also give index 2.
    const double c = control[control.size() / 2], f = floor[floor.size() / 2];
    std::printf("enrollments: %ld, %s templates, rounds: %d (medians)\n", want, shortFormat ? "short" : "full", rounds);
    std::printf("VORDEK:  %.3f s (%.1f us per enrollment)\n", c, c * 1e6 / double(want));
    std::printf("floor:   %.3f s (%.1f us per enrollment)\n", f, f * 1e6 / double(want));
    std::printf("ratio:   %.3f\n", c / f);
    return 0;
}
