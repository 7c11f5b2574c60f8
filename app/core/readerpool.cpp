#include "readerpool.h"

#include "talvor/connection.h"
#include "transferread.h"

#include <vordek/vordek.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <deque>
#include <map>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace talvor::internal {

namespace {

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

// The parent's side of one reader.
struct Reader {
    int row = -1;
    worker::Child child;
    QByteArray buffer;
    std::deque<worker::Frame> frames;
    bool ended = false;    // nothing more comes: end of stream, a bad frame, killed
    bool awaiting = false; // it waits for the verdict: its silence is ours
    std::chrono::steady_clock::time_point deadline;
    QString why; // why it ended early, when the parent knows
    int status = -1;

    void close()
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
    // Its exit status; a reader that has said all still gets a moment to exit.
    void reap()
    {
        close();
        if (child.pid <= 0 || status >= 0)
            return;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        int raw = 0;
        pid_t done = 0;
        while ((done = ::waitpid(child.pid, &raw, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until) {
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

// Readers in processes of their own; their frames are taken a terminal at a time in row
// order, so the files, the ledger and the statuses see what a run in one process would.
class ReaderPool {
public:
    ReaderPool(TransferHost &host, vordek::VORDEK &vordek, LedgerWriter &writer, const QList<CihazRecord> &rows,
               TransferProgress *extra, const TransferJobs &jobs, bool clear)
        : host_(host),
          vordek_(vordek),
          writer_(writer),
          rows_(rows),
          extra_(extra),
          observer_(host, extra),
          jobs_(std::max(1, jobs.jobs)),
          program_(jobs.program),
          clear_(clear)
    {}

    QList<TerminalResult> run()
    {
        // A reader that died must not take this process with it on the next answer.
        struct sigaction ignore = {}, before = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGPIPE, &ignore, &before);
        for (int row = 0; row < rows_.size(); ++row) {
            startReaders();
            const auto it = readers_.find(row);
            if (it == readers_.end())
                break; // a stop asked for: no more terminals started
            results_.append(take(it->second));
            it->second.reap();
            readers_.erase(it);
        }
        for (auto &[row, r] : readers_) {
            r.kill(QString());
            r.reap();
        }
        sigaction(SIGPIPE, &before, nullptr);
        return results_;
    }

private:
    void startReaders()
    {
        // Readers ahead of the writer are buffered, not without bound.
        const std::size_t buffered = std::size_t(4 * jobs_);
        while (next_ < rows_.size() && !stopRequested() && running() < jobs_ && readers_.size() < buffered)
            start(next_++);
    }

    int running() const
    {
        int n = 0;
        for (const auto &[row, r] : readers_)
            n += !r.ended;
        return n;
    }

    void start(int row)
    {
        Reader &r = readers_[row];
        r.row = row;
        const std::optional<worker::Child> child = worker::spawn(program_, QByteArray(readerArgument));
        if (!child) {
            r.why =
                QStringLiteral("cihazı okuyacak süreç başlatılamadı: %1").arg(QString::fromLocal8Bit(strerror(errno)));
            r.ended = true;
            r.status = 0;
            return;
        }
        r.child = *child;
        worker::Writer w;
        putRow(w, rows_.at(row), clear_);
        r.deadline = std::chrono::steady_clock::now() + readerSilence(rows_.at(row));
        if (!worker::writeAll(r.child.toChild, worker::encodeFrame(Row, w.bytes())))
            r.kill(QStringLiteral("cihazı okuyan sürece satır gönderilemedi"));
    }

    // Reads what every reader has sent, waiting at most until the first deadline.
    void pump()
    {
        using Clock = std::chrono::steady_clock;
        std::vector<pollfd> fds;
        std::vector<Reader *> owners;
        auto wait = std::chrono::milliseconds(1000);
        const auto now = Clock::now();
        for (auto &[row, r] : readers_) {
            if (r.ended)
                continue;
            if (!r.awaiting) {
                if (r.deadline <= now) {
                    r.kill(QStringLiteral("cihazı okuyan süreç %1 saniye içinde yanıt vermediği için durduruldu")
                               .arg(readerSilence(rows_.at(row)).count() / 1000));
                    continue;
                }
                wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(r.deadline - now)
                                          + std::chrono::milliseconds(1));
            }
            fds.push_back({r.child.fromChild, POLLIN, 0});
            owners.push_back(&r);
        }
        if (fds.empty())
            return;
        if (::poll(fds.data(), fds.size(), int(wait.count())) <= 0)
            return; // EINTR (a signal) or the time: the caller looks again
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].revents == 0)
                continue;
            Reader &r = *owners[i];
            char chunk[65536];
            const ssize_t n = ::read(r.child.fromChild, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                r.ended = true;
                continue;
            }
            r.buffer.append(chunk, qsizetype(n));
            r.deadline = Clock::now() + readerSilence(rows_.at(r.row));
            for (;;) {
                std::optional<worker::Frame> frame;
                if (!worker::takeFrame(r.buffer, frame)) {
                    r.kill(QStringLiteral("cihazı okuyan süreçten bozuk veri geldi"));
                    break;
                }
                if (!frame)
                    break;
                r.awaiting = frame->type == RecordsEnd;
                r.frames.push_back(std::move(*frame));
            }
        }
    }

    // One terminal, from its reader's frames in order.
    TerminalResult take(Reader &r)
    {
        const CihazRecord &device = rows_.at(r.row);
        if (extra_)
            extra_->terminalStarted(r.row, int(rows_.size()), device);
        std::vector<LogLineFields> records;
        bool connected = false;
        std::optional<Taken> taken;
        uint32_t fetched = 0;
        const auto bad = [&](const char *what) {
            r.kill(QStringLiteral("cihazı okuyan süreçten bozuk veri geldi (%1)").arg(QLatin1String(what)));
        };
        for (;;) {
            startReaders();
            if (r.frames.empty()) {
                if (r.ended)
                    break;
                pump();
                continue;
            }
            const worker::Frame frame = std::move(r.frames.front());
            r.frames.pop_front();
            worker::Reader in(frame.payload);
            switch (frame.type) {
            case Status: {
                const QString text = in.text();
                if (!in.done()) {
                    bad("durum");
                    break;
                }
                connected = connected || text == connectedText();
                host_.setRowStatus(r.row, text);
                break;
            }
            case Fetched:
                fetched = in.u32();
                if (!in.done() || fetched > uint32_t(vordek::kGeneralLogCapacity))
                    bad("kayıt sayısı");
                else if (extra_)
                    extra_->recordsFetched(r.row, fetched);
                break;
            case Records: {
                const qsizetype n = frame.payload.size() / recordSize;
                if (frame.payload.size() % recordSize != 0 || records.size() + std::size_t(n) > fetched) {
                    bad("kayıtlar");
                    break;
                }
                LogLineFields f;
                f.cihazNo = device.cihazNo.value_or(0);
                for (qsizetype k = 0; k < n; ++k) {
                    for (int32_t *v : {&f.enrollNumber, &f.verifyMode, &f.year, &f.month, &f.day, &f.hour, &f.minute})
                        *v = in.i32();
                    records.push_back(f);
                }
                break;
            }
            case RecordsEnd: {
                const uint32_t total = in.u32();
                if (!in.done() || total != records.size() || taken) {
                    bad("kayıt sonu");
                    break;
                }
                // Only a stream that ended complete is written.
                if (const std::optional<FileFailure> blocked = writer_.blockedFailure())
                    taken = Taken{blocked, false, 0};
                else
                    taken = writer_.take(device, records, observer_, r.row);
                worker::Writer w;
                putTaken(w, *taken);
                r.awaiting = false;
                r.deadline = std::chrono::steady_clock::now() + readerSilence(device);
                (void)worker::writeAll(r.child.toChild, worker::encodeFrame(Verdict, w.bytes()));
                break;
            }
            case Cleared:
                if (!taken || taken->failure)
                    bad("silme");
                else
                    writer_.cleared(device.id);
                break;
            case Finished: {
                TerminalResult result;
                if (!getResult(in, result) || result.count != (taken ? taken->count : 0)) {
                    bad("sonuç");
                    break;
                }
                result.row = r.row;
                result.name = device.cihazAd;
                if (extra_)
                    extra_->terminalFinished(result);
                return result;
            }
            default: bad("tür");
            }
        }
        r.reap();
        // A power cut in a reader is one for the whole transfer (the test hook's stops).
        if (WIFEXITED(r.status) && WEXITSTATUS(r.status) == CrashPoint::crashExitStatus
            && !qEnvironmentVariableIsEmpty("TALVOR_TEST_CRASH_AT"))
            ::_exit(CrashPoint::crashExitStatus);
        return lost(r, device, connected, taken, fetched);
    }

    // A reader that ended without its result: nothing of it is written unless its stream
    // ended complete, and then the files and the ledger hold that.
    TerminalResult lost(const Reader &r, const CihazRecord &device, bool connected, const std::optional<Taken> &taken,
                        uint32_t fetched)
    {
        TerminalResult result;
        result.row = r.row;
        result.name = device.cihazAd;
        const QString why = readerEndReason(r);
        if (!connected) {
            result.outcome = TransferOutcome::NotConnected;
            result.status = statusNotConnected();
        } else if (!taken) {
            result.outcome = TransferOutcome::NoData;
            result.status = statusNoData();
        } else {
            result.fetched = fetched;
            result.count = taken->count;
            settleResult(result, *taken, true, clear_, false);
        }
        if (!taken || !taken->failure)
            result.reason = why;
        // It may have died with the terminal disabled for the clear: this process's own link
        // enables it again.
        if (clear_ && connected) {
            const Result<> enabled = enableAfterReader(device);
            if (!enabled) {
                result.leftDisabled = enabled.error().message;
                result.status = RowTexts().leftDisabledAfter(result.status);
            }
        }
        host_.setRowStatus(r.row, result.status);
        host_.statusesSettled();
        if (extra_)
            extra_->terminalFinished(result);
        return result;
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
    int next_ = 0;
    std::map<int, Reader> readers_;
    QList<TerminalResult> results_;
};

} // namespace

QList<TerminalResult> readInProcesses(TransferHost &host, vordek::VORDEK &vordek, LedgerWriter &writer,
                                      const QList<CihazRecord> &rows, TransferProgress *extra, const TransferJobs &jobs,
                                      bool clear)
{
    return ReaderPool(host, vordek, writer, rows, extra, jobs, clear).run();
}

} // namespace talvor::internal
