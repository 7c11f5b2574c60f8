#pragma once
// A TCP connection to a simulated terminal from another "computer" that says nothing after
// the terminal's greeting: while it is open it holds the terminal's one network link.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdint>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

class LinkHolder {
public:
    explicit LinkHolder(uint16_t port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd_, reinterpret_cast<const sockaddr *>(&addr), sizeof addr), 0);
        // The greeting has come: the terminal has taken this connection as its link.
        pollfd p{fd_, POLLIN, 0};
        EXPECT_EQ(::poll(&p, 1, 5000), 1);
    }
    ~LinkHolder() { ::close(fd_); }
    LinkHolder(const LinkHolder &) = delete;
    LinkHolder &operator=(const LinkHolder &) = delete;

    // Until the terminal closes it (at most ten seconds); false if it never does.
    bool closedByTerminal() const
    {
        char buffer[256];
        for (int i = 0; i < 100; ++i) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 100) == 1 && ::recv(fd_, buffer, sizeof buffer, 0) <= 0)
                return true;
        }
        return false;
    }

private:
    int fd_ = -1;
};

} // namespace testsupport
