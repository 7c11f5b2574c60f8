// Store on the PC, delete on the PC and the edit's save, on a real database file: each
// entry's own enrollment is stored, replacing the row of the same card and backup number.
#include "../support/databasetest.h"
#include "talvor/personnelsession.h"

#include <vordek/vordek.h>

#include <gtest/gtest.h>

using namespace talvor;

namespace {

// The first value is seed * 1000, so it alone tells which template a row holds. Seed 51 starts
// with 51000 and counts down from there.
TemplateValues pattern(int32_t seed)
{
    TemplateValues v{};
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = seed * 1000 - int32_t(i);
    return v;
}

// The tests play the part of the fetch: they put entries into the terminal list themselves, then
// run the session's store, edit and delete and compare the rows in the database.
class Store : public testsupport::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // The session is built on *db, so the base set-up has to come first.
        session = std::make_unique<PersonnelSession>(*db, control);
    }
    void TearDown() override
    {
        // The session works on the database object and must be gone before that object is
        // destroyed.
        session.reset();
        db.reset();
    }

    // A terminal entry as the fetch lists it, its template in the session's spool.
    PersonnelEntry fetched(int32_t enroll, int16_t backup, const QString &name = QString())
    {
        PersonnelEntry e;
        e.krtNo = cardNumberText(enroll);
        e.durum = statusActive();
        e.layout = EntryLayout::Terminal;
        e.terminalId = 1;
        e.enrollNumber = enroll;
        e.backupNumber = backup;
        e.privilege = 1;
        e.ad = name;
        e.nameRead = !name.isEmpty();
        // Passwords and cards carry a number, the lower backup numbers a template. The card value
        // lies above 2^31, so a signed conversion on the way would show.
        if (backup >= passwordBackup) {
            e.hasSecret = true;
            e.secret = backup == cardBackup ? 4000000000u : 42u;
        } else {
            // The seed joins user and backup number: user 5 with finger 3 gives 53, and its stored
            // template starts with 53000.
            e.templateSlot = *spoolFor().append(pattern(enroll * 10 + backup));
        }
        e.checked = true;
        return e;
    }
    // The session hands out its spool as const, but fetched() must add templates to the very spool
    // that the store reads from, hence the cast.
    TemplateSpool &spoolFor() { return const_cast<TemplateSpool &>(session->spool()); }

    // Gives one text per row in database order: card/name/status/backup
    // number/privilege/password/first template value. A missing password or template shows as "-",
    // and a template text that does not parse shows as 0.
    QStringList rows()
    {
        QStringList out;
        for (const PersonelRecord &r : db->personnel().value())
            out << QStringList{r.krtNo,
                               r.ad,
                               r.durum,
                               r.fNumber,
                               r.prvl,
                               r.sifre.value_or("-"),
                               r.pizi ? QString::number(templateFromText(*r.pizi).value_or(TemplateValues{})[0])
                                      : QStringLiteral("-")}
                       .join(u'/');
        return out;
    }

    vordek::VORDEK control;
    std::unique_ptr<PersonnelSession> session;
};

TEST_F(Store, EveryEntryStoresItsOwnEnrollmentAndASecondStoreReplacesIt)
{
    session->cihaz().append(fetched(5, 0, QStringLiteral("Şükrü")));
    session->cihaz().append(fetched(5, 1, QStringLiteral("Şükrü")));
    session->cihaz().append(fetched(5, passwordBackup, QStringLiteral("Şükrü")));
    session->cihaz().append(fetched(123456, cardBackup));
    // The one entry without a tick: it must be missing from the count, the rows and the PC list.
    PersonnelEntry unticked = fetched(9, 0);
    unticked.checked = false;
    session->cihaz().append(unticked);

    Result<int> result = session->storeOnPc();
    ASSERT_TRUE(result) << result.error().message.toStdString();
    EXPECT_EQ(result.valueOr(0), 4);
    // User 5 has three rows, told apart by backup number. Fingers 0 and 1 start with 50000 and
    // 51000, from seeds 50 and 51, and the user without a name has nothing between the first two
    // slashes.
    const QStringList expected = {"00005/Şükrü/Aktif/00/01/-/50000", "00005/Şükrü/Aktif/01/01/-/51000",
                                  "00005/Şükrü/Aktif/10/01/0000000042/-", "123456//Aktif/11/01/4000000000/-"};
    EXPECT_EQ(rows(), expected);
    // The passwords are stored protected.
    EXPECT_TRUE(SecretStore::isProtected(rawValue("SELECT SIFRE FROM PERSONEL WHERE FNUMBER = '10'").toString()));
    // The store also fills the PC list, one entry per stored row.
    ASSERT_EQ(session->pc().size(), 4);
    EXPECT_EQ(session->pc().text(3), QStringLiteral("  123456         Aktif           "));

    // Again, after the name was given on the PC: still one row per enrollment, and a
    // terminal without a name for the user leaves the PC's name alone.
    ASSERT_TRUE(db->updatePersonnel("123456", "123456", "Aktif", "Kart"));
    result = session->storeOnPc();
    ASSERT_TRUE(result) << result.error().message.toStdString();
    QStringList again = expected;
    // Only the name differs from the first result. The terminal entry has none, and storing it
    // must not clear the one given on the PC.
    again[3] = "123456/Kart/Aktif/11/01/4000000000/-";
    EXPECT_EQ(rows(), again);
}

// A stored entry takes the place of the first row with the same card and backup number, and
// further rows of that pair disappear.
TEST_F(Store, ReplacementKeepsThePlaceAndFoldsOldDuplicatesIntoOneRow)
{
    PersonelRecord old;
    old.krtNo = "00005";
    old.durum = "Pasif";
    old.fNumber = "00";
    old.prvl = "00";
    old.pizi = templateText(pattern(1));
    PersonelRecord other = old;
    other.krtNo = "00006";
    // Two equal rows of card 5 stand around one of card 6. After the store card 5 must be first
    // with a single row, and card 6 must keep its template value 1000.
    ASSERT_TRUE(db->insertPersonnel(QList<PersonelRecord>{old, other, old}));
    // A row whose enrollment was never read (no FNUMBER) is replaced by another such row.
    PersonelRecord unread;
    unread.krtNo = "00007";
    unread.durum = "Aktif";
    ASSERT_TRUE(db->insertPersonnel(unread));
    // Checked in the database itself, since rows() prints NULL and an empty text alike.
    EXPECT_TRUE(rawValue("SELECT COUNT(*) FROM PERSONEL WHERE FNUMBER IS NULL AND PRVL IS NULL").toInt() == 1);

    // Backup number and privilege are left at their defaults, as for an enrollment that was not
    // read. The status differs from the stored row's, so a replacement can be seen.
    PersonnelEntry noData;
    noData.krtNo = "00007";
    noData.durum = statusPassive();
    noData.layout = EntryLayout::Terminal;
    noData.terminalId = 1;
    noData.enrollNumber = 7;
    noData.checked = true;
    session->cihaz().append(fetched(5, 0));
    session->cihaz().append(noData);
    ASSERT_TRUE(session->storeOnPc());
    EXPECT_EQ(rows(), QStringList({"00005//Aktif/00/01/-/50000", "00006//Pasif/00/00/-/1000", "00007//Pasif///-/-"}));
}

TEST_F(Store, AStoreThatCannotBeWrittenKeepsNothing)
{
    session->cihaz().append(fetched(5, 0));
    session->cihaz().append(fetched(6, 0));
    // Refuses only the second entry's card, so the failure falls after an entry that could be
    // written, and that one must not remain either.
    refuse("refuse", "BEFORE INSERT ON PERSONEL", "refused", "NEW.KRTNO = '00006'");
    const Result<int> result = session->storeOnPc();
    ASSERT_FALSE(result);
    EXPECT_FALSE(result.error().message.isEmpty());
    // A failed result holds no count, so valueOr() gives its fallback.
    EXPECT_EQ(result.valueOr(0), 0);
    EXPECT_TRUE(db->personnel()->isEmpty());
    // The list on screen must agree with the database, so it gets no entries from a failed store.
    EXPECT_EQ(session->pc().size(), 0);
}

TEST(EditCard, NumbersAreRoundedPaddedAndKeptWithinFiveDigits)
{
    struct Case {
        const char *text;
        const char *stored; // nullptr: refused
        bool notANumber;
    };
    // Halves go to the even neighbour: 12.5 becomes 12 and 13.5 becomes 14. A comma works as a
    // decimal point, so 12,6 gives 13. The limits 0 and 99999 are both accepted, and 32768 shows
    // that the range is not that of a signed 16-bit number.
    const Case cases[] = {
        {"7", "00007", false},      {"42", "00042", false},   {"815", "00815", false},   {"4711", "04711", false},
        {"12345", "12345", false},  {"007", "00007", false},  {" 9 ", "00009", false},   {"0", "00000", false},
        {"99999", "99999", false},  {"12.5", "00012", false}, {"13.5", "00014", false},  {"12,6", "00013", false},
        {"", nullptr, true},        {"abc", nullptr, true},   {"1x", nullptr, true},     {"-1", nullptr, false},
        {"100000", nullptr, false}, {"1e9", nullptr, false},  {"32768", "32768", false},
    };
    for (const Case &c : cases) {
        const Result<QString> card = editedCardNumber(QString::fromLatin1(c.text));
        if (c.stored) {
            EXPECT_EQ(card.valueOr(QString()), QString::fromLatin1(c.stored)) << c.text;
            continue;
        }
        ASSERT_FALSE(card) << c.text;
        // Two refusals are told apart: empty or non-numeric text gets the message about a blank
        // number, while -1, 100000 and 1e9 are numbers and get the one about the range.
        EXPECT_EQ(card.error().message, c.notANumber
                                            ? QStringLiteral("KartNumarası Boş Bırakılamaz...")
                                            : QStringLiteral("Kart Numarası 0 İle 99999 Arasında Olmalıdır..."))
            << c.text;
    }
}

TEST_F(Store, EditOfAPcEntryChangesTheRowsOfItsOldCardOnly)
{
    PersonelRecord r;
    r.durum = "Aktif";
    r.fNumber = "00";
    r.krtNo = "00005";
    PersonelRecord seven = r;
    seven.krtNo = "00007";
    seven.ad = "Yedi";
    // The two rows of the old card surround a row that already has the new card number, so the
    // edit can be seen to miss it.
    ASSERT_TRUE(db->insertPersonnel(QList<PersonelRecord>{r, seven, r}));
    session->pc().append(pcEntry("00005", "Aktif", ""));
    // The first argument picks the list, 2 for the PC and 1 for the terminal as in the next test,
    // and the second is the row in it. Then come the old card, the new card, the status and the
    // name.
    const Result<> saved = session->saveEdit(2, 0, "00005", "00007", "Aktif", "İpek");
    ASSERT_TRUE(saved) << saved.error().message.toStdString();
    EXPECT_EQ(session->pc().text(0), QStringLiteral("  00007         Aktif           İpek"));
    QStringList ads;
    for (const PersonelRecord &p : db->personnel().value())
        ads << p.krtNo + u'/' + p.ad;
    // Both rows of 00005 take the new card and name though the list had one entry for them. The
    // row that was 00007 before keeps the name Yedi.
    EXPECT_EQ(ads, QStringList({"00007/İpek", "00007/Yedi", "00007/İpek"}));
}

TEST_F(Store, EditedTerminalEntryIsStoredUnderItsNewCardWithItsOwnTemplate)
{
    session->cihaz().append(fetched(5, 3, QStringLiteral("Eski")));
    // The edit changes the entry in the list only. The template slot and backup number stay with
    // it for the later store.
    ASSERT_TRUE(session->saveEdit(1, 0, "00005", "00008", "Aktif", "Yeni"));
    EXPECT_EQ(session->cihaz().text(0), QStringLiteral("  00008         Aktif           Yeni"));
    // Nothing is written to the database for a terminal entry.
    EXPECT_TRUE(db->personnel()->isEmpty());
    // Its enrollment is still the terminal's user 5.
    EXPECT_EQ(session->cihaz().at(0).enrollNumber, 5);
    ASSERT_TRUE(session->storeOnPc());
    // The row has the edited card and name, but backup number 03 and template value 53000 still
    // come from user 5.
    EXPECT_EQ(rows(), QStringList({"00008/Yeni/Aktif/03/01/-/53000"}));
}

TEST_F(Store, EditOfAnEntryThatIsGoneChangesNothing)
{
    // The PC list is empty, so row 0 does not exist and the edit must be refused with a message.
    const Result<> saved = session->saveEdit(2, 0, "00005", "00007", "Aktif", "X");
    ASSERT_FALSE(saved);
    EXPECT_FALSE(saved.error().message.isEmpty());
}

TEST_F(Store, DeleteOnThePcRemovesEveryRowOfTheCardButOnlyTheTickedEntries)
{
    PersonelRecord r;
    r.durum = "Aktif";
    r.krtNo = "00005";
    PersonelRecord six = r;
    six.krtNo = "00006";
    ASSERT_TRUE(db->insertPersonnel(QList<PersonelRecord>{r, r, six}));
    for (const char *card : {"00005", "00005", "00006"})
        session->pc().append(pcEntry(QString::fromLatin1(card), "Aktif", ""));
    // Only the first of the two entries for card 00005 is ticked.
    session->pc().setChecked(0, true);
    const PcDeleteResult result = session->deleteOnPc();
    EXPECT_TRUE(result.error.isEmpty());
    // Counts the ticked entry, not the two database rows that went with it.
    EXPECT_EQ(result.removed, 1);
    // The unticked entry of the same card stays in the list although its rows are deleted: the
    // list goes by ticks, the database by card number.
    ASSERT_EQ(session->pc().size(), 2);
    EXPECT_EQ(session->pc().at(0).krtNo, "00005");
    ASSERT_EQ(db->personnel()->size(), 1);
    EXPECT_EQ(db->personnel()->first().krtNo, "00006");
}

} // namespace
