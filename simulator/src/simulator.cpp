#include "simulator/simulator.h"

#include "dispatch.h"
#include "quorvil_codec/codec.h"
#include "quorvil_codec/commands.h"
#include "simulator/terminaltime.h"

#include <QSaveFile>

#include <arpa/inet.h>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace talvor::sim {

namespace codec = quorvil::codec;

namespace {

static_assert(sizeof(Salt) == codec::kSaltSize);

constexpr int kWriteTimeoutMs = 5000;
constexpr std::size_t kRxCapacity = 2 * codec::kMaxFrameSize;
constexpr std::size_t kFlushAt = 256 * 1024;

struct Conn {
    int fd = -1;
    bool socket = true;
    std::vector<uint8_t> rx = std::vector<uint8_t>(kRxCapacity);
    std::size_t rxStart = 0, rxEnd = 0;
    // The link: our nonce from the greeting, the host's from its hello.
    codec::Nonce terminalNonce{};
    bool linked = false; // a hello has come: frames can be checked
    codec::Key linkKey{};
    uint32_t lastSeq = 0; // last host frame number accepted on this link
    // The answer being built: the command it answers, the place of its next frame,
    // tagged unless the command itself could not be trusted.
    uint32_t answerExchange = 0, answerIndex = 0;
    bool answerTagged = false;
    uint64_t sent = 0;
    bool dropAfterFlush = false;
    bool dead = false;
    // Told that another host holds the link; whatever it sends is dropped until it goes.
    bool busy = false;
    std::chrono::steady_clock::time_point heard = std::chrono::steady_clock::now();
    std::vector<uint8_t> tx;
    std::vector<std::size_t> frameEnds;
    // A command waiting for the host's data block (Terminal::expectData).
    struct Awaiting {
        codec::Command cmd;
        std::size_t size = 0;
        bool ex = false;
        DataHandler next = nullptr;
        std::vector<uint8_t> bytes;
    };
    std::optional<Awaiting> awaiting;
};

bool writeAll(int fd, bool socket, const uint8_t *p, std::size_t n)
{
    while (n > 0) {
        const ssize_t w = socket ? ::send(fd, p, n, MSG_NOSIGNAL) : ::write(fd, p, n);
        if (w > 0) {
            p += w;
            n -= static_cast<std::size_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd pfd{fd, POLLOUT, 0};
            int r;
            do {
                r = ::poll(&pfd, 1, kWriteTimeoutMs);
            } while (r < 0 && errno == EINTR);
            if (r <= 0)
                return false;
            continue;
        }
        return false;
    }
    return true;
}

void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

} // namespace

struct Simulator::Impl {
    Config cfg;
    mutable std::mutex mutex;
    State state;
    std::vector<CommandRecord> history;
    std::chrono::steady_clock::time_point clockSetAt = std::chrono::steady_clock::now();
    codec::Key key{}; // from the password and our salt, derived once
    bool keyDerived = false;
    const CommandTable commands = makeCommandTable();

    int listenFd = -1;
    int wake[2] = {-1, -1};
    int ptyMaster = -1, ptySlave = -1;
    std::string ptyName;
    uint16_t port = 0;
    std::thread thread;
    std::atomic<bool> running{false};
    std::vector<std::unique_ptr<Conn>> conns;

    // Saving: changes answered, and how many of them the saved state holds (both under
    // mutex); the last frame from any link.
    uint64_t changes = 0;
    uint64_t savedChanges = 0;
    mutable std::condition_variable savedChanged;
    std::chrono::steady_clock::time_point lastFrame = std::chrono::steady_clock::now();

    int64_t faultValue(Fault::Type t, int64_t none = -1) const
    {
        for (const Fault &f : cfg.faults)
            if (f.type == t)
                return f.value;
        return none;
    }
    bool hasFault(Fault::Type t) const { return faultValue(t) != -1; }
    bool refused(int32_t code) const
    {
        for (const Fault &f : cfg.faults)
            if (f.type == Fault::Type::Refuse && f.value == static_cast<int64_t>(static_cast<uint32_t>(code)))
                return true;
        return false;
    }

    // --- frames out ---------------------------------------------------------
    void pushFrame(Conn &c, codec::Kind kind, uint8_t flags, std::span<const uint8_t> payload)
    {
        if (c.dropAfterFlush)
            return;
        codec::Header h;
        h.kind = kind;
        h.flags = flags;
        h.machine = state.machineNumber;
        h.exchange = c.answerExchange;
        h.seq = c.answerIndex++;
        if (c.answerTagged)
            codec::appendTaggedFrame(c.tx, h, payload, c.linkKey, codec::Direction::TerminalToHost);
        else
            codec::appendFrame(c.tx, h, payload);
        ++c.sent;
        if (faultValue(Fault::Type::Corrupt) == static_cast<int64_t>(c.sent))
            c.tx[c.tx.size() - 1 - codec::kCrcSize] ^= 0x5A; // last tag, payload or header byte
        c.frameEnds.push_back(c.tx.size());
        const int64_t drop = faultValue(Fault::Type::DropAfter);
        if (drop > 0 && c.socket && static_cast<int64_t>(c.sent) >= drop)
            c.dropAfterFlush = true;
        // A long answer goes out while it is being built, so its first frame does not
        // wait for the tag of its last.
        if (c.tx.size() >= kFlushAt)
            flush(c);
    }

    // Our half of a new link: a fresh nonce and our salt. Not one of the answer frames
    // the faults count.
    void greet(Conn &c)
    {
        codec::randomFill(c.terminalNonce);
        c.linked = false;
        c.lastSeq = 0;
        codec::Header h;
        h.kind = codec::Kind::Greeting;
        h.machine = state.machineNumber;
        std::vector<uint8_t> bytes;
        codec::appendFrame(bytes, h, codec::encodeGreeting({c.terminalNonce, *state.salt}));
        if (!writeAll(c.fd, c.socket, bytes.data(), bytes.size()))
            c.dead = c.socket;
    }

    // In place of a greeting: another host holds the link. Left open until the host closes
    // it (or it goes quiet), so the answer is read before the connection goes away.
    void answerBusy(Conn &c)
    {
        c.busy = true;
        codec::Header h;
        h.kind = codec::Kind::Busy;
        h.machine = state.machineNumber;
        std::vector<uint8_t> bytes;
        codec::appendFrame(bytes, h, {});
        if (!writeAll(c.fd, c.socket, bytes.data(), bytes.size()))
            c.dead = true;
    }

    // A network link is held from its connection until it closes or goes quiet; a host
    // that has closed its end no longer holds it.
    bool holdsLink(Conn &c) const
    {
        if (!c.socket || c.busy || c.dead)
            return false;
        uint8_t b;
        const ssize_t n = ::recv(c.fd, &b, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            c.dead = true;
            return false;
        }
        return true;
    }

    void accept()
    {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto c = std::make_unique<Conn>();
        c->fd = fd;
        bool held = false;
        for (auto &other : conns)
            held = holdsLink(*other) || held;
        {
            std::lock_guard lock(mutex);
            if (held)
                answerBusy(*c);
            else
                greet(*c);
        }
        if (c->dead)
            ::close(fd);
        else
            conns.push_back(std::move(c));
    }

    // Milliseconds until the quietest network link must be closed (-1: none open).
    int idleTimeout(std::chrono::steady_clock::time_point now)
    {
        int wait = -1;
        for (auto &c : conns) {
            if (!c->socket || c->dead || cfg.idleTimeoutMs == 0)
                continue;
            const auto end = c->heard + std::chrono::milliseconds(cfg.idleTimeoutMs);
            if (end <= now) {
                c->dead = true;
                wait = 0;
                continue;
            }
            const int left = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(end - now).count());
            wait = wait < 0 ? left : std::min(wait, left);
        }
        return wait;
    }

    void reply(Conn &c, uint16_t status, int32_t value)
    {
        pushFrame(c, codec::Kind::Reply, 0, codec::encodeReply({status, value}));
    }
    void data(Conn &c, std::span<const uint8_t> bytes) { pushFrame(c, codec::Kind::Data, 0, bytes); }
    void dataEx(Conn &c, std::span<const uint8_t> bytes)
    {
        std::size_t off = 0;
        do {
            const std::size_t n = std::min(bytes.size() - off, codec::kMaxPayload);
            const bool last = off + n == bytes.size();
            pushFrame(c, codec::Kind::Data, static_cast<uint8_t>(codec::FlagEx | (last ? codec::FlagLast : 0)),
                      bytes.subspan(off, n));
            off += n;
        } while (off < bytes.size());
    }

    // A refusal keeps the command's fixed blocks (zero-filled) so the host side fails on
    // the status, not on a missing frame.
    void refuse(Conn &c, const codec::Command &cmd)
    {
        static const std::array<uint8_t, codec::kLargestFixedBlock> zeros{};
        const codec::FixedBlocks blocks = codec::fixedBlocks(cmd.code, cmd.param1);
        if (blocks.before)
            data(c, std::span<const uint8_t>(zeros.data(), blocks.before));
        reply(c, 0, 0);
        if (blocks.after)
            data(c, std::span<const uint8_t>(zeros.data(), blocks.after));
    }

    // What the command handlers answer through: this terminal, one link.
    struct Frames final : Terminal {
        Impl &impl;
        Conn &conn;
        Frames(Impl &i, Conn &c)
            : impl(i),
              conn(c)
        {}
        State &state() override { return impl.state; }
        const Config &config() const override { return impl.cfg; }
        uint32_t clockNow() const override { return impl.clockNow(); }
        void setClock(uint32_t value) override
        {
            impl.state.clock = value;
            impl.clockSetAt = std::chrono::steady_clock::now();
        }
        int64_t faultValue(Fault::Type type, int64_t none) const override { return impl.faultValue(type, none); }
        void reply(uint16_t status, int32_t value) override { impl.reply(conn, status, value); }
        void data(std::span<const uint8_t> bytes) override { impl.data(conn, bytes); }
        void dataEx(std::span<const uint8_t> bytes) override { impl.dataEx(conn, bytes); }
        void expectData(std::size_t size, bool ex, DataHandler next) override
        {
            conn.awaiting = Conn::Awaiting{command, size, ex, next, {}};
        }
        codec::Command command;
    };

    // The clock runs on from the value it was given (or follows the host's without one).
    uint32_t clockNow() const
    {
        if (!state.clock)
            return hostTerminalTime();
        return *state.clock
               + static_cast<uint32_t>(
                   std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - clockSetAt)
                       .count());
    }

    // The state as it is now, the clock included.
    State current() const
    {
        State s = state;
        if (s.clock)
            s.clock = clockNow();
        return s;
    }

    // Returns true when the command changed the state.
    bool dispatch(Conn &c, const codec::Command &cmd)
    {
        Frames frames(*this, c);
        frames.command = cmd;
        const Handler handler = commands.find(cmd.code);
        const Outcome outcome = handler ? handler(frames, cmd) : Outcome::Refused;
        if (outcome == Outcome::Refused) {
            refuse(c, cmd);
            return false;
        }
        return outcome == Outcome::Changed;
    }

    // A hello gives the host's nonce. On a socket the greeting went out at accept and only
    // the first hello counts; a pty has no accept, so each hello there starts a new link.
    void hello(Conn &c, const codec::Parsed &p)
    {
        if (c.socket && c.linked)
            return;
        if (!c.socket)
            greet(c);
        codec::Nonce host;
        std::copy(p.payload.begin(), p.payload.end(), host.begin());
        c.linkKey = codec::linkKey(key, c.terminalNonce, host);
        c.linked = true;
        c.lastSeq = 0;
    }

    // A host frame made for this link with a number not seen before: anything else is
    // forged, from another link, replayed or reordered.
    static bool fresh(Conn &c, const codec::Parsed &p, std::span<const uint8_t> frame)
    {
        if (!c.linked || !codec::verifyTag(frame, p, c.linkKey, codec::Direction::HostToTerminal)
            || p.header.seq <= c.lastSeq)
            return false;
        c.lastSeq = p.header.seq;
        return true;
    }

    // Returns true when the state changed.
    bool handle(Conn &c, const codec::Parsed &p, std::span<const uint8_t> frame)
    {
        const codec::Header &h = p.header;
        std::lock_guard lock(mutex);
        switch (h.kind) {
        case codec::Kind::Hello: hello(c, p); return false;
        case codec::Kind::PowerOn: history.push_back({0, 0, 0, fresh(c, p, frame)}); return false;
        case codec::Kind::Data:
            // Only a command waiting for its block takes data; a genuine frame still uses up
            // its number.
            if (h.machine == state.machineNumber && fresh(c, p, frame) && c.awaiting)
                return hostData(c, p);
            return false;
        case codec::Kind::Command: break;
        default: return false;
        }
        if (h.machine != state.machineNumber)
            return false;   // another terminal
        c.awaiting.reset(); // a new command ends any wait for data
        const bool authentic = fresh(c, p, frame);
        // A command we cannot trust is refused untagged: the host may hold another
        // password, and a refusal is all such an answer can say.
        c.answerExchange = h.seq;
        c.answerIndex = 0;
        c.answerTagged = authentic;
        codec::Command cmd;
        codec::decodeCommand(p.payload, cmd);
        history.push_back({cmd.code, cmd.param1, cmd.param2, authentic});
        c.awaiting.reset(); // a new command ends any wait for data
        if (!authentic || refused(cmd.code)) {
            refuse(c, cmd);
            return false;
        }
        return dispatch(c, cmd);
    }

    // A genuine data frame while a command waits: a segment of its block. The command is
    // answered once the block is whole; a block of another shape refuses it. Returns true
    // when the state changed.
    bool hostData(Conn &c, const codec::Parsed &p)
    {
        const codec::Header &h = p.header;
        Conn::Awaiting &w = *c.awaiting;
        const bool ex = (h.flags & codec::FlagEx) != 0;
        const bool last = !ex || (h.flags & codec::FlagLast) != 0;
        const bool fits = ex == w.ex && p.payload.size() <= w.size - w.bytes.size() && (last || !p.payload.empty());
        if (fits)
            w.bytes.insert(w.bytes.end(), p.payload.begin(), p.payload.end());
        if (fits && !last)
            return false; // more segments to come
        Conn::Awaiting done = std::move(w);
        c.awaiting.reset();
        if (!fits || done.bytes.size() != done.size) {
            refuse(c, done.cmd);
            return false;
        }
        Frames frames(*this, c);
        frames.command = done.cmd;
        const Outcome outcome = done.next(frames, done.cmd, done.bytes);
        if (outcome == Outcome::Refused) {
            refuse(c, done.cmd);
            return false;
        }
        return outcome == Outcome::Changed;
    }

    // --- I/O --------------------------------------------------------------------
    void flush(Conn &c)
    {
        const int64_t delay = faultValue(Fault::Type::Delay, 0);
        std::size_t at = 0;
        for (std::size_t end : c.frameEnds) {
            if (delay > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            if (!c.dead && !writeAll(c.fd, c.socket, c.tx.data() + at, end - at))
                c.dead = c.socket;
            at = end;
        }
        c.tx.clear();
        c.frameEnds.clear();
        if (c.dropAfterFlush)
            c.dead = true;
    }

    void serve(Conn &c)
    {
        if (c.rxEnd == c.rx.size()) {
            std::memmove(c.rx.data(), c.rx.data() + c.rxStart, c.rxEnd - c.rxStart);
            c.rxEnd -= c.rxStart;
            c.rxStart = 0;
        }
        const ssize_t n = ::read(c.fd, c.rx.data() + c.rxEnd, c.rx.size() - c.rxEnd);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
            c.dead = c.socket;
            return;
        }
        if (n < 0)
            return;
        c.heard = std::chrono::steady_clock::now();
        if (c.busy)
            return; // nothing of it is read
        c.rxEnd += static_cast<std::size_t>(n);
        lastFrame = std::chrono::steady_clock::now();
        while (!c.dead && !c.dropAfterFlush) {
            const std::span<const uint8_t> in(c.rx.data() + c.rxStart, c.rxEnd - c.rxStart);
            const codec::Parsed p = codec::parseFrame(in);
            if (p.status == codec::ParseStatus::NeedMore)
                break;
            if (p.status == codec::ParseStatus::Bad) {
                c.rxStart += codec::findMagic(in, 1); // dropped
                continue;
            }
            // Counted before the answer goes out, so whoever reads the answer can wait for it.
            if (handle(c, p, in.first(p.frameSize)))
                changed();
            c.rxStart += p.frameSize;
            flush(c);
        }
        if (c.rxStart == c.rxEnd)
            c.rxStart = c.rxEnd = 0;
        c.heard = std::chrono::steady_clock::now(); // a long answer is no silence
    }

    void changed()
    {
        std::lock_guard lock(mutex);
        ++changes;
    }

    // How long the loop may sleep before a save is due (-1: no save waiting).
    int saveTimeout(int other) const
    {
        {
            std::lock_guard lock(mutex);
            if (cfg.saveStatePath.isEmpty() || savedChanges == changes)
                return other;
        }
        const auto due = lastFrame + std::chrono::milliseconds(cfg.saveQuietMs);
        const int left = static_cast<int>(std::max<int64_t>(
            0, std::chrono::ceil<std::chrono::milliseconds>(due - std::chrono::steady_clock::now()).count()));
        return other < 0 ? left : std::min(other, left);
    }

    // Saves the changes when a link has closed or all links have gone quiet.
    void saveWhenDue(bool linkClosed)
    {
        if (cfg.saveStatePath.isEmpty())
            return;
        {
            std::lock_guard lock(mutex);
            if (savedChanges == changes)
                return;
        }
        if (linkClosed || std::chrono::steady_clock::now() >= lastFrame + std::chrono::milliseconds(cfg.saveQuietMs))
            save(nullptr);
    }

    // A live punch, as a user at the terminal makes one; a disabled terminal takes none.
    // Missed intervals are not made up.
    int punchTimeout(std::chrono::steady_clock::time_point &next)
    {
        if (cfg.punchEveryMs == 0)
            return -1;
        const auto now = std::chrono::steady_clock::now();
        if (now >= next) {
            std::lock_guard lock(mutex);
            if (state.enabled) {
                generateLogs(state, 1);
                ++state.punched;
            }
            next = now + std::chrono::milliseconds(cfg.punchEveryMs);
        }
        return static_cast<int>(
            std::chrono::ceil<std::chrono::milliseconds>(next - std::chrono::steady_clock::now()).count());
    }

    void loop()
    {
        auto nextPunch = std::chrono::steady_clock::now() + std::chrono::milliseconds(cfg.punchEveryMs);
        while (running.load()) {
            std::vector<pollfd> fds;
            fds.push_back({wake[0], POLLIN, 0});
            if (listenFd >= 0)
                fds.push_back({listenFd, POLLIN, 0});
            for (auto &c : conns)
                fds.push_back({c->fd, POLLIN, 0});
            const int punch = punchTimeout(nextPunch);
            const int idle = idleTimeout(std::chrono::steady_clock::now());
            const int wait = punch < 0 || (idle >= 0 && idle < punch) ? idle : punch;
            const int r = ::poll(fds.data(), fds.size(), saveTimeout(wait));
            if (r < 0 && errno != EINTR)
                break;
            if (!running.load())
                break;
            const std::size_t first = listenFd >= 0 ? 2 : 1;
            // The links there are first: one that has just closed no longer holds the terminal.
            for (std::size_t k = 0; k + first < fds.size(); ++k)
                if (fds[k + first].revents & (POLLIN | POLLHUP | POLLERR))
                    serve(*conns[k]);
            if (listenFd >= 0 && (fds[1].revents & POLLIN))
                accept();
            idleTimeout(std::chrono::steady_clock::now());
            bool closed = false;
            for (auto it = conns.begin(); it != conns.end();) {
                if ((*it)->dead) {
                    ::close((*it)->fd);
                    it = conns.erase(it);
                    closed = true;
                } else {
                    ++it;
                }
            }
            saveWhenDue(closed);
        }
    }

    bool save(QString *error)
    {
        State s;
        uint64_t holds = 0;
        {
            std::lock_guard lock(mutex);
            s = current();
            holds = changes;
        }
        QSaveFile f(cfg.saveStatePath);
        if (!f.open(QIODevice::WriteOnly) || f.write(stateToJson(s)) < 0 || !f.commit()) {
            if (error)
                *error = QStringLiteral("durum dosyası yazılamadı: %1: %2").arg(cfg.saveStatePath, f.errorString());
            return false;
        }
        {
            std::lock_guard lock(mutex);
            savedChanges = std::max(savedChanges, holds);
        }
        savedChanged.notify_all();
        return true;
    }

    bool openPty(QString *error)
    {
        ptyMaster = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (ptyMaster < 0 || ::grantpt(ptyMaster) < 0 || ::unlockpt(ptyMaster) < 0) {
            if (error)
                *error =
                    QStringLiteral("sözde uçbirim açılamadı: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        char name[128];
        if (::ptsname_r(ptyMaster, name, sizeof name) != 0)
            return false;
        ptyName = name;
        // Our own slave descriptor keeps the master readable while no client has
        // the device open, and lets us make the line raw before anyone uses it.
        ptySlave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (ptySlave >= 0) {
            termios tio{};
            if (::tcgetattr(ptySlave, &tio) == 0) {
                ::cfmakeraw(&tio);
                ::tcsetattr(ptySlave, TCSANOW, &tio);
            }
        }
        setNonBlocking(ptyMaster);
        auto c = std::make_unique<Conn>();
        c->fd = ptyMaster;
        c->socket = false;
        conns.push_back(std::move(c));
        return true;
    }

    bool openListener(QString *error)
    {
        listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(cfg.port);
        const int one = 1;
        if (listenFd < 0 || ::inet_pton(AF_INET, cfg.listenAddress.c_str(), &addr.sin_addr) != 1
            || ::setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) < 0
            || ::bind(listenFd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) < 0 || ::listen(listenFd, 16) < 0) {
            if (error)
                *error = QStringLiteral("%1:%2 dinlenemiyor: %3")
                             .arg(QString::fromStdString(cfg.listenAddress))
                             .arg(cfg.port)
                             .arg(QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        socklen_t len = sizeof addr;
        ::getsockname(listenFd, reinterpret_cast<sockaddr *>(&addr), &len);
        port = ntohs(addr.sin_port);
        return true;
    }

    void closeAll()
    {
        for (auto &c : conns)
            if (c->fd != ptyMaster)
                ::close(c->fd);
        conns.clear();
        for (int *fd : {&listenFd, &ptyMaster, &ptySlave, &wake[0], &wake[1]})
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
    }
};

Simulator::Simulator(Config config)
    : d(std::make_unique<Impl>())
{
    d->cfg = std::move(config);
    d->state = d->cfg.state;
    if (!d->state.salt) { // kept in the state from now on
        Salt salt;
        codec::randomFill(salt);
        d->state.salt = salt;
    }
    d->keyDerived = codec::passwordKey(d->state.password, *d->state.salt, d->key);
}

Simulator::~Simulator() { stop(); }

bool Simulator::start(QString *error)
{
    if (d->running.load())
        return true;
    if (!d->keyDerived) {
        if (error)
            *error = QStringLiteral("bağlantı anahtarı türetilemedi (bellek yetersiz)");
        return false;
    }
    if (::pipe2(d->wake, O_CLOEXEC | O_NONBLOCK) < 0 || (d->cfg.listen && !d->openListener(error))
        || (d->cfg.pty && !d->openPty(error))) {
        d->closeAll();
        return false;
    }
    d->running = true;
    d->thread = std::thread([this] { d->loop(); });
    return true;
}

void Simulator::stop()
{
    if (!d->running.exchange(false))
        return;
    const char b = 1;
    [[maybe_unused]] const ssize_t w = ::write(d->wake[1], &b, 1);
    d->thread.join();
    d->closeAll();
    if (!d->cfg.saveStatePath.isEmpty())
        d->save(nullptr);
}

uint16_t Simulator::port() const { return d->port; }
std::string Simulator::ptyPath() const { return d->ptyName; }

Snapshot Simulator::snapshot() const
{
    std::lock_guard lock(d->mutex);
    return {d->current(), d->history};
}

bool Simulator::saveState(QString *error) const { return d->cfg.saveStatePath.isEmpty() || d->save(error); }

bool Simulator::waitUntilSaved(int timeoutMs) const
{
    if (d->cfg.saveStatePath.isEmpty())
        return true;
    std::unique_lock lock(d->mutex);
    const uint64_t answered = d->changes;
    return d->savedChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                    [&] { return d->savedChanges >= answered; });
}

} // namespace talvor::sim
