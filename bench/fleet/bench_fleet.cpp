// talvor-cli transfer --keep over a fleet of simulated terminals on 127.0.0.1, run as a child
// process in a fresh data directory each time: its wall time, its peak memory, and the floor,
// the slowest of a few terminals of the same fleet each transferred alone (same records, same
// delay, same program) in the same run. The terminals are Simulator objects in this process,
// one thread and three descriptors each, so a thousand of them fit in one process.
// Each timed run follows an untimed one in the same data directory (its files then removed),
// so the link keys are kept from an earlier run as a timer's runs have them; --cold times the
// first run, every key derived.
// Usage: bench_fleet [--full] [--cold] [--delayed T] [--delayed-records R] [--delay MS]
//                    [--loopback T] [--loopback-records R] [--scale LIST] [--jobs LIST]
//                    [--floor-samples K] [--deadline S]
#include "simulator/simulator.h"
#include "talvor/database.h"
#include "talvor/transfer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sched.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

namespace sim = talvor::sim;
using Clock = std::chrono::steady_clock;

// The running transfer's process group, killed when this program is stopped.
std::atomic<pid_t> g_child{0};

void onStop(int sig)
{
    const pid_t child = g_child.load();
    if (child > 0)
        ::kill(-child, SIGKILL);
    ::_exit(128 + sig);
}

struct Options {
    bool cold = false;
    int delayed = 20;
    uint32_t delayedRecords = 1000;
    int delayMs = 20;
    int loopback = 100;
    uint32_t loopbackRecords = 100;
    std::vector<int> scale = {10, 50, 100};
    std::vector<int> jobs = {1, 0}; // 0: the program's default
    int floorSamples = 3;
    double deadline = 300;
};

bool parseCount(const char *text, long lo, long hi, long &out)
{
    char *end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno || !*text || *end || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

// "10,50,200"; in a jobs list "default" stands for the program's own choice.
bool parseList(const char *text, bool jobs, std::vector<int> &out)
{
    out.clear();
    for (const QString &part : QString::fromLocal8Bit(text).split(',')) {
        long v = 0;
        if (jobs && part == QLatin1String("default"))
            v = 0;
        else if (!parseCount(part.toLocal8Bit().constData(), 1, jobs ? 64 : 5000, v))
            return false;
        out.push_back(int(v));
    }
    return !out.empty();
}

int usage(const char *why)
{
    std::fprintf(stderr,
                 "bench_fleet: %s\n"
                 "Usage: bench_fleet [--full] [--cold] [--delayed T] [--delayed-records R] [--delay MS]\n"
                 "                   [--loopback T] [--loopback-records R] [--scale LIST] [--jobs LIST]\n"
                 "                   [--floor-samples K] [--deadline S]\n"
                 "  --cold  time the first run in a data directory (no link keys kept yet)\n"
                 "  --full  200 x 1000 records at 20 ms, 1000 x 100 on loopback, scale 10,50,200,1000\n"
                 "  LIST    comma-separated; --jobs takes 1-64 or \"default\" (default: 1,default)\n",
                 why);
    return 2;
}

bool parseOptions(int argc, char **argv, Options &o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--cold") {
            o.cold = true;
            continue;
        }
        if (a == "--full") {
            o.delayed = 200;
            o.delayedRecords = 1000;
            o.delayMs = 20;
            o.loopback = 1000;
            o.loopbackRecords = 100;
            o.scale = {10, 50, 200, 1000};
            o.floorSamples = 5;
            continue;
        }
        if (i + 1 >= argc)
            return false;
        const char *v = argv[++i];
        long n = 0;
        if (a == "--delayed" && parseCount(v, 0, 5000, n))
            o.delayed = int(n);
        else if (a == "--delayed-records" && parseCount(v, 0, 100000, n))
            o.delayedRecords = uint32_t(n);
        else if (a == "--delay" && parseCount(v, 0, 10000, n))
            o.delayMs = int(n);
        else if (a == "--loopback" && parseCount(v, 0, 5000, n))
            o.loopback = int(n);
        else if (a == "--loopback-records" && parseCount(v, 0, 100000, n))
            o.loopbackRecords = uint32_t(n);
        else if (a == "--floor-samples" && parseCount(v, 1, 100, n))
            o.floorSamples = int(n);
        else if (a == "--deadline" && parseCount(v, 1, 86400, n))
            o.deadline = double(n);
        else if (a == "--scale" && parseList(v, false, o.scale))
            continue;
        else if (a == "--jobs" && parseList(v, true, o.jobs))
            continue;
        else
            return false;
    }
    return true;
}

int affinityCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

void raiseFileLimit()
{
    rlimit r{};
    if (::getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < r.rlim_max) {
        r.rlim_cur = r.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &r);
    }
}

long fileLimit()
{
    rlimit r{};
    return ::getrlimit(RLIMIT_NOFILE, &r) == 0 ? long(r.rlim_cur) : -1;
}

// Terminal numbers go 1 to 255 and then round again: each terminal has a port of its own.
int32_t terminalNumber(int index) { return index % 255 + 1; }

struct Fleet {
    std::vector<std::unique_ptr<sim::Simulator>> terminals;
    uint32_t records = 0;
    int delayMs = 0;
};

bool startFleet(Fleet &fleet, int count, uint32_t records, int delayMs)
{
    fleet.records = records;
    fleet.delayMs = delayMs;
    for (int i = 0; i < count; ++i) {
        sim::Config config;
        config.state.machineNumber = terminalNumber(i);
        sim::generateLogs(config.state, records);
        if (delayMs > 0)
            config.faults.push_back({sim::Fault::Type::Delay, delayMs});
        auto terminal = std::make_unique<sim::Simulator>(std::move(config));
        QString error;
        if (!terminal->start(&error)) {
            std::fprintf(stderr, "bench_fleet: terminal %d of %d did not start: %s (open files allowed: %ld)\n", i + 1,
                         count, qPrintable(error), fileLimit());
            return false;
        }
        fleet.terminals.push_back(std::move(terminal));
    }
    return true;
}

// A data directory listing the given terminals, written through the store as
// `talvor-cli add-terminal` would, under the key this program's XDG_CONFIG_HOME holds.
bool makeDataDir(const QString &dir, const Fleet &fleet, const std::vector<int> &indexes)
{
    QDir(dir).removeRecursively();
    if (!QDir().mkpath(dir + "/logs"))
        return false;
    talvor::Database db(dir);
    if (const talvor::Result<> opened = db.open(); !opened) {
        std::fprintf(stderr, "bench_fleet: %s\n", qPrintable(opened.error().message));
        return false;
    }
    for (int i : indexes) {
        talvor::CihazFields f;
        f.cihazNo = QString::number(terminalNumber(i));
        f.cihazAd = QStringLiteral("T%1").arg(i + 1, 4, 10, QLatin1Char('0'));
        f.bagTur = talvor::bagTurNetwork();
        f.ip = QStringLiteral("127.0.0.1");
        f.port = QString::number(fleet.terminals[size_t(i)]->port());
        f.sifre = QStringLiteral("0");
        f.veriYolu = dir + "/logs/" + f.cihazAd + ".txt";
        f.goster = QStringLiteral("1");
        if (const auto id = db.insertDevice(f); !id) {
            std::fprintf(stderr, "bench_fleet: %s\n", qPrintable(id.error().message));
            return false;
        }
    }
    return true;
}

// Proportional set size (shared pages split among their sharers) of a process and every
// descendant, from /proc; a sample, not a peak.
long treePssKb(pid_t pid)
{
    long kb = 0;
    if (QFile f(QStringLiteral("/proc/%1/smaps_rollup").arg(pid)); f.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : f.readAll().split('\n'))
            if (line.startsWith("Pss:"))
                kb += line.mid(4).trimmed().split(' ').value(0).toLong();
    }
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks + "/" + task + "/children");
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &child : children.readAll().split(' '))
            if (const long c = child.trimmed().toLong(); c > 0)
                kb += treePssKb(pid_t(c));
    }
    return kb;
}

struct Run {
    bool ok = false;
    double seconds = 0;
    long maxRssKb = 0;  // wait4: the largest single process, the transfer or one of its readers
    long treePssKb = 0; // the largest sampled PSS sum over the transfer and its readers at once
    QString why;
};

qint64 countLines(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().count("\r\n") : -1;
}

// One `talvor-cli transfer --keep [--jobs N]` in dir, in a process group of its own so a
// deadline or a stop takes its readers too. ok: exit 0, every terminal's line, and every
// record in the monthly backup file.
Run transfer(const QString &dir, int terminals, uint32_t records, int jobs, double deadline)
{
    Run run;
    const QByteArray data = QFile::encodeName(dir);
    const QByteArray out = data + "/../transfer.out", err = data + "/../transfer.err";
    const QByteArray jobsText = QByteArray::number(jobs);
    std::vector<char *> argv = {const_cast<char *>(TALVOR_CLI), const_cast<char *>("--data-dir"),
                                const_cast<char *>(data.constData()), const_cast<char *>("transfer"),
                                const_cast<char *>("--keep")};
    if (jobs > 0) {
        argv.push_back(const_cast<char *>("--jobs"));
        argv.push_back(const_cast<char *>(jobsText.constData()));
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, err.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const auto start = Clock::now();
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &files, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attr);
    if (spawned != 0) {
        run.why = QStringLiteral("talvor-cli could not start: %1").arg(QString::fromLocal8Bit(std::strerror(spawned)));
        return run;
    }
    g_child = pid;
    int status = 0;
    rusage usage{};
    bool killed = false;
    for (;;) {
        const pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR) {
            run.why = QStringLiteral("wait4: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            ::kill(-pid, SIGKILL);
            g_child = 0;
            return run;
        }
        if (!killed && std::chrono::duration<double>(Clock::now() - start).count() > deadline) {
            ::kill(-pid, SIGKILL);
            killed = true;
        }
        run.treePssKb = std::max(run.treePssKb, treePssKb(pid));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ::kill(-pid, SIGKILL); // readers left behind, if any
    g_child = 0;
    run.maxRssKb = usage.ru_maxrss;

    qint64 lines = 0;
    for (const QString &name : QDir(dir).entryList({QStringLiteral("*Yedek.bak")}, QDir::Files))
        lines += countLines(dir + "/" + name);
    qint64 outLines = -1;
    if (QFile f(QString::fromLocal8Bit(out)); f.open(QIODevice::ReadOnly))
        outLines = f.readAll().count('\n');
    if (killed)
        run.why = QStringLiteral("deadline of %1 s passed; killed").arg(deadline);
    else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        run.why = QStringLiteral("exit status %1").arg(WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status));
    else if (outLines != terminals)
        run.why = QStringLiteral("%1 status lines for %2 terminals").arg(outLines).arg(terminals);
    else if (lines != qint64(terminals) * records)
        run.why = QStringLiteral("%1 records in the backup, %2 expected").arg(lines).arg(qint64(terminals) * records);
    else
        run.ok = true;
    if (!run.ok) {
        QFile e(QString::fromLocal8Bit(err));
        if (e.open(QIODevice::ReadOnly))
            run.why += " | " + QString::fromUtf8(e.read(400)).trimmed();
    }
    return run;
}

// The untimed run before a timed one: the link keys it derives are kept in the data
// directory; the files it wrote are removed so the timed run's records can be counted.
bool warmUp(const QString &dir, int terminals, uint32_t records, int jobs, double deadline)
{
    const Run r = transfer(dir, terminals, records, jobs, deadline);
    if (!r.ok)
        std::fprintf(stderr, "bench_fleet: untimed run: %s\n", qPrintable(r.why));
    for (const QString &name : QDir(dir).entryList({QStringLiteral("*Yedek.bak")}, QDir::Files))
        QFile::remove(dir + "/" + name);
    QDir(dir + "/logs").removeRecursively();
    return r.ok && QDir().mkpath(dir + "/logs");
}

bool g_cold = false;

std::vector<int> firstN(int n)
{
    std::vector<int> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[size_t(i)] = i;
    return v;
}

// The slowest of `samples` terminals spread over the first `count`, each alone.
double floorOf(const Fleet &fleet, int count, int samples, const QString &work, double deadline, bool *ok)
{
    double slowest = 0;
    *ok = true;
    samples = std::min(samples, count);
    for (int s = 0; s < samples; ++s) {
        const int index = samples == 1 ? 0 : int(qint64(s) * (count - 1) / (samples - 1));
        const QString dir = work + "/floor";
        if (!makeDataDir(dir, fleet, {index})) {
            *ok = false;
            return 0;
        }
        if (!g_cold && !warmUp(dir, 1, fleet.records, 0, deadline)) {
            *ok = false;
            return 0;
        }
        const Run r = transfer(dir, 1, fleet.records, 0, deadline);
        if (!r.ok) {
            std::fprintf(stderr, "bench_fleet: floor terminal %d: %s\n", index + 1, qPrintable(r.why));
            *ok = false;
        }
        slowest = std::max(slowest, r.seconds);
    }
    return slowest;
}

QString jobsName(int jobs)
{
    return jobs ? QString::number(jobs) : QStringLiteral("%1 (default)").arg(talvor::defaultTransferJobs());
}

Run timed(const Fleet &fleet, int count, int jobs, const QString &work, double deadline)
{
    const QString dir = work + "/fleet";
    if (!makeDataDir(dir, fleet, firstN(count))) {
        Run r;
        r.why = QStringLiteral("data directory not made");
        return r;
    }
    if (!g_cold && !warmUp(dir, count, fleet.records, jobs, deadline)) {
        Run r;
        r.why = QStringLiteral("the untimed run failed");
        return r;
    }
    return transfer(dir, count, fleet.records, jobs, deadline);
}

void printRun(const Run &r, double floor)
{
    std::printf("%9.3f s", r.seconds);
    if (floor > 0)
        std::printf("  ratio %6.2f", r.seconds / floor);
    std::printf("  max RSS %6.1f MiB  sum PSS %6.1f MiB", r.maxRssKb / 1024.0, r.treePssKb / 1024.0);
    std::printf("  %s\n", r.ok ? "ok" : qPrintable("FAILED: " + r.why));
}

// The floor of the first `count` terminals, then each --jobs over all of them; false when a run failed.
bool againstFloor(const Fleet &fleet, int count, const Options &o, const QString &work)
{
    bool ok = false;
    const double floor = floorOf(fleet, count, o.floorSamples, work, o.deadline, &ok);
    std::printf("  floor            %9.3f s  (slowest of %d terminals, each transferred alone)\n", floor,
                std::min(o.floorSamples, count));
    for (int jobs : o.jobs) {
        std::printf("  jobs %-12s", qPrintable(jobsName(jobs)));
        std::fflush(stdout);
        const Run r = timed(fleet, count, jobs, work, o.deadline);
        ok = ok && r.ok;
        printRun(r, floor);
        std::fflush(stdout);
    }
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Options o;
    if (!parseOptions(argc, argv, o))
        return usage("bad option or value");
    std::signal(SIGINT, onStop);
    std::signal(SIGTERM, onStop);
    std::signal(SIGHUP, onStop);
    raiseFileLimit();

    QTemporaryDir tmp;
    if (!tmp.isValid())
        return 2;
    // The child finds the store's key where this program wrote it, and nothing of the user's.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(tmp.filePath("cfg")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(tmp.filePath("share")));
    const QString work = tmp.path();
    bool allOk = true;

    std::printf("cores            %d (sched_getaffinity)\n", affinityCores());
    std::printf("default jobs     %d\n", talvor::defaultTransferJobs());
    std::printf("open files       %ld allowed\n", fileLimit());
    g_cold = o.cold;
    std::printf("link keys        %s\n", o.cold ? "none kept (--cold): every key derived in the timed run"
                                                : "kept from an untimed run in the same data directory");
    std::fflush(stdout);

    if (o.delayed > 0) {
        Fleet fleet;
        if (!startFleet(fleet, o.delayed, o.delayedRecords, o.delayMs))
            return 1;
        std::printf("\n%d terminals x %u records, each terminal waiting %d ms before every frame it sends\n", o.delayed,
                    o.delayedRecords, o.delayMs);
        allOk = againstFloor(fleet, o.delayed, o, work) && allOk;
    }

    const int biggest = std::max(o.loopback, *std::max_element(o.scale.begin(), o.scale.end()));
    Fleet fleet;
    if (!startFleet(fleet, biggest, o.loopbackRecords, 0)) {
        std::printf("\nstarted %zu of %d loopback terminals\n", fleet.terminals.size(), biggest);
        return 1;
    }
    if (o.loopback > 0) {
        std::printf("\n%d terminals x %u records on loopback, no delay\n", o.loopback, o.loopbackRecords);
        allOk = againstFloor(fleet, o.loopback, o, work) && allOk;
    }

    std::printf("\nwall time by fleet size, %u records each on loopback\n", o.loopbackRecords);
    for (int count : o.scale) {
        for (int jobs : o.jobs) {
            std::printf("  %5d terminals  jobs %-12s", count, qPrintable(jobsName(jobs)));
            std::fflush(stdout);
            const Run r = timed(fleet, count, jobs, work, o.deadline);
            allOk = allOk && r.ok;
            printRun(r, 0);
            std::fflush(stdout);
        }
    }
    for (auto &t : fleet.terminals)
        t->stop();
    return allOk ? 0 : 1;
}
