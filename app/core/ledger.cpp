/*
 * Works out, without touching the database or a file, which of a terminal's records are new and
 * which go into the files. planLedger hashes as many leading records as the stored marker counts
 * as taken: a matching digest means the same log, perhaps grown, and a mismatch a cleared or
 * replaced one. The marker in the plan is the state to store next.
 */
#include "talvor/ledger.h"

#include <algorithm>
#include <sodium.h>

namespace talvor {

namespace {

// Fed in blocks: one hash call per record would cost more than the hashing.
class Digest {
public:
    Digest() { crypto_generichash_init(&state_, nullptr, 0, punchDigestSize); }

    void add(std::span<const LogLineFields> records)
    {
        constexpr std::size_t perRecord = 7 * 4;
        unsigned char block[512 * perRecord];
        while (!records.empty()) {
            const std::size_t n = std::min<std::size_t>(records.size(), sizeof block / perRecord);
            unsigned char *p = block;
            for (const LogLineFields &f : records.first(n)) {
                // Little-endian by hand, so the digest does not depend on the machine's byte
                // order. cihazNo is left out.
                for (const int32_t v : {f.enrollNumber, f.verifyMode, f.year, f.month, f.day, f.hour, f.minute}) {
                    const auto u = uint32_t(v);
                    *p++ = uint8_t(u);
                    *p++ = uint8_t(u >> 8);
                    *p++ = uint8_t(u >> 16);
                    *p++ = uint8_t(u >> 24);
                }
            }
            crypto_generichash_update(&state_, block, std::size_t(p - block));
            records = records.subspan(n);
        }
    }

    // The digest so far; the state goes on.
    QByteArray value() const
    {
        crypto_generichash_state copy = state_;
        QByteArray out(punchDigestSize, Qt::Uninitialized);
        crypto_generichash_final(&copy, reinterpret_cast<unsigned char *>(out.data()), punchDigestSize);
        return out;
    }

private:
    crypto_generichash_state state_;
};

} // namespace

QByteArray punchDigest(std::span<const LogLineFields> records)
{
    Digest d;
    d.add(records);
    return d.value();
}

LedgerPlan planLedger(const LedgerMarker &marker, std::span<const LogLineFields> records, AppendRule rule)
{
    const auto n = int64_t(records.size());
    LedgerPlan plan;
    Digest d;
    if (marker.taken > 0 && marker.taken <= n) {
        d.add(records.first(std::size_t(marker.taken)));
        plan.sameLog = d.value() == marker.digest;
    }
    // An empty marker is the head of any log.
    if (marker.taken == 0)
        plan.sameLog = true;
    if (plan.sameLog) {
        plan.newFrom = marker.taken;
        plan.marker.firstId = marker.firstId;
        plan.marker.written = marker.written;
    } else {
        // Cleared or replaced: nothing of it was taken before.
        d = Digest();
        plan.newFrom = 0;
    }
    // With 100 taken, 120 read and a match, the hash already covers the first 100, so adding the
    // last 20 gives the digest of all 120.
    d.add(records.subspan(std::size_t(plan.newFrom)));
    plan.marker.taken = n;
    plan.marker.digest = n > 0 ? d.value() : QByteArray();
    if (n == 0)
        plan.marker.firstId = 0;
    // With 100 taken, 60 written and 120 read of the same log, the lines start at 0, 60 and 100 in
    // the order below. The first rule leaves written at 60, the others set it to 120.
    switch (rule) {
    case AppendRule::EveryRecord: plan.linesFrom = 0; break;
    case AppendRule::NotYetWritten:
        plan.linesFrom = plan.marker.written;
        plan.marker.written = n;
        break;
    case AppendRule::OnlyNew:
        plan.linesFrom = plan.newFrom;
        plan.marker.written = n;
        break;
    }
    // Phase and step belong to the last file step, not to the log; left in, they could make an
    // unchanged log look changed.
    LedgerMarker before = marker;
    before.phase = LedgerPhase::None;
    before.step = {};
    plan.changed = plan.newFrom < n || before != plan.marker;
    return plan;
}

} // namespace talvor
