#pragma once
// Simulated terminals on loopback (and a pty for the serial path), terminal rows in a
// real database file, and the files a transfer writes.
#include "closedport.h"
#include "simulator/simulator.h"
#include "talvor/database.h"
#include "terminalrow.h"
#include "vordek/logs.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

namespace fixture {

namespace sim = talvor::sim;

// Short waits: every unreachable or silent terminal costs at most this.
inline void shortTimeouts()
{
    qputenv("QUORVIL_IO_TIMEOUT_MS", "700");
    qputenv("QUORVIL_CONNECT_TIMEOUT_MS", "700");
}

// n records of enroll 100+i, verify (i % 3) + 1, from 7 June 2024 00:00 a minute apart.
inline sim::State withRecords(int32_t machine, uint32_t n, int32_t password = 0)
{
    sim::State s;
    s.machineNumber = machine;
    s.password = password;
    s.clock = vordek::encodeTime(2024, 6, 7, 8, 5, 0);
    for (uint32_t i = 0; i < n; ++i)
        s.generalLog.push_back({vordek::encodeTime(2024, 6, 7, 0, 0, 0) + i * 60, 100 + i, i % 3 + 1});
    return s;
}

inline std::unique_ptr<sim::Simulator> startTerminal(sim::State state, std::vector<sim::Fault> faults = {},
                                                     uint32_t chunk = 1000, bool pty = false)
{
    sim::Config config;
    config.state = std::move(state);
    config.faults = std::move(faults);
    config.chunk = chunk;
    config.pty = pty;
    auto terminal = std::make_unique<sim::Simulator>(std::move(config));
    QString error;
    EXPECT_TRUE(terminal->start(&error)) << error.toStdString();
    return terminal;
}

// A loopback port nobody listens on: a terminal that was started and stopped again.
inline uint16_t deadPort() { return testsupport::closedPort(); }

inline sim::Fault fault(const char *text)
{
    QString error;
    const auto f = sim::parseFault(QString::fromLatin1(text), &error);
    EXPECT_TRUE(f.has_value()) << text << ": " << error.toStdString();
    return f.value_or(sim::Fault{});
}

inline std::vector<int32_t> commands(const sim::Simulator &t)
{
    std::vector<int32_t> codes;
    for (const sim::CommandRecord &c : t.snapshot().history) {
        if (c.code != 0)
            codes.push_back(c.code);
    }
    return codes;
}

inline bool sent(const sim::Simulator &t, int32_t code)
{
    const auto codes = commands(t);
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

inline talvor::CihazFields networkFields(const QString &name, int32_t number, uint16_t port, const QString &file,
                                         int32_t password = 0)
{
    return testsupport::TerminalRow(name).number(number).port(port).password(password).file(file);
}

inline talvor::CihazFields serialFields(const QString &name, int32_t number, const QString &comNo, const QString &baud,
                                        const QString &file)
{
    return testsupport::TerminalRow(name).number(number).serial(comNo, baud).file(file);
}

} // namespace fixture

// Readable failure messages for Qt texts.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << '{';
    for (const QString &s : l)
        *os << " \"" << s.toStdString() << '"';
    *os << " }";
}
inline void PrintTo(const QByteArray &b, std::ostream *os) { *os << '"' << b.toStdString() << '"'; }
QT_END_NAMESPACE
