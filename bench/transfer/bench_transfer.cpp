// The log transfer of one terminal holding 300,000 records, over loopback into the
// terminal file and the backup file, timed against a floor measured in the same run: the
// link calls made directly and each line appended with its own open, write and close per
// file, exactly as the transfer must. Also counts the bytes on the wire per record.
// Usage: bench_transfer [RECORDS] [ROUNDS]
#include "quorvil_codec/bytes.h"
#include "simulator/simulator.h"
#include "talvor/transfer.h"
#include "vordek/logs.h"
#include "vordek/state.h"
#include "vordek/vordek.h"

#include <quorvil/quorvil.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace sim = talvor::sim;
using Clock = std::chrono::steady_clock;

// One listed network terminal; nothing to show. windowEvents: let pending events run
// before each record as the main window does (the command line does not).
class BenchHost : public talvor::TransferHost {
public:
    BenchHost(uint16_t port, QString file, QString dataDir, bool windowEvents)
        : dataDir_(std::move(dataDir)),
          windowEvents_(windowEvents)
    {
        talvor::CihazRecord r;
        r.cihazNo = 1;
        r.cihazAd = QStringLiteral("Bench");
        r.bagTur = QStringLiteral("Network");
        r.ip = QStringLiteral("127.0.0.1");
        r.port = port;
        r.sifre = 0;
        r.veriYolu = std::move(file);
        rows_ = {r};
    }
    QList<talvor::CihazRecord> listedDevices() const override { return rows_; }
    bool clearAfterTransfer() const override { return false; }
    void setBusy(bool) override {}
    void setRowStatus(int, const QString &text) override { status = text; }
    void makeFirstRowCurrent() override {}
    void processEvents() override
    {
        if (windowEvents_)
            QCoreApplication::processEvents();
    }
    QString dataDirectory() const override { return dataDir_; }
    QString status;

private:
    QList<talvor::CihazRecord> rows_;
    QString dataDir_;
    bool windowEvents_;
};

bool appendPlain(const char *path, const char *line, size_t size)
{
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, line, size) == ssize_t(size);
    return ::close(fd) == 0 && ok;
}

// The floor: the twelve calls for command 263 and the same lines, as plainly as it goes.
long floorTransfer(uint16_t port, const QByteArray &file, const QByteArray &backup)
{
    if (CommOpenNetwork(0x7F000001u, port, 0) != 1)
        return -1;
    CommSelectMachine(1);
    uint16_t status = 0;
    int32_t total = 0;
    if (CommSendCommand(263, 0, 0) != 1 || CommReadReply(&status, &total) != 1 || status != 1)
        return -1;
    std::vector<uint8_t> block;
    long written = 0;
    int32_t received = 0;
    while (received < total) {
        int32_t k = 0;
        if (CommReadReply(&status, &k) != 1 || status != 1 || k <= 0 || k > total - received)
            return -1;
        block.resize(size_t(k) * 8);
        if (CommReadDataEx(block.data(), int32_t(block.size())) != 1)
            return -1;
        received += k;
        for (int32_t i = 0; i < k; ++i) {
            const uint8_t *r = block.data() + size_t(i) * 8;
            const uint32_t t = quorvil::codec::getU32(r);
            const uint32_t w = quorvil::codec::getU32(r + 4);
            const vordek::TerminalTime tt = vordek::decodeTime(t);
            char line[96];
            const int n = std::snprintf(line, sizeof line, "CN%02d ,K%05u Y%d A%02d G%02d S%02d D%02d IO%u\r\n", 1,
                                        w >> 4, tt.year, tt.month, tt.day, tt.hour, tt.minute, w & 15u);
            if (!appendPlain(file.constData(), line, size_t(n)) || !appendPlain(backup.constData(), line, size_t(n)))
                return -1;
            ++written;
        }
    }
    if (CommReadReply(&status, nullptr) != 1)
        return -1;
    CommSendCommand(268, 0, 0);
    CommReadReply(&status, nullptr);
    CommClose();
    return written;
}

// Forwards one connection at a time to the terminal and counts the bytes both ways.
class CountingProxy {
public:
    explicit CountingProxy(uint16_t target)
        : target_(target)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(listener_, 4);
        socklen_t len = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr *>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~CountingProxy()
    {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    uint16_t port() const { return port_; }
    uint64_t bytes() const { return bytes_; }

private:
    void run()
    {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(target_);
            if (::connect(server, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0)
                pump(client, server);
            ::close(server);
            ::close(client);
        }
    }
    void pump(int client, int server)
    {
        char buf[65536];
        while (!stop_) {
            pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (::poll(p, 2, 100) < 0)
                return;
            for (int i = 0; i < 2; ++i) {
                if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const ssize_t n = ::read(p[i].fd, buf, sizeof buf);
                if (n <= 0)
                    return;
                bytes_ += uint64_t(n);
                for (ssize_t off = 0; off < n;) {
                    const ssize_t w = ::write(p[1 - i].fd, buf + off, size_t(n - off));
                    if (w <= 0)
                        return;
                    off += w;
                }
            }
        }
    }
    int listener_ = -1;
    uint16_t port_ = 0;
    uint16_t target_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> bytes_{0};
};

struct Files {
    QString file;
    QString backup;
    void remove() const
    {
        QFile::remove(file);
        QFile::remove(backup);
    }
};

double ours(uint16_t port, const Files &f, const QString &dataDir, const QDate &day, QString *status, bool windowEvents)
{
    f.remove();
    BenchHost host(port, f.file, dataDir, windowEvents);
    vordek::VORDEK control;
    const auto start = Clock::now();
    talvor::runTransfer(host, control, day);
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    *status = host.status;
    return s;
}

double plain(uint16_t port, const Files &f, long *written)
{
    f.remove();
    const auto start = Clock::now();
    *written = floorTransfer(port, QFile::encodeName(f.file), QFile::encodeName(f.backup));
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const uint32_t records = argc > 1 ? uint32_t(std::strtoul(argv[1], nullptr, 10)) : 300000u;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    qputenv("QUORVIL_IO_TIMEOUT_MS", "10000");

    QTemporaryDir tmp;
    if (!tmp.isValid())
        return 2;
    const QDate day(2024, 6, 7);
    const QString dataDir = tmp.filePath("data");
    QDir().mkpath(dataDir);
    const Files oursFiles{tmp.filePath("ours.txt"), talvor::backupFilePath(dataDir, day)};
    const Files floorFiles{tmp.filePath("floor.txt"), tmp.filePath("floor.bak")};

    sim::Config config;
    sim::generateLogs(config.state, records);
    sim::Simulator terminal(std::move(config));
    QString error;
    if (!terminal.start(&error)) {
        std::fprintf(stderr, "bench_transfer: %s\n", qPrintable(error));
        return 2;
    }

    // Wire bytes: one untimed run through the counting proxy.
    uint64_t wire = 0;
    {
        CountingProxy proxy(terminal.port());
        QString status;
        ours(proxy.port(), oursFiles, dataDir, day, &status, false);
        wire = proxy.bytes();
    }

    double best = 1e9, bestWindow = 1e9, bestFloor = 1e9;
    QString status;
    long written = 0;
    for (int i = 0; i < rounds; ++i) {
        bestFloor = std::min(bestFloor, plain(terminal.port(), floorFiles, &written));
        best = std::min(best, ours(terminal.port(), oursFiles, dataDir, day, &status, false));
        bestWindow = std::min(bestWindow, ours(terminal.port(), oursFiles, dataDir, day, &status, true));
    }
    const bool same = QFile(oursFiles.file).size() > 0 && [&] {
        QFile a(oursFiles.file), b(floorFiles.file), c(oursFiles.backup);
        a.open(QIODevice::ReadOnly);
        b.open(QIODevice::ReadOnly);
        c.open(QIODevice::ReadOnly);
        const QByteArray x = a.readAll();
        return x == b.readAll() && x == c.readAll();
    }();

    std::printf("records          %u\n", records);
    std::printf("status           %s\n", status.toUtf8().constData());
    std::printf("floor records    %ld\n", written);
    std::printf("same lines       %s\n", same ? "yes" : "NO");
    std::printf("transfer         %.3f s (best of %d; command line host)\n", best, rounds);
    std::printf("transfer+events  %.3f s (best of %d; events before each record, as the window)\n", bestWindow, rounds);
    std::printf("floor            %.3f s (best of %d)\n", bestFloor, rounds);
    std::printf("ratio            %.3f (aim: within 1.25)\n", best / bestFloor);
    std::printf("ratio with events %.3f\n", bestWindow / bestFloor);
    std::printf("wire bytes       %llu (%.2f per record)\n", static_cast<unsigned long long>(wire),
                records ? double(wire) / records : 0.0);
    terminal.stop();
    return same && written == long(records) ? 0 : 1;
}
