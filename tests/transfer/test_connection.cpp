// The connection routine against simulated terminals: a real loopback socket for the
// network path, the simulator's pty for the serial path.
#include "../support/linkrecorder.h"
#include "../support/terminals.h"
#include "talvor/connection.h"
#include "vordek/vordek.h"

#include <gtest/gtest.h>

using namespace fixture;
using talvor::CihazRecord;
using vordek::VORDEK;

namespace {

// The port parameter is sixteen bits wide, so 65536 would wrap to 0 here; a test that needs an
// out-of-range port must assign it to the finished record. The defaults, number 1 and password 0,
// are what the fixture's terminals accept.
CihazRecord networkRow(uint16_t port, int32_t number = 1, int32_t password = 0)
{
    return testsupport::TerminalRow().number(number).port(port).password(password).record();
}

CihazRecord serialRow(const QString &comNo, const QString &baud, int32_t number = 1)
{
    return testsupport::TerminalRow().number(number).serial(comNo, baud).record();
}

// Returns -1 when the log cannot be read at all, so a failed fetch is not mistaken for an empty
// log, which gives 0.
int countRecords(VORDEK &control, int32_t machine)
{
    if (!control.ReadAllGLogData(machine))
        return -1;
    int32_t o[9];
    int n = 0;
    // Each successful call hands out one record of the log fetched above, and the first false ends
    // it. The nine outputs are required by the call but are not looked at.
    while (control.GetAllGLogData(machine, o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7], o[8]))
        ++n;
    return n;
}

// Both terminals answer to number 1 but hold different numbers of records, 2 on the network and 5
// on the serial line, so a record count shows which of them a link really reached.
class Connection : public testing::Test {
protected:
    void SetUp() override
    {
        shortTimeouts();
        network = startTerminal(withRecords(1, 2));
        serial = startTerminal(withRecords(1, 5), {}, 1000, true);
        tty = QByteArray::fromStdString(serial->ptyPath());
        // A fatal failure in SetUp keeps the test body from running, so no test opens a serial
        // port with an empty path behind it.
        ASSERT_FALSE(tty.isEmpty());
        // COM3 and COM5 lead to the same pty: 3 is the port the rows name, 5 the one a test sets
        // beforehand and expects to be kept.
        qputenv("QUORVIL_COM3", tty);
        qputenv("QUORVIL_COM5", tty);
    }
    void TearDown() override
    {
        // Closes the link while the simulators still run; members are destroyed in reverse order,
        // so both terminals go before the control does.
        control.CloseCommPort();
        qunsetenv("QUORVIL_COM3");
        qunsetenv("QUORVIL_COM5");
    }

    VORDEK control;
    std::unique_ptr<sim::Simulator> network;
    std::unique_ptr<sim::Simulator> serial;
    QByteArray tty;
};

} // namespace

TEST_F(Connection, OneInstanceServesANetworkThenASerialTerminal)
{
    // Nothing closes this link before the serial row is opened below, so the same instance has to
    // switch over by itself.
    ASSERT_TRUE(talvor::BAGLANTIKUR(networkRow(network->port()), control));
    EXPECT_EQ(control.linkKind(), vordek::kLinkNetwork);
    EXPECT_EQ(control.portNumber(), network->port());
    EXPECT_EQ(countRecords(control, 1), 2);

    // Trimmed baud rate, exact port name: the second open is the serial link.
    ASSERT_TRUE(talvor::BAGLANTIKUR(serialRow(QStringLiteral("Com3"), QStringLiteral(" 38400 ")), control));
    EXPECT_EQ(control.CommPort(), 3);
    EXPECT_EQ(control.Baudrate(), 38400);
    EXPECT_NE(control.linkKind(), vordek::kLinkNetwork);
    EXPECT_EQ(countRecords(control, 1), 5);
}

TEST_F(Connection, AnUnknownPortNameKeepsTheOldPortButStillSetsTheBaudRateAndOpens)
{
    control.setCommPort(5);
    // Wrong case, a padded number, numbers outside 1 to 16, a leading space and an empty name:
    // none is an exact match, so each leaves port 5 in place.
    for (const char *name : {"COM3", "com3", "Com03", "Com17", "Com0", " Com3", ""}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(talvor::BAGLANTIKUR(serialRow(QString::fromLatin1(name), QStringLiteral("19200")), control));
        EXPECT_EQ(control.CommPort(), 5);
        EXPECT_EQ(control.Baudrate(), 19200);
        // Five records prove that the kept port was really opened, not just still configured.
        EXPECT_EQ(countRecords(control, 1), 5);
    }
}

TEST(ComPortNames, OnlyTheSixteenExactNamesYieldANumber)
{
    for (int n = 1; n <= 16; ++n)
        EXPECT_EQ(talvor::comPortNumber(QStringLiteral("Com%1").arg(n)), n);
    // Names such as "Com01", "Com+1" and "Com1 " hold a number a lenient parser would take, so the
    // whole name has to match.
    for (const char *name : {"COM1", "com1", "Com", "Com0", "Com17", "Com01", "Com1 ", "Com+1", "Com1a", "Seri"})
        EXPECT_FALSE(talvor::comPortNumber(QString::fromLatin1(name)).has_value()) << name;
}

// A row whose numbers cannot be used opens nothing: the link open before stays open and
// the instance keeps its configuration.
TEST_F(Connection, ARowWithoutUsableNumbersOpensNothingAndChangesNothing)
{
    struct Case {
        const char *what;
        CihazRecord row;
    };
    std::vector<Case> cases;
    // The row is taken by value: the move empties only the parameter, and r can be changed for the
    // next case.
    auto add = [&](const char *what, CihazRecord row) { cases.push_back({what, std::move(row)}); };
    // Each case starts again from a usable row, so the fields altered after it are the sole reason
    // for the refusal.
    CihazRecord r = networkRow(network->port());
    r.cihazNo.reset();
    r.cihazNoText.clear();
    add("network, CIHAZNO empty", r);
    r = networkRow(network->port());
    r.cihazNo.reset();
    // The parsed number is absent while the stored text remains, unlike the empty case above.
    r.cihazNoText = QStringLiteral("bir");
    add("network, CIHAZNO not a number", r);
    r = networkRow(network->port());
    r.port.reset();
    r.portText.clear();
    add("network, PORT empty", r);
    r = networkRow(network->port());
    r.sifre.reset();
    r.sifreText.clear();
    add("network, SIFRE empty", r);
    r = networkRow(network->port());
    r.sifre.reset();
    r.sifreText.clear();
    // The password fields are as empty as in the previous case; just this flag tells an unreadable
    // password from a missing one.
    r.sifreUnreadable = true;
    add("network, SIFRE not decryptable", r);
    r = serialRow(QStringLiteral("Com3"), QStringLiteral("9600"));
    r.cihazNo.reset();
    add("serial, CIHAZNO empty", r);
    add("serial, BAUDRATE empty", serialRow(QStringLiteral("Com3"), QString()));
    add("serial, BAUDRATE not a number", serialRow(QStringLiteral("Com3"), QStringLiteral("hızlı")));

    // An open link comes first, so that a refused row has something it could wrongly close or
    // replace.
    ASSERT_TRUE(talvor::BAGLANTIKUR(networkRow(network->port()), control));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(talvor::BAGLANTIKUR(c.row, control));
        EXPECT_EQ(control.linkKind(), vordek::kLinkNetwork);
        EXPECT_EQ(control.portNumber(), network->port());
        // Two of the serial rows carry 9600 and all three name Com3, so port 1 and 115200 show
        // that not even the valid half of a refused row was applied.
        EXPECT_EQ(control.CommPort(), 1);
        EXPECT_EQ(control.Baudrate(), 115200);
        // The getters above report configuration; this call needs an answer from the terminal, so
        // it fails if the link is gone.
        EXPECT_TRUE(control.EnableDevice(1, 1)) << "the open link was closed";
    }
}

// Stored values the control would turn into another address or port ("383.0.0.1" is
// 127.0.0.1 to it, port P + 65536 is P, an empty address is this machine): nothing is
// opened, not even the close that every open starts with.
TEST_F(Connection, AnAddressOrPortThatCannotWorkOpensNoLink)
{
    const int32_t port = network->port();
    // Each entry has one unusable half. 383 less 256 is 127, and a port of 40000 would become
    // 105536, whose low sixteen bits are 40000 again, so truncation would reach the live terminal.
    const struct {
        const char *ip;
        int32_t port;
    } refused[] = {
        {"", port},
        {"0.0.0.0", port},
        {"383.0.0.1", port},
        {"127.0.0.256", port},
        {"127.0.0", port},
        {"127.0.0.1.5", port},
        {"127..0.1", port},
        {" 127.0.0.1", port},
        {"127.0.0.1 ", port},
        {"127.0.0.+1", port},
        {"0127.0.0.1", port},
        {"localhost", port},
        {"127.0.0.1", 0},
        {"127.0.0.1", -1},
        {"127.0.0.1", 65536},
        {"127.0.0.1", port + 65536},
        {"127.0.0.1", INT32_MAX},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(std::string(c.ip) + ":" + std::to_string(c.port));
        // A new recorder for each case, so its entries belong to this attempt alone.
        testsupport::LinkRecorder recorder;
        CihazRecord row = networkRow(network->port());
        row.ip = QString::fromLatin1(c.ip);
        // Set on the record directly, since networkRow's narrower parameter would wrap the values
        // under test.
        row.port = c.port;
        EXPECT_FALSE(talvor::BAGLANTIKUR(row, control));
        EXPECT_TRUE(recorder.entries().isEmpty()) << recorder.entries().join(' ').toStdString();
    }
    // The bounds themselves and zero-filled parts still work.
    const QString accepted[] = {"127.0.0.1", "127.000.000.001", "255.255.255.255", "0.0.0.1"};
    // These go through the format check alone; most of them are not addresses a test could connect
    // to.
    for (const QString &ip : accepted)
        EXPECT_TRUE(talvor::isIPv4Address(ip)) << ip.toStdString();
    EXPECT_TRUE(talvor::isPortNumber(1));
    EXPECT_TRUE(talvor::isPortNumber(65535));
    testsupport::LinkRecorder recorder;
    CihazRecord row = networkRow(network->port());
    row.ip = QStringLiteral("127.000.000.001");
    EXPECT_TRUE(talvor::BAGLANTIKUR(row, control));
    // The close is recorded although no link was open, which is why the empty lists above prove
    // that the refusal came before it.
    EXPECT_EQ(recorder.entries(), QStringList({"close", "open"}));
}

TEST_F(Connection, TestOpensTheCurrentRowAndClosesAtOnce)
{
    // Row 0 is well formed but unreachable and row 1 is live, so a wrong index and a failed
    // connection are told apart.
    const QList<CihazRecord> rows = {networkRow(deadPort()), networkRow(network->port())};
    EXPECT_FALSE(talvor::BAGLANTITEST({}, 0, control));
    // With two rows the valid indexes are 0 and 1, so 2 is the first one past the end.
    EXPECT_FALSE(talvor::BAGLANTITEST(rows, 2, control));
    EXPECT_FALSE(talvor::BAGLANTITEST(rows, -1, control));
    EXPECT_FALSE(talvor::BAGLANTITEST(rows, 0, control));
    EXPECT_TRUE(talvor::BAGLANTITEST(rows, 1, control));
    // No link is left: an exchange now fails.
    EXPECT_FALSE(control.EnableDevice(1, 1));
    // Opening exchanges no frame, so a wrong password still passes the test.
    EXPECT_TRUE(talvor::BAGLANTITEST({networkRow(network->port(), 1, 99)}, 0, control));
}

// Codes 0 to 8 have texts. The neighbours 9 and -1 and both ends of the int32_t range must give an
// empty string.
TEST(ErrorTexts, EveryCodeHasItsTextAndOthersAreEmpty)
{
    const struct {
        int32_t code;
        const char *text;
    } cases[] = {
        {0, "Tamamlandı"},
        {1, "Comport Hatası"},
        {2, "Yazma Başarısız"},
        {3, "Okuma Başarısız"},
        {4, "Tanımsız Parametre"},
        {5, "Hafıza Taştı"},
        {6, "Log Sonu Hatası"},
        {7, "Hafıza Hatası"},
        {8, "Kullanıcı Hatası"},
        {9, ""},
        {-1, ""},
        {-5, ""},
        {INT32_MIN, ""},
        {INT32_MAX, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(talvor::HATAMETNI(c.code), QString::fromUtf8(c.text)) << c.code;
}
