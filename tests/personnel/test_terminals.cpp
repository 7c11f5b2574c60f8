// Fetch, send, delete on the terminal and the connection test over real sockets to
// simulated terminals and a real database file.
#include "../support/databasetest.h"
#include "../support/terminals.h"
#include "talvor/database.h"
#include "talvor/personnelsession.h"
#include "terminalusers.h"

#include <vordek/vordek.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>

using namespace talvor;
using namespace personneltest;

namespace {

// Runs a personnel session's fetch, send, delete and connection test, and compares three places
// afterwards: the session's lists, the stored rows and the state inside the simulator. Answers
// plays the observer: it replies to the send question with a preset value and records the
// questions, the final counts and the latest progress. A test defines its terminals first, then
// calls load(), which builds the session that lists them, then ticks rows and starts an operation.
// The database, the control and the session are shared by the steps of one test.
class Answers : public PersonnelObserver {
public:
    bool confirmSend(const CihazRecord &device) override
    {
        asked << device.cihazAd;
        // The reply stays the same from terminal to terminal until a test changes yes.
        return yes;
    }
    // A finished send appends its counts here, so the list stays empty when the question was
    // declined.
    void sendFinished(const CihazRecord &, const SendCounts &c) override { finished.append(c); }
    // Just the latest pair is kept. A run that reached its end leaves both numbers equal, such as
    // 4 and 4 for four enrollments.
    void progress(uint32_t done, uint32_t total) override { last = {done, total}; }
    bool yes = true;
    QStringList asked;
    QList<SendCounts> finished;
    std::pair<uint32_t, uint32_t> last{0, 0};
};

// The session is built in load() and not in SetUp(), so that a test can put its terminals into the
// database before the session reads them.
class Terminals : public testsupport::DatabaseTest {
protected:
    void SetUp() override
    {
        fixture::shortTimeouts();
        DatabaseTest::SetUp();
    }
    void TearDown() override
    {
        // The session was built on *db, so it has to be destroyed while the database still exists.
        session.reset();
        db.reset();
    }
    // Terminals are defined in this order and listed by the session.
    void define(const QString &name, uint16_t port, int32_t number = 1)
    {
        // A failed ASSERT leaves just this helper: the test is marked as failed, but its body goes
        // on. Terminals share number 1 by default, so the tests tell them apart by name and port.
        ASSERT_TRUE(testsupport::ok(db->insertDevice(testsupport::TerminalRow(name).number(number).port(port))));
    }
    void load()
    {
        session = std::make_unique<PersonnelSession>(*db, control);
        ASSERT_TRUE(session->load());
    }
    void tick(std::initializer_list<int> rows)
    {
        // Old ticks are cleared first, so the rows given are the whole selection: tick({1}) after
        // tick({0}) leaves row 1 alone ticked.
        session->terminals().setAllChecked(false);
        for (int r : rows)
            session->terminals().setChecked(r, true);
    }
    // Turns each stored row into one text with its fields joined by slashes. A missing password
    // shows as "-", and a template shows as T or "-", so a row with a password and no template
    // ends in "/0000001234/-".
    QStringList stored()
    {
        QStringList out;
        for (const PersonelRecord &r : db->personnel().value())
            out << QStringList{r.krtNo,
                               r.ad,
                               r.durum,
                               r.fNumber,
                               r.prvl,
                               r.sifre.value_or("-"),
                               r.pizi ? QStringLiteral("T") : QStringLiteral("-")}
                       .join(u'/');
        return out;
    }
    QStringList cihazTexts()
    {
        QStringList out;
        for (int i = 0; i < session->cihaz().size(); ++i)
            out << session->cihaz().text(i);
        return out;
    }
    sim::State saved(const QString &path)
    {
        sim::State s;
        QString error;
        // A parse error is reported with EXPECT, because the ASSERT macros cannot be used in a
        // function that returns a value. The state is returned in either case.
        EXPECT_TRUE(sim::stateFromJson(fixture::readFile(path), s, error)) << error.toStdString();
        return s;
    }
    static QStringList nameTexts(const sim::State &s)
    {
        QStringList out;
        for (const sim::NameRecord &n : s.names)
            out << QString::number(n.enrollNumber) + u'=' + n.name;
        // Sorting makes two terminals comparable whatever the order their names were written in.
        // The order is that of the texts, so "123456=" comes before "5=".
        out.sort();
        return out;
    }

    // Members are destroyed in reverse order, so the control, declared before the session that is
    // built on it, outlives it.
    vordek::VORDEK control;
    Answers answers;
    std::unique_ptr<PersonnelSession> session;
};

// Fetches the same terminal twice. The first run shows what is listed and stored; the second shows
// that the stored rows are replaced, while the cihaz list keeps its old entries and gets the new
// ones added.
TEST_F(Terminals, FetchListsAndStoresEveryEnrollmentWithItsOwnFieldsAndNameAndRefetchReplaces)
{
    auto a = fixture::startTerminal(twoUsers());
    define("A", a->port());
    load();
    tick({0});
    QString pcError;
    QList<TerminalOutcome> outcomes = session->fetch(answers, &pcError);
    EXPECT_TRUE(pcError.isEmpty());
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_EQ(outcomes[0].reach, TerminalReach::Worked);
    EXPECT_EQ(outcomes[0].enrollments, 4);
    EXPECT_TRUE(outcomes[0].error.isEmpty()) << outcomes[0].error.toStdString();
    EXPECT_EQ(session->terminals().text(0), "A_Veriler Gösterildi");
    EXPECT_EQ(answers.last, std::make_pair(4u, 4u));

    // Backup numbers 00 and 01 carry a template, 10 a password padded to ten digits, 11 a card
    // number. 4000000000 is above 2147483647, the signed 32-bit limit, so the value has to stay
    // unsigned on its way into the row.
    const QStringList rows = {"00005/Şule Çınar/Aktif/00/01/-/T", "00005/Şule Çınar/Aktif/01/01/-/T",
                              "00005/Şule Çınar/Aktif/10/01/0000001234/-", "123456//Aktif/11/00/4000000000/-"};
    EXPECT_EQ(stored(), rows);
    // The gaps are fixed runs of spaces and not columns: the six digits of 123456 push the rest of
    // that line one place to the right.
    const QString gap9(9, u' '), gap11(11, u' '), gap5(5, u' ');
    EXPECT_EQ(cihazTexts(), QStringList({"  00005" + gap9 + "Aktif" + gap11 + "00" + gap5 + "01" + gap5 + "Şule Çınar",
                                         "  00005" + gap9 + "Aktif" + gap11 + "01" + gap5 + "01" + gap5 + "Şule Çınar",
                                         "  00005" + gap9 + "Aktif" + gap11 + "10" + gap5 + "01" + gap5 + "Şule Çınar",
                                         // No name stored on the terminal: it reads as empty.
                                         "  123456" + gap9 + "Aktif" + gap11 + "11" + gap5 + "00" + gap5}));
    const PersonnelEntry &big = session->cihaz().at(3);
    EXPECT_EQ(big.enrollNumber, 123456);
    EXPECT_EQ(big.secret, 4000000000u);
    EXPECT_TRUE(session->pc().size() == 0); // the rows as they were before the terminals

    // The template stored is what the terminal holds, in the caller form.
    const std::optional<TemplateValues> t = templateFromText(*db->personnel()->first().pizi);
    ASSERT_TRUE(t);
    // The listed entry refers to its template by a slot in the session's spool. The values read
    // from there must equal those parsed from the stored text.
    EXPECT_EQ(session->spool().read(session->cihaz().at(0).templateSlot), t);

    // The PC list is read before the terminals are, so this run lists the four rows stored by the
    // first one. The cihaz list is not cleared and goes from 4 to 8.
    outcomes = session->fetch(answers, &pcError);
    EXPECT_EQ(stored(), rows) << "a second fetch replaces, one row per enrollment";
    EXPECT_EQ(session->pc().size(), 4);
    EXPECT_EQ(session->cihaz().size(), 8);
    EXPECT_EQ(session->terminals().text(0), "A_Veriler Gösterildi");
}

TEST_F(Terminals, FetchGoesOnPastATerminalThatDoesNotConnect)
{
    auto b = fixture::startTerminal(twoUsers());
    define("A", fixture::deadPort());
    define("B", b->port());
    // C shares B's port and would connect if it were tried. It is not ticked, so its text must
    // stay the bare name.
    define("C", b->port());
    load();
    tick({0, 1});
    const QList<TerminalOutcome> outcomes = session->fetch(answers);
    ASSERT_EQ(outcomes.size(), 2);
    EXPECT_EQ(session->terminals().text(0), "A_Bağlantı Kurulamadı");
    EXPECT_EQ(session->terminals().text(1), "B_Veriler Gösterildi");
    EXPECT_EQ(session->terminals().text(2), "C");
    EXPECT_EQ(session->cihaz().size(), 4);
    ASSERT_TRUE(session->currentTerminal());
    // B is the last ticked row worked on, so it is the current terminal, and the failed A before
    // it does not change that.
    EXPECT_EQ(session->currentTerminal()->cihazAd, "B");
}

TEST_F(Terminals, RoundTripToAnEmptyTerminalGivesItTheSameUsersAndNames)
{
    QTemporaryDir states;
    // Both simulators are set up by hand because they need a saveStatePath: the comparison at the
    // end is made on the state files they write.
    sim::Config first;
    first.state = twoUsers();
    first.saveStatePath = states.filePath("a.json");
    sim::Simulator a(first);
    sim::Config second;
    second.saveStatePath = states.filePath("b.json");
    sim::Simulator b(second);
    ASSERT_TRUE(a.start() && b.start());
    define("A", a.port());
    define("B", b.port());
    load();
    tick({0});
    session->fetch(answers);
    // Every stored card, to the empty terminal.
    session->pc().setAllChecked(true);
    tick({1});
    session->fetch(answers); // lists the stored rows in pc; B holds nothing yet
    // The ticks have to be set after the fetch, since these four entries were not in the list
    // before it.
    session->pc().setAllChecked(true);
    // The ticked entries belong to two cards, 00005 and 123456. The send goes by card and writes
    // the stored rows of both, three and one, which gives the 4 expected below.
    const QList<TerminalOutcome> outcomes = session->send(answers, session->checkedPcCards());
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_EQ(outcomes[0].status, "_Bağlantı Kuruldu ");
    ASSERT_EQ(answers.finished.size(), 1);
    EXPECT_EQ(answers.finished[0].written, 4);
    EXPECT_TRUE(answers.finished[0].complete());
    ASSERT_TRUE(a.saveState() && b.saveState());
    a.stop();
    b.stop();
    const sim::State sa = saved(first.saveStatePath);
    const sim::State sb = saved(second.saveStatePath);
    EXPECT_EQ(sb.users, sa.users);
    QStringList names = nameTexts(sa) + QStringList{"123456="}; // its row has no name: the empty one
    // The extra entry was appended at the end, while nameTexts() returns sorted texts, so the list
    // is sorted again before the comparison.
    names.sort();
    EXPECT_EQ(nameTexts(sb), names);
    EXPECT_TRUE(sb.enabled) << "the send enables the terminal again";
}

TEST_F(Terminals, SendSkipsRowsThatCannotBeSentAndNeverReusesAnotherRowsTemplate)
{
    auto b = fixture::startTerminal(sim::State{});
    define("B", b->port());
    load();
    TemplateValues good{};
    // The values run from -100 to 254 and are all different, so a template that is shifted, cut or
    // mixed up with another one cannot compare equal.
    for (std::size_t i = 0; i < good.size(); ++i)
        good[i] = int32_t(i) - 100;
    const QString goodText = templateText(good);
    // Template and password are optional, so a row can lack either one. The name is read as UTF-8
    // because it holds Turkish letters; the other fields are plain digits or Latin letters.
    auto row = [](const char *krt, const char *fNumber, const char *prvl, std::optional<QString> pizi,
                  std::optional<QString> sifre = std::nullopt, const char *ad = "") {
        PersonelRecord r;
        r.krtNo = QString::fromLatin1(krt);
        r.durum = statusActive();
        r.fNumber = QString::fromLatin1(fNumber);
        r.prvl = QString::fromLatin1(prvl);
        r.pizi = pizi;
        r.sifre = sifre;
        r.ad = QString::fromUtf8(ad);
        return r;
    };
    // Cutting at the last space drops one number of the 355, which leaves a template that is well
    // formed but too short.
    const QString short354 = goodText.left(goodText.lastIndexOf(u' '));
    // The rows with a short or missing template come after a good one. If the send kept the
    // template of row 00 in a buffer and used it again, it would turn up under a later backup
    // number.
    ASSERT_TRUE(db->insertPersonnel(QList<PersonelRecord>{
        row("00007", "00", "00", goodText, std::nullopt, "İlker Ünal"),
        row("00007", "01", "00", short354),     // 354 values
        row("00007", "02", "00", std::nullopt), // no template
        row("00007", "", "00", goodText),       // no backup number
        row("00007", "03", "x", goodText),      // privilege not a number
        row("00007", "04", "09", goodText),     // privilege the terminal refuses
        row("00007", "10", "00", std::nullopt, "4294967295"), row("00008", "00", "00", goodText)})); // not selected
    const QSet<QString> cards = {"00007"};
    tick({0});
    session->send(answers, cards);
    ASSERT_EQ(answers.finished.size(), 1);
    const SendCounts c = answers.finished[0];
    // Card 00007 has seven rows. 00 and 10 are written; 01, 02, the empty backup number and 03 are
    // skipped before they are sent; 04 is refused by the terminal. That is 2 + 4 + 1, and 00008 is
    // in none of the counts.
    EXPECT_EQ(c.written, 2);
    EXPECT_EQ(c.skipped, 4);
    EXPECT_EQ(c.refused, 1);
    EXPECT_FALSE(c.complete());

    const sim::State s = b->snapshot().state;
    ASSERT_EQ(s.users.size(), 1u);
    // The terminal knows users by number, so card "00007" is found under 7.
    const sim::User &u = s.users.at(7);
    EXPECT_TRUE(u.fingerprints[0].has_value());
    for (int backup = 1; backup <= 9; ++backup)
        EXPECT_FALSE(u.fingerprints[std::size_t(backup)].has_value()) << backup;
    // 4294967295 is the largest unsigned 32-bit value, so it would not survive a step through a
    // signed 32-bit type.
    EXPECT_EQ(u.password, 4294967295u);
    // The card's name, though the last row written has none.
    EXPECT_EQ(nameTexts(s), QStringList({"7=İlker Ünal"}));
    // Only the written rows are listed, each with its own enrollment.
    ASSERT_EQ(session->cihaz().size(), 2);
    EXPECT_EQ(session->cihaz().at(0).backupNumber, 0);
    EXPECT_EQ(session->spool().read(session->cihaz().at(0).templateSlot), good);
    EXPECT_EQ(session->cihaz().at(1).backupNumber, 10);
    EXPECT_EQ(session->cihaz().at(1).secret, 4294967295u);
}

// An edit keeps the name on one row of a card; the others stay empty. Each user's name
// goes once, the first that is not empty in table order, and a card whose rows disagree
// is reported with the name it got.
TEST_F(Terminals, SendWritesEachUsersNameOnceTheFirstThatIsNotEmpty)
{
    auto b = fixture::startTerminal(sim::State{});
    define("B", b->port());
    load();
    TemplateValues values{};
    const QString finger = templateText(values);
    auto row = [&](const char *krt, const char *fNumber, const char *ad) {
        PersonelRecord r;
        r.krtNo = QString::fromLatin1(krt);
        r.durum = statusActive();
        r.fNumber = QString::fromLatin1(fNumber);
        r.prvl = QStringLiteral("00");
        // Backup numbers below 10 are fingers and get a template; 10 and 11 carry their number in
        // sifre.
        if (QString::fromLatin1(fNumber).toInt() < 10)
            r.pizi = finger;
        else
            r.sifre = QStringLiteral("0000001234");
        r.ad = QString::fromUtf8(ad);
        return r;
    };
    // Three cases mixed in table order: 00007 has its name on its second row, 00008 has two
    // different names, and 00009 has none at all.
    ASSERT_TRUE(db->insertPersonnel(QList<PersonelRecord>{
        row("00007", "00", ""), row("00008", "00", "Ali Veli"), row("00007", "01", "Ayşe Kaya"), row("00009", "10", ""),
        row("00008", "11", "Ali V."), row("00007", "11", ""), row("00009", "00", "")}));
    tick({0});
    session->send(answers, {"00007", "00008", "00009"});
    ASSERT_EQ(answers.finished.size(), 1);
    const SendCounts &c = answers.finished[0];
    EXPECT_EQ(c.written, 7);
    EXPECT_TRUE(c.complete());
    ASSERT_EQ(c.differingNames.size(), 1);
    EXPECT_EQ(c.differingNames[0].krtNo, "00008");
    EXPECT_EQ(c.differingNames[0].sent, "Ali Veli");
    EXPECT_EQ(c.differingNames[0].others, QStringList({"Ali V."}));

    const sim::State s = b->snapshot().state;
    // 00009 gets a name record too, an empty one, so the terminal ends with one record for each of
    // the three users.
    EXPECT_EQ(nameTexts(s), QStringList({"7=Ayşe Kaya", "8=Ali Veli", "9="}));
    const std::vector<int32_t> codes = fixture::commands(*b);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 283), 3) << "one name per user";
    // Every written row is listed, each with its own name.
    QStringList listed = cihazTexts();
    ASSERT_EQ(listed.size(), 7);
    // Index 2 is the third row inserted, 00007 with backup number 01, so the list follows table
    // order and not card order. Entries listed by a send show no backup number or privilege,
    // unlike those of a fetch.
    EXPECT_EQ(listed[2], "  00007         Aktif           Ayşe Kaya");
}

TEST_F(Terminals, SendWritesTheRowsNameAndAsksOncePerTerminal)
{
    auto a = fixture::startTerminal(sim::State{});
    auto b = fixture::startTerminal(sim::State{});
    define("A", a->port());
    define("B", b->port());
    load();
    PersonelRecord r;
    r.krtNo = "00009";
    r.ad = "Gül Ağaoğlu";
    r.durum = statusActive();
    r.fNumber = "11";
    r.prvl = "00";
    r.sifre = "0000000077";
    ASSERT_TRUE(db->insertPersonnel(r));
    tick({0, 1});
    session->send(answers, {"00009"});
    EXPECT_EQ(answers.asked, QStringList({"A", "B"}));
    for (auto *t : {a.get(), b.get()}) {
        const sim::State s = t->snapshot().state;
        EXPECT_EQ(s.users.at(9).card, 77u);
        EXPECT_EQ(nameTexts(s), QStringList({"9=Gül Ağaoğlu"}));
    }
    // A No writes nothing and still enables the terminal.
    answers.yes = false;
    // The first send left the counts of two terminals here. They are removed so that an empty list
    // tells about the next send alone.
    answers.finished.clear();
    // The same card now also gets a password row, which terminal A does not hold yet, so a write
    // in spite of the No would be visible.
    r.fNumber = "10";
    ASSERT_TRUE(db->insertPersonnel(r));
    tick({0});
    session->send(answers, {"00009"});
    EXPECT_TRUE(answers.finished.isEmpty());
    EXPECT_FALSE(a->snapshot().state.users.at(9).password.has_value());
    EXPECT_TRUE(a->snapshot().state.enabled);
}

TEST_F(Terminals, DeleteOnTheTerminalDeletesWhatEachEntryIsOnItsOwnTerminalOnly)
{
    auto a = fixture::startTerminal(twoUsers());
    auto b = fixture::startTerminal(twoUsers());
    define("A", a->port());
    define("B", b->port());
    load();
    // Nothing has been fetched, sent or tested yet, so there is no current terminal and the delete
    // ends there, although the callback would agree.
    EXPECT_EQ(session->deleteOnTerminal([] { return true; }).outcome, TerminalDeleteResult::Outcome::NoTerminal);
    tick({0, 1});
    session->fetch(answers);
    ASSERT_EQ(session->cihaz().size(), 8);
    ASSERT_EQ(session->currentTerminal()->cihazAd, "B");
    // The ticks cover all eight entries, four from A and four from B, though B alone is the
    // current terminal.
    session->cihaz().setAllChecked(true);
    // Declined: nothing changes, and the terminal is enabled again.
    TerminalDeleteResult result = session->deleteOnTerminal([] { return false; });
    EXPECT_EQ(result.outcome, TerminalDeleteResult::Outcome::Declined);
    EXPECT_EQ(session->cihaz().size(), 8);
    EXPECT_TRUE(b->snapshot().state.enabled);

    result = session->deleteOnTerminal([] { return true; });
    EXPECT_EQ(result.outcome, TerminalDeleteResult::Outcome::Done);
    EXPECT_EQ(result.deleted, 4);
    EXPECT_EQ(result.failed, 0);
    // The four ticked entries of A are counted apart: they are neither deleted nor failed, because
    // the delete works on the current terminal.
    EXPECT_EQ(result.otherTerminal, 4);
    EXPECT_TRUE(b->snapshot().state.users.empty()) << "fingers, password and card all gone";
    EXPECT_TRUE(b->snapshot().state.enabled);
    EXPECT_EQ(a->snapshot().state.users, twoUsers().users);
    ASSERT_EQ(session->cihaz().size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(session->cihaz().at(i).terminalId, session->currentTerminal()->id);

    // Gone already: the terminal refuses, and the entries of A stay listed.
    result = session->deleteOnTerminal([] { return true; });
    EXPECT_EQ(result.deleted, 0);
    EXPECT_EQ(result.otherTerminal, 4);
}

TEST_F(Terminals, ConnectionTestMarksEachTickedTerminalAndSkipsANameWithoutARow)
{
    auto a = fixture::startTerminal(sim::State{});
    define("A", a->port());
    // The list text carries its status after an underscore, so this name is cut at its own
    // underscore to "Ön". No row has that name, so the text stays cut and gets no status, although
    // the port answers.
    define("Ön_Kapı", a->port());
    define("C", fixture::deadPort());
    load();
    session->terminals().setAllChecked(true);
    session->connectionTest(answers);
    EXPECT_EQ(session->terminals().text(0), "A_Bağlantı Kuruldu ");
    EXPECT_EQ(session->terminals().text(1), "Ön");
    // The texts of the connection test end in a space. The fetch writes the same words without it,
    // so the two failure texts are not equal.
    EXPECT_EQ(session->terminals().text(2), "C_Bağlantı Kurulamadı ");
    // The current terminal is the last one looked up, whether or not it connected.
    ASSERT_TRUE(session->currentTerminal());
    EXPECT_EQ(session->currentTerminal()->cihazAd, "C");
    // A second step carries only the new status.
    tick({0});
    // The list text still holds the status of the first run. It has to be cut off before the
    // lookup, or A would not be found and a second status could pile up behind the first.
    session->connectionTest(answers);
    EXPECT_EQ(session->terminals().text(0), "A_Bağlantı Kuruldu ");
}

} // namespace
