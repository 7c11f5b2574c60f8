// The log transfer end to end: terminal rows in a real database, simulated terminals
// over loopback and a pty, the terminal files and the monthly backup file on disk.
#include "../support/databasetest.h"
#include "../support/linkrecorder.h"
#include "../support/terminals.h"
#include "talvor/connection.h"
#include "talvor/databasetransferhost.h"
#include "talvor/linkkeys.h"
#include "talvor/secretstore.h"
#include "talvor/terminalrunner.h"
#include "talvor/transfer.h"
#include "vordek/vordek.h"

#include <quorvil/quorvil.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QThread>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <sys/stat.h>

using namespace fixture;
using talvor::TransferOutcome;

namespace {

const QDate transferDay(2024, 6, 7);

TEST(LogLine, FieldsAndPatterns)
{
    const struct {
        talvor::LogLineFields f;
        const char *line;
    } cases[] = {
        {{1, 42, 1, 2024, 6, 7, 8, 5}, "CN01 ,K00042 Y2024 A06 G07 S08 D05 IO1\r\n"},
        {{7, 1, 2, 2024, 12, 31, 23, 59}, "CN07 ,K00001 Y2024 A12 G31 S23 D59 IO2\r\n"},
        {{123, 123456, 15, 2099, 1, 1, 10, 10}, "CN123 ,K123456 Y2099 A01 G01 S10 D10 IO15\r\n"},
        // Zero fills the whole width.
        {{1, 0, 0, 2000, 1, 1, 0, 0}, "CN01 ,K00000 Y2000 A01 G01 S00 D00 IO0\r\n"},
        {{255, 268435455, 1, 2024, 2, 29, 0, 9}, "CN255 ,K268435455 Y2024 A02 G29 S00 D09 IO1\r\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(talvor::logLine(c.f), QByteArray(c.line));
}

TEST(BackupFile, NamedAfterYearAndMonthInTheDataDirectory)
{
    EXPECT_EQ(talvor::backupFileName(QDate(2024, 6, 30)), "202406Yedek.bak");
    EXPECT_EQ(talvor::backupFileName(QDate(2025, 1, 1)), "202501Yedek.bak");
    EXPECT_EQ(talvor::backupFileName(QDate(2024, 12, 1)), "202412Yedek.bak");
    EXPECT_EQ(talvor::backupFilePath(QStringLiteral("/veri"), QDate(2024, 6, 7)), "/veri/202406Yedek.bak");
    EXPECT_EQ(talvor::backupFilePath(QStringLiteral("/veri/"), QDate(2024, 6, 7)), "/veri/202406Yedek.bak");
    EXPECT_TRUE(talvor::backupFilePath(QString(), QDate(2024, 6, 7)).isEmpty());
}

// The database host, with every call the window would see written down.
class RecordingHost : public talvor::DatabaseTransferHost {
public:
    using DatabaseTransferHost::DatabaseTransferHost;
    void setBusy(bool busy) override { log << (busy ? "busy" : "idle"); }
    void setRowStatus(int row, const QString &text) override
    {
        log << QStringLiteral("%1=%2").arg(row).arg(text);
        DatabaseTransferHost::setRowStatus(row, text);
    }
    void makeFirstRowCurrent() override { log << "first"; }
    void processEvents() override { ++events; }
    QString dataDirectory() const override
    {
        return backupDir.isNull() ? DatabaseTransferHost::dataDirectory() : backupDir;
    }
    QStringList log;
    int events = 0;
    QString backupDir;
};

class Transfer : public testsupport::DatabaseTest {
protected:
    void SetUp() override
    {
        shortTimeouts();
        DatabaseTest::SetUp();
    }
    void TearDown() override { qunsetenv("QUORVIL_COM2"); }

    int64_t add(const talvor::CihazFields &f)
    {
        const auto id = db->insertDevice(f);
        EXPECT_TRUE(testsupport::ok(id));
        return id.valueOr(0);
    }
    QString file(const char *name) const { return tmp.filePath(QString::fromLatin1(name)); }
    QString backup() const { return tmp.filePath("data/202406Yedek.bak"); }

    talvor::TransferResult run(bool clear, RecordingHost **hostOut = nullptr, bool onlyNew = false)
    {
        host = std::make_unique<RecordingHost>(*db, clear, onlyNew);
        EXPECT_TRUE(host->load());
        if (hostOut)
            *hostOut = host.get();
        return talvor::runTransfer(*host, control, transferDay);
    }
    QStringList durum()
    {
        QStringList out;
        for (const talvor::CihazRecord &r : db->allDevices().value())
            out << r.cihazAd + "=" + r.durum;
        return out;
    }

    // The terminal's rows in the ledger, as lines in their order.
    QByteArray ledgerLines(int64_t cihazId)
    {
        QSqlQuery q(db->connection());
        q.prepare("SELECT CIHAZNO, KRTNO, DOGRULAMA, YIL, AY, GUN, SAAT, DAKIKA FROM HAREKET WHERE CIHAZID = ? "
                  "ORDER BY ID");
        q.addBindValue(qint64(cihazId));
        EXPECT_TRUE(q.exec());
        QByteArray out;
        while (q.next()) {
            out += talvor::logLine({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(), q.value(3).toInt(),
                                    q.value(4).toInt(), q.value(5).toInt(), q.value(6).toInt(), q.value(7).toInt()});
        }
        return out;
    }

    std::unique_ptr<RecordingHost> host;
    vordek::VORDEK control;
};

// The first n records of a terminal's log as the transfer writes them.
QByteArray logLines(const sim::Simulator &t, int32_t cn, std::size_t from = 0, std::size_t n = SIZE_MAX)
{
    const sim::State state = t.snapshot().state;
    QByteArray out;
    for (std::size_t i = from; i < std::min(n, state.generalLog.size()); ++i) {
        const auto &r = state.generalLog[i];
        const vordek::TerminalTime tt = vordek::decodeTime(r.time);
        out += talvor::logLine(
            {cn, int32_t(r.enrollNumber), int32_t(r.verifyMode), tt.year, tt.month, tt.day, tt.hour, tt.minute});
    }
    return out;
}

// A terminal with n records that takes a punch every ms milliseconds while enabled.
std::unique_ptr<sim::Simulator> punching(uint32_t n, uint32_t ms)
{
    sim::Config config;
    config.state = withRecords(1, n);
    config.punchEveryMs = ms;
    auto t = std::make_unique<sim::Simulator>(std::move(config));
    EXPECT_TRUE(t->start());
    return t;
}

void waitForPunches(const sim::Simulator &t, uint32_t more)
{
    const uint32_t until = t.snapshot().state.punched + more;
    for (int i = 0; i < 5000 && t.snapshot().state.punched < until; ++i)
        QThread::msleep(1);
    ASSERT_GE(t.snapshot().state.punched, until);
}

QByteArray lines(int32_t cn, uint32_t from, uint32_t to)
{
    QByteArray out;
    for (uint32_t i = from; i < to; ++i) {
        out +=
            talvor::logLine({cn, int32_t(100 + i), int32_t(i % 3 + 1), 2024, 6, 7, int32_t(i / 60), int32_t(i % 60)});
    }
    return out;
}

} // namespace

// A network terminal, an unreachable one, a serial one sharing the first one's file and a
// hidden one: each listed row gets its status in the list and in DURUM, lines go to the
// terminal's file and the backup file in transfer order, the hidden terminal is left alone.
TEST_F(Transfer, EveryListedTerminalInTurnIntoItsFileAndTheBackup)
{
    auto first = startTerminal(withRecords(1, 3));
    auto serial = startTerminal(withRecords(7, 2), {}, 1000, true);
    auto hidden = startTerminal(withRecords(1, 4));
    qputenv("QUORVIL_COM2", QByteArray::fromStdString(serial->ptyPath()));

    add(networkFields(QStringLiteral("Giriş"), 1, first->port(), file("ortak.txt")));
    add(networkFields(QStringLiteral("Kapalı"), 2, deadPort(), file("kapali.txt")));
    add(serialFields(QStringLiteral("Depo"), 7, QStringLiteral("Com2"), QStringLiteral("9600"), file("ortak.txt")));
    auto gizli = networkFields(QStringLiteral("Gizli"), 1, hidden->port(), file("gizli.txt"));
    gizli.goster = QStringLiteral("0");
    ASSERT_TRUE(db->setDeviceStatus(add(gizli), QStringLiteral("eski durum")));

    RecordingHost *h = nullptr;
    const talvor::TransferResult result = run(false, &h);

    EXPECT_EQ(h->log, QStringList({"busy", "0=", "1=", "2=", "0=Bağlantı Kuruldu",
                                   "0=Bağlantı Kuruldu.3 Adet Veri Aktarıldı", "1=Bağlantı Kurulamadı",
                                   "2=Bağlantı Kuruldu", "2=Bağlantı Kuruldu.2 Adet Veri Aktarıldı", "first", "idle"}));
    EXPECT_EQ(durum(), QStringList({"Giriş=Bağlantı Kuruldu.3 Adet Veri Aktarıldı", "Kapalı=Bağlantı Kurulamadı",
                                    "Depo=Bağlantı Kuruldu.2 Adet Veri Aktarıldı", "Gizli=eski durum"}));
    ASSERT_EQ(result.terminals.size(), 3);
    EXPECT_EQ(result.terminals[1].outcome, TransferOutcome::NotConnected);
    EXPECT_FALSE(result.allTransferred());
    EXPECT_EQ(result.backupPath, backup());
    // Pending events run before each record and once more before the end of each log.
    EXPECT_GE(h->events, 3 + 1 + 2 + 1);

    const QByteArray expected = lines(1, 0, 3) + lines(7, 0, 2);
    EXPECT_EQ(readFile(file("ortak.txt")), expected);
    EXPECT_EQ(readFile(backup()), expected);
    EXPECT_FALSE(QFileInfo::exists(file("kapali.txt")));
    EXPECT_FALSE(QFileInfo::exists(file("gizli.txt")));

    // Without the clear option the logs stay; each reached terminal is enabled after.
    EXPECT_EQ(first->snapshot().state.generalLog.size(), 3u);
    EXPECT_EQ(commands(*first), (std::vector<int32_t>{263, 268}));
    EXPECT_EQ(commands(*serial), (std::vector<int32_t>{263, 268}));
    EXPECT_TRUE(commands(*hidden).empty());

    // A second run appends the same records again; nothing removes duplicates.
    run(false);
    EXPECT_EQ(readFile(file("ortak.txt")), expected + expected);
    EXPECT_EQ(readFile(backup()), expected + expected);
}

TEST_F(Transfer, LinkKeysAreKeptSealedBesideTheDatabase)
{
    const int32_t passwords[] = {481516, 2342};
    auto a = startTerminal(withRecords(1, 1, passwords[0]));
    auto b = startTerminal(withRecords(2, 1, passwords[1]));
    add(networkFields(QStringLiteral("A"), 1, a->port(), file("a.txt"), passwords[0]));
    add(networkFields(QStringLiteral("B"), 2, b->port(), file("b.txt"), passwords[1]));
    const talvor::TransferResult result = run(false);
    ASSERT_TRUE(result.allTransferred());

    const QString path = QDir(db->dataDirectory()).filePath(talvor::linkKeysFileName);
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray sealed = f.readAll();
    f.close();

    // Neither a password nor a derived key is readable in the file. The process's cache may
    // hold earlier tests' keys too (one process runs the whole suite outside ctest): none of
    // them may show either.
    std::vector<uint8_t> entries(std::size_t(QUORVIL_KEY_ENTRY_SIZE) * QUORVIL_KEY_LIMIT);
    const uint8_t anyKey[32] = {};
    const int32_t held = QuorvilExportKeys(anyKey, entries.data(), QUORVIL_KEY_LIMIT);
    ASSERT_GE(held, 2);
    for (int i = 0; i < held; ++i) {
        const auto *entry = reinterpret_cast<const char *>(entries.data()) + std::size_t(i) * QUORVIL_KEY_ENTRY_SIZE;
        EXPECT_FALSE(sealed.contains(QByteArray(entry + 48, 32))) << "a password key in the clear";
        EXPECT_FALSE(sealed.contains(QByteArray(entry, 16))) << "a salt in the clear";
    }
    for (const int32_t password : passwords) {
        char le[4];
        for (int k = 0; k < 4; ++k)
            le[k] = char(uint32_t(password) >> (8 * k));
        EXPECT_FALSE(sealed.contains(QByteArray(le, 4)));
        EXPECT_FALSE(sealed.contains(QByteArray::number(password)));
    }

    // Read back under the same secret key; refused when damaged, cut short or sealed under another.
    EXPECT_TRUE(talvor::LinkKeyFile(db->dataDirectory(), *db->secrets()).load());
    QTemporaryDir otherConfig;
    const auto other = talvor::SecretStore::open(otherConfig.filePath("secret.key"));
    ASSERT_TRUE(other);
    EXPECT_FALSE(talvor::LinkKeyFile(db->dataDirectory(), **other).load());
    const struct {
        const char *what;
        QByteArray bytes;
    } damaged[] = {
        {"one bit changed", QByteArray(sealed).replace(sealed.size() - 5, 1, QByteArray(1, char(sealed.back() ^ 1)))},
        {"cut short", sealed.left(sealed.size() - 80)},
        {"empty", QByteArray()},
        {"another format", QByteArray("TLVKEYS2") + sealed.mid(8)},
    };
    for (const auto &d : damaged) {
        SCOPED_TRACE(d.what);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(d.bytes);
        f.close();
        EXPECT_FALSE(talvor::LinkKeyFile(db->dataDirectory(), *db->secrets()).load());
        // The transfer works regardless: the keys are derived (or found in this process) again.
        EXPECT_TRUE(run(false).allTransferred());
    }

    // A link at the file's name is not followed when reading.
    const QString target = file("elsewhere.bin");
    QFile::remove(path);
    ASSERT_TRUE(QFile::copy(file("a.txt"), target));
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
    EXPECT_FALSE(talvor::LinkKeyFile(db->dataDirectory(), *db->secrets()).load());
}

TEST_F(Transfer, EachTerminalsStatusIsStoredWhenItIsDone)
{
    // Statuses are written together per terminal: what the database holds as the next terminal
    // starts is every row blanked and the finished ones final, never a status left between.
    auto first = startTerminal(withRecords(1, 2));
    add(networkFields(QStringLiteral("Giriş"), 1, first->port(), file("ortak.txt")));
    add(networkFields(QStringLiteral("Kapalı"), 2, deadPort(), file("kapali.txt")));
    ASSERT_TRUE(db->setDeviceStatus(1, QStringLiteral("eski durum")));
    ASSERT_TRUE(db->setDeviceStatus(2, QStringLiteral("eski durum")));

    struct Seen : talvor::TransferProgress {
        std::function<QStringList()> durum;
        QList<QStringList> atStart;
        void terminalStarted(int, int, const talvor::CihazRecord &) override { atStart << durum(); }
    } seen;
    seen.durum = [this] { return durum(); };
    host = std::make_unique<RecordingHost>(*db, false);
    ASSERT_TRUE(host->load());
    (void)talvor::runTransfer(*host, control, transferDay, &seen);

    ASSERT_EQ(seen.atStart.size(), 2);
    EXPECT_EQ(seen.atStart[0], QStringList({"Giriş=", "Kapalı="}));
    EXPECT_EQ(seen.atStart[1], QStringList({"Giriş=Bağlantı Kuruldu.2 Adet Veri Aktarıldı", "Kapalı="}));
    EXPECT_EQ(durum(), QStringList({"Giriş=Bağlantı Kuruldu.2 Adet Veri Aktarıldı", "Kapalı=Bağlantı Kurulamadı"}));
    EXPECT_TRUE(host->storeError().isEmpty());
}

TEST_F(Transfer, ClearingHappensAfterTheRecordsAreWrittenAlsoForAnEmptyLog)
{
    auto full = startTerminal(withRecords(1, 1200), {}, 500);
    auto empty = startTerminal(withRecords(1, 0));
    add(networkFields(QStringLiteral("Dolu"), 1, full->port(), file("a.txt")));
    add(networkFields(QStringLiteral("Boş"), 1, empty->port(), file("b.txt")));

    const talvor::TransferResult result = run(true);
    EXPECT_TRUE(result.allTransferred());
    EXPECT_EQ(durum(), QStringList({"Dolu=Bağlantı Kuruldu.1200 Adet Veri Aktarıldı",
                                    "Boş=Bağlantı Kuruldu.0 Adet Veri Aktarıldı"}));
    EXPECT_EQ(readFile(file("a.txt")), lines(1, 0, 1200));
    EXPECT_EQ(readFile(backup()), lines(1, 0, 1200));
    EXPECT_FALSE(QFileInfo::exists(file("b.txt")));
    EXPECT_EQ(commands(*full), (std::vector<int32_t>{267, 263, 280, 268}));
    EXPECT_EQ(commands(*empty), (std::vector<int32_t>{267, 263, 280, 268}));
    EXPECT_TRUE(full->snapshot().state.generalLog.empty());
}

// A refused, dropped or lying terminal yields no record at all: nothing is written, the
// log is not cleared, the terminal is still enabled, and the next terminal is served.
TEST_F(Transfer, AFetchThatFailsWritesNothingAndClearsNothing)
{
    const struct {
        const char *what;
        std::vector<const char *> faults;
        int32_t password;
    } cases[] = {
        {"wrong password", {}, 4321},
        {"link drops mid-log", {"drop-after:4"}, 0},
        {"corrupt chunk", {"corrupt:4"}, 0},
        {"announces more than it sends", {"announce-extra:5"}, 0},
        {"announces more than the list holds", {"announce-total:300001"}, 0},
        {"empty chunk", {"zero-chunk"}, 0},
        {"chunk past the end", {"big-chunk:3"}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QSqlQuery(db->connection()).exec(QStringLiteral("DELETE FROM CIHAZ")));
        std::vector<sim::Fault> faults;
        for (const char *text : c.faults)
            faults.push_back(fault(text));
        auto bad = startTerminal(withRecords(1, 10, c.password), faults, 3);
        auto good = startTerminal(withRecords(1, 2));
        QFile::remove(file("bad.txt"));
        QFile::remove(backup());
        add(networkFields(QStringLiteral("Bozuk"), 1, bad->port(), file("bad.txt")));
        add(networkFields(QStringLiteral("Sağlam"), 1, good->port(), file("good.txt")));

        const talvor::TransferResult result = run(true);
        // A terminal still busy sending what was refused may not take the enable in time;
        // then the row says it stayed disabled, never nothing.
        const QStringList status = durum();
        ASSERT_EQ(status.size(), 2);
        EXPECT_TRUE(status[0].startsWith("Bozuk=Bağlantı Kuruldu.Veri Yok")) << status[0].toStdString();
        if (!bad->snapshot().state.enabled) {
            EXPECT_EQ(status[0], "Bozuk=Bağlantı Kuruldu.Veri Yok (" + talvor::leftDisabledText() + ")");
        }
        EXPECT_EQ(status[1], "Sağlam=Bağlantı Kuruldu.2 Adet Veri Aktarıldı");
        EXPECT_EQ(result.terminals[0].outcome, TransferOutcome::NoData);
        EXPECT_FALSE(QFileInfo::exists(file("bad.txt")));
        EXPECT_EQ(readFile(backup()), lines(1, 0, 2));
        EXPECT_FALSE(sent(*bad, 280));
        EXPECT_EQ(bad->snapshot().state.generalLog.size(), 10u);
        EXPECT_TRUE(sent(*good, 280));
    }
}

// A line that cannot be written stops that terminal: the rest stays on it, its log is not
// cleared, it is enabled and closed, and the transfer goes on with the next terminal.
TEST_F(Transfer, AFileThatCannotBeWrittenKeepsTheTerminalsLog)
{
    ASSERT_TRUE(QDir().mkpath(file("klasor")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(file("boru")).constData(), 0600), 0);
    const struct {
        const char *what;
        QString path;
    } cases[] = {
        {"missing directory", file("yok/log.txt")}, {"a directory", file("klasor")},       {"empty path", QString()},
        {"full disk", QStringLiteral("/dev/full")}, {"a pipe nobody reads", file("boru")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QSqlQuery(db->connection()).exec(QStringLiteral("DELETE FROM CIHAZ")));
        QFile::remove(file("good.txt"));
        QFile::remove(backup());
        auto bad = startTerminal(withRecords(1, 5));
        auto good = startTerminal(withRecords(1, 2));
        const int64_t badId = add(networkFields(QStringLiteral("Yazılamayan"), 1, bad->port(), c.path));
        const int64_t goodId = add(networkFields(QStringLiteral("Sağlam"), 1, good->port(), file("good.txt")));

        const talvor::TransferResult result = run(true);
        EXPECT_EQ(durum(), QStringList({"Yazılamayan=Bağlantı Kuruldu.Dosyaya Yazılamadı",
                                        "Sağlam=Bağlantı Kuruldu.2 Adet Veri Aktarıldı"}));
        ASSERT_EQ(result.terminals.size(), 2);
        EXPECT_EQ(result.terminals[0].outcome, TransferOutcome::WriteFailed);
        EXPECT_EQ(result.terminals[0].failedFile, c.path);
        EXPECT_NE(result.terminals[0].error, 0);
        EXPECT_EQ(commands(*bad), (std::vector<int32_t>{267, 263, 268}));
        EXPECT_EQ(bad->snapshot().state.generalLog.size(), 5u);
        EXPECT_EQ(commands(*good), (std::vector<int32_t>{267, 263, 280, 268}));
        EXPECT_EQ(readFile(file("good.txt")), lines(1, 0, 2));
        EXPECT_EQ(readFile(backup()), lines(1, 0, 2));
        // Not in the files, so not taken: the next run takes them.
        EXPECT_TRUE(ledgerLines(badId).isEmpty());
        EXPECT_EQ(ledgerLines(goodId), lines(1, 0, 2));
    }
}

// The backup file is every terminal's: when it cannot be written, no terminal is cleared.
// The one line that reached a terminal file is cut back out, so the files stay in step.
TEST_F(Transfer, ABackupThatCannotBeWrittenClearsNoTerminal)
{
    auto a = startTerminal(withRecords(1, 5));
    auto b = startTerminal(withRecords(1, 2));
    add(networkFields(QStringLiteral("A"), 1, a->port(), file("a.txt")));
    add(networkFields(QStringLiteral("B"), 1, b->port(), file("b.txt")));
    host = std::make_unique<RecordingHost>(*db, true);
    ASSERT_TRUE(host->load());
    host->backupDir = file("yok");
    const talvor::TransferResult result = talvor::runTransfer(*host, control, transferDay);

    EXPECT_EQ(durum(), QStringList({"A=Bağlantı Kuruldu.Dosyaya Yazılamadı", "B=Bağlantı Kuruldu.Dosyaya Yazılamadı"}));
    EXPECT_EQ(result.terminals[0].failedFile, file("yok/202406Yedek.bak"));
    EXPECT_EQ(readFile(file("a.txt")), QByteArray());
    EXPECT_EQ(readFile(file("b.txt")), QByteArray());
    for (const auto *t : {a.get(), b.get()}) {
        EXPECT_EQ(commands(*t), (std::vector<int32_t>{267, 263, 268}));
        EXPECT_FALSE(t->snapshot().state.generalLog.empty());
    }
}

TEST_F(Transfer, AnEmptyListShowsTheBannerAndTouchesNoFile)
{
    RecordingHost *h = nullptr;
    const talvor::TransferResult result = run(true, &h);
    EXPECT_EQ(h->log, QStringList({"busy", "idle"}));
    EXPECT_TRUE(result.terminals.isEmpty());
    EXPECT_TRUE(result.allTransferred());
    EXPECT_FALSE(QFileInfo::exists(backup()));
}

TEST_F(Transfer, ARowWithoutATerminalNumberIsNotReached)
{
    auto t = startTerminal(withRecords(1, 2));
    auto f = networkFields(QStringLiteral("Numarasız"), 1, t->port(), file("a.txt"));
    f.cihazNo.clear();
    add(f);
    run(true);
    EXPECT_EQ(durum(), QStringList({"Numarasız=Bağlantı Kurulamadı"}));
    EXPECT_TRUE(commands(*t).empty());
}

// The fetched list keeps only the low eight bits of the terminal number, so a terminal
// numbered above 255 answers the fetch but hands out no record: its log must stay.
TEST_F(Transfer, RecordsThatCannotBeHandedOutAreNotCleared)
{
    auto t = startTerminal(withRecords(300, 4));
    add(networkFields(QStringLiteral("Büyük"), 300, t->port(), file("a.txt")));
    const talvor::TransferResult result = run(true);
    ASSERT_EQ(result.terminals.size(), 1);
    EXPECT_NE(result.terminals[0].outcome, TransferOutcome::Transferred);
    EXPECT_FALSE(result.allTransferred());
    EXPECT_EQ(commands(*t), (std::vector<int32_t>{267, 263, 268}));
    EXPECT_EQ(t->snapshot().state.generalLog.size(), 4u);
    EXPECT_EQ(durum(), QStringList({"Büyük=Bağlantı Kuruldu.0 Adet Veri Aktarıldı (4 Kayıt Aktarılamadı)"}));
}

// Every terminal that was reached is enabled and its link closed, whatever became of its
// log; with the clear option each is disabled before its log is read; one that was not
// reached gets nothing after the failed open.
TEST_F(Transfer, EachReachedTerminalIsEnabledThenClosed)
{
    auto refusing = startTerminal(withRecords(1, 3, 4321));
    auto unwritable = startTerminal(withRecords(1, 3));
    auto good = startTerminal(withRecords(1, 3));
    add(networkFields(QStringLiteral("Kapalı"), 1, deadPort(), file("k.txt")));
    add(networkFields(QStringLiteral("Parolası Yanlış"), 1, refusing->port(), file("p.txt")));
    add(networkFields(QStringLiteral("Yazılamayan"), 1, unwritable->port(), file("yok/y.txt")));
    add(networkFields(QStringLiteral("Sağlam"), 1, good->port(), file("s.txt")));

    QStringList linkLog;
    {
        testsupport::LinkRecorder recorder;
        run(true);
        linkLog = recorder.entries();
    }
    EXPECT_EQ(linkLog, QStringList({"close", "open failed",                               // not reached
                                    "close", "open",        "267", "263", "268", "close", // Veri Yok
                                    "close", "open",        "267", "263", "268", "close", // not written
                                    "close", "open",        "267", "263", "280", "268",   "close"}));
    EXPECT_EQ(durum(), QStringList({"Kapalı=Bağlantı Kurulamadı", "Parolası Yanlış=Bağlantı Kuruldu.Veri Yok",
                                    "Yazılamayan=Bağlantı Kuruldu.Dosyaya Yazılamadı",
                                    "Sağlam=Bağlantı Kuruldu.3 Adet Veri Aktarıldı"}));
}

// With the clear option the terminal is disabled from before its log is read until after
// the clear, so a punch made meanwhile is neither in the files nor erased: every punch the
// terminal took is in the files or still on it.
TEST_F(Transfer, PunchesDuringAClearingTransferAreNeverErased)
{
    sim::Config config;
    config.state = withRecords(1, 3000);
    config.chunk = 500;
    config.punchEveryMs = 1;
    sim::Simulator t(std::move(config));
    ASSERT_TRUE(t.start());
    add(networkFields(QStringLiteral("Canlı"), 1, t.port(), file("a.txt")));
    // Punches before the transfer too.
    for (int i = 0; i < 5000 && t.snapshot().state.punched < 5; ++i)
        QThread::msleep(1);
    ASSERT_GE(t.snapshot().state.punched, 5u);

    const talvor::TransferResult result = run(true);
    ASSERT_EQ(result.terminals.size(), 1);
    EXPECT_EQ(result.terminals[0].outcome, TransferOutcome::Transferred);
    const sim::Snapshot after = t.snapshot();
    const qsizetype written = readFile(file("a.txt")).count("\r\n");
    EXPECT_GE(written, 3005);
    EXPECT_EQ(uint64_t(written) + after.state.generalLog.size(), 3000u + after.state.punched);
    EXPECT_TRUE(after.state.enabled);
    EXPECT_EQ(commands(t), (std::vector<int32_t>{267, 263, 280, 268}));
}

// Asked to clear, a terminal that would not be disabled (refused, or its answer lost) or
// would not clear (refused, or the link lost after the last record) keeps its log, says
// so in its row and does not count as transferred; the next terminal is served.
TEST_F(Transfer, ATerminalThatWasNotClearedSaysSo)
{
    const struct {
        const char *what;
        const char *fault;
        bool clearSent;
        bool cleared;
    } cases[] = {
        {"disable refused", "refuse:267", false, false},
        {"disable answer damaged", "corrupt:1", false, false},
        {"clear refused", "refuse:280", true, false},
        // 267's reply, 263's count, chunk, records, closing reply.
        {"link lost after the last record", "drop-after:5", false, false},
        // The terminal cleared, and its answer was lost on the way.
        {"clear's answer damaged", "corrupt:6", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QSqlQuery(db->connection()).exec(QStringLiteral("DELETE FROM CIHAZ")));
        QFile::remove(file("a.txt"));
        QFile::remove(backup());
        auto bad = startTerminal(withRecords(1, 3), {fault(c.fault)});
        auto good = startTerminal(withRecords(1, 2));
        const int64_t id = add(networkFields(QStringLiteral("Silinmeyen"), 1, bad->port(), file("a.txt")));
        add(networkFields(QStringLiteral("Sağlam"), 1, good->port(), file("b.txt")));

        const talvor::TransferResult result = run(true);
        EXPECT_EQ(durum(), QStringList({"Silinmeyen=Bağlantı Kuruldu.3 Adet Veri Aktarıldı (Cihazdan Silinemedi)",
                                        "Sağlam=Bağlantı Kuruldu.2 Adet Veri Aktarıldı"}));
        ASSERT_EQ(result.terminals.size(), 2);
        EXPECT_EQ(result.terminals[0].outcome, TransferOutcome::NotCleared);
        EXPECT_FALSE(result.terminals[0].reason.isEmpty());
        EXPECT_FALSE(result.allTransferred());
        EXPECT_EQ(readFile(file("a.txt")), lines(1, 0, 3));
        EXPECT_EQ(readFile(backup()), lines(1, 0, 3) + lines(1, 0, 2));
        EXPECT_EQ(bad->snapshot().state.generalLog.size(), c.cleared ? 0u : 3u);
        EXPECT_EQ(sent(*bad, 280), c.clearSent);
        EXPECT_TRUE(good->snapshot().state.generalLog.empty());

        // Run again (the fault still there): what the files hold is not appended a second time.
        run(true);
        EXPECT_EQ(readFile(file("a.txt")), lines(1, 0, 3));
        EXPECT_EQ(readFile(backup()), lines(1, 0, 3) + lines(1, 0, 2));
        EXPECT_EQ(ledgerLines(id), lines(1, 0, 3));
    }
}

// Why a terminal was not reached or gave no records, for the command line's line.
TEST_F(Transfer, FailuresCarryTheirReason)
{
    auto refusing = startTerminal(withRecords(1, 3, 4321));
    auto tooMany = startTerminal(withRecords(1, 3), {fault("announce-total:300001")});
    auto lying = startTerminal(withRecords(1, 3), {fault("zero-chunk")});
    add(networkFields(QStringLiteral("Kapalı"), 1, deadPort(), file("k.txt")));
    add(networkFields(QStringLiteral("Parolası Yanlış"), 1, refusing->port(), file("p.txt")));
    add(networkFields(QStringLiteral("Çok Kayıtlı"), 1, tooMany->port(), file("c.txt")));
    add(networkFields(QStringLiteral("Bozuk"), 1, lying->port(), file("b.txt")));
    auto numberless = networkFields(QStringLiteral("Numarasız"), 1, deadPort(), file("n.txt"));
    numberless.cihazNo.clear();
    add(numberless);
    auto badAddress = networkFields(QStringLiteral("Adresi Bozuk"), 1, deadPort(), file("a.txt"));
    badAddress.ip = QStringLiteral("383.0.0.1");
    add(badAddress);
    auto badPort = networkFields(QStringLiteral("Portu Bozuk"), 1, deadPort(), file("o.txt"));
    badPort.port = QStringLiteral("70000");
    add(badPort);

    const talvor::TransferResult result = run(false);
    ASSERT_EQ(result.terminals.size(), 7);
    const struct {
        TransferOutcome outcome;
        int32_t lastError;
        const char *reason;
    } expected[] = {
        // GetLastError keeps its value; the reason is the system's.
        {TransferOutcome::NotConnected, 5,
         "adresine bağlanılamadı (bağlantı reddedildi: o adreste bu portu dinleyen yok)"},
        {TransferOutcome::NoData, 5, "reddetti; iletişim parolası yanlış olabilir (hata 5: Hafıza Taştı)"},
        {TransferOutcome::NoData, 5, "cihaz 300001 kayıt bildirdi; bir aktarım en çok 300000 kayıt alabilir"},
        {TransferOutcome::NoData, 5, "cihaz bildirdiği 3 kaydı eksik ya da hatalı gönderdi"},
        {TransferOutcome::NotConnected, -1, "kayıtlı cihaz numarası boş"},
        {TransferOutcome::NotConnected, -1, "kayıtlı IP adresi \"383.0.0.1\" dört parçalı bir IPv4 adresi değil"},
        {TransferOutcome::NotConnected, -1, "kayıtlı port 1 ile 65535 arasında değil"},
    };
    for (int i = 0; i < 7; ++i) {
        const talvor::TerminalResult &t = result.terminals[i];
        SCOPED_TRACE(t.name.toStdString());
        EXPECT_EQ(t.outcome, expected[i].outcome);
        if (expected[i].lastError != -1) {
            EXPECT_EQ(t.lastError, expected[i].lastError);
        }
        EXPECT_TRUE(t.reason.contains(QString::fromUtf8(expected[i].reason))) << t.reason.toStdString();
    }
}

// --- the punch ledger -------------------------------------------------------------------

// Only what the ledger had not taken, three times with punches made in between; every record
// of the terminal once in both files and in the ledger, the log itself left alone. A plain
// run (the window's) still appends everything read, and fills the ledger as well.
TEST_F(Transfer, OnlyNewAppendsEachRecordOnceWhilePunchesArrive)
{
    const auto live = punching(3, 2);
    const sim::Simulator &t = *live;
    const int64_t id = add(networkFields(QStringLiteral("Canlı"), 1, t.port(), file("a.txt")));

    uint32_t before = 0;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const talvor::TransferResult result = run(false, nullptr, true);
        ASSERT_EQ(result.terminals.size(), 1);
        EXPECT_EQ(result.terminals[0].outcome, TransferOutcome::Transferred);
        const QByteArray written = readFile(file("a.txt"));
        const auto n = std::size_t(written.count("\r\n"));
        EXPECT_EQ(result.terminals[0].count, n - before) << "only the new ones counted";
        EXPECT_GT(n, before);
        EXPECT_EQ(written, logLines(t, 1, 0, n));
        EXPECT_EQ(readFile(backup()), written);
        EXPECT_EQ(ledgerLines(id), written);
        before = uint32_t(n);
        waitForPunches(t, 3);
    }
    EXPECT_FALSE(sent(t, 280));

    const QByteArray once = readFile(file("a.txt"));
    const talvor::TransferResult plain = run(false);
    const QByteArray twice = readFile(file("a.txt"));
    EXPECT_EQ(twice.left(once.size()), once);
    EXPECT_EQ(twice.mid(once.size()), logLines(t, 1, 0, plain.terminals[0].count));
    EXPECT_EQ(ledgerLines(id), logLines(t, 1, 0, plain.terminals[0].count)) << "the plain run took the new ones";
}

// The log cleared from elsewhere (the settings window, another program) and filled again, and
// the terminal's file taken away by payroll meanwhile: the next run takes the whole new log
// as new and starts a new file, with no error.
TEST_F(Transfer, ALogClearedElsewhereIsTakenAnewAndAMovedFileIsNoError)
{
    const auto live = punching(3, 1);
    const sim::Simulator &t = *live;
    const int64_t id = add(networkFields(QStringLiteral("A"), 1, t.port(), file("a.txt")));
    ASSERT_EQ(run(false, nullptr, true).terminals[0].outcome, TransferOutcome::Transferred);
    const QByteArray first = readFile(file("a.txt"));
    ASSERT_TRUE(first.startsWith(lines(1, 0, 3)));

    ASSERT_TRUE(QFile::rename(file("a.txt"), file("bordro.txt")));
    {
        vordek::VORDEK other;
        ASSERT_TRUE(talvor::BAGLANTIKUR(db->allDevices()->first(), other));
        ASSERT_TRUE(other.EmptyGeneralLogData(1));
        other.CloseCommPort();
    }
    // A new log longer than what was taken, so only the digest tells the two apart.
    waitForPunches(t, uint32_t(first.count("\r\n")) + 2);

    const talvor::TransferResult result = run(false, nullptr, true);
    EXPECT_EQ(result.terminals[0].outcome, TransferOutcome::Transferred);
    const QByteArray second = readFile(file("a.txt"));
    EXPECT_GT(second.count("\r\n"), first.count("\r\n"));
    EXPECT_EQ(second, logLines(t, 1, 0, std::size_t(second.count("\r\n"))));
    EXPECT_EQ(readFile(file("bordro.txt")), first);
    EXPECT_EQ(readFile(backup()), first + second);
    EXPECT_EQ(ledgerLines(id), first + second);
}

// A confirmed clear whose marker the ledger cannot empty is reported in the row's reason: the
// ledger still holds the cleared log, so a new log that starts with the same records (the
// same card in the minute of the clear) passes for the old one, and the next clearing run
// leaves those records out of the files, then clears them.
TEST_F(Transfer, AClearedLogTheLedgerCannotLetGoIsReported)
{
    auto before = startTerminal(withRecords(1, 1));
    const int64_t id = add(networkFields(QStringLiteral("A"), 1, before->port(), file("a.txt")));
    refuse(QStringLiteral("keepmarker"), QStringLiteral("BEFORE INSERT ON HAREKETIZ"),
           QStringLiteral("isaret korunuyor"), QStringLiteral("NEW.ALINAN = 0"));

    const talvor::TransferResult cleared = run(true);
    ASSERT_EQ(cleared.terminals.size(), 1);
    EXPECT_EQ(cleared.terminals[0].outcome, TransferOutcome::Transferred);
    EXPECT_TRUE(before->snapshot().state.generalLog.empty());
    const QString reason = cleared.terminals[0].reason;
    EXPECT_TRUE(reason.contains("kayıt işareti boşaltılamadı") && reason.contains("isaret korunuyor"))
        << reason.toStdString();
    EXPECT_EQ(readFile(file("a.txt")), lines(1, 0, 1));

    // What the reason warns of.
    raw(dropTrigger(QStringLiteral("keepmarker"), QStringLiteral("HAREKETIZ")));
    auto after = startTerminal(withRecords(1, 2));
    raw(QStringLiteral("UPDATE CIHAZ SET PORT = ? WHERE ID = ?"), {QString::number(after->port()), qint64(id)});
    EXPECT_EQ(run(true).terminals[0].outcome, TransferOutcome::Transferred);
    EXPECT_TRUE(after->snapshot().state.generalLog.empty());
    EXPECT_EQ(readFile(file("a.txt")), lines(1, 0, 1) + lines(1, 1, 2)) << "the new log's first record is not there";
}

// A ledger row the engine refuses halfway through a terminal's records: none of its records
// is taken or written and it is not cleared; the next terminal is transferred as usual.
TEST_F(Transfer, ALedgerRowTheEngineRefusesTakesNothingOfThatTerminal)
{
    auto bad = startTerminal(withRecords(1, 5));
    auto good = startTerminal(withRecords(2, 2));
    const int64_t badId = add(networkFields(QStringLiteral("A"), 1, bad->port(), file("a.txt")));
    const int64_t goodId = add(networkFields(QStringLiteral("B"), 2, good->port(), file("b.txt")));
    refuse(QStringLiteral("nohareket"), QStringLiteral("BEFORE INSERT ON HAREKET"), QStringLiteral("satir reddedildi"),
           QStringLiteral("NEW.CIHAZID = %1 AND NEW.SIRA = 3").arg(badId));

    const talvor::TransferResult result = run(true);
    ASSERT_EQ(result.terminals.size(), 2);
    EXPECT_EQ(result.terminals[0].outcome, TransferOutcome::LedgerFailed);
    EXPECT_TRUE(result.terminals[0].reason.contains("satir reddedildi")) << result.terminals[0].reason.toStdString();
    EXPECT_EQ(bad->snapshot().state.generalLog.size(), 5u);
    EXPECT_FALSE(QFileInfo::exists(file("a.txt")));
    EXPECT_TRUE(ledgerLines(badId).isEmpty());
    EXPECT_EQ(result.terminals[1].outcome, TransferOutcome::Transferred);
    EXPECT_EQ(readFile(file("b.txt")), lines(2, 0, 2));
    EXPECT_EQ(ledgerLines(goodId), lines(2, 0, 2));
    EXPECT_EQ(readFile(backup()), lines(2, 0, 2));
}

// A symbolic link at the backup's name is never written through: the terminal gets no line
// anywhere, nothing is taken or cleared, and the file the link points to stays as it was.
TEST_F(Transfer, ABackupThatIsASymbolicLinkIsNotWrittenThrough)
{
    auto t = startTerminal(withRecords(1, 3));
    const int64_t id = add(networkFields(QStringLiteral("A"), 1, t->port(), file("a.txt")));
    ASSERT_TRUE(QDir().mkpath(dataDir));
    {
        QFile target(file("baska.txt"));
        ASSERT_TRUE(target.open(QIODevice::WriteOnly));
        target.write("önceki\r\n");
    }
    ASSERT_TRUE(QFile::link(file("baska.txt"), backup()));

    const talvor::TransferResult result = run(true);
    ASSERT_EQ(result.terminals.size(), 1);
    EXPECT_EQ(result.terminals[0].outcome, TransferOutcome::WriteFailed);
    EXPECT_EQ(result.terminals[0].failedFile, backup());
    EXPECT_TRUE(result.terminals[0].reason.contains("sembolik bağlantı")) << result.terminals[0].reason.toStdString();
    EXPECT_EQ(readFile(file("baska.txt")), QByteArray("önceki\r\n"));
    EXPECT_FALSE(QFileInfo::exists(file("a.txt")));
    EXPECT_TRUE(ledgerLines(id).isEmpty());
    EXPECT_FALSE(sent(*t, 280));
}

// Two PCs on one server database: a terminal another connection has claimed is left
// alone, its records kept on it, while the next terminal is served; once given back it
// is transferred as usual.
TEST_F(Transfer, ATerminalAnotherComputerTransfersIsLeftAlone)
{
    if (!testsupport::onServer())
        GTEST_SKIP() << "the data directory's lock guards a file";
    auto busy = startTerminal(withRecords(1, 3));
    auto free = startTerminal(withRecords(2, 2));
    const int64_t busyId = add(networkFields(QStringLiteral("Meşgul"), 1, busy->port(), file("a.txt")));
    add(networkFields(QStringLiteral("Boşta"), 2, free->port(), file("b.txt")));

    talvor::Database otherPc(tmp.filePath("data2"), keyPath);
    otherPc.setServer(*talvor::parseDatabaseUri(server->uri()));
    ASSERT_TRUE(testsupport::ok(otherPc.open()));
    ASSERT_EQ(otherPc.claimTerminal(busyId).valueOr(false), true);

    const talvor::TransferResult skipped = run(true);
    ASSERT_EQ(skipped.terminals.size(), 2);
    // Not a failure of this run: the other computer transfers it.
    EXPECT_EQ(skipped.terminals[0].outcome, talvor::TransferOutcome::Elsewhere);
    EXPECT_TRUE(skipped.allTransferred());
    EXPECT_TRUE(skipped.terminals[0].reason.contains("Başka bir bilgisayar"));
    EXPECT_EQ(durum(), QStringList({"Meşgul=Başka bir bilgisayar bu cihazdan veri aktarıyor; bu cihaz atlandı.",
                                    "Boşta=Bağlantı Kuruldu.2 Adet Veri Aktarıldı"}));
    EXPECT_TRUE(commands(*busy).empty());
    EXPECT_EQ(busy->snapshot().state.generalLog.size(), 3u);
    EXPECT_FALSE(QFileInfo::exists(file("a.txt")));
    // This run gave its claims back: the other PC can take the served terminal.
    EXPECT_EQ(otherPc.claimTerminal(busyId + 1).valueOr(false), true);
    otherPc.releaseTerminal(busyId + 1);

    otherPc.releaseTerminal(busyId);
    run(true);
    EXPECT_EQ(durum().first(), "Meşgul=Bağlantı Kuruldu.3 Adet Veri Aktarıldı");
    EXPECT_EQ(readFile(file("a.txt")), lines(1, 0, 3));
}
