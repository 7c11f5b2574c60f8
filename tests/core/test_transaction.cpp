// Many rows in one transaction, and lastError() speaking only of the latest call.
#include "fixture.h"

#include <functional>
#include <stdexcept>

using namespace talvor;
using talvor::test::DbFixture;

namespace {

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
    const std::pair<const char *, std::function<void()>> calls[] = {
        {"personnel", [&] { EXPECT_TRUE(db->personnel().isEmpty()); }},
        {"settings", [&] { EXPECT_TRUE(db->settings().present); }},
        {"bell schedule", [&] { EXPECT_EQ(db->bellSchedule().size(), 8); }},
        {"all devices", [&] { db->allDevices(); }},
        {"listed devices", [&] { db->listedDevices(); }},
        {"device by name", [&] { EXPECT_FALSE(db->deviceByName(QStringLiteral("yok"))); }},
        {"name clashes", [&] { db->nameClashes(QStringLiteral("a"), QStringLiteral("b")); }},
        {"store settings", [&] { EXPECT_TRUE(db->storeSettings(false, false)); }},
        {"delete personnel", [&] { EXPECT_TRUE(db->deletePersonnel(QStringLiteral("00001"))); }},
        {"update personnel",
         [&] { EXPECT_TRUE(db->updatePersonnel(QStringLiteral("1"), QStringLiteral("2"), {}, {})); }},
    };
    for (const auto &[what, call] : calls) {
        SCOPED_TRACE(what);
        // S6 on a row that is not there.
        ASSERT_FALSE(db->updateDevice(999, device(QStringLiteral("Yok"))));
        ASSERT_FALSE(db->lastError().isEmpty());
        call();
        EXPECT_EQ(db->lastError(), QString());
    }
}

TEST_F(DbFixture, ManyEnrollmentsGoInTogetherOrNotAtAll)
{
    QList<PersonelRecord> rows;
    for (int card = 1; card <= 5; ++card)
        rows << enrollment(card, 0) << enrollment(card, 10);
    ASSERT_TRUE(db->insertPersonnel(rows)) << db->lastError().toStdString();
    reopen();
    const QList<PersonelRecord> stored = db->personnel();
    EXPECT_EQ(cards(stored), cards(rows));
    ASSERT_EQ(stored.size(), 10);
    EXPECT_EQ(stored[1].sifre, QStringLiteral("0000001234"));
    EXPECT_TRUE(SecretStore::isProtected(
        rawValue(QStringLiteral("SELECT SIFRE FROM PERSONEL WHERE SIFRE IS NOT NULL")).toString()));
    EXPECT_TRUE(db->insertPersonnel(QList<PersonelRecord>()));

    // One row refused in the middle: none of the batch stays.
    raw(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON PERSONEL WHEN NEW.KRTNO = '00103' "
                       "BEGIN SELECT RAISE(ABORT, 'reddedildi'); END"));
    QList<PersonelRecord> batch;
    for (int card = 101; card <= 105; ++card)
        batch << enrollment(card);
    EXPECT_FALSE(db->insertPersonnel(batch));
    EXPECT_TRUE(db->lastError().contains(QStringLiteral("reddedildi"))) << db->lastError().toStdString();
    EXPECT_EQ(db->personnel().size(), 10);
    // The connection is not left inside a transaction: the next write lasts.
    raw(QStringLiteral("DROP TRIGGER refuse"));
    ASSERT_TRUE(db->insertPersonnel(enrollment(200)));
    reopen();
    EXPECT_EQ(db->personnel().size(), 11);
}

TEST_F(DbFixture, ATransactionLeftByAnExceptionLeavesNoRows)
{
    try {
        ScopedTransaction transaction(*db);
        ASSERT_TRUE(transaction.isActive());
        ASSERT_TRUE(db->insertPersonnel(enrollment(1)));
        ASSERT_TRUE(db->insertPersonnel(QList<PersonelRecord>{enrollment(2), enrollment(3)}));
        throw std::runtime_error("kesildi");
    } catch (const std::runtime_error &) {}
    EXPECT_TRUE(db->personnel().isEmpty());
    reopen();
    EXPECT_TRUE(db->personnel().isEmpty());
}

// An inner scope that is not committed undoes only its own rows.
TEST_F(DbFixture, NestedScopesRollBackOnlyTheirOwnRows)
{
    {
        ScopedTransaction outer(*db);
        ASSERT_TRUE(db->insertPersonnel(enrollment(1)));
        {
            ScopedTransaction inner(*db);
            ASSERT_TRUE(inner.isActive()) << db->lastError().toStdString();
            ASSERT_TRUE(db->insertPersonnel(enrollment(2)));
        }
        ASSERT_TRUE(db->insertPersonnel(QList<PersonelRecord>{enrollment(3)}));
        ASSERT_TRUE(outer.commit()) << db->lastError().toStdString();
        EXPECT_FALSE(outer.commit()); // nothing left to commit
    }
    reopen();
    EXPECT_EQ(cards(db->personnel()), QStringList({"00001/00", "00003/00"}));
}

// A deferred constraint fails only at the commit: the batch reports it, keeps nothing and
// leaves the connection usable.
TEST_F(DbFixture, ACommitThatFailsIsReported)
{
    raw(QStringLiteral("PRAGMA foreign_keys = ON"));
    raw(QStringLiteral("CREATE TABLE KART (NO TEXT PRIMARY KEY)"));
    raw(QStringLiteral("CREATE TABLE BAG (NO TEXT REFERENCES KART(NO) DEFERRABLE INITIALLY DEFERRED)"));
    raw(QStringLiteral("CREATE TRIGGER bag AFTER INSERT ON PERSONEL BEGIN INSERT INTO BAG VALUES (NEW.KRTNO); END"));

    EXPECT_FALSE(db->insertPersonnel(QList<PersonelRecord>{enrollment(1), enrollment(2)}));
    EXPECT_TRUE(db->lastError().startsWith(QStringLiteral("Veritabanı değişiklikleri kaydedilemedi")))
        << db->lastError().toStdString();
    EXPECT_TRUE(db->personnel().isEmpty());

    {
        ScopedTransaction transaction(*db);
        ASSERT_TRUE(db->insertPersonnel(enrollment(3)));
        EXPECT_FALSE(transaction.commit());
        EXPECT_FALSE(db->lastError().isEmpty());
        EXPECT_FALSE(transaction.isActive());
    }

    raw(QStringLiteral("DROP TRIGGER bag"));
    ASSERT_TRUE(db->insertPersonnel(QList<PersonelRecord>{enrollment(4)})) << db->lastError().toStdString();
    reopen();
    EXPECT_EQ(cards(db->personnel()), QStringList({"00004/00"}));
}
