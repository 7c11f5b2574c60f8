#ifndef TESTS_QUORVIL_PROXY_H
#define TESTS_QUORVIL_PROXY_H
// A man in the middle on loopback: forwards one connection frame by frame, lets a
// test rewrite, hold back, repeat or drop frames either way, and records what the
// host sent. Also a raw client that plays recorded host bytes to a terminal.
#include "quorvil_codec/codec.h"

#include <arpa/inet.h>
#include <atomic>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using Frames = std::vector<std::vector<uint8_t>>;

inline int connectLoopback(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

inline bool sendAllBytes(int fd, const std::vector<uint8_t> &bytes)
{
    std::size_t off = 0;
    while (off < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        off += static_cast<std::size_t>(n);
    }
    return true;
}

// Cuts a byte stream into whole frames; bytes the codec refuses pass on one by one.
class FrameCutter {
public:
    void feed(const uint8_t *p, std::size_t n) { buf_.insert(buf_.end(), p, p + n); }
    std::optional<std::vector<uint8_t>> next()
    {
        const auto parsed = quorvil::codec::parseFrame(buf_);
        std::size_t take = 0;
        if (parsed.status == quorvil::codec::ParseStatus::Ok)
            take = parsed.frameSize;
        else if (parsed.status == quorvil::codec::ParseStatus::Bad)
            take = 1;
        if (take == 0)
            return std::nullopt;
        std::vector<uint8_t> f(buf_.begin(), buf_.begin() + static_cast<long>(take));
        buf_.erase(buf_.begin(), buf_.begin() + static_cast<long>(take));
        return f;
    }

private:
    std::vector<uint8_t> buf_;
};

class Proxy {
public:
    // Called for every frame; appends what goes on in its place (nothing drops it).
    using Hook = std::function<void(bool toTerminal, const std::vector<uint8_t> &frame, Frames &out)>;

    explicit Proxy(uint16_t upstream, Hook hook = {})
        : upstream_(upstream),
          hook_(std::move(hook))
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
        thread_ = std::thread([this] { run(); });
    }
    ~Proxy()
    {
        stop_ = true;
        thread_.join();
        ::close(listenFd_);
    }
    uint16_t port() const { return port_; }
    // Every byte the host sent, as it sent them.
    std::vector<uint8_t> fromHost() const
    {
        std::lock_guard lock(mutex_);
        return fromHost_;
    }
    // True once the host's side has closed and everything it sent is recorded.
    bool hostClosed() const { return hostClosed_; }

private:
    bool pollOne(int fd, int ms)
    {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, ms) > 0;
    }
    void run()
    {
        while (!stop_ && !pollOne(listenFd_, 50)) {}
        if (stop_)
            return;
        const int host = ::accept(listenFd_, nullptr, nullptr);
        const int terminal = connectLoopback(upstream_);
        FrameCutter cut[2];
        while (!stop_ && host >= 0 && terminal >= 0) {
            pollfd p[2] = {{host, POLLIN, 0}, {terminal, POLLIN, 0}};
            if (::poll(p, 2, 50) <= 0)
                continue;
            bool closed = false;
            for (int side = 0; side < 2; ++side) {
                if (!(p[side].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                uint8_t tmp[65536];
                const ssize_t n = ::read(p[side].fd, tmp, sizeof tmp);
                if (n <= 0) {
                    closed = true;
                    continue;
                }
                const bool toTerminal = side == 0;
                if (toTerminal) {
                    std::lock_guard lock(mutex_);
                    fromHost_.insert(fromHost_.end(), tmp, tmp + n);
                }
                cut[side].feed(tmp, static_cast<std::size_t>(n));
                while (auto f = cut[side].next()) {
                    Frames out;
                    if (hook_)
                        hook_(toTerminal, *f, out);
                    else
                        out.push_back(*f);
                    for (const auto &o : out)
                        sendAllBytes(toTerminal ? terminal : host, o);
                }
            }
            if (closed)
                break;
        }
        hostClosed_ = true;
        if (host >= 0)
            ::close(host);
        if (terminal >= 0)
            ::close(terminal);
    }

    uint16_t upstream_;
    Hook hook_;
    int listenFd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> hostClosed_{false};
    mutable std::mutex mutex_;
    std::vector<uint8_t> fromHost_;
    std::thread thread_;
};

// Reads whole frames from a connected socket until none comes within `quietMs`.
inline Frames readFramesUntilQuiet(int fd, int quietMs)
{
    FrameCutter cut;
    Frames frames;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, quietMs) <= 0)
            return frames;
        uint8_t tmp[65536];
        const ssize_t n = ::read(fd, tmp, sizeof tmp);
        if (n <= 0)
            return frames;
        cut.feed(tmp, static_cast<std::size_t>(n));
        while (auto f = cut.next())
            frames.push_back(std::move(*f));
    }
}

// The frame with its checksum made right again, as a forger without the key would.
inline void refreshCrc(std::vector<uint8_t> &f)
{
    quorvil::codec::putU32(
        f.data() + f.size() - quorvil::codec::kCrcSize,
        quorvil::codec::crc32(std::span<const uint8_t>(f.data(), f.size() - quorvil::codec::kCrcSize)));
}

#endif
