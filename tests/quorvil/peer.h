#ifndef TESTS_QUORVIL_PEER_H
#define TESTS_QUORVIL_PEER_H
// A scripted terminal on a raw loopback socket, for the frames the simulator
// would never send.
#include "quorvil_codec/codec.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

struct ReceivedFrame {
    quorvil::codec::Header header;
    std::vector<uint8_t> payload;
    std::vector<uint8_t> bytes;
};

class RawPeer {
public:
    RawPeer()
    {
        listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listenFd_, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(listenFd_, 4);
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
        return fd_ >= 0;
    }
    void closeClient()
    {
        if (fd_ >= 0)
            ::close(fd_);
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
            const Parsed p = parseFrame(buf_);
            if (p.status == ParseStatus::Ok) {
                ReceivedFrame f{p.header,
                                {p.payload.begin(), p.payload.end()},
                                {buf_.begin(), buf_.begin() + static_cast<long>(p.frameSize)}};
                buf_.erase(buf_.begin(), buf_.begin() + static_cast<long>(p.frameSize));
                return f;
            }
            if (p.status == ParseStatus::Bad)
                return std::nullopt;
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
            const ssize_t n = ::send(fd_, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            off += static_cast<std::size_t>(n);
        }
    }

private:
    int listenFd_ = -1;
    int fd_ = -1;
    uint16_t port_ = 0;
    std::vector<uint8_t> buf_;
};

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const std::string &value)
        : name_(name)
    {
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
    std::optional<std::string> old_;
};

#endif
