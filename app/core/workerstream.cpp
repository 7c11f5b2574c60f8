/*
 * Builds and parses the frames that cross the pipe to a child process, and starts that process.
 * Writer lays fields end to end, encodeFrame puts a five-byte header before them and writeAll
 * sends the result. At the other end readFrame gathers bytes until takeFrame can cut a whole frame
 * from the buffer, and Reader takes its payload apart. Fields carry no tags, so both ends must use
 * the same field order. The caller keeps the buffer between reads, because one read may bring part
 * of a frame or several.
 */
#include "workerstream.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>

extern char **environ;

namespace talvor::worker {

namespace {

// Strings in frames are names, paths and sentences.
constexpr uint32_t maxTextSize = 16 * 1024;

uint32_t getU32(const char *p)
{
    // Going through unsigned char keeps a byte such as 0xF0 from being sign-extended into the
    // upper bits; the bytes E8 03 00 00 give 1000.
    const auto *b = reinterpret_cast<const unsigned char *>(p);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

} // namespace

void Writer::u32(uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes_.append(char((v >> (8 * i)) & 0xFF));
}

void Writer::i64(int64_t v)
{
    // Low half first, as Reader::i64 expects; -2 goes out as 0xFFFFFFFE and then 0xFFFFFFFF.
    u32(uint32_t(uint64_t(v) & 0xFFFFFFFFu));
    u32(uint32_t(uint64_t(v) >> 32));
}

void Writer::text(const QString &s)
{
    QByteArray utf8 = s.toUtf8();
    // Cut to the length Reader::text accepts, counted in UTF-8 bytes; a longer text would fail the
    // whole payload there.
    if (utf8.size() > qsizetype(maxTextSize))
        utf8.truncate(qsizetype(maxTextSize));
    u32(uint32_t(utf8.size()));
    bytes_.append(utf8);
}

bool Reader::take(qsizetype n)
{
    // A failure sticks: once ok_ is false each later field reads as zero or empty, so a caller may
    // read all its fields and test ok() or done() once at the end.
    if (!ok_ || n < 0 || bytes_.size() - pos_ < n)
        ok_ = false;
    return ok_;
}

uint8_t Reader::u8()
{
    if (!take(1))
        return 0;
    return uint8_t(bytes_.at(pos_++));
}

uint32_t Reader::u32()
{
    if (!take(4))
        return 0;
    const uint32_t v = getU32(bytes_.constData() + pos_);
    pos_ += 4;
    return v;
}

int64_t Reader::i64()
{
    const uint64_t low = u32();
    const uint64_t high = u32();
    return int64_t(low | high << 32);
}

QString Reader::text()
{
    const uint32_t n = u32();
    if (n > maxTextSize)
        ok_ = false;
    if (!take(qsizetype(n)))
        return QString();
    const QString s = QString::fromUtf8(bytes_.constData() + pos_, qsizetype(n));
    pos_ += qsizetype(n);
    return s;
}

QByteArray encodeFrame(uint8_t type, const QByteArray &payload)
{
    Writer w;
    w.u8(type);
    w.u32(uint32_t(payload.size()));
    return w.bytes() + payload;
}

bool takeFrame(QByteArray &buffer, std::optional<Frame> &frame)
{
    frame.reset();
    if (buffer.size() < 5)
        return true;
    // The length is checked before the payload has arrived, so an oversized frame is refused at
    // once rather than buffered.
    const uint32_t length = getU32(buffer.constData() + 1);
    if (length > maxFrameSize)
        return false;
    if (buffer.size() < 5 + qsizetype(length))
        return true;
    frame = Frame{uint8_t(buffer.at(0)), buffer.mid(5, qsizetype(length))};
    buffer.remove(0, 5 + qsizetype(length));
    return true;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, std::size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

std::optional<Frame> readFrame(int fd, QByteArray &buffer, std::chrono::milliseconds wait)
{
    using Clock = std::chrono::steady_clock;
    // The deadline is fixed once, so a peer that sends a few bytes at a time cannot stretch the
    // wait.
    const auto deadline = Clock::now() + wait;
    for (;;) {
        std::optional<Frame> frame;
        // Bytes left from an earlier call may already hold a frame, which is then returned without
        // touching the descriptor.
        if (!takeFrame(buffer, frame))
            return std::nullopt;
        if (frame)
            return frame;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return std::nullopt;
        char chunk[8192];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        buffer.append(chunk, qsizetype(n));
    }
}

std::optional<Child> spawn(const QByteArray &program, const QByteArray &argument)
{
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0)
        return std::nullopt;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        const int saved = errno;
        ::close(in[0]);
        ::close(in[1]);
        errno = saved;
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 leaves the copies open across exec; every other pipe end is close-on-exec.
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    QByteArray name = program;
    QByteArray arg = argument;
    char *argv[] = {name.data(), arg.data(), nullptr};
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, program.constData(), &actions, nullptr, argv, environ);
    // The parent next drops the child's two ends; if it kept out[1] open, reading fromChild would
    // not reach end of file when the child exits.
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    if (failed != 0) {
        ::close(in[1]);
        ::close(out[0]);
        errno = failed;
        return std::nullopt;
    }
    return Child{pid, in[1], out[0]};
}

} // namespace talvor::worker
