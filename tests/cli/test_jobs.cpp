// talvor-cli transfer --jobs: terminals read by reader processes at once give the files, the
// ledger and the statuses that one after another give; a reader killed mid-stream is its
// terminal's failure and nothing more.
#include "../support/clitest.h"
#include "../support/terminals.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QThread>

#include <csignal>
#include <unistd.h>

using namespace fixture;

namespace {

using Result = testsupport::CliResult;

// One terminal of the fleet: its number, its log and how it behaves.
struct Member {
    const char *name;
    int32_t number;
    uint32_t records;
    const char *fault = nullptr; // nullptr: none; "dead": nothing listens on its port
};

const Member fleet[] = {
    {"Giriş", 1, 7}, {"Boş", 2, 0},   {"Kapalı", 3, 0, "dead"}, {"Ret", 4, 4, "refuse:263"},
    {"Ölen", 5, 6},  {"Çıkış", 6, 5}, {"Depo", 7, 3},
};
constexpr const char *killed = "Ölen";

class Jobs : public testsupport::CliTest {
protected:
    void SetUp() override
    {
        CliTest::SetUp();
        shortTimeouts();
    }
    void TearDown() override
    {
        qunsetenv("TALVOR_TEST_KILL_READER");
        qunsetenv("TALVOR_TEST_HANG_READER");
    }

    // A data directory with the fleet defined, each terminal started afresh.
    void setUpFleet(const QString &name)
    {
        dataDir = tmp.filePath(name);
        terminals.clear();
        for (const Member &m : fleet) {
            uint16_t port = 0;
            if (m.fault && QByteArray(m.fault) == "dead") {
                port = deadPort();
                terminals.push_back(nullptr);
            } else {
                std::vector<sim::Fault> faults;
                if (m.fault)
                    faults.push_back(fault(m.fault));
                terminals.push_back(startTerminal(withRecords(m.number, m.records), faults));
                port = terminals.back()->port();
            }
            const Result r =
                cli({"add-terminal", "--number", QString::number(m.number), "--name", QString::fromUtf8(m.name), "--ip",
                     "127.0.0.1", "--port", QString::number(port), "--log-file", logOf(m)});
            ASSERT_EQ(r.status, 0) << r.err.toStdString();
        }
    }

    QString logOf(const Member &m) const { return dataDir + "/" + QString::number(m.number) + ".txt"; }

    // Everything a run leaves behind, the killed terminal's part apart.
    struct Outcome {
        QList<QByteArray> files;
        QByteArray backup;
        QStringList ledger;
        QStringList statuses;
    };
    Outcome outcome(bool withoutKilled)
    {
        Outcome o;
        for (const Member &m : fleet)
            if (!withoutKilled || QByteArray(m.name) != killed)
                o.files.append(readFile(logOf(m)));
        const QByteArray killedPrefix = "CN05 ";
        for (const QByteArray &line : readFile(backup()).split('\n'))
            if (!withoutKilled || !line.startsWith(killedPrefix))
                o.backup += line + '\n';
        const Result ledger = cli({"export", "--format", "csv"});
        EXPECT_EQ(ledger.status, 0) << ledger.err.toStdString();
        for (const QString &row : ledger.out.split('\n'))
            if (!withoutKilled || !row.startsWith("5,"))
                o.ledger.append(row);
        const Result list = cli({"terminals"});
        for (const QString &row : list.out.split('\n'))
            if (!withoutKilled || !row.contains(QString::fromUtf8(killed)))
                o.statuses.append(row.section('\t', -1));
        return o;
    }

    std::vector<std::unique_ptr<sim::Simulator>> terminals;
};

// The same terminals read eight at a time and one after another: the same lines in each file,
// the backup in row order, the same ledger and statuses; the killed reader's terminal is
// reported and nothing of it written, the others complete.
TEST_F(Jobs, ManyAtOnceWriteWhatOneAfterAnotherWrites)
{
    setUpFleet("one");
    const Result one = cli({"transfer", "--keep", "--jobs", "1"});
    EXPECT_EQ(one.status, 1) << one.err.toStdString();
    const Outcome sequential = outcome(false);
    const Outcome sequentialRest = outcome(true);
    EXPECT_EQ(sequential.files.at(0).count("\r\n"), 7);

    // Without the hook every terminal is as at --jobs 1.
    setUpFleet("eight");
    Result eight = cli({"transfer", "--keep", "--jobs", "8"});
    EXPECT_EQ(eight.status, 1) << eight.err.toStdString();
    EXPECT_EQ(eight.out, one.out);
    const Outcome parallel = outcome(false);
    EXPECT_EQ(parallel.files, sequential.files);
    EXPECT_EQ(parallel.backup, sequential.backup);
    EXPECT_EQ(parallel.ledger, sequential.ledger);
    EXPECT_EQ(parallel.statuses, sequential.statuses);

    // Eight readers take a terminal each; two take several each, and a new one follows the
    // killed one.
    for (const char *jobs : {"8", "2"}) {
        SCOPED_TRACE(jobs);
        setUpFleet(QStringLiteral("killed") + jobs);
        qputenv("TALVOR_TEST_KILL_READER", QByteArray(killed));
        const Result r = cli({"transfer", "--keep", "--jobs", jobs});
        qunsetenv("TALVOR_TEST_KILL_READER");
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.out.contains(QString::fromUtf8(killed) + "\tBağlantı Kuruldu.Veri Yok\n")) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(killed) + ": kayıtlar alınamadı: cihazı okuyan süreç"))
            << r.err.toStdString();
        EXPECT_EQ(readFile(logOf(fleet[4])), QByteArray());
        const Outcome rest = outcome(true);
        EXPECT_EQ(rest.files, sequentialRest.files);
        EXPECT_EQ(rest.backup, sequentialRest.backup);
        EXPECT_EQ(rest.ledger, sequentialRest.ledger);
        EXPECT_EQ(rest.statuses, sequentialRest.statuses);
    }
}

// A reader that stops answering is stopped once the link's own deadlines have passed: its
// terminal is reported, nothing of it written, the others complete.
TEST_F(Jobs, ASilentReaderIsStoppedAndReported)
{
    setUpFleet("one");
    ASSERT_EQ(cli({"transfer", "--keep", "--jobs", "1"}).status, 1);
    const Outcome sequentialRest = outcome(true);

    setUpFleet("silent");
    qputenv("TALVOR_TEST_HANG_READER", QByteArray(killed));
    const Result r = cli({"transfer", "--keep", "--jobs", "3"});
    qunsetenv("TALVOR_TEST_HANG_READER");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(killed) + ": kayıtlar alınamadı: cihazı okuyan süreç"))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("yanıt vermediği için durduruldu")) << r.err.toStdString();
    EXPECT_EQ(readFile(logOf(fleet[4])), QByteArray());
    const Outcome rest = outcome(true);
    EXPECT_EQ(rest.files, sequentialRest.files);
    EXPECT_EQ(rest.backup, sequentialRest.backup);
    EXPECT_EQ(rest.ledger, sequentialRest.ledger);
}

// SIGTERM to the whole process group (as systemd stops a unit, or ^C): the terminals under way
// finish their bracket, no more are started, every terminal is left enabled and no record is
// lost or written twice; the run ends with 143.
TEST_F(Jobs, AStopForTheWholeGroupLeavesEveryTerminalEnabled)
{
    dataDir = tmp.filePath("stop");
    std::vector<std::unique_ptr<sim::Simulator>> slow;
    constexpr int count = 12;
    constexpr uint32_t records = 30;
    for (int i = 0; i < count; ++i) {
        slow.push_back(startTerminal(withRecords(i + 1, records), {fault("delay:15")}));
        const Result r = cli({"add-terminal", "--number", QString::number(i + 1), "--name",
                              QStringLiteral("Yavaş%1").arg(i + 1), "--ip", "127.0.0.1", "--port",
                              QString::number(slow.back()->port()), "--log-file", dataDir + "/slow.txt"});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
    }
    const auto p = testsupport::startCli(QStringLiteral(TALVOR_CLI), dataDir, tmp.filePath("cfg"),
                                         {"transfer", "--clear", "--jobs", "3"}, -1, [] { ::setpgid(0, 0); });
    // Once the first terminal is written.
    for (int i = 0; i < 500 && readFile(dataDir + "/slow.txt").isEmpty(); ++i)
        QThread::msleep(10);
    ::kill(-pid_t(p->processId()), SIGTERM);
    const Result r = testsupport::finishCli(*p);
    EXPECT_EQ(r.status, 143) << r.err.toStdString();
    const QByteArray written = readFile(dataDir + "/slow.txt");
    EXPECT_GT(written.count("\r\n"), 0);
    uint32_t left = 0;
    for (const auto &t : slow) {
        const sim::State s = t->snapshot().state;
        EXPECT_TRUE(s.enabled);
        left += uint32_t(s.generalLog.size());
    }
    EXPECT_LT(left, count * records);
    EXPECT_EQ(uint32_t(written.count("\r\n")) + left, count * records);
    EXPECT_EQ(readFile(backup()), written);
}

// The link keys the readers derive are kept for the next run: a second run, at any --jobs,
// derives none, so the sealed key file is left as it is.
TEST_F(Jobs, KeysTheReadersDeriveAreKeptForTheNextRun)
{
    setUpFleet("keys");
    const QString keys = dataDir + "/linkkeys.bin";
    ASSERT_EQ(cli({"transfer", "--keep", "--jobs", "4"}).status, 1);
    const QByteArray kept = readFile(keys);
    // Six terminals answer (the refusing one too), each with a salt of its own: six entries of
    // 80 bytes, sealed.
    EXPECT_EQ(kept.size(), 8 + 24 + 16 + 4 + 6 * 80);
    for (const char *jobs : {"4", "1"}) {
        SCOPED_TRACE(jobs);
        ASSERT_EQ(cli({"transfer", "--keep", "--jobs", jobs}).status, 1);
        EXPECT_EQ(readFile(keys), kept);
    }
}

// --terminal: only the listed terminals named, in list order, at any --jobs; a name that is
// not a listed terminal is refused before anything is read.
TEST_F(Jobs, OnlyTheNamedTerminals)
{
    setUpFleet("only");
    ASSERT_EQ(cli({"add-terminal", "--number", "9", "--name", "Gizli", "--ip", "127.0.0.1", "--port", "1", "--log-file",
                   dataDir + "/9.txt", "--hidden"})
                  .status,
              0);
    struct Case {
        QStringList args;
        int status;
        QString out;
        QString err;
    };
    const Case cases[] = {
        {{"--terminal", "Depo", "--terminal=Giriş"},
         0,
         "Giriş\tBağlantı Kuruldu.7 Adet Veri Aktarıldı\nDepo\tBağlantı Kuruldu.3 Adet Veri Aktarıldı\n",
         ""},
        {{"--terminal", "Yok"}, 2, "", "Yok Adıyla Listelenen Bir Cihaz Bulunamadı."},
        {{"--terminal", "Giriş", "--terminal", "Gizli"}, 2, "", "Gizli Adıyla Listelenen Bir Cihaz Bulunamadı."},
        {{"--terminal"}, 2, "", "--terminal bir cihaz adı bekliyor."},
    };
    for (const char *jobs : {"1", "4"}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(QString(jobs + (u' ' + c.args.join(u' '))).toStdString());
            QFile::remove(logOf(fleet[0]));
            QFile::remove(logOf(fleet[6]));
            const Result r = cli(QStringList{"transfer", "--keep", "--jobs", jobs} + c.args);
            EXPECT_EQ(r.status, c.status) << r.err.toStdString();
            EXPECT_EQ(r.out, c.out);
            EXPECT_TRUE(r.err.contains(c.err)) << r.err.toStdString();
            EXPECT_EQ(readFile(logOf(fleet[0])).count("\r\n"), c.status == 0 ? 7 : 0);
            EXPECT_EQ(readFile(logOf(fleet[6])).count("\r\n"), c.status == 0 ? 3 : 0);
            EXPECT_EQ(readFile(logOf(fleet[5])), QByteArray());
        }
    }
}

// A clearing run four at a time empties what it wrote and leaves every terminal enabled, the
// one whose reader was killed too (its records stay there); the rerun takes those, once.
TEST_F(Jobs, AClearingRunAndItsRerun)
{
    setUpFleet("clear");
    qputenv("TALVOR_TEST_KILL_READER", QByteArray(killed));
    Result r = cli({"transfer", "--clear", "--jobs", "4"});
    qunsetenv("TALVOR_TEST_KILL_READER");
    EXPECT_EQ(r.status, 1) << r.err.toStdString();
    for (std::size_t i = 0; i < std::size(fleet); ++i) {
        const Member &m = fleet[i];
        SCOPED_TRACE(m.name);
        if (!terminals[i])
            continue;
        const sim::State s = terminals[i]->snapshot().state;
        EXPECT_TRUE(s.enabled);
        const bool kept = QByteArray(m.name) == killed || (m.fault && QByteArray(m.fault).startsWith("refuse"));
        EXPECT_EQ(s.generalLog.size(), kept ? m.records : 0u);
        EXPECT_EQ(readFile(logOf(m)).count("\r\n"), QByteArray(m.name) == killed || kept ? 0 : m.records);
    }
    r = cli({"transfer", "--clear", "--jobs", "4"});
    EXPECT_EQ(r.status, 1) << r.err.toStdString();
    uint32_t taken = 0;
    for (std::size_t i = 0; i < std::size(fleet); ++i) {
        const Member &m = fleet[i];
        SCOPED_TRACE(m.name);
        const bool refused = m.fault && QByteArray(m.fault).startsWith("refuse");
        const uint32_t expected = terminals[i] && !refused ? m.records : 0;
        EXPECT_EQ(readFile(logOf(m)).count("\r\n"), expected);
        taken += expected;
        if (terminals[i]) {
            EXPECT_TRUE(terminals[i]->snapshot().state.enabled);
        }
    }
    EXPECT_EQ(readFile(backup()).count("\r\n"), taken);
    EXPECT_EQ(cli({"export", "--format", "csv"}).out.count('\n'), taken + 1);
}

// A number out of range is a usage error before anything is read.
TEST_F(Jobs, JobsMustBeANumberInRange)
{
    setUpFleet("usage");
    for (const char *value : {"0", "-1", "65", "iki", ""}) {
        SCOPED_TRACE(value);
        const Result r = cli({"transfer", "--keep", "--jobs", value});
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(commands(*terminals[0]).empty());
    }
}

} // namespace
