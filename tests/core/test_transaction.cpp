// Many rows in one transaction, and each call's result speaking of that call only.
#include "fixture.h"

#include <functional>
#include <stdexcept>

using namespace talvor;
using talvor::test::DbFixture;

namespace {

// Builds a row whose number fields are zero-padded text: enrollment(1, 10) gives krtNo "00001" and
// fNumber "10". A backup of 10 or more fills sifre, a lower one pizi, so a row carries exactly one
// of the two.
PersonelRecord enrollment(int card, int backup = 0)
{
    PersonelRecord r;
    r.krtNo = QStringLiteral("%1").arg(card, 5, 10, QLatin1Char('0'));
    r.durum = QStringLiteral("Aktif");
    r.fNumber = QStringLiteral("%1").arg(backup, 2, 10, QLatin1Char('0'));
    r.prvl = QStringLiteral("00");
    if (backup >= 10)
        r.sifre = QStringLiteral("0000001234");
    else
        r.pizi = QStringLiteral("1 -2 3");
    return r;
}

// Reduces rows to keys such as "00001/00" in their given order, so one comparison covers count,
// identity and order.
QStringList cards(const QList<PersonelRecord> &rows)
{
    QStringList out;
    for (const PersonelRecord &r : rows)
        out << r.krtNo + u'/' + r.fNumber;
    return out;
}

} // namespace

// After a failed change every kind of call, read or write, starts with a clean slate.
TEST_F(DbFixture, AFailedCallLeavesNoErrorForTheNextOne)
{
    // Each call gives its result's message.
    const std::pair<const char *, std::function<QString()>> calls[] = {
        {"personnel",
         [&] {
             const auto r = db->personnel();
             EXPECT_TRUE(r && r->isEmpty());
             return r.errorMessage();
         }},
        {"settings",
         [&] {
             const auto r = db->settings();
             EXPECT_TRUE(r && r->present);
             return r.errorMessage();
         }},
        {"bell schedule",
         [&] {
             const auto r = db->bellSchedule();
             EXPECT_EQ(r.valueOr({}).size(), 8);
             return r.errorMessage();
         }},
        {"all devices", [&] { return db->allDevices().errorMessage(); }},
        {"listed devices", [&] { return db->listedDevices().errorMessage(); }},
        {"device by name",
         [&] {
             const auto r = db->deviceByName(QStringLiteral("yok"));
             // A failed lookup and an absent name both look like nullopt here; the empty-message
             // check in the loop tells them apart.
             EXPECT_FALSE(r.valueOr(std::nullopt));
             return r.errorMessage();
         }},
        {"name clashes", [&] { return db->nameClashes(QStringLiteral("a"), QStringLiteral("b")).errorMessage(); }},
        {"store settings", [&] { return db->storeSettings(false, false).errorMessage(); }},
        {"delete personnel", [&] { return db->deletePersonnel(QStringLiteral("00001")).errorMessage(); }},
        {"update personnel",
         [&] { return db->updatePersonnel(QStringLiteral("1"), QStringLiteral("2"), {}, {}).errorMessage(); }},
    };
    for (const auto &[what, call] : calls) {
        SCOPED_TRACE(what);
        // S6 on a row that is not there.
        const Result<> failed = db->updateDevice(999, device(QStringLiteral("Yok")));
        // The failure is provoked anew before each call and must carry a message, otherwise an
        // empty message afterwards would prove nothing.
        ASSERT_FALSE(failed);
        ASSERT_FALSE(failed.errorMessage().isEmpty());
        EXPECT_EQ(call(), QString());
    }
}

TEST_F(DbFixture, ManyEnrollmentsGoInTogetherOrNotAtAll)
{
    QList<PersonelRecord> rows;
    // Each card gives a pizi row and then a sifre row, ten in all, so stored[1] below is the sifre
    // row of card 1.
    for (int card = 1; card <= 5; ++card)
        rows << enrollment(card, 0) << enrollment(card, 10);
    ASSERT_TRUE(testsupport::ok(db->insertPersonnel(rows)));
    reopen();
    const QList<PersonelRecord> stored = db->personnel().value();
    EXPECT_EQ(cards(stored), cards(rows));
    ASSERT_EQ(stored.size(), 10);
    EXPECT_EQ(stored[1].sifre, QStringLiteral("0000001234"));
    // personnel() returned the readable value above, while the column itself holds the protected
    // form.
    EXPECT_TRUE(SecretStore::isProtected(
        rawValue(QStringLiteral("SELECT SIFRE FROM PERSONEL WHERE SIFRE IS NOT NULL")).toString()));
    EXPECT_TRUE(db->insertPersonnel(QList<PersonelRecord>()));

    // One row refused in the middle: none of the batch stays.
    refuse(QStringLiteral("refuse"), QStringLiteral("BEFORE INSERT ON PERSONEL"), QStringLiteral("reddedildi"),
           QStringLiteral("NEW.KRTNO = '00103'"));
    QList<PersonelRecord> batch;
    // Card 103 is the third of five, with rows both before and after it; the count must stay at
    // the earlier 10.
    for (int card = 101; card <= 105; ++card)
        batch << enrollment(card);
    const Result<> refused = db->insertPersonnel(batch);
    EXPECT_FALSE(refused);
    EXPECT_TRUE(refused.errorMessage().contains(QStringLiteral("reddedildi"))) << refused.errorMessage().toStdString();
    EXPECT_EQ(db->personnel()->size(), 10);
    // The connection is not left inside a transaction: the next write lasts.
    raw(dropTrigger(QStringLiteral("refuse"), QStringLiteral("PERSONEL")));
    ASSERT_TRUE(db->insertPersonnel(enrollment(200)));
    reopen();
    EXPECT_EQ(db->personnel()->size(), 11);
}

TEST_F(DbFixture, ATransactionLeftByAnExceptionLeavesNoRows)
{
    try {
        ScopedTransaction transaction(*db);
        ASSERT_TRUE(transaction.isActive());
        ASSERT_TRUE(db->insertPersonnel(enrollment(1)));
        ASSERT_TRUE(db->insertPersonnel(QList<PersonelRecord>{enrollment(2), enrollment(3)}));
        // Stack unwinding destroys the uncommitted scope, which rolls back all three rows before
        // the handler runs.
        throw std::runtime_error("kesildi");
    } catch (const std::runtime_error &) {}
    EXPECT_TRUE(db->personnel()->isEmpty());
    reopen();
    EXPECT_TRUE(db->personnel()->isEmpty());
}

// An inner scope that is not committed undoes only its own rows.
TEST_F(DbFixture, NestedScopesRollBackOnlyTheirOwnRows)
{
    {
        ScopedTransaction outer(*db);
        ASSERT_TRUE(db->insertPersonnel(enrollment(1)));
        {
            ScopedTransaction inner(*db);
            ASSERT_TRUE(inner.isActive()) << inner.begun().errorMessage().toStdString();
            // Card 2 is dropped when inner ends without a commit, while card 1 stays pending in
            // outer.
            ASSERT_TRUE(db->insertPersonnel(enrollment(2)));
        }
        // A batch can still join outer after the inner rollback, so outer was not ended along with
        // it.
        ASSERT_TRUE(db->insertPersonnel(QList<PersonelRecord>{enrollment(3)}));
        ASSERT_TRUE(testsupport::ok(outer.commit()));
        EXPECT_FALSE(outer.commit()); // nothing left to commit
    }
    reopen();
    EXPECT_EQ(cards(db->personnel().value()), QStringList({"00001/00", "00003/00"}));
}

// A deferred constraint fails only at the commit: the batch reports it, keeps nothing and
// leaves the connection usable.
TEST_F(DbFixture, ACommitThatFailsIsReported)
{
    // SQLite by default ignores foreign keys until this is set on the connection; PostgreSQL
    // enforces them without a setting.
    if (!testsupport::onServer())
        raw(QStringLiteral("PRAGMA foreign_keys = ON"));
    raw(QStringLiteral("CREATE TABLE KART (NO TEXT PRIMARY KEY)"));
    // KART stays empty, so every number the trigger copies into BAG breaks the reference, but
    // being deferred it is checked only at the commit.
    raw(QStringLiteral("CREATE TABLE BAG (NO TEXT REFERENCES KART(NO) DEFERRABLE INITIALLY DEFERRED)"));
    // Two bodies for the two databases: the PL/pgSQL one needs RETURN NEW because a trigger
    // function may not end without a return.
    addTrigger(QStringLiteral("bag"), QStringLiteral("AFTER INSERT ON PERSONEL"), {},
               QStringLiteral("INSERT INTO BAG VALUES (NEW.KRTNO);"),
               QStringLiteral("INSERT INTO BAG VALUES (NEW.KRTNO); RETURN NEW;"));

    // The inserts themselves succeed; the failure comes from the commit insertPersonnel() makes,
    // which the message prefix confirms.
    const Result<> batch = db->insertPersonnel(QList<PersonelRecord>{enrollment(1), enrollment(2)});
    EXPECT_FALSE(batch);
    EXPECT_TRUE(batch.errorMessage().startsWith(QStringLiteral("Veritabanı değişiklikleri kaydedilemedi")))
        << batch.errorMessage().toStdString();
    EXPECT_TRUE(db->personnel()->isEmpty());

    {
        ScopedTransaction transaction(*db);
        ASSERT_TRUE(db->insertPersonnel(enrollment(3)));
        const Result<> committed = transaction.commit();
        EXPECT_FALSE(committed);
        EXPECT_FALSE(committed.errorMessage().isEmpty());
        // SQLite keeps a transaction open when a deferred foreign key makes COMMIT fail, so it
        // takes a rollback for the scope to become inactive and the next write to start afresh.
        EXPECT_FALSE(transaction.isActive());
    }

    // With the trigger still there, card 4 would fail the same way. The final list shows that
    // cards 1 to 3 left nothing behind.
    raw(dropTrigger(QStringLiteral("bag"), QStringLiteral("PERSONEL")));
    ASSERT_TRUE(testsupport::ok(db->insertPersonnel(QList<PersonelRecord>{enrollment(4)})));
    reopen();
    EXPECT_EQ(cards(db->personnel().value()), QStringList({"00004/00"}));
}
