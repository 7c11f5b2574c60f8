#ifndef QUORVIL_CODEC_CODEC_H
#define QUORVIL_CODEC_CODEC_H
// Frame codec of the link protocol, shared by the library and the simulator.
// Layout and rules: quorvil/PROTOCOL.md. Everything is little-endian and
// encoded byte by byte.
#include "quorvil_codec/bytes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quorvil::codec {

// Busy: the terminal's answer, in place of a greeting, to a connection while another
// host holds its link.
enum class Kind : uint8_t { Command = 1, Reply = 2, Data = 3, PowerOn = 4, Hello = 5, Greeting = 6, Busy = 7 };

// Who sent a tagged frame; the tag covers it, so a frame cannot be reflected.
enum class Direction : uint8_t { HostToTerminal = 1, TerminalToHost = 2 };

enum Flag : uint8_t {
    FlagEx = 0x01,     // segment of an Ex transfer
    FlagLast = 0x02,   // last segment of an Ex transfer
    FlagTagged = 0x04, // an authentication tag follows the payload
};
constexpr uint8_t kKnownFlags = FlagEx | FlagLast | FlagTagged;

constexpr uint8_t kMagic0 = 0x51; // 'Q'
constexpr uint8_t kMagic1 = 0x56; // 'V'
constexpr std::size_t kHeaderSize = 20;
constexpr std::size_t kTagSize = 32;
constexpr std::size_t kCrcSize = 4;
constexpr std::size_t kMaxPayload = 65536;
constexpr std::size_t kMaxFrameSize = kHeaderSize + kMaxPayload + kTagSize + kCrcSize;
constexpr std::size_t kCommandPayload = 12;
constexpr std::size_t kReplyPayload = 8;
constexpr std::size_t kNonceSize = 16;
constexpr std::size_t kSaltSize = 16;
constexpr std::size_t kHelloPayload = kNonceSize;
constexpr std::size_t kGreetingPayload = kNonceSize + kSaltSize;

// Argon2id cost of one password key; PROTOCOL.md gives the same numbers.
constexpr unsigned long long kPwhashOpsLimit = 5;
constexpr std::size_t kPwhashMemLimit = 7u * 1024 * 1024;

struct Header {
    Kind kind = Kind::Command;
    uint8_t flags = 0;
    int32_t machine = 0;
    uint32_t exchange = 0; // terminal frames: the sequence number of the command they answer
    uint32_t seq = 0;      // host frames: 1, 2, 3, ...; terminal frames: place in the answer from 0
    uint32_t length = 0;
};

constexpr std::size_t kKeySize = 32;
using Key = std::array<uint8_t, kKeySize>;
using Nonce = std::array<uint8_t, kNonceSize>;
using Salt = std::array<uint8_t, kSaltSize>;

// The slow key of a password and a terminal's salt (argon2id). Each pair is derived
// once per process and then served from the key cache below. False only when the
// derivation itself fails (out of memory).
bool passwordKey(int32_t password, const Salt &salt, Key &out);

// Password keys a host keeps between runs. An entry is the salt, a digest of the password
// and salt keyed by the host's own secret, and the password key: never a password.
constexpr std::size_t kKeyCacheLimit = 4096;
constexpr std::size_t kKeyDigestSize = 32;
constexpr std::size_t kKeptKeySize = kSaltSize + kKeyDigestSize + kKeySize;
using DigestKey = std::array<uint8_t, 32>;
void keyDigest(const DigestKey &digestKey, int32_t password, const Salt &salt, uint8_t *out);
// The cached keys as entries, most recently used first, at most capacity; the count written.
std::size_t exportKeys(const DigestKey &digestKey, uint8_t *out, std::size_t capacity);
// Takes entries into the cache until it is full; the count taken. Entries under another
// digest key than the last import's replace those.
std::size_t importKeys(const DigestKey &digestKey, const uint8_t *in, std::size_t count);
// How many derivations this process ran, for tests and benchmarks.
uint64_t keyDerivations();
// Empties the cache (tests).
void forgetKeys();
// The key of one link: the password key bound to both sides' random values.
Key linkKey(const Key &passwordKey, const Nonce &terminal, const Nonce &host);
void randomBytes(uint8_t *p, std::size_t n);
template <std::size_t N>
void randomFill(std::array<uint8_t, N> &a)
{
    randomBytes(a.data(), N);
}

enum class ParseStatus { NeedMore, Ok, Bad };

struct Parsed {
    ParseStatus status = ParseStatus::NeedMore;
    std::size_t frameSize = 0; // bytes the frame takes at the front of the input (Ok)
    Header header;
    std::span<const uint8_t> payload; // points into the input (Ok)
    std::span<const uint8_t> tag;     // empty unless FlagTagged (Ok)
};

// Looks at the front of `input`. NeedMore: a valid prefix, more bytes needed.
// Bad: the front byte cannot start a valid frame (skip one byte to resync).
Parsed parseFrame(std::span<const uint8_t> input);

// Offset of the first byte at or after `from` that could start a frame.
std::size_t findMagic(std::span<const uint8_t> input, std::size_t from = 0);

// Appends one encoded frame without a tag. The payload must not exceed
// kMaxPayload (checked: false and nothing appended).
bool appendFrame(std::vector<uint8_t> &out, Header header, std::span<const uint8_t> payload);
// The same, tagged with a link key by the sender `from`.
bool appendTaggedFrame(std::vector<uint8_t> &out, Header header, std::span<const uint8_t> payload, const Key &key,
                       Direction from);

// True when the frame carries a tag that `from` made with `key`.
bool verifyTag(std::span<const uint8_t> frame, const Parsed &parsed, const Key &key, Direction from);

uint32_t crc32(std::span<const uint8_t> data, uint32_t crc = 0);

struct Command {
    int32_t code = 0;
    int32_t param1 = 0;
    int32_t param2 = 0;
};
std::array<uint8_t, kCommandPayload> encodeCommand(const Command &c);
bool decodeCommand(std::span<const uint8_t> payload, Command &c);

struct Reply {
    uint16_t status = 0;
    int32_t value = 0;
};
std::array<uint8_t, kReplyPayload> encodeReply(const Reply &r);
bool decodeReply(std::span<const uint8_t> payload, Reply &r);

struct Greeting {
    Nonce nonce{};
    Salt salt{};
};
std::array<uint8_t, kGreetingPayload> encodeGreeting(const Greeting &g);
bool decodeGreeting(std::span<const uint8_t> payload, Greeting &g);

} // namespace quorvil::codec

#endif
