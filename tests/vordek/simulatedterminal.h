#pragma once
// A control on a simulated terminal over a real loopback socket and the real link
// library: the fixture of every family's suite against the simulator.
#include "simulator/simulator.h"
#include "vordek/vordek.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <memory>

class SimulatedTerminal : public testing::Test {
protected:
    // Each call waits this long at most, so a refused or broken exchange fails quickly.
    explicit SimulatedTerminal(const char *ioTimeoutMs = "700")
        : ioTimeoutMs_(ioTimeoutMs)
    {}
    void SetUp() override { qputenv("QUORVIL_IO_TIMEOUT_MS", ioTimeoutMs_); }
    void TearDown() override { control.CloseCommPort(); }

    // Starts a terminal from `config` and opens terminal 1 on it, closing any earlier link.
    void startTerminal(talvor::sim::Config config)
    {
        control.CloseCommPort();
        terminal = std::make_unique<talvor::sim::Simulator>(std::move(config));
        QString error;
        ASSERT_TRUE(terminal->start(&error)) << error.toStdString();
        control.SetIPAddress(QStringLiteral("127.0.0.1"), terminal->port(), 0);
        ASSERT_TRUE(control.OpenCommPort(1));
    }
    int32_t error()
    {
        int32_t code = 0x7777;
        control.GetLastError(code);
        return code;
    }
    talvor::sim::State now() const { return terminal->snapshot().state; }

    vordek::VORDEK control;
    std::unique_ptr<talvor::sim::Simulator> terminal;

private:
    const char *ioTimeoutMs_;
};
