/*
 * Packs and unpacks the frames that pass between the transfer and a reader process, and runs the
 * reader's end. Each put function writes its fields in the order in which the matching get
 * function reads them, so a field added to one needs the same place in the other.
 * runTransferReader turns each incoming row into a run over one terminal and gives it a taker and
 * a progress object that write to the same output. Once a write there fails, nothing more is sent
 * and the loop ends.
 */
#include "quorvil/quorvil.h"
#include "readerpool.h"
#include "talvor/linkkeys.h"
#include "transferread.h"

#include <vordek/vordek.h>

#include <QList>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <sodium.h>
#include <vector>

namespace talvor::internal {

// An optional number travels as a presence byte and then always four bytes: 7 goes as 1, 7 and a
// missing one as 0, 0. The layout therefore does not depend on which numbers are set. durum is not
// sent.
void putRow(worker::Writer &w, const CihazRecord &r, bool clear)
{
    w.u8(clear);
    w.i64(r.id);
    w.u8(r.cihazNo.has_value());
    w.i32(r.cihazNo.value_or(0));
    w.u8(r.port.has_value());
    w.i32(r.port.value_or(0));
    w.u8(r.sifre.has_value());
    w.i32(r.sifre.value_or(0));
    w.u8(r.sifreUnreadable);
    for (const QString *t : {&r.cihazNoText, &r.cihazAd, &r.bagTur, &r.comNo, &r.baudRate, &r.ip, &r.portText,
                             &r.sifreText, &r.veriYolu, &r.goster})
        w.text(*t);
}

// The fields are assigned while reading and in.done() is asked last, so after false both r and
// clear may be half filled and must not be used.
bool getRow(worker::Reader &in, CihazRecord &r, bool &clear)
{
    clear = in.u8() != 0;
    r.id = in.i64();
    const auto optional = [&](std::optional<int32_t> &v) {
        const bool has = in.u8() != 0;
        // Read even when the presence byte is 0, because the sender writes the number regardless;
        // skipping it would shift every later field.
        const int32_t value = in.i32();
        v = has ? std::optional<int32_t>(value) : std::nullopt;
    };
    optional(r.cihazNo);
    optional(r.port);
    optional(r.sifre);
    r.sifreUnreadable = in.u8() != 0;
    for (QString *t : {&r.cihazNoText, &r.cihazAd, &r.bagTur, &r.comNo, &r.baudRate, &r.ip, &r.portText, &r.sifreText,
                       &r.veriYolu, &r.goster})
        *t = in.text();
    return in.done();
}

void putTaken(worker::Writer &w, const Taken &t)
{
    // One byte carries two facts: 0 is no failure, 1 a failure, 2 a failure with ledgerFailed set.
    // getTaken splits them again, so ledgerFailed counts only together with a failure.
    w.u8(t.failure ? (t.ledgerFailed ? 2 : 1) : 0);
    w.u32(t.count);
    w.text(t.failure ? t.failure->path : QString());
    w.i32(t.failure ? t.failure->error.code : 0);
    w.text(t.failure ? t.failure->error.message : QString());
}

std::optional<Taken> getTaken(worker::Reader &in)
{
    Taken t;
    const uint8_t kind = in.u8();
    t.count = in.u32();
    FileFailure f{in.text(), {}};
    f.error.code = in.i32();
    f.error.message = in.text();
    // The path, code and message are present for kind 0 too, but become a failure only for 1 and
    // 2. Any higher kind rejects the whole answer.
    if (!in.done() || kind > 2)
        return std::nullopt;
    if (kind != 0)
        t.failure = f;
    t.ledgerFailed = kind == 2;
    return t;
}

void putResult(worker::Writer &w, const TerminalResult &r)
{
    w.u8(uint8_t(r.outcome));
    w.u32(r.count);
    w.u32(r.fetched);
    w.i32(r.error);
    w.i32(r.lastError);
    for (const QString *t : {&r.status, &r.failedFile, &r.reason, &r.leftDisabled})
        w.text(*t);
}

bool getResult(worker::Reader &in, TerminalResult &r)
{
    const uint8_t outcome = in.u8();
    r.count = in.u32();
    r.fetched = in.u32();
    r.error = in.i32();
    r.lastError = in.i32();
    for (QString *t : {&r.status, &r.failedFile, &r.reason, &r.leftDisabled})
        *t = in.text();
    // Checked before the cast, so no number beyond Elsewhere becomes an outcome; an enumerator
    // added after Elsewhere would be refused until this bound moves. A count above the fetched
    // total, such as 6 of 5, is refused too.
    if (outcome > uint8_t(TransferOutcome::Elsewhere) || r.count > r.fetched)
        return false;
    r.outcome = TransferOutcome(outcome);
    return in.done();
}

namespace {

// The reader's own end of the protocol: its records go to the parent, which answers with
// what it wrote.
class PipeTaker : public RecordTaker {
public:
    PipeTaker(int in, int out, QByteArray &buffer)
        : in_(in),
          out_(out),
          buffer_(buffer)
    {}

    bool send(uint8_t type, const QByteArray &payload = {})
    {
        // A parent that is gone gets no more; its answer below then says so.
        if (ok_)
            ok_ = worker::writeAll(out_, worker::encodeFrame(type, payload));
        return ok_;
    }

    // This side writes no files itself, so it reports no obstacle; a failure to write comes back
    // in the verdict that take() waits for.
    std::optional<FileFailure> blocked() const override { return std::nullopt; }

    Taken take(TerminalSession &, const std::vector<LogLineFields> &records) override
    {
        // Test hooks: the reader of the terminal named here is killed halfway through its
        // records, or stops and stays silent before their end.
        const auto named = [this](const char *hook) {
            const QByteArray value = qgetenv(hook);
            // An unset or empty variable matches nothing, not even a terminal whose name is empty.
            return !value.isEmpty() && QString::fromUtf8(value) == name;
        };
        const bool kill = named("TALVOR_TEST_KILL_READER");
        const bool hang = named("TALVOR_TEST_HANG_READER");
        const std::size_t stop = kill ? records.size() / 2 : records.size();
        // 5000 records go out as batches of 2048, 2048 and 904. With the kill hook, stop is 2500,
        // so the batches at 0 and 2048 are sent and the loop breaks at 4096. An empty list sends
        // no Records frame at all.
        for (std::size_t at = 0; at < records.size(); at += recordsPerFrame) {
            if (kill && at >= stop)
                break;
            worker::Writer w;
            const std::size_t end = std::min(records.size(), at + recordsPerFrame);
            for (std::size_t k = at; k < end; ++k) {
                const LogLineFields &f = records[k];
                // Seven 32-bit values make the 28 bytes of recordSize; the count and the order are
                // part of the protocol.
                for (const int32_t v : {f.enrollNumber, f.verifyMode, f.year, f.month, f.day, f.hour, f.minute})
                    w.i32(v);
            }
            send(Records, w.bytes());
        }
        if (kill)
            ::raise(SIGKILL);
        if (hang)
            ::raise(SIGSTOP);
        worker::Writer end;
        // Sent for zero records as well, since this is the frame the verdict answers.
        end.u32(uint32_t(records.size()));
        send(RecordsEnd, end.bytes());
        // The parent answers once the terminals before this one are written.
        constexpr auto verdictWait = std::chrono::minutes(10);
        // After a failed send there is no point in waiting. A timeout, a closed input, another
        // frame type and an unreadable verdict all leave taken empty and end in the same failure
        // below, which has no path because no particular file is to blame.
        const std::optional<worker::Frame> answer = ok_ ? worker::readFrame(in_, buffer_, verdictWait) : std::nullopt;
        std::optional<Taken> taken;
        if (answer && answer->type == Verdict) {
            worker::Reader r(answer->payload);
            taken = getTaken(r);
        }
        if (!taken) {
            Taken lost;
            lost.failure = FileFailure{QString(), Error{QStringLiteral("aktarımı yürüten süreçten yanıt alınamadı; "
                                                                       "kayıtların yazılıp yazılmadığı bilinmiyor"),
                                                        0}};
            return lost;
        }
        return *taken;
    }

    void cleared(TerminalSession &) override { send(Cleared); }

    bool ok() const { return ok_; }

    // runTransferReader sets this before each run; only the test hooks in take() read it.
    QString name;

private:
    int in_;
    int out_;
    QByteArray &buffer_; // what came from the parent and is not yet taken
    bool ok_ = true;
};

// What the reader's run reports goes to the parent.
class PipeProgress : public TransferProgress {
public:
    PipeProgress(PipeTaker &pipe, const HandedKeys &keys)
        : pipe_(pipe),
          keys_(keys),
          derivations_(QuorvilKeyDerivations())
    {}
    void recordsFetched(int, uint32_t total) override
    {
        worker::Writer w;
        w.u32(total);
        pipe_.send(Fetched, w.bytes());
    }
    void terminalFinished(const TerminalResult &result) override
    {
        // A key derived for this terminal goes to the parent, which keeps it for the next run.
        QByteArray derived = keys_.derivedSince(derivations_);
        // Moves the mark on, so keys sent now are not sent again with a later result.
        derivations_ = QuorvilKeyDerivations();
        if (!derived.isEmpty()) {
            // Goes ahead of Finished, which is the last frame for a terminal.
            pipe_.send(DerivedKeys, derived);
            sodium_memzero(derived.data(), std::size_t(derived.size()));
        }
        worker::Writer w;
        putResult(w, result);
        pipe_.send(Finished, w.bytes());
    }

private:
    PipeTaker &pipe_;
    const HandedKeys &keys_;
    uint64_t derivations_;
};

} // namespace

} // namespace talvor::internal

namespace talvor {

using namespace internal;

// Returns 2 if no first frame arrives or a frame cannot be accepted, and 0 if the input ends or
// falls silent later, or if the output fails.
int runTransferReader(int in, int out)
{
    // Shared with the taker, because both read frames from the same input and bytes left over by
    // one read belong to the next, whichever of them makes it.
    QByteArray buffer;
    HandedKeys keys;
    PipeTaker pipe(in, out, buffer);
    vordek::VORDEK control;
    // The parent hands out the next terminal as soon as this one is done, or ends the input.
    for (bool first = true; pipe.ok(); first = false) {
        std::optional<worker::Frame> frame =
            worker::readFrame(in, buffer, first ? std::chrono::minutes(1) : std::chrono::minutes(10));
        if (!frame)
            return first ? 2 : 0;
        if (frame->type == KeptKeys) {
            QByteArray &batch = frame->payload;
            const bool taken = keys.take(batch);
            // Wiped before the result is looked at, so a refused batch is cleared as well.
            sodium_memzero(batch.data(), std::size_t(batch.size()));
            if (!taken)
                return 2;
            // Still passes through first = false, so input that ends after a key batch counts as a
            // normal end.
            continue;
        }
        if (frame->type != Row)
            return 2;
        worker::Reader r(frame->payload);
        QList<CihazRecord> rows(1);
        bool clear = false;
        if (!getRow(r, rows[0], clear))
            return 2;
        pipe.name = rows[0].cihazAd;
        // Made anew for each row, so its derivation mark starts at this terminal.
        PipeProgress progress(pipe, keys);
        Run run(nullptr, pipe, &progress, rows);
        run.clear = clear;
        run.statusOut = [&pipe](const QString &text) {
            worker::Writer w;
            w.text(text);
            pipe.send(Status, w.bytes());
        };
        TerminalRunner(control, run, {LinkPolicy::CloseAfterEach, DeviceBracket::EnableAfter}).run(rows, run);
    }
    return 0;
}

} // namespace talvor
