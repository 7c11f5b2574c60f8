// talvor-cli bells run as a program against a simulated terminal: the eight bells
// printed, written from a list of times, and the exit statuses of its failures.
#include "../support/clitest.h"
#include "../support/resultcheck.h"
#include "../support/terminals.h"
#include "talvor/database.h"

#include <gtest/gtest.h>

using namespace fixture;

namespace {

using Result = testsupport::CliResult;

// Puts device rows into the database that the program then opens by itself, so the test and the
// program meet only through the data directory and the terminal's port.
class BellsCli : public testsupport::CliTest {
protected:
    void SetUp() override
    {
        shortTimeouts(); // for the simulators' side; the program gets its own
        // Has to run before the database is opened, which needs the data directory and the key
        // path.
        CliTest::SetUp();
        db = std::make_unique<talvor::Database>(dataDir, keyPath());
        ASSERT_TRUE(testsupport::ok(db->open()));
    }

    // Rows are found by this name on the command line. The port decides which simulator, if any,
    // the program reaches.
    void add(const QString &name, uint16_t port)
    {
        ASSERT_TRUE(testsupport::ok(db->insertDevice(testsupport::TerminalRow(name).port(port))));
    }

    std::unique_ptr<talvor::Database> db;
};

// Bells 4 to 8 at 00:00 and off. It ends both expected outputs, because the test gives times to
// the first three bells only.
const char *const kOffLines = "Zil 4\t00:00\tkapalı\nZil 5\t00:00\tkapalı\nZil 6\t00:00\tkapalı\n"
                              "Zil 7\t00:00\tkapalı\nZil 8\t00:00\tkapalı\n";

TEST_F(BellsCli, PrintsAndSetsTheEightBells)
{
    sim::State s = withRecords(1, 0);
    // The fields are flag, hour and minute, so this bell rings at 07:05.
    s.bells[0] = {1, 7, 5};
    s.bells[1] = {2, 12, 0}; // a flag above 1 is off
    s.bells[2] = {0, 13, 30};
    s.bellDuration = 15;
    auto terminal = startTerminal(s);
    add("Okul", terminal->port());

    Result r = cli({"bells", "Okul"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QString("Zil Süresi\t15\nZil 1\t07:05\tçalar\nZil 2\t12:00\tkapalı\nZil 3\t13:30\tkapalı\n")
                         + QString::fromUtf8(kOffLines));

    // The list has a space before its third time, which must be accepted. All three bells are to
    // come out ringing, including the two that were off before.
    r = cli({"bells", "Okul", "--set", "08:30,12:15, 16:00", "--duration", "10"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QString("Okul Adlı Cihaza Zil Saatleri Yazıldı.\nZil Süresi\t10\nZil 1\t08:30\tçalar\n"
                             "Zil 2\t12:15\tçalar\nZil 3\t16:00\tçalar\n")
                         + QString::fromUtf8(kOffLines));
    // The printed lines alone would not prove that anything was written, so the terminal's own
    // state is compared as well.
    const sim::State after = terminal->snapshot().state;
    EXPECT_EQ(after.bells[0], (sim::EightBell{1, 8, 30}));
    EXPECT_EQ(after.bells[2], (sim::EightBell{1, 16, 0}));
    // Bells beyond the list are off at 00:00 in the terminal too.
    EXPECT_EQ(after.bells[3], (sim::EightBell{0, 0, 0}));
    EXPECT_EQ(after.bellDuration, 10);
    EXPECT_TRUE(after.enabled);
}

TEST_F(BellsCli, FailuresExitAsTheOtherTerminalCommands)
{
    // Refuses command 288, so reading the bells fails and the program reports error code 5.
    auto refusing = startTerminal(withRecords(1, 0), {fault("refuse:288")});
    // Its first answer, the reply to the disable command, arrives damaged.
    auto locked = startTerminal(withRecords(1, 0), {fault("corrupt:1")});
    add("Reddeden", refusing->port());
    add("Kilitli", locked->port());
    // No terminal listens here. The rows below with faulty options use this name and still expect
    // status 2, so options must be checked before any connection is tried.
    add("Kapalı", deadPort());
    // Status 1 means that the terminal could not be reached or did not carry out the command.
    // Status 2 means that the arguments were wrong or no device has that name.
    const struct {
        QStringList args;
        int status;
        const char *out;
        const char *err;
    } cases[] = {
        {{"bells", "Reddeden"}, 1, "", "Hafıza Taştı (Hata Kodu : 5)"},
        {{"bells", "Kilitli", "--set", "08:00", "--duration", "5"}, 1, "", "Cihaz işlemi kabul etmedi (No Device)."},
        {{"bells", "Kapalı"}, 1, "Kapalı Adıyla Kayıtlı Cihaza Bağlantı Sağlanamadı.\n", ""},
        {{"bells", "Yok"}, 2, "", "Yok Adıyla Kayıtlı Cihaz Bulunamadı."},
        {{"bells"}, 2, "", "bells bir cihaz adı bekliyor."},
        {{"bells", "Kapalı", "--set", "08:00"}, 2, "", "--set ve --duration birlikte verilmeli."},
        {{"bells", "Kapalı", "--duration", "5"}, 2, "", "--set ve --duration birlikte verilmeli."},
        {{"bells", "Kapalı", "--set", "24:00", "--duration", "5"}, 2, "", "Geçersiz zil saati: \"24:00\""},
        {{"bells", "Kapalı", "--set", "1:00,2:00,3:00,4:00,5:00,6:00,7:00,8:00,9:00", "--duration", "5"},
         2,
         "",
         "En çok 8 zil saati verilebilir"},
        {{"bells", "Kapalı", "--set", "08:00", "--duration", "-1"}, 2, "", "Geçersiz zil süresi: -1"},
        {{"bells", "Kapalı", "--set", "08:00", "--duration", "4294967296"}, 2, "", "Geçersiz zil süresi"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Result r = cli(c.args);
        EXPECT_EQ(r.status, c.status);
        // Standard output must match exactly, while the error text only has to contain the
        // expected part. The failed connection is reported on standard output, not as an error
        // text.
        EXPECT_EQ(r.out, QString::fromUtf8(c.out));
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.err))) << r.err.toStdString();
    }
    // Refused, the terminal is enabled again; one that was never disabled got nothing more.
    EXPECT_TRUE(refusing->snapshot().state.enabled);
    // The first step of this --set failed, so the program has to stop before it sends 289.
    EXPECT_FALSE(sent(*locked, 289));
}

} // namespace
