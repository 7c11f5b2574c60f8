// The log transfer of one terminal holding 300,000 records, over loopback into the punch
// ledger, the terminal file and the backup file, timed against a floor measured in the same
// run: the link calls made directly, each line appended with its own open, write and close
// per file, exactly as the transfer must, and the same rows inserted into a HAREKET table
// through SQLite's C interface in one transaction. Each round starts from an empty ledger,
// so every record is new. Also counts the bytes on the wire per record.
// With --database URI (or TALVOR_BENCH_DATABASE), the same on a PostgreSQL database made for
// the bench (its ledger is emptied before each round), against the same floor with the rows
// inserted through plain libpq: one prepared statement in one transaction, into a table like
// the server's HAREKET with its indexes.
// Usage: bench_transfer [--database URI] [RECORDS] [ROUNDS]
#include "quorvil_codec/bytes.h"
#include "simulator/simulator.h"
#include "talvor/database.h"
#include "talvor/databaselocation.h"
#include "talvor/transfer.h"
#include "vordek/logs.h"
#include "vordek/state.h"
#include "vordek/vordek.h"

#include <quorvil/quorvil.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace sim = talvor::sim;
using Clock = std::chrono::steady_clock;

// One listed network terminal; nothing to show. windowEvents: let pending events run
// before each record as the main window does (the command line does not).
class BenchHost : public talvor::TransferHost {
public:
    // The database is kept by reference, so it must outlive the host; ours() declares it first and
    // it is therefore destroyed after the host.
    BenchHost(uint16_t port, QString file, QString dataDir, talvor::Database &db, bool windowEvents)
        : dataDir_(std::move(dataDir)),
          db_(db),
          windowEvents_(windowEvents)
    {
        talvor::CihazRecord r;
        r.id = 1;
        r.cihazNo = 1;
        r.cihazAd = QStringLiteral("Bench");
        r.bagTur = QStringLiteral("Network");
        r.ip = QStringLiteral("127.0.0.1");
        r.port = port;
        r.sifre = 0;
        r.veriYolu = std::move(file);
        rows_ = {r};
    }
    QList<talvor::CihazRecord> listedDevices() const override { return rows_; }
    // Every round reads the same running simulator, which is filled once in main(), so the records
    // have to stay on it after a transfer.
    bool clearAfterTransfer() const override { return false; }
    void setBusy(bool) override {}
    // Each call overwrites the text before it, so after runTransfer() the field holds the last
    // status set, which ours() hands back for printing.
    void setRowStatus(int, const QString &text) override { status = text; }
    void makeFirstRowCurrent() override {}
    void processEvents() override
    {
        if (windowEvents_)
            QCoreApplication::processEvents();
    }
    QString dataDirectory() const override { return dataDir_; }
    talvor::Database &ledger() override { return db_; }
    QString status;

private:
    QList<talvor::CihazRecord> rows_;
    QString dataDir_;
    talvor::Database &db_;
    bool windowEvents_;
};

// Succeeds only if the whole line went out in one write and the close also succeeded; a short
// write counts as a failure and is not continued.
bool appendPlain(const char *path, const char *line, size_t size)
{
    // The first line of a round creates the file, since plain() removes the old one, and O_APPEND
    // puts each later line at the end although the file is opened anew.
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, line, size) == ssize_t(size);
    // close() stands on the left of the && so that the descriptor is released even when the write
    // failed.
    return ::close(fd) == 0 && ok;
}

// The field order matters: floorTransfer() fills a Row by position, and both insert paths pass the
// values on in this order to the statement's first seven parameters.
struct Row {
    int32_t enroll, verify, year, month, day, hour, minute;
};

// The same rows as the ledger's, in one transaction with one prepared statement.
bool insertPlain(const QByteArray &path, const std::vector<Row> &rows)
{
    sqlite3 *db = nullptr;
    // The && chain stops at the first failure. Opening the file and creating the table happen
    // inside the timed call, unlike the server floor's setup, which is done before the clock
    // starts.
    bool ok = sqlite3_open(path.constData(), &db) == SQLITE_OK
              && sqlite3_exec(db,
                              "CREATE TABLE IF NOT EXISTS HAREKET (ID INTEGER PRIMARY KEY AUTOINCREMENT, CIHAZID "
                              "INTEGER NOT NULL, CIHAZNO INTEGER NOT NULL, KRTNO INTEGER NOT NULL, DOGRULAMA INTEGER "
                              "NOT NULL, YIL INTEGER NOT NULL, AY INTEGER NOT NULL, GUN INTEGER NOT NULL, SAAT INTEGER "
                              "NOT NULL, DAKIKA INTEGER NOT NULL, SIRA INTEGER NOT NULL, ALINDI TEXT NOT NULL);"
                              "CREATE INDEX IF NOT EXISTS HAREKET_ZAMAN ON HAREKET (YIL, AY, GUN, SAAT, DAKIKA);"
                              "CREATE INDEX IF NOT EXISTS HAREKET_CIHAZ ON HAREKET (CIHAZID);",
                              nullptr, nullptr, nullptr)
                     == SQLITE_OK;
    sqlite3_stmt *st = nullptr;
    // Without BEGIN, SQLite would commit each INSERT as a transaction of its own, and the commits
    // would dominate the time.
    ok = ok && sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK
         && sqlite3_prepare_v2(db,
                               "INSERT INTO HAREKET (CIHAZID, CIHAZNO, KRTNO, DOGRULAMA, YIL, AY, GUN, SAAT, "
                               "DAKIKA, SIRA, ALINDI) VALUES (1, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                               -1, &st, nullptr)
                == SQLITE_OK;
    const char at[] = "2024-06-07T08:05:00";
    for (std::size_t i = 0; ok && i < rows.size(); ++i) {
        const Row &r = rows[i];
        const int32_t v[] = {r.enroll, r.verify, r.year, r.month, r.day, r.hour, r.minute};
        // SQLite numbers parameters from 1, so v[0], the enroll number, goes to parameter 1 and
        // v[6], the minute, to parameter 7; 8 takes the zero-based row index and 9 the fixed time
        // text.
        for (int c = 0; c < 7; ++c)
            sqlite3_bind_int(st, c + 1, v[c]);
        sqlite3_bind_int64(st, 8, sqlite3_int64(i));
        // SQLITE_STATIC makes SQLite use the array without copying it, which holds because the
        // array lives until after the statement is finalized. The length leaves out the closing
        // zero byte.
        sqlite3_bind_text(st, 9, at, int(sizeof at - 1), SQLITE_STATIC);
        ok = sqlite3_step(st) == SQLITE_DONE;
        // A stepped statement must be reset before it can be bound again. The bindings survive a
        // reset, but all nine are overwritten for the next row.
        sqlite3_reset(st);
    }
    // The statement has to go before the connection, because sqlite3_close() refuses to close
    // while one is open. Finalizing a null statement, as after a failed prepare, does nothing.
    sqlite3_finalize(st);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// The same rows as the server ledger's, through libpq: one prepared statement, one transaction,
// on a connection made before the clock starts.
class ServerFloor {
public:
    explicit ServerFloor(const QByteArray &uri)
        : c_(PQconnectdb(uri.constData()))
    {
        // From here ok_ is a latch: once a step fails, run() skips the statements that follow, so
        // the constructor needs no check after each one.
        ok_ = PQstatus(c_) == CONNECTION_OK;
        // Keeps the notice that DROP TABLE IF EXISTS gives for an absent table out of the bench's
        // output.
        run("SET client_min_messages = warning");
        run("DROP TABLE IF EXISTS BENCH_FLOOR_HAREKET");
        run("CREATE TABLE BENCH_FLOOR_HAREKET (ID BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, CIHAZID BIGINT "
            "NOT NULL, CIHAZNO BIGINT NOT NULL, KRTNO BIGINT NOT NULL, DOGRULAMA BIGINT NOT NULL, YIL BIGINT NOT NULL, "
            "AY BIGINT NOT NULL, GUN BIGINT NOT NULL, SAAT BIGINT NOT NULL, DAKIKA BIGINT NOT NULL, SIRA BIGINT NOT "
            "NULL, ALINDI TEXT NOT NULL)");
        run("CREATE INDEX BENCH_FLOOR_ZAMAN ON BENCH_FLOOR_HAREKET (YIL, AY, GUN, SAAT, DAKIKA)");
        run("CREATE INDEX BENCH_FLOOR_CIHAZ ON BENCH_FLOOR_HAREKET (CIHAZID)");
        // Prepared after the table exists, because the server resolves the statement against it.
        // The null type list lets the server infer the nine parameter types from the columns,
        // BIGINT for eight and TEXT for the last.
        if (ok_) {
            PGresult *res = PQprepare(c_, "floor",
                                      "INSERT INTO BENCH_FLOOR_HAREKET (CIHAZID, CIHAZNO, KRTNO, DOGRULAMA, YIL, AY, "
                                      "GUN, SAAT, DAKIKA, SIRA, ALINDI) VALUES (1, 1, $1, $2, $3, $4, $5, $6, $7, $8, "
                                      "$9)",
                                      9, nullptr);
            ok_ = PQresultStatus(res) == PGRES_COMMAND_OK;
            PQclear(res);
        }
    }
    // The database stays as Talvor's own tables leave it.
    ~ServerFloor()
    {
        // A failed insert leaves ok_ false, and run() would then skip the DROP without trying it.
        ok_ = true;
        run("DROP TABLE IF EXISTS BENCH_FLOOR_HAREKET");
        // libpq needs this call even for a connection that never succeeded, since the PGconn
        // object is allocated either way.
        PQfinish(c_);
    }

    // copy: the rows as COPY's text lines, in one stream, instead of a statement each.
    bool insert(const std::vector<Row> &rows, bool copy)
    {
        run("BEGIN");
        if (copy) {
            // plain() makes a new ServerFloor, and so a new empty table, for each run; this finds
            // rows only if one object inserts more than once.
            run("DELETE FROM BENCH_FLOOR_HAREKET");
            PGresult *res = PQexec(c_, "COPY BENCH_FLOOR_HAREKET (CIHAZID, CIHAZNO, KRTNO, DOGRULAMA, YIL, AY, GUN, "
                                       "SAAT, DAKIKA, SIRA, ALINDI) FROM STDIN");
            // A COPY that has begun answers PGRES_COPY_IN rather than PGRES_COMMAND_OK, so run()
            // would take it for a failure and cannot be used here.
            ok_ = ok_ && PQresultStatus(res) == PGRES_COPY_IN;
            PQclear(res);
            std::string buffer;
            // Large enough for the widest line: 4 bytes for the two ones, 7 numbers of up to 11
            // characters with a tab each (84), an index of up to 20 digits with its tab (21), and
            // the time with its newline (20) make 129.
            char line[160];
            for (std::size_t i = 0; ok_ && i < rows.size(); ++i) {
                const Row &r = rows[i];
                const int n =
                    std::snprintf(line, sizeof line, "1\t1\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%zu\t2024-06-07T08:05:00\n",
                                  r.enroll, r.verify, r.year, r.month, r.day, r.hour, r.minute, i);
                buffer.append(line, std::size_t(n));
                // Lines are gathered into chunks that pass 65,536 bytes by less than one line, so
                // the cast to int holds. The second condition sends the remainder at the last row;
                // with no rows nothing is sent and only the end of the stream follows.
                if (buffer.size() > 65536 || i + 1 == rows.size()) {
                    ok_ = PQputCopyData(c_, buffer.data(), int(buffer.size())) == 1;
                    buffer.clear();
                }
            }
            // Placed before ok_ in the && so that the stream is ended even after a chunk failed.
            // The null message means a normal end, not an abort.
            ok_ = PQputCopyEnd(c_, nullptr) == 1 && ok_;
            // Sending the data does not tell whether the rows were accepted; the outcome of the
            // COPY as a whole comes with this result.
            res = PQgetResult(c_);
            ok_ = ok_ && PQresultStatus(res) == PGRES_COMMAND_OK;
            PQclear(res);
            run("COMMIT");
            if (!ok_)
                std::fprintf(stderr, "bench_transfer: floor: %s\n", PQerrorMessage(c_));
            return ok_;
        }
        // The pointers are set once and each row rewrites the text behind them. 24 bytes hold the
        // longest value, a 20-digit index and its zero byte.
        char text[9][24];
        const char *values[9];
        for (int k = 0; k < 9; ++k)
            values[k] = text[k];
        std::snprintf(text[8], sizeof text[8], "2024-06-07T08:05:00");
        for (std::size_t i = 0; ok_ && i < rows.size(); ++i) {
            const Row &r = rows[i];
            const int32_t v[] = {r.enroll, r.verify, r.year, r.month, r.day, r.hour, r.minute};
            for (int k = 0; k < 7; ++k)
                std::snprintf(text[k], sizeof text[k], "%d", v[k]);
            std::snprintf(text[7], sizeof text[7], "%zu", i);
            // Null lengths and formats mean that every parameter is zero-terminated text. The call
            // waits for the server's answer, so this path costs one round trip per row, which the
            // COPY path avoids.
            PGresult *res = PQexecPrepared(c_, "floor", 9, values, nullptr, nullptr, 0);
            ok_ = PQresultStatus(res) == PGRES_COMMAND_OK;
            PQclear(res);
        }
        // Skipped by run() after a failed row, so a partial set of rows is not committed.
        run("COMMIT");
        if (!ok_)
            std::fprintf(stderr, "bench_transfer: floor: %s\n", PQerrorMessage(c_));
        return ok_;
    }

private:
    void run(const char *sql)
    {
        if (!ok_)
            return;
        PGresult *res = PQexec(c_, sql);
        ok_ = PQresultStatus(res) == PGRES_COMMAND_OK;
        PQclear(res);
    }

    PGconn *c_;
    bool ok_ = false;
};

// The floor: the twelve calls for command 263, the same rows into plain SQLite (or the
// server) before the files, then the same lines, as plainly as it goes.
long floorTransfer(uint16_t port, const QByteArray &file, const QByteArray &backup,
                   const std::function<bool(const std::vector<Row> &)> &insert)
{
    if (CommOpenNetwork(0x7F000001u, port, 0) != 1)
        return -1;
    CommSelectMachine(1);
    uint16_t status = 0;
    int32_t total = 0;
    // The first reply to the command carries the number of records to come, which bounds the loop
    // below.
    if (CommSendCommand(263, 0, 0) != 1 || CommReadReply(&status, &total) != 1 || status != 1)
        return -1;
    std::vector<uint8_t> block;
    std::vector<Row> rows;
    // A negative count would turn into a huge size_t and make reserve() throw; it is taken as zero
    // instead.
    rows.reserve(size_t(std::max(total, 0)));
    int32_t received = 0;
    // The records come in batches: a reply with the batch's count k, then k records of 8 bytes. A
    // batch of 1,000 is thus read as 8,000 bytes.
    while (received < total) {
        int32_t k = 0;
        // A count of zero or less would keep the loop from advancing, and one above the remainder
        // would overrun the total: with 8 of 10 received, a batch of 3 is refused.
        if (CommReadReply(&status, &k) != 1 || status != 1 || k <= 0 || k > total - received)
            return -1;
        block.resize(size_t(k) * 8);
        if (CommReadDataEx(block.data(), int32_t(block.size())) != 1)
            return -1;
        received += k;
        for (int32_t i = 0; i < k; ++i) {
            const uint8_t *r = block.data() + size_t(i) * 8;
            // A record is two 32-bit words, the packed time and then the enroll number above four
            // bits of verify mode. A second word of 0x7B1 gives enroll 123 (0x7B) and verify 1.
            const uint32_t t = quorvil::codec::getU32(r);
            const uint32_t w = quorvil::codec::getU32(r + 4);
            const vordek::TerminalTime tt = vordek::decodeTime(t);
            rows.push_back({int32_t(w >> 4), int32_t(w & 15u), tt.year, tt.month, tt.day, tt.hour, tt.minute});
        }
    }
    // One more reply follows the last batch. It is read here so that it does not stay in the
    // stream to be taken for the answer to command 268.
    if (CommReadReply(&status, nullptr) != 1)
        return -1;
    // The rows are committed before any line is written, so a failed insert leaves both files
    // untouched.
    if (!insert(rows))
        return -1;
    long written = 0;
    for (const Row &r : rows) {
        char line[96];
        // Enroll 123 with verify 1 on 7 June 2024 at 08:05 gives "CN01 ,K00123 Y2024 A06 G07 S08
        // D05 IO1" and a CR LF. sameLines() compares bytes, so the format must match the
        // transfer's exactly, spaces included.
        const int n = std::snprintf(line, sizeof line, "CN%02d ,K%05d Y%d A%02d G%02d S%02d D%02d IO%d\r\n", 1,
                                    r.enroll, r.year, r.month, r.day, r.hour, r.minute, r.verify);
        if (!appendPlain(file.constData(), line, size_t(n)) || !appendPlain(backup.constData(), line, size_t(n)))
            return -1;
        ++written;
    }
    // Both results are ignored: by now all lines are written, and the returned count does not
    // depend on this command.
    CommSendCommand(268, 0, 0);
    CommReadReply(&status, nullptr);
    CommClose();
    return written;
}

// Forwards one connection at a time to the terminal and counts the bytes both ways.
class CountingProxy {
public:
    explicit CountingProxy(uint16_t target)
        : target_(target)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Zeroing the address leaves the port at 0, which asks the kernel for any free one;
        // getsockname() then tells which it chose.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(listener_, 4);
        socklen_t len = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr *>(&a), &len);
        port_ = ntohs(a.sin_port);
        // Started last, when the socket is listening and every member is initialized, so port() is
        // valid once the constructor returns and the thread never sees an unset stop_ or bytes_.
        thread_ = std::thread([this] { run(); });
    }
    ~CountingProxy()
    {
        // The thread looks at stop_ between polls, which wait at most 100 ms. The listener is
        // closed only after the join, so the thread cannot poll a closed descriptor.
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    uint16_t port() const { return port_; }
    uint64_t bytes() const { return bytes_; }

private:
    void run()
    {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(target_);
            // If the terminal cannot be reached, nothing is pumped and closing the client's socket
            // ends its connection.
            if (::connect(server, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0)
                pump(client, server);
            ::close(server);
            ::close(client);
        }
    }
    void pump(int client, int server)
    {
        char buf[65536];
        while (!stop_) {
            pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (::poll(p, 2, 100) < 0)
                return;
            for (int i = 0; i < 2; ++i) {
                // A hang-up or error is also followed by a read, which then returns the remaining
                // data first and after that zero or an error, ending the pump.
                if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const ssize_t n = ::read(p[i].fd, buf, sizeof buf);
                // The end of either side ends both directions; run() then closes the two sockets
                // and waits for the next connection.
                if (n <= 0)
                    return;
                // Both directions add to the one counter, so commands and replies count as well as
                // record data.
                bytes_ += uint64_t(n);
                // A write may take only part of the data: if 600 of 1,000 bytes go out, the next
                // pass sends the other 400 from offset 600. The index 1 - i picks the opposite
                // side.
                for (ssize_t off = 0; off < n;) {
                    const ssize_t w = ::write(p[1 - i].fd, buf + off, size_t(n - off));
                    if (w <= 0)
                        return;
                    off += w;
                }
            }
        }
    }
    int listener_ = -1;
    uint16_t port_ = 0;
    uint16_t target_;
    std::thread thread_;
    // Atomic because the main thread sets the flag and reads the byte count while the proxy's
    // thread is running.
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> bytes_{0};
};

struct Files {
    QString file;
    QString backup;
    void remove() const
    {
        // Needed before each run because lines are appended: leftovers from an earlier round would
        // stay in front of the new ones. A missing file, as in the first round, is no error.
        QFile::remove(file);
        QFile::remove(backup);
    }
};

// A fresh database each time (on the server: its ledger emptied), made before the clock starts.
double ours(uint16_t port, const Files &f, const QString &dataDir, const QDate &day, QString *status, bool windowEvents,
            const std::optional<talvor::ServerAddress> &server = std::nullopt)
{
    f.remove();
    QFile::remove(dataDir + "/Database.db");
    talvor::Database db(dataDir, dataDir + "/secret.key");
    db.setServer(server);
    if (const talvor::Result<> opened = server ? db.initialize() : db.open(); !opened) {
        std::fprintf(stderr, "bench_transfer: %s\n", qPrintable(opened.error().message));
        return -1;
    }
    if (server) {
        // Restarting the identity makes the ids begin at 1 again, so each server round inserts
        // under the same conditions as the first.
        QSqlQuery q(db.connection());
        if (!q.exec("TRUNCATE HAREKET RESTART IDENTITY") || !q.exec("DELETE FROM HAREKETIZ")) {
            std::fprintf(stderr, "bench_transfer: %s\n", qPrintable(q.lastError().text()));
            return -1;
        }
    }
    BenchHost host(port, f.file, dataDir, db, windowEvents);
    vordek::VORDEK control;
    // Opening and emptying the database are done by now and the clock is read again right after
    // the transfer, so only runTransfer() is timed.
    const auto start = Clock::now();
    talvor::runTransfer(host, control, day);
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    *status = host.status;
    return s;
}

// database: the SQLite file, or with server the URI; copy: the server's rows by COPY.
double plain(uint16_t port, const Files &f, const QString &database, long *written, bool server = false,
             bool copy = false)
{
    f.remove();
    if (!server)
        QFile::remove(database);
    // Made before the clock starts and destroyed after the elapsed time is computed, so neither
    // connecting nor creating and dropping the table is counted.
    std::optional<ServerFloor> floor;
    if (server)
        floor.emplace(database.toUtf8());
    const QByteArray name = QFile::encodeName(database);
    const auto start = Clock::now();
    *written =
        floorTransfer(port, QFile::encodeName(f.file), QFile::encodeName(f.backup), [&](const std::vector<Row> &rows) {
            return floor ? floor->insert(rows, copy) : insertPlain(name, rows);
        });
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Both files of ours the same as the floor's.
bool sameLines(const Files &ours, const Files &floor)
{
    QFile a(ours.file), b(floor.file), c(ours.backup);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || !c.open(QIODevice::ReadOnly))
        return false;
    const QByteArray x = a.readAll();
    // The check for emptiness keeps two runs that wrote nothing from passing as equal. The floor's
    // own backup is not compared.
    return !x.isEmpty() && x == b.readAll() && x == c.readAll();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The environment gives the default; a --database argument replaces it below.
    QByteArray uri = qgetenv("TALVOR_BENCH_DATABASE");
    std::vector<char *> positional;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--database" && i + 1 < argc)
            uri = argv[++i];
        else
            positional.push_back(argv[i]);
    }
    const uint32_t records = positional.size() > 0 ? uint32_t(std::strtoul(positional[0], nullptr, 10)) : 300000u;
    // At least one round is run, even for a zero or unreadable argument, because otherwise the
    // best times would keep their starting value of 1e9.
    const int rounds = positional.size() > 1 ? std::max(1, std::atoi(positional[1])) : 3;
    // Set before the first link call, so the value is in place whenever the link reads it.
    qputenv("QUORVIL_IO_TIMEOUT_MS", "10000");

    QTemporaryDir tmp;
    if (!tmp.isValid())
        return 2;
    const QDate day(2024, 6, 7);
    const QString dataDir = tmp.filePath("data");
    QDir().mkpath(dataDir);
    // The backup path is derived from the same folder and day that ours() passes to the transfer;
    // with a different day sameLines() would look for another file.
    const Files oursFiles{tmp.filePath("ours.txt"), talvor::backupFilePath(dataDir, day)};
    const Files floorFiles{tmp.filePath("floor.txt"), tmp.filePath("floor.bak")};

    sim::Config config;
    sim::generateLogs(config.state, records);
    sim::Simulator terminal(std::move(config));
    QString error;
    if (!terminal.start(&error)) {
        std::fprintf(stderr, "bench_transfer: %s\n", qPrintable(error));
        return 2;
    }

    // Wire bytes: one untimed run through the counting proxy.
    uint64_t wire = 0;
    {
        // The block destroys the proxy, and joins its thread, before the timed rounds begin. Those
        // connect to the terminal directly, so relaying adds nothing to their times.
        CountingProxy proxy(terminal.port());
        QString status;
        ours(proxy.port(), oursFiles, dataDir, day, &status, false);
        wire = proxy.bytes();
    }

    double best = 1e9, bestWindow = 1e9, bestFloor = 1e9;
    QString status;
    long written = 0;
    // The variants take turns within a round, so a slow spell of the machine is less likely to
    // fall on one of them alone. The smallest time of each is kept, as the one least disturbed.
    for (int i = 0; i < rounds; ++i) {
        bestFloor = std::min(bestFloor, plain(terminal.port(), floorFiles, tmp.filePath("floor.db"), &written));
        best = std::min(best, ours(terminal.port(), oursFiles, dataDir, day, &status, false));
        bestWindow = std::min(bestWindow, ours(terminal.port(), oursFiles, dataDir, day, &status, true));
    }
    // Compares what the last round left, for ours the run with events. It must come before the
    // server rounds, which delete and rewrite the same files.
    const bool same = sameLines(oursFiles, floorFiles);

    std::printf("records          %u\n", records);
    std::printf("status           %s\n", status.toUtf8().constData());
    std::printf("floor records    %ld\n", written);
    std::printf("same lines       %s\n", same ? "yes" : "NO");
    std::printf("transfer         %.3f s (best of %d; command line host)\n", best, rounds);
    std::printf("transfer+events  %.3f s (best of %d; events before each record, as the window)\n", bestWindow, rounds);
    std::printf("floor            %.3f s (best of %d; the same frames, lines, and rows into plain SQLite)\n", bestFloor,
                rounds);
    std::printf("ratio            %.3f (aim: within 1.25)\n", best / bestFloor);
    std::printf("ratio with events %.3f\n", bestWindow / bestFloor);
    // The records alone take 8 bytes each, 2,400,000 for 300,000, so whatever the figure shows
    // above 8.00 is commands, replies and framing.
    std::printf("wire bytes       %llu (%.2f per record)\n", static_cast<unsigned long long>(wire),
                records ? double(wire) / records : 0.0);
    if (uri.isEmpty()) {
        std::printf("postgresql       skipped (no --database URI, no TALVOR_BENCH_DATABASE)\n");
        terminal.stop();
        // The exit code rests on the lines and the count, not on the times: a missed ratio still
        // gives 0, a mismatch 1, and a failed setup 2.
        return same && written == long(records) ? 0 : 1;
    }
    const talvor::Result<talvor::ServerAddress> server = talvor::parseDatabaseUri(QString::fromUtf8(uri));
    if (!server) {
        std::fprintf(stderr, "bench_transfer: %s\n", qPrintable(server.error().message));
        return 2;
    }
    double bestServer = 1e9, bestServerFloor = 1e9, bestCopy = 1e9;
    long serverWritten = 0, copyWritten = 0;
    QString serverStatus;
    for (int i = 0; i < rounds; ++i) {
        // The COPY run goes first in the round and its files are replaced by the next floor run,
        // so its result is checked only through copyWritten.
        bestCopy =
            std::min(bestCopy, plain(terminal.port(), floorFiles, QString::fromUtf8(uri), &copyWritten, true, true));
        bestServerFloor =
            std::min(bestServerFloor, plain(terminal.port(), floorFiles, QString::fromUtf8(uri), &serverWritten, true));
        bestServer =
            std::min(bestServer, ours(terminal.port(), oursFiles, dataDir, day, &serverStatus, false, *server));
    }
    // Here the floor's files are those of the last run with prepared statements, and ours those of
    // the last transfer into the server.
    const bool serverSame = sameLines(oursFiles, floorFiles);
    std::printf("server status    %s\n", serverStatus.toUtf8().constData());
    std::printf("server same lines %s\n", serverSame ? "yes" : "NO");
    std::printf("server transfer  %.3f s (best of %d; command line host, %s)\n", bestServer, rounds,
                qPrintable(server->label()));
    std::printf("server floor     %.3f s (best of %d; the same frames and lines, rows through libpq)\n",
                bestServerFloor, rounds);
    std::printf("server ratio     %.3f (aim: within 1.5)\n", bestServer / bestServerFloor);
    std::printf("copy floor       %.3f s (best of %d; the same, rows by one COPY)\n", bestCopy, rounds);
    std::printf("ratio to copy    %.3f\n", bestServer / bestCopy);
    terminal.stop();
    // The local results count here too, so a mismatch in the SQLite part fails the bench even when
    // the server part agrees.
    return same && serverSame && written == long(records) && serverWritten == long(records)
                   && copyWritten == long(records)
               ? 0
               : 1;
}
