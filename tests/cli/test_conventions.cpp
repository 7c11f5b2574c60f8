// What the three programs share with every other command-line program: --version, an
// unknown option named as such, talvor-cli's --json and -q, the journal's priority
// prefixes and Qt's own messages kept off standard error.
#include "../support/terminals.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace fixture;

namespace {

// Runs the three built programs as child processes and compares their exit status, standard output
// and standard error with expected text. run() starts a program in a prepared environment and
// returns an Outcome; the Conventions fixture wraps it in cli(), which adds a data directory and a
// configuration directory inside the test's own temporary directory. Tests that need a terminal
// start a simulated one, register its port with addNetwork() and then run the commands under test.
// Registrations carry over from one cli() call to the next because the calls share that data
// directory, so addNetwork() has to come first.
struct Outcome {
    int status = -1;
    QString out;
    QString err;
};

// The program with the environment changed as given (a value of nullptr unsets it) and,
// when stderrFd is given, its standard error there.
Outcome run(const QString &program, const QStringList &args, const QList<std::pair<QString, const char *>> &env = {},
            int stderrFd = -1, const QByteArray &input = {})
{
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    // Set before the caller's list is applied, so a case can still override or remove either value
    // through env.
    e.insert("QUORVIL_IO_TIMEOUT_MS", "700");
    e.insert("QUORVIL_CONNECT_TIMEOUT_MS", "700");
    for (const auto &[name, value] : env)
        if (value)
            e.insert(name, QString::fromUtf8(value));
        else
            e.remove(name);
    p.setProcessEnvironment(e);
    // The modifier runs in the child after QProcess has set up its pipes and before the program
    // starts, so the dup2 leaves the test process's own standard error alone. It replaces the pipe
    // on descriptor 2: with stderrFd given, Outcome::err stays empty and the caller reads the text
    // from the other end of that descriptor.
    p.setChildProcessModifier([stderrFd] {
        if (stderrFd >= 0)
            ::dup2(stderrFd, STDERR_FILENO);
    });
    p.start(program, args);
    EXPECT_TRUE(p.waitForStarted());
    p.write(input);
    // Closing the channel gives the child an end of file after the input. With empty input it sees
    // the end at once instead of waiting for more.
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(30000));
    // exitCode() means something only after a normal exit, so a crash is turned into -1, which
    // matches none of the statuses the tests expect.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

TEST(ProgramConventions, EachProgramPrintsItsVersionAndNamesAnUnknownOption)
{
    const struct {
        const char *program;
        const char *name;
    } programs[] = {{TALVOR_CLI, "talvor-cli"}, {TALVOR_SIM, "talvor-sim"}, {TALVOR_EXE, "talvor"}};
    for (const auto &p : programs) {
        SCOPED_TRACE(p.name);
        // No display is needed for it, nor a database.
        const Outcome r =
            run(QString::fromUtf8(p.program), {"--version"}, {{"DISPLAY", nullptr}, {"QT_QPA_PLATFORM", nullptr}});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, QStringLiteral("%1 %2\n").arg(p.name, TALVOR_VERSION));
        EXPECT_EQ(r.err, "");
    }

    // The second case puts a valid option with its value in front, so the unknown one must be
    // found later in the list; the third ends where a value is due. The texts are compared as
    // prefixes, so more output may follow them.
    const struct {
        QStringList args;
        const char *err;
    } simCases[] = {
        {{"--x"}, "talvor-sim: bilinmeyen seçenek: --x\n"},
        {{"--listen", "127.0.0.1:0", "--x"}, "talvor-sim: bilinmeyen seçenek: --x\n"},
        {{"--listen"}, "talvor-sim: eksik değer: --listen\n"},
    };
    for (const auto &c : simCases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Outcome r = run(QStringLiteral(TALVOR_SIM), c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.err.startsWith(QString::fromUtf8(c.err))) << r.err.toStdString();
    }
}

class Conventions : public testing::Test {
protected:
    // A fatal failure here keeps the test body from running without a usable directory.
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }

    Outcome cli(const QStringList &args, const QList<std::pair<QString, const char *>> &env = {}, int stderrFd = -1,
                const QByteArray &input = {})
    {
        // The fixture's entry goes first and run() applies the list in order, so a case that names
        // XDG_CONFIG_HOME itself wins. The pointer stays valid because config is a member that
        // outlives the call.
        QList<std::pair<QString, const char *>> all{{"XDG_CONFIG_HOME", config.constData()}};
        all += env;
        return run(QStringLiteral(TALVOR_CLI), QStringList{"--data-dir", tmp.filePath("data")} + args, all, stderrFd,
                   input);
    }

    // Registers a terminal on the loopback address with a log file named after it, so two
    // terminals in one test need different names. The assertion returns from this helper alone;
    // the calling test goes on with the failure recorded.
    void addNetwork(const QString &name, int number, uint16_t port, QStringList extra = {},
                    const QByteArray &input = {})
    {
        const Outcome r =
            cli(QStringList{"add-terminal", "--number", QString::number(number), "--name", name, "--ip", "127.0.0.1",
                            "--port", QString::number(port), "--log-file", tmp.filePath(name + ".txt")}
                    + extra,
                {}, -1, input);
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
    }

    // A file as the program's standard error, and the JOURNAL_STREAM that names it.
    struct StderrFile {
        int fd = -1;
        QByteArray stream;
    };
    // The caller owns the open descriptor until it hands it to written(). Truncation lets a loop
    // reuse one name without seeing the previous case's text.
    StderrFile stderrFile(const QString &name)
    {
        StderrFile f;
        f.fd = ::open(tmp.filePath(name).toLocal8Bit().constData(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        struct stat st {};
        EXPECT_EQ(::fstat(f.fd, &st), 0);
        // JOURNAL_STREAM has the form device:inode, in decimal. Device 2049 and inode 77 give
        // "2049:77".
        f.stream = QByteArray::number(qulonglong(st.st_dev)) + ':' + QByteArray::number(qulonglong(st.st_ino));
        return f;
    }
    // Closes the descriptor and reads the file back by name, so the name must be the one
    // stderrFile() got. Call it after cli() has returned, when the child has ended and its output
    // is complete.
    QString written(const StderrFile &f, const QString &name)
    {
        ::close(f.fd);
        QFile file(tmp.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QString::fromUtf8(file.readAll());
    }

    // Has to stay declared before config: members are initialised in declaration order, and
    // config's initialiser calls tmp.filePath().
    QTemporaryDir tmp;
    QByteArray config = tmp.filePath("cfg").toUtf8();
};

// Each line of standard output is one object with exactly the documented keys; nothing
// else is there, and no password anywhere.
TEST_F(Conventions, JsonIsOneObjectPerLineWithStableKeys)
{
    // 918273 is also the password line sent on standard input below, and the text that each case's
    // output is searched for.
    sim::State s = withRecords(1, 3, 918273);
    sim::generateUsers(s, 2);
    auto terminal = startTerminal(s);
    addNetwork("Giriş", 1, terminal->port(), {"--password", "-"}, "918273\n");
    addNetwork("Kapalı", 2, deadPort());
    // Stored with --hidden: the terminals case still lists it, with "listed" false, while the
    // transfer case expects objects for two terminals, not three.
    ASSERT_EQ(cli({"add-terminal", "--number", "3", "--name", "Seri", "--com", "Com3", "--baud", "9600", "--log-file",
                   tmp.filePath("s.txt"), "--hidden"})
                  .status,
              0);

    const QStringList terminalKeys{"number",  "name",     "link",    "address", "port",
                                   "comPort", "baudRate", "logFile", "listed",  "status"};
    const struct {
        QStringList args;
        int status;
        qsizetype lines;
        QStringList keys;
    } cases[] = {
        {{"terminals", "--json"}, 0, 3, terminalKeys},
        {{"users", "Giriş", "--json"},
         0,
         6,
         {"terminal", "enrollNumber", "backupNumber", "privilege", "enabled", "name"}},
        {{"info", "--json", "Giriş"}, 0, 1, {"terminal", "serialNumber", "productCode", "counters"}},
        {{"clock", "Giriş", "--json"},
         0,
         1,
         {"terminal", "terminalTime", "dayOfWeek", "pcTime", "differenceSeconds", "set"}},
        {{"bells", "Giriş", "--json", "--set", "08:00,12:30", "--duration", "5"},
         0,
         1,
         {"terminal", "duration", "bells"}},
        // The terminal not reached is one object too; its reason goes to stderr.
        {{"transfer", "--keep", "--json"}, 1, 2, {"terminal", "outcome", "fetched", "written", "status"}},
        // A connection failure's status text is no object: it leaves stdout.
        {{"clock", "Kapalı", "--json"}, 1, 0, {}},
    };
    // Collects the objects of all cases in table order, and the checks after the loop pick them by
    // position: 0-2 terminals, 3-8 users, 9 info, 10 clock, 11 bells, 12-13 transfer. Adding a
    // case or changing a line count before one of these shifts the indexes.
    QList<QJsonObject> objects;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Outcome r = cli(c.args);
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        EXPECT_FALSE(r.out.contains("918273"));
        // Splitting leaves an empty part after the last newline, which is dropped so that the size
        // equals the number of lines. The final newline itself is checked separately below.
        const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
        EXPECT_EQ(lines.size(), c.lines) << r.out.toStdString();
        EXPECT_TRUE(r.out.isEmpty() || r.out.endsWith(u'\n'));
        for (const QString &line : lines) {
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8(), &error);
            // Fatal, because the lookups by position after the loop need each object to have been
            // appended.
            ASSERT_TRUE(doc.isObject()) << line.toStdString() << ": " << error.errorString().toStdString();
            const QStringList keys = doc.object().keys();
            // Compared as sets: a missing or an extra key fails, the order of keys does not
            // matter.
            EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()), QSet<QString>(c.keys.begin(), c.keys.end()))
                << line.toStdString();
            objects.append(doc.object());
        }
    }

    // The values' types and what does not apply to a link.
    const QJsonObject network = objects.at(0);
    EXPECT_EQ(network.value("number"), 1);
    EXPECT_EQ(network.value("name"), "Giriş");
    EXPECT_EQ(network.value("link"), "network");
    EXPECT_EQ(network.value("port"), int(terminal->port()));
    EXPECT_TRUE(network.value("comPort").isNull());
    EXPECT_EQ(network.value("listed"), true);
    const QJsonObject serial = objects.at(2);
    EXPECT_EQ(serial.value("link"), "serial");
    EXPECT_EQ(serial.value("comPort"), "Com3");
    EXPECT_EQ(serial.value("baudRate"), 9600);
    EXPECT_TRUE(serial.value("address").isNull());
    EXPECT_EQ(serial.value("listed"), false);

    // 3 terminals, 6 users, then info and clock come before it, so the index is 11.
    const QJsonObject bells = objects.at(3 + 6 + 2);
    EXPECT_EQ(bells.value("duration"), 5);
    // The second time given to --set, at index 1, carries number 2: bells are numbered from one.
    EXPECT_EQ(bells.value("bells").toArray().at(1).toObject(),
              (QJsonObject{{"number", 2}, {"time", "12:30"}, {"ring", true}}));
    // Two times were given, yet the object lists eight bells, so the unset ones are reported too.
    EXPECT_EQ(bells.value("bells").toArray().size(), 8);

    const QJsonObject reached = objects.at(3 + 6 + 3);
    EXPECT_EQ(reached.value("outcome"), "transferred");
    EXPECT_EQ(reached.value("written"), 3);
    EXPECT_EQ(reached.value("status"), "Bağlantı Kuruldu.3 Adet Veri Aktarıldı");
    EXPECT_EQ(objects.at(3 + 6 + 4).value("outcome"), "notConnected");

    const Outcome refused = cli({"init", "--json"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(refused.err.startsWith("talvor-cli: init --json almaz")) << refused.err.toStdString();
}

TEST_F(Conventions, QuietLeavesOutTheProgressBarAndTheSummary)
{
    sim::State s = withRecords(1, 3);
    sim::generateUsers(s, 2);
    auto terminal = startTerminal(s);
    addNetwork("Giriş", 1, terminal->port());

    // A pseudo-terminal, so that the child's standard error is a real terminal and a progress bar
    // would have somewhere to be drawn. O_NOCTTY keeps it from becoming the test process's
    // controlling terminal. grantpt and unlockpt must come before the slave is opened.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    // The option is tried before the command, after it, and in its long form. The transfer's line
    // for each terminal is its result, not a summary, so it stays on standard output even with -q.
    const struct {
        QStringList args;
        const char *out;
    } cases[] = {
        {{"-q", "init"}, ""},
        {{"backup-users", "Giriş", tmp.filePath("yedek.dat"), "--quiet"}, ""},
        {{"transfer", "--keep", "-q"}, "Giriş\tBağlantı Kuruldu.3 Adet Veri Aktarıldı\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Outcome r = cli(c.args, {}, slave);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, QString::fromUtf8(c.out));
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    char buffer[4096];
    // The master was made non-blocking because the slave is still open here: with nothing drawn, a
    // blocking read would wait forever. Now it returns -1 when empty, while even one drawn byte
    // gives a positive count and fails.
    EXPECT_LE(::read(master, buffer, sizeof buffer), 0) << "nothing drawn on the terminal";
    ::close(slave);
    ::close(master);
    // Silence alone would also fit a command that did nothing, so the backup file has to exist.
    EXPECT_TRUE(QFileInfo::exists(tmp.filePath("yedek.dat")));
}

TEST_F(Conventions, UnderTheJournalErrorsAndWarningsCarryTheirPriority)
{
    // The fault makes the terminal refuse command 280, so a transfer with --clear gets its three
    // records written but cannot clear them.
    auto refusing = startTerminal(withRecords(1, 3), {fault("refuse:280")});
    addNetwork("Giriş", 1, refusing->port());

    // The first two cases differ in the journal flag alone, which shows that the prefix depends on
    // JOURNAL_STREAM and not on the message. In syslog's numbering, <3> is an error and <4> a
    // warning.
    const struct {
        QStringList args;
        bool journal;
        const char *err;
    } cases[] = {
        {{"clock", "Yok"}, true, "<3>talvor-cli: Yok Adıyla Kayıtlı Cihaz Bulunamadı.\n"},
        {{"clock", "Yok"}, false, "talvor-cli: Yok Adıyla Kayıtlı Cihaz Bulunamadı.\n"},
        // Written but not cleared: nothing lost, a warning.
        {{"transfer", "--clear"}, true, "<4>talvor-cli: Giriş: 3 kayıt dosyalara yazıldı ama cihazdan silinemedi"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        // Opened before the program runs, since its device and inode have to be in the environment
        // at the start.
        const StderrFile f = stderrFile("stderr");
        // A JOURNAL_STREAM that is not this stderr (a parent's) gives no prefix.
        const QByteArray stream = c.journal ? f.stream : QByteArray("1:1");
        const Outcome r = cli(c.args, {{"JOURNAL_STREAM", stream.constData()}}, f.fd);
        EXPECT_NE(r.status, 0);
        EXPECT_FALSE(r.out.startsWith(u'<')) << "normal lines carry no prefix";
        // The text comes from the file; r.err is empty because descriptor 2 no longer leads to the
        // pipe.
        const QString err = written(f, "stderr");
        EXPECT_TRUE(err.startsWith(QString::fromUtf8(c.err))) << err.toStdString();
    }
}

// Under cron (no XDG_RUNTIME_DIR, no display) nothing of Qt's reaches the operator; what Qt
// does say (here its plugin loader, asked to talk) shows only with -v.
TEST_F(Conventions, QtWarningsReachStderrOnlyWhenVerbose)
{
    auto terminal = startTerminal(withRecords(1, 0));
    addNetwork("Giriş", 1, terminal->port());
    const QList<std::pair<QString, const char *>> cron{{"XDG_RUNTIME_DIR", nullptr}, {"QT_QPA_PLATFORM", nullptr}};
    Outcome r = cli({"personnel", "fetch", "Giriş"}, cron);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.err, "");
    // Adds the plugin loader's messages to the same environment. The run without -v must still be
    // silent, and the run with -v proves that there was something to hold back.
    QList<std::pair<QString, const char *>> talkative = cron;
    talkative.append(std::pair<QString, const char *>(QStringLiteral("QT_DEBUG_PLUGINS"), "1"));
    r = cli({"personnel", "fetch", "Giriş"}, talkative);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    r = cli({"-v", "personnel", "fetch", "Giriş"}, talkative);
    EXPECT_EQ(r.status, 0);
    // The program's own name comes first, so Qt's text arrives through the program's message
    // output and not straight from Qt.
    EXPECT_TRUE(r.err.startsWith("talvor-cli: ")) << r.err.toStdString();
}

} // namespace
