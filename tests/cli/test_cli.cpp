// talvor-cli run as a separate program: its commands, texts, files and exit statuses.
#include "../support/clitest.h"
#include "../support/databaselock.h"
#include "../support/resultcheck.h"
#include "../support/terminals.h"
#include "talvor/database.h"
#include "talvor/transfer.h"
#include "vordek/clock.h"
#include "vordek/logs.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QThread>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace fixture;

namespace {

using Result = testsupport::CliResult;

// Adds a single shortcut to the shared base fixture. The tests below run the real program through
// cli and then look at its output, the files, the database and the simulated terminals. The
// program and the test meet through what is on disk and on the loopback link, so a test that opens
// the database itself sees what the program really stored.
class Cli : public testsupport::CliTest {
protected:
    // Builds an add-terminal command for a terminal on the loopback address, where port tells one
    // simulated terminal from another. The log path is passed on as given, so a relative one
    // reaches the program relative. Arguments in extra go at the end, an option and its value as
    // two entries. The result is handed back unchecked, so a caller that depends on the row must
    // assert status 0.
    Result addNetwork(const QString &name, int number, uint16_t port, const QString &log, QStringList extra = {})
    {
        return cli(QStringList{"add-terminal", "--number", QString::number(number), "--name", name, "--ip", "127.0.0.1",
                               "--port", QString::number(port), "--log-file", log}
                   + extra);
    }
};

} // namespace

// Separates the two ways of ending without work: help asked for is status 0 with its text on
// standard output, while a command line that cannot be understood is status 2 with one prefixed
// line on standard error.
TEST_F(Cli, HelpUsageAndDatabaseErrors)
{
    Result r = cli({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.contains("talvor-cli [--data-dir DİZİN] transfer [--clear | --keep]"));

    // The argument lists cover, in order, no command, an unknown command, two options that
    // contradict each other, an unknown option, a surplus argument, a missing terminal name and an
    // option without its value.
    for (const QStringList &args : {QStringList{}, QStringList{"yap"}, QStringList{"transfer", "--clear", "--keep"},
                                    QStringList{"transfer", "--sil"}, QStringList{"init", "fazla"}, QStringList{"test"},
                                    QStringList{"add-terminal", "--number"}}) {
        r = cli(args);
        EXPECT_EQ(r.status, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.startsWith("talvor-cli: ")) << r.err.toStdString();
        // One newline means one line: a usage error must not be followed by the whole help text.
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
    }

    // A data directory that is a file: one line, status 2.
    QFile blocker(tmp.filePath("dosya"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The following cli call works on this path, because the fixture's dataDir decides which data
    // directory the program gets. Tests that need several independent databases switch it in the
    // same way.
    dataDir = blocker.fileName();
    r = cli({"transfer"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
}

TEST_F(Cli, InitCreatesTheDatabase)
{
    const Result r = cli({"init"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(QFileInfo(dataDir + "/Database.db").isFile());
    // The message has to name the full path, so that the user learns which database was made.
    EXPECT_TRUE(r.out.contains(dataDir + "/Database.db"));
}

// A database another program holds locked is healthy: the command waits a bounded time,
// then says the file is in use, never that it is damaged; a lock that ends within the
// wait is waited out.
TEST_F(Cli, ADatabaseLockedByAnotherProgramIsInUseNotDamaged)
{
    // The database must exist before it can be locked, and a first run under the lock would test
    // creation instead of reading.
    ASSERT_EQ(cli({"init"}).status, 0);
    const QString path = dataDir + "/Database.db";
    {
        // The inner block bounds this lock's life: it is gone before the second lock is taken on
        // the same file.
        testsupport::DatabaseLock lock(path);
        ASSERT_TRUE(lock.locked());
        const Result r = cli({"terminals"});
        // Status 2 together with the text checks both sides: the message says the file is in use
        // and does not contain the word for damaged.
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.err.contains("başka bir program tarafından kullanılıyor")) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("bozuk")) << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
    }
    // This object outlives the command below, so its destructor cannot be what frees the database.
    // Status 0 is possible because the lock ends by itself while the command is still waiting.
    testsupport::DatabaseLock shortLock(path, 1);
    ASSERT_TRUE(shortLock.locked());
    const Result r = cli({"terminals"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
}

// Checked in the device definitions window's order; the first failure is the message.
TEST_F(Cli, AddTerminalRefusesWhatTheWindowWouldRefuse)
{
    const QString log = tmp.filePath("a.txt");
    // Rows follow the order of the checks, and several break two rules at once to pin that order.
    // Number 256 without a name gets the number's message, not the name's, and port 0 with a
    // password that is not a number gets the port's message. "1a" shows that a number must be
    // numeric as a whole, and "COM1" that port names are compared with their case.
    const struct {
        QStringList args;
        const char *message;
    } cases[] = {
        {{"--name", "A", "--ip", "127.0.0.1", "--port", "1", "--log-file", log},
         "Lütfen Cihaz Numarasını Doğru Giriniz....."},
        {{"--number", "1a", "--name", "A", "--com", "Com1", "--baud", "9600", "--log-file", log},
         "Lütfen Cihaz Numarasını Doğru Giriniz....."},
        {{"--number", "0", "--name", "A", "--com", "Com1", "--baud", "9600", "--log-file", log},
         "Lütfen 1 İle 255 Arasında Bir Cihaz Numarası Giriniz....."},
        {{"--number", "256", "--ip", "127.0.0.1", "--port", "1", "--log-file", log},
         "Lütfen 1 İle 255 Arasında Bir Cihaz Numarası Giriniz....."},
        {{"--number", "1", "--name", "A\tB", "--com", "Com1", "--baud", "9600", "--log-file", log},
         "Lütfen Cihaz Adını Sekme Ve Satır Sonu Olmadan Giriniz....."},
        {{"--number", "1", "--name", "A\nB", "--com", "Com1", "--baud", "9600", "--log-file", log},
         "Lütfen Cihaz Adını Sekme Ve Satır Sonu Olmadan Giriniz....."},
        {{"--number", "1", "--com", "Com1", "--baud", "9600", "--log-file", log}, "Lütfen Cihaz Adını Giriniz....."},
        {{"--number", "1", "--name", "A", "--log-file", log}, "Lütfen Cihaz Bağlantı Türünü Seçiniz...."},
        {{"--number", "1", "--name", "A", "--baud", "9600", "--log-file", log}, "Lütfen Com Port Seçiniz....."},
        {{"--number", "1", "--name", "A", "--com", "Com1", "--log-file", log}, "Lütfen Baudrate Seçiniz....."},
        {{"--number", "1", "--name", "A", "--com", "COM1", "--baud", "9600", "--log-file", log}, "Geçersiz Com port"},
        {{"--number", "1", "--name", "A", "--com", "Com1", "--baud", "1200", "--log-file", log}, "Geçersiz baudrate"},
        {{"--number", "1", "--name", "A", "--ip", "127.0.0.1", "--log-file", log},
         "Lütfen İnternet Bağlantı Portunu Giriniz...."},
        {{"--number", "1", "--name", "A", "--ip", "127.0.0.1", "--port", "1", "--password", "gizli", "--log-file", log},
         "Lütfen İnternet Bağlantı Şifresini Giriniz...."},
        {{"--number", "1", "--name", "A", "--ip", "127.0.0", "--port", "1", "--log-file", log},
         "Lütfen IP Adresini Doğru Giriniz....."},
        {{"--number", "1", "--name", "A", "--ip", "383.0.0.1", "--port", "1", "--log-file", log},
         "Lütfen IP Adresini Doğru Giriniz....."},
        {{"--number", "1", "--name", "A", "--ip", "0.0.0.0", "--port", "1", "--log-file", log},
         "Lütfen IP Adresini Doğru Giriniz....."},
        {{"--number", "1", "--name", "A", "--ip", "", "--port", "1", "--log-file", log},
         "Lütfen IP Adresini Doğru Giriniz....."},
        {{"--number", "1", "--name", "A", "--ip", "127.0.0.1", "--port", "0", "--password", "x", "--log-file", log},
         "Lütfen 1 İle 65535 Arasında Bir İnternet Bağlantı Portu Giriniz...."},
        {{"--number", "1", "--name", "A", "--ip", "127.0.0.1", "--port", "69906", "--log-file", log},
         "Lütfen 1 İle 65535 Arasında Bir İnternet Bağlantı Portu Giriniz...."},
        {{"--number", "1", "--name", "A", "--ip", "127.0.0.1", "--port", "1"}, "Lütfen Veri Yolunu Belirtiniz....."},
        {{"--number", "1", "--name", "A", "--ip", "127.0.0.1", "--port", "1", "--com", "Com1", "--log-file", log},
         "birlikte verilemez"},
    };
    for (const auto &c : cases) {
        const Result r = cli(QStringList{"add-terminal"} + c.args);
        EXPECT_EQ(r.status, 2) << c.message;
        // The text is looked for inside the line rather than compared with all of it, since the
        // last row gives only the end of its message.
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("talvor-cli: ")) && r.err.contains(QString::fromUtf8(c.message)))
            << r.err.toStdString();
    }
    // All the refused commands shared one data directory, so a single empty list at the end shows
    // that none of them stored a row before failing.
    EXPECT_TRUE(database()->allDevices()->isEmpty());
}

// Follows a password through its three places: readable through allDevices, encoded in the table
// column, and absent from what the terminals command prints. The four terminals differ in how the
// password arrives: on the command line, not at all for the serial one, from standard input, and
// left out.
TEST_F(Cli, AddTerminalStoresTheRowAndTerminalsNeverShowThePassword)
{
    // The log file is deliberately relative here; the check on veriYolu below depends on it.
    ASSERT_EQ(addNetwork("Giriş", 3, 4370, "giris.txt", {"--password", "918273"}).status, 0);
    ASSERT_EQ(cli({"add-terminal", "--number", "4", "--name", "Depo", "--com", "Com2", "--baud", "38400", "--log-file",
                   tmp.filePath("depo.txt"), "--hidden"})
                  .status,
              0);
    // Read from standard input, so it shows in no process list.
    ASSERT_EQ(cli({"add-terminal", "--number", "5", "--name", "Kapı", "--ip", "127.0.0.1", "--port", "4371",
                   "--password", "-", "--log-file", tmp.filePath("k.txt")},
                  "564738\n")
                  .status,
              0);
    ASSERT_EQ(addNetwork("Parolasız", 6, 4372, tmp.filePath("p.txt")).status, 0);

    auto db = database();
    const auto rows = db->allDevices().value();
    // An assertion rather than an expectation, because the lines below index the rows. They come
    // back in the order they were added: 3, 4, 5, 6.
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].cihazNo, 3);
    EXPECT_EQ(rows[0].bagTur, "Network");
    EXPECT_EQ(rows[0].port, 4370);
    EXPECT_EQ(rows[0].sifre, 918273);
    // Visibility is stored as text, "1" for a listed terminal and "0" for one added with --hidden.
    EXPECT_EQ(rows[0].goster, "1");
    // A relative log file is stored as the absolute path it named.
    EXPECT_TRUE(QFileInfo(rows[0].veriYolu).isAbsolute());
    EXPECT_TRUE(rows[0].veriYolu.endsWith("/giris.txt"));
    EXPECT_EQ(rows[1].bagTur, "Seri Port");
    EXPECT_EQ(rows[1].comNo, "Com2");
    EXPECT_EQ(rows[1].baudRate, "38400");
    EXPECT_EQ(rows[1].goster, "0");
    // The input was "564738\n", so the line end must not become part of the password.
    EXPECT_EQ(rows[2].sifre, 564738);
    // A terminal added without a password reads back as 0.
    EXPECT_EQ(rows[3].sifre, 0);

    // Reads the column directly, because allDevices hands out the password already decoded and
    // would not show how it is stored.
    QSqlQuery q(db->connection());
    ASSERT_TRUE(q.exec("SELECT SIFRE FROM CIHAZ WHERE CIHAZAD = 'Giriş'") && q.next());
    EXPECT_TRUE(q.value(0).toString().startsWith("enc1:"));
    EXPECT_FALSE(q.value(0).toString().contains("918273"));

    const Result r = cli({"terminals"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.contains("3\tGiriş\tNetwork\t127.0.0.1:4370\t"));
    // The last column answers whether the terminal is listed; Depo was added with --hidden, so it
    // reads "Hayır".
    EXPECT_TRUE(r.out.contains("4\tDepo\tSeri Port\tCom2 38400\t" + tmp.filePath("depo.txt") + "\tHayır"));
    EXPECT_FALSE(r.out.contains("918273"));
    EXPECT_FALSE(r.out.contains("564738"));
    // The stored form must stay out of the listing as well, not just the readable password.
    EXPECT_FALSE(r.out.contains("enc1:"));
}

// Sets out the statuses the other single-terminal commands are later held to: 0 for a connection,
// 1 for a terminal that was not reached, 2 for a name that is not stored. The first two answers go
// to standard output, the last to standard error.
TEST_F(Cli, TestReportsTheConnectionInTheWindowsWords)
{
    shortTimeouts();
    auto terminal = startTerminal(withRecords(1, 1));
    ASSERT_EQ(addNetwork("Giriş", 1, terminal->port(), tmp.filePath("a.txt")).status, 0);
    // deadPort gives a port where the connection attempt fails, which stands for a terminal that
    // is switched off.
    ASSERT_EQ(addNetwork("Kapalı", 1, deadPort(), tmp.filePath("b.txt")).status, 0);
    // The first terminal of a name is the one tested.
    ASSERT_EQ(addNetwork("Giriş", 1, deadPort(), tmp.filePath("c.txt")).status, 0);

    // Two rows carry this name, one with a live port and one with a dead one. Had the later row
    // been chosen, the status would be 1.
    Result r = cli({"test", "Giriş"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Giriş Adıyla Kayıtlı Cihaza Bağlantı Sağlandı.\n");
    r = cli({"test", "Kapalı"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Kapalı Adıyla Kayıtlı Cihaza Bağlantı Sağlanamadı.\n");
    r = cli({"test", "Yok"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.contains("Yok Adıyla Kayıtlı Cihaz Bulunamadı."));
}

// Runs transfer repeatedly on one growing set of terminals, so each step depends on what the
// earlier ones left in the files, the stored option and the terminals' logs. The line counts below
// are totals over the runs so far.
TEST_F(Cli, TransferPrintsEachTerminalAndExitsByTheWorstOutcome)
{
    shortTimeouts();
    auto a = startTerminal(withRecords(1, 3));
    auto b = startTerminal(withRecords(2, 2));
    auto hidden = startTerminal(withRecords(1, 2));
    // A and B share one log file on purpose: their lines must follow each other in the order of
    // the terminals.
    ASSERT_EQ(addNetwork("A", 1, a->port(), tmp.filePath("ortak.txt")).status, 0);
    ASSERT_EQ(addNetwork("B", 2, b->port(), tmp.filePath("ortak.txt")).status, 0);
    ASSERT_EQ(addNetwork("Gizli", 1, hidden->port(), tmp.filePath("gizli.txt"), {"--hidden"}).status, 0);

    // Stored option off: the logs stay.
    Result r = cli({"transfer"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "A\tBağlantı Kuruldu.3 Adet Veri Aktarıldı\nB\tBağlantı Kuruldu.2 Adet Veri Aktarıldı\n");
    EXPECT_TRUE(r.err.isEmpty()) << "no progress bar unless stderr is a terminal";
    const QByteArray lines = readFile(tmp.filePath("ortak.txt"));
    // Three records from A and two from B.
    EXPECT_EQ(lines.count("\r\n"), 5);
    EXPECT_TRUE(lines.startsWith("CN01 ,K00100 Y2024 A06 G07 S00 D00 IO1\r\n"));
    // Record i carries card 100 + i, minute i and code i % 3 + 1. B's last record has i = 1, which
    // gives K00101, D01 and IO2.
    EXPECT_TRUE(lines.endsWith("CN02 ,K00101 Y2024 A06 G07 S00 D01 IO2\r\n"));
    // The backup holds the same bytes in the same order as the shared log file, not a separate
    // format.
    EXPECT_EQ(readFile(backup()), lines);
    // Command 280 is the request to clear the log, so its absence means the records were left on
    // the terminal.
    EXPECT_FALSE(sent(*a, 280));
    // A hidden terminal is not merely left out of the printed lines; it hears no command at all.
    EXPECT_TRUE(commands(*hidden).empty());
    {
        // The block closes the test's own database handle before the program is started again on
        // the same file.
        auto db = database();
        const auto rows = db->allDevices().value();
        // The text printed for a terminal is also saved in its row, while the hidden one keeps an
        // empty status.
        EXPECT_EQ(rows[0].durum, "Bağlantı Kuruldu.3 Adet Veri Aktarıldı");
        EXPECT_EQ(rows[2].durum, "");
        // The stored option now says clear.
        ASSERT_TRUE(db->storeSettings(false, true));
    }
    // An explicit --keep overrides the stored option, which now asks for clearing; the plain run
    // after it follows the stored option.
    r = cli({"transfer", "--keep"});
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(sent(*a, 280));
    r = cli({"transfer"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(sent(*a, 280));
    EXPECT_TRUE(a->snapshot().state.generalLog.empty());
    // Three runs of five lines each. A plain transfer appends what the terminal still holds, even
    // when an earlier run already wrote it.
    EXPECT_EQ(readFile(tmp.filePath("ortak.txt")).count("\r\n"), 15);

    // One terminal not reached: 1.
    ASSERT_EQ(addNetwork("Kapalı", 3, deadPort(), tmp.filePath("k.txt")).status, 0);
    // A and B were cleared by the run before and now succeed with nothing to hand over, so the
    // status 1 comes from the unreachable terminal.
    r = cli({"transfer", "--keep"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.endsWith("Kapalı\tBağlantı Kurulamadı\n"));

    // A file that cannot be written: 2, naming the file.
    auto c = startTerminal(withRecords(1, 2));
    ASSERT_EQ(addNetwork("Yazılamayan", 1, c->port(), tmp.filePath("yok/x.txt")).status, 0);
    // Kapalı is still in the list and fails with 1 in this run too. Getting 2 shows that the worse
    // outcome decides the status, not the first or the last one.
    r = cli({"transfer", "--clear"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.out.endsWith("Yazılamayan\tBağlantı Kuruldu.Dosyaya Yazılamadı\n"));
    EXPECT_TRUE(r.err.contains(tmp.filePath("yok/x.txt"))) << r.err.toStdString();
    // Clearing depends on the records being in the files, so a failed write must keep the request
    // from being sent even though --clear was given.
    EXPECT_FALSE(sent(*c, 280));
}

TEST_F(Cli, TransferWithNoListedTerminalTouchesNoFile)
{
    // Creates the database without any terminal, so that the transfer finds an empty list rather
    // than a missing file.
    ASSERT_EQ(cli({"init"}).status, 0);
    const Result r = cli({"transfer", "--clear"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.isEmpty());
    // The backup file is not created in advance; a run with nothing to write must not leave an
    // empty one behind.
    EXPECT_FALSE(QFileInfo::exists(backup()));
}

// Records fetched but not handed out (a terminal number above 255) are not "written": 1,
// and the terminal keeps its log even with --clear.
TEST_F(Cli, TransferOfATerminalWhoseRecordsCannotBeHandedOutExitsOne)
{
    shortTimeouts();
    auto t = startTerminal(withRecords(300, 3));
    // add-terminal refuses such a number; a row stored before may still hold one.
    ASSERT_TRUE(database()->insertDevice(networkFields("Büyük", 300, t->port(), tmp.filePath("a.txt"))));
    // The connection and the read both succeed here, so the status can come only from the records
    // that were not handed out.
    const Result r = cli({"transfer", "--clear"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Büyük\tBağlantı Kuruldu.0 Adet Veri Aktarıldı (3 Kayıt Aktarılamadı)\n");
    // The line on standard error has to say that the records were not deleted, since the user had
    // asked for clearing.
    EXPECT_TRUE(r.err.contains("silinmedi")) << r.err.toStdString();
    EXPECT_FALSE(sent(*t, 280));
    EXPECT_EQ(t->snapshot().state.generalLog.size(), 3u);
}

// A progress bar, drawn in place, only when standard error is a terminal, with what the run
// has done so far; the status lines on standard output stay the same.
TEST_F(Cli, TransferDrawsAProgressBarOnATerminal)
{
    shortTimeouts();
    auto t = startTerminal(withRecords(1, 3));
    auto u = startTerminal(withRecords(2, 2));
    ASSERT_EQ(addNetwork("A", 1, t->port(), tmp.filePath("a.txt")).status, 0);
    ASSERT_EQ(addNetwork("B", 2, u->port(), tmp.filePath("b.txt")).status, 0);

    // A pseudo-terminal lets the program find a real terminal on its standard error while the test
    // reads the other end. O_NOCTTY keeps the test process from taking it as its controlling
    // terminal.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    // grantpt and unlockpt have to come before the slave side is opened.
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    // Held open here too, so the output stays readable after the program ends.
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    // The empty second argument is the standard input and the third the descriptor for standard
    // error. One job at a time keeps the terminals in sequence, so the totals in the bar can be
    // compared exactly.
    const Result r = cli({"transfer", "--keep", "--jobs", "1"}, {}, slave);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    QByteArray bar;
    char buffer[4096];
    // Reads what is waiting and stops at the first result that is not positive. Because the slave
    // end is still open here, a blocking read would wait for ever once the data is used up; with
    // the descriptor set to non-blocking it returns -1 instead.
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
        bar.append(buffer, n);
    ::close(slave);
    ::close(master);

    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "A\tBağlantı Kuruldu.3 Adet Veri Aktarıldı\nB\tBağlantı Kuruldu.2 Adet Veri Aktarıldı\n");
    // The totals at the end count finished terminals. While A's own bar is full it still says 0
    // finished and 0 records; B's bar then says 1 finished and 3 records.
    EXPECT_TRUE(bar.contains("[1/2] A [##############################] 3/3  0 bitti, 0 kayıt")) << bar.toStdString();
    EXPECT_TRUE(bar.contains("[2/2] B [##############################] 2/2  1 bitti, 3 kayıt")) << bar.toStdString();
    // Erased before the terminal's line is printed.
    EXPECT_TRUE(bar.endsWith("\r\033[K")) << bar.toStdString();
}

// What the data directory holds is the operator's alone: the directory made for it 0700,
// the database and the backup 0600. A terminal's own file follows the umask, since
// others (payroll) read it. The usage recommends reading the password from standard
// input, where no process list shows it.
TEST_F(Cli, TheDataIsTheOperatorsAloneButTheTerminalFileIsShared)
{
    // The child inherits this mask, so the expected modes do not depend on who runs the tests.
    // With 022 an ordinary file becomes 0644 and an ordinary directory 0755, so the 0600 and 0700
    // below must come from the program itself. The old mask is put back once the transfer has
    // ended.
    const mode_t saved = ::umask(022);
    shortTimeouts();
    auto t = startTerminal(withRecords(1, 2));
    const QString log = tmp.filePath("ortak.txt");
    ASSERT_EQ(cli({"add-terminal", "--number", "1", "--name", "A", "--ip", "127.0.0.1", "--port",
                   QString::number(t->port()), "--password", "-", "--log-file", log},
                  "0\n")
                  .status,
              0);
    const Result r = cli({"transfer"});
    ::umask(saved);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    // Keeps the permission bits along with set-id and sticky bits. A path that cannot be examined
    // yields a value that equals none of the expected modes, so a missing file fails the
    // comparison instead of slipping through.
    const auto mode = [](const QString &path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
    };
    EXPECT_EQ(mode(dataDir), 0700u);
    EXPECT_EQ(mode(dataDir + "/Database.db"), 0600u);
    ASSERT_TRUE(QFileInfo::exists(backup()));
    EXPECT_EQ(mode(backup()), 0600u);
    EXPECT_EQ(mode(log), 0644u);

    const QString help = cli({"--help"}).out;
    EXPECT_TRUE(help.contains("(--ip ADRES --port P [--password -] | --com ComK --baud B)")) << help.toStdString();
    EXPECT_TRUE(help.contains("işlem listesinde")) << help.toStdString();
}

// Starts the simulated clock a day behind, so that reading it must report a large negative
// difference, and setting it must bring the difference close to zero.
TEST_F(Cli, ClockReadsAndSetsTheTerminalClockWithItsDifference)
{
    shortTimeouts();
    sim::State s = withRecords(1, 0);
    const QDateTime dayAgo = QDateTime::currentDateTime().addDays(-1);
    // The simulator keeps its clock in the terminal's packed form, so the calendar fields have to
    // be encoded first.
    s.clock = vordek::encodeTime(dayAgo.date().year(), dayAgo.date().month(), dayAgo.date().day(), dayAgo.time().hour(),
                                 dayAgo.time().minute(), dayAgo.time().second());
    auto terminal = startTerminal(s);
    ASSERT_EQ(addNetwork("Giriş", 1, terminal->port(), tmp.filePath("a.txt")).status, 0);

    // "Fark\t-86400 sn": the whole line, its number read back.
    const auto difference = [](const QString &out) {
        // For "Fark\t-86400 sn", mid(5) drops the label and the tab and chopped(3) drops " sn",
        // which leaves "-86400".
        for (const QString &line : out.split(u'\n'))
            if (line.startsWith(QStringLiteral("Fark\t")))
                return line.mid(5).chopped(3).toLongLong();
        ADD_FAILURE() << "no difference line in " << out.toStdString();
        // Far outside both tolerances used below, so a missing line also fails the comparison. The
        // macro gives the literal the same type as toLongLong, which a lambda with a deduced
        // return type needs.
        return Q_INT64_C(999999);
    };
    Result r = cli({"clock", "Giriş"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    // Compares the date alone, since the seconds move on between preparing the state and running
    // the program.
    EXPECT_TRUE(r.out.startsWith("Cihaz Saati\t" + dayAgo.toString("dd.MM.yyyy"))) << r.out.toStdString();
    // The difference is the terminal's time minus the computer's, so a terminal one day behind
    // gives -86400. Three seconds are allowed for starting the program.
    EXPECT_NEAR(difference(r.out), -86400, 3);

    r = cli({"clock", "Giriş", "--set"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("Giriş Adlı Cihazdan Tarih Saat Bilgileri Ayarlandı.\n")) << r.out.toStdString();
    EXPECT_LT(std::abs(difference(r.out)), 2);
    // Checks the simulator's own clock against the computer, independently of what the program
    // printed. The cast to a signed type keeps a terminal that is slightly ahead from wrapping the
    // subtraction into a huge number.
    const int64_t pc = vordek::terminalTimeOf(QDateTime::currentDateTime());
    EXPECT_LT(std::abs(pc - int64_t(*terminal->snapshot().state.clock)), 2);
    EXPECT_TRUE(terminal->snapshot().state.enabled) << "enabled again after the work";
}

// Runs clock and info through the outcomes that test already has, plus a terminal that is reached
// but refuses the work. That refusal is status 1 as well, but its text goes to standard error.
TEST_F(Cli, ClockAndInfoExitLikeTest)
{
    shortTimeouts();
    auto refusing = startTerminal(withRecords(1, 0), {fault("refuse:270"), fault("refuse:275")});
    // Its first answer, the reply to the disable command, arrives damaged.
    auto locked = startTerminal(withRecords(1, 0), {fault("corrupt:1")});
    ASSERT_EQ(addNetwork("Reddeden", 1, refusing->port(), tmp.filePath("a.txt")).status, 0);
    ASSERT_EQ(addNetwork("Kilitli", 1, locked->port(), tmp.filePath("b.txt")).status, 0);
    ASSERT_EQ(addNetwork("Kapalı", 1, deadPort(), tmp.filePath("c.txt")).status, 0);
    // Standard output is compared whole and standard error by content. Every text contains the
    // empty one, so a row whose err is "" checks just the status and the standard output.
    const struct {
        QStringList args;
        int status;
        const char *out;
        const char *err;
    } cases[] = {
        {{"clock", "Reddeden"}, 1, "", "Hata Oluştu.Hata Kodu : 5"},
        {{"info", "Reddeden"}, 1, "", "Hata Oluştu.Hata Kodu : 5"},
        {{"clock", "Kilitli", "--set"}, 1, "İşlem Başarısız...\n", ""},
        {{"clock", "Kapalı"}, 1, "Kapalı Adıyla Kayıtlı Cihaza Bağlantı Sağlanamadı.\n", ""},
        {{"info", "Kapalı"}, 1, "Kapalı Adıyla Kayıtlı Cihaza Bağlantı Sağlanamadı.\n", ""},
        {{"clock", "Yok"}, 2, "", "Yok Adıyla Kayıtlı Cihaz Bulunamadı."},
        {{"clock"}, 2, "", "clock bir cihaz adı bekliyor."},
        {{"info", "Kapalı", "--set"}, 2, "", "info bir cihaz adı bekliyor."},
        {{"clock", "Kapalı", "--sil"}, 2, "", "Bilinmeyen seçenek: --sil"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Result r = cli(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, QString::fromUtf8(c.out));
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.err))) << r.err.toStdString();
    }
    EXPECT_FALSE(sent(*locked, 270)) << "nothing runs on a terminal that would not be disabled";
    EXPECT_TRUE(refusing->snapshot().state.enabled);
}

// Gives each counter that is not zero a different value, so that two swapped lines would show up
// in the exact comparison.
TEST_F(Cli, InfoPrintsIdentityAndTheCountersWithTheirMeanings)
{
    sim::State s = withRecords(1, 4);
    // One of the four records counts as already read, which leaves 4 - 1 = 3 for the last counter.
    s.generalReadMark = 1;
    s.superLog.push_back({0, 1, 2, 3});
    // Letters outside ASCII check that the serial number survives the link and the program's
    // output encoding.
    s.serialNumber = QStringLiteral("SN-İŞ-7");
    s.productCode = QStringLiteral("TALVOR-SIM");
    auto terminal = startTerminal(s);
    ASSERT_EQ(addNetwork("Giriş", 1, terminal->port(), tmp.filePath("a.txt")).status, 0);
    const Result r = cli({"info", "Giriş"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "Seri Numarası\tSN-İŞ-7\n"
                     "Ürün Kodu\tTALVOR-SIM\n"
                     "Durum 1\tKayıtlı kullanıcı\t0\n"
                     "Durum 2\tParmak izi\t0\n"
                     "Durum 3\tParola\t0\n"
                     "Durum 4\tKart\t0\n"
                     "Durum 5\tGiriş-çıkış kaydı\t4\n"
                     "Durum 6\tYönetim kaydı\t1\n"
                     "Durum 7\tAktarılmamış giriş-çıkış kaydı\t3\n");
}

// Lists 50 generated users with three enrollments each and checks lines at the start, around the
// changed user and at the end.
TEST_F(Cli, UsersListsEveryEnrollmentOfTheTerminal)
{
    shortTimeouts();
    sim::State state = withRecords(3, 0);
    sim::generateUsers(state, 50);
    // Users are looked up by enroll number, so this is user 2, not the third one. The two values
    // set here are expected further down as privilege 2 and as 2 in the Etkin column.
    state.users.at(2).privilege = 2;
    state.users.at(2).enabled = 1;
    // Names are a list addressed by position, unlike the users. This makes sure that entry 1
    // belongs to user 2 before it is renamed.
    ASSERT_EQ(state.names.at(1).enrollNumber, 2u);
    state.names[1].name = QStringLiteral("ŞÜKRÜ");
    const QString first = state.names.at(0).name, last = state.names.at(49).name;
    auto t = startTerminal(state);
    ASSERT_EQ(addNetwork("Kapı", 3, t->port(), tmp.filePath("a.txt")).status, 0);
    Result r = cli({"users", "Kapı"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    // 50 users times 3 enrollments plus the header line. It must hold before the fixed positions
    // below are used.
    ASSERT_EQ(lines.size(), 151);
    EXPECT_EQ(lines[0], "Kart No\tYedek No\tYetki\tEtkin\tİsim");
    // One user takes one line for each enrollment, with backup numbers 0, 10 and 11, and the name
    // is repeated on each of them.
    EXPECT_EQ(lines[1], "1\t0\t3\t1\t" + first);
    EXPECT_EQ(lines[2], "1\t10\t3\t1\t" + first);
    EXPECT_EQ(lines[3], "1\t11\t3\t1\t" + first);
    EXPECT_EQ(lines[4], "2\t0\t2\t2\tŞÜKRÜ");
    EXPECT_EQ(lines[5], "2\t10\t2\t2\tŞÜKRÜ");
    EXPECT_EQ(lines[150], "50\t11\t0\t1\t" + last);
    EXPECT_FALSE(sent(*t, 267)) << "reading leaves the terminal enabled";

    // No enrollments: the header alone.
    auto empty = startTerminal(withRecords(1, 0));
    ASSERT_EQ(addNetwork("Boş", 1, empty->port(), tmp.filePath("b.txt")).status, 0);
    r = cli({"users", "Boş"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Kart No\tYedek No\tYetki\tEtkin\tİsim\n");
}

// Distinguishes a list that could not be read, which prints nothing, from a list that is complete
// except for the names, which is printed. Both end with 1.
TEST_F(Cli, UsersExitsAsTestDoes)
{
    shortTimeouts();
    ASSERT_EQ(addNetwork("Kapalı", 1, deadPort(), tmp.filePath("a.txt")).status, 0);
    Result r = cli({"users", "Kapalı"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_EQ(r.err, "talvor-cli: Kapalı: Bağlantı Kurulamadı\n");

    // A list the terminal hands out in pieces VORDEK cannot follow: no partial list.
    sim::State state = withRecords(1, 0);
    sim::generateUsers(state, 200);
    auto t = startTerminal(state, {}, 300);
    ASSERT_EQ(addNetwork("Parçalı", 1, t->port(), tmp.filePath("b.txt")).status, 0);
    r = cli({"users", "Parçalı"});
    EXPECT_EQ(r.status, 1);
    // Standard output must be empty, without even the header, so that a script cannot take a
    // failed read for a terminal without users.
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_EQ(r.err, "talvor-cli: Parçalı: kayıt listesi okunamadı (hata 5: Hafıza Taştı)\n");

    // Names the terminal will not give: the list is printed, the gap is said, exit 1.
    sim::State named = withRecords(1, 0);
    sim::generateUsers(named, 3);
    // Refusing 282 blocks the names while the enrollments can still be read.
    auto silent = startTerminal(named, {fault("refuse:282")});
    ASSERT_EQ(addNetwork("İsimsiz", 1, silent->port(), tmp.filePath("c.txt")).status, 0);
    r = cli({"users", "İsimsiz"});
    EXPECT_EQ(r.status, 1);
    // The header and 3 users times 3 enrollments.
    EXPECT_EQ(r.out.count('\n'), 10) << r.out.toStdString();
    EXPECT_EQ(r.err, "talvor-cli: İsimsiz: 3 kullanıcının ismi okunamadı, isim sütunu boş bırakıldı (hata 5: Hafıza "
                     "Taştı)\n");

    r = cli({"users", "Yok"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.contains("Yok Adıyla Kayıtlı Cihaz Bulunamadı."));
    r = cli({"users"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.count('\n'), 1);
}

// A second transfer on the same data directory refuses at once while the first runs: the
// records are written once, and the terminal hears only the first.
TEST_F(Cli, OneTransferAtATimePerDataDirectory)
{
    shortTimeouts();
    auto slow = startTerminal(withRecords(1, 3), {fault("delay:150")});
    ASSERT_EQ(addNetwork("Yavaş", 1, slow->port(), tmp.filePath("a.txt")).status, 0);

    // startCli returns while the program is still running, which lets the test act in the middle
    // of the transfer.
    const std::unique_ptr<QProcess> first = startCli({"transfer", "--clear"});
    // Polls for up to 1000 times 5 ms until the terminal has heard a command. Starting the second
    // program earlier could let it get in before the first, and the two would change roles.
    for (int i = 0; i < 1000 && commands(*slow).empty(); ++i)
        QThread::msleep(5);
    ASSERT_FALSE(commands(*slow).empty()) << "the first transfer is under way";
    const Result second = cli({"transfer", "--clear"});
    EXPECT_EQ(second.status, 2);
    EXPECT_EQ(second.err, "talvor-cli: Bu veri dizininde başka bir aktarım sürüyor (" + dataDir
                              + "); o bitince yeniden deneyin.\n");
    EXPECT_TRUE(second.out.isEmpty());
    EXPECT_EQ(first->state(), QProcess::Running) << "refused at once, not after waiting";

    const Result one = finish(*first);
    EXPECT_EQ(one.status, 0) << one.err.toStdString();
    EXPECT_EQ(readFile(tmp.filePath("a.txt")).count("\r\n"), 3);
    EXPECT_EQ(readFile(backup()).count("\r\n"), 3);
    // The complete sequence of one clearing transfer: disable (267), read the log (263), clear
    // (280), enable (268). A command from the refused run would show up as an extra entry.
    EXPECT_EQ(commands(*slow), (std::vector<int32_t>{267, 263, 280, 268}));
    // Free again once the first has ended.
    EXPECT_EQ(cli({"transfer", "--clear"}).status, 0);
}

// A file that reaches its size limit mid-line makes the terminal's whole step come out of
// both files again: no cut line for the next run to glue onto, nothing in one file only,
// nothing taken into the ledger and nothing cleared, so the next run takes it all.
TEST_F(Cli, ALineThatDoesNotFitLeavesNoTraceInEitherFile)
{
    shortTimeouts();
    // 1048576 bytes for any single file the child writes. It is static and constexpr so that the
    // lambda below can use it without a capture.
    static constexpr rlim_t limit = 1 << 20;
    // 100 bytes free: two 40-byte lines and part of a third.
    const QByteArray earlier = QByteArray(limit - 100 - 2, 'x') + "\r\n";
    // Applied in the child process, so the test itself stays unlimited. Going over the limit
    // normally ends a process through SIGXFSZ; with the signal ignored, a disposition that
    // survives the start of the new program, the write fails with an error that the program can
    // handle.
    childSetup = [] {
        const rlimit rl{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &rl);
        ::signal(SIGXFSZ, SIG_IGN);
    };
    // Runs once with each of the two files full, because undoing the step must work whichever of
    // them fails.
    for (const bool backupFull : {false, true}) {
        SCOPED_TRACE(backupFull ? "backup file full" : "terminal's file full");
        dataDir = tmp.filePath(backupFull ? "data-b" : "data-t");
        const QString log = tmp.filePath(backupFull ? "b.txt" : "t.txt");
        auto t = startTerminal(withRecords(1, 5));
        // Adding the terminal first also creates the new data directory, in which the backup file
        // is then prepared by hand.
        ASSERT_EQ(addNetwork("Sınırlı", 1, t->port(), log).status, 0);
        QFile full(backupFull ? backup() : log);
        ASSERT_TRUE(full.open(QIODevice::WriteOnly));
        ASSERT_EQ(full.write(earlier), earlier.size());
        full.close();

        const Result r = cli({"transfer", "--clear"});
        EXPECT_EQ(r.status, 2) << r.err.toStdString();
        EXPECT_EQ(r.out, "Sınırlı\tBağlantı Kuruldu.Dosyaya Yazılamadı\n");
        // Compared after the earlier content, which is too long to print.
        for (const auto &[path, before] : {std::pair{log, !backupFull}, std::pair{backup(), backupFull}}) {
            const QByteArray bytes = readFile(path);
            EXPECT_EQ(bytes.size(), before ? earlier.size() : 0) << path.toStdString();
            EXPECT_TRUE(!before || bytes == earlier) << path.toStdString();
        }
        EXPECT_FALSE(sent(*t, 280));
        EXPECT_EQ(t->snapshot().state.generalLog.size(), 5u);
        {
            auto db = database();
            QSqlQuery q(db->connection());
            // HAREKET is the ledger of records already taken. A row left in it would make a later
            // --only-new run skip a record that is in neither file.
            ASSERT_TRUE(q.exec("SELECT COUNT(*) FROM HAREKET") && q.next());
            EXPECT_EQ(q.value(0).toInt(), 0);
        }
    }
}

// Asked to clear, a terminal whose clear was refused or whose link was lost after its last
// record exits 1 with a line saying its records stay on it.
TEST_F(Cli, ATerminalThatWasNotClearedExitsOne)
{
    shortTimeouts();
    // Three ways to miss the clear after a successful read: it is refused, the link drops so that
    // its outcome is unknown, or the terminal would not be disabled for the read. Each needs its
    // own reason, since the user has to act differently.
    const struct {
        const char *fault;
        const char *reason;
    } cases[] = {
        {"refuse:280", "cihaz silme isteğini reddetti (hata -5)"},
        {"drop-after:5", "(hata 3: Okuma Başarısız); kayıtların cihazdan silinip silinmediği bilinmiyor"},
        {"refuse:267", "cihaz okuma süresince kayda kapatılmayı reddetti"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fault);
        // A fresh database for each case, named after the fault, with the colon replaced for use
        // in a path.
        dataDir = tmp.filePath(QString::fromLatin1(c.fault).replace(':', '-'));
        auto t = startTerminal(withRecords(1, 3), {fault(c.fault)});
        ASSERT_EQ(addNetwork("A", 1, t->port(), tmp.filePath("a.txt")).status, 0);
        const Result r = cli({"transfer", "--clear"});
        EXPECT_EQ(r.status, 1);
        // The records did reach the files, so the count stays 3; the status 1 stands for the
        // clearing that was asked for and did not happen.
        EXPECT_EQ(r.out, "A\tBağlantı Kuruldu.3 Adet Veri Aktarıldı (Cihazdan Silinemedi)\n");
        EXPECT_TRUE(r.err.startsWith("talvor-cli: A: 3 kayıt dosyalara yazıldı ama cihazdan silinemedi: "))
            << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.reason))) << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        EXPECT_EQ(t->snapshot().state.generalLog.size(), 3u);
    }
}

// "Veri Yok" and "Bağlantı Kurulamadı" come with the reason on standard error.
TEST_F(Cli, FailuresSayWhyOnStandardError)
{
    shortTimeouts();
    // This simulated terminal expects the password 4321, while the row is stored without one.
    auto refusing = startTerminal(withRecords(1, 3, 4321));
    // One record above the 300000 that a transfer accepts, so the announced total alone must lead
    // to the refusal.
    auto tooMany = startTerminal(withRecords(1, 3), {fault("announce-total:300001")});
    // Kept in a variable because the expected message below contains the port.
    const uint16_t dead = deadPort();
    ASSERT_EQ(addNetwork("Parolası Yanlış", 1, refusing->port(), tmp.filePath("p.txt")).status, 0);
    ASSERT_EQ(addNetwork("Çok Kayıtlı", 1, tooMany->port(), tmp.filePath("c.txt")).status, 0);
    ASSERT_EQ(addNetwork("Kapalı", 1, dead, tmp.filePath("k.txt")).status, 0);
    // The terminal answers to number 1 but is stored as 7, so from the program's side it simply
    // stays silent.
    auto numberOne = startTerminal(withRecords(1, 3));
    ASSERT_EQ(addNetwork("Başka Numaralı", 7, numberOne->port(), tmp.filePath("n.txt")).status, 0);

    Result r = cli({"transfer", "--keep"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Parolası Yanlış\tBağlantı Kuruldu.Veri Yok\nÇok Kayıtlı\tBağlantı Kuruldu.Veri Yok\n"
                     "Kapalı\tBağlantı Kurulamadı\nBaşka Numaralı\tBağlantı Kuruldu.Veri Yok\n");
    // Compared whole, so the test also fixes that there is one line for each terminal and that
    // they follow the stored order.
    EXPECT_EQ(r.err, QStringLiteral("talvor-cli: Parolası Yanlış: kayıtlar alınamadı: cihaz kayıt okuma isteğini "
                                    "reddetti; iletişim parolası yanlış olabilir (hata 5: Hafıza Taştı)\n"
                                    "talvor-cli: Çok Kayıtlı: kayıtlar alınamadı: cihaz 300001 kayıt bildirdi; bir "
                                    "aktarım en çok 300000 kayıt alabilir, hiçbiri aktarılmadı\n"
                                    "talvor-cli: Kapalı: bağlantı kurulamadı: 127.0.0.1:%1 adresine bağlanılamadı "
                                    "(bağlantı reddedildi: o adreste bu portu dinleyen yok)\n"
                                    "talvor-cli: Başka Numaralı: kayıtlar alınamadı: cihaz yanıt vermedi; kayıtlı "
                                    "cihaz numarası (7) cihazınkiyle aynı mı, kontrol ediniz (hata 3: Okuma "
                                    "Başarısız)\n")
                         .arg(dead));

    // A new key file: the stored passwords can no longer be read.
    ASSERT_TRUE(QFile::remove(keyPath()));
    r = cli({"transfer", "--keep"});
    EXPECT_EQ(r.status, 1);
    // None of the four terminals was given a password, yet all four fail. A missing password is
    // stored encoded like any other, so it needs the key as well.
    EXPECT_EQ(r.err.count("bağlantı kurulamadı: kayıtlı iletişim parolası çözülemedi (anahtar dosyası değişmiş"), 4)
        << r.err.toStdString();
    // Both commands stem from the first run. The password is decoded before connecting, so the
    // second run fails without reaching the terminal.
    EXPECT_TRUE(commands(*refusing).size() == 2) << "the second run opened no link";
}

// --- backup-users, restore-users ------------------------------------------------------

namespace {

// The state a terminal saves, written and read back as its state file.
sim::State savedState(const sim::Simulator &terminal, const QString &path)
{
    // Going through the file makes later comparisons cover what a terminal would keep over a
    // restart, not just its state in memory. If the text cannot be parsed, a failure is recorded
    // and the caller still gets a state object back.
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(sim::stateToJson(terminal.snapshot().state));
    f.close();
    sim::State s;
    QString error;
    EXPECT_TRUE(sim::stateFromJson(readFile(path), s, error)) << path.toStdString() << ": " << error.toStdString();
    return s;
}

std::map<uint32_t, QString> namesOf(const sim::State &s)
{
    // Keyed by enroll number, so that two terminals compare equal even when they keep their names
    // in a different order. The drawn bitmaps are left out and checked separately.
    std::map<uint32_t, QString> names;
    for (const sim::NameRecord &n : s.names)
        names[n.enrollNumber] = n.name;
    return names;
}

// Qt's own remark about the session's runtime directory is not ours.
QStringList errLines(const QString &err)
{
    QStringList lines;
    for (const QString &l : err.split('\n', Qt::SkipEmptyParts))
        if (!l.startsWith("QStandardPaths: "))
            lines.append(l);
    return lines;
}

// A template's header as the terminal keeps it: privilege, backup and enroll number.
void setHeader(sim::Fingerprint &f, uint32_t enroll, uint8_t backup, uint8_t privilege)
{
    // Unsigned access, so that values above 127 are stored as plain bytes.
    auto *p = reinterpret_cast<uint8_t *>(f.bytes.data());
    // The header starts at byte 45 in a short template and at byte 1 in a full one. The buffer
    // must reach at least six bytes beyond that point.
    const std::size_t at = f.shortFormat ? 45 : 1;
    p[at] = privilege;
    p[at + 2] = backup;
    // Writes the enroll number with its lowest byte first: 258 becomes 2, 1, 0, 0.
    for (std::size_t k = 0; k < 4; ++k)
        p[at + 3 + k] = uint8_t(enroll >> (8 * k));
}

// Generated users whose template has the given format, one with a second template, one
// with a template alone, named in Turkish.
sim::State generatedUsers(bool shortFormat)
{
    sim::State s = withRecords(1, 0);
    s.enrollWriteFormat = shortFormat ? sim::kWriteShort : sim::kWriteFull;
    sim::generateUsers(s, 600);
    // Reaches the i-th user in map order, which is the order of the enroll numbers. It returns a
    // reference, so changes go straight into the state.
    auto user = [&s](int i) -> std::pair<const uint32_t, sim::User> & { return *std::next(s.users.begin(), i); };
    auto &[first, withTwo] = user(0);
    // The copy still carries the header of finger 0. The next line rewrites it for backup number
    // 3, since the header has to agree with the place where the template is kept.
    withTwo.fingerprints[3] = withTwo.fingerprints[0];
    setHeader(*withTwo.fingerprints[3], first, 3, withTwo.privilege);
    // Without password and card this user has just a template, so its privilege cannot be carried
    // by any other enrollment.
    user(1).second.password.reset();
    user(1).second.card.reset();
    const auto rename = [&s](uint32_t enroll, const QString &name) {
        for (sim::NameRecord &n : s.names)
            if (n.enrollNumber == enroll)
                n.name = name;
    };
    rename(user(0).first, QStringLiteral("ŞÜKRÜ ÇAĞLAYAN"));
    rename(user(1).first, QStringLiteral("İPEK IŞIK"));
    rename(user(5).first, QStringLiteral("ALI"));
    return s;
}

} // namespace

// Copies users from one simulated terminal through a file to an empty one and compares the saved
// states of both. It does this for each template format, as the format decides the file's header
// and where fields lie in a template.
TEST_F(Cli, BackupAndRestoreCopyEveryEnrollmentAndNameToAnEmptyTerminal)
{
    shortTimeouts();
    for (const bool shortFormat : {false, true}) {
        SCOPED_TRACE(shortFormat ? "short templates" : "full templates");
        const QString tag = shortFormat ? "short" : "full";
        const sim::State source = generatedUsers(shortFormat);
        auto a = startTerminal(source);
        // The target has number 2 while the source has 1, so the file must not tie the users to
        // the terminal they came from.
        sim::State empty = withRecords(2, 0);
        // Both terminals must take the same format; otherwise the target would refuse the
        // templates, as the test on refusals shows.
        empty.enrollWriteFormat = source.enrollWriteFormat;
        auto b = startTerminal(empty);
        // The tag keeps the names apart between the two rounds. They share a database and the
        // first terminal of a name is used, so a repeated name would lead back to the first
        // round's terminal.
        ASSERT_EQ(addNetwork("Eski " + tag, 1, a->port(), tmp.filePath("a.txt")).status, 0);
        ASSERT_EQ(addNetwork("Yeni " + tag, 2, b->port(), tmp.filePath("b.txt")).status, 0);

        const QString file = tmp.filePath("kayitlar-" + tag + ".dat");
        Result r = cli({"backup-users", "Eski " + tag, file});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        const std::size_t enrollments = sim::enrollmentCount(source);
        EXPECT_EQ(
            r.out,
            QStringLiteral("%1 kayıt ve %2 isim yedeklendi: %3\n").arg(enrollments).arg(source.names.size()).arg(file));
        EXPECT_EQ(errLines(r.err), QStringList{});
        // The file's opening text tells which template format it holds.
        EXPECT_TRUE(readFile(file).startsWith(shortFormat ? "XaltaEnrollData" : "DrevoEnrollData"));
        EXPECT_FALSE(sent(*a, 267)) << "a backup only reads";

        r = cli({"restore-users", "Yeni " + tag, file});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, QStringLiteral("%1 kayıt yazıldı, 0 kayıt reddedildi; %2 isim yazıldı, 0 isim reddedildi.\n")
                             .arg(enrollments)
                             .arg(source.names.size()));
        EXPECT_EQ(errLines(r.err), QStringList{});
        // Disabled first and enabled last, as the personnel send does.
        const std::vector<int32_t> codes = commands(*b);
        ASSERT_FALSE(codes.empty());
        EXPECT_EQ(codes.front(), 267);
        EXPECT_EQ(codes.back(), 268);

        // Taken from the source terminal after the backup, not from the prepared state, so both
        // sides have passed through the same saving and loading.
        const sim::State before = savedState(*a, tmp.filePath("a-" + tag + ".json"));
        const sim::State after = savedState(*b, tmp.filePath("b-" + tag + ".json"));
        EXPECT_EQ(before.users.size(), source.users.size());
        EXPECT_TRUE(after.users == before.users) << "templates, passwords, cards and privileges";
        EXPECT_EQ(namesOf(after), namesOf(before));
        // An all-zero bitmap would be a name that was sent but never drawn, which comparing the
        // text alone would not reveal.
        for (const sim::NameRecord &n : after.names)
            EXPECT_NE(n.bitmap, QByteArray(192, '\0')) << "drawn, Turkish letters too: " << n.name.toStdString();
    }
}

// The terminal keeps the header a template was enrolled with; a privilege changed since
// must not come back as the old one, also for a user with templates alone.
TEST_F(Cli, APrivilegeChangedAfterEnrollmentComesBackAsItIsNow)
{
    shortTimeouts();
    for (const bool shortFormat : {false, true}) {
        SCOPED_TRACE(shortFormat ? "short templates" : "full templates");
        sim::State source = generatedUsers(shortFormat);
        sim::User &demoted = std::next(source.users.begin(), 1)->second; // templates only
        ASSERT_FALSE(demoted.password || demoted.card);
        demoted.privilege = 0;
        // Makes the template disagree with the user: the header still says privilege 3, while the
        // user now has 0. A backup that trusted the header would restore 3.
        setHeader(*demoted.fingerprints[0], std::next(source.users.begin(), 1)->first, 0, 3);
        auto a = startTerminal(source);
        sim::State empty = withRecords(1, 0);
        empty.enrollWriteFormat = source.enrollWriteFormat;
        auto b = startTerminal(empty);
        const QString tag = shortFormat ? "k" : "t";
        ASSERT_EQ(addNetwork("A" + tag, 1, a->port(), tmp.filePath("a.txt")).status, 0);
        ASSERT_EQ(addNetwork("B" + tag, 1, b->port(), tmp.filePath("b.txt")).status, 0);
        const QString file = tmp.filePath(tag + ".dat");
        ASSERT_EQ(cli({"backup-users", "A" + tag, file}).status, 0);
        ASSERT_EQ(cli({"restore-users", "B" + tag, file}).status, 0);
        // The snapshot is kept in a variable because the iterator found below points into it;
        // searching a temporary would leave the iterator dangling.
        const sim::Snapshot after = b->snapshot();
        const auto restored = after.state.users.find(std::next(source.users.begin(), 1)->first);
        ASSERT_NE(restored, after.state.users.end());
        EXPECT_EQ(restored->second.privilege, 0);
        ASSERT_TRUE(restored->second.fingerprints[0].has_value());
        // The privilege is the first byte of the header, at the same offsets that setHeader uses.
        // The restored template itself must be corrected, not just the user's entry.
        EXPECT_EQ(uint8_t(restored->second.fingerprints[0]->bytes[shortFormat ? 45 : 1]), 0) << "the header says so";
    }
}

// Restores short templates to a terminal that refuses them, to show that a refusal of some
// enrollments does not stop the rest.
TEST_F(Cli, RestoreCountsWhatTheTerminalRefusedAndExitsOne)
{
    shortTimeouts();
    // A terminal of short templates; the new terminal takes the full format only.
    sim::State source = withRecords(1, 0);
    source.enrollWriteFormat = sim::kWriteShort;
    sim::generateUsers(source, 3);
    auto a = startTerminal(source);
    auto b = startTerminal(withRecords(1, 0));
    ASSERT_EQ(addNetwork("A", 1, a->port(), tmp.filePath("a.txt")).status, 0);
    ASSERT_EQ(addNetwork("B", 1, b->port(), tmp.filePath("b.txt")).status, 0);
    const QString file = tmp.filePath("k.dat");
    ASSERT_EQ(cli({"backup-users", "A", file}).status, 0);

    const Result r = cli({"restore-users", "B", file});
    EXPECT_EQ(r.status, 1);
    // Three users have 9 enrollments in all: the 3 templates are refused and the 6 others are
    // written.
    EXPECT_EQ(r.out, "6 kayıt yazıldı, 3 kayıt reddedildi; 3 isim yazıldı, 0 isim reddedildi.\n");
    // The terminal's refusal of the format, not the code's text.
    const QString why = QStringLiteral(" yazılamadı (cihaz yalnızca tam biçimli parmak izi şablonu alıyor, bu şablon "
                                       "kısa biçimli)");
    EXPECT_EQ(errLines(r.err),
              (QStringList{"talvor-cli: Kart No 1, Yedek No 0" + why, "talvor-cli: Kart No 2, Yedek No 0" + why,
                           "talvor-cli: Kart No 3, Yedek No 0" + why}));
    EXPECT_EQ(commands(*b).back(), 268) << "enabled again";
    // A user whose template was refused still exists through the remaining enrollments.
    EXPECT_EQ(b->snapshot().state.users.size(), 3u);
}

// Uses 3001 users, one template above the limit. The refusal must come after reading the list and
// before anything is written, so that no incomplete file can be mistaken for a full backup.
TEST_F(Cli, AFileHoldsThreeThousandTemplatesAndABackupOfMoreWritesNone)
{
    shortTimeouts();
    sim::State source = withRecords(1, 0);
    sim::generateUsers(source, 3001);
    auto a = startTerminal(source);
    ASSERT_EQ(addNetwork("Büyük", 1, a->port(), tmp.filePath("a.txt")).status, 0);
    const QString file = tmp.filePath("k.dat");
    const Result r = cli({"backup-users", "Büyük", file});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_EQ(errLines(r.err), QStringList{"talvor-cli: Büyük: cihazda 3001 parmak izi kaydı var; bir kayıt dosyası "
                                           "en çok 3000 parmak izi alır. Dosya yazılmadı."});
    EXPECT_FALSE(QFileInfo::exists(file));
    const std::vector<int32_t> codes = commands(*a);
    // 274 is the request for the enrollment list, and no other command may have been sent.
    // Fetching thousands of templates first would be wasted time.
    EXPECT_TRUE(std::all_of(codes.begin(), codes.end(), [](int32_t c) { return c == 274; }))
        << "nothing read beyond the list";
}

// Goes through the refusals in the order in which the commands can notice them. A bad path, file
// or argument count is status 2, while a terminal that cannot be reached is 1.
TEST_F(Cli, BackupAndRestoreRefuseWhatTheyCannotUse)
{
    shortTimeouts();
    sim::State source = withRecords(1, 0);
    sim::generateUsers(source, 2);
    auto a = startTerminal(source);
    ASSERT_EQ(addNetwork("A", 1, a->port(), tmp.filePath("a.txt")).status, 0);
    ASSERT_EQ(addNetwork("Kapalı", 1, deadPort(), tmp.filePath("b.txt")).status, 0);
    const QString file = tmp.filePath("k.dat");

    Result r = cli({"backup-users", "Kapalı", file});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(errLines(r.err), QStringList{"talvor-cli: Kapalı: Bağlantı Kurulamadı"});
    EXPECT_FALSE(QFileInfo::exists(file));
    // The target directory does not exist, which has to be noticed before the terminal is asked,
    // not after a long read.
    r = cli({"backup-users", "A", tmp.filePath("yok/k.dat")});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(commands(*a).empty()) << "refused before the terminal was asked";

    // Makes the one valid file that the following steps restore from, cut short or pass along with
    // wrong arguments.
    ASSERT_EQ(cli({"backup-users", "A", file}).status, 0);
    r = cli({"restore-users", "Kapalı", file});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(errLines(r.err), QStringList{"talvor-cli: Kapalı: Bağlantı Kurulamadı"});

    // Files that are not enroll-data files: refused before any terminal is reached.
    QFile text(tmp.filePath("not.dat"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    // Begins with the right text but holds nothing usable after it, so checking the opening bytes
    // alone would accept it.
    text.write("DrevoEnrollData but not really");
    text.close();
    QByteArray cut = readFile(file);
    // A single missing byte at the end must be enough for the file to be refused, or users would
    // be lost without notice.
    cut.chop(1);
    QFile truncated(tmp.filePath("cut.dat"));
    ASSERT_TRUE(truncated.open(QIODevice::WriteOnly));
    truncated.write(cut);
    truncated.close();
    // The terminal has already served the good backup, so the later check compares with this count
    // instead of expecting no commands.
    const std::size_t before = commands(*a).size();
    for (const QString &bad : {tmp.filePath("not.dat"), tmp.filePath("cut.dat")}) {
        r = cli({"restore-users", "A", bad});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(errLines(r.err), QStringList{"talvor-cli: " + bad + ": bir kayıt dosyası değil ya da bozuk."});
    }
    r = cli({"restore-users", "A", tmp.filePath("missing.dat")});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(errLines(r.err),
              QStringList{"talvor-cli: " + tmp.filePath("missing.dat") + ": dosya açılamadı: dosya ya da dizin yok"});
    // Only a regular file is opened, and never so that it waits: a FIFO without a writer
    // would hang the command.
    const QString fifo = tmp.filePath("fifo.dat");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString &notAFile : {fifo, tmp.path()}) {
        r = cli({"restore-users", "A", notAFile});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(errLines(r.err),
                  QStringList{"talvor-cli: " + notAFile
                              + ": dosya açılamadı: normal bir dosya değil (dizin, FIFO ya da aygıt)."});
    }
    // Every restore since the count was taken named terminal A, so an unchanged number shows that
    // each file was judged before connecting.
    EXPECT_EQ(commands(*a).size(), before);

    for (const QStringList &args : {QStringList{"backup-users", "A"}, QStringList{"restore-users"},
                                    QStringList{"restore-users", "A", file, "fazla"}}) {
        r = cli(args);
        EXPECT_EQ(r.status, 2) << args.join(' ').toStdString();
        EXPECT_EQ(errLines(r.err).size(), 1) << r.err.toStdString();
    }
    r = cli({"restore-users", "Yok", file});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.contains("Yok Adıyla Kayıtlı Cihaz Bulunamadı."));
    r = cli({"--help"});
    EXPECT_TRUE(r.out.contains("talvor-cli [--data-dir DİZİN] backup-users AD DOSYA"));
    EXPECT_TRUE(r.out.contains("talvor-cli [--data-dir DİZİN] restore-users AD DOSYA"));
}

TEST_F(Cli, BackupAndRestoreDrawTheProgressBarOnATerminal)
{
    shortTimeouts();
    sim::State source = withRecords(1, 0);
    sim::generateUsers(source, 2);
    auto a = startTerminal(source);
    auto b = startTerminal(withRecords(1, 0));
    ASSERT_EQ(addNetwork("A", 1, a->port(), tmp.filePath("a.txt")).status, 0);
    ASSERT_EQ(addNetwork("B", 1, b->port(), tmp.filePath("b.txt")).status, 0);
    const QString file = tmp.filePath("k.dat");

    // Runs one command with a pseudo-terminal as its standard error and appends what was drawn to
    // bar. It uses EXPECT throughout, because the ASSERT macros return without a value and cannot
    // be used in a function that returns a result.
    const auto onTerminal = [this](const QStringList &args, QByteArray &bar) {
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master, 0);
        EXPECT_EQ(::grantpt(master), 0);
        EXPECT_EQ(::unlockpt(master), 0);
        const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
        const Result r = cli(args, {}, slave);
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        char buffer[4096];
        // Drains the terminal until the non-blocking read finds no more. The slave must stay open
        // until then, or the output could be lost once the program has closed its side.
        for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
            bar.append(buffer, n);
        ::close(slave);
        ::close(master);
        return r;
    };
    QByteArray bar;
    EXPECT_EQ(onTerminal({"backup-users", "A", file}, bar).status, 0);
    // Two users with three enrollments each make six steps; names are not counted as steps of
    // their own.
    EXPECT_TRUE(bar.contains("[1/1] A [##############################] 6/6")) << bar.toStdString();
    EXPECT_TRUE(bar.endsWith("\r\033[K")) << bar.toStdString();
    // The lambda appends, so the first command's bar would otherwise satisfy the checks on the
    // second.
    bar.clear();
    EXPECT_EQ(onTerminal({"restore-users", "B", file}, bar).status, 0);
    EXPECT_TRUE(bar.contains("[1/1] B [##############################] 6/6")) << bar.toStdString();
    EXPECT_TRUE(bar.endsWith("\r\033[K")) << bar.toStdString();
}

// --- a clearing transfer stopped anywhere -------------------------------------------------

namespace {

// Every line whole and well formed, none twice (the records of one log differ), and the
// ledger's rows the same lines in the same order.
void expectExactlyOnce(const QByteArray &file, const QByteArray &backup, talvor::Database &db)
{
    EXPECT_EQ(file, backup);
    // Splitting after each newline leaves an empty last piece exactly when the text ends with a
    // newline; anything else there is a line that was cut off.
    const QList<QByteArray> lines = file.split('\n');
    EXPECT_TRUE(lines.last().isEmpty()) << "a partial line at the end";
    QSet<QByteArray> seen;
    // The carriage return is part of the pattern, as splitting at the newline leaves it on the
    // line. Terminal and card numbers have minimum widths, so larger ones pass too.
    static const QRegularExpression shape(
        QStringLiteral("^CN\\d{2,} ,K\\d{5,} Y\\d+ A\\d\\d G\\d\\d S\\d\\d D\\d\\d IO\\d+\r$"));
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        EXPECT_TRUE(shape.match(QString::fromLatin1(lines[i])).hasMatch()) << lines[i].toStdString();
        EXPECT_FALSE(seen.contains(lines[i])) << "twice: " << lines[i].toStdString();
        seen.insert(lines[i]);
    }
    QSqlQuery q(db.connection());
    // Ordered by ID, the rows come back as they were inserted, so a change of order between ledger
    // and file shows as well as a missing row.
    ASSERT_TRUE(q.exec("SELECT CIHAZNO, KRTNO, DOGRULAMA, YIL, AY, GUN, SAAT, DAKIKA FROM HAREKET ORDER BY ID"));
    QByteArray ledger;
    while (q.next()) {
        // Uses the same formatter for the ledger rows, so that rows and file lines can be compared
        // byte for byte.
        ledger += talvor::logLine({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(), q.value(3).toInt(),
                                   q.value(4).toInt(), q.value(5).toInt(), q.value(6).toInt(), q.value(7).toInt()});
    }
    EXPECT_EQ(ledger, file);
}

} // namespace

// A clearing transfer ended at once (as by kill -9 or a power cut) at each of its steps, and
// run again: every record exactly once in the terminal's file, the backup and the ledger,
// no partial line, none lost, the terminal cleared. A second stop while the rerun completes
// the step is completed by the run after.
TEST_F(Cli, AClearingTransferStoppedAtAnyStepAndRunAgainWritesEachRecordOnce)
{
    shortTimeouts();
    // The names are points at which the program ends itself when the environment variable asks for
    // it; a number after a colon picks the line. The last row also interrupts the repair that the
    // rerun performs.
    const struct {
        const char *crash;
        const char *secondCrash; // in the rerun, before the one that ends normally
    } cases[] = {
        {"read", nullptr},          {"taken", nullptr},
        {"half-line:0", nullptr},   {"half-line:3", nullptr},
        {"backup-line:2", nullptr}, {"appended", nullptr},
        {"synced", nullptr},        {"marked", nullptr},
        {"cleared", nullptr},       {"half-line:3", "recovering"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.crash) + (c.secondCrash ? std::string(" then ") + c.secondCrash : ""));
        // Each case gets its own directory, as leftovers from one stop would otherwise be repaired
        // during the next case.
        dataDir = tmp.filePath(QStringLiteral("data-%1-%2").arg(c.crash, c.secondCrash).replace(':', '-'));
        const QString log = dataDir + ".txt";
        auto t = startTerminal(withRecords(1, 6));
        ASSERT_EQ(addNetwork("A", 1, t->port(), log).status, 0);
        // Lines from an earlier month's work stay in front, untouched.
        const QByteArray earlier = talvor::logLine({1, 99, 1, 2024, 5, 31, 23, 59});
        {
            QFile f(log);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(earlier);
        }

        // The program inherits the variable from the test's environment, which is why it must be
        // removed before the runs that are meant to finish.
        qputenv("TALVOR_TEST_CRASH_AT", c.crash);
        Result r = cli({"transfer", "--clear"});
        // Status 86 shows that the run really ended at the chosen point. A name the program did
        // not reach would let the run finish with another status, and the test would prove
        // nothing.
        EXPECT_EQ(r.status, 86) << r.err.toStdString();
        if (c.secondCrash) {
            qputenv("TALVOR_TEST_CRASH_AT", c.secondCrash);
            r = cli({"transfer", "--clear"});
            EXPECT_EQ(r.status, 86) << r.err.toStdString();
        }
        qunsetenv("TALVOR_TEST_CRASH_AT");
        r = cli({"transfer", "--clear"});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        // Once more: nothing left to do, nothing appended.
        EXPECT_EQ(cli({"transfer", "--clear"}).status, 0);

        const QByteArray file = readFile(log);
        ASSERT_TRUE(file.startsWith(earlier));
        auto db = database();
        // The earlier line is cut off first, since it stands in the terminal's file but in neither
        // the backup nor the ledger.
        expectExactlyOnce(file.mid(earlier.size()), readFile(backup()), *db);
        QByteArray all;
        // Builds the expected lines from how the records are made: for i = 4 that is card 104,
        // code 4 % 3 + 1 = 2 and minute 4. The check above finds repeats and damage; this one also
        // finds losses.
        for (int32_t i = 0; i < 6; ++i)
            all += talvor::logLine({1, 100 + i, i % 3 + 1, 2024, 6, 7, 0, i});
        EXPECT_EQ(file.mid(earlier.size()), all);
        EXPECT_TRUE(t->snapshot().state.generalLog.empty());
    }
}

// kill -9 at random moments of clearing transfers, with new records on the terminal before
// each: once a run ends normally, every record the terminal ever held is once in the files
// and the ledger, none lost, none twice.
TEST_F(Cli, ClearingTransfersKilledAtRandomLoseAndRepeatNothing)
{
    shortTimeouts();
    const QString log = tmp.filePath("a.txt");
    sim::State state = withRecords(1, 0);
    uint32_t made = 0;
    QByteArray all;
    // Adds records to the terminal's state and the matching lines to the expected text. The
    // counter runs on across rounds and each record is a minute later than the one before, so no
    // two are alike: number 61 gets card 161, code 2 and the time 01:01.
    const auto addRecords = [&](uint32_t n) {
        for (uint32_t i = 0; i < n; ++i, ++made) {
            const uint32_t time = vordek::encodeTime(2024, 6, 7, 0, 0, 0) + made * 60;
            state.generalLog.push_back({time, 100 + made, made % 3 + 1});
            const vordek::TerminalTime tt = vordek::decodeTime(time);
            all += talvor::logLine(
                {1, int32_t(100 + made), int32_t(made % 3 + 1), tt.year, tt.month, tt.day, tt.hour, tt.minute});
        }
    };
    std::unique_ptr<sim::Simulator> t;
    const auto restart = [&] {
        // Takes over the old terminal's log before it is destroyed, so records that a killed run
        // had not cleared are still there next time.
        if (t)
            state = t->snapshot().state;
        t.reset();
        addRecords(1500);
        // Started afresh, as after a power cycle: a killed run may have left it switched off.
        state.enabled = true;
        t = startTerminal(state, {}, 100);
    };
    restart();
    ASSERT_EQ(addNetwork("A", 1, t->port(), log).status, 0);

    // A fixed seed repeats the same sequence of delays, though the step each kill hits still
    // depends on the machine's speed.
    std::srand(20240607);
    int killed = 0;
    for (int round = 0; round < 16; ++round) {
        const std::unique_ptr<QProcess> p = startCli({"transfer", "--clear"});
        // Between 0 and 149 ms, which spreads the kills from the program's start into its work.
        QThread::msleep(unsigned(std::rand() % 150));
        // A run that finished before the delay was over is left alone and not counted as killed.
        if (p->state() != QProcess::NotRunning) {
            ::kill(pid_t(p->processId()), SIGKILL);
            ++killed;
        }
        // Waits until the process is really gone, as it may still hold the database or the files
        // when the signal has just been sent.
        p->waitForFinished(30000);
        restart();
        auto db = database();
        talvor::CihazRecord row = db->allDevices()->first();
        // The restarted terminal listens on a new port, so the stored row has to follow it.
        // Updating the same row keeps its id.
        ASSERT_TRUE(db->updateDevice(row.id, networkFields("A", 1, t->port(), log)));
    }
    // Without a single kill the test would pass while checking nothing more than ordinary
    // transfers.
    EXPECT_GT(killed, 0);
    const Result last = cli({"transfer", "--clear"});
    EXPECT_EQ(last.status, 0) << last.err.toStdString();
    EXPECT_TRUE(t->snapshot().state.generalLog.empty());
    auto db = database();
    expectExactlyOnce(readFile(log), readFile(backup()), *db);
    // The expected text grew to 1500 records times 17 starts, 25500 lines. Equality with it proves
    // that nothing was lost, which the check for repeats alone cannot.
    EXPECT_EQ(readFile(log), all);
}

// --only-new appends only what the ledger had not taken, whatever the stored option says and
// after a plain run too; with --clear it also clears. A plain run keeps appending everything.
TEST_F(Cli, TransferOnlyNewAppendsWhatWasNotTakenBefore)
{
    shortTimeouts();
    auto t = startTerminal(withRecords(1, 3));
    const QString log = tmp.filePath("a.txt");
    ASSERT_EQ(addNetwork("A", 1, t->port(), log).status, 0);
    QByteArray three;
    for (int32_t i = 0; i < 3; ++i)
        three += talvor::logLine({1, 100 + i, i % 3 + 1, 2024, 6, 7, 0, i});

    Result r = cli({"transfer", "--only-new"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "A\tBağlantı Kuruldu.3 Adet Veri Aktarıldı\n");
    r = cli({"transfer", "--only-new", "--keep"});
    // The records are still on the terminal, but the ledger has them from the first run, so none
    // is appended.
    EXPECT_EQ(r.out, "A\tBağlantı Kuruldu.0 Adet Veri Aktarıldı\n");
    EXPECT_EQ(readFile(log), three);
    // Repeats the records in the files, and the next --only-new run must still recognise them as
    // taken.
    EXPECT_EQ(cli({"transfer"}).status, 0);
    EXPECT_EQ(readFile(log), three + three) << "a plain rerun appends them again";
    r = cli({"transfer", "--only-new", "--clear"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "A\tBağlantı Kuruldu.0 Adet Veri Aktarıldı\n");
    // The terminal is cleared although the run appended nothing: records the ledger already holds
    // may be deleted too.
    EXPECT_TRUE(t->snapshot().state.generalLog.empty());
    EXPECT_EQ(readFile(backup()), three + three);
    EXPECT_TRUE(cli({"--help"}).out.contains("transfer [--clear | --keep] [--only-new]"));
}
