// talvor-cli transfer --jobs: terminals read by reader processes at once give the files, the
// ledger and the statuses that one after another give; a reader killed mid-stream is its
// terminal's failure and nothing more.
#include "../support/clitest.h"
#include "../support/terminals.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>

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
    void TearDown() override { qunsetenv("TALVOR_TEST_KILL_READER"); }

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

    setUpFleet("killed");
    qputenv("TALVOR_TEST_KILL_READER", QByteArray(killed));
    eight = cli({"transfer", "--keep", "--jobs", "8"});
    qunsetenv("TALVOR_TEST_KILL_READER");
    EXPECT_EQ(eight.status, 1);
    EXPECT_TRUE(eight.out.contains(QString::fromUtf8(killed) + "\tBağlantı Kuruldu.Veri Yok\n"))
        << eight.out.toStdString();
    EXPECT_TRUE(eight.err.contains(QString::fromUtf8(killed) + ": kayıtlar alınamadı: cihazı okuyan süreç"))
        << eight.err.toStdString();
    EXPECT_EQ(readFile(logOf(fleet[4])), QByteArray());
    const Outcome rest = outcome(true);
    EXPECT_EQ(rest.files, sequentialRest.files);
    EXPECT_EQ(rest.backup, sequentialRest.backup);
    EXPECT_EQ(rest.ledger, sequentialRest.ledger);
    EXPECT_EQ(rest.statuses, sequentialRest.statuses);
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
