#pragma once
// The POSIX file steps of the core: whole reads and writes that survive signals, the
// transfer's append with nothing half written left behind, cutting an append back,
// flushing to stable storage, and putting a finished file in place without replacing one.
#include "talvor/result.h"

#include <QByteArray>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <unistd.h>
#include <utility>

namespace talvor {

// Closes the descriptor it holds when it goes out of scope, whichever way the call ends.
// release() hands it over to a caller whose close must be checked (delayed write errors).
class Fd {
public:
    explicit Fd(int fd = -1)
        : fd_(fd)
    {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// Files of the data directory that only the operator may read: the database, the backups.
inline constexpr unsigned privateFileMode = 0600;

// Calls `call` again for as long as it fails with EINTR: a signal is no failure of a step.
template <typename Call>
auto retryInterrupted(Call call)
{
    auto rc = call();
    while (rc == -1 && errno == EINTR)
        rc = call();
    return rc;
}

// The building blocks keep the system calls' shape for the steps made of them: all `size`
// bytes or false with errno set (a read that meets the end of the file sets EIO, a write
// that makes no progress ENOSPC). The At forms work at `offset` and leave the file position.
[[nodiscard]] bool readAll(int fd, void *buffer, std::size_t size);
[[nodiscard]] bool writeAll(int fd, const void *data, std::size_t size);
[[nodiscard]] bool readAllAt(int fd, void *buffer, std::size_t size, int64_t offset);
[[nodiscard]] bool writeAllAt(int fd, const void *data, std::size_t size, int64_t offset);

// A file appended to line by line: looked at once, then its length kept by adding what was
// written, so a line costs its open, write and close and nothing more.
struct AppendTarget {
    QByteArray nativePath;
    int64_t length = -1; // -1: not a regular file, which has no length to return to
    unsigned createMode = 0666;
    bool noFollow = false; // a symbolic link at the name is refused, never written through
};
// The one look: the file's length now, 0 when it does not exist yet (the first append makes
// it), -1 when it is not a regular file; with noFollow a symbolic link is an error.
[[nodiscard]] Result<int64_t> appendLength(const QByteArray &nativePath, bool noFollow);
// Appends bytes by opening, writing all of them and closing, and adds them to the length.
// On failure the file is looked at and cut back to the length it had when it grew past it.
[[nodiscard]] Result<> appendKnown(AppendTarget &target, const char *data, std::size_t size);
// Cuts a file back to `length` bytes when it is longer; a shorter one is left as it is (it
// was emptied or replaced meanwhile), and so is a missing one. A length of -1 cuts nothing;
// with noFollow a symbolic link at the name is not followed.
[[nodiscard]] Result<> cutBackTo(const QByteArray &nativePath, int64_t length, bool noFollow = false);
// Flushes the file, and the directory entry that names it, to stable storage.
[[nodiscard]] Result<> syncFile(const QByteArray &nativePath);

// Links `from` in at `to` and removes `from`. A file already at `to` is kept and counts as
// success: whoever made it first wins. A failure carries link()'s errno; callers that
// name what they were putting in place make their own sentence of it.
[[nodiscard]] Result<> linkIntoPlace(const QByteArray &from, const QByteArray &to);

} // namespace talvor
