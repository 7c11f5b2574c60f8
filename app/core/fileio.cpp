#include "talvor/fileio.h"

#include "talvor/systemerror.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talvor {

namespace {

// The one loop for whole buffers: `step(at, left)` moves up to `left` bytes at `at` bytes
// into the buffer and returns what the system call returned.
template <typename Step>
bool moveAll(std::size_t size, int noProgress, Step step)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = retryInterrupted([&] { return step(done, size - done); });
        // A call that moves nothing would otherwise be retried for ever.
        if (n == 0)
            errno = noProgress;
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

QString pathText(const QByteArray &nativePath) { return QFile::decodeName(nativePath); }

Failure appendFailure(const QByteArray &nativePath, int error)
{
    return Failure(QStringLiteral("%1 dosyasına yazılamadı: %2").arg(pathText(nativePath), systemErrorText(error)),
                   error);
}

// A failed append whose bytes could not be cut back out: the file keeps part of them.
Failure notCutBack(Failure failure, const Result<> &cut)
{
    if (!cut)
        failure.error.message += QStringLiteral("; ") + cut.error().message;
    return failure;
}

Failure cutFailure(const QByteArray &nativePath, int error)
{
    return Failure(QStringLiteral("yazılan kısım %1 dosyasından geri alınamadı: %2")
                       .arg(pathText(nativePath), systemErrorText(error)),
                   error);
}

Result<> cutOpenFile(int fd, const QByteArray &nativePath, off_t length)
{
    if (retryInterrupted([&] { return ::ftruncate(fd, length); }) == 0)
        return Ok;
    return cutFailure(nativePath, errno);
}

} // namespace

bool readAll(int fd, void *buffer, std::size_t size)
{
    auto *p = static_cast<unsigned char *>(buffer);
    return moveAll(size, EIO, [&](std::size_t at, std::size_t left) { return ::read(fd, p + at, left); });
}

bool writeAll(int fd, const void *data, std::size_t size)
{
    const auto *p = static_cast<const unsigned char *>(data);
    return moveAll(size, ENOSPC, [&](std::size_t at, std::size_t left) { return ::write(fd, p + at, left); });
}

bool readAllAt(int fd, void *buffer, std::size_t size, int64_t offset)
{
    auto *p = static_cast<unsigned char *>(buffer);
    return moveAll(size, EIO, [&](std::size_t at, std::size_t left) {
        return ::pread(fd, p + at, left, off_t(offset) + off_t(at));
    });
}

bool writeAllAt(int fd, const void *data, std::size_t size, int64_t offset)
{
    const auto *p = static_cast<const unsigned char *>(data);
    return moveAll(size, ENOSPC, [&](std::size_t at, std::size_t left) {
        return ::pwrite(fd, p + at, left, off_t(offset) + off_t(at));
    });
}

Result<int64_t> appendLength(const QByteArray &nativePath, bool noFollow)
{
    if (nativePath.isEmpty())
        return appendFailure(nativePath, ENOENT);
    struct stat st {};
    const int rc = noFollow ? ::lstat(nativePath.constData(), &st) : ::stat(nativePath.constData(), &st);
    if (rc != 0)
        return errno == ENOENT ? Result<int64_t>(int64_t(0)) : Result<int64_t>(appendFailure(nativePath, errno));
    if (S_ISLNK(st.st_mode))
        return Failure(QStringLiteral("%1 dosyasına yazılmadı: dosya yerinde bir sembolik bağlantı var; bağlantının "
                                      "gösterdiği yere yazılmaz")
                           .arg(pathText(nativePath)),
                       ELOOP);
    return S_ISREG(st.st_mode) ? int64_t(st.st_size) : int64_t(-1);
}

namespace {

// After a failed append: the file as it is now, cut back when it grew past `length`.
Result<> cutOpenBackTo(int fd, const QByteArray &nativePath, int64_t length)
{
    struct stat st {};
    if (length < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || int64_t(st.st_size) <= length)
        return Ok;
    return cutOpenFile(fd, nativePath, off_t(length));
}

} // namespace

Result<> appendKnown(AppendTarget &target, const char *data, std::size_t size)
{
    const QByteArray &path = target.nativePath;
    if (path.isEmpty())
        return appendFailure(path, ENOENT);
    // Non-blocking only matters for a pipe: one without a reader fails at once (ENXIO).
    const int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | (target.noFollow ? O_NOFOLLOW : 0);
    const int fd = ::open(path.constData(), flags, target.createMode);
    if (fd < 0)
        return appendFailure(path, errno);
    if (!writeAll(fd, data, size)) {
        const int saved = errno;
        // Back to where it was: a cut line would glue the next record onto it.
        const Result<> cut = cutOpenBackTo(fd, path, target.length);
        ::close(fd);
        return notCutBack(appendFailure(path, saved), cut);
    }
    // Delayed write errors (NFS, quota) surface at close; what reached the file is unknown.
    if (::close(fd) != 0 && errno != EINTR) {
        const int saved = errno;
        return notCutBack(appendFailure(path, saved), cutBackTo(path, target.length, target.noFollow));
    }
    if (target.length >= 0)
        target.length += int64_t(size);
    return Ok;
}

Result<> cutBackTo(const QByteArray &nativePath, int64_t length, bool noFollow)
{
    if (length < 0)
        return Ok;
    const Fd fd(::open(nativePath.constData(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | (noFollow ? O_NOFOLLOW : 0)));
    if (!fd) {
        // Gone: payroll took it away, there is nothing of ours left to cut.
        if (errno == ENOENT)
            return Ok;
        return cutFailure(nativePath, errno);
    }
    return cutOpenBackTo(fd.get(), nativePath, length);
}

Result<> syncFile(const QByteArray &nativePath)
{
    const auto failure = [&](int error) {
        return Failure(
            QStringLiteral("%1 dosyası diske yazdırılamadı: %2").arg(pathText(nativePath), systemErrorText(error)),
            error);
    };
    {
        const Fd fd(::open(nativePath.constData(), O_RDONLY | O_CLOEXEC));
        if (!fd)
            return failure(errno);
        if (retryInterrupted([&] { return ::fsync(fd.get()); }) != 0)
            return failure(errno);
    }
    // The file may have been created during this run: its name must survive too.
    QByteArray dir = nativePath;
    const qsizetype slash = dir.lastIndexOf('/');
    dir = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : dir.left(slash);
    const Fd dfd(::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dfd) {
        // Some file systems cannot sync a directory; that is no lost data.
        if (retryInterrupted([&] { return ::fsync(dfd.get()); }) != 0 && errno != EINVAL && errno != EROFS)
            return failure(errno);
    }
    return Ok;
}

Result<> linkIntoPlace(const QByteArray &from, const QByteArray &to)
{
    const int rc = ::link(from.constData(), to.constData());
    const int err = errno;
    ::unlink(from.constData());
    if (rc != 0 && err != EEXIST)
        return Failure(QStringLiteral("%1 yerine konamadı: %2").arg(pathText(to), systemErrorText(err)), err);
    return Ok;
}

} // namespace talvor
