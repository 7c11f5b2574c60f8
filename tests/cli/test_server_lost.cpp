// A server database whose connection ends in the middle of talvor-cli transfer: the terminal
// being written then is not cleared, the run goes on with the next one on a new connection,
// or stops with exit 2 when the server does not come back; the next run leaves every record
// once in every file and in the ledger. Runs in the PostgreSQL round only.
#include "../support/cliprocess.h"
#include "../support/terminals.h"
#include "../support/testbackend.h"
#include "talvor/transfer.h"
#include "vordek/clock.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <memory>

using namespace fixture;

namespace {

using testsupport::CliResult;

// Runs one statement as the test's own administrator, outside the database under test.
bool admin(const QString &statement)
{
    const QString name = QStringLiteral("talvor-test-lost-admin");
    bool done = false;
    {
        QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                       : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        if (!db.isOpen() && !db.open()) {
            ADD_FAILURE() << db.lastError().text().toStdString();
            return false;
        }
        QSqlQuery q(db);
        done = q.exec(statement);
        EXPECT_TRUE(done) << q.lastError().text().toStdString();
    }
    return done;
}

class ServerLost : public testing::Test {
protected:
    void SetUp() override
    {
        shortTimeouts();
        ASSERT_TRUE(tmp.isValid());
    }
    void TearDown() override
    {
        qunsetenv("TALVOR_TEST_DROP_SERVER_AT");
        if (server)
            admin(QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS true").arg(server->name()));
    }

    CliResult cli(const QStringList &args)
    {
        return testsupport::runCli(QStringLiteral(TALVOR_CLI), dataDir, tmp.filePath("cfg"),
                                   QStringList{"--database", server->uri()} + args);
    }

    void addNetwork(const QString &name, int number, uint16_t port, const QString &log)
    {
        const CliResult r = cli({"add-terminal", "--number", QString::number(number), "--name", name, "--ip",
                                 "127.0.0.1", "--port", QString::number(port), "--log-file", log});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
    }

    QString backup() const { return dataDir + "/" + QDate::currentDate().toString("yyyyMM") + "Yedek.bak"; }

    // The ledger's rows as the lines they make, in the order they were taken.
    QByteArray ledgerLines()
    {
        const QString name = QStringLiteral("talvor-test-lost-ledger");
        QByteArray lines;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            db.setDatabaseName(server->name());
            EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
            QSqlQuery q(db);
            EXPECT_TRUE(
                q.exec("SELECT CIHAZNO, KRTNO, DOGRULAMA, YIL, AY, GUN, SAAT, DAKIKA FROM HAREKET ORDER BY ID"));
            while (q.next())
                lines +=
                    talvor::logLine({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(), q.value(3).toInt(),
                                     q.value(4).toInt(), q.value(5).toInt(), q.value(6).toInt(), q.value(7).toInt()});
        }
        QSqlDatabase::removeDatabase(name);
        return lines;
    }

    QTemporaryDir tmp;
    QString dataDir;
    std::unique_ptr<testsupport::ServerDatabase> server;
};

// withRecords' n records of one terminal, as its lines.
QByteArray linesOf(int32_t machine, uint32_t n)
{
    QByteArray all;
    for (uint32_t i = 0; i < n; ++i) {
        const vordek::TerminalTime t = vordek::decodeTime(vordek::encodeTime(2024, 6, 7, 0, 0, 0) + i * 60);
        all +=
            talvor::logLine({machine, int32_t(100 + i), int32_t(i % 3 + 1), t.year, t.month, t.day, t.hour, t.minute});
    }
    return all;
}

// More than one statement's worth of ledger rows on the server, so the step completed from
// the ledger reads them back across statements in their order.
constexpr uint32_t firstCount = 2500;

} // namespace

// The connection ends while the first terminal's records go into the ledger (before its
// commit, or after it with the step's marker still to store). When the server answers again
// the second terminal is transferred and cleared; when it does not, the run stops with exit 2
// and the second is not even read. Either way the first keeps its records, and a run once
// the server is back writes each record once: the step left pending is completed, not repeated.
TEST_F(ServerLost, TheTerminalBeingWrittenKeepsItsRecordsAndTheNextRunWritesEachOnce)
{
    const struct {
        const char *drop;
        bool comesBack;
        bool inFiles; // the first terminal's lines were appended before the connection ended
    } cases[] = {
        {"ledger", true, false}, {"taken", true, true}, {"ledger,gone", false, false}, {"taken,gone", false, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.drop);
        server = std::make_unique<testsupport::ServerDatabase>();
        ASSERT_TRUE(server->ok());
        dataDir = tmp.filePath(QString::fromLatin1(c.drop).replace(',', '-'));
        ASSERT_EQ(cli({"init"}).status, 0);
        auto a = startTerminal(withRecords(1, firstCount));
        auto b = startTerminal(withRecords(2, 6));
        const QString logA = dataDir + "-a.txt";
        const QString logB = dataDir + "-b.txt";
        addNetwork("A", 1, a->port(), logA);
        addNetwork("B", 2, b->port(), logB);

        qputenv("TALVOR_TEST_DROP_SERVER_AT", c.drop);
        CliResult r = cli({"transfer", "--clear"});
        qunsetenv("TALVOR_TEST_DROP_SERVER_AT");
        EXPECT_EQ(r.status, 2) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("bağlantı koptu")) << r.err.toStdString();
        EXPECT_EQ(a->snapshot().state.generalLog.size(), firstCount);
        EXPECT_TRUE(r.err.contains(c.inFiles ? "2500 kayıt dosyalara yazıldı" : "dosyalara da yazılmadı"))
            << r.err.toStdString();
        if (c.comesBack) {
            EXPECT_TRUE(b->snapshot().state.generalLog.empty());
            EXPECT_EQ(readFile(logB), linesOf(2, 6));
            // Completed on the new connection before the next terminal's step.
            EXPECT_EQ(readFile(logA), c.inFiles ? linesOf(1, firstCount) : QByteArray());
            EXPECT_FALSE(r.err.contains("Durum kaydedilemedi")) << r.err.toStdString();
        } else {
            EXPECT_TRUE(r.err.contains("yeniden kurulamadı")) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains("Aktarım durduruldu")) << r.err.toStdString();
            EXPECT_EQ(b->snapshot().state.generalLog.size(), 6u);
            EXPECT_TRUE(readFile(logB).isEmpty());
            ASSERT_TRUE(admin(QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS true").arg(server->name())));
        }

        r = cli({"transfer", "--clear"});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_TRUE(a->snapshot().state.generalLog.empty());
        EXPECT_TRUE(b->snapshot().state.generalLog.empty());
        EXPECT_EQ(readFile(logA), linesOf(1, firstCount));
        EXPECT_EQ(readFile(logB), linesOf(2, 6));
        const QByteArray all = readFile(backup());
        EXPECT_EQ(all, ledgerLines());
        const QList<QByteArray> lines = all.split('\n');
        EXPECT_EQ(lines.size(), firstCount + 7); // and the end
        EXPECT_EQ(QSet<QByteArray>(lines.begin(), lines.end()).size(), firstCount + 7);
    }
}
