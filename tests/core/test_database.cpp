/*
 * Runs the terminal, personnel, settings and bell tables through Database and checks both what it
 * returns and what it stored. The fixture tests start on an open database; rawValue() and raw() go
 * past the record methods, to see stored values or plant foreign ones, and reopen() shows what
 * survives a restart. The DatabaseOpen tests build their own directory and key path, because there
 * the open itself is under test. The same fixture tests can run against a server, so expectations
 * that differ there branch on onServer() or sit after TALVOR_SQLITE_ONLY().
 */
#include "../support/databaselock.h"
#include "fixture.h"
#include "talvor/datadirectory.h"
#include "talvor/devicelistmodel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace talvor;
using talvor::test::DbFixture;

namespace {

// Keeps the order of the rows, so one list comparison checks both which rows came back and in what
// sequence.
QStringList names(const QList<CihazRecord> &rows)
{
    QStringList out;
    for (const CihazRecord &r : rows)
        out << r.cihazAd;
    return out;
}

} // namespace

TEST_F(DbFixture, NewFileHasTablesInColumnOrderAndFixedRows)
{
    // Comparing the two booleans checks both directions: the file must exist in a file run and
    // must not appear in a server run.
    EXPECT_EQ(QFile::exists(dataDir + QStringLiteral("/Database.db")), !testsupport::onServer());
    EXPECT_EQ(columnsOf(QStringLiteral("CIHAZ")),
              QStringList({"ID", "CIHAZNO", "CIHAZAD", "BAGTUR", "COMNO", "BAUDRATE", "IP", "PORT", "SIFRE", "VERIYOLU",
                           "GOSTER", "DURUM"}));
    // The server's tables carry the row order the file keeps in rowid, as a last column.
    QStringList personel({"KRTNO", "AD", "DURUM", "PIZI", "SIFRE", "FNUMBER", "PRVL"});
    if (testsupport::onServer())
        personel << "TALVOR_ROWID";
    EXPECT_EQ(columnsOf(QStringLiteral("PERSONEL")), personel);
    EXPECT_EQ(columnsOf(QStringLiteral("AYAR")), QStringList({"SERI", "SIL"}));
    const QStringList zil = columnsOf(QStringLiteral("ZIL"));
    // zilColumnCount leaves out the row-order column, so a server run expects one more. The count
    // is asserted before zil[0] and zil[1] are read, since indexing a shorter list would stop the
    // whole program.
    ASSERT_EQ(zil.size(), zilColumnCount + (testsupport::onServer() ? 1 : 0));
    EXPECT_EQ(zil[0], "GUN");
    EXPECT_EQ(zil[1], "SURE");

    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM AYAR")).toInt(), 1);
    const AyarRecord ayar = db->settings().value();
    EXPECT_TRUE(ayar.present);
    EXPECT_FALSE(ayar.seri);
    EXPECT_FALSE(ayar.sil);

    const QList<ZilRecord> days = db->bellSchedule().value();
    ASSERT_EQ(days.size(), 8);
    // The days must come back in the order of zilDayNames(), as later tests pick a day by its
    // index. An unset slot is not null: it reads as the placeholder time with minutes and kind at
    // 0.
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(days[qsizetype(i)].gun, zilDayNames()[i]);
        for (const ZilSlot &slot : days[qsizetype(i)].entries) {
            EXPECT_EQ(slot.time, "__:__");
            EXPECT_EQ(slot.minutes, 0);
            EXPECT_EQ(slot.kind, 0);
        }
    }
    EXPECT_TRUE(db->allDevices()->isEmpty());
    EXPECT_TRUE(db->personnel()->isEmpty());
}

// A file an older program wrote has no ledger; the next open adds it and keeps the rows.
TEST_F(DbFixture, AFileWithoutTheLedgerGetsItAtOpen)
{
    TALVOR_SQLITE_ONLY();
    const QStringList ledger(
        {"ID", "CIHAZID", "CIHAZNO", "KRTNO", "DOGRULAMA", "YIL", "AY", "GUN", "SAAT", "DAKIKA", "SIRA", "ALINDI"});
    EXPECT_EQ(columnsOf(QStringLiteral("HAREKET")), ledger);
    CihazFields f;
    f.cihazNo = QStringLiteral("1");
    f.cihazAd = QStringLiteral("Giriş");
    // This row is the witness for the upgrade: still counting one device after each reopen shows
    // that the missing tables were added without recreating CIHAZ.
    ASSERT_TRUE(db->insertDevice(f));
    // Without both tables (the marker came with a later program), or without the marker only.
    for (const char *drop : {"DROP TABLE HAREKET; DROP TABLE HAREKETIZ", "DROP TABLE HAREKETIZ"}) {
        SCOPED_TRACE(drop);
        // The SQLite driver runs one statement per call, so the pair is split first. The second
        // entry has no separator and passes through as a single statement; it finds HAREKETIZ
        // again because the first pass put it back.
        for (const QString &statement : QString::fromLatin1(drop).split(QStringLiteral("; ")))
            raw(statement);
        reopen();
        EXPECT_EQ(columnsOf(QStringLiteral("HAREKET")), ledger);
        // value(0) gives an empty string when the table is absent, so a missing marker shows up as
        // a failed comparison, not as an index out of range.
        EXPECT_EQ(columnsOf(QStringLiteral("HAREKETIZ")).value(0), "CIHAZID");
        EXPECT_EQ(db->allDevices()->size(), 1);
    }
}

TEST_F(DbFixture, ListedDevicesFilterOnGosterTextAndKeepTableOrder)
{
    // Names out of alphabetical order so table order and name order differ.
    for (const auto &[name, goster] :
         {std::pair{"Zemin", "1"}, {"Arşiv", "0"}, {"Bahçe", "1"}, {"Depo", " 1"}, {"Giriş", ""}, {"Çatı", "1"}})
        ASSERT_TRUE(db->insertDevice(device(QString::fromUtf8(name), QString::fromUtf8(goster))));
    // Only the exact text "1" counts as listed: " 1" with its leading space and the empty text are
    // both left out, so the column must not be compared as a number.
    EXPECT_EQ(names(db->listedDevices().value()), QStringList({"Zemin", "Bahçe", "Çatı"}));
    EXPECT_EQ(names(db->allDevices().value()), QStringList({"Zemin", "Arşiv", "Bahçe", "Depo", "Giriş", "Çatı"}));
    // With true the rows are sorted by name in Turkish order. Çatı belongs between Bahçe and Depo;
    // a plain comparison of character codes would put it after Zemin.
    EXPECT_EQ(names(db->allDevices(true).value()), QStringList({"Arşiv", "Bahçe", "Çatı", "Depo", "Giriş", "Zemin"}));

    // A deleted row does not give its ID to the next one: new rows come last.
    const auto rows = db->allDevices().value();
    // The last row in table order is Çatı, the one with the highest ID. Its removal is the case
    // where a reused ID could occur. Yeni is then expected in the listed rows, which relies on
    // device() setting GOSTER to "1" when no second argument is given.
    ASSERT_TRUE(db->deleteDevice(rows.last().id));
    ASSERT_TRUE(db->insertDevice(device(QStringLiteral("Yeni"))));
    EXPECT_EQ(names(db->listedDevices().value()), QStringList({"Zemin", "Bahçe", "Yeni"}));
}

TEST_F(DbFixture, LookupByNameTakesFirstRowAndClashRule)
{
    CihazFields first = device(QStringLiteral("Kapı"));
    first.cihazNo = QStringLiteral("7");
    CihazFields second = device(QStringLiteral("Kapı"));
    second.cihazNo = QStringLiteral("8");
    // Both inserts must succeed: the table itself accepts equal names, and keeping them unique is
    // left to callers, who can ask nameClashes() beforehand.
    ASSERT_TRUE(db->insertDevice(first));
    ASSERT_TRUE(db->insertDevice(second));
    ASSERT_TRUE(db->insertDevice(device(QStringLiteral("Bahçe"))));

    const auto found = db->deviceByName(QStringLiteral("Kapı")).value();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->cihazNo, 7);
    // An unknown name is not an error. The Result succeeds and carries an empty optional, so
    // callers have two things to test: whether the query worked and whether a row was found.
    EXPECT_FALSE(db->deviceByName(QStringLiteral("kapı")).value());

    struct Case {
        const char *newName;
        const char *currentName;
        qsizetype clashes;
    };
    // The count is of stored rows with the new name, unless that name equals the current one. Kapı
    // from Bahçe therefore gives 2, one for each Kapı row, while Kapı from Kapı gives 0 although
    // two rows carry it.
    const Case cases[] = {
        {"Kapı", "Kapı", 0},                      // unchanged name never clashes with itself
        {"Kapı", "Bahçe", 2},                     // renaming onto an existing name
        {"Bahçe", "Kapı", 1}, {"Yok", "Kapı", 0}, // new name nobody has
        {"bahçe", "Kapı", 0},                     // exact comparison
    };
    for (const Case &c : cases)
        EXPECT_EQ(db->nameClashes(QString::fromUtf8(c.newName), QString::fromUtf8(c.currentName))->size(), c.clashes)
            << c.newName << " from " << c.currentName;
}

// A lock another program takes while the database is open: the write waits, then says
// the file is in use (not a bare engine error), and works again once the lock is gone.
TEST_F(DbFixture, AWriteDuringAnotherProgramsLockSaysTheFileIsInUse)
{
    TALVOR_SQLITE_ONLY();
    {
        // The lock lives as long as this block. The insert further down runs after its destructor
        // and so meets a free file.
        testsupport::DatabaseLock lock(db->filePath());
        // Without this check a lock that was never taken would let the insert through and point
        // the failure at the wrong place.
        ASSERT_TRUE(lock.locked());
        const Result<int64_t> id = db->insertDevice(device("Kilitli"));
        EXPECT_FALSE(id);
        EXPECT_TRUE(id.errorMessage().contains("başka bir program tarafından kullanılıyor"))
            << id.errorMessage().toStdString();
    }
    EXPECT_TRUE(testsupport::ok(db->insertDevice(device("Serbest"))));
    // Serbest alone in the table shows that the refused insert was dropped, not queued and applied
    // once the lock went away.
    EXPECT_EQ(names(db->allDevices().value()), QStringList({"Serbest"}));
}

TEST_F(DbFixture, QuotesInValuesAreData)
{
    // Holds both kinds of quote, a statement end and a comment mark. Spliced into SQL text it
    // would break or extend the statement; bound as a value it is stored as it stands. The row
    // count at the end of the test confirms that CIHAZ is still there with its one row.
    const QString nasty = QStringLiteral("O'Brien \"A\"; DROP TABLE CIHAZ; --");
    CihazFields f = device(nasty);
    f.veriYolu = QStringLiteral("/tmp/it's here.txt");
    const auto id = db->insertDevice(f);
    ASSERT_TRUE(id);
    ASSERT_TRUE(db->deviceByName(nasty).value());
    EXPECT_EQ(db->deviceByName(nasty).value()->veriYolu, f.veriYolu);
    EXPECT_EQ(db->nameClashes(nasty, QStringLiteral("x"))->size(), 1);
    // One more quote makes the name differ from the inserted one, so the update is shown to write
    // its own value and to find the row by ID.
    f.cihazAd = nasty + QStringLiteral("'");
    ASSERT_TRUE(db->updateDevice(*id, f));
    ASSERT_TRUE(db->setDeviceStatus(*id, QStringLiteral("it's '1'")));
    EXPECT_EQ(db->allDevices()->first().durum, "it's '1'");
    EXPECT_EQ(db->allDevices()->first().cihazAd, nasty + "'");

    PersonelRecord p;
    p.krtNo = QStringLiteral("0'1");
    p.ad = QStringLiteral("D'Ali");
    p.durum = QStringLiteral("Aktif");
    ASSERT_TRUE(db->insertPersonnel(p));
    ASSERT_TRUE(db->updatePersonnel(p.krtNo, p.krtNo, QStringLiteral("Pasif"), QStringLiteral("Ay'şe")));
    EXPECT_EQ(db->personnel()->first().ad, "Ay'şe");
    ASSERT_TRUE(db->deletePersonnel(p.krtNo));
    EXPECT_TRUE(db->personnel()->isEmpty());
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM CIHAZ")).toInt(), 1);
}

TEST_F(DbFixture, ChangingARowThatIsGoneIsAFailure)
{
    const auto id = db->insertDevice(device(QStringLiteral("Giriş")));
    ASSERT_TRUE(id);
    ASSERT_TRUE(db->deleteDevice(*id));
    // An UPDATE that matches no row is a success to the SQL engine. updateDevice() has to notice
    // that nothing changed and report it, or a caller would believe the edit was stored.
    const Result<> updated = db->updateDevice(*id, device(QStringLiteral("Çıkış")));
    EXPECT_FALSE(updated);
    EXPECT_FALSE(updated.errorMessage().isEmpty());
    // The failed update must not bring the row back by inserting it either.
    EXPECT_TRUE(db->allDevices()->isEmpty());
}

TEST_F(DbFixture, NumberColumnsReadWhatIsStored)
{
    CihazFields serial = device(QStringLiteral("Seri"));
    serial.bagTur = QStringLiteral("Seri Port");
    // Cleared texts stand for values the operator left blank. They have to read back as absent,
    // which is different from 0.
    serial.port.clear();
    serial.sifre.clear();
    serial.baudRate = QStringLiteral(" 38400 ");
    const auto id = db->insertDevice(serial);
    ASSERT_TRUE(testsupport::ok(id));
    CihazRecord r = db->allDevices()->first();
    EXPECT_FALSE(r.port);
    EXPECT_TRUE(r.portText.isEmpty());
    EXPECT_FALSE(r.sifre);
    EXPECT_FALSE(r.sifreUnreadable);
    // A blank password is stored as NULL and not as the protected form of an empty text. That
    // keeps "no password" apart from "password that cannot be read".
    EXPECT_TRUE(rawValue(QStringLiteral("SELECT SIFRE FROM CIHAZ")).isNull());
    // The text is trimmed before conversion, so " 38400 " gives 38400.
    EXPECT_EQ(r.baudRateValue(), 38400);
    EXPECT_FALSE(r.isNetwork());

    // Values a foreign writer may have left: text where a number belongs. The server's
    // number columns hold numbers only.
    TALVOR_SQLITE_ONLY();
    // SQLite lets a number column hold text it cannot convert, so these values can really be
    // stored. The whole text has to be a number: '12x' gives no port, not 12, while portText keeps
    // the original for display.
    raw(QStringLiteral("UPDATE CIHAZ SET CIHAZNO = 'yedi', PORT = '12x' WHERE ID = ?"), {qint64(*id)});
    r = db->allDevices()->first();
    EXPECT_FALSE(r.cihazNo);
    EXPECT_EQ(r.cihazNoText, "yedi");
    EXPECT_FALSE(r.port);
    EXPECT_EQ(r.portText, "12x");
}

TEST_F(DbFixture, PasswordIsStoredProtectedAndReadBack)
{
    CihazFields f = device(QStringLiteral("Kapı"));
    f.sifre = QStringLiteral("123456");
    // Two rows get the same password so that their stored texts can be compared: equal texts would
    // reveal which terminals share one.
    const auto a = db->insertDevice(f);
    const auto b = db->insertDevice(f);
    ASSERT_TRUE(a && b);
    const QString storedA = rawValue(QStringLiteral("SELECT SIFRE FROM CIHAZ WHERE ID = ?"), {qint64(*a)}).toString();
    const QString storedB = rawValue(QStringLiteral("SELECT SIFRE FROM CIHAZ WHERE ID = ?"), {qint64(*b)}).toString();
    EXPECT_TRUE(storedA.startsWith("enc1:"));
    EXPECT_FALSE(storedA.contains("123456"));
    EXPECT_NE(storedA, storedB); // fresh nonce every time
    // The value comes back in two forms, a number in sifre and the typed digits in sifreText, and
    // both must agree for either row.
    for (const CihazRecord &r : db->allDevices().value()) {
        EXPECT_EQ(r.sifre, 123456);
        EXPECT_EQ(r.sifreText, "123456");
    }

    // The key file is reused: another start reads the same values.
    reopen();
    EXPECT_EQ(db->allDevices()->first().sifre, 123456);

    PersonelRecord p;
    p.krtNo = QStringLiteral("00012");
    p.durum = QStringLiteral("Aktif");
    // A personnel password is handled as text of digits, unlike the number of a terminal.
    // Converted to a number, 0000004321 would come back as 4321.
    p.sifre = QStringLiteral("0000004321");
    p.fNumber = QStringLiteral("10");
    p.prvl = QStringLiteral("00");
    ASSERT_TRUE(db->insertPersonnel(p));
    // The copy keeps the same KRTNO and is still accepted, so the column does not force unique
    // values. PIZI is what tells the two rows apart in the queries below, null in the first and
    // set in the second.
    PersonelRecord none = p;
    none.sifre.reset();
    none.pizi = QStringLiteral("1 -2 3");
    ASSERT_TRUE(db->insertPersonnel(none));
    const QString stored = rawValue(QStringLiteral("SELECT SIFRE FROM PERSONEL WHERE PIZI IS NULL")).toString();
    EXPECT_TRUE(stored.startsWith("enc1:"));
    EXPECT_TRUE(rawValue(QStringLiteral("SELECT SIFRE FROM PERSONEL WHERE PIZI IS NOT NULL")).isNull());
    const auto rows = db->personnel().value();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].sifre, QStringLiteral("0000004321")); // leading zeros survive
    EXPECT_FALSE(rows[0].pizi);
    EXPECT_FALSE(rows[1].sifre);
    EXPECT_EQ(rows[1].pizi, QStringLiteral("1 -2 3"));
}

// A terminal row is brought up to date when the file is opened (its status write touches
// DURUM only); a personnel row when its change is written.
TEST_F(DbFixture, LegacyPlainPasswordIsReadAndProtectedAtOpenOrNextWrite)
{
    const auto id = db->insertDevice(device(QStringLiteral("Eski")));
    ASSERT_TRUE(id);
    // Written past the Database methods, so the value lands unprotected. Reading has to cope with
    // a number as well as with text, because the "enc1:" mark can only be looked for in text.
    raw(QStringLiteral("UPDATE CIHAZ SET SIFRE = 987 WHERE ID = ?"), {qint64(*id)}); // stored as a number
    EXPECT_EQ(db->allDevices()->first().sifre, 987);

    // The open itself does the conversion; no terminal is edited between here and the next look at
    // the column.
    reopen();
    const QString stored = rawValue(QStringLiteral("SELECT SIFRE FROM CIHAZ")).toString();
    EXPECT_TRUE(stored.startsWith("enc1:"));
    EXPECT_EQ(db->allDevices()->first().sifre, 987);

    PersonelRecord p;
    p.krtNo = QStringLiteral("00001");
    ASSERT_TRUE(db->insertPersonnel(p));
    raw(QStringLiteral("UPDATE PERSONEL SET SIFRE = '0000000042'"));
    EXPECT_EQ(db->personnel()->first().sifre, QStringLiteral("0000000042"));
    // The call passes a status and a name but no password, and still replaces the plain SIFRE with
    // its protected form. The value read afterwards must be the same digits.
    ASSERT_TRUE(db->updatePersonnel(p.krtNo, p.krtNo, QStringLiteral("Aktif"), QStringLiteral("Ali")));
    EXPECT_TRUE(rawValue(QStringLiteral("SELECT SIFRE FROM PERSONEL")).toString().startsWith("enc1:"));
    EXPECT_EQ(db->personnel()->first().sifre, QStringLiteral("0000000042"));
}

// The transfer writes a status per terminal: SIFRE stays exactly as stored, protected,
// still in the clear or damaged alike.
TEST_F(DbFixture, AStatusWriteWritesTheStatusOnly)
{
    CihazFields f = device(QStringLiteral("Kapı"));
    f.sifre = QStringLiteral("55");
    const auto id = db->insertDevice(f);
    ASSERT_TRUE(id);
    // In SQLite the storage type is put in front of the value, so a rewrite from the integer 987
    // to the text '987' would be noticed although both print alike. A server column has one fixed
    // type, and the value alone is enough.
    const QString sifre = testsupport::onServer() ? QStringLiteral("SELECT SIFRE FROM CIHAZ")
                                                  : QStringLiteral("SELECT typeof(SIFRE) || ' ' || SIFRE FROM CIHAZ");
    // The list is built before the loop body first runs, so its first entry is the protected text
    // from the insert and not one of the values written later.
    for (const QVariant &stored : {rawValue(QStringLiteral("SELECT SIFRE FROM CIHAZ")), QVariant(987),
                                   QVariant(QStringLiteral("0000000042")), QVariant(QStringLiteral("enc1:AAAA"))}) {
        SCOPED_TRACE(stored.toString().toStdString());
        raw(QStringLiteral("UPDATE CIHAZ SET SIFRE = ?"), {stored});
        // The comparison uses what the column holds after the write, not the variable that was
        // bound, since a column may convert a value to its own type.
        const QString before = rawValue(sifre).toString();
        ASSERT_TRUE(testsupport::ok(db->setDeviceStatus(*id, QStringLiteral("Bağlantı Kuruldu."))));
        EXPECT_EQ(rawValue(sifre).toString(), before);
        EXPECT_EQ(rawValue(QStringLiteral("SELECT DURUM FROM CIHAZ")).toString(), "Bağlantı Kuruldu.");
    }
}

// Protecting a legacy password can fail like any write: it is reported, and the stored
// value and the rest of the change stay as they were.
TEST_F(DbFixture, AFailedReprotectionIsReported)
{
    PersonelRecord p;
    p.krtNo = QStringLiteral("00001");
    p.ad = QStringLiteral("Ali");
    ASSERT_TRUE(db->insertPersonnel(p));
    raw(QStringLiteral("UPDATE PERSONEL SET SIFRE = '0000000042'"));
    // The trigger fires when an UPDATE sets SIFRE and leaves other statements alone. It makes the
    // protecting step fail at a known point, with a text that can be found again in the reported
    // message.
    refuse(QStringLiteral("refuse_p"), QStringLiteral("BEFORE UPDATE OF SIFRE ON PERSONEL"),
           QStringLiteral("reddedildi"));
    const Result<> updated = db->updatePersonnel(p.krtNo, p.krtNo, QStringLiteral("Pasif"), QStringLiteral("Veli"));
    EXPECT_FALSE(updated);
    EXPECT_TRUE(updated.errorMessage().contains("reddedildi")) << updated.errorMessage().toStdString();
    // The name change and the protection stand or fall together. Had the name been written on its
    // own first, this would read "Veli 0000000042".
    EXPECT_EQ(rawValue(QStringLiteral("SELECT AD || ' ' || SIFRE FROM PERSONEL")).toString(), "Ali 0000000042");

    ASSERT_TRUE(db->insertDevice(device(QStringLiteral("Eski"))));
    raw(QStringLiteral("UPDATE CIHAZ SET SIFRE = '987'"));
    refuse(QStringLiteral("refuse_c"), QStringLiteral("BEFORE UPDATE OF SIFRE ON CIHAZ"), QStringLiteral("reddedildi"));
    // open() is called again on the same object, which repeats the conversion of terminal
    // passwords, this time against the trigger.
    const Result<> opened = db->open();
    EXPECT_FALSE(opened);
    EXPECT_TRUE(opened.errorMessage().startsWith("Kayıtlı cihaz parolaları korunamadı: ")
                && opened.errorMessage().contains("reddedildi"))
        << opened.errorMessage().toStdString();
    EXPECT_FALSE(db->isOpen());
    {
        // The failed open left the database closed, so the stored value has to be inspected over a
        // separate connection. The trigger is dropped here too; with it in place the reopen below
        // would fail in the same way.
        QSqlDatabase look = sideConnection(QStringLiteral("look"));
        ASSERT_TRUE(look.open());
        QSqlQuery q(look);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT SIFRE FROM CIHAZ")) && q.next());
        EXPECT_EQ(q.value(0).toString(), "987");
        ASSERT_TRUE(q.exec(dropTrigger(QStringLiteral("refuse_c"), QStringLiteral("CIHAZ"))));
        // The query still refers to the connection, so it is emptied before the close. The
        // QSqlDatabase handle goes with the block, and removeDatabase() may be called only after
        // both are gone.
        q = QSqlQuery();
        look.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("look"));
    reopen();
    EXPECT_TRUE(rawValue(QStringLiteral("SELECT SIFRE FROM CIHAZ")).toString().startsWith("enc1:"));
    EXPECT_EQ(db->allDevices()->first().sifre, 987);
}

// Another connection holding a read lock makes the commit fail; the failure must be
// reported and must not leave a transaction open that swallows later writes.
TEST_F(DbFixture, PersonnelChangeThatCannotCommitIsReportedAndLosesNothingLater)
{
    PersonelRecord p;
    p.krtNo = QStringLiteral("00007");
    p.ad = QStringLiteral("Ali");
    p.durum = QStringLiteral("Aktif");
    ASSERT_TRUE(db->insertPersonnel(p));
    TALVOR_SQLITE_ONLY(); // a reader's lock on the file
    // The engine now gives up at once on a held lock, so the refused commit costs no waiting time.
    raw(QStringLiteral("PRAGMA busy_timeout = 0"));
    {
        QSqlDatabase reader = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reader"));
        reader.setDatabaseName(db->filePath());
        ASSERT_TRUE(reader.open());
        QSqlQuery r(reader);
        // In SQLite a plain BEGIN takes no lock; the SELECT after it takes the shared one. The
        // open transaction then holds that lock even after finish(), until the ROLLBACK.
        ASSERT_TRUE(r.exec(QStringLiteral("BEGIN")));
        ASSERT_TRUE(r.exec(QStringLiteral("SELECT COUNT(*) FROM PERSONEL")) && r.next());
        r.finish();

        const Result<> updated = db->updatePersonnel(p.krtNo, p.krtNo, QStringLiteral("Pasif"), QStringLiteral("Veli"));
        EXPECT_FALSE(updated);
        EXPECT_FALSE(updated.errorMessage().isEmpty());

        ASSERT_TRUE(r.exec(QStringLiteral("ROLLBACK")));
        r = QSqlQuery();
        reader.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("reader"));

    // A successful return here is not proof enough. If the failed change had left its transaction
    // open, this write would join it and be lost on closing, which is why the values are read
    // after a reopen.
    ASSERT_TRUE(db->storeSettings(true, true));
    reopen();
    EXPECT_TRUE(db->settings()->sil);
    ASSERT_EQ(db->personnel()->size(), 1);
    // The change refused earlier must not have slipped in with the later commit, so the old name
    // is still there.
    EXPECT_EQ(db->personnel()->first().ad, "Ali");
}

TEST_F(DbFixture, DamagedOrForeignKeyPasswordReadsAbsentAndIsFlagged)
{
    CihazFields f = device(QStringLiteral("Kapı"));
    f.sifre = QStringLiteral("55");
    const auto id = db->insertDevice(f);
    ASSERT_TRUE(id);
    const QString good = rawValue(QStringLiteral("SELECT SIFRE FROM CIHAZ")).toString();
    QString flipped = good;
    // Swaps one character for a different one, taking B where an A already stands, so the text
    // surely changes. Prefix and length stay as they were, which leaves decryption as the step
    // that has to detect the damage.
    flipped[flipped.size() - 3] = flipped[flipped.size() - 3] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');

    // The cases fail at different stages: nothing after the prefix, text that does not decode,
    // three decoded bytes that are too few, and a full-length value with one altered character.
    for (const QString &bad :
         {QStringLiteral("enc1:"), QStringLiteral("enc1:!!!not base64"), QStringLiteral("enc1:AAAA"), flipped}) {
        raw(QStringLiteral("UPDATE CIHAZ SET SIFRE = ?"), {bad});
        const CihazRecord r = db->allDevices()->first();
        // An absent sifre alone would look like a terminal without a password. The flag tells a
        // caller that something is stored but cannot be read.
        EXPECT_TRUE(r.sifreUnreadable) << bad.toStdString();
        EXPECT_FALSE(r.sifre);
        EXPECT_TRUE(r.sifreText.isEmpty());
        // Writing the status must not overwrite the damaged value with anything else.
        ASSERT_TRUE(db->setDeviceStatus(*id, QStringLiteral("x")));
        EXPECT_EQ(rawValue(QStringLiteral("SELECT SIFRE FROM CIHAZ")).toString(), bad);
    }

    // The right value under another key (key file lost and recreated).
    raw(QStringLiteral("UPDATE CIHAZ SET SIFRE = ?"), {good});
    // The fixture hands keyPath to the next open, and no key exists at the new place yet. The open
    // still succeeds, because the stored text already carries its mark and needs no conversion;
    // the mismatch shows when the row is read.
    keyPath = tmp.filePath(QStringLiteral("other/secret.key"));
    reopen();
    const CihazRecord r = db->allDevices()->first();
    EXPECT_TRUE(r.sifreUnreadable);
    EXPECT_FALSE(r.sifre);
}

TEST_F(DbFixture, SettingsStoreAndMissingRow)
{
    ASSERT_TRUE(db->storeSettings(true, false));
    reopen();
    AyarRecord a = db->settings().value();
    EXPECT_TRUE(a.seri);
    EXPECT_FALSE(a.sil);
    // Joining both columns as text checks the stored digits in one query: SERI 1 and SIL 0 give
    // "10".
    EXPECT_EQ(rawValue(QStringLiteral("SELECT CAST(SERI AS TEXT) || CAST(SIL AS TEXT) FROM AYAR")).toString(), "10");

    // Values another writer left as text still compare with 1.
    raw(QStringLiteral("UPDATE AYAR SET SERI = '0', SIL = '1'"));
    a = db->settings().value();
    EXPECT_FALSE(a.seri);
    EXPECT_TRUE(a.sil);

    // With no row at all the read still succeeds and gives false for both settings; present is
    // what separates this from a stored pair of zeros.
    raw(QStringLiteral("DELETE FROM AYAR"));
    a = db->settings().value();
    EXPECT_FALSE(a.present);
    EXPECT_FALSE(a.seri);
    EXPECT_FALSE(a.sil);
    // An UPDATE alone would change nothing in an empty table, so storing has to add the row in
    // this case, and just one.
    ASSERT_TRUE(db->storeSettings(false, true));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM AYAR")).toInt(), 1);
    EXPECT_TRUE(db->settings()->sil);

    // S9 sets every row.
    raw(QStringLiteral("INSERT INTO AYAR VALUES (0, 0)"));
    // The table now holds (0, 1) and (0, 0). Both must end as (1, 1), hence the count of 2.
    ASSERT_TRUE(db->storeSettings(true, true));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM AYAR WHERE SERI = 1 AND SIL = 1")).toInt(), 2);
}

TEST_F(DbFixture, BellDayRoundTripByPosition)
{
    ZilRecord day;
    day.gun = QStringLiteral("Pazartesi");
    day.sure = QStringLiteral("05");
    // The minutes are counted from midnight: 7 * 60 + 45 = 465.
    day.entries[0] = {QStringLiteral("07:45"), 465, 1};
    // The last slot, with a time typed halfway. The text is kept with its blanks, while the
    // minutes come from the digits present: 8 * 60 + 3 = 483. The first and last index together
    // would expose a slot offset by one.
    day.entries[23] = {QStringLiteral("8_:3_"), 483, 3};
    ASSERT_TRUE(testsupport::ok(db->storeBellDay(day)));
    // SQLite prints the minutes as 465.0 because the column holds them as a floating-point number;
    // the server prints the same value without a fraction.
    EXPECT_EQ(rawValue(QStringLiteral("SELECT SAAT1 || '|' || DAKIKA1 || '|' || TUR1 FROM ZIL WHERE GUN = 'Pazartesi'"))
                  .toString(),
              testsupport::onServer() ? "07:45|465|1" : "07:45|465.0|1");

    const QList<ZilRecord> days = db->bellSchedule().value();
    const ZilRecord &back = days[1];
    EXPECT_EQ(back.gun, "Pazartesi");
    EXPECT_EQ(back.sure, "05");
    EXPECT_EQ(back.entries[0].time, "07:45");
    EXPECT_EQ(back.entries[0].minutes, 465);
    EXPECT_EQ(back.entries[0].kind, 1);
    EXPECT_EQ(back.entries[1].time, "__:__");
    EXPECT_EQ(back.entries[23].kind, 3);
    EXPECT_EQ(days[0].entries[0].time, "__:__"); // other days untouched

    // Null slot values read as empty.
    raw(QStringLiteral("UPDATE ZIL SET SAAT2 = NULL, TUR2 = NULL, SURE = NULL WHERE GUN = 'Salı'"));
    const ZilRecord sali = db->bellSchedule()->at(2);
    EXPECT_EQ(sali.entries[1].time, "__:__");
    EXPECT_EQ(sali.entries[1].kind, 0);
    // The flag keeps a null SURE apart from an empty text.
    EXPECT_TRUE(sali.sureNull);

    // No row carries this day name. storeBellDay() changes existing days and does not add new
    // ones, so it has to report that nothing was stored.
    day.gun = QStringLiteral("Bayram");
    const Result<> stored = db->storeBellDay(day);
    EXPECT_FALSE(stored);
    EXPECT_FALSE(stored.errorMessage().isEmpty());
}

TEST_F(DbFixture, DeviceListModelShowsListedRowsAndStoresStatus)
{
    ASSERT_TRUE(db->insertDevice(device(QStringLiteral("A"))));
    // The hidden row sits between the two shown ones, so model row 1 is the third row of the
    // table. A status written by position in the table, not by the device behind the model row,
    // would hit Gizli.
    ASSERT_TRUE(db->insertDevice(device(QStringLiteral("Gizli"), QStringLiteral("0"))));
    ASSERT_TRUE(db->insertDevice(device(QStringLiteral("B"))));
    raw(QStringLiteral("UPDATE CIHAZ SET DURUM = 'eski' WHERE CIHAZAD = 'Gizli'"));

    DeviceListModel model(*db);
    model.refresh();
    ASSERT_EQ(model.rowCount(), 2);
    ASSERT_EQ(model.columnCount(), 8);
    const QStringList headers = {"Cihaz No", "Cihaz Adı", "Bağ.Tip", "Ip Adresi", "Port", "ComNo", "Baudrate", "Durum"};
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(model.headerData(c, Qt::Horizontal).toString(), headers[c]);
    EXPECT_EQ(model.index(1, DeviceListModel::CihazAd).data().toString(), "B");
    EXPECT_EQ(model.index(0, DeviceListModel::Port).data().toString(), "4370");
    EXPECT_EQ(model.index(0, DeviceListModel::Ip).data().toString(), "127.0.0.1");

    // The new status must be visible in the model without another refresh() and be in the table as
    // well.
    ASSERT_TRUE(model.setStatus(1, QStringLiteral("Bağlantı Kurulamadı")));
    EXPECT_EQ(model.index(1, DeviceListModel::Durum).data().toString(), "Bağlantı Kurulamadı");
    EXPECT_EQ(rawValue(QStringLiteral("SELECT DURUM FROM CIHAZ WHERE CIHAZAD = 'B'")).toString(),
              "Bağlantı Kurulamadı");
    EXPECT_EQ(rawValue(QStringLiteral("SELECT DURUM FROM CIHAZ WHERE CIHAZAD = 'Gizli'")).toString(), "eski");
    // Two rows are shown, so index 2 is the first one past the end and is refused.
    EXPECT_FALSE(model.setStatus(2, QStringLiteral("x")));
}

// Files that must be refused with one message, never opened as if they were fine.
TEST(DatabaseOpen, BadFilesAreRefusedWithAMessage)
{
    // make() builds the file at the given path and expect is a part of the message that must come
    // back. The files differ in how far the checks get before one of them stops the open.
    struct Case {
        const char *what;
        std::function<void(const QString &path)> make;
        const char *expect;
    };
    const Case cases[] = {
        {"text file",
         [](const QString &p) {
             QFile f(p);
             f.open(QIODevice::WriteOnly);
             f.write("this is not a database, just text\n");
         },
         "veritabanı değil"},
        {"empty file",
         [](const QString &p) {
             // SQLite accepts a file of zero bytes as a database without tables, so this passes
             // the format check and is stopped by the table check. It is not treated like a
             // missing file, which would be created and filled.
             QFile f(p);
             f.open(QIODevice::WriteOnly);
         },
         "CIHAZ tablosu yok"},
        {"table missing",
         [](const QString &p) {
             QSqlDatabase d = QSqlDatabase::addDatabase("QSQLITE", "make");
             d.setDatabaseName(p);
             d.open();
             QSqlQuery(d).exec("CREATE TABLE CIHAZ (ID INTEGER PRIMARY KEY, CIHAZNO, CIHAZAD, BAGTUR, COMNO, "
                               "BAUDRATE, IP, PORT, SIFRE, VERIYOLU, GOSTER, DURUM)");
             d.close();
             // The handle is released before its name is removed. The next case registers "make"
             // again and needs the name to be free.
             d = QSqlDatabase();
             QSqlDatabase::removeDatabase("make");
         },
         "PERSONEL tablosu yok"},
        {"column missing",
         [](const QString &p) {
             QSqlDatabase d = QSqlDatabase::addDatabase("QSQLITE", "make");
             d.setDatabaseName(p);
             d.open();
             // BAGTUR is the first expected column after the three given here. PERSONEL is missing
             // too, so the message also shows that the columns of one table are checked before the
             // next table is looked for.
             QSqlQuery(d).exec("CREATE TABLE CIHAZ (ID INTEGER PRIMARY KEY, CIHAZNO, CIHAZAD)");
             d.close();
             d = QSqlDatabase();
             QSqlDatabase::removeDatabase("make");
         },
         "BAGTUR sütunu yok"},
        {"damaged page",
         [](const QString &p) {
             {
                 // The inner block closes the database before its bytes are overwritten. Database
                 // takes a directory and adds the file name itself, hence absolutePath().
                 Database made(QFileInfo(p).absolutePath(), p + ".key");
                 // A failed ASSERT leaves just this lambda and not the test, and it compiles here
                 // because the lambda returns void.
                 ASSERT_TRUE(made.open());
                 CihazFields f;
                 f.cihazAd = QStringLiteral("Kapı");
                 f.goster = QStringLiteral("1");
                 ASSERT_TRUE(made.insertDevice(f));
             }
             // The header and schema page stay whole; the page after them does not.
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             // With pages of 4096 bytes the first one covers bytes 0 to 4095, so the write
             // replaces exactly the second.
             ASSERT_TRUE(f.seek(4096));
             f.write(QByteArray(4096, '\xff'));
         },
         "bozuk"},
    };
    for (const Case &c : cases) {
        QTemporaryDir tmp;
        const QString path = tmp.filePath("Database.db");
        c.make(path);
        // The bytes are taken before the open and the file is closed again when the lambda
        // returns, so no handle of the test is in the way of Database.
        const QByteArray before = [&] {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        Database db(tmp.path(), tmp.filePath("key/secret.key"));
        const Result<> opened = db.open();
        EXPECT_FALSE(opened) << c.what;
        EXPECT_TRUE(opened.errorMessage().contains(QString::fromUtf8(c.expect)))
            << c.what << ": " << opened.errorMessage().toStdString();
        EXPECT_FALSE(db.isOpen());
        // The operator's file is left as it was.
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        EXPECT_EQ(f.readAll(), before) << c.what;
    }
}

// A delivered file may hold GUN at position 2 and name the slot columns its own way; the
// bell schedule is read and written by position and leaves positions 0 and 2 alone.
TEST(DatabaseOpen, BellTableWithDayAtPositionTwo)
{
    QTemporaryDir tmp;
    {
        QSqlDatabase d = QSqlDatabase::addDatabase("QSQLITE", "make");
        d.setDatabaseName(tmp.filePath("Database.db"));
        ASSERT_TRUE(d.open());
        // The table gets 3 + 3 * 24 = 75 columns, grouped by kind: times at positions 3 to 26,
        // minutes at 27 to 50, kinds at 51 to 74. Slot 1 is thus found at 3, 27 and 51.
        QStringList zil = {"BOS", "SURE", "GUN"};
        for (const char *kind : {"S", "D", "T"})
            for (int n = 1; n <= zilSlotCount; ++n)
                zil << QStringLiteral("%1_%2").arg(QLatin1String(kind)).arg(n);
        QSqlQuery q(d);
        for (const QString &sql : {
                 QStringLiteral("CREATE TABLE CIHAZ (ID INTEGER PRIMARY KEY, CIHAZNO, CIHAZAD, BAGTUR, COMNO, "
                                "BAUDRATE, IP, PORT, SIFRE, VERIYOLU, GOSTER, DURUM)"),
                 QStringLiteral("CREATE TABLE PERSONEL (KRTNO, AD, DURUM, PIZI, SIFRE, FNUMBER, PRVL)"),
                 QStringLiteral("CREATE TABLE AYAR (SERI, SIL)"),
                 QStringLiteral("CREATE TABLE ZIL (%1)").arg(zil.join(", ")),
                 QStringLiteral(
                     "INSERT INTO ZIL (BOS, SURE, GUN, S_1, D_1, T_1) VALUES ('x', '03', 'Cuma', '12:30', 750, 2)"),
             })
            ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
        // Query and connection are emptied in this order so that nothing uses "make" when its name
        // is removed; a later test may register it again.
        q = QSqlQuery();
        d.close();
        d = QSqlDatabase();
        QSqlDatabase::removeDatabase("make");
    }
    Database db(tmp.path(), tmp.filePath("key/secret.key"));
    ASSERT_TRUE(testsupport::ok(db.open()));
    QList<ZilRecord> days = db.bellSchedule().value();
    // The file's single day comes back alone; the schedule is not filled up to eight days for an
    // existing table.
    ASSERT_EQ(days.size(), 1);
    EXPECT_EQ(days[0].gun, "Cuma");
    EXPECT_EQ(days[0].sure, "03");
    EXPECT_EQ(days[0].entries[0].time, "12:30");
    EXPECT_EQ(days[0].entries[0].minutes, 750);
    EXPECT_EQ(days[0].entries[0].kind, 2);
    EXPECT_EQ(days[0].entries[1].time, "__:__"); // Null

    ZilRecord day = days[0];
    day.sure = QStringLiteral("07");
    // Slot 24 uses the last position of each group, 26, 50 and 74, and 23 * 60 + 59 = 1439 is the
    // last minute of a day.
    day.entries[23] = {QStringLiteral("23:59"), 1439, 3};
    ASSERT_TRUE(testsupport::ok(db.storeBellDay(day)));
    QSqlQuery q(db.connection());
    // Columns are named here on purpose, so the check does not depend on the position rule it
    // verifies. S_1 is included to show that storing the day keeps the slots that were not
    // changed.
    ASSERT_TRUE(q.exec("SELECT BOS, SURE, GUN, S_24, D_24, T_24, S_1 FROM ZIL") && q.next());
    EXPECT_EQ(q.value(0).toString(), "x");
    EXPECT_EQ(q.value(1).toString(), "07");
    EXPECT_EQ(q.value(2).toString(), "Cuma");
    EXPECT_EQ(q.value(3).toString(), "23:59");
    EXPECT_EQ(q.value(4).toDouble(), 1439);
    EXPECT_EQ(q.value(5).toInt(), 3);
    EXPECT_EQ(q.value(6).toString(), "12:30");
}

TEST(DatabaseOpen, CreatesMissingDataDirectory)
{
    QTemporaryDir tmp;
    // Three levels are missing, so creating the last directory alone would not be enough.
    const QString dir = tmp.filePath("a/b/c");
    Database db(dir, tmp.filePath("key/secret.key"));
    ASSERT_TRUE(testsupport::ok(db.open()));
    EXPECT_TRUE(QFile::exists(dir + "/Database.db"));
}

namespace {

// lstat() describes a link itself and not its target. The mask drops the file type and leaves the
// permission bits; on failure the result is -1, which equals none of the expected modes and fails
// the comparison.
mode_t modeOf(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

// The usual umask, which would leave new files readable by everyone.
class OpenUmask : public testing::Test {
protected:
    // The umask belongs to the whole process, so the old one is put back after the test. Under 022
    // a directory asked for with 0777 becomes 0755 and a file with 0666 becomes 0644, so the modes
    // 0700 and 0600 below can only come from being set explicitly.
    void SetUp() override { saved = ::umask(022); }
    void TearDown() override { ::umask(saved); }
    mode_t saved = 0;
};

} // namespace

// The database and the directories made for it are the owner's alone; a directory the
// operator chose keeps its mode; the per-user location is ours and is narrowed.
TEST_F(OpenUmask, DataIsTheOwnersAlone)
{
    QTemporaryDir tmp;
    // Neither level exists, so both the directory and its new parent must come out narrowed.
    const QString made = tmp.filePath("yeni/veri");
    {
        Database db(made, tmp.filePath("key/secret.key"));
        ASSERT_TRUE(testsupport::ok(db.open()));
        ASSERT_TRUE(db.insertDevice(testsupport::TerminalRow("A")));
    }
    EXPECT_EQ(modeOf(tmp.filePath("yeni")), 0700u);
    EXPECT_EQ(modeOf(made), 0700u);
    EXPECT_EQ(modeOf(made + "/Database.db"), 0600u);

    const QString chosen = tmp.filePath("secilen");
    ASSERT_EQ(::mkdir(QFile::encodeName(chosen).constData(), 0755), 0);
    {
        Database db(chosen, tmp.filePath("key/secret.key"));
        ASSERT_TRUE(testsupport::ok(db.open()));
    }
    EXPECT_EQ(modeOf(chosen), 0755u);
    // Keeping the directory's mode does not extend to the file: the database made inside it is
    // still 0600.
    EXPECT_EQ(modeOf(chosen + "/Database.db"), 0600u);

    // The per-user location, and a link there to a directory of the operator's.
    const bool hadXdg = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    const QByteArray oldXdg = qgetenv("XDG_DATA_HOME");
    // The variable must be set before defaultDataDirectory() is called, as the path is worked out
    // from it.
    qputenv("XDG_DATA_HOME", QFile::encodeName(tmp.filePath("share")));
    const QString own = defaultDataDirectory();
    EXPECT_EQ(own, tmp.filePath("share/talvor"));
    ASSERT_TRUE(QDir().mkpath(own));
    // These flags add up to 0755, the same mode the chosen directory was allowed to keep. Here it
    // must drop to 0700, so the difference lies in the location and not in the mode.
    ASSERT_TRUE(QFile::setPermissions(own, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                               | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    {
        Database db(own, tmp.filePath("key/secret.key"));
        EXPECT_TRUE(testsupport::ok(db.open()));
    }
    EXPECT_EQ(modeOf(own), 0700u);
    // The directory has to go first, since a link cannot be made over an existing name.
    ASSERT_TRUE(QDir(own).removeRecursively());
    ASSERT_TRUE(QFile::link(chosen, own));
    {
        Database db(own, tmp.filePath("key/secret.key"));
        EXPECT_TRUE(testsupport::ok(db.open()));
    }
    // Narrowing must not follow the link: the permissions behind it belong to a directory the
    // operator chose.
    EXPECT_EQ(modeOf(chosen), 0755u);
    // A variable that was unset and one that was set but empty both read as an empty array, so
    // hadXdg decides which state is restored for the tests that follow.
    if (hadXdg)
        qputenv("XDG_DATA_HOME", oldXdg);
    else
        qunsetenv("XDG_DATA_HOME");
}

TEST(DatabaseOpen, NewFileAppearsWholeAndStaleLeftoversGo)
{
    QTemporaryDir tmp;
    {
        QFile stale(tmp.filePath("Database.db.yeni")); // from an interrupted start
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("half");
    }
    Database db(tmp.path(), tmp.filePath("key/secret.key"));
    ASSERT_TRUE(testsupport::ok(db.open()));
    // Comparing the full list of files shows that the leftover is gone and that no temporary name
    // remains from the new start. The key lies in a subdirectory and is not listed.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files), QStringList({"Database.db"}));
    // Eight days show that the content was built afresh and not taken over from the half-written
    // file.
    EXPECT_EQ(db.bellSchedule()->size(), 8);
}

TEST(DatabaseOpen, KeyOthersCanReadStopsTheOpen)
{
    QTemporaryDir tmp;
    const QString key = tmp.filePath("key/secret.key");
    {
        Database db(tmp.path(), key);
        // The first open creates the key, so the second one meets a key with the right content and
        // the permissions are the sole reason to refuse it.
        ASSERT_TRUE(db.open());
    }
    QFile::setPermissions(key, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    Database db(tmp.path(), key);
    const Result<> opened = db.open();
    EXPECT_FALSE(opened);
    EXPECT_TRUE(opened.errorMessage().contains("okunabiliyor")) << opened.errorMessage().toStdString();
    EXPECT_FALSE(db.isOpen());
}

TEST(DatabaseOpen, APipeInPlaceOfTheKeyIsRefusedWithoutWaiting)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(QDir().mkpath(tmp.filePath("key")));
    const QString key = tmp.filePath("key/secret.key");
    // Opening a pipe for reading normally blocks until a writer appears, and none does here. The
    // file type has to be found out without that wait; otherwise this test would hang, not fail.
    ASSERT_EQ(::mkfifo(QFile::encodeName(key).constData(), 0600), 0);
    Database db(tmp.path(), key);
    const Result<> opened = db.open();
    EXPECT_FALSE(opened);
    EXPECT_TRUE(opened.errorMessage().contains("geçersiz")) << opened.errorMessage().toStdString();
}

TEST(DatabaseOpen, ReadOnlyFileIsRefused)
{
    // Permission bits do not hold root back, so the refusal could not be provoked.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write any file";
    QTemporaryDir tmp;
    {
        Database db(tmp.path(), tmp.filePath("key/secret.key"));
        // The file is made complete and valid first, which leaves the missing write permission as
        // the cause of the refusal.
        ASSERT_TRUE(db.open());
    }
    QFile::setPermissions(tmp.filePath("Database.db"), QFile::ReadOwner);
    Database db(tmp.path(), tmp.filePath("key/secret.key"));
    const Result<> opened = db.open();
    EXPECT_FALSE(opened);
    EXPECT_TRUE(opened.errorMessage().contains("yazılamıyor")) << opened.errorMessage().toStdString();
}
