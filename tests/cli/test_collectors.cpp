// Collectors on several computers over one server database: each terminal is claimed for the
// run, so two collectors over one registry read every terminal once and both succeed; a file
// step another collector left half done is not ours to complete or cut.
#include "../support/cliprocess.h"
#include "../support/terminals.h"
#include "../support/testbackend.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>

#include <memory>
#include <vector>

using namespace fixture;

namespace {

using testsupport::CliResult;

class Collectors : public testing::Test {
protected:
    void SetUp() override
    {
        if (!testsupport::onServer())
            GTEST_SKIP() << "collectors share a server database";
        ASSERT_TRUE(tmp.isValid());
        shortTimeouts();
        server = std::make_unique<testsupport::ServerDatabase>();
        ASSERT_TRUE(server->ok());
        ASSERT_EQ(onServer("a", {"init"}).status, 0);
    }

    // A collector: its own data directory (its lock, its monthly backup), one key for both
    // computers, as after `key export` and `key import`.
    CliResult onServer(const QString &collector, const QStringList &args)
    {
        return testsupport::runCli(TALVOR_CLI, tmp.filePath(collector), tmp.filePath("cfg"),
                                   QStringList{"--database", server->uri()} + args);
    }
    std::unique_ptr<QProcess> startOnServer(const QString &collector, const QStringList &args)
    {
        return testsupport::startCli(TALVOR_CLI, tmp.filePath(collector), tmp.filePath("cfg"),
                                     QStringList{"--database", server->uri()} + args);
    }

    void addTerminal(const QString &name, int32_t number, uint16_t port)
    {
        const CliResult r = onServer("a", {"add-terminal", "--number", QString::number(number), "--name", name, "--ip",
                                           "127.0.0.1", "--port", QString::number(port), "--log-file", logOf(name)});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
    }

    QString logOf(const QString &name) const { return tmp.filePath(name + ".txt"); }
    QString backupOf(const QString &collector) const
    {
        return tmp.filePath(collector) + "/" + QDate::currentDate().toString("yyyyMM") + "Yedek.bak";
    }

    QTemporaryDir tmp;
    std::unique_ptr<testsupport::ServerDatabase> server;
};

// Two collectors started together over forty terminals: every terminal read by one of them
// (the other leaves it alone), every record once in the files and the ledger, both exit 0.
TEST_F(Collectors, TwoOverOneRegistryReadEachTerminalOnce)
{
    constexpr int count = 40;
    constexpr uint32_t records = 20;
    std::vector<std::unique_ptr<sim::Simulator>> terminals;
    QStringList names;
    for (int i = 0; i < count; ++i) {
        // A little latency per frame keeps both runs going at once.
        terminals.push_back(startTerminal(withRecords(i + 1, records), {fault("delay:5")}));
        names.append(QStringLiteral("Kapı %1").arg(i + 1, 2, 10, QLatin1Char('0')));
        addTerminal(names.back(), i + 1, terminals.back()->port());
    }

    const auto a = startOnServer("a", {"transfer", "--clear", "--jobs", "4"});
    const auto b = startOnServer("b", {"transfer", "--clear", "--jobs", "4"});
    const CliResult ra = testsupport::finishCli(*a);
    const CliResult rb = testsupport::finishCli(*b);
    EXPECT_EQ(ra.status, 0) << ra.err.toStdString();
    EXPECT_EQ(rb.status, 0) << rb.err.toStdString();

    const QString transferred = QStringLiteral("\tBağlantı Kuruldu.%1 Adet Veri Aktarıldı\n").arg(records);
    const QString elsewhere = QStringLiteral("\tBaşka bir bilgisayar bu cihazdan veri aktarıyor; bu cihaz atlandı.\n");
    int byA = 0;
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(names[i].toStdString());
        const bool inA = ra.out.contains(names[i] + transferred);
        const bool inB = rb.out.contains(names[i] + transferred);
        EXPECT_NE(inA, inB);
        EXPECT_TRUE((inA ? rb.out : ra.out).contains(names[i] + elsewhere));
        byA += inA;
        EXPECT_EQ(readFile(logOf(names[i])).count("\r\n"), records);
        EXPECT_TRUE(terminals[i]->snapshot().state.generalLog.empty());
        EXPECT_TRUE(terminals[i]->snapshot().state.enabled);
    }
    EXPECT_EQ(readFile(backupOf("a")).count("\r\n") + readFile(backupOf("b")).count("\r\n"), count * records);
    EXPECT_EQ(readFile(backupOf("a")).count("\r\n"), byA * records);
    EXPECT_EQ(onServer("b", {"export", "--format", "csv"}).out.count('\n'), count * records + 1);
}

// A collector stopped in the middle of a terminal's file step: another collector leaves that
// terminal alone (its files are the first one's to complete or cut), serves the rest, and the
// first collector's next run completes the step; every record once.
TEST_F(Collectors, AStepAnotherCollectorLeftIsNotOursToComplete)
{
    auto first = startTerminal(withRecords(1, 6));
    auto second = startTerminal(withRecords(2, 3));
    addTerminal("Giriş", 1, first->port());
    addTerminal("Çıkış", 2, second->port());

    // Stopped after two of Giriş's lines, as a power cut would stop it.
    qputenv("TALVOR_TEST_CRASH_AT", "half-line:2");
    const CliResult cut = onServer("a", {"transfer", "--clear", "--jobs", "1"});
    qunsetenv("TALVOR_TEST_CRASH_AT");
    ASSERT_EQ(cut.status, 86) << cut.err.toStdString();
    const QByteArray half = readFile(logOf("Giriş"));
    const QByteArray halfBackup = readFile(backupOf("a"));

    const CliResult other = onServer("b", {"transfer", "--clear", "--jobs", "1"});
    EXPECT_EQ(other.status, 1) << other.err.toStdString();
    EXPECT_TRUE(other.out.contains("Giriş\tBu cihazın başka bir veri dizininde (" + tmp.filePath("a")))
        << other.out.toStdString();
    EXPECT_TRUE(other.out.contains("Çıkış\tBağlantı Kuruldu.3 Adet Veri Aktarıldı")) << other.out.toStdString();
    // Its line on stderr is the reason itself: no link was tried.
    EXPECT_TRUE(other.err.contains("Giriş: Bu cihazın başka bir veri dizininde")) << other.err.toStdString();
    EXPECT_EQ(readFile(logOf("Giriş")), half);
    EXPECT_EQ(readFile(backupOf("a")), halfBackup);
    EXPECT_EQ(first->snapshot().state.generalLog.size(), 6u);

    const CliResult again = onServer("a", {"transfer", "--clear", "--jobs", "1"});
    EXPECT_EQ(again.status, 0) << again.err.toStdString();
    EXPECT_EQ(readFile(logOf("Giriş")).count("\r\n"), 6);
    EXPECT_EQ(readFile(backupOf("a")).count("\r\n"), 6);
    EXPECT_TRUE(first->snapshot().state.generalLog.empty());
    EXPECT_EQ(onServer("a", {"export", "--format", "csv"}).out.count('\n'), 6 + 3 + 1);
}

} // namespace
