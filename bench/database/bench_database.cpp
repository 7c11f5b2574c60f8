// A full terminal's enrollments (30,000 rows, fingerprint templates as the fetch stores
// them, a tenth of them protected passwords) into PERSONEL through Database's bulk path,
// timed against a floor measured in the same run: one prepared statement in one
// transaction through SQLite's C interface, the same texts already in hand. Also shows
// what one statement per row costs on a smaller count.
// With --database URI (or TALVOR_BENCH_DATABASE), the same on a PostgreSQL database made for
// the bench (its tables are emptied), against the same rows through plain libpq: one prepared
// statement in one transaction, into a table like the server's PERSONEL.
// Usage: bench_database [--database URI] [ROWS] [ROUNDS]
#include "talvor/database.h"
#include "talvor/databaselocation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <libpq-fe.h>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Builds n records, three to a card number. The same n gives the same records, so rounds and runs
// compare like with like.
QList<talvor::PersonelRecord> enrollments(int n)
{
    QStringList values;
    // Makes 355 numbers between -100000 and 99999, joined by spaces into one template text that
    // the template rows share: i = 0 gives -100000, i = 1 gives -92081.
    for (int i = 0; i < 355; ++i)
        values << QString::number((i * 7919) % 200000 - 100000);
    const QString pizi = values.join(u' ');
    QList<talvor::PersonelRecord> rows;
    rows.reserve(n);
    for (int i = 0; i < n; ++i) {
        talvor::PersonelRecord r;
        // Rows 0, 1 and 2 belong to card "00001", row 3 starts "00002".
        r.krtNo = QStringLiteral("%1").arg(i / 3 + 1, 5, 10, QLatin1Char('0'));
        r.durum = QStringLiteral("Aktif");
        // Rows 9, 19, 29 and so on become passwords with number 10; the others take 0, 1 or 2 from
        // i % 3.
        const int backup = i % 10 == 9 ? 10 : i % 3;
        r.fNumber = QStringLiteral("%1").arg(backup, 2, 10, QLatin1Char('0'));
        r.prvl = QStringLiteral("00");
        // Exactly one of sifre and pizi is set. The other stays an empty optional, which both
        // floors store as NULL.
        if (backup == 10)
            r.sifre = QStringLiteral("%1").arg(i, 10, 10, QLatin1Char('0'));
        else
            r.pizi = pizi;
        rows << r;
    }
    return rows;
}

[[noreturn]] void fail(const QString &what)
{
    std::fprintf(stderr, "bench_database: %s\n", qPrintable(what));
    std::exit(1);
}

// server: the PostgreSQL database instead of a new file, its PERSONEL emptied first.
double store(const QString &dir, const QList<talvor::PersonelRecord> &rows, bool bulk,
             const std::optional<talvor::ServerAddress> &server = std::nullopt)
{
    // Deletes whatever the directory holds, the key file included, so a round starts without the
    // rows of the round before. Pass only a scratch directory here.
    QDir(dir).removeRecursively();
    talvor::Database db(dir, dir + QStringLiteral("/secret.key"));
    db.setServer(server);
    if (const talvor::Result<> opened = server ? db.initialize() : db.open(); !opened)
        fail(opened.error().message);
    if (server) {
        QSqlQuery q(db.connection());
        // The server's table outlives a round, unlike the local file. Without emptying it, the row
        // count checked below would include earlier rounds.
        if (!q.exec(QStringLiteral("TRUNCATE PERSONEL RESTART IDENTITY")))
            fail(q.lastError().text());
    }
    // Opening and emptying are done by now, so the time covers the inserts alone.
    const auto start = Clock::now();
    talvor::Result<> stored = talvor::Ok;
    if (bulk) {
        stored = db.insertPersonnel(rows);
    } else {
        for (const talvor::PersonelRecord &r : rows) {
            // Keeps the first error and goes on with the remaining rows; later errors do not
            // replace it.
            if (talvor::Result<> one = db.insertPersonnel(r); !one && stored)
                stored = one;
        }
    }
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    // Reads everything back after the clock has stopped. The count must equal the rows given,
    // which holds only because the table started empty.
    const talvor::Result<QList<talvor::PersonelRecord>> back = db.personnel();
    if (!stored || !back || back->size() != rows.size()) {
        std::fprintf(stderr, "bench_database: rows not stored: %s\n",
                     qPrintable(!stored ? stored.errorMessage() : back.errorMessage()));
        std::exit(1);
    }
    return s;
}

// The plainest code that stores the same texts: a table like PERSONEL, one prepared
// insert, one transaction. The protected passwords are taken as the plain texts.
double floorStore(const QString &dir, const QList<talvor::PersonelRecord> &rows)
{
    QDir(dir).removeRecursively();
    // sqlite3_open creates the file but not its directory.
    QDir().mkpath(dir);
    const QByteArray path = QFile::encodeName(dir + QStringLiteral("/floor.db"));
    // Holds the UTF-8 texts made before the clock starts, so the conversion is not timed. The two
    // flags are needed because an empty byte array alone cannot tell an absent value from an empty
    // one.
    struct Row {
        QByteArray krtNo, durum, pizi, sifre, fNumber, prvl;
        bool hasPizi, hasSifre;
    };
    std::vector<Row> plain;
    plain.reserve(size_t(rows.size()));
    for (const talvor::PersonelRecord &r : rows)
        plain.push_back({r.krtNo.toUtf8(), r.durum.toUtf8(), r.pizi.value_or(QString()).toUtf8(),
                         r.sifre.value_or(QString()).toUtf8(), r.fNumber.toUtf8(), r.prvl.toUtf8(), bool(r.pizi),
                         bool(r.sifre)});
    sqlite3 *db = nullptr;
    if (sqlite3_open(path.constData(), &db) != SQLITE_OK
        || sqlite3_exec(db,
                        "CREATE TABLE PERSONEL (KRTNO TEXT, AD TEXT, DURUM TEXT, PIZI TEXT, SIFRE TEXT, "
                        "FNUMBER TEXT, PRVL TEXT)",
                        nullptr, nullptr, nullptr)
               != SQLITE_OK) {
        std::fprintf(stderr, "bench_database: floor: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
    const auto start = Clock::now();
    sqlite3_stmt *st = nullptr;
    // Without an explicit transaction SQLite would commit after each INSERT, and the floor would
    // measure commits instead of inserts.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    // Seven columns but six parameters: AD is always the literal ''. The bind numbers below
    // therefore skip it, and DURUM is parameter 2.
    sqlite3_prepare_v2(db, "INSERT INTO PERSONEL VALUES (?, '', ?, ?, ?, ?, ?)", -1, &st, nullptr);
    for (const Row &r : plain) {
        // SQLITE_STATIC makes SQLite use the bytes in place without copying them. That holds
        // because plain is not changed until the statement is finalized.
        sqlite3_bind_text(st, 1, r.krtNo.constData(), int(r.krtNo.size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 2, r.durum.constData(), int(r.durum.size()), SQLITE_STATIC);
        if (r.hasPizi)
            sqlite3_bind_text(st, 3, r.pizi.constData(), int(r.pizi.size()), SQLITE_STATIC);
        else
            sqlite3_bind_null(st, 3);
        if (r.hasSifre)
            sqlite3_bind_text(st, 4, r.sifre.constData(), int(r.sifre.size()), SQLITE_STATIC);
        else
            sqlite3_bind_null(st, 4);
        sqlite3_bind_text(st, 5, r.fNumber.constData(), int(r.fNumber.size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 6, r.prvl.constData(), int(r.prvl.size()), SQLITE_STATIC);
        if (sqlite3_step(st) != SQLITE_DONE) {
            std::fprintf(stderr, "bench_database: floor: %s\n", sqlite3_errmsg(db));
            std::exit(1);
        }
        // A stepped statement must be reset before it can be bound again. Reset keeps the old
        // bindings, so each of the six is bound anew for every row, NULLs included.
        sqlite3_reset(st);
    }
    // The statement has to be finalized before sqlite3_close, which refuses to close a connection
    // with statements left.
    sqlite3_finalize(st);
    // The commit belongs inside the timed part, since it completes the write to the file. Its
    // result is kept and judged after closing.
    const bool committed = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    sqlite3_close(db);
    if (!committed) {
        std::fprintf(stderr, "bench_database: floor commit failed\n");
        std::exit(1);
    }
    return s;
}

// The plainest libpq code that stores the same texts: a table like the server's PERSONEL,
// one prepared insert, one transaction. The protected passwords are taken as the plain texts.
// copy: the rows by one COPY instead of a statement each (text format, escaped as COPY wants).
double floorServer(const QByteArray &uri, const QList<talvor::PersonelRecord> &rows, bool copy = false)
{
    // Two parallel lists: the texts of a row in the order of parameters $1 to $6, and whether each
    // is present. Only pizi and sifre can be absent.
    std::vector<std::array<QByteArray, 6>> plain;
    std::vector<std::array<bool, 6>> present;
    for (const talvor::PersonelRecord &r : rows) {
        plain.push_back({r.krtNo.toUtf8(), r.durum.toUtf8(), r.pizi.value_or(QString()).toUtf8(),
                         r.sifre.value_or(QString()).toUtf8(), r.fNumber.toUtf8(), r.prvl.toUtf8()});
        present.push_back({true, true, bool(r.pizi), bool(r.sifre), true, true});
    }
    PGconn *c = PQconnectdb(uri.constData());
    // For commands that return no rows; a SELECT would report another status and end the program.
    // The error text belongs to the connection, so it can still be read after PQclear.
    const auto run = [&](const char *sql) {
        PGresult *res = PQexec(c, sql);
        const bool ok = PQresultStatus(res) == PGRES_COMMAND_OK;
        PQclear(res);
        if (!ok)
            fail(QStringLiteral("floor: ") + QString::fromUtf8(PQerrorMessage(c)));
    };
    // PQconnectdb returns a connection object even when connecting fails, so the status has to be
    // asked before run() is used.
    if (PQstatus(c) != CONNECTION_OK)
        fail(QStringLiteral("floor: ") + QString::fromUtf8(PQerrorMessage(c)));
    // Silences the notice that DROP TABLE IF EXISTS gives when the table is not there.
    run("SET client_min_messages = warning");
    run("DROP TABLE IF EXISTS BENCH_FLOOR_PERSONEL");
    run("CREATE TABLE BENCH_FLOOR_PERSONEL (KRTNO TEXT, AD TEXT, DURUM TEXT, PIZI TEXT, SIFRE TEXT, FNUMBER TEXT, "
        "PRVL TEXT, TALVOR_ROWID BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY)");
    if (copy) {
        // Tabs, line ends and backslashes are the only bytes COPY's text form needs escaped.
        const auto field = [](std::string &out, const QByteArray &v, bool present) {
            // Absent is written as \N and empty as no bytes at all. A text that itself reads \N
            // has its backslash doubled below, so the two stay apart.
            if (!present) {
                out += "\\N";
                return;
            }
            for (const char ch : v) {
                if (ch == '\t' || ch == '\n' || ch == '\\' || ch == '\r')
                    out += '\\';
                out += ch;
            }
        };
        // Building the COPY text is timed along with sending it, as it is part of what this way
        // costs.
        const auto start = Clock::now();
        run("BEGIN");
        PGresult *res =
            PQexec(c, "COPY BENCH_FLOOR_PERSONEL (KRTNO, AD, DURUM, PIZI, SIFRE, FNUMBER, PRVL) FROM STDIN");
        bool ok = PQresultStatus(res) == PGRES_COPY_IN;
        PQclear(res);
        std::string buffer;
        for (std::size_t i = 0; ok && i < plain.size(); ++i) {
            field(buffer, plain[i][0], true);
            // The first tab ends KRTNO, the second ends the empty AD, so a line begins "00001",
            // tab, tab, "Aktif".
            buffer += "\t\t";
            for (int k = 1; k < 6; ++k) {
                field(buffer, plain[i][k], present[i][k]);
                // Fields 1 to 4 are followed by a tab, field 5 by the line end that closes the
                // row.
                buffer += k < 5 ? '\t' : '\n';
            }
            // Sends once more than 64 KiB have gathered, and after the last row whatever is left.
            // The buffer thus exceeds the limit by one row at most, and its size fits the int that
            // PQputCopyData takes.
            if (buffer.size() > 65536 || i + 1 == plain.size()) {
                ok = PQputCopyData(c, buffer.data(), int(buffer.size())) == 1;
                buffer.clear();
            }
        }
        // PQputCopyEnd stands first in the condition so that it is called even after a failed
        // chunk; with ok first it would be skipped.
        ok = PQputCopyEnd(c, nullptr) == 1 && ok;
        // The outcome of the COPY itself, such as a row the server rejects, arrives only with this
        // result.
        res = PQgetResult(c);
        ok = ok && PQresultStatus(res) == PGRES_COMMAND_OK;
        PQclear(res);
        if (!ok)
            fail(QStringLiteral("floor: ") + QString::fromUtf8(PQerrorMessage(c)));
        run("COMMIT");
        const double s = std::chrono::duration<double>(Clock::now() - start).count();
        run("DROP TABLE BENCH_FLOOR_PERSONEL");
        PQfinish(c);
        return s;
    }
    const auto start = Clock::now();
    run("BEGIN");
    // The result is not looked at here: if preparing fails, the first PQexecPrepared fails too and
    // reports it.
    PGresult *prepared = PQprepare(c, "floor",
                                   "INSERT INTO BENCH_FLOOR_PERSONEL (KRTNO, AD, DURUM, PIZI, SIFRE, FNUMBER, PRVL) "
                                   "VALUES ($1, '', $2, $3, $4, $5, $6)",
                                   6, nullptr);
    PQclear(prepared);
    for (std::size_t i = 0; i < plain.size(); ++i) {
        // A null pointer is SQL NULL to libpq. No lengths are passed, because text parameters end
        // at their zero byte, which QByteArray supplies.
        const char *values[6];
        for (int k = 0; k < 6; ++k)
            values[k] = present[i][k] ? plain[i][k].constData() : nullptr;
        PGresult *res = PQexecPrepared(c, "floor", 6, values, nullptr, nullptr, 0);
        const bool ok = PQresultStatus(res) == PGRES_COMMAND_OK;
        PQclear(res);
        if (!ok)
            fail(QStringLiteral("floor: ") + QString::fromUtf8(PQerrorMessage(c)));
    }
    run("COMMIT");
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    run("DROP TABLE BENCH_FLOOR_PERSONEL");
    PQfinish(c);
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    // Qt loads its SQL drivers as plugins and needs an application object for that.
    QCoreApplication app(argc, argv);
    QByteArray uri = qgetenv("TALVOR_BENCH_DATABASE");
    std::vector<char *> positional;
    for (int i = 1; i < argc; ++i) {
        // The option may stand anywhere and overrides the environment variable. As the last
        // argument, without a value, it is treated as a positional one.
        if (std::string_view(argv[i]) == "--database" && i + 1 < argc)
            uri = argv[++i];
        else
            positional.push_back(argv[i]);
    }
    // atoi gives 0 for text that is no number, and max turns that into 1.
    const int n = positional.size() > 0 ? std::max(1, std::atoi(positional[0])) : 30000;
    const int rounds = positional.size() > 1 ? std::max(1, std::atoi(positional[1])) : 3;
    // At most 300 rows are stored one by one; the printout scales their time up to n.
    const int singles = std::min(n, 300);
    QTemporaryDir tmp;
    const QList<talvor::PersonelRecord> rows = enrollments(n);

    // Starts far above any real time, so the first round replaces it.
    double best = 1e9, bestFloor = 1e9;
    // Bulk and floor alternate within a round, so a change in the machine's load touches both. The
    // best of each is kept.
    for (int i = 0; i < rounds; ++i) {
        best = std::min(best, store(tmp.filePath(QStringLiteral("bulk")), rows, true));
        bestFloor = std::min(bestFloor, floorStore(tmp.filePath(QStringLiteral("floor")), rows));
    }
    const double single = store(tmp.filePath(QStringLiteral("single")), rows.mid(0, singles), false);

    std::printf("rows             %d\n", n);
    std::printf("bulk insert      %.3f s (best of %d; one transaction, passwords protected)\n", best, rounds);
    std::printf("floor            %.3f s (best of %d; SQLite C interface, one transaction)\n", bestFloor, rounds);
    std::printf("ratio            %.3f\n", best / bestFloor);
    // With 0.6 s for 300 rows this prints 2.0 ms a row and 60 s for 30000 rows.
    std::printf("one per call     %.3f s for %d rows (%.1f ms a row; %.0f s for %d rows)\n", single, singles,
                single * 1000 / singles, single / singles * n, n);

    if (uri.isEmpty()) {
        std::printf("postgresql       skipped (no --database URI, no TALVOR_BENCH_DATABASE)\n");
        return 0;
    }
    // Database gets the parsed address while floorServer hands the raw text to libpq, so the URI
    // has to suit both.
    const talvor::Result<talvor::ServerAddress> server = talvor::parseDatabaseUri(QString::fromUtf8(uri));
    if (!server)
        fail(server.error().message);
    double bestServer = 1e9, bestServerFloor = 1e9, bestCopy = 1e9;
    for (int i = 0; i < rounds; ++i) {
        bestServer = std::min(bestServer, store(tmp.filePath(QStringLiteral("server")), rows, true, *server));
        bestServerFloor = std::min(bestServerFloor, floorServer(uri, rows));
        bestCopy = std::min(bestCopy, floorServer(uri, rows, true));
    }
    std::printf("server insert    %.3f s (best of %d; %s, one transaction, passwords protected)\n", bestServer, rounds,
                qPrintable(server->label()));
    std::printf("server floor     %.3f s (best of %d; libpq, one prepared statement, one transaction)\n",
                bestServerFloor, rounds);
    std::printf("server ratio     %.3f (aim: within 2)\n", bestServer / bestServerFloor);
    std::printf("copy floor       %.3f s (best of %d; libpq, the same rows by one COPY)\n", bestCopy, rounds);
    std::printf("ratio to copy    %.3f\n", bestServer / bestCopy);
    return 0;
}
