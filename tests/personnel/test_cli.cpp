// talvor-cli personnel fetch and send, run as a separate program against simulators.
#include "../support/clitest.h"
#include "../support/resultcheck.h"
#include "../support/terminals.h"
#include "talvor/database.h"
#include "talvor/personnel.h"
#include "terminalusers.h"

#include <gtest/gtest.h>

#include <QProcess>

using namespace personneltest;

namespace {

using Result = testsupport::CliResult;

// Each test gets its own database handle on the data directory the program works in, so it can
// register simulators as devices beforehand and read back what the separate process stored.
class PersonnelCli : public testsupport::CliTest {
protected:
    void SetUp() override
    {
        // The base part goes first: the database is then built from the dataDir and keyPath() of
        // the base class.
        CliTest::SetUp();
        db = std::make_unique<talvor::Database>(dataDir, keyPath());
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs on
        // a database that did not open.
        ASSERT_TRUE(testsupport::ok(db->open()));
    }
    void define(const QString &name, uint16_t port)
    {
        // The assertion returns from this helper only. A test whose device was not inserted is
        // marked failed but goes on to its next line.
        ASSERT_TRUE(db->insertDevice(testsupport::TerminalRow(name).port(port)));
    }

    std::unique_ptr<talvor::Database> db;
};

// Covers the whole way of the data: from simulator a into the database by fetch, then from the
// database into the empty simulator b by send.
TEST_F(PersonnelCli, FetchStoresWithNamesAndSendCopiesTheCardsToAnotherTerminal)
{
    auto a = fixture::startTerminal(twoUsers());
    auto b = fixture::startTerminal(talvor::sim::State{});
    define("Giriş", a->port());
    define("Çıkış", b->port());

    // The four rows are one per enrollment, not per user: user 5 has two fingers and a password,
    // user 123456 has one card.
    Result r = cli({"personnel", "fetch", "Giriş"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "Giriş\tVeriler Gösterildi: 4 kayıt okundu\nToplam 4 kayıt bilgisayara alındı.\n");
    const QList<talvor::PersonelRecord> rows = db->personnel().value();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].ad, "Şule Çınar");
    // Again: the rows are renewed, not added.
    EXPECT_EQ(cli({"personnel", "fetch", "Giriş"}).status, 0);
    EXPECT_EQ(db->personnel()->size(), 4);

    // Both spellings of the option are used, with the value as the next argument and after an
    // equals sign, and the option may be repeated. Card 5 brings three rows and 123456 one.
    r = cli({"personnel", "send", "--card", "5", "--card=123456", "Çıkış"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "Çıkış\tBağlantı Kuruldu: 4 kayıt yazıldı, 0 kayıt yazılamadı (0 eksik ya da bozuk, 0 cihaz "
                     "kabul etmedi), 0 isim yazılamadı\nToplam 4 kayıt cihazlara yazıldı.\n");
    const talvor::sim::State s = b->snapshot().state;
    // Whole users are compared, so templates, privilege, password and the card 4000000000, which
    // does not fit a signed 32-bit number, must all arrive unchanged.
    EXPECT_EQ(s.users, a->snapshot().state.users);
    // Stops the test before front() is called on an empty list, which would be undefined.
    ASSERT_FALSE(s.names.empty());
    EXPECT_EQ(s.names.front().name, "Şule Çınar");
}

// A refusal says why: here the terminal takes only the other template format.
TEST_F(PersonnelCli, ASendSaysWhyTheTerminalRefusedARow)
{
    auto a = fixture::startTerminal(twoUsers());
    // An otherwise empty terminal that takes the short template format only, while fullTemplate()
    // makes full-format ones.
    talvor::sim::State shortOnly;
    shortOnly.enrollWriteFormat = talvor::sim::kWriteShort;
    auto b = fixture::startTerminal(shortOnly);
    define("Giriş", a->port());
    define("Kısa", b->port());
    ASSERT_EQ(cli({"personnel", "fetch", "Giriş"}).status, 0);

    const Result r = cli({"personnel", "send", "--card", "5", "Kısa"});
    // The password of user 5 is written and the two fingers are refused, which gives 1 and 2 in
    // the totals. One row that was not written is enough for status 1.
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.contains("1 kayıt yazıldı, 2 kayıt yazılamadı (0 eksik ya da bozuk, 2 cihaz kabul etmedi)"))
        << r.out.toStdString();
    // All of stderr is compared, so the two refused fingers must share a single line with their
    // common reason.
    EXPECT_EQ(r.err, "talvor-cli: Kısa: Kart No 00005: cihaz yalnızca kısa biçimli parmak izi şablonu alıyor, bu "
                     "şablon tam biçimli\n");
}

// A card of three rows whose name an edit kept on the middle one: the terminal gets that
// name, and rows that disagree are said with the name sent.
TEST_F(PersonnelCli, SendWritesTheNameOfACardsRowsOnceAndSaysWhichWhenTheyDiffer)
{
    auto b = fixture::startTerminal(talvor::sim::State{});
    define("Çıkış", b->port());
    // Only the name goes through fromUtf8: it holds letters such as Ş and ı that Latin-1 lacks,
    // while the other texts are plain digits.
    auto row = [](const char *krt, const char *fNumber, const char *sifre, const char *ad) {
        talvor::PersonelRecord r;
        r.krtNo = QString::fromLatin1(krt);
        r.durum = talvor::statusActive();
        r.fNumber = QString::fromLatin1(fNumber);
        r.prvl = QStringLiteral("00");
        r.sifre = QString::fromLatin1(sifre);
        r.ad = QString::fromUtf8(ad);
        return r;
    };
    // Card 5 has two password rows (number 10), 1234 and later 4321, and its name only on the row
    // between them. Card 6 has two rows with different names.
    ASSERT_TRUE(testsupport::ok(db->insertPersonnel(QList<talvor::PersonelRecord>{
        row("00005", "10", "0000001234", ""), row("00005", "11", "0000000077", "Şule Çınar"),
        row("00006", "10", "0000000001", "Can Er"), row("00005", "10", "0000004321", ""),
        row("00006", "11", "0000000002", "Can Erdem")})));
    const Result r = cli({"personnel", "send", "--card", "5", "--card", "6", "Çıkış"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    // Every row counts as written, also the second password of card 5 that replaces the first.
    EXPECT_TRUE(r.out.endsWith("Toplam 5 kayıt cihazlara yazıldı.\n")) << r.out.toStdString();
    QStringList said = r.err.split(u'\n', Qt::SkipEmptyParts);
    said.removeIf([](const QString &l) { return l.startsWith("QStandardPaths: "); }); // Qt's, not ours
    EXPECT_EQ(said, QStringList{"talvor-cli: Çıkış: 00006 numaralı kartın kayıtlarında farklı isimler var; \"Can Er\" "
                                "yazıldı (\"Can Erdem\" yazılmadı)."});
    const talvor::sim::State s = b->snapshot().state;
    // Five rows lead to two name records, one per card. For card 5 the empty names are passed
    // over, and for card 6 the first name wins.
    ASSERT_EQ(s.names.size(), 2u);
    EXPECT_EQ(s.names[0].enrollNumber, 5u);
    EXPECT_EQ(s.names[0].name, "Şule Çınar");
    EXPECT_EQ(s.names[1].name, "Can Er");
    // The later of the two password rows is the one that stays on the terminal.
    EXPECT_EQ(s.users.at(5).password, 4321u);
}

// Status 2 is for a call that cannot be carried out as given (missing argument, unknown device,
// malformed card number), 1 for a run in which something failed, and 0 for full success.
TEST_F(PersonnelCli, ExitCodesTellWhatHappened)
{
    auto a = fixture::startTerminal(twoUsers());
    define("A", a->port());
    define("Kapalı", fixture::deadPort());
    struct Case {
        QStringList args;
        int status;
        const char *err; // a part of stderr
    };
    // The order matters: the fetch from A and Kapalı ends with 1 but still stores the rows of A,
    // and the later sends of card 5 need them. Without those rows the last case would end like the
    // one for card 77.
    const Case cases[] = {
        {{"personnel"}, 2, "fetch ya da send"},
        {{"personnel", "fetch"}, 2, "cihaz adı"},
        {{"personnel", "fetch", "Yok"}, 2, "Yok Adıyla Kayıtlı Cihaz Bulunamadı."},
        {{"personnel", "fetch", "A", "Kapalı"}, 1, ""},
        {{"personnel", "send", "A"}, 2, "--card"},
        {{"personnel", "send", "--card", "x", "A"}, 2, "Geçersiz kart numarası: x"},
        {{"personnel", "send", "--card", "5"}, 2, "cihaz adı"},
        {{"personnel", "send", "--card", "77", "A"}, 1, "00077: bilgisayarda bu kart numarasının kaydı yok."},
        {{"personnel", "send", "--card", "5", "Kapalı"}, 1, ""},
        {{"personnel", "send", "--card", "5", "A"}, 0, ""},
    };
    for (const Case &c : cases) {
        const Result r = cli(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.join(' ').toStdString() << ": " << r.err.toStdString();
        // An empty expected text is contained in every string, so those cases check the status
        // only.
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.err))) << r.err.toStdString();
    }
    EXPECT_TRUE(cli({"personnel", "fetch", "A", "Kapalı"}).out.contains("Kapalı\tBağlantı Kurulamadı\n"));
}

} // namespace
