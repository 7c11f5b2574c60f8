// The server database: the URI and the choice of the store, init and the schema version,
// and each way an open can fail, with nothing changed.
#include "fixture.h"
#include "talvor/databaselocation.h"
#include "talvor/transfer.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <vector>

using namespace talvor;
using talvor::test::DbFixture;

namespace {

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const QByteArray &value)
        : name_(name),
          had_(qEnvironmentVariableIsSet(name)),
          old_(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char *name_;
    bool had_;
    QByteArray old_;
};

} // namespace

TEST(DatabaseUri, PartsGoToTheirPlacesAndPasswordsAreRefused)
{
    struct Case {
        const char *uri;
        const char *host, *name, *user;
        int port;
        const char *options; // nullptr: refused
        const char *error = "";
    };
    const Case cases[] = {
        {"postgresql://ali@db.example:5432/talvor", "db.example", "talvor", "ali", 5432, "connect_timeout=10"},
        {"postgres://db/talvor?sslmode=require", "db", "talvor", "", -1, "sslmode='require' connect_timeout=10"},
        {"postgresql:///talvor?connect_timeout=3", "", "talvor", "", -1, "connect_timeout='3'"},
        {"postgresql://[::1]:5433/t", "::1", "t", "", 5433, "connect_timeout=10"},
        {"postgresql://a%20b@h/d?application_name=o'k", "h", "d", "a b", -1,
         "application_name='o\\'k' connect_timeout=10"},
        {"postgresql://ali:gizli@db/talvor", "", "", "", 0, nullptr, "~/.pgpass"},
        {"postgresql://db/talvor?password=gizli", "", "", "", 0, nullptr, "~/.pgpass"},
        {"mysql://db/talvor", "", "", "", 0, nullptr, "postgresql://"},
        {"/var/lib/talvor/Database.db", "", "", "", 0, nullptr, "postgresql://"},
        {"postgresql://db:0/talvor", "", "", "", 0, nullptr, "kapı"},
        {"postgresql://db/talvor?options=-c%20a=1;b", "", "", "", 0, nullptr, ";"},
        {"postgresql://db/talvor?host=other", "", "", "", 0, nullptr, "host"},
        {"postgresql://db/a/b", "", "", "", 0, nullptr, "/"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.uri);
        const Result<ServerAddress> a = parseDatabaseUri(QString::fromUtf8(c.uri));
        if (!c.options) {
            ASSERT_FALSE(a);
            EXPECT_TRUE(a.error().message.contains(QString::fromUtf8(c.error))) << a.error().message.toStdString();
            EXPECT_FALSE(a.error().message.contains("gizli"));
            continue;
        }
        ASSERT_TRUE(testsupport::ok(a));
        EXPECT_EQ(a->host, c.host);
        EXPECT_EQ(a->name, c.name);
        EXPECT_EQ(a->user, c.user);
        EXPECT_EQ(a->port, c.port);
        EXPECT_EQ(a->options, c.options);
    }
}

TEST(DatabaseUri, TheArgumentThenTheEnvironmentThenTheConfigurationFile)
{
    QTemporaryDir config;
    ScopedEnv home("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    ScopedEnv none("TALVOR_DATABASE", "");
    const auto chosen = [](const QString &argument) {
        const Result<std::optional<ServerAddress>> r = chooseDatabase(argument);
        if (!r)
            return QStringLiteral("hata: ") + r.error().message;
        return *r ? (*r)->name : QStringLiteral("dosya");
    };
    EXPECT_EQ(chosen({}), "dosya");
    ASSERT_TRUE(QDir().mkpath(config.filePath("talvor")));
    QFile conf(configFilePath());
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("# ortak veritabanı\n  database = postgresql://db/ayar\nbaşka=1\n");
    conf.close();
    EXPECT_EQ(chosen({}), "ayar");
    {
        ScopedEnv env("TALVOR_DATABASE", "postgresql://db/ortam");
        EXPECT_EQ(chosen({}), "ortam");
        EXPECT_EQ(chosen(QStringLiteral("postgresql://db/secenek")), "secenek");
    }
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("database=postgresql://ali:gizli@db/ayar\n");
    conf.close();
    EXPECT_TRUE(chosen({}).contains("~/.pgpass"));
    EXPECT_FALSE(chosen({}).contains("gizli"));
}

// What init made: the version row; init again changes nothing.
TEST_F(DbFixture, InitMakesTheServerTablesOnceWithTheirVersion)
{
    if (!testsupport::onServer())
        GTEST_SKIP() << "a server database";
    EXPECT_EQ(rawValue(QStringLiteral("SELECT SURUM FROM SURUM")).toInt(), 1);
    ASSERT_TRUE(db->insertDevice(device(QStringLiteral("Giriş"))));
    ASSERT_TRUE(testsupport::ok(db->initialize()));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM SURUM")).toInt(), 1);
    EXPECT_EQ(db->allDevices()->size(), 1);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM ZIL")).toInt(), zilDayNames().size());
}

// Each refusal names its cause, leaves the Database closed and the tables as they were.
TEST_F(DbFixture, ServerRefusalsSayWhyAndChangeNothing)
{
    if (!testsupport::onServer())
        GTEST_SKIP() << "a server database";
    ASSERT_TRUE(db->insertDevice(device(QStringLiteral("Giriş"))));
    const QString name = server->name();
    const auto openOn = [&](const QString &uri, bool init = false) {
        Database other(dataDir, keyPath);
        const Result<ServerAddress> address = parseDatabaseUri(uri);
        EXPECT_TRUE(testsupport::ok(address));
        other.setServer(*address);
        const Result<> opened = init ? other.initialize() : other.open();
        EXPECT_FALSE(other.isOpen());
        return opened ? QStringLiteral("açıldı") : opened.error().message;
    };
    const QString here = QStringLiteral("postgresql:///") + name;

    EXPECT_TRUE(openOn(QStringLiteral("postgresql://127.0.0.1:1/") + name).contains("ulaşılamadı"));
    EXPECT_TRUE(openOn(here + QStringLiteral("_yok")).contains("böyle bir veritabanı yok"));
    {
        ScopedEnv wrong("PGPASSWORD", "yanlis-parola");
        ScopedEnv file("PGPASSFILE", "/nonexistent");
        // A local socket may trust its users; the TCP connection pg_virtualenv gives asks.
        if (!qEnvironmentVariable("PGHOST").startsWith(u'/')) {
            EXPECT_TRUE(openOn(here).contains("parolayı kabul etmedi"));
        }
    }

    // An empty database: the schema is missing until init; a foreign one is never taken over.
    testsupport::ServerDatabase empty;
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(openOn(empty.uri()).contains("şeması eksik"));
    {
        testsupport::ServerDatabase foreign;
        ASSERT_TRUE(foreign.ok());
        QSqlDatabase side = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("foreign"));
        side.setDatabaseName(foreign.name());
        ASSERT_TRUE(side.open());
        QSqlQuery(side).exec(QStringLiteral("CREATE TABLE BASKA (A TEXT)"));
        side.close();
        side = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
        EXPECT_TRUE(openOn(foreign.uri(), true).contains("boş değil"));
    }

    // Written by a newer program: refused by open and by init alike, the version kept.
    raw(QStringLiteral("UPDATE SURUM SET SURUM = 99"));
    for (const bool init : {false, true}) {
        const QString refused = openOn(here, init);
        EXPECT_TRUE(refused.contains("yeni bir Talvor")) << refused.toStdString();
    }
    EXPECT_EQ(rawValue(QStringLiteral("SELECT SURUM FROM SURUM")).toInt(), 99);
    raw(QStringLiteral("UPDATE SURUM SET SURUM = 1"));

    // A login the database does not let in.
    raw(QStringLiteral("REVOKE CONNECT ON DATABASE %1 FROM PUBLIC").arg(name));
    raw(QStringLiteral("CREATE ROLE %1_r LOGIN PASSWORD 'x'").arg(name));
    {
        ScopedEnv password("PGPASSWORD", "x");
        EXPECT_TRUE(openOn(QStringLiteral("postgresql://%1_r@/%1").arg(name)).contains("yetki yok"));
    }
    raw(QStringLiteral("DROP ROLE %1_r").arg(name));
    EXPECT_EQ(db->allDevices()->size(), 1);
}

// A connection the server ended: the next claim makes a new one and takes every claim of the
// old one again, so another PC still finds those terminals taken; a terminal another PC took
// meanwhile is no longer this one's to write.
TEST_F(DbFixture, ClaimsAreTakenAgainOnTheNewConnection)
{
    if (!testsupport::onServer())
        GTEST_SKIP() << "a server database";
    const qint64 first = *db->insertDevice(device(QStringLiteral("Giriş")));
    const qint64 second = *db->insertDevice(device(QStringLiteral("Çıkış")));
    const qint64 third = *db->insertDevice(device(QStringLiteral("Depo")));
    Database other(tmp.filePath(QStringLiteral("other")), keyPath);
    other.setServer(*parseDatabaseUri(server->uri()));
    ASSERT_TRUE(testsupport::ok(other.open()));

    const auto endSession = [&] {
        const qint64 pid = rawValue(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
        QSqlQuery q(other.connection());
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT pg_terminate_backend(%1, 5000)").arg(pid)));
    };
    ASSERT_TRUE(*db->claimTerminal(first));
    ASSERT_TRUE(*db->claimTerminal(second));
    endSession();
    // The server gave them back with the session; the other PC takes one of them.
    ASSERT_TRUE(*other.claimTerminal(second));

    const Result<bool> claimed = db->claimTerminal(third);
    ASSERT_TRUE(testsupport::ok(claimed));
    EXPECT_TRUE(*claimed);
    EXPECT_FALSE(db->connectionLost());
    EXPECT_FALSE(*other.claimTerminal(first)) << "taken again on the new connection";
    EXPECT_TRUE(db->holdsClaim(first));
    EXPECT_FALSE(db->holdsClaim(second));
    EXPECT_TRUE(db->holdsClaim(third));
    // Given back and claimed anew once the other PC is done.
    other.releaseTerminal(second);
    db->releaseTerminal(second);
    EXPECT_TRUE(*db->claimTerminal(second));
    EXPECT_TRUE(db->holdsClaim(second));
}

// More records than one ledger statement takes on the server, and a step that starts inside
// the log: every row once, in log order by ID, the first new ID returned and kept, extreme
// values a record can carry as they were.
TEST_F(DbFixture, ALongLogGoesIntoTheLedgerInItsOrder)
{
    const qint64 id = *db->insertDevice(device(QStringLiteral("Giriş")));
    std::vector<LogLineFields> records;
    for (int32_t i = 0; i < 25003; ++i)
        records.push_back({i % 2 ? 255 : 1, i == 7 ? (1 << 28) - 1 : 100 + i, i % 16, 2000 + i % 100, i % 12 + 1,
                           i % 28 + 1, i % 24, i % 60});
    LedgerMarker marker;
    const Result<int64_t> first = db->takeIntoLedger(id, records, 0, QStringLiteral("2024-06-07T08:05:00"), marker);
    ASSERT_TRUE(testsupport::ok(first));
    EXPECT_EQ(*first, rawValue(QStringLiteral("SELECT MIN(ID) FROM HAREKET")).toLongLong());
    EXPECT_EQ(marker.firstId, *first);
    LedgerMarker later;
    later.firstId = marker.firstId;
    const Result<int64_t> more = db->takeIntoLedger(id, records, 25000, QStringLiteral("2024-06-07T08:06:00"), later);
    ASSERT_TRUE(testsupport::ok(more));
    EXPECT_EQ(*more, rawValue(QStringLiteral("SELECT MIN(ID) FROM HAREKET WHERE SIRA >= 25000 AND ALINDI = "
                                             "'2024-06-07T08:06:00'"))
                         .toLongLong());

    QSqlQuery q = raw(QStringLiteral("SELECT CIHAZID, CIHAZNO, KRTNO, DOGRULAMA, YIL, AY, GUN, SAAT, DAKIKA, SIRA "
                                     "FROM HAREKET ORDER BY ID"));
    std::size_t n = 0;
    while (q.next()) {
        const std::size_t place = n < records.size() ? n : n - 3;
        const LogLineFields &f = records[place];
        ASSERT_EQ(q.value(0).toLongLong(), id);
        ASSERT_EQ((std::array{q.value(1).toInt(), q.value(2).toInt(), q.value(3).toInt(), q.value(4).toInt(),
                              q.value(5).toInt(), q.value(6).toInt(), q.value(7).toInt(), q.value(8).toInt()}),
                  (std::array{f.cihazNo, f.enrollNumber, f.verifyMode, f.year, f.month, f.day, f.hour, f.minute}))
            << "row " << n;
        ASSERT_EQ(q.value(9).toLongLong(), qint64(place));
        ++n;
    }
    EXPECT_EQ(n, records.size() + 3);
}

// More enrollments than one statement takes on the server, with texts an array literal must
// keep apart (quotes, backslashes, braces, commas, the word NULL) and absent against empty
// values: each comes back as it went, in its order.
TEST_F(DbFixture, ManyEnrollmentsComeBackAsTheyWentInTheirOrder)
{
    const QString names[] = {QStringLiteral("Çağla \"Kaya\""),
                             QStringLiteral("a\\b"),
                             QStringLiteral("{x,y}"),
                             QStringLiteral("NULL"),
                             QString(),
                             QStringLiteral(""),
                             QStringLiteral("İsmail Öztürk")};
    QList<PersonelRecord> rows;
    for (int i = 0; i < 2503; ++i) {
        PersonelRecord r;
        r.krtNo = QStringLiteral("%1").arg(i / 3 + 1, 5, 10, QLatin1Char('0'));
        r.ad = names[i % 7];
        r.durum = i % 5 ? QStringLiteral("Aktif") : QString();
        r.fNumber = QString::number(i % 3);
        r.prvl = i % 4 ? QStringLiteral("00") : QString();
        if (i % 10 == 9)
            r.sifre = QStringLiteral("%1").arg(i, 10, 10, QLatin1Char('0'));
        else if (i % 10 != 8)
            r.pizi = QStringLiteral("%1 -2 \"3\" \\4").arg(i);
        rows << r;
    }
    ASSERT_TRUE(testsupport::ok(db->insertPersonnel(rows)));
    const Result<QList<PersonelRecord>> back = db->personnel();
    ASSERT_TRUE(testsupport::ok(back));
    ASSERT_EQ(back->size(), rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const PersonelRecord &a = rows.at(i), &b = back->at(i);
        SCOPED_TRACE(i);
        ASSERT_EQ(b.krtNo, a.krtNo);
        ASSERT_EQ(b.ad, a.ad);
        ASSERT_EQ(b.durum, a.durum);
        ASSERT_EQ(b.fNumber, a.fNumber);
        ASSERT_EQ(b.prvl, a.prvl);
        ASSERT_EQ(b.pizi, a.pizi);
        ASSERT_EQ(b.sifre, a.sifre);
    }
    // Absent and empty stay apart, as one statement per row binds them.
    const auto count = [&](bool null) {
        return int(std::count_if(rows.begin(), rows.end(), [&](const PersonelRecord &r) {
            return null ? r.ad.isNull() : r.ad.isEmpty() && !r.ad.isNull();
        }));
    };
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM PERSONEL WHERE AD IS NULL")).toInt(), count(true));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM PERSONEL WHERE AD = ''")).toInt(), count(false));
}
