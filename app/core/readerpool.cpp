#include "readerpool.h"

#include "talvor/connection.h"
#include "talvor/linkkeys.h"
#include "transferread.h"

#include <vordek/vordek.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <deque>
#include <list>
#include <poll.h>
#include <sodium.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace talvor::internal {

namespace {

using Clock = std::chrono::steady_clock;

int envMs(const char *name, int fallback)
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue(name, &ok);
    return ok && ms >= 1 && ms <= 600000 ? ms : fallback;
}

// The longest a reader may stay silent while it owes the parent a frame: between two frames
// lie at most a connect and three calls (a re-enable on a new link), each with the link's
// own deadline, and on a serial line the time a full log needs at its rate.
std::chrono::milliseconds readerSilence(const CihazRecord &row)
{
    const int64_t connect = envMs("QUORVIL_CONNECT_TIMEOUT_MS", 3000);
    const int64_t io = envMs("QUORVIL_IO_TIMEOUT_MS", 5000);
    int64_t line = 0;
    if (!row.isNetwork() && row.baudRateValue().value_or(0) > 0)
        line = int64_t(vordek::kGeneralLogCapacity) * 16 * 10 * 1000 / *row.baudRateValue();
    return std::chrono::milliseconds(2 * connect + 4 * io + line + 2000);
}

void wipe(QByteArray &bytes)
{
    if (!bytes.isEmpty())
        sodium_memzero(bytes.data(), std::size_t(bytes.size()));
}

// The parent's side of one reader process. It reads the terminals it is handed one after
// another, so a process start is paid once per reader, not once per terminal.
struct Reader {
    worker::Child child;
    QByteArray buffer;
    std::deque<worker::Frame> frames;
    int row = -1;          // the terminal it reads now; -1 while it waits for one
    bool ended = false;    // nothing more comes: end of stream, a bad frame, killed
    bool awaiting = false; // it waits for the verdict: its silence is ours
    Clock::time_point deadline;
    QString why; // why it ended early, when the parent knows
    int status = -1;

    void closePipes()
    {
        for (int *fd : {&child.toChild, &child.fromChild}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    }
    void kill(const QString &reason)
    {
        if (why.isEmpty())
            why = reason;
        if (child.pid > 0 && status < 0)
            ::kill(child.pid, SIGKILL);
        ended = true;
    }
    bool send(uint8_t type, const QByteArray &payload)
    {
        QByteArray frame = worker::encodeFrame(type, payload);
        const bool sent = child.toChild >= 0 && worker::writeAll(child.toChild, frame);
        if (type == KeptKeys)
            wipe(frame);
        return sent;
    }
    // Its exit status; a reader that has said all still gets a moment to exit.
    void reap()
    {
        closePipes();
        if (child.pid <= 0 || status >= 0)
            return;
        const auto until = Clock::now() + std::chrono::seconds(2);
        int raw = 0;
        pid_t done = 0;
        while ((done = ::waitpid(child.pid, &raw, WNOHANG)) == 0 && Clock::now() < until) {
            pollfd none{-1, 0, 0};
            ::poll(&none, 0, 5);
        }
        if (done == 0) {
            ::kill(child.pid, SIGKILL);
            done = ::waitpid(child.pid, &raw, 0);
        }
        status = done == child.pid ? raw : 0;
    }
};

QString readerEndReason(const Reader &r)
{
    if (!r.why.isEmpty())
        return r.why;
    if (WIFSIGNALED(r.status))
        return QStringLiteral("cihazı okuyan süreç beklenmedik biçimde sona erdi (sinyal %1)").arg(WTERMSIG(r.status));
    return QStringLiteral("cihazı okuyan süreç işini bitirmeden sona erdi (çıkış kodu %1)")
        .arg(WIFEXITED(r.status) ? WEXITSTATUS(r.status) : -1);
}

// What the parent knows of one terminal row while its reader works on it.
struct RowState {
    bool connected = false;
    uint32_t fetched = 0;
    std::vector<LogLineFields> records;
    bool complete = false; // its records have all come and wait for the writer
    std::optional<Taken> taken;
    std::optional<TerminalResult> result;
    std::optional<QString> lostWhy;    // its reader ended before its result
    std::optional<QString> markerKept; // cleared, but the ledger's marker could not be emptied
};

// Forwards the writer's progress on a row to the command line's reports.
struct WriterObserver : TerminalObserver {
    TransferHost &host;
    TransferProgress *extra;
    WriterObserver(TransferHost &h, TransferProgress *p)
        : host(h),
          extra(p)
    {}
    void rowStatus(int row, const QString &text) override { host.setRowStatus(row, text); }
    void progress(int row, uint32_t done, uint32_t) override
    {
        if (extra)
            extra->recordWritten(row, done);
    }
    void processEvents() override { host.processEvents(); }
};

// Readers in processes of their own. They read ahead; the records are written a terminal at
// a time in row order and the results reported in row order, so the files, the ledger and
// the command line's lines are what a run in one process gives. A terminal whose records are
// written no longer holds up the next one while its reader clears and enables it.
class ReaderPool {
public:
    ReaderPool(TransferHost &host, vordek::VORDEK &vordek, LedgerWriter &writer, const QList<CihazRecord> &rows,
               TransferProgress *extra, const TransferJobs &jobs, bool clear, LinkKeyFile *keys)
        : host_(host),
          vordek_(vordek),
          writer_(writer),
          rows_(rows),
          extra_(extra),
          observer_(host, extra),
          jobs_(std::max(1, jobs.jobs)),
          program_(jobs.program),
          clear_(clear),
          keys_(keys),
          state_(std::size_t(rows.size()))
    {
        if (keys_)
            handOut_ = keys_->handOut();
    }

    ~ReaderPool()
    {
        for (QByteArray &batch : handOut_)
            wipe(batch);
    }

    PoolResult run()
    {
        // A reader that died must not take this process with it on the next answer.
        struct sigaction ignore = {}, before = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGPIPE, &ignore, &before);
        for (;;) {
            assign();
            const bool moved = dispatch() | write();
            report();
            // A stop asked for: no more terminals handed out; those under way finish.
            if (reported_ == next_ && (next_ == int(rows_.size()) || stopRequested()))
                break;
            if (!moved)
                pump();
        }
        // An end of input tells each reader there is no more.
        for (Reader &r : readers_)
            r.closePipes();
        for (Reader &r : readers_)
            r.reap();
        sigaction(SIGPIPE, &before, nullptr);
        return {results_, claimed_};
    }

private:
    // Terminals to idle readers, in row order, starting readers up to the jobs.
    void assign()
    {
        while (next_ < int(rows_.size()) && !stopRequested()) {
            Reader *idle = nullptr;
            for (Reader &r : readers_)
                if (!r.ended && r.row < 0)
                    idle = &r;
            if (!idle && running() >= std::min(jobs_, int(rows_.size()) - next_))
                return;
            const int row = next_++;
            if (const std::optional<LeftAlone> alone = takeTerminal(host_, writer_, rows_, row, claimed_)) {
                TerminalResult result;
                result.row = row;
                result.name = rows_.at(row).cihazAd;
                result.outcome = alone->outcome;
                result.status = alone->status;
                result.reason = alone->status;
                result.leftAlone = true;
                state_[row].result = result;
                continue;
            }
            if (!idle && !(idle = start())) {
                TerminalResult result;
                result.row = row;
                result.name = rows_.at(row).cihazAd;
                result.status = statusNotConnected();
                result.reason = startError_;
                host_.setRowStatus(row, result.status);
                state_[row].result = result;
                continue;
            }
            idle->row = row;
            idle->awaiting = false;
            idle->deadline = Clock::now() + readerSilence(rows_.at(row));
            worker::Writer w;
            putRow(w, rows_.at(row), clear_);
            if (!idle->send(Row, w.bytes()))
                idle->kill(QStringLiteral("cihazı okuyan sürece satır gönderilemedi"));
        }
    }

    int running() const
    {
        int n = 0;
        for (const Reader &r : readers_)
            n += !r.ended;
        return n;
    }

    // A new reader, handed the kept link keys first.
    Reader *start()
    {
        const std::optional<worker::Child> child = worker::spawn(program_, QByteArray(readerArgument));
        if (!child) {
            startError_ =
                QStringLiteral("cihazı okuyacak süreç başlatılamadı: %1").arg(QString::fromLocal8Bit(strerror(errno)));
            return nullptr;
        }
        Reader &r = readers_.emplace_back();
        r.child = *child;
        for (const QByteArray &batch : handOut_) {
            if (!r.send(KeptKeys, batch)) {
                r.kill(QStringLiteral("cihazı okuyan sürece bağlantı anahtarları gönderilemedi"));
                break;
            }
        }
        return &r;
    }

    // Every frame that has come, and the rows of readers that ended; true when anything moved.
    bool dispatch()
    {
        bool moved = false;
        for (auto it = readers_.begin(); it != readers_.end();) {
            Reader &r = *it;
            while (!r.frames.empty() && !r.ended) {
                worker::Frame frame = std::move(r.frames.front());
                r.frames.pop_front();
                handle(r, frame);
                moved = true;
            }
            if (r.ended) {
                if (r.row >= 0)
                    lost(r);
                r.reap();
                it = readers_.erase(it);
                moved = true;
            } else {
                ++it;
            }
        }
        return moved;
    }

    void handle(Reader &r, worker::Frame &frame)
    {
        worker::Reader in(frame.payload);
        const auto bad = [&](const char *what) {
            r.kill(QStringLiteral("cihazı okuyan süreçten bozuk veri geldi (%1)").arg(QLatin1String(what)));
        };
        if (frame.type == DerivedKeys) {
            if (keys_ && !keys_->takeDerived(frame.payload))
                bad("anahtar");
            wipe(frame.payload);
            return;
        }
        if (r.row < 0) {
            bad("tür");
            return;
        }
        const int row = r.row;
        RowState &s = state_[row];
        const CihazRecord &device = rows_.at(row);
        switch (frame.type) {
        case Status: {
            const QString text = in.text();
            if (!in.done())
                return bad("durum");
            s.connected = s.connected || text == connectedText();
            host_.setRowStatus(row, text);
            return;
        }
        case Fetched:
            s.fetched = in.u32();
            if (!in.done() || s.fetched > uint32_t(vordek::kGeneralLogCapacity) || s.complete)
                return bad("kayıt sayısı");
            if (extra_ && row == started_)
                extra_->recordsFetched(row, s.fetched);
            return;
        case Records: {
            const qsizetype n = frame.payload.size() / recordSize;
            if (frame.payload.size() % recordSize != 0 || s.records.size() + std::size_t(n) > s.fetched || s.complete)
                return bad("kayıtlar");
            LogLineFields f;
            f.cihazNo = device.cihazNo.value_or(0);
            for (qsizetype k = 0; k < n; ++k) {
                for (int32_t *v : {&f.enrollNumber, &f.verifyMode, &f.year, &f.month, &f.day, &f.hour, &f.minute})
                    *v = in.i32();
                s.records.push_back(f);
            }
            return;
        }
        case RecordsEnd: {
            const uint32_t total = in.u32();
            if (!in.done() || total != s.records.size() || s.complete)
                return bad("kayıt sonu");
            // Only a stream that ended complete is written; the writer takes it in its turn.
            s.complete = true;
            r.awaiting = true;
            return;
        }
        case Cleared:
            if (!s.taken || s.taken->failure)
                return bad("silme");
            if (const std::optional<FileFailure> kept = writer_.cleared(device.id))
                s.markerKept = kept->error.message;
            return;
        case Finished: {
            TerminalResult result;
            if (!getResult(in, result) || s.complete != s.taken.has_value()
                || result.count != (s.taken ? s.taken->count : 0))
                return bad("sonuç");
            result.row = row;
            result.name = device.cihazAd;
            if (s.markerKept)
                result.reason = markerKeptReason(*s.markerKept);
            s.records = {};
            s.result = result;
            r.row = -1; // free for the next terminal
            return;
        }
        default: return bad("tür");
        }
    }

    // The rows whose turn it is, in row order: records written and the verdict sent, or
    // passed over when they have none.
    bool write()
    {
        bool moved = false;
        while (written_ < next_) {
            RowState &s = state_[written_];
            if (!s.result && !s.complete)
                return moved;
            announce(written_);
            if (s.complete && !s.taken) {
                const CihazRecord &device = rows_.at(written_);
                if (const std::optional<FileFailure> blocked = writer_.blockedFailure())
                    s.taken = Taken{blocked, false, 0};
                else
                    s.taken = writer_.take(device, s.records, observer_, written_);
                s.records = {};
                if (Reader *r = readerOf(written_)) {
                    worker::Writer w;
                    putTaken(w, *s.taken);
                    r->awaiting = false;
                    r->deadline = Clock::now() + readerSilence(device);
                    (void)r->send(Verdict, w.bytes());
                } else if (s.lostWhy) {
                    settleLost(written_);
                }
            }
            ++written_;
            moved = true;
        }
        return moved;
    }

    // The progress bar's turn for a row: when the writer comes to it.
    void announce(int row)
    {
        if (started_ >= row)
            return;
        started_ = row;
        if (!extra_)
            return;
        extra_->terminalStarted(row, int(rows_.size()), rows_.at(row));
        if (state_[row].fetched > 0 || state_[row].complete)
            extra_->recordsFetched(row, state_[row].fetched);
    }

    // Results in row order, each after its records were written.
    void report()
    {
        bool any = false;
        while (reported_ < written_ && state_[reported_].result) {
            const TerminalResult &result = *state_[reported_].result;
            results_.append(result);
            if (extra_)
                extra_->terminalFinished(result);
            ++reported_;
            any = true;
        }
        if (any)
            host_.statusesSettled();
    }

    Reader *readerOf(int row)
    {
        for (Reader &r : readers_)
            if (r.row == row && !r.ended)
                return &r;
        return nullptr;
    }

    // Reads what every reader has sent, waiting at most until the first deadline.
    void pump()
    {
        std::vector<pollfd> fds;
        std::vector<Reader *> owners;
        auto wait = std::chrono::milliseconds(1000);
        const auto now = Clock::now();
        for (Reader &r : readers_) {
            if (r.ended)
                continue;
            if (r.row >= 0 && !r.awaiting)
                wait = std::min(wait, std::max(std::chrono::milliseconds(0),
                                               std::chrono::duration_cast<std::chrono::milliseconds>(r.deadline - now)
                                                   + std::chrono::milliseconds(1)));
            fds.push_back({r.child.fromChild, POLLIN, 0});
            owners.push_back(&r);
        }
        if (fds.empty())
            return;
        // EINTR (a signal) or the time: the caller looks again.
        if (::poll(fds.data(), fds.size(), int(wait.count())) > 0) {
            for (std::size_t i = 0; i < fds.size(); ++i)
                if (fds[i].revents != 0)
                    receive(*owners[i]);
        }
        // Silence is judged after what has come was read: a writer busy for long is no
        // reader's fault.
        const auto after = Clock::now();
        for (std::size_t i = 0; i < owners.size(); ++i) {
            Reader &r = *owners[i];
            if (!r.ended && r.row >= 0 && !r.awaiting && r.frames.empty() && fds[i].revents == 0 && r.deadline <= after)
                r.kill(QStringLiteral("cihazı okuyan süreç %1 saniye içinde yanıt vermediği için durduruldu")
                           .arg(readerSilence(rows_.at(r.row)).count() / 1000));
        }
    }

    void receive(Reader &r)
    {
        char chunk[65536];
        const ssize_t n = ::read(r.child.fromChild, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            return;
        if (n <= 0) {
            r.ended = true;
            return;
        }
        r.buffer.append(chunk, qsizetype(n));
        if (r.row >= 0)
            r.deadline = Clock::now() + readerSilence(rows_.at(r.row));
        for (;;) {
            std::optional<worker::Frame> frame;
            if (!worker::takeFrame(r.buffer, frame)) {
                r.kill(QStringLiteral("cihazı okuyan süreçten bozuk veri geldi"));
                return;
            }
            if (!frame)
                return;
            r.frames.push_back(std::move(*frame));
        }
    }

    // A reader that ended in the middle of a terminal: nothing of it is written unless its
    // records came complete, and then they are written in their turn and the result waits.
    void lost(Reader &r)
    {
        r.reap();
        // A power cut in a reader is one for the whole transfer (the test hook's stops).
        if (WIFEXITED(r.status) && WEXITSTATUS(r.status) == CrashPoint::crashExitStatus
            && !qEnvironmentVariableIsEmpty("TALVOR_TEST_CRASH_AT"))
            ::_exit(CrashPoint::crashExitStatus);
        const int row = r.row;
        r.row = -1;
        RowState &s = state_[row];
        s.lostWhy = readerEndReason(r);
        if (!s.complete || s.taken)
            settleLost(row);
    }

    void settleLost(int row)
    {
        RowState &s = state_[row];
        const CihazRecord &device = rows_.at(row);
        s.records = {};
        TerminalResult result;
        result.row = row;
        result.name = device.cihazAd;
        if (!s.connected) {
            result.outcome = TransferOutcome::NotConnected;
            result.status = statusNotConnected();
        } else if (!s.taken) {
            result.outcome = TransferOutcome::NoData;
            result.status = statusNoData();
        } else {
            result.fetched = s.fetched;
            result.count = s.taken->count;
            settleResult(result, *s.taken, true, clear_, false);
        }
        if (!s.taken || !s.taken->failure)
            result.reason = *s.lostWhy;
        // It may have died with the terminal disabled for the clear: this process's own link
        // enables it again.
        if (clear_ && s.connected) {
            const Result<> enabled = enableAfterReader(device);
            if (!enabled) {
                result.leftDisabled = enabled.error().message;
                result.status = RowTexts().leftDisabledAfter(result.status);
            }
        }
        host_.setRowStatus(row, result.status);
        s.result = result;
    }

    // The terminal may not have noticed the dead reader's link closing yet: a few tries.
    Result<> enableAfterReader(const CihazRecord &device)
    {
        for (int attempt = 0;; ++attempt) {
            const bool reached = BAGLANTIKUR(device, vordek_);
            if (reached && !vordek_.terminalBusy()) {
                const Result<> enabled = enableAgain(vordek_, *device.cihazNo, &device);
                vordek_.CloseCommPort();
                if (enabled || !vordek_.terminalBusy() || attempt >= 4)
                    return enabled;
            } else {
                vordek_.CloseCommPort();
                if (!vordek_.terminalBusy() || attempt >= 4)
                    return Failure(QStringLiteral("cihaza yeniden bağlanılamadı"));
            }
            pollfd none{-1, 0, 0};
            ::poll(&none, 0, 50);
        }
    }

    TransferHost &host_;
    vordek::VORDEK &vordek_;
    LedgerWriter &writer_;
    const QList<CihazRecord> &rows_;
    TransferProgress *extra_;
    WriterObserver observer_;
    int jobs_;
    QByteArray program_;
    bool clear_;
    LinkKeyFile *keys_;
    std::vector<QByteArray> handOut_;
    std::vector<RowState> state_;
    std::list<Reader> readers_; // stable addresses while others come and go
    QString startError_;
    int next_ = 0;     // the next row to hand out
    int written_ = 0;  // rows before this one had their turn at the writer
    int reported_ = 0; // rows before this one are in results_
    int started_ = -1; // the last row the progress bar was told of
    QList<TerminalResult> results_;
    QList<int> claimed_;
};

} // namespace

PoolResult readInProcesses(TransferHost &host, vordek::VORDEK &vordek, LedgerWriter &writer,
                           const QList<CihazRecord> &rows, TransferProgress *extra, const TransferJobs &jobs,
                           bool clear, LinkKeyFile *keys)
{
    return ReaderPool(host, vordek, writer, rows, extra, jobs, clear, keys).run();
}

} // namespace talvor::internal
