// A full terminal's enrollments (30,000 rows, fingerprint templates as the fetch stores
// them, a tenth of them protected passwords) into PERSONEL through Database's bulk path,
// timed against a floor measured in the same run: one prepared statement in one
// transaction through SQLite's C interface, the same texts already in hand. Also shows
// what one statement per row costs on a smaller count.
// Usage: bench_database [ROWS] [ROUNDS]
#include "talvor/database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>

namespace {

using Clock = std::chrono::steady_clock;

QList<talvor::PersonelRecord> enrollments(int n)
{
    QStringList values;
    for (int i = 0; i < 355; ++i)
        values << QString::number((i * 7919) % 200000 - 100000);
    const QString pizi = values.join(u' ');
    QList<talvor::PersonelRecord> rows;
    rows.reserve(n);
    for (int i = 0; i < n; ++i) {
        talvor::PersonelRecord r;
        r.krtNo = QStringLiteral("%1").arg(i / 3 + 1, 5, 10, QLatin1Char('0'));
        r.durum = QStringLiteral("Aktif");
        const int backup = i % 10 == 9 ? 10 : i % 3;
        r.fNumber = QStringLiteral("%1").arg(backup, 2, 10, QLatin1Char('0'));
        r.prvl = QStringLiteral("00");
        if (backup == 10)
            r.sifre = QStringLiteral("%1").arg(i, 10, 10, QLatin1Char('0'));
        else
            r.pizi = pizi;
        rows << r;
    }
    return rows;
}

double store(const QString &dir, const QList<talvor::PersonelRecord> &rows, bool bulk)
{
    QDir(dir).removeRecursively();
    talvor::Database db(dir, dir + QStringLiteral("/secret.key"));
    if (const talvor::Result<> opened = db.open(); !opened) {
        std::fprintf(stderr, "bench_database: %s\n", qPrintable(opened.error().message));
        std::exit(1);
    }
    const auto start = Clock::now();
    talvor::Result<> stored = talvor::Ok;
    if (bulk) {
        stored = db.insertPersonnel(rows);
    } else {
        for (const talvor::PersonelRecord &r : rows) {
            if (talvor::Result<> one = db.insertPersonnel(r); !one && stored)
                stored = one;
        }
    }
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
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
    QDir().mkpath(dir);
    const QByteArray path = QFile::encodeName(dir + QStringLiteral("/floor.db"));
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
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO PERSONEL VALUES (?, '', ?, ?, ?, ?, ?)", -1, &st, nullptr);
    for (const Row &r : plain) {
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
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    const bool committed = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    sqlite3_close(db);
    if (!committed) {
        std::fprintf(stderr, "bench_database: floor commit failed\n");
        std::exit(1);
    }
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const int singles = std::min(n, 300);
    QTemporaryDir tmp;
    const QList<talvor::PersonelRecord> rows = enrollments(n);

    double best = 1e9, bestFloor = 1e9;
    for (int i = 0; i < rounds; ++i) {
        best = std::min(best, store(tmp.filePath(QStringLiteral("bulk")), rows, true));
        bestFloor = std::min(bestFloor, floorStore(tmp.filePath(QStringLiteral("floor")), rows));
    }
    const double single = store(tmp.filePath(QStringLiteral("single")), rows.mid(0, singles), false);

    std::printf("rows             %d\n", n);
    std::printf("bulk insert      %.3f s (best of %d; one transaction, passwords protected)\n", best, rounds);
    std::printf("floor            %.3f s (best of %d; SQLite C interface, one transaction)\n", bestFloor, rounds);
    std::printf("ratio            %.3f\n", best / bestFloor);
    std::printf("one per call     %.3f s for %d rows (%.1f ms a row; %.0f s for %d rows)\n", single, singles,
                single * 1000 / singles, single / singles * n, n);
    return 0;
}
