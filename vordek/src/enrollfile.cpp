// Enroll-data files: the USB store saved byte for byte and read back. A save goes to a
// temporary file beside the target and is renamed into place once it is on disk, so the
// name asked for holds the old file or the whole new one; a symbolic link stays and its
// target is written, an existing file keeps its mode. A read opens only a regular file,
// fills the spare tables and swaps them in only when the whole file was good.
#include "vordek/state.h"
#include "vordek/usbstore.h"
#include "vordek/vordek.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace vordek {

namespace {

// Closes on every way out.
struct Fd {
    int fd = -1;
    explicit Fd(int f)
        : fd(f)
    {}
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
};

// Exactly `size` bytes through `io` (read or write), or false: an error, or for a read
// the end of the file first.
template <typename Io, typename Byte>
bool moveAll(Io io, int fd, Byte *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = io(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

bool writeAll(int fd, const uint8_t *data, std::size_t size) { return moveAll(::write, fd, data, size); }
bool readAll(int fd, uint8_t *data, std::size_t size) { return moveAll(::read, fd, data, size); }

bool atEnd(int fd)
{
    uint8_t byte;
    for (;;) {
        const ssize_t n = ::read(fd, &byte, 1);
        if (n < 0 && errno == EINTR)
            continue;
        return n == 0;
    }
}

std::string directoryOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The rename itself is on disk only once the directory is.
void syncDirectory(const std::string &dir)
{
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

std::string baseOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a save must replace: through every symbolic link to the name at its end, which
// may not exist yet. Empty for a loop of links.
std::string finalTarget(std::string path)
{
    for (int hops = 0; hops < 40; ++hops) {
        char target[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
        if (n < 0)
            return errno == EINVAL || errno == ENOENT ? path : std::string();
        if (std::size_t(n) >= sizeof target)
            return {};
        const std::string next(target, std::size_t(n));
        path = next.front() == '/' ? next : directoryOf(path) + "/" + next;
    }
    return {};
}

// A temporary name beside `path` that fits the file-name limit however long its own is.
std::string temporaryFor(const std::string &path)
{
    constexpr std::size_t kSuffix = sizeof ".XXXXXX" - 1;
    const std::string base = baseOf(path).substr(0, NAME_MAX - kSuffix);
    const auto slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    return dir + base + ".XXXXXX";
}

bool writeStore(int fd, const UsbStore &s, const UsbTables &t)
{
    uint8_t header[kEnrollFileHeaderSize];
    const std::string_view tag = s.shortFormat ? kEnrollFileShortTag : kEnrollFileTag;
    std::memcpy(header, tag.data(), kEnrollFileTagSize);
    const int32_t counts[] = {t.templates.count, t.passwords.count, t.cards.count, t.names.count, t.glyphs.count};
    for (std::size_t i = 0; i < 5; ++i)
        putU32(header + kEnrollFileTagSize + 4 * i, uint32_t(counts[i]));
    return writeAll(fd, header, sizeof header) && writeAll(fd, t.templates.records.data(), t.templates.usedBytes())
           && writeAll(fd, t.passwords.records.data(), t.passwords.usedBytes())
           && writeAll(fd, t.cards.records.data(), t.cards.usedBytes())
           && writeAll(fd, t.names.records.data(), t.names.usedBytes())
           && writeAll(fd, t.glyphs.records.data(), t.glyphs.usedBytes());
}

// One table's count from the header, and its records; a count above the capacity is refused.
template <typename Table>
bool readTable(int fd, Table &table, uint32_t count)
{
    if (count > Table::capacity)
        return false;
    table.count = int32_t(count);
    return readAll(fd, table.records.data(), table.usedBytes());
}

} // namespace

bool VORDEK::EnrollDataSaveTOFile(const QString &LPSZFileName)
{
    if (LPSZFileName.isEmpty())
        return false;
    const QByteArray target = QFile::encodeName(LPSZFileName);
    const std::string asked(target.constData(), std::size_t(target.size()));
    if (asked.find('\0') != std::string::npos)
        return false;
    const std::string path = finalTarget(asked);
    if (path.empty())
        return false;
    // Made 0600 by mkstemp: the file holds passwords and card numbers. A file already
    // there keeps the mode its owner gave it.
    std::string temporary = temporaryFor(path);
    Fd fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.fd < 0)
        return false;
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)
        && ::fchmod(fd.fd, existing.st_mode & 07777) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    UsbStore &s = sharedState().usb;
    bool written = writeStore(fd.fd, s, s.tables()) && ::fsync(fd.fd) == 0;
    written = ::close(fd.fd) == 0 && written;
    fd.fd = -1;
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    syncDirectory(directoryOf(path));
    return true;
}

bool VORDEK::EnrollDataReadFromFile(const QString &LPSZFileName)
{
    const QByteArray name = QFile::encodeName(LPSZFileName);
    if (name.isEmpty() || name.contains('\0'))
        return false;
    // Not blocking on a FIFO or a device: only a regular file is read.
    Fd fd(::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const int flags = ::fcntl(fd.fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd.fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return false;
    uint8_t header[kEnrollFileHeaderSize];
    if (!readAll(fd.fd, header, sizeof header))
        return false;
    const std::string_view tag(reinterpret_cast<const char *>(header), kEnrollFileTagSize);
    if (tag != kEnrollFileTag && tag != kEnrollFileShortTag)
        return false;
    uint32_t counts[5];
    for (std::size_t i = 0; i < 5; ++i)
        counts[i] = getU32(header + kEnrollFileTagSize + 4 * i);

    UsbStore &s = sharedState().usb;
    UsbTables &spare = s.spare();
    if (!readTable(fd.fd, spare.templates, counts[0]) || !readTable(fd.fd, spare.passwords, counts[1])
        || !readTable(fd.fd, spare.cards, counts[2]) || !readTable(fd.fd, spare.names, counts[3])
        || !readTable(fd.fd, spare.glyphs, counts[4]) || !atEnd(fd.fd))
        return false;
    // Cursors, phase and the short-format flag stay as they were.
    s.active = 1 - s.active;
    return true;
}

} // namespace vordek
