#pragma once
// A bar on stderr that is rewritten in place; only drawn when stderr is a terminal.
#include "talvor/transfer.h"

#include <QByteArray>

#include <cstdint>

namespace cli {

class ProgressBar : public talvor::TransferProgress {
public:
    // Whether stderr is a terminal, so a bar can be seen there, and -q was not given.
    static bool wanted();

    void terminalStarted(int row, int rows, const talvor::CihazRecord &device) override;
    void recordsFetched(int row, uint32_t total) override;
    void recordWritten(int row, uint32_t count) override;
    void terminalFinished(const talvor::TerminalResult &result) override;

private:
    void draw(uint32_t done, bool force);
    void clear();

    int row_ = 0;
    int rows_ = 0;
    QByteArray name_;
    uint32_t total_ = 0;
    // The whole run so far, for a run over several terminals.
    int finished_ = 0;
    uint64_t taken_ = 0;
};

} // namespace cli
