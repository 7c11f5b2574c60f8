// talvor-sim: a simulated terminal on a loopback port and/or a pseudo-terminal.
#include "simulator/display.h"
#include "simulator/simulator.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

using namespace talvor::sim;

namespace {

const char kUsage[] =
    "Kullanım: talvor-sim --listen 127.0.0.1:PORT [--pty] [--state FILE] [--save-state FILE]\n"
    "                     [--generate-logs N] [--generate-users N] [--template-format full|short]\n"
    "                     [--chunk K] [--punch-every MS] [--display-dir DIR] [--idle-timeout MS]\n"
    "                     [--fault SPEC]...\n"
    "  --listen ADDR:PORT     serve the link protocol on ADDR:PORT (PORT 0 picks a free port);\n"
    "                         prints \"listening on ADDR:NNNNN\" first\n"
    "  --pty                  also serve a pseudo-terminal; prints \"pty /dev/pts/N\"\n"
    "  --state FILE           initial state (JSON)\n"
    "  --save-state FILE      write the state once changes have come and their link closes or has been\n"
    "                         quiet for a quarter second, and at exit (also on SIGTERM and SIGINT)\n"
    "  --generate-logs N      append N generated attendance records\n"
    "  --generate-users N     add N users (up to 10000), each with a fingerprint in the terminal's\n"
    "                         template format, a password, a card and a name\n"
    "  --template-format full|short\n"
    "                         the template format the terminal takes (and generates); default: the\n"
    "                         state's, else full\n"
    "  --chunk K              records per chunk in log and user transfers (default 1000)\n"
    "  --punch-every MS       a generated attendance record every MS milliseconds while the\n"
    "                         terminal is enabled (counted as \"punched\" in the state)\n"
    "  --display-dir DIR      write every name bitmap received as a PNG (user-N.png, company.png)\n"
    "  --idle-timeout MS      close a network link that stays silent MS milliseconds (default\n"
    "                         60000); one host at a time: a second connection meanwhile is\n"
    "                         told the terminal is busy\n"
    "  --version              print the version and exit\n";

// Returns the exit status 2 so that main can report and leave in one statement. Without a message
// it prints only the help.
int usage(const char *message)
{
    if (message)
        std::fprintf(stderr, "talvor-sim: %s\n", message);
    std::fputs(kUsage, stderr);
    std::fputs(kFaultHelp, stderr);
    return 2;
}

// Main asks this before its option branches, so a new option with a value must be added here as
// well as there. Missing from this list, it is rejected as unknown and its branch is never
// reached.
bool takesValue(const std::string &option)
{
    for (const char *known : {"--listen", "--state", "--save-state", "--generate-logs", "--generate-users", "--chunk",
                              "--display-dir", "--punch-every", "--fault", "--idle-timeout", "--template-format"})
        if (option == known)
            return true;
    return false;
}

// Accepts a decimal number within lo and hi, both included. On failure out keeps its old value.
bool toNumber(const char *text, long long lo, long long hi, long long &out)
{
    char *end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an earlier error would
    // otherwise be taken for this one's.
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    // An empty text and trailing characters are refused: "" and "10x" both fail, though strtoll
    // itself would return 0 and 10.
    if (errno || !*text || *end || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

} // namespace

// Options are read first, then the state file, then the format override and the generated data,
// and only then is the simulator started. Exit status 2 stands for bad options or an unusable
// state file, 1 for a failed start or first save.
int main(int argc, char **argv)
{
    Config cfg;
    // Network serving is off until --listen is seen, so --pty can be used alone.
    cfg.listen = false;
    QString statePath;
    long long generate = 0;
    long long generateUserCount = 0;
    std::optional<int32_t> templateFormat;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Says only that another argument follows, not that it is a value: in "--state --pty" the
        // file name is "--pty".
        const bool hasValue = i + 1 < argc;
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            std::fputs(kFaultHelp, stdout);
            return 0;
        } else if (a == "--version") {
            std::puts("talvor-sim " TALVOR_VERSION);
            return 0;
        } else if (a == "--pty") {
            cfg.pty = true;
        } else if (!takesValue(a)) {
            return usage(("bilinmeyen seçenek: " + a).c_str());
        } else if (!hasValue) {
            return usage(("eksik değer: " + a).c_str());
        } else if (a == "--listen") {
            const std::string v = argv[++i];
            // The last colon splits address and port, so an address that contains colons itself
            // stays whole. A missing port leaves an empty text, which toNumber refuses.
            const auto colon = v.rfind(':');
            long long port;
            if (colon == std::string::npos || !toNumber(v.c_str() + colon + 1, 0, 65535, port))
                return usage("--listen ADRES:PORT biçiminde olmalı");
            cfg.listen = true;
            cfg.listenAddress = v.substr(0, colon);
            cfg.port = static_cast<uint16_t>(port);
        } else if (a == "--state") {
            statePath = QString::fromLocal8Bit(argv[++i]);
        } else if (a == "--save-state") {
            cfg.saveStatePath = QString::fromLocal8Bit(argv[++i]);
        } else if (a == "--generate-logs") {
            if (!toNumber(argv[++i], 0, 10000000, generate))
                return usage("--generate-logs 0 ile 10000000 arasında olmalı");
        } else if (a == "--generate-users") {
            // Each generated user brings a template, a password and a card, so 10000 users make
            // the 30000 records named in the message.
            if (!toNumber(argv[++i], 0, 10000, generateUserCount))
                return usage("--generate-users 0 ile 10000 arasında olmalı (en çok 30000 kayıt)");
        } else if (a == "--template-format") {
            const std::string v = argv[++i];
            if (v != "full" && v != "short")
                return usage("--template-format full ya da short olmalı");
            // Kept optional so that, without the option, the format from the state file stands.
            templateFormat = v == "full" ? kWriteFull : kWriteShort;
        } else if (a == "--chunk") {
            long long k;
            if (!toNumber(argv[++i], 1, 1000000, k))
                return usage("--chunk 1 ile 1000000 arasında olmalı");
            cfg.chunk = static_cast<uint32_t>(k);
        } else if (a == "--display-dir") {
            const QString dir = QString::fromLocal8Bit(argv[++i]);
            // Checked now because displayWriter creates no directory and reports a failed save
            // only when a bitmap comes.
            if (!QDir(dir).exists())
                return usage("--display-dir var olan bir dizin olmalı");
            cfg.display = displayWriter(dir);
        } else if (a == "--punch-every") {
            long long ms;
            if (!toNumber(argv[++i], 1, 3600000, ms))
                return usage("--punch-every 1 ile 3600000 arasında olmalı");
            cfg.punchEveryMs = static_cast<uint32_t>(ms);
        } else if (a == "--idle-timeout") {
            long long ms;
            if (!toNumber(argv[++i], 1, 3600000, ms))
                return usage("--idle-timeout 1 ile 3600000 arasında olmalı");
            cfg.idleTimeoutMs = static_cast<uint32_t>(ms);
        } else if (a == "--fault") {
            QString err;
            const auto f = parseFault(QString::fromLocal8Bit(argv[++i]), &err);
            if (!f)
                return usage(err.toLocal8Bit().constData());
            // Faults pile up in the order given, and faultValue takes the first of a type, so a
            // repeated type does not replace the earlier value.
            cfg.faults.push_back(*f);
        } else {
            return usage(("bilinmeyen seçenek: " + a).c_str());
        }
    }
    // With neither a port nor a pseudo-terminal no host could connect.
    if (!cfg.listen && !cfg.pty)
        return usage("--listen ya da --pty gerekli");

    if (!statePath.isEmpty()) {
        QFile f(statePath);
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "talvor-sim: durum dosyası açılamadı: %s: %s\n", statePath.toLocal8Bit().constData(),
                         f.errorString().toLocal8Bit().constData());
            return 2;
        }
        QString err;
        if (!stateFromJson(f.readAll(), cfg.state, err)) {
            std::fprintf(stderr, "talvor-sim: %s: %s\n", statePath.toLocal8Bit().constData(),
                         err.toLocal8Bit().constData());
            return 2;
        }
    }
    // Has to come after the state file is loaded, to override it, and before generateUsers, which
    // picks the template format from this field.
    if (templateFormat)
        cfg.state.enrollWriteFormat = *templateFormat;
    // Generated records and users are added to the loaded state, which is why loading comes first.
    generateLogs(cfg.state, static_cast<uint32_t>(generate));
    generateUsers(cfg.state, static_cast<uint32_t>(generateUserCount));

    // The server thread inherits the mask, so only sigwait below sees these.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Must be done before sim.start creates the thread, as a thread copies the mask at its
    // creation. A stop signal that comes during startup stays pending until sigwait takes it.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // Copied out because cfg is moved from on the next line and the address is printed later.
    const std::string address = cfg.listenAddress;
    Simulator sim(std::move(cfg));
    QString err;
    if (!sim.start(&err)) {
        std::fprintf(stderr, "talvor-sim: %s\n", err.toLocal8Bit().constData());
        return 1;
    }
    // The file exists before anyone is told where to connect.
    if (!sim.saveState(&err)) {
        std::fprintf(stderr, "talvor-sim: %s\n", err.toLocal8Bit().constData());
        return 1;
    }
    // The port is asked from the simulator, not taken from the options, because with port 0 the
    // number is known only after the start.
    if (sim.port())
        std::printf("listening on %s:%u\n", address.c_str(), static_cast<unsigned>(sim.port()));
    if (!sim.ptyPath().empty())
        std::printf("pty %s\n", sim.ptyPath().c_str());
    // Output to a pipe is held in a buffer, so without the flush a program waiting for these lines
    // would not see them while main sleeps below.
    std::fflush(stdout);
    int sig = 0;
    // Main waits here until a stop signal comes. No signal handler is installed, so the shutdown
    // runs as ordinary code and may take locks and write files.
    sigwait(&stopSignals, &sig);
    sim.stop(); // writes the state
    return 0;
}
