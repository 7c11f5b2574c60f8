// talvor-sim as a program: its first line, its state file, its signals.
#include "quorvil/quorvil.h"
#include "simulator/display.h"
#include "simulator/simulator.h"
#include "simulator/state.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

using namespace talvor::sim;

namespace {

// Runs the simulator as a child process with its stdout and stderr on pipes. A pid of -1 means
// there is no child to signal or reap, either because the start failed or because wait() has
// already collected it.
struct Program {
    pid_t pid = -1;
    int out = -1, err = -1;

    explicit Program(std::vector<std::string> args)
    {
        // posix_spawn takes a path and does not search PATH. The insert comes before the pointers
        // are taken, since growing the vector could move the strings they point into.
        args.insert(args.begin(), TALVOR_SIM_PATH);
        std::vector<char *> argv;
        for (auto &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int o[2], e[2];
        if (::pipe(o) != 0 || ::pipe(e) != 0)
            return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // The child writes its stdout and stderr into the pipes. The read ends stay with the
        // parent, so the child closes its copies.
        posix_spawn_file_actions_adddup2(&fa, o[1], 1);
        posix_spawn_file_actions_adddup2(&fa, e[1], 2);
        posix_spawn_file_actions_addclose(&fa, o[0]);
        posix_spawn_file_actions_addclose(&fa, e[0]);
        // posix_spawn returns an error number instead of setting errno, and pid is unspecified
        // after a failure, so it is put back to -1.
        if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0)
            pid = -1;
        // After this the parent closes its own write ends. While it held them, a read would never
        // report the end of the stream and all() would block even after the child had exited.
        posix_spawn_file_actions_destroy(&fa);
        ::close(o[1]);
        ::close(e[1]);
        out = o[0];
        err = e[0];
    }
    // Kills a child that a failed assertion left running. The check on pid matters, because kill()
    // with -1 would signal every process the user may signal.
    ~Program()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        ::close(out);
        ::close(err);
    }
    // Reads one byte at a time so that nothing after the newline is taken, and a second call gets
    // the program's second line. The timeout counts for each byte, not for the whole line. On a
    // timeout, an error or the end of the stream it returns what it has so far, possibly nothing.
    static std::string line(int fd, int timeoutMs = 5000)
    {
        std::string s;
        char c;
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0 || ::read(fd, &c, 1) != 1 || c == '\n')
                return s;
            s += c;
        }
    }
    // Reads until the child's end of the pipe is closed, with no timeout, so it suits only a
    // program that is expected to exit. Call it before wait(): a child that fills the pipe would
    // otherwise block while the test waits for its exit.
    static std::string all(int fd)
    {
        std::string s;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0)
            s.append(buf, static_cast<std::size_t>(n));
        return s;
    }
    int wait()
    {
        int status = 0;
        ::waitpid(pid, &status, 0);
        // The child is reaped and its number may be reused, so the destructor must not signal it.
        pid = -1;
        // A child ended by a signal gives -1, which tells it apart from one that caught the signal
        // and exited with 0.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

uint16_t portOf(const std::string &first)
{
    const std::string prefix = "listening on 127.0.0.1:";
    if (first.rfind(prefix, 0) != 0)
        return 0;
    return static_cast<uint16_t>(std::stoi(first.substr(prefix.size())));
}

// A file that is missing or does not parse fails the test, even when it is read while the program
// may be saving. Callers that poll thus also check that no half-written file can be seen.
State readState(const QString &path)
{
    QFile f(path);
    State s;
    QString err;
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    EXPECT_TRUE(stateFromJson(f.readAll(), s, err)) << err.toStdString();
    return s;
}

// Opens a link to terminal 1 and disables it; returns the reply's status (-1: no reply),
// and waits for the state file to show it (the reply goes out before the file is written).
int disableAndWait(uint16_t port, const QString &save)
{
    // 0x7F000001 is 127.0.0.1. The link belongs to the whole process and stays open on return, so
    // the caller can go on sending and must call CommClose itself.
    if (CommOpenNetwork(0x7F000001, port, 0) != 1)
        return -1;
    CommSelectMachine(1);
    uint16_t status = 0;
    int32_t v;
    if (CommSendCommand(267, 0, 0) != 1 || CommReadReply(&status, &v) != 1)
        return -1;
    // Polls for about two seconds at most, 100 times 20 ms, then returns the status either way.
    // Callers check the file's enabled member again for that reason.
    for (int i = 0; i < 100 && readState(save).enabled; ++i)
        ::usleep(20000);
    return status;
}

} // namespace

TEST(Program, PrintsItsPortAndSavesTheStateAfterChangesAndOnSignals)
{
    for (int sig : {SIGTERM, SIGINT}) {
        QTemporaryDir dir;
        const QString save = dir.filePath(QStringLiteral("out.json"));
        // Port 0 lets the system pick a free port, so runs side by side do not collide; the real
        // one comes from the first line.
        Program p(
            {"--listen", "127.0.0.1:0", "--generate-logs", "25", "--chunk", "10", "--save-state", save.toStdString()});
        ASSERT_GT(p.pid, 0);
        const uint16_t port = portOf(Program::line(p.out));
        ASSERT_NE(port, 0);
        ASSERT_EQ(disableAndWait(port, save), 1);
        EXPECT_FALSE(readState(save).enabled);
        uint16_t status = 0;
        int32_t v;
        EXPECT_EQ(readState(save).generalLog.size(), 25u);
        // Empties the general log: the 25 records seen above must be gone from the file after the
        // exit.
        ASSERT_EQ(CommSendCommand(280, 0, 0), 1);
        ASSERT_EQ(CommReadReply(&status, &v), 1);
        CommClose();
        ::kill(p.pid, sig);
        // Exit code 0 shows that the program handled the signal, and the file is read only after
        // it has ended, when no save can still be under way.
        EXPECT_EQ(p.wait(), 0);
        const State s = readState(save);
        EXPECT_TRUE(s.generalLog.empty());
        EXPECT_FALSE(s.enabled);
    }
}

// The state is saved when a link closes or goes quiet, not after every command: a send
// of thousands of rows would otherwise spend its time writing the file.
TEST(SavedState, WrittenWhenTheLinkClosesOrGoesQuietNotAfterEachCommand)
{
    QTemporaryDir dir;
    const auto command = [](int32_t code, int32_t expectStatus) {
        uint16_t status = 0;
        int32_t v;
        EXPECT_EQ(CommSendCommand(code, 0, 0), 1) << code;
        EXPECT_EQ(CommReadReply(&status, &v), 1) << code;
        EXPECT_EQ(status, expectStatus) << code;
    };
    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "goes quiet" : "closes");
        const QString save = dir.filePath(quiet ? QStringLiteral("quiet.json") : QStringLiteral("closed.json"));
        Config cfg;
        cfg.saveStatePath = save;
        // The closing case waits ten minutes for quiet, far longer than the test runs, so only the
        // close can cause its save. The quiet case needs just 50 ms.
        cfg.saveQuietMs = quiet ? 50 : 600000;
        Simulator sim(cfg);
        ASSERT_TRUE(sim.start());
        ASSERT_EQ(CommOpenNetwork(0x7F000001, sim.port(), 0), 1);
        CommSelectMachine(1);
        command(267, 1); // disables: a change
        if (!quiet) {
            // Answered after the change: a save after every command would be on disk by now.
            command(277, 1);
            EXPECT_FALSE(QFile::exists(save));
            CommClose();
        }
        // In the quiet pass the link is still open here, so the save cannot come from a close.
        ASSERT_TRUE(sim.waitUntilSaved());
        EXPECT_FALSE(readState(save).enabled);
        if (quiet) {
            command(277, 1); // the link stayed open
            CommClose();
        }
    }
}

TEST(Program, DisplayDirGetsAPictureOfEveryNameReceived)
{
    QTemporaryDir dir;
    Program p({"--listen", "127.0.0.1:0", "--display-dir", dir.path().toStdString()});
    ASSERT_GT(p.pid, 0);
    const uint16_t port = portOf(Program::line(p.out));
    ASSERT_NE(port, 0);
    ASSERT_EQ(CommOpenNetwork(0x7F000001, port, 0), 1);
    CommSelectMachine(1);
    uint16_t status = 0;
    int32_t v;
    // User 42, one lit pixel: column 7, display row 2 (band 0, bit 2).
    std::vector<uint8_t> user(214, 0);
    // The low byte of the user number; the bytes above it stay 0.
    user[0] = 42;
    // The bitmap starts at byte 22 and has one byte per column in each of two bands of eight rows:
    // 22 + 2 * 96 = 214, the size of the block.
    user[22 + 7] = 0x04;
    ASSERT_EQ(CommSendCommand(283, 0, 0), 1);
    ASSERT_EQ(CommSendDataEx(user.data(), int32_t(user.size())), 1);
    ASSERT_EQ(CommReadReply(&status, &v), 1);
    EXPECT_EQ(status, 1);
    std::vector<uint8_t> company(264, 0);
    company[0] = 1;
    // 24 bytes come before the bitmap and the first band takes 120, so the second band starts at
    // 144. Byte 263 is the last of the 264, and bit 7 in the second band is row 8 + 7 = 15.
    company[144 + 119] = 0x80; // last column, display row 15
    ASSERT_EQ(CommSendCommand(285, 0, 0), 1);
    ASSERT_EQ(CommSendDataEx(company.data(), int32_t(company.size())), 1);
    ASSERT_EQ(CommReadReply(&status, &v), 1);
    EXPECT_EQ(status, 1);
    // A block of the wrong size is refused, and no picture is written for it.
    ASSERT_EQ(CommSendCommand(283, 0, 0), 1);
    ASSERT_EQ(CommSendDataEx(user.data(), 100), 1);
    ASSERT_EQ(CommReadReply(&status, &v), 1);
    EXPECT_EQ(status, 0);
    CommClose();

    const QImage u(dir.filePath(QStringLiteral("user-42.png")));
    ASSERT_FALSE(u.isNull());
    EXPECT_EQ(u.size(), QSize(96 * kDisplayScale, 16 * kDisplayScale));
    const QImage c(dir.filePath(QStringLiteral("company.png")));
    ASSERT_FALSE(c.isNull());
    EXPECT_EQ(c.size(), QSize(120 * kDisplayScale, 16 * kDisplayScale));
    // Returns the colour of a display dot, not a yes or no. The offset of 2 samples inside the
    // enlarged square instead of at its corner.
    const auto lit = [](const QImage &img, int column, int row) {
        return img.pixel(column * kDisplayScale + 2, row * kDisplayScale + 2);
    };
    // The colours are compared with each other, so the test does not depend on which ones the
    // pictures use: a lit dot differs from its neighbour, two unlit dots match, and both pictures
    // share the lit colour.
    EXPECT_NE(lit(u, 7, 2), lit(u, 6, 2));
    EXPECT_EQ(lit(u, 6, 2), lit(u, 7, 3));
    EXPECT_EQ(lit(c, 119, 15), lit(u, 7, 2));
    // Just the two pictures: the refused block left no file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

// Live punches while the terminal is enabled, none while it is disabled, each counted.
TEST(Program, PunchesWhileEnabledOnly)
{
    QTemporaryDir dir;
    const QString save = dir.filePath(QStringLiteral("out.json"));
    Program p({"--listen", "127.0.0.1:0", "--punch-every", "5", "--save-state", save.toStdString()});
    ASSERT_GT(p.pid, 0);
    const uint16_t port = portOf(Program::line(p.out));
    ASSERT_NE(port, 0);
    ::usleep(100000);
    ASSERT_EQ(disableAndWait(port, save), 1);
    const State disabled = readState(save);
    ASSERT_FALSE(disabled.enabled);
    EXPECT_GT(disabled.punched, 0u);
    // Without generated logs the punches are the only source of records, so the two counts must
    // agree.
    EXPECT_EQ(disabled.generalLog.size(), disabled.punched);
    ::usleep(100000);
    CommClose();
    ::kill(p.pid, SIGTERM);
    EXPECT_EQ(p.wait(), 0);
    const State after = readState(save);
    // The earlier count was taken before a further 100 ms pause with the terminal disabled, long
    // enough for a wrong punch to show.
    EXPECT_EQ(after.punched, disabled.punched) << "no punch while disabled";
    EXPECT_EQ(after.generalLog.size(), disabled.punched);
}

TEST(Program, StartsFromAStateFileAndServesAPty)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.json"));
    QFile f(in);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"machineNumber": 4, "password": 11, "generalLog": [{"time": 5, "enrollNumber": 3, "verifyMode": 2}]})");
    // Closing flushes the text to disk before the child opens the file.
    f.close();
    Program p({"--listen", "127.0.0.1:0", "--pty", "--state", in.toStdString()});
    ASSERT_NE(portOf(Program::line(p.out)), 0);
    // With both transports on, the port comes on the first line and the pty on the second, such as
    // "pty /dev/pts/5". Skipping four characters leaves the device path, which the library takes
    // as its COM2.
    const std::string pty = Program::line(p.out);
    ASSERT_EQ(pty.rfind("pty /dev/pts/", 0), 0u) << pty;
    ::setenv("QUORVIL_COM2", pty.substr(4).c_str(), 1);
    ::setenv("QUORVIL_TTY_PASSWORD", "11", 1);
    ASSERT_EQ(CommOpenSerial(2, 38400), 1);
    // The number and the password 11 come from the state file, so a reply shows that the file was
    // loaded; the total of 1 is its single record.
    CommSelectMachine(4);
    uint16_t status = 0;
    int32_t total = 0;
    ASSERT_EQ(CommSendCommand(263, 0, 0), 1);
    ASSERT_EQ(CommReadReply(&status, &total), 1);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(total, 1);
    CommClose();
}

TEST(Program, ReportsBadStateAndOptionsClearly)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("bad.json"));
    QFile f(in);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"machineNumber": 1, "chimes": []})");
    f.close();
    struct Case {
        std::vector<std::string> args;
        const char *mention;
    } cases[] = {
        {{"--listen", "127.0.0.1:0", "--state", in.toStdString()}, "bilinmeyen alan \"chimes\""},
        {{"--listen", "127.0.0.1:0", "--state", dir.filePath("none.json").toStdString()}, "açılamadı"},
        {{"--listen", "127.0.0.1:0", "--fault", "explode"}, "geçersiz hata tanımı"},
        {{"--listen", "localhost"}, "--listen"},
        {{"--chunk", "0", "--listen", "127.0.0.1:0"}, "--chunk"},
        {{"--punch-every", "0", "--listen", "127.0.0.1:0"}, "--punch-every"},
        {{"--template-format", "half", "--listen", "127.0.0.1:0"}, "--template-format full ya da short"},
        {{"--idle-timeout", "0", "--listen", "127.0.0.1:0"}, "--idle-timeout 1 ile"},
        {{}, "--listen ya da --pty gerekli"},
    };
    for (const Case &c : cases) {
        Program p(c.args);
        ASSERT_GT(p.pid, 0);
        // Each case must make the program exit by itself. One that was accepted would go on
        // listening, and this read would never end.
        const std::string err = Program::all(p.err);
        EXPECT_EQ(p.wait(), 2) << err;
        EXPECT_NE(err.find(c.mention), std::string::npos) << err;
    }
    // Help that was asked for goes to stdout with code 0, unlike the errors above, which go to
    // stderr with code 2.
    Program help({"--help"});
    const std::string out = Program::all(help.out);
    EXPECT_EQ(help.wait(), 0);
    EXPECT_NE(out.find("announce-total:T"), std::string::npos);
    EXPECT_NE(out.find("--template-format full|short"), std::string::npos);
}

TEST(Program, GeneratesUsersIntoItsSavedState)
{
    QTemporaryDir dir;
    const QString save = dir.filePath(QStringLiteral("users.json"));
    // Templates in the terminal's own format (full by default), and a name for everyone.
    for (const char *format : {"", "short", "full"}) {
        SCOPED_TRACE(format);
        std::vector<std::string> args{"--listen", "127.0.0.1:0",  "--generate-users",
                                      "7",        "--save-state", save.toStdString()};
        // The empty entry leaves the option out, which tests the default.
        if (*format)
            args.insert(args.end(), {"--template-format", format});
        Program p(args);
        ASSERT_NE(portOf(Program::line(p.out)), 0);
        // Read without polling: the first save has to be on disk by the time the port is printed.
        const State s = readState(save);
        EXPECT_EQ(s.users.size(), 7u);
        // Three enrollments for each of the seven users.
        EXPECT_EQ(enrollmentCount(s), 21u);
        const bool shortFormat = std::string(format) == "short";
        EXPECT_EQ(s.enrollWriteFormat, shortFormat ? kWriteShort : kWriteFull);
        for (const auto &[enroll, u] : s.users)
            EXPECT_EQ(u.fingerprints[0]->shortFormat, shortFormat) << enroll;
        EXPECT_EQ(s.names.size(), 7u);
        ::kill(p.pid, SIGTERM);
        EXPECT_EQ(p.wait(), 0);
    }

    for (const char *bad : {"10001", "-1", "x"}) {
        Program q({"--listen", "127.0.0.1:0", "--generate-users", bad});
        const std::string err = Program::all(q.err);
        EXPECT_EQ(q.wait(), 2) << err;
        EXPECT_NE(err.find("--generate-users"), std::string::npos) << err;
    }
}
