/*
 * Plays the terminal's end of a link by hand on an ephemeral loopback port. A test passes port()
 * to the host, calls accept() to take the connection and send the greeting, then readFrame() to
 * collect what the host sends. The hello never reaches the test: readFrame() consumes it and mixes
 * its nonce with the password key and this side's nonce into the link key that answer() tags with.
 * So accept() comes first, then a readFrame() that meets the hello, then tagged answers. answer()
 * only builds bytes; send() puts them on the wire.
 */
#ifndef TESTS_QUORVIL_PEER_H
#define TESTS_QUORVIL_PEER_H
// A scripted terminal on a raw loopback socket, for the frames the simulator
// would never send. It greets on accept and takes the host's hello as a terminal
// does, so its answers can be tagged for the link.
#include "quorvil_codec/codec.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

struct ReceivedFrame {
    quorvil::codec::Header header;
    std::vector<uint8_t> payload;
    std::vector<uint8_t> bytes;
};

// One salt for every scripted peer: the slow key is derived once per test process.
inline const quorvil::codec::Salt kPeerSalt = {7, 7, 7, 7, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

class RawPeer {
public:
    explicit RawPeer(int32_t password = 0)
    {
        quorvil::codec::passwordKey(password, kPeerSalt, passwordKey_);
        listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listenFd_, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(listenFd_, 4);
        // The bind left the port at 0, so the kernel chose a free one; getsockname reads it back
        // for port().
        socklen_t len = sizeof a;
        ::getsockname(listenFd_, reinterpret_cast<sockaddr *>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~RawPeer()
    {
        closeClient();
        ::close(listenFd_);
    }
    uint16_t port() const { return port_; }
    bool accept(int timeoutMs = 2000)
    {
        pollfd p{listenFd_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return false;
        fd_ = ::accept(listenFd_, nullptr, nullptr);
        if (fd_ < 0)
            return false;
        // A new nonce for each connection gives each its own link key, even though password and
        // salt stay the same.
        quorvil::codec::randomFill(nonce_);
        quorvil::codec::Header h;
        h.kind = quorvil::codec::Kind::Greeting;
        h.machine = 1;
        std::vector<uint8_t> greeting;
        quorvil::codec::appendFrame(greeting, h, quorvil::codec::encodeGreeting({nonce_, kPeerSalt}));
        send(greeting);
        return true;
    }
    // The link key once the host's hello has been read (readFrame takes it in passing).
    const quorvil::codec::Key &key() const { return linkKey_; }
    bool linked() const { return linked_; }
    // A frame of this link's answer to `cmd`: tagged unless `tagged` is false.
    std::vector<uint8_t> answer(const ReceivedFrame &cmd, quorvil::codec::Kind kind, uint8_t flags,
                                const std::vector<uint8_t> &payload, uint32_t index = 0, bool tagged = true,
                                uint32_t exchangeDelta = 0) const
    {
        using namespace quorvil::codec;
        Header h;
        h.kind = kind;
        h.flags = flags;
        h.machine = cmd.header.machine;
        // An answer names its command by the command's seq. For seq 9, exchangeDelta 0 gives
        // exchange 9, while 1 gives 8, as if answering the command before.
        h.exchange = cmd.header.seq - exchangeDelta;
        h.seq = index;
        std::vector<uint8_t> out;
        if (tagged)
            appendTaggedFrame(out, h, payload, linkKey_, Direction::TerminalToHost);
        else
            appendFrame(out, h, payload);
        return out;
    }
    void closeClient()
    {
        if (fd_ >= 0)
            ::close(fd_);
        // With -1 here a second call, such as the one from the destructor, closes nothing.
        fd_ = -1;
    }
    // Bytes that arrive within the time-out, without waiting for a whole frame.
    bool anyBytes(int timeoutMs)
    {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, timeoutMs) > 0 && (p.revents & POLLIN);
    }
    std::optional<ReceivedFrame> readFrame(int timeoutMs = 2000)
    {
        using namespace quorvil::codec;
        for (;;) {
            // The buffer is parsed before any wait, because one read can bring several frames;
            // polling first could time out with a whole frame already in hand.
            const Parsed p = parseFrame(buf_);
            if (p.status == ParseStatus::Ok && p.header.kind == Kind::Hello) {
                Nonce host;
                std::copy(p.payload.begin(), p.payload.end(), host.begin());
                linkKey_ = linkKey(passwordKey_, nonce_, host);
                linked_ = true;
                buf_.erase(buf_.begin(), buf_.begin() + static_cast<long>(p.frameSize));
                continue;
            }
            if (p.status == ParseStatus::Ok) {
                // The raw bytes are copied before the erase drops them from buf_; anything after
                // frameSize stays for the next call.
                ReceivedFrame f{p.header,
                                {p.payload.begin(), p.payload.end()},
                                {buf_.begin(), buf_.begin() + static_cast<long>(p.frameSize)}};
                buf_.erase(buf_.begin(), buf_.begin() + static_cast<long>(p.frameSize));
                return f;
            }
            // The refused bytes stay in buf_, so later calls stop here too.
            if (p.status == ParseStatus::Bad)
                return std::nullopt;
            // The time-out covers one wait, not the call: a frame arriving in pieces starts it
            // afresh with each piece.
            pollfd pf{fd_, POLLIN, 0};
            if (::poll(&pf, 1, timeoutMs) <= 0)
                return std::nullopt;
            uint8_t tmp[65536];
            const ssize_t n = ::read(fd_, tmp, sizeof tmp);
            if (n <= 0)
                return std::nullopt;
            buf_.insert(buf_.end(), tmp, tmp + n);
        }
    }
    void send(const std::vector<uint8_t> &bytes)
    {
        std::size_t off = 0;
        while (off < bytes.size()) {
            // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to
            // a closed connection into an error instead of a SIGPIPE that would end the test
            // process.
            const ssize_t n = ::send(fd_, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            off += static_cast<std::size_t>(n);
        }
    }

private:
    int listenFd_ = -1;
    int fd_ = -1;
    quorvil::codec::Key passwordKey_{};
    quorvil::codec::Nonce nonce_{};
    quorvil::codec::Key linkKey_{};
    bool linked_ = false;
    uint16_t port_ = 0;
    std::vector<uint8_t> buf_;
};

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const std::string &value)
        : name_(name)
    {
        // The old value is copied into a string because setenv may invalidate the pointer from
        // getenv.
        if (const char *old = std::getenv(name))
            old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (old_)
            ::setenv(name_.c_str(), old_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }

private:
    std::string name_;
    // Empty means the variable was unset before, which the destructor restores differently from a
    // variable set to an empty string.
    std::optional<std::string> old_;
};

#endif
