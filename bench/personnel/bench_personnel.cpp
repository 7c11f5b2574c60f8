// bench_personnel fetch PORT [ROUNDS]
//   The fetch of every enrollment of the terminal at 127.0.0.1:PORT (with the users'
//   names) into a fresh PERSONEL, through the personnel session as the window and
//   talvor-cli run it, timed against a floor measured in the same run: the same VORDEK
//   calls (one GetEnrollData per enrollment, one GetUserName per user) and the same rows
//   inserted in one transaction by the plain bulk insert.
// bench_personnel state FILE
//   Writes the terminal: 10,000 users, each with two fingers, a card and a name.
// bench_personnel window PORT DATADIR
//   The personnel window offscreen on DATADIR (whose PERSONEL holds the terminal's
//   rows): one fetch fills pc and cihaz; then times "Tümünü Seç" and "Seçimi Ters Çevir"
//   on both lists. Peak resident memory is read with /usr/bin/time -v around this mode.
// bench_personnel send PORT DATADIR
//   The send of every PERSONEL row of DATADIR to the (empty) terminal at 127.0.0.1:PORT:
//   first through the personnel session alone, as talvor-cli runs it, then twice through
//   the window offscreen, once with `cihaz` empty and once with the first send's entries
//   still listed, then through the session again (the floor of the window's sends: the
//   same terminal, holding the rows). While the window sends, a timer samples Bar1 and the
//   entries of `cihaz` every 100 ms; a sample is only taken when the window lets its
//   messages through, so their number says how often it could repaint.
#include "../../tests/personnel/terminalusers.h"
#include "lumetra/lumetra.h"
#include "talvor/database.h"
#include "talvor/personnelsession.h"
#include "talvor/ui/perislem.h"
#include "talvor/ui/prompter.h"
#include "talvor/ui/styledbutton.h"

#include <automation/variant.h>
#include <vordek/vordek.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

talvor::CihazFields terminal(uint16_t port)
{
    talvor::CihazFields f;
    f.cihazNo = QStringLiteral("1");
    f.cihazAd = QStringLiteral("Bench");
    f.bagTur = talvor::bagTurNetwork();
    f.ip = QStringLiteral("127.0.0.1");
    f.port = QString::number(port);
    f.sifre = QStringLiteral("0");
    f.goster = QStringLiteral("1");
    return f;
}

QString keyPath(const QTemporaryDir &dir) { return dir.filePath(QStringLiteral("secret.key")); }

// The plainest code that does the same work.
long floorFetch(uint16_t port, talvor::Database &db)
{
    vordek::VORDEK v;
    v.SetIPAddress(QStringLiteral("127.0.0.1"), port, 0);
    if (!v.OpenCommPort(1) || !v.ReadAllUserID(1))
        return -1;
    struct U {
        int32_t enroll, eMachine, backup, privilege, enable;
    };
    std::vector<U> listed;
    U u{};
    while (v.GetAllUserID(1, u.enroll, u.eMachine, u.backup, u.privilege, u.enable))
        listed.push_back(u);
    QList<talvor::PersonelRecord> rows;
    rows.reserve(qsizetype(listed.size()));
    QHash<int32_t, QString> names;
    automation::Variant data;
    for (const U &l : listed) {
        int32_t privilege = l.privilege, password = 0;
        talvor::PersonelRecord r;
        r.krtNo = talvor::cardNumberText(l.enroll);
        r.durum = l.enable ? talvor::statusActive() : talvor::statusPassive();
        if (v.GetEnrollData(1, l.enroll, l.eMachine, l.backup, privilege, data, password)) {
            r.fNumber = talvor::twoDigitText(l.backup);
            r.prvl = talvor::twoDigitText(privilege);
            if (l.backup >= 10) {
                r.sifre = talvor::secretText(uint32_t(password));
            } else {
                talvor::TemplateValues t{};
                const auto &a = data.deref().toIntArray().data;
                std::copy_n(a.begin(), std::min(a.size(), t.size()), t.begin());
                r.pizi = talvor::templateText(t);
            }
        }
        auto n = names.find(l.enroll);
        if (n == names.end()) {
            QString name;
            v.GetUserName(1, 1, l.enroll, l.eMachine, name);
            n = names.insert(l.enroll, name.trimmed());
        }
        r.ad = *n;
        rows.append(r);
    }
    v.CloseCommPort();
    return db.insertPersonnel(rows) ? long(rows.size()) : -1;
}

long sessionFetch(talvor::Database &db)
{
    vordek::VORDEK v;
    talvor::PersonnelSession session(db, v);
    if (!session.load())
        return -1;
    session.terminals().setAllChecked(true);
    talvor::PersonnelObserver quiet;
    const auto outcomes = session.fetch(quiet);
    session.closeLink();
    if (outcomes.size() != 1 || !outcomes[0].error.isEmpty())
        return -1;
    return outcomes[0].enrollments;
}

int fetchMode(uint16_t port, int rounds)
{
    double best[2] = {1e9, 1e9};
    long counts[2] = {0, 0};
    for (int round = 0; round < rounds; ++round) {
        for (int which = 0; which < 2; ++which) {
            QTemporaryDir dir;
            talvor::Database db(dir.filePath(QStringLiteral("data")), keyPath(dir));
            talvor::Result<> ready = db.open();
            if (ready) {
                if (const talvor::Result<int64_t> id = db.insertDevice(terminal(port)); !id)
                    ready = talvor::Failure(id.error());
            }
            if (!ready) {
                std::fprintf(stderr, "database: %s\n", qPrintable(ready.error().message));
                return 2;
            }
            const auto t = Clock::now();
            counts[which] = which == 0 ? floorFetch(port, db) : sessionFetch(db);
            best[which] = std::min(best[which], since(t));
            if (counts[which] < 0 || db.personnel().valueOr({}).size() != counts[which]) {
                std::fprintf(stderr, "%s failed\n", which == 0 ? "floor" : "fetch");
                return 1;
            }
        }
    }
    std::printf("enrollments %ld\nfloor  %.3f s\nfetch  %.3f s\nratio  %.2f (goal: at most 2)\n", counts[1], best[0],
                best[1], best[1] / best[0]);
    return counts[0] == counts[1] ? 0 : 1;
}

int windowMode(uint16_t port, const QString &dataDir)
{
    talvor::Database db(dataDir, QDir(dataDir).filePath(QStringLiteral("secret.key")));
    if (const talvor::Result<> opened = db.open(); !opened) {
        std::fprintf(stderr, "database: %s\n", qPrintable(opened.error().message));
        return 2;
    }
    const talvor::Result<QList<talvor::CihazRecord>> devices = db.allDevices();
    if (!devices) {
        std::fprintf(stderr, "database: %s\n", qPrintable(devices.error().message));
        return 2;
    }
    if (devices->isEmpty()) {
        if (const talvor::Result<int64_t> id = db.insertDevice(terminal(port)); !id) {
            std::fprintf(stderr, "database: %s\n", qPrintable(id.error().message));
            return 2;
        }
    }
    talvor::ui::ScriptedPrompter prompter;
    prompter.fallback = QMessageBox::Yes;
    talvor::ui::PERISLEM window(db, prompter);
    window.show();
    QCoreApplication::processEvents();
    window.session().terminals().setAllChecked(true);
    auto t = Clock::now();
    window.fetch();
    const double fetched = since(t);
    QCoreApplication::processEvents();
    std::printf("window fetch: cihaz %d, pc %d entries in %.2f s\n", window.session().cihaz().size(),
                window.session().pc().size(), fetched);
    struct {
        const char *what;
        talvor::ui::StyledButton *button;
    } clicks[] = {
        {"cihaz Tümünü Seç", window.Button2},
        {"cihaz Seçimi Ters Çevir", window.Button3},
        {"pc Tümünü Seç", window.Button6},
        {"pc Seçimi Ters Çevir", window.Button7},
    };
    for (const auto &c : clicks) {
        t = Clock::now();
        c.button->click();
        QCoreApplication::processEvents(); // the repaint is part of it
        std::printf("%-24s %.2f ms (goal: under 100 ms)\n", c.what, since(t) * 1000);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident %ld kB (goal: under 60 MB)\n", usage.ru_maxrss);
    return 0;
}

// The PC rows into `pc` (a fetch with no terminal ticked), every one ticked, and the
// terminal ticked.
void preparePcSend(talvor::PersonnelSession &session, talvor::PersonnelObserver &observer)
{
    session.terminals().setAllChecked(false);
    session.fetch(observer);
    session.pc().setAllChecked(true);
    session.terminals().setAllChecked(true);
}

int sendMode(uint16_t port, const QString &dataDir)
{
    talvor::Database db(dataDir, QDir(dataDir).filePath(QStringLiteral("secret.key")));
    if (const talvor::Result<> opened = db.open(); !opened) {
        std::fprintf(stderr, "database: %s\n", qPrintable(opened.error().message));
        return 2;
    }
    // The rows' own terminal is replaced by the empty one.
    for (const talvor::CihazRecord &d : db.allDevices().valueOr({})) {
        if (const talvor::Result<> cleared = db.deleteDevice(d.id); !cleared) {
            std::fprintf(stderr, "database: %s\n", qPrintable(cleared.error().message));
            return 2;
        }
    }
    if (const talvor::Result<int64_t> id = db.insertDevice(terminal(port)); !id) {
        std::fprintf(stderr, "database: %s\n", qPrintable(id.error().message));
        return 2;
    }
    const int rows = int(db.personnel().valueOr({}).size());
    // The session alone, as talvor-cli runs it: the first onto the empty terminal, which
    // then holds every row, as it does for the window's sends and the last session send.
    auto sessionSend = [&](const char *what) {
        vordek::VORDEK v;
        talvor::PersonnelSession session(db, v);
        if (!session.load())
            return false;
        talvor::PersonnelObserver quiet;
        preparePcSend(session, quiet);
        const auto t = Clock::now();
        const auto outcomes = session.send(quiet, session.checkedPcCards());
        const double took = since(t);
        session.closeLink();
        if (outcomes.size() != 1)
            return false;
        std::printf("session send (talvor-cli's path) %s: %d of %d rows written in %.2f s\n", what,
                    outcomes[0].sent.written, rows, took);
        return true;
    };
    if (!sessionSend("onto the empty terminal"))
        return 1;
    talvor::ui::ScriptedPrompter prompter;
    prompter.fallback = QMessageBox::Yes;
    talvor::ui::PERISLEM window(db, prompter);
    window.show();
    QCoreApplication::processEvents();
    talvor::PersonnelObserver quiet;
    preparePcSend(window.session(), quiet);
    for (int round = 0; round < 2; ++round) {
        const int listedBefore = window.session().cihaz().size();
        int barMoves = 0, lastBar = window.Bar1->value();
        std::vector<std::pair<int, int>> samples; // (Bar1, entries added to cihaz)
        QTimer sampler;
        sampler.setInterval(100);
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            if (window.Bar1->value() != lastBar) {
                ++barMoves;
                lastBar = window.Bar1->value();
            }
            samples.emplace_back(window.Bar1->value(), window.session().cihaz().size() - listedBefore);
        });
        const auto t = Clock::now();
        sampler.start();
        window.send();
        const double took = since(t);
        sampler.stop();
        std::printf("window send %d (%d entries listed before): %d rows in %.2f s; %zu samples, Bar1 moved in %d, "
                    "ended at %d/%d",
                    round + 1, listedBefore, window.session().cihaz().size() - listedBefore, took, samples.size(),
                    barMoves, window.Bar1->value(), window.Bar1->max());
        if (!samples.empty()) {
            const auto &[bar, added] = samples[samples.size() / 2];
            std::printf("; halfway through (%.1f s) Bar1 %d/%d and %d new entries in cihaz", took / 2, bar,
                        window.Bar1->max(), added);
        }
        std::printf("\n");
    }
    return sessionSend("onto the terminal holding the rows") ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == QStringLiteral("fetch"))
        return fetchMode(uint16_t(args[2].toUInt()), args.size() > 3 ? args[3].toInt() : 3);
    if (args.size() >= 3 && args[1] == QStringLiteral("state")) {
        QFile f(args[2]);
        return f.open(QIODevice::WriteOnly)
                       && f.write(talvor::sim::stateToJson(
                              personneltest::manyUsers(args.size() > 3 ? args[3].toUInt() : 10000)))
                              > 0
                   ? 0
                   : 2;
    }
    if (args.size() >= 4 && args[1] == QStringLiteral("window"))
        return windowMode(uint16_t(args[2].toUInt()), args[3]);
    if (args.size() >= 4 && args[1] == QStringLiteral("send"))
        return sendMode(uint16_t(args[2].toUInt()), args[3]);
    std::fprintf(stderr,
                 "usage: bench_personnel fetch PORT [ROUNDS] | state FILE | window PORT DATADIR | send PORT DATADIR\n");
    return 2;
}
