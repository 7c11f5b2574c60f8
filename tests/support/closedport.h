#ifndef TESTS_SUPPORT_CLOSEDPORT_H
#define TESTS_SUPPORT_CLOSEDPORT_H
// A loopback port where nothing answers, for "terminal unreachable" cases. The port is
// bound and never listened on, and stays bound for the whole test process: a port merely
// freed could be taken at once by a simulator of a test running in parallel.
#include <arpa/inet.h>
#include <cstdint>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace testsupport {

inline uint16_t closedPort()
{
    static std::vector<int> held;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0)
        std::abort();
    held.push_back(fd);
    return ntohs(a.sin_port);
}

} // namespace testsupport

#endif
