// talvor-cli migrate run as a program: a data directory's file copied to a fresh server
// database gives the same terminals, personnel, settings, bells, ledger and export; a server
// database that is not empty, or a row the server refuses, leaves the server as it was; the
// file's bytes never change.
#include "../support/cliprocess.h"
#include "../support/resultcheck.h"
#include "../support/terminalrow.h"
#include "../support/testbackend.h"
#include "talvor/database.h"
#include "talvor/ledger.h"
#include "talvor/transfer.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace {

using testsupport::CliResult;
using testsupport::ok;

class Migrate : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        dataDir = tmp.filePath("data");
        configHome = tmp.filePath("cfg");
        keyPath = configHome + "/talvor/secret.key";
        server = std::make_unique<testsupport::ServerDatabase>();
        ASSERT_TRUE(server->ok());
    }

    CliResult cli(const QStringList &args) { return testsupport::runCli(TALVOR_CLI, dataDir, configHome, args); }
    CliResult onServer(const QStringList &args) { return cli(QStringList{"--database", server->uri()} + args); }

    QByteArray fileDigest() const
    {
        QFile f(dataDir + "/Database.db");
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    }

    // A file a real site could have: two terminals (one with a password), several
    // enrollments per card under Turkish names, a password enrollment, settings, a bell
    // day and punches in the ledger with a marker.
    void fillFile()
    {
        talvor::Database db(dataDir, keyPath);
        ASSERT_TRUE(ok(db.open()));
        const talvor::Result<int64_t> giris =
            db.insertDevice(testsupport::TerminalRow("Giriş Kapısı").number(1).password(123456).file("/tmp/g.txt"));
        ASSERT_TRUE(ok(giris));
        ASSERT_TRUE(ok(db.deleteDevice(*giris)));
        const talvor::Result<int64_t> first =
            db.insertDevice(testsupport::TerminalRow("Üretim Şubesi").number(2).password(987654).file("/tmp/u.txt"));
        const talvor::Result<int64_t> second =
            db.insertDevice(testsupport::TerminalRow("Çıkış").serial("Com2", "9600").hidden().file("/tmp/c.txt"));
        ASSERT_TRUE(ok(first));
        ASSERT_TRUE(ok(second));
        ASSERT_TRUE(ok(db.setDeviceStatus(*first, "Aktarım tamamlandı")));
        terminalId = *first;

        QList<talvor::PersonelRecord> people;
        const auto person = [](QString card, QString name, QString fnumber, std::optional<QString> pizi,
                               std::optional<QString> sifre) {
            talvor::PersonelRecord r;
            r.krtNo = card;
            r.ad = name;
            r.durum = "Aktif";
            r.fNumber = fnumber;
            r.pizi = pizi;
            r.sifre = sifre;
            r.prvl = "0";
            return r;
        };
        people << person("42", "Gülşen Öztürk", "0", QString("SUNOUzIBAQID"), std::nullopt)
               << person("42", "Gülşen Öztürk", "1", QString("SUNOUzIBAQIE"), std::nullopt)
               << person("42", "", "10", std::nullopt, QString("1234"))
               << person("7", "İsmail Çağrı Işık", "11", std::nullopt, std::nullopt)
               << person("105", "Ayşe Yılmaz", "0", QString("SUNOUzIBAQIF"), std::nullopt);
        ASSERT_TRUE(ok(db.insertPersonnel(people)));
        ASSERT_TRUE(ok(db.storeSettings(true, false)));

        talvor::Result<QList<talvor::ZilRecord>> bells = db.bellSchedule();
        ASSERT_TRUE(ok(bells));
        ASSERT_FALSE(bells->isEmpty());
        talvor::ZilRecord day = bells->at(2);
        day.sure = "5";
        day.entries[0] = {"08:30", 5, 1};
        day.entries[1] = {"12:00", 3, 2};
        ASSERT_TRUE(ok(db.storeBellDay(day)));

        const std::vector<talvor::LogLineFields> punches = {
            {2, 42, 1, 2024, 6, 7, 8, 5}, {2, 7, 15, 2024, 6, 7, 8, 6}, {2, 999, 1, 2024, 6, 8, 17, 30}};
        talvor::LedgerMarker marker;
        ASSERT_TRUE(ok(db.takeIntoLedger(*first, punches, 0, "2024-06-08T18:00:00", marker)));
        marker.taken = 3;
        marker.digest = talvor::punchDigest(punches);
        marker.written = 2;
        ASSERT_TRUE(ok(db.storeLedgerMarker(*first, marker)));
    }

    QTemporaryDir tmp;
    QString dataDir;
    QString configHome;
    QString keyPath;
    int64_t terminalId = 0;
    std::unique_ptr<testsupport::ServerDatabase> server;
};

// The store's reads on both, field by field.
void expectSameStore(talvor::Database &file, talvor::Database &copy)
{
    const auto devices = [](talvor::Database &db) {
        QStringList rows;
        const talvor::Result<QList<talvor::CihazRecord>> all = db.allDevices(true);
        EXPECT_TRUE(ok(all));
        for (const talvor::CihazRecord &r : all.valueOr({}))
            rows << QStringList{QString::number(r.id),
                                r.cihazNoText,
                                r.cihazAd,
                                r.bagTur,
                                r.comNo,
                                r.baudRate,
                                r.ip,
                                r.portText,
                                r.sifreText,
                                r.sifreUnreadable ? "unreadable" : "",
                                r.veriYolu,
                                r.goster,
                                r.durum}
                        .join('|');
        return rows;
    };
    EXPECT_EQ(devices(file), devices(copy));

    const auto personnel = [](talvor::Database &db) {
        QStringList rows;
        const talvor::Result<QList<talvor::PersonelRecord>> all = db.personnel();
        EXPECT_TRUE(ok(all));
        for (const talvor::PersonelRecord &r : all.valueOr({}))
            rows << QStringList{r.krtNo,
                                r.ad,
                                r.durum,
                                r.pizi.value_or("<null>"),
                                r.sifre.value_or("<null>"),
                                r.sifreUnreadable ? "unreadable" : "",
                                r.fNumber,
                                r.prvl}
                        .join('|');
        return rows;
    };
    EXPECT_EQ(personnel(file), personnel(copy));

    const talvor::Result<talvor::AyarRecord> a = file.settings();
    const talvor::Result<talvor::AyarRecord> b = copy.settings();
    ASSERT_TRUE(ok(a));
    ASSERT_TRUE(ok(b));
    EXPECT_EQ(a->seri, b->seri);
    EXPECT_EQ(a->sil, b->sil);
    EXPECT_EQ(a->present, b->present);

    const auto bells = [](talvor::Database &db) {
        QStringList rows;
        const talvor::Result<QList<talvor::ZilRecord>> all = db.bellSchedule();
        EXPECT_TRUE(ok(all));
        for (const talvor::ZilRecord &r : all.valueOr({})) {
            QStringList row{r.gun, r.sure, r.sureNull ? "null" : ""};
            for (const talvor::ZilSlot &s : r.entries)
                row << s.time << QString::number(s.minutes) << QString::number(s.kind);
            rows << row.join('|');
        }
        return rows;
    };
    EXPECT_EQ(bells(file), bells(copy));
}

TEST_F(Migrate, TheServerCopyReadsLikeTheFileAndTheFileStaysAsItWas)
{
    fillFile();
    const QByteArray before = fileDigest();

    const CliResult moved = cli({"migrate", "--to", server->uri()});
    ASSERT_EQ(moved.status, 0) << moved.err.toStdString();
    EXPECT_EQ(moved.out.section("Veritabanı taşındı", 0, 0),
              "CIHAZ\t2\nPERSONEL\t5\nAYAR\t1\nZIL\t8\nHAREKET\t3\nHAREKETIZ\t1\n");
    EXPECT_EQ(fileDigest(), before);

    for (const QStringList &command :
         {QStringList{"terminals"}, QStringList{"terminals", "--json"}, QStringList{"export", "--format", "csv"},
          QStringList{"export", "--format", "json", "--from", "2024-06-08"}}) {
        const CliResult fromFile = cli(command);
        const CliResult fromServer = onServer(command);
        EXPECT_EQ(fromFile.status, 0) << fromFile.err.toStdString();
        EXPECT_EQ(fromServer.status, 0) << fromServer.err.toStdString();
        EXPECT_FALSE(fromFile.out.isEmpty());
        EXPECT_EQ(fromServer.out, fromFile.out) << command.join(' ').toStdString();
    }
    EXPECT_EQ(fileDigest(), before);

    talvor::Database file(dataDir, keyPath);
    ASSERT_TRUE(ok(file.open()));
    talvor::Database copy(dataDir, keyPath);
    const talvor::Result<talvor::ServerAddress> address = talvor::parseDatabaseUri(server->uri());
    ASSERT_TRUE(ok(address));
    copy.setServer(*address);
    ASSERT_TRUE(ok(copy.open()));
    expectSameStore(file, copy);

    const talvor::Result<talvor::LedgerMarker> fileMarker = file.ledgerMarker(terminalId);
    const talvor::Result<talvor::LedgerMarker> copyMarker = copy.ledgerMarker(terminalId);
    ASSERT_TRUE(ok(fileMarker));
    ASSERT_TRUE(ok(copyMarker));
    EXPECT_EQ(*copyMarker, *fileMarker);
    EXPECT_EQ(copyMarker->taken, 3);

    // The IDs went over as they were, so new rows go past them on both.
    const talvor::Result<int64_t> nextOnFile = file.insertDevice(testsupport::TerminalRow("Yeni").number(9));
    const talvor::Result<int64_t> nextOnServer = copy.insertDevice(testsupport::TerminalRow("Yeni").number(9));
    ASSERT_TRUE(ok(nextOnFile));
    ASSERT_TRUE(ok(nextOnServer));
    EXPECT_EQ(*nextOnServer, *nextOnFile);
}

// Nothing is written to a server database that holds any table, Talvor's or another's.
TEST_F(Migrate, AServerDatabaseThatIsNotEmptyIsRefusedAndLeftAsItWas)
{
    fillFile();
    const QByteArray before = fileDigest();
    struct Case {
        const char *what;
        QStringList setup; // run through talvor-cli on the server first
        const char *foreignTable;
    };
    const Case cases[] = {
        {"made by init", {"init"}, nullptr},
        {"another program's table", {}, "CREATE TABLE kayitlar (id integer)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        server = std::make_unique<testsupport::ServerDatabase>();
        ASSERT_TRUE(server->ok());
        if (!c.setup.isEmpty()) {
            ASSERT_EQ(onServer(c.setup).status, 0);
        }
        {
            QSqlDatabase admin = QSqlDatabase::addDatabase("QPSQL", "migrate-check");
            admin.setDatabaseName(server->name());
            ASSERT_TRUE(admin.open()) << admin.lastError().text().toStdString();
            QSqlQuery q(admin);
            if (c.foreignTable) {
                ASSERT_TRUE(q.exec(c.foreignTable));
            }
            const auto snapshot = [&] {
                QStringList seen;
                EXPECT_TRUE(q.exec("SELECT table_name, (xpath('/row/c/text()', query_to_xml('SELECT COUNT(*) AS c "
                                   "FROM ' || quote_ident(table_name), false, true, '')))[1]::text FROM "
                                   "information_schema.tables WHERE table_schema = 'public' ORDER BY 1"));
                while (q.next())
                    seen << q.value(0).toString() + '=' + q.value(1).toString();
                return seen;
            };
            const QStringList tables = snapshot();
            ASSERT_FALSE(tables.isEmpty());

            const CliResult refused = cli({"migrate", "--to", server->uri()});
            EXPECT_EQ(refused.status, 2);
            EXPECT_TRUE(refused.err.contains("hedef veritabanı boş değil")) << refused.err.toStdString();
            EXPECT_TRUE(refused.out.isEmpty()) << refused.out.toStdString();
            EXPECT_EQ(snapshot(), tables);
        }
        QSqlDatabase::removeDatabase("migrate-check");
    }
    EXPECT_EQ(fileDigest(), before);
}

// A row the server cannot hold fails its table, and the whole copy goes: no half-made schema.
TEST_F(Migrate, ARowTheServerRefusesRollsEverythingBackAndNamesTheTable)
{
    fillFile();
    {
        QSqlDatabase raw = QSqlDatabase::addDatabase("QSQLITE", "migrate-file");
        raw.setDatabaseName(dataDir + "/Database.db");
        ASSERT_TRUE(raw.open());
        QSqlQuery q(raw);
        // SQLite keeps text in a number column; the server's BIGINT does not.
        ASSERT_TRUE(q.exec("INSERT INTO HAREKET (CIHAZID, CIHAZNO, KRTNO, DOGRULAMA, YIL, AY, GUN, SAAT, DAKIKA, "
                           "SIRA, ALINDI) VALUES (1, 2, 'kırk', 1, 2024, 6, 9, 8, 0, 3, '2024-06-09T09:00:00')"))
            << q.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase("migrate-file");
    const QByteArray before = fileDigest();

    const CliResult failed = cli({"migrate", "--to", server->uri()});
    EXPECT_EQ(failed.status, 2);
    EXPECT_TRUE(failed.err.contains("HAREKET tablosu")) << failed.err.toStdString();
    EXPECT_TRUE(failed.err.contains("hiçbir şey değiştirilmedi")) << failed.err.toStdString();
    EXPECT_TRUE(failed.out.isEmpty()) << failed.out.toStdString();
    EXPECT_EQ(fileDigest(), before);

    const CliResult open = onServer({"terminals"});
    EXPECT_EQ(open.status, 2);
    EXPECT_TRUE(open.err.contains("init")) << open.err.toStdString();
}

TEST_F(Migrate, UsageAndAddressErrors)
{
    struct Case {
        QStringList args;
        const char *says;
    };
    const Case cases[] = {
        {{"migrate"}, "--to"},
        {{"migrate", "--to"}, "--to"},
        {{"migrate", "--to", "postgresql://talvor:gizli@localhost/talvor"}, ".pgpass"},
        {{"migrate", "--to", "mysql://localhost/talvor"}, ""},
        {{"migrate", "--to", "postgresql:///x", "fazla"}, "fazla"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CliResult r = cli(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("gizli")) << r.err.toStdString();
    }
    // No file in the data directory: nothing to move, and none is made.
    const CliResult none = cli({"migrate", "--to", server->uri()});
    EXPECT_EQ(none.status, 2);
    EXPECT_TRUE(none.err.contains("Database.db")) << none.err.toStdString();
    EXPECT_FALSE(QFile::exists(dataDir + "/Database.db"));
}

} // namespace
