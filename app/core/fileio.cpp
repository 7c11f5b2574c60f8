#include "talvor/fileio.h"

#include <cerrno>

#include <unistd.h>

namespace talvor {

bool readAll(int fd, void *buffer, std::size_t size)
{
    auto *p = static_cast<unsigned char *>(buffer);
    while (size > 0) {
        const ssize_t n = ::read(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = EIO;
        if (n <= 0)
            return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

bool writeAll(int fd, const void *data, std::size_t size)
{
    const auto *p = static_cast<const unsigned char *>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes nothing would otherwise be retried for ever.
        if (n == 0)
            errno = ENOSPC;
        if (n <= 0)
            return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

bool linkIntoPlace(const QByteArray &from, const QByteArray &to, int *error)
{
    const int rc = ::link(from.constData(), to.constData());
    const int err = errno;
    ::unlink(from.constData());
    if (rc != 0 && err != EEXIST) {
        if (error)
            *error = err;
        return false;
    }
    return true;
}

} // namespace talvor
