/*
 * Builds and parses checksummed link frames, and derives, caches and hands over the keys that tag
 * them. A frame is header, payload, optional tag and CRC, written in that order and checked from
 * the front when read. passwordKey turns a password and salt into a key, linkKey mixes that with
 * the nonces of both ends, and the result goes to appendTaggedFrame and verifyTag. parseFrame
 * checks structure and CRC only, so a tagged frame still needs verifyTag after it. Derived and
 * imported keys share one process-wide cache behind a mutex.
 */
#include "quorvil_codec/codec.h"

#include <cstring>
#include <list>
#include <mutex>
#include <sodium.h>
#include <string_view>
#include <unordered_map>

namespace quorvil::codec {

namespace {

// Slicing-by-8 tables: the log transfer checks megabytes per read.
struct CrcTables {
    // t[s][b] is the CRC contribution of byte b when s more bytes follow it, which lets eight
    // bytes be folded in one step.
    uint32_t t[8][256];
    constexpr CrcTables()
        : t{}
    {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        // Each entry carries the one in the table before it past one more zero byte. t[0] must be
        // complete first, since the lookup can hit any of its entries.
        for (uint32_t i = 0; i < 256; ++i)
            for (int s = 1; s < 8; ++s)
                t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
    }
};
constexpr CrcTables kCrc;

void ensureSodium()
{
    // The initialiser of a function-local static runs once even when threads arrive together, so
    // every function here that needs libsodium can simply call this first.
    static const int ok = sodium_init();
    (void)ok;
}

void encodeHeader(uint8_t *p, const Header &h)
{
    p[0] = kMagic0;
    p[1] = kMagic1;
    p[2] = static_cast<uint8_t>(h.kind);
    p[3] = h.flags;
    putU32(p + 4, static_cast<uint32_t>(h.machine));
    putU32(p + 8, h.exchange);
    putU32(p + 12, h.seq);
    putU32(p + 16, h.length);
}

// The direction byte is hashed ahead of the frame, so a tag made for one direction does not match
// the same bytes sent the other way. HMAC-SHA256 writes 32 bytes to tag.
void computeTag(const Key &key, Direction from, std::span<const uint8_t> authenticated, uint8_t *tag)
{
    const uint8_t direction = static_cast<uint8_t>(from);
    crypto_auth_hmacsha256_state st;
    crypto_auth_hmacsha256_init(&st, key.data(), key.size());
    crypto_auth_hmacsha256_update(&st, &direction, 1);
    crypto_auth_hmacsha256_update(&st, authenticated.data(), authenticated.size());
    crypto_auth_hmacsha256_final(&st, tag);
}

// Shared body of both append functions; a null key means an untagged frame. An oversized payload
// returns false with out untouched. The payload must not point into out, because the resize may
// move that storage.
bool appendFrameWith(std::vector<uint8_t> &out, Header h, std::span<const uint8_t> payload, const Key *key,
                     Direction from)
{
    if (payload.size() > kMaxPayload)
        return false;
    // Length and FlagTagged are set here whatever the caller put in the header, so the header
    // always agrees with the bytes that follow.
    h.length = static_cast<uint32_t>(payload.size());
    if (key)
        h.flags |= FlagTagged;
    else
        h.flags &= static_cast<uint8_t>(~FlagTagged);
    const std::size_t start = out.size();
    const std::size_t total = kHeaderSize + payload.size() + (key ? kTagSize : 0) + kCrcSize;
    out.resize(start + total);
    uint8_t *p = out.data() + start;
    encodeHeader(p, h);
    // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!payload.empty())
        std::memcpy(p + kHeaderSize, payload.data(), payload.size());
    // The tag covers header and payload, and the CRC then covers the tag as well. The order
    // matters: parseFrame checks the CRC over everything before it, and verifyTag recomputes the
    // tag without the CRC.
    std::size_t at = kHeaderSize + payload.size();
    if (key) {
        ensureSodium();
        computeTag(*key, from, std::span<const uint8_t>(p, at), p + at);
        at += kTagSize;
    }
    putU32(p + at, crc32(std::span<const uint8_t>(p, at)));
    return true;
}

// Keys by (password, salt), least recently used out. The bound is far above any fleet a
// host serves, so a pass over every terminal finds each key again, yet hostile greetings
// with ever new salts cannot grow it without end.
struct KeyCache {
    struct Entry {
        int32_t password;
        Salt salt;
        Key key;
    };
    using Lookup = std::array<uint8_t, 4 + kSaltSize>;
    struct LookupHash {
        std::size_t operator()(const Lookup &l) const noexcept
        {
            // std::array has no standard hash, so its raw bytes are hashed as a string view, zero
            // bytes included.
            return std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char *>(l.data()), l.size()));
        }
    };
    using Kept = std::array<uint8_t, kSaltSize + kKeyDigestSize>;
    struct KeptHash {
        std::size_t operator()(const Kept &l) const noexcept
        {
            return std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char *>(l.data()), l.size()));
        }
    };

    // None of the methods below lock; the caller holds the mutex for the whole call and for any
    // walk over the containers.
    std::mutex mutex;
    std::list<Entry> order; // most recently used first
    // List iterators survive splices and insertions, so an index entry stays valid until its own
    // list entry is removed.
    std::unordered_map<Lookup, std::list<Entry>::iterator, LookupHash> index;
    // Keys handed in from a host's file, found by salt and password digest until first used.
    std::unordered_map<Kept, Key, KeptHash> kept;
    DigestKey keptUnder{};
    // Counts completed password hashes, including one whose result another thread had already
    // stored.
    uint64_t derivations = 0;

    static Lookup lookupOf(int32_t password, const Salt &salt)
    {
        Lookup l{};
        putU32(l.data(), static_cast<uint32_t>(password));
        std::memcpy(l.data() + 4, salt.data(), kSaltSize);
        return l;
    }

    std::size_t size() const { return order.size() + kept.size(); }

    // Imported keys not yet used go first, in no particular order, then the least recently used
    // derived key. Keys are wiped before their memory is released. The cache must not be empty, or
    // order.back() is undefined.
    void dropOne()
    {
        if (!kept.empty()) {
            auto it = kept.begin();
            sodium_memzero(it->second.data(), it->second.size());
            kept.erase(it);
            return;
        }
        Entry &last = order.back();
        // The index entry goes before pop_back, because last refers into the list node that
        // pop_back destroys.
        index.erase(lookupOf(last.password, last.salt));
        sodium_memzero(last.key.data(), last.key.size());
        order.pop_back();
    }

    void put(int32_t password, const Salt &salt, const Key &key)
    {
        const Lookup l = lookupOf(password, salt);
        // Two threads can derive the same key at once; the second one to arrive only refreshes the
        // entry's place.
        if (auto it = index.find(l); it != index.end()) {
            order.splice(order.begin(), order, it->second);
            return;
        }
        while (size() >= kKeyCacheLimit)
            dropOne();
        order.push_front({password, salt, key});
        index.emplace(l, order.begin());
    }

    // Looks among the used keys first, then among the imported ones, which costs a digest. A hit
    // in either place ends up at the front of order; a miss leaves out alone.
    bool find(int32_t password, const Salt &salt, Key &out)
    {
        if (auto it = index.find(lookupOf(password, salt)); it != index.end()) {
            order.splice(order.begin(), order, it->second);
            out = it->second->key;
            return true;
        }
        if (kept.empty())
            return false;
        Kept k{};
        std::memcpy(k.data(), salt.data(), kSaltSize);
        keyDigest(keptUnder, password, salt, k.data() + kSaltSize);
        auto it = kept.find(k);
        if (it == kept.end())
            return false;
        out = it->second;
        // The kept copy is removed before put, so the key is not counted twice and a full cache
        // does not drop another key to make room for it.
        sodium_memzero(it->second.data(), it->second.size());
        kept.erase(it);
        put(password, salt, out);
        return true;
    }
};

KeyCache &keyCache()
{
    static KeyCache cache;
    return cache;
}

} // namespace

// Passing an earlier result as crc continues it: crc32(b, crc32(a)) equals the CRC of a followed
// by b, because the two inversions cancel. Empty data returns crc unchanged.
uint32_t crc32(std::span<const uint8_t> data, uint32_t crc)
{
    crc = ~crc;
    const uint8_t *p = data.data();
    std::size_t n = data.size();
    while (n >= 8) {
        const uint32_t a = crc ^ getU32(p);
        const uint32_t b = getU32(p + 4);
        // The first byte of the block has seven bytes after it and uses t[7]; the last has none
        // and uses t[0]. This relies on getU32 putting the first byte in the low bits.
        crc = kCrc.t[7][a & 0xFF] ^ kCrc.t[6][(a >> 8) & 0xFF] ^ kCrc.t[5][(a >> 16) & 0xFF] ^ kCrc.t[4][a >> 24]
              ^ kCrc.t[3][b & 0xFF] ^ kCrc.t[2][(b >> 8) & 0xFF] ^ kCrc.t[1][(b >> 16) & 0xFF] ^ kCrc.t[0][b >> 24];
        p += 8;
        n -= 8;
    }
    // Handles the zero to seven bytes left over; 13 bytes take one pass above and five here.
    while (n--)
        crc = kCrc.t[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void keyDigest(const DigestKey &digestKey, int32_t password, const Salt &salt, uint8_t *out)
{
    ensureSodium();
    // The label is part of the digest, so changing it makes previously exported keys impossible to
    // find. Its terminating zero is left out of the hash.
    static const char label[] = "quorvil kept key v1";
    uint8_t input[4];
    putU32(input, static_cast<uint32_t>(password));
    crypto_generichash_state st;
    crypto_generichash_init(&st, digestKey.data(), digestKey.size(), kKeyDigestSize);
    crypto_generichash_update(&st, reinterpret_cast<const uint8_t *>(label), sizeof label - 1);
    crypto_generichash_update(&st, input, sizeof input);
    crypto_generichash_update(&st, salt.data(), salt.size());
    crypto_generichash_final(&st, out, kKeyDigestSize);
}

// Returns the cached key or derives it with Argon2id. The lock is released during the derivation,
// which is slow by design, so other threads can still use the cache. On failure out is left
// unchanged.
bool passwordKey(int32_t password, const Salt &salt, Key &out)
{
    KeyCache &cache = keyCache();
    {
        std::lock_guard lock(cache.mutex);
        if (cache.find(password, salt, out))
            return true;
    }
    ensureSodium();
    uint8_t input[4];
    putU32(input, static_cast<uint32_t>(password));
    Key key{};
    // crypto_pwhash takes the salt as a bare pointer and reads exactly this many bytes.
    static_assert(kSaltSize == crypto_pwhash_SALTBYTES);
    if (crypto_pwhash(key.data(), key.size(), reinterpret_cast<const char *>(input), sizeof input, salt.data(),
                      kPwhashOpsLimit, kPwhashMemLimit, crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        return false;
    std::lock_guard lock(cache.mutex);
    ++cache.derivations;
    cache.put(password, salt, key);
    out = key;
    sodium_memzero(key.data(), key.size());
    return true;
}

// Writes records of salt, password digest and key, and returns how many. The most recently used
// keys come first, so a small capacity loses the older ones. out needs room for capacity times
// kKeptKeySize bytes.
std::size_t exportKeys(const DigestKey &digestKey, uint8_t *out, std::size_t capacity)
{
    KeyCache &cache = keyCache();
    std::lock_guard lock(cache.mutex);
    std::size_t n = 0;
    for (const KeyCache::Entry &e : cache.order) {
        if (n == capacity)
            return n;
        uint8_t *p = out + n++ * kKeptKeySize;
        std::memcpy(p, e.salt.data(), kSaltSize);
        keyDigest(digestKey, e.password, e.salt, p + kSaltSize);
        std::memcpy(p + kSaltSize + kKeyDigestSize, e.key.data(), kKeySize);
    }
    // Keys handed in and not needed in this run stay kept, unless the host changed its digest key.
    if (sodium_memcmp(digestKey.data(), cache.keptUnder.data(), digestKey.size()) != 0)
        return n;
    // These digests were made under the same digest key, so the records can be copied as they
    // stand.
    for (const auto &[k, key] : cache.kept) {
        if (n == capacity)
            return n;
        uint8_t *p = out + n++ * kKeptKeySize;
        std::memcpy(p, k.data(), k.size());
        std::memcpy(p + k.size(), key.data(), kKeySize);
    }
    return n;
}

// Takes records in the layout exportKeys writes and returns how many were new. in must hold count
// times kKeptKeySize bytes.
std::size_t importKeys(const DigestKey &digestKey, const uint8_t *in, std::size_t count)
{
    KeyCache &cache = keyCache();
    std::lock_guard lock(cache.mutex);
    // Kept digests can only be matched under the key that made them, so a new digest key discards
    // the earlier imports.
    if (sodium_memcmp(digestKey.data(), cache.keptUnder.data(), digestKey.size()) != 0) {
        for (auto &[k, key] : cache.kept)
            sodium_memzero(key.data(), key.size());
        cache.kept.clear();
        cache.keptUnder = digestKey;
    }
    std::size_t taken = 0;
    // Import stops at the limit instead of evicting, so it never pushes out a key already held.
    for (std::size_t i = 0; i < count && cache.size() < kKeyCacheLimit; ++i) {
        const uint8_t *p = in + i * kKeptKeySize;
        KeyCache::Kept k{};
        std::memcpy(k.data(), p, k.size());
        Key key{};
        std::memcpy(key.data(), p + k.size(), kKeySize);
        if (cache.kept.emplace(k, key).second)
            ++taken;
        sodium_memzero(key.data(), key.size());
    }
    return taken;
}

uint64_t keyDerivations()
{
    KeyCache &cache = keyCache();
    std::lock_guard lock(cache.mutex);
    return cache.derivations;
}

void forgetKeys()
{
    KeyCache &cache = keyCache();
    std::lock_guard lock(cache.mutex);
    // Going through dropOne wipes each key before it is released. The derivation count is not
    // reset.
    while (cache.size() > 0)
        cache.dropOne();
}

// Both ends must pass the nonces in the same order, terminal first, to reach the same key. Fresh
// nonces give a new link key without repeating the slow password hash.
Key linkKey(const Key &passwordKey, const Nonce &terminal, const Nonce &host)
{
    ensureSodium();
    static const char label[] = "quorvil link v2";
    crypto_auth_hmacsha256_state st;
    crypto_auth_hmacsha256_init(&st, passwordKey.data(), passwordKey.size());
    crypto_auth_hmacsha256_update(&st, reinterpret_cast<const uint8_t *>(label), sizeof label - 1);
    crypto_auth_hmacsha256_update(&st, terminal.data(), terminal.size());
    crypto_auth_hmacsha256_update(&st, host.data(), host.size());
    Key key{};
    crypto_auth_hmacsha256_final(&st, key.data());
    return key;
}

void randomBytes(uint8_t *p, std::size_t n)
{
    ensureSodium();
    randombytes_buf(p, n);
}

std::size_t findMagic(std::span<const uint8_t> input, std::size_t from)
{
    for (std::size_t i = from; i < input.size(); ++i) {
        if (input[i] != kMagic0)
            continue;
        // A first magic byte at the very end counts as a match, since its partner may still
        // arrive; the caller should keep that byte. With no match the result is input.size().
        if (i + 1 == input.size() || input[i + 1] == kMagic1)
            return i;
    }
    return input.size();
}

// Tests each byte as soon as it is present, so a wrong start is Bad at once, while a correct but
// short prefix returns the default result.
Parsed parseFrame(std::span<const uint8_t> input)
{
    Parsed r;
    const std::size_t n = input.size();
    auto bad = [&r]() {
        r.status = ParseStatus::Bad;
        return r;
    };
    if (n < 1)
        return r;
    if (input[0] != kMagic0)
        return bad();
    if (n < 2)
        return r;
    if (input[1] != kMagic1)
        return bad();
    if (n < 3)
        return r;
    const uint8_t kind = input[2];
    if (kind < 1 || kind > 7)
        return bad();
    if (n < 4)
        return r;
    const uint8_t flags = input[3];
    if ((flags & ~kKnownFlags) != 0)
        return bad();
    const bool ex = (flags & FlagEx) != 0;
    if (ex && kind != static_cast<uint8_t>(Kind::Data))
        return bad();
    if ((flags & FlagLast) && !ex)
        return bad();
    if (n < kHeaderSize)
        return r;
    Header h;
    h.kind = static_cast<Kind>(kind);
    h.flags = flags;
    h.machine = static_cast<int32_t>(getU32(input.data() + 4));
    h.exchange = getU32(input.data() + 8);
    h.seq = getU32(input.data() + 12);
    h.length = getU32(input.data() + 16);
    // The length is checked before waiting for the payload, so an excessive value is rejected from
    // the header alone instead of stalling the reader.
    if (h.length > kMaxPayload)
        return bad();
    // Every kind except Data has one fixed payload length, so the decoders get the size they
    // expect.
    if ((h.kind == Kind::Command && h.length != kCommandPayload) || (h.kind == Kind::Reply && h.length != kReplyPayload)
        || (h.kind == Kind::PowerOn && h.length != 0) || (h.kind == Kind::Hello && h.length != kHelloPayload)
        || (h.kind == Kind::Greeting && h.length != kGreetingPayload) || (h.kind == Kind::Busy && h.length != 0))
        return bad();
    const std::size_t tagSize = (flags & FlagTagged) ? kTagSize : 0;
    const std::size_t total = kHeaderSize + h.length + tagSize + kCrcSize;
    if (n < total)
        return r;
    const uint32_t want = getU32(input.data() + total - kCrcSize);
    if (crc32(input.first(total - kCrcSize)) != want)
        return bad();
    r.status = ParseStatus::Ok;
    r.frameSize = total;
    r.header = h;
    // Payload and tag are views into input and are valid only as long as its bytes are; frameSize
    // is how far to advance to the next frame.
    r.payload = input.subspan(kHeaderSize, h.length);
    if (tagSize)
        r.tag = input.subspan(kHeaderSize + h.length, kTagSize);
    return r;
}

bool appendFrame(std::vector<uint8_t> &out, Header h, std::span<const uint8_t> payload)
{
    return appendFrameWith(out, h, payload, nullptr, Direction::HostToTerminal);
}

bool appendTaggedFrame(std::vector<uint8_t> &out, Header h, std::span<const uint8_t> payload, const Key &key,
                       Direction from)
{
    return appendFrameWith(out, h, payload, &key, from);
}

// frame must start at the same byte that was given to parseFrame. An untagged frame has an empty
// tag and fails here. sodium_memcmp takes the same time wherever the tags differ.
bool verifyTag(std::span<const uint8_t> frame, const Parsed &parsed, const Key &key, Direction from)
{
    if (parsed.status != ParseStatus::Ok || parsed.tag.size() != kTagSize
        || frame.size() < kHeaderSize + parsed.header.length + kTagSize)
        return false;
    ensureSodium();
    uint8_t tag[kTagSize];
    computeTag(key, from, frame.first(kHeaderSize + parsed.header.length), tag);
    return sodium_memcmp(tag, parsed.tag.data(), kTagSize) == 0;
}

std::array<uint8_t, kCommandPayload> encodeCommand(const Command &c)
{
    std::array<uint8_t, kCommandPayload> b{};
    putU32(b.data(), static_cast<uint32_t>(c.code));
    // Signed values travel as their 32-bit pattern: -1 goes out as 0xFFFFFFFF and decodes to -1
    // again.
    putU32(b.data() + 4, static_cast<uint32_t>(c.param1));
    putU32(b.data() + 8, static_cast<uint32_t>(c.param2));
    return b;
}

bool decodeCommand(std::span<const uint8_t> payload, Command &c)
{
    if (payload.size() != kCommandPayload)
        return false;
    c.code = static_cast<int32_t>(getU32(payload.data()));
    c.param1 = static_cast<int32_t>(getU32(payload.data() + 4));
    c.param2 = static_cast<int32_t>(getU32(payload.data() + 8));
    return true;
}

std::array<uint8_t, kReplyPayload> encodeReply(const Reply &r)
{
    // Bytes 2 and 3 stay zero from this initialisation, and decodeReply rejects a reply where they
    // are not.
    std::array<uint8_t, kReplyPayload> b{};
    putU16(b.data(), r.status);
    putU32(b.data() + 4, static_cast<uint32_t>(r.value));
    return b;
}

bool decodeReply(std::span<const uint8_t> payload, Reply &r)
{
    if (payload.size() != kReplyPayload || getU16(payload.data() + 2) != 0)
        return false;
    r.status = getU16(payload.data());
    r.value = static_cast<int32_t>(getU32(payload.data() + 4));
    return true;
}

std::array<uint8_t, kGreetingPayload> encodeGreeting(const Greeting &g)
{
    std::array<uint8_t, kGreetingPayload> b{};
    std::memcpy(b.data(), g.nonce.data(), kNonceSize);
    std::memcpy(b.data() + kNonceSize, g.salt.data(), kSaltSize);
    return b;
}

// Mirrors encodeGreeting, nonce first and then salt; a payload of the wrong size leaves g
// untouched.
bool decodeGreeting(std::span<const uint8_t> payload, Greeting &g)
{
    if (payload.size() != kGreetingPayload)
        return false;
    std::memcpy(g.nonce.data(), payload.data(), kNonceSize);
    std::memcpy(g.salt.data(), payload.data() + kNonceSize, kSaltSize);
    return true;
}

} // namespace quorvil::codec
