// talvor-cli as a program: every terminal it disables ends enabled again, or the run says
// it did not; signals end a run only between terminals; one host at a time on a terminal.
#include "../support/clitest.h"
#include "../support/linkholder.h"
#include "../support/terminals.h"
#include "talvor/database.h"
#include "talvor/terminalrunner.h"
#include "talvor/transfer.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using namespace fixture;

namespace {

using Result = testsupport::CliResult;

class Enabled : public testsupport::CliTest {
protected:
    void SetUp() override
    {
        CliTest::SetUp();
        shortTimeouts();
    }

    // Each case its own data directory.
    void use(const QString &name) { dataDir = tmp.filePath(name); }

    void addNetwork(const QString &name, uint16_t port, const QString &log)
    {
        const Result r = cli({"add-terminal", "--number", "1", "--name", name, "--ip", "127.0.0.1", "--port",
                              QString::number(port), "--log-file", log});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
    }

    // Until the terminal has heard a command (bounded).
    static bool waitForCommand(const sim::Simulator &t)
    {
        for (int i = 0; i < 2000 && commands(t).empty(); ++i)
            QThread::msleep(5);
        return !commands(t).empty();
    }

    // The command, sent `signal` once `t` has heard its first command and `afterMs` more.
    Result interrupted(const QStringList &args, const sim::Simulator &t, int signal, int afterMs = 0)
    {
        const std::unique_ptr<QProcess> p = startCli(args);
        EXPECT_TRUE(waitForCommand(t));
        QThread::msleep(afterMs);
        ::kill(pid_t(p->processId()), signal);
        return finish(*p);
    }
};

// The signals that stop a run, and the exit status each gives.
const struct StopSignal {
    int signal;
    int status;
} stopSignals[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};

qsizetype lineCount(const QString &path) { return readFile(path).count("\r\n"); }

// A whole number of lines: no cut line for the next run to glue onto.
bool wholeLines(const QString &path)
{
    const QByteArray bytes = readFile(path);
    return bytes.isEmpty() || bytes.endsWith("\r\n");
}

} // namespace

// The enable's own answer decides: a link lost just before it is opened again and the
// enable sent once more; an enable the terminal refuses is reported, with exit 1.
TEST_F(Enabled, TheEnableIsCheckedAndRetriedOnceOnANewLink)
{
    const struct {
        const char *fault; // 3 records: 267, 263 (four frames), 280: the enable's reply would be frame 7
        int status;
        bool enabled;
        QString line;
        const char *err;
    } cases[] = {
        {"drop-after:6", 0, true, "A\tBağlantı Kuruldu.3 Adet Veri Aktarıldı\n", ""},
        {"refuse:268", 1, false,
         "A\tBağlantı Kuruldu.3 Adet Veri Aktarıldı (Cihaz kapalı kaldı: açılana kadar kayıt almaz)\n",
         "talvor-cli: A: Cihaz kapalı kaldı: açılana kadar kayıt almaz (cihaz açılma isteğini reddetti).\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fault);
        use(QString::fromLatin1(c.fault).replace(':', '-'));
        auto t = startTerminal(withRecords(1, 3), {fault(c.fault)});
        const QString log = tmp.filePath(QString::fromLatin1(c.fault).replace(':', '-') + ".txt");
        addNetwork("A", t->port(), log);
        const Result r = cli({"transfer", "--clear"});
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        EXPECT_EQ(r.out, c.line);
        EXPECT_EQ(r.err, QString::fromUtf8(c.err));
        EXPECT_EQ(t->snapshot().state.enabled, c.enabled);
        EXPECT_EQ(lineCount(log), 3);
        EXPECT_TRUE(t->snapshot().state.generalLog.empty());
    }
}

// The first SIGINT, SIGTERM or SIGHUP lets the terminal under way finish its bracket (every
// record written, cleared, enabled), starts no other, and exits 128 + the signal.
TEST_F(Enabled, ASignalEndsTheRunBetweenTerminals)
{
    for (const StopSignal &s : stopSignals) {
        SCOPED_TRACE(s.signal);
        use(QStringLiteral("transfer-%1").arg(s.signal));
        // Slow enough that the signal lands mid-work.
        auto first = startTerminal(withRecords(1, 3), {fault("delay:60")});
        auto second = startTerminal(withRecords(1, 3));
        const QString a = tmp.filePath(QStringLiteral("a-%1.txt").arg(s.signal));
        addNetwork("Birinci", first->port(), a);
        addNetwork("İkinci", second->port(), tmp.filePath("b.txt"));
        // One after another: the second terminal is not started before the signal.
        const Result r = interrupted({"transfer", "--clear", "--jobs", "1"}, *first, s.signal);
        EXPECT_EQ(r.status, s.status) << r.err.toStdString();
        EXPECT_EQ(r.out, "Birinci\tBağlantı Kuruldu.3 Adet Veri Aktarıldı\n");
        EXPECT_TRUE(first->snapshot().state.enabled);
        EXPECT_TRUE(first->snapshot().state.generalLog.empty());
        EXPECT_EQ(lineCount(a), 3);
        EXPECT_EQ(lineCount(backup()), 3);
        EXPECT_TRUE(wholeLines(a) && wholeLines(backup()));
        EXPECT_TRUE(commands(*second).empty()) << "no terminal is started after the signal";
    }
}

// personnel send stops between enrollments: the terminal under way is enabled again.
TEST_F(Enabled, ASignalEndsPersonnelSendBetweenEnrollments)
{
    sim::State users;
    users.machineNumber = 1;
    sim::generateUsers(users, 20);
    auto source = startTerminal(users);
    addNetwork("Kaynak", source->port(), tmp.filePath("k.txt"));
    ASSERT_EQ(cli({"personnel", "fetch", "Kaynak"}).status, 0);
    QStringList cards;
    {
        talvor::Database db(dataDir, keyPath());
        ASSERT_TRUE(db.open());
        for (const talvor::PersonelRecord &r : db.personnel().value())
            if (!cards.contains(r.krtNo))
                cards << "--card" << r.krtNo;
    }
    ASSERT_EQ(cards.size(), 40);
    for (const StopSignal &s : stopSignals) {
        SCOPED_TRACE(s.signal);
        sim::State empty;
        empty.machineNumber = 1;
        auto target = startTerminal(empty, {fault("delay:20")});
        auto next = startTerminal(empty);
        const QString one = QStringLiteral("Hedef%1").arg(s.signal), two = QStringLiteral("Sonraki%1").arg(s.signal);
        addNetwork(one, target->port(), tmp.filePath("h.txt"));
        addNetwork(two, next->port(), tmp.filePath("s.txt"));
        // A few enrollments in.
        const Result r =
            interrupted(QStringList{"personnel", "send"} + cards + QStringList{one, two}, *target, s.signal, 200);
        EXPECT_EQ(r.status, s.status) << r.err.toStdString();
        const sim::State left = target->snapshot().state;
        EXPECT_TRUE(left.enabled);
        EXPECT_FALSE(left.users.empty());
        EXPECT_LT(left.users.size(), 20u) << "the signal came after the whole send";
        EXPECT_EQ(commands(*target).back(), 268);
        EXPECT_TRUE(commands(*next).empty());
    }
}

// A second signal does not wait for the terminal: the program ends at once.
TEST_F(Enabled, ASecondSignalExitsAtOnce)
{
    auto t = startTerminal(withRecords(1, 3), {fault("delay:300")});
    addNetwork("A", t->port(), tmp.filePath("a.txt"));
    const std::unique_ptr<QProcess> p = startCli({"transfer", "--clear"});
    ASSERT_TRUE(waitForCommand(*t));
    ::kill(pid_t(p->processId()), SIGTERM);
    QThread::msleep(20);
    ::kill(pid_t(p->processId()), SIGTERM);
    const Result r = testsupport::finishCli(*p);
    EXPECT_EQ(r.status, 143);
    EXPECT_FALSE(sent(*t, 280));
}

// Under a file size limit the program is not killed mid-line: the write fails, both files
// are cut back to whole lines and hold the same, nothing is cleared, the terminal is
// enabled and the exit status is 2.
TEST_F(Enabled, AFileSizeLimitIsAWriteError)
{
    static constexpr rlim_t limit = 1 << 20;
    const QByteArray earlier = QByteArray(limit - 100 - 2, 'x') + "\r\n"; // room for two lines and a part
    auto t = startTerminal(withRecords(1, 5));
    const QString log = tmp.filePath("t.txt");
    addNetwork("Sınırlı", t->port(), log);
    QFile full(log);
    ASSERT_TRUE(full.open(QIODevice::WriteOnly));
    ASSERT_EQ(full.write(earlier), earlier.size());
    full.close();
    // SIGXFSZ is left as the program finds it: its default kills.
    childSetup = [] {
        const rlimit rl{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &rl);
        ::signal(SIGXFSZ, SIG_DFL);
    };
    const Result r = cli({"transfer", "--clear"});
    EXPECT_EQ(r.status, 2) << r.err.toStdString();
    EXPECT_EQ(r.out, "Sınırlı\tBağlantı Kuruldu.Dosyaya Yazılamadı\n");
    // The terminal's whole step comes out of both files again: its records stay on the
    // terminal and in no file, for the next run.
    EXPECT_EQ(readFile(log), earlier);
    EXPECT_EQ(lineCount(backup()), 0);
    EXPECT_TRUE(wholeLines(log) && wholeLines(backup()));
    EXPECT_TRUE(t->snapshot().state.enabled);
    EXPECT_EQ(t->snapshot().state.generalLog.size(), 5u);
}

// While another computer holds the terminal's link the transfer says so, exits 1 and sends
// it nothing; a link that stays silent is closed by the terminal, and then it is free.
TEST_F(Enabled, AnotherComputersLinkIsReportedAndTimesOut)
{
    sim::Config config;
    config.state = withRecords(1, 3);
    config.idleTimeoutMs = 2500;
    sim::Simulator t(std::move(config));
    ASSERT_TRUE(t.start());
    const QString log = tmp.filePath("a.txt");
    addNetwork("A", t.port(), log);
    const testsupport::LinkHolder other(t.port());

    Result r = cli({"transfer", "--clear"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "A\tCihaza başka bir bilgisayar bağlı\n");
    EXPECT_EQ(r.err, "talvor-cli: A: bağlantı kurulamadı: cihaza başka bir bilgisayar bağlı; o bitirince yeniden "
                     "deneyin\n");
    EXPECT_TRUE(commands(t).empty());
    EXPECT_FALSE(QFileInfo::exists(log));
    EXPECT_TRUE(t.snapshot().state.enabled);

    ASSERT_TRUE(other.closedByTerminal());
    r = cli({"transfer", "--clear"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(lineCount(log), 3);
}

// Two PCs (two data directories) clearing one terminal while people punch: every punch
// ends up in one of the two files or is still on the terminal.
TEST_F(Enabled, TwoDataDirectoriesClearingOneTerminalLoseNothing)
{
    sim::Config config;
    config.state.machineNumber = 1;
    config.punchEveryMs = 3;
    sim::Simulator t(std::move(config));
    ASSERT_TRUE(t.start());
    const QString logA = tmp.filePath("a.txt"), logB = tmp.filePath("b.txt");
    use("pc-a");
    addNetwork("A", t.port(), logA);
    use("pc-b");
    addNetwork("B", t.port(), logB);
    int busy = 0;
    for (int round = 0; round < 6; ++round) {
        use("pc-a");
        const std::unique_ptr<QProcess> a = startCli({"transfer", "--clear"});
        use("pc-b");
        const std::unique_ptr<QProcess> b = startCli({"transfer", "--clear"});
        for (QProcess *p : {a.get(), b.get()}) {
            const Result r = testsupport::finishCli(*p);
            EXPECT_TRUE(r.status == 0 || (r.status == 1 && r.out.contains(talvor::busyText())))
                << r.status << r.out.toStdString() << r.err.toStdString();
            busy += r.status == 1;
        }
    }
    t.stop();
    const sim::State s = t.snapshot().state;
    EXPECT_GT(s.punched, 0u);
    EXPECT_EQ(uint64_t(lineCount(logA) + lineCount(logB) + qsizetype(s.generalLog.size())), uint64_t(s.punched));
    EXPECT_TRUE(s.enabled);
    RecordProperty("busy answers", busy);
}
