// Feeds arbitrary bytes to the frame decoder the way both ends use it: the
// library's read calls (frame by frame, failing on a refused frame, then
// resynchronising) and the simulator's stream reader (dropping refused frames).
#include "quorvil_codec/codec.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace quorvil::codec;

namespace {

// The simulator's loop: consume the stream in pieces of varying size.
void simulatorSide(const uint8_t *data, std::size_t size)
{
    std::vector<uint8_t> rx;
    std::size_t start = 0, fed = 0;
    // The link key itself does not matter to the decoder; a fixed one spares the slow derivation.
    const Key key = linkKey(Key{}, Nonce{}, Nonce{});
    while (fed < size || start < rx.size()) {
        const std::size_t piece = fed < size ? 1 + (data[fed] % 61) : 0;
        const std::size_t n = piece < size - fed ? piece : size - fed;
        rx.insert(rx.end(), data + fed, data + fed + n);
        fed += n;
        for (;;) {
            const std::span<const uint8_t> in(rx.data() + start, rx.size() - start);
            const Parsed p = parseFrame(in);
            if (p.status == ParseStatus::NeedMore)
                break;
            if (p.status == ParseStatus::Bad) {
                start += findMagic(in, 1);
                continue;
            }
            if (p.frameSize > in.size() || p.payload.size() != p.header.length)
                __builtin_trap();
            (void)verifyTag(in.first(p.frameSize), p, key, Direction::HostToTerminal);
            Command c;
            if (p.header.kind == Kind::Command && !decodeCommand(p.payload, c))
                __builtin_trap();
            if (p.header.kind == Kind::Hello && p.payload.size() != kHelloPayload)
                __builtin_trap();
            start += p.frameSize;
        }
        if (n == 0)
            break;
    }
}

// The library's reads: reply, plain data of a fixed size, Ex block into a bounded buffer.
void librarySide(const uint8_t *data, std::size_t size)
{
    std::span<const uint8_t> in(data, size);
    uint8_t block[256 + 16];
    std::memset(block, 0xCC, sizeof block);
    std::size_t got = 0;
    while (!in.empty()) {
        const Parsed p = parseFrame(in);
        if (p.status == ParseStatus::NeedMore)
            break;
        if (p.status == ParseStatus::Bad) {
            in = in.subspan(findMagic(in, 1));
            continue;
        }
        if (p.header.kind == Kind::Reply) {
            Reply r;
            (void)decodeReply(p.payload, r);
        } else if (p.header.kind == Kind::Greeting) {
            Greeting g;
            if (!decodeGreeting(p.payload, g))
                __builtin_trap();
        } else if (p.header.kind == Kind::Data && (p.header.flags & FlagEx)) {
            const std::size_t want = 256;
            if (p.payload.size() <= want - got) {
                std::memcpy(block + got, p.payload.data(), p.payload.size());
                got += p.payload.size();
            }
            if (p.header.flags & FlagLast)
                got = 0;
        }
        in = in.subspan(p.frameSize);
    }
    for (std::size_t i = 256; i < sizeof block; ++i)
        if (block[i] != 0xCC)
            __builtin_trap();
}

} // namespace

// Random bytes rarely carry a right checksum; a copy with the first frame's
// checksum repaired lets the fuzzer reach the checks behind it.
std::vector<uint8_t> withRepairedCrc(const uint8_t *data, std::size_t size)
{
    std::vector<uint8_t> v(data, data + size);
    if (size < kHeaderSize)
        return v;
    const std::size_t length = getU32(v.data() + 16);
    if (length > kMaxPayload)
        return v;
    const std::size_t total = kHeaderSize + length + ((v[3] & FlagTagged) ? kTagSize : 0) + kCrcSize;
    if (total <= size)
        putU32(v.data() + total - kCrcSize, crc32(std::span<const uint8_t>(v.data(), total - kCrcSize)));
    return v;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    librarySide(data, size);
    simulatorSide(data, size);
    const std::vector<uint8_t> repaired = withRepairedCrc(data, size);
    librarySide(repaired.data(), repaired.size());
    simulatorSide(repaired.data(), repaired.size());
    return 0;
}
