/*
 * Checks the codec from the outside: frame layout and refusal, tags, key derivation with its
 * cache, and the payload encodings. Most frame tests build a valid frame with frame(), change one
 * thing, and repair the checksum when a later check is meant to decide. The key tests share one
 * process-wide cache and derivation counter, so they either call forgetKeys() or use fresh random
 * salts, and they compare counter differences rather than totals.
 */
#include "quorvil_codec/codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace quorvil::codec;

namespace {

// Builds one frame with fixed header values that the round-trip test reads back. A null key gives
// an untagged frame; otherwise the tag is made for the host-to-terminal direction, so verification
// must name the same one.
std::vector<uint8_t> frame(Kind kind, uint8_t flags, std::vector<uint8_t> payload, const Key *key = nullptr)
{
    std::vector<uint8_t> out;
    Header h;
    h.kind = kind;
    h.flags = flags;
    h.machine = 7;
    h.exchange = 0xA1B2C3D4;
    h.seq = 42;
    EXPECT_TRUE(key ? appendTaggedFrame(out, h, payload, *key, Direction::HostToTerminal)
                    : appendFrame(out, h, payload));
    return out;
}

const Salt kSalt = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

Key keyOf(int32_t password, const Salt &salt = kSalt)
{
    Key k;
    // EXPECT is used because gtest's ASSERT macros return without a value, which does not compile
    // in a function that returns a Key.
    EXPECT_TRUE(passwordKey(password, salt, k));
    return k;
}

// The checksum is the last four bytes and covers all before them. Repairing it after an edit lets
// the parser get past the checksum, so the edited field itself is what gets judged.
void refreshCrc(std::vector<uint8_t> &f)
{
    putU32(f.data() + f.size() - 4, crc32(std::span<const uint8_t>(f.data(), f.size() - 4)));
}

} // namespace

TEST(Codec, Crc32MatchesTheStandardCheckValue)
{
    const std::string s = "123456789";
    EXPECT_EQ(crc32({reinterpret_cast<const uint8_t *>(s.data()), s.size()}), 0xCBF43926u);
    // The sliced path and the byte path agree on odd lengths.
    std::vector<uint8_t> big(1000003);
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<uint8_t>(i * 31 + 7);
    // The first result seeds the second call, so a checksum taken in pieces must equal one taken
    // in a single pass. The second piece starts at offset 5 and has 999998 bytes, six more than a
    // multiple of eight, which exercises both an odd start and a leftover tail.
    uint32_t split = crc32(std::span<const uint8_t>(big.data(), 5));
    split = crc32(std::span<const uint8_t>(big.data() + 5, big.size() - 5), split);
    EXPECT_EQ(split, crc32(big));
}

TEST(Codec, FramesRoundTripByteByByteAndBackToBack)
{
    const Key key = linkKey(keyOf(1234), {}, {});
    struct Case {
        Kind kind;
        uint8_t flags;
        std::size_t size;
        bool tagged;
    } cases[] = {
        {Kind::Command, 0, 12, true},
        {Kind::Reply, 0, 8, false},
        {Kind::Data, 0, 0, false},
        {Kind::Data, 0, 4, true},
        {Kind::Data, FlagEx | FlagLast, 0, false},
        {Kind::Data, FlagEx, kMaxPayload, false},
        {Kind::PowerOn, 0, 0, true},
        {Kind::Hello, 0, kHelloPayload, false},
        {Kind::Greeting, 0, kGreetingPayload, false},
        {Kind::Busy, 0, 0, false},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> payload(c.size);
        for (std::size_t i = 0; i < payload.size(); ++i)
            payload[i] = static_cast<uint8_t>(i ^ 0xA5);
        std::vector<uint8_t> f = frame(c.kind, c.flags, payload, c.tagged ? &key : nullptr);
        const std::size_t one = f.size();
        // A second frame follows directly, so the parser must stop at the end of the first rather
        // than take all the bytes it is given.
        const std::vector<uint8_t> second = frame(Kind::Reply, 0, std::vector<uint8_t>(8, 1));
        f.insert(f.end(), second.begin(), second.end());
        // Every strict prefix of the first frame asks for more; never a false frame.
        const std::size_t step = one > 4096 ? 997 : 1;
        // Frames up to 4096 bytes are cut at every length from 0 to one below their size; longer
        // ones at 0, 997, 1994 and so on.
        for (std::size_t n = 0; n < one; n += step)
            ASSERT_EQ(parseFrame(std::span<const uint8_t>(f.data(), n)).status, ParseStatus::NeedMore) << n;
        const Parsed p = parseFrame(f);
        ASSERT_EQ(p.status, ParseStatus::Ok);
        EXPECT_EQ(p.frameSize, one);
        EXPECT_EQ(p.header.kind, c.kind);
        EXPECT_EQ(p.header.machine, 7);
        EXPECT_EQ(p.header.exchange, 0xA1B2C3D4u);
        EXPECT_EQ(p.header.seq, 42u);
        EXPECT_TRUE(std::equal(p.payload.begin(), p.payload.end(), payload.begin(), payload.end()));
        // Rows without a tag must fail verification here, even though they parse as valid frames.
        EXPECT_EQ(verifyTag(f, p, key, Direction::HostToTerminal), c.tagged);
        // Starting at exactly frameSize must land on the second frame's magic; a size off by one
        // byte would fail here.
        const Parsed next = parseFrame(std::span<const uint8_t>(f).subspan(one));
        EXPECT_EQ(next.status, ParseStatus::Ok);
        EXPECT_EQ(next.header.kind, Kind::Reply);
    }
}

TEST(Codec, RefusesDamagedAndMalformedFrames)
{
    const std::vector<uint8_t> good = frame(Kind::Data, 0, {1, 2, 3, 4});
    struct Case {
        const char *name;
        // Counted from the start of the frame: the magic is at 0 and 1, the kind at 2, the flags
        // at 3.
        std::size_t offset;
        uint8_t value;
        // True when the field's own check must refuse the frame; false when the stale checksum
        // must do it.
        bool fixCrc;
    } cases[] = {
        {"bad magic", 0, 0x00, true},
        {"bad second magic byte", 1, 0x00, true},
        {"unknown kind", 2, 8, true},
        {"unknown flag", 3, 0x80, true},
        {"last without ex", 3, FlagLast, true},
        {"payload byte flipped", 21, 0xFF, false},
        {"crc byte flipped", good.size() - 1, 0x00, false},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> f = good;
        // The value replaces the byte, so a row tests something only while the good frame holds a
        // different value there. Changing the good payload can change its checksum byte too.
        f[c.offset] = c.value;
        if (c.fixCrc)
            refreshCrc(f);
        EXPECT_EQ(parseFrame(f).status, ParseStatus::Bad) << c.name;
    }
    // Wrong payload size for the kind.
    std::vector<uint8_t> f = frame(Kind::Data, 0, std::vector<uint8_t>(8));
    // Eight bytes is the size of a Reply, so that kind is left out. The kinds listed need another
    // size, for example 12 for a Command and none for PowerOn or Busy, and with the checksum
    // repaired only the size can be at fault.
    for (Kind k : {Kind::Command, Kind::Hello, Kind::Greeting, Kind::PowerOn, Kind::Busy}) {
        f[2] = static_cast<uint8_t>(k);
        refreshCrc(f);
        EXPECT_EQ(parseFrame(f).status, ParseStatus::Bad) << int(k);
    }
    f[2] = static_cast<uint8_t>(Kind::Data);
    f[3] = FlagEx;
    // Eight bytes is right for a Reply, which leaves the Ex flag as the only reason to refuse.
    f[2] = static_cast<uint8_t>(Kind::Reply);
    refreshCrc(f);
    EXPECT_EQ(parseFrame(f).status, ParseStatus::Bad) << "ex on a reply";
}

TEST(Codec, OverlongFrameIsRefusedFromItsHeaderAlone)
{
    std::vector<uint8_t> header = frame(Kind::Data, 0, {});
    // Only the header is left, with the payload length at offset 16. The answer must be Bad and
    // not NeedMore, or a reader would go on buffering for a payload that can never be accepted.
    header.resize(kHeaderSize);
    putU32(header.data() + 16, static_cast<uint32_t>(kMaxPayload + 1));
    EXPECT_EQ(parseFrame(header).status, ParseStatus::Bad);
    // The largest 32-bit length: adding the header size to it in 32-bit arithmetic would wrap to a
    // small number and slip under the limit.
    putU32(header.data() + 16, 0xFFFFFFFFu);
    EXPECT_EQ(parseFrame(header).status, ParseStatus::Bad);
    std::vector<uint8_t> payload(kMaxPayload + 1);
    std::vector<uint8_t> out;
    // The writing side keeps the same limit, and a refusal leaves the output as it was, so no
    // partial frame gets into a buffer that may already hold others.
    EXPECT_FALSE(appendFrame(out, Header{}, payload));
    EXPECT_TRUE(out.empty());
}

TEST(Codec, TagBindsPasswordSaltNoncesDirectionHeaderAndPayload)
{
    const Nonce terminal = {1}, host = {2};
    const Key key = linkKey(keyOf(1234), terminal, host);
    std::vector<uint8_t> f = frame(Kind::Command, 0, std::vector<uint8_t>(12, 3), &key);
    Parsed p = parseFrame(f);
    ASSERT_EQ(p.status, ParseStatus::Ok);
    EXPECT_TRUE(verifyTag(f, p, key, Direction::HostToTerminal));
    EXPECT_FALSE(verifyTag(f, p, key, Direction::TerminalToHost)) << "a frame cannot be reflected";
    Salt otherSalt = kSalt;
    otherSalt[15] ^= 1;
    // Each key differs from the right one in a single respect: password, salt, terminal nonce,
    // host nonce, and last the order of the two nonces.
    const Key others[] = {
        linkKey(keyOf(1235), terminal, host), linkKey(keyOf(1234, otherSalt), terminal, host),
        linkKey(keyOf(1234), {3}, host),      linkKey(keyOf(1234), terminal, {3}),
        linkKey(keyOf(1234), host, terminal),
    };
    for (const Key &other : others)
        EXPECT_FALSE(verifyTag(f, p, other, Direction::HostToTerminal));
    for (std::size_t offset : {std::size_t{12}, std::size_t{8}, std::size_t{4}, std::size_t{kHeaderSize}}) {
        std::vector<uint8_t> t = f; // seq, exchange, machine, payload
        t[offset] ^= 1;
        // With the checksum repaired the altered frame parses as Ok, so the tag alone has to
        // notice the change.
        refreshCrc(t);
        const Parsed q = parseFrame(t);
        ASSERT_EQ(q.status, ParseStatus::Ok);
        EXPECT_FALSE(verifyTag(t, q, key, Direction::HostToTerminal)) << offset;
    }
    // An untagged frame never verifies.
    const std::vector<uint8_t> plain = frame(Kind::Command, 0, std::vector<uint8_t>(12, 3));
    EXPECT_FALSE(verifyTag(plain, parseFrame(plain), key, Direction::HostToTerminal));
}

TEST(Codec, PasswordKeyIsStableAndCached)
{
    // The slow derivation is done once per password and salt; a second ask is served at once.
    const Salt salt = {9, 9, 9};
    Key first, second;
    ASSERT_TRUE(passwordKey(77, salt, first));
    ASSERT_TRUE(passwordKey(77, salt, second));
    EXPECT_EQ(first, second);
    EXPECT_NE(first, keyOf(78, salt));
    EXPECT_NE(first, Key{});
}

// A fleet of terminals, each with its own salt and password, as a registry could hold them.
struct Fleet {
    std::vector<Salt> salts;
    explicit Fleet(std::size_t n)
        : salts(n)
    {
        for (Salt &s : salts)
            randomFill(s);
    }
    // Passwords are seven apart, so asking with one more than a terminal's own, 100008 instead of
    // 100007 for terminal 1, never hits another terminal's password.
    static int32_t passwordOf(std::size_t i) { return static_cast<int32_t>(100000 + i * 7); }
    // Keys come back in the order of the salts, so the results of two passes can be compared
    // directly.
    std::vector<Key> derive() const
    {
        std::vector<Key> keys;
        for (std::size_t i = 0; i < salts.size(); ++i)
            keys.push_back(keyOf(passwordOf(i), salts[i]));
        return keys;
    }
};

TEST(Codec, KeyCacheServesAWholeFleetOnTheSecondPass)
{
    // More terminals than the old 64-pair cache held: a window open all day must not derive again.
    const Fleet fleet(130);
    const uint64_t before = keyDerivations();
    const std::vector<Key> first = fleet.derive();
    EXPECT_EQ(keyDerivations() - before, fleet.salts.size());
    const std::vector<Key> second = fleet.derive();
    EXPECT_EQ(keyDerivations() - before, fleet.salts.size()) << "the second pass derived again";
    EXPECT_EQ(first, second);
}

TEST(Codec, KeptKeysComeBackOnlyForTheirPasswordAndDigestKey)
{
    // Export hands out whatever the cache holds, so keys from earlier tests must go before exactly
    // three can be expected.
    forgetKeys();
    const Fleet fleet(3);
    const std::vector<Key> keys = fleet.derive();
    DigestKey digestKey;
    randomFill(digestKey);
    std::vector<uint8_t> kept(kKeptKeySize * 8);
    ASSERT_EQ(exportKeys(digestKey, kept.data(), 8), 3u);
    EXPECT_EQ(exportKeys(digestKey, kept.data(), 2), 2u) << "capacity is respected";
    // The capped export wrote into the same buffer, so the full one is repeated before its entries
    // are used below.
    ASSERT_EQ(exportKeys(digestKey, kept.data(), 8), 3u);
    // No entry carries a password in any byte order.
    for (std::size_t i = 0; i < 3; ++i) {
        uint8_t le[4];
        putU32(le, static_cast<uint32_t>(Fleet::passwordOf(i)));
        EXPECT_EQ(std::search(kept.begin(), kept.end(), le, le + 4), kept.end());
    }

    struct Case {
        const char *what;
        bool otherDigestKey;
        int32_t passwordShift; // ask with another password than the key was made for
        bool derivesAgain;
    };
    const Case cases[] = {
        {"same digest key, same password", false, 0, false},
        {"another host's digest key", true, 0, true},
        {"the terminal's password changed", false, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        forgetKeys();
        DigestKey importKey = digestKey;
        if (c.otherDigestKey)
            importKey[0] ^= 1;
        // Import takes all three entries even under the wrong digest key; the mismatch shows only
        // at the lookup, which then derives again.
        EXPECT_EQ(importKeys(importKey, kept.data(), 3), 3u);
        const uint64_t before = keyDerivations();
        Key k;
        // Terminal 1 has password 100007. With a shift of 0 the kept entry can serve; a shift of 1
        // asks for 100008 with the same salt and must cost one derivation.
        ASSERT_TRUE(passwordKey(Fleet::passwordOf(1) + c.passwordShift, fleet.salts[1], k));
        EXPECT_EQ(keyDerivations() - before, c.derivesAgain ? 1u : 0u);
        if (!c.derivesAgain) {
            EXPECT_EQ(k, keys[1]);
        }
    }

    // Kept keys this run did not need are handed back, so a run over some terminals keeps the rest.
    forgetKeys();
    ASSERT_EQ(importKeys(digestKey, kept.data(), 3), 3u);
    // Only one of the three imported entries is used here, yet the export below must return all
    // three.
    keyOf(Fleet::passwordOf(0), fleet.salts[0]);
    std::vector<uint8_t> again(kKeptKeySize * 8);
    ASSERT_EQ(exportKeys(digestKey, again.data(), 8), 3u);
    forgetKeys();
    ASSERT_EQ(importKeys(digestKey, again.data(), 3), 3u);
    const uint64_t before = keyDerivations();
    // The counter stands still only if all three keys, used or not, survived the second export and
    // import.
    EXPECT_EQ(fleet.derive(), keys);
    EXPECT_EQ(keyDerivations(), before);
}

TEST(Codec, KeyCacheStaysWithinItsBound)
{
    // Hostile greetings with ever new salts: entries handed in count against the same bound.
    forgetKeys();
    DigestKey digestKey{};
    std::vector<uint8_t> many(kKeptKeySize * (kKeyCacheLimit + 10));
    randomBytes(many.data(), many.size());
    // Random bytes are taken as entries until the cache is full. The return value counts those
    // accepted, so the ten beyond the limit are missing from it.
    EXPECT_EQ(importKeys(digestKey, many.data(), kKeyCacheLimit + 10), kKeyCacheLimit);
    keyOf(5, kSalt); // a derived key displaces one handed in
    std::vector<uint8_t> out(kKeptKeySize * (kKeyCacheLimit + 10));
    EXPECT_EQ(exportKeys(digestKey, out.data(), kKeyCacheLimit + 10), kKeyCacheLimit);
    Key k;
    const uint64_t before = keyDerivations();
    // The derived key must be among those kept. A full cache that simply declined new keys would
    // pass the count above but derive again here.
    ASSERT_TRUE(passwordKey(5, kSalt, k));
    EXPECT_EQ(keyDerivations(), before);
}

TEST(Codec, GreetingPayload)
{
    Greeting g;
    randomFill(g.nonce);
    randomFill(g.salt);
    Greeting back;
    ASSERT_TRUE(decodeGreeting(encodeGreeting(g), back));
    EXPECT_EQ(back.nonce, g.nonce);
    EXPECT_EQ(back.salt, g.salt);
    EXPECT_NE(g.nonce, Nonce{});
    // A payload of the wrong length must be refused rather than partly decoded.
    EXPECT_FALSE(decodeGreeting(std::vector<uint8_t>(31), back));
}

TEST(Codec, FindMagicResynchronises)
{
    const std::vector<uint8_t> bytes = {1, 2, kMagic0, 3, kMagic0, kMagic1, 9};
    // The first magic byte at index 2 is followed by 3, so it is passed over; the full pair starts
    // at index 4.
    EXPECT_EQ(findMagic(bytes), 4u);
    // From index 5 only the second magic byte and a 9 remain, and the size of the input, 7, means
    // nothing was found.
    EXPECT_EQ(findMagic(bytes, 5), bytes.size());
    const std::vector<uint8_t> tail = {1, kMagic0};
    EXPECT_EQ(findMagic(tail), 1u); // could still be a frame start
}

TEST(Codec, CommandAndReplyPayloads)
{
    Command c;
    // 263 does not fit in one byte and -5 is negative, so a truncated code or a lost sign would
    // show.
    ASSERT_TRUE(decodeCommand(encodeCommand({263, 1, -5}), c));
    EXPECT_EQ(c.code, 263);
    EXPECT_EQ(c.param2, -5);
    const auto r = encodeReply({0xFFFF, -2});
    EXPECT_EQ(r[0], 0xFF);
    Reply back;
    ASSERT_TRUE(decodeReply(r, back));
    EXPECT_EQ(back.status, 0xFFFF);
    EXPECT_EQ(back.value, -2);
    auto bad = r;
    // The status fills the first two bytes. The byte after them must not be set, and the decoder
    // refuses the reply instead of ignoring it.
    bad[2] = 1;
    EXPECT_FALSE(decodeReply(bad, back));
}
