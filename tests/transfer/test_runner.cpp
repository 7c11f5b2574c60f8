// The terminal loop every window runs, over simulated terminals: the personnel window's
// policy (close before each terminal, keep the last link, disable around the work) and
// the bracket for a link that is already open.
#include "../support/linkholder.h"
#include "../support/linkrecorder.h"
#include "../support/terminals.h"
#include "talvor/connection.h"
#include "talvor/terminalrunner.h"
#include "vordek/errors.h"
#include "vordek/vordek.h"

#include <gtest/gtest.h>

#include <QThread>

#include <stdexcept>

using namespace fixture;
using talvor::TerminalReach;

namespace {

talvor::CihazRecord networkRow(const QString &name, int32_t number, uint16_t port)
{
    return testsupport::TerminalRow(name).number(number).port(port).record();
}

class Recorder : public talvor::TerminalObserver {
public:
    void started(int row, int rows) override { log << QStringLiteral("start %1/%2").arg(row).arg(rows); }
    void rowStatus(int row, const QString &text) override { log << QStringLiteral("%1=%2").arg(row).arg(text); }
    void progress(int row, uint32_t done, uint32_t total) override
    {
        log << QStringLiteral("%1:%2/%3").arg(row).arg(done).arg(total);
    }
    void finished(const talvor::TerminalReport &r) override { log << QStringLiteral("end %1").arg(r.row); }
    void processEvents() override { ++events; }
    QStringList log;
    int events = 0;
};

class SendLike : public talvor::TerminalWork {
public:
    SendLike()
        : TerminalWork({QStringLiteral("_Bağlantı Kuruldu "), QStringLiteral("_Bağlantı Kurulamadı"),
                        QStringLiteral("_İşlem Başarısız"), true})
    {}
    QString work(talvor::TerminalSession &s) override
    {
        worked << s.device.cihazAd;
        s.vordek.ReadAllGLogData(s.machine);
        s.progress(1, 1);
        return QString(); // nothing more for the entry
    }
    QStringList worked;
};

} // namespace

TEST(TerminalRunner, KeepsTheLastLinkOpenAndDisablesAroundTheWork)
{
    shortTimeouts();
    // Answers only terminal number 1: EnableDevice for number 9 gets no reply.
    auto refusing = startTerminal(withRecords(1, 0));
    auto good = startTerminal(withRecords(2, 3));
    const QList<talvor::CihazRecord> rows = {networkRow("Kilitli", 9, refusing->port()),
                                             {},
                                             networkRow("Kapalı", 3, deadPort()),
                                             networkRow("Sağlam", 2, good->port())};
    vordek::VORDEK control;
    Recorder observer;
    SendLike work;
    QList<talvor::TerminalReport> reports;
    QStringList links;
    {
        testsupport::LinkRecorder recorder;
        talvor::TerminalRunner runner(control, observer,
                                      {talvor::LinkPolicy::KeepLastOpen, talvor::DeviceBracket::DisableAround});
        // Row 1 stands for a name with no CIHAZ row.
        reports = runner.run(
            int(rows.size()),
            [&](int row) { return row == 1 ? std::nullopt : std::optional<talvor::CihazRecord>(rows.at(row)); }, work);
        // The last terminal's link is still open for the window's next command.
        EXPECT_TRUE(control.EnableDevice(2, 1));
        links = recorder.entries();
    }
    // Row 0's disable went unanswered: it may have been carried out, so the terminal is
    // enabled again, once more on a new link, and said to be left disabled.
    EXPECT_EQ(links, QStringList({"close", "close", "open", "267", "268", "close", "open", "268", // no work
                                  "close",                                                        // no row
                                  "close", "close", "open failed",                                // not reached
                                  "close", "close", "open", "267", "263", "268",                  // worked
                                  "268"}));
    EXPECT_EQ(observer.log, QStringList({"start 0/4", "0=_Bağlantı Kuruldu ", "0=_İşlem Başarısız",
                                         "0=_İşlem Başarısız (Cihaz kapalı kaldı: açılana kadar kayıt almaz)", "end 0",
                                         "start 1/4", "end 1", "start 2/4", "2=_Bağlantı Kurulamadı ", "end 2",
                                         "start 3/4", "3=_Bağlantı Kuruldu ", "3:1/1", "end 3"}));
    EXPECT_EQ(observer.events, 5); // once after each status
    EXPECT_EQ(work.worked, QStringList({"Sağlam"}));
    ASSERT_EQ(reports.size(), 4);
    EXPECT_EQ(reports[0].reach, TerminalReach::NotDisabled);
    EXPECT_TRUE(reports[0].leftDisabled);
    EXPECT_EQ(reports[1].reach, TerminalReach::NoRow);
    EXPECT_EQ(reports[2].reach, TerminalReach::NotConnected);
    EXPECT_EQ(reports[3].reach, TerminalReach::Worked);
    EXPECT_EQ(reports[3].status, "_Bağlantı Kuruldu ");
    control.CloseCommPort();
}

// The bell and settings windows' operations on a link opened earlier.
TEST(TerminalRunner, RunDisabledEnablesAgainOnlyWhatItDisabled)
{
    shortTimeouts();
    auto refusing = startTerminal(withRecords(1, 0));
    auto good = startTerminal(withRecords(1, 0));
    vordek::VORDEK control;
    int runs = 0;

    control.SetIPAddress(QStringLiteral("127.0.0.1"), refusing->port(), 0);
    ASSERT_TRUE(control.OpenCommPort(9));
    EXPECT_EQ(talvor::runDisabled(control, 9, nullptr, [&] { ++runs; }), talvor::DisabledRun::LeftDisabled)
        << "a disable that went out unanswered may have been carried out";
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(commands(*refusing).empty());

    control.SetIPAddress(QStringLiteral("127.0.0.1"), good->port(), 0);
    ASSERT_TRUE(control.OpenCommPort(1));
    EXPECT_EQ(talvor::runDisabled(control, 1, nullptr, [&] { ++runs; }), talvor::DisabledRun::Done);
    // A work that throws still leaves the terminal enabled.
    EXPECT_THROW(static_cast<void>(talvor::runDisabled(control, 1, nullptr, [] { throw std::runtime_error("bozuk"); })),
                 std::runtime_error);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(commands(*good), (std::vector<int32_t>{267, 268, 267, 268}));
    control.CloseCommPort();
}

// While another computer holds the terminal's link, the terminal answers busy: the control
// fails as on a lost send but can tell why, and the runner sends that terminal nothing more.
TEST(TerminalRunner, ATerminalHeldByAnotherComputerIsBusyAndGetsNothing)
{
    shortTimeouts();
    auto t = startTerminal(withRecords(1, 3));
    const testsupport::LinkHolder other(t->port());
    vordek::VORDEK control;
    Recorder observer;
    SendLike work;
    talvor::TerminalRunner runner(control, observer,
                                  {talvor::LinkPolicy::CloseAfterEach, talvor::DeviceBracket::DisableAround});
    const talvor::TerminalReport report = runner.run({networkRow("Meşgul", 1, t->port())}, work).value(0);
    EXPECT_EQ(report.reach, TerminalReach::Busy);
    EXPECT_EQ(report.status, talvor::busyText());
    EXPECT_FALSE(report.leftDisabled);
    EXPECT_TRUE(control.terminalBusy());
    EXPECT_EQ(report.lastError, int32_t(vordek::LastError::SendFailed));
    EXPECT_TRUE(work.worked.isEmpty());
    EXPECT_TRUE(commands(*t).empty());
    EXPECT_TRUE(t->snapshot().state.enabled);
}

// A window keeps its link while the operator looks at it; the terminal closes it once it
// has been quiet. The next operation opens it again on the window's row.
TEST(TerminalRunner, RunDisabledOpensAgainALinkTheTerminalClosed)
{
    shortTimeouts();
    sim::Config config;
    config.state = withRecords(1, 0);
    config.idleTimeoutMs = 200;
    sim::Simulator t(std::move(config));
    ASSERT_TRUE(t.start());
    const talvor::CihazRecord row = networkRow("Ayarlar", 1, t.port());
    vordek::VORDEK control;
    ASSERT_TRUE(talvor::BAGLANTIKUR(row, control));
    EXPECT_EQ(talvor::runDisabled(control, 1, &row, [] {}), talvor::DisabledRun::Done);
    QThread::msleep(600); // past the terminal's idle time
    int runs = 0;
    EXPECT_EQ(talvor::runDisabled(control, 1, &row, [&] { ++runs; }), talvor::DisabledRun::Done);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(commands(t), (std::vector<int32_t>{267, 268, 267, 268}));
    EXPECT_TRUE(t.snapshot().state.enabled);
    control.CloseCommPort();
}
