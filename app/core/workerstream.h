#pragma once
// The pipe between talvor-cli transfer and its terminal readers: frames of a type byte, a
// little-endian 32-bit length and that many bytes, each bounded and checked on read.
#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <sys/types.h>

namespace talvor::worker {

// A record batch of 2048 is the largest frame; nothing legal comes near this.
inline constexpr uint32_t maxFrameSize = 64 * 1024;

struct Frame {
    uint8_t type = 0;
    QByteArray payload;
};

// Builds a payload field by field.
class Writer {
public:
    void u8(uint8_t v) { bytes_.append(char(v)); }
    void u32(uint32_t v);
    void i32(int32_t v) { u32(uint32_t(v)); }
    void i64(int64_t v);
    void text(const QString &s);
    const QByteArray &bytes() const { return bytes_; }

private:
    QByteArray bytes_;
};

// Reads a payload field by field; any short or oversized field makes ok() false.
class Reader {
public:
    explicit Reader(const QByteArray &bytes)
        : bytes_(bytes)
    {}
    uint8_t u8();
    uint32_t u32();
    int32_t i32() { return int32_t(u32()); }
    int64_t i64();
    QString text();
    bool ok() const { return ok_; }
    // Every byte used and none missing.
    bool done() const { return ok_ && pos_ == bytes_.size(); }

private:
    bool take(qsizetype n);
    const QByteArray &bytes_;
    qsizetype pos_ = 0;
    bool ok_ = true;
};

QByteArray encodeFrame(uint8_t type, const QByteArray &payload);

// Whole frames out of the bytes received so far; the rest stays in `buffer`. False on a
// frame longer than maxFrameSize: the stream cannot be trusted after it.
bool takeFrame(QByteArray &buffer, std::optional<Frame> &frame);

// Writes all of `bytes`; false when the other end is gone.
bool writeAll(int fd, const QByteArray &bytes);

// One frame from a blocking descriptor, waiting at most `wait`; nullopt on end, error,
// a bad frame or the time running out.
std::optional<Frame> readFrame(int fd, QByteArray &buffer, std::chrono::milliseconds wait);

struct Child {
    pid_t pid = -1;
    int toChild = -1;   // its standard input
    int fromChild = -1; // its standard output
};

// Starts `program` with `argument` on two fresh pipes; nullopt (errno set) when it cannot.
std::optional<Child> spawn(const QByteArray &program, const QByteArray &argument);

} // namespace talvor::worker
