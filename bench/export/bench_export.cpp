// bench_export [ROWS]
//   talvor-cli export of ROWS punches (default 300,000) from a fresh ledger, timed against
//   `sqlite3 -csv` running the export's own query on the same file in the same run, and the
//   peak resident memory of the talvor-cli process (ru_maxrss from wait4) for each format.
//   Each run is the best of three. The ledger: 3 terminals, 3,000 named cards, punches of
//   those cards (and a few unnamed ones) spread over the days of 2024.
#include "../../app/core/store/hareket.h"
#include "talvor/database.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// A status of -1 means that the child could not be started or waited for, or that it was ended by
// a signal. 127 stands for a failed redirection or exec.
struct Run {
    double seconds = 0;
    long maxRssKb = 0;
    int status = -1;
};

// One child with stdout into `outPath`; its wall time and its own peak memory.
Run runChild(const std::vector<std::string> &argv, const std::string &outPath)
{
    // The pointers refer to the strings in argv, which stay alive throughout. execvp needs the
    // null pointer at the end to find where the list stops.
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    // The child leaves by _exit, so it neither flushes output it inherited in the parent's stdio
    // buffers nor runs the parent's exit handlers. Its stderr is not redirected, so a tool's
    // messages remain visible.
    if (pid == 0) {
        const int fd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0)
            ::_exit(127);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    Run r;
    int status = 0;
    struct rusage usage {};
    // wait4 reports the usage of this one child; getrusage with RUSAGE_CHILDREN would give the
    // largest of all children so far, and a small run after a big one would look big.
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid)
        return r;
    // The time includes fork, exec and the child's start-up, alike for both tools.
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.maxRssKb = usage.ru_maxrss;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Combines three runs into the shortest time and the highest memory peak, which may come from
// different runs. The first run that fails is reported and returned at once.
Run best(const std::vector<std::string> &argv, const std::string &outPath)
{
    Run b;
    for (int i = 0; i < 3; ++i) {
        const Run r = runChild(argv, outPath);
        if (r.status != 0) {
            std::fprintf(stderr, "bench_export: %s exited %d\n", argv[0].c_str(), r.status);
            return r;
        }
        // b.seconds starts at 0, below any real time, so the first run has to be taken without
        // comparing.
        if (i == 0 || r.seconds < b.seconds)
            b.seconds = r.seconds;
        b.maxRssKb = std::max(b.maxRssKb, r.maxRssKb);
        b.status = 0;
    }
    return b;
}

bool fill(talvor::Database &db, int rows)
{
    QList<int64_t> ids;
    for (int t = 1; t <= 3; ++t) {
        talvor::CihazFields f;
        f.cihazNo = QString::number(t);
        f.cihazAd = QStringLiteral("Giriş Kapısı %1").arg(t);
        f.bagTur = talvor::bagTurNetwork();
        f.ip = QStringLiteral("127.0.0.1");
        f.port = QStringLiteral("4370");
        f.sifre = QStringLiteral("0");
        f.goster = QStringLiteral("1");
        const talvor::Result<int64_t> id = db.insertDevice(f);
        if (!id)
            return false;
        // The punches refer to their terminal by the id the database gave it, so the ids are kept
        // in the order of the terminals.
        ids.append(*id);
    }
    QList<talvor::PersonelRecord> people;
    for (int card = 1; card <= 3000; ++card) {
        talvor::PersonelRecord p;
        // Cards 1 to 3000 get a name; the punches below also use a few numbers beyond these.
        p.krtNo = QString::number(card);
        p.ad = QStringLiteral("Çalışan Öğüş %1").arg(card);
        p.durum = QStringLiteral("Aktif");
        people.append(p);
    }
    if (!db.insertPersonnel(people))
        return false;
    // One transaction around all the rows; without it every INSERT would be a commit of its own
    // and filling would take far longer.
    talvor::ScopedTransaction t(db);
    QSqlQuery q(db.connection());
    q.prepare("INSERT INTO HAREKET (CIHAZID, CIHAZNO, KRTNO, DOGRULAMA, YIL, AY, GUN, SAAT, DAKIKA, SIRA, ALINDI) "
              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (int i = 0; i < rows; ++i) {
        const int terminal = i % 3;
        // 300,000 rows reach day index 333, which is 29 November. From row 328,500 on the days
        // start again at 1 January, so more rows make the days fuller and not the period longer.
        const int day = (i / 900) % 365; // ~900 punches a day
        const QDate date = QDate(2024, 1, 1).addDays(day);
        // Steps by 7 minutes through the twelve hours from 07:00 to 18:59: row 100 gives 420 + 700
        // % 720 = 1120, which is 18:40.
        const int minuteOfDay = 7 * 60 + (i * 7) % (12 * 60);
        // The values must follow the column order of the INSERT. Card numbers run from 1 to 3010,
        // so 3001 to 3010 have no name. i / 3 counts up within each terminal: rows 0, 1 and 2 are
        // number 0 of the three terminals.
        for (const QVariant &v : QVariantList{qlonglong(ids.at(terminal)), terminal + 1, 1 + (i * 13) % 3010, i % 4,
                                              date.year(), date.month(), date.day(), minuteOfDay / 60, minuteOfDay % 60,
                                              i / 3, QStringLiteral("2025-01-01T02:00:00")})
            q.addBindValue(v);
        if (!q.exec()) {
            std::fprintf(stderr, "bench_export: %s\n", qPrintable(q.lastError().text()));
            return false;
        }
    }
    return bool(t.commit());
}

} // namespace

int main(int argc, char **argv)
{
    const int rows = argc > 1 ? std::atoi(argv[1]) : 300000;
    QTemporaryDir tmp;
    const QString dataDir = tmp.filePath(QStringLiteral("data"));
    // Set before any child is started, because the children inherit it. It names the same cfg
    // directory under which the key file of the database below lies, so the two paths have to be
    // changed together.
    qputenv("XDG_CONFIG_HOME", tmp.filePath(QStringLiteral("cfg")).toLocal8Bit());
    {
        // The inner block ends the database object before the tools open the file.
        talvor::Database db(dataDir, tmp.filePath(QStringLiteral("cfg/talvor/secret.key")));
        if (!db.open() || !fill(db, rows)) {
            std::fprintf(stderr, "bench_export: could not fill the ledger\n");
            return 1;
        }
    }
    const std::string dbFile = QDir(dataDir).filePath(QStringLiteral("Database.db")).toStdString();
    const std::string query = talvor::store::text(talvor::store::hareket::exportRows, talvor::store::Engine::Sqlite)
                                  .arg(QString())
                                  .toStdString();
    const std::string cli = TALVOR_CLI;
    const std::string dir = tmp.path().toStdString();
    std::printf("bench_export: %d punches, 3 terminals, 3,000 named cards; best of 3 runs each\n", rows);

    const Run floor = best({"sqlite3", "-csv", "-header", dbFile, query}, dir + "/floor.csv");
    const Run csv = best({cli, "--data-dir", dataDir.toStdString(), "export", "--format", "csv"}, dir + "/out.csv");
    // With --output the export goes to the named file, and stdout is only caught in "empty".
    const Run csvFile =
        best({cli, "--data-dir", dataDir.toStdString(), "export", "--format", "csv", "--output", dir + "/file.csv"},
             dir + "/empty");
    const Run json =
        best({cli, "--data-dir", dataDir.toStdString(), "export", "--format", "json", "--output", dir + "/file.jsonl"},
             dir + "/empty");
    const Run xlsx =
        best({cli, "--data-dir", dataDir.toStdString(), "export", "--format", "xlsx", "--output", dir + "/file.xlsx"},
             dir + "/empty");
    // Judged after all five, so each failing tool has had its message printed by best(). It also
    // keeps a failed floor from being used as a divisor.
    if (floor.status != 0 || csv.status != 0 || csvFile.status != 0 || json.status != 0 || xlsx.status != 0)
        return 1;

    std::printf("floor  sqlite3 -csv -header, the export's query, stdout to a file:  %.3f s\n", floor.seconds);
    std::printf("csv    talvor-cli export --format csv, stdout to a file:         %.3f s  (%.2f x floor; goal < 2)\n",
                csv.seconds, csv.seconds / floor.seconds);
    std::printf("csv    talvor-cli export --format csv --output (temp, fsync, rename): %.3f s\n", csvFile.seconds);
    std::printf("json   talvor-cli export --format json --output:                  %.3f s\n", json.seconds);
    std::printf("xlsx   talvor-cli export --format xlsx --output:                  %.3f s\n", xlsx.seconds);
    std::printf("peak resident memory of the talvor-cli process (ru_maxrss; goal < 40 MB):\n");
    // ru_maxrss is in KiB on Linux, so dividing by 1024 gives MB.
    std::printf("  csv to stdout %.1f MB, csv to file %.1f MB, json %.1f MB, xlsx %.1f MB; sqlite3 %.1f MB\n",
                csv.maxRssKb / 1024.0, csvFile.maxRssKb / 1024.0, json.maxRssKb / 1024.0, xlsx.maxRssKb / 1024.0,
                floor.maxRssKb / 1024.0);
    // Only the sizes are asked for, which needs no open(). out.csv is the output of the stdout
    // run, the counterpart of the floor.
    QFile a(QString::fromStdString(dir + "/floor.csv"));
    QFile b(QString::fromStdString(dir + "/out.csv"));
    std::printf("output sizes: sqlite3 %lld bytes, talvor-cli csv %lld bytes\n", qlonglong(a.size()),
                qlonglong(b.size()));
    return 0;
}
