/*
 * Redraws a one-line progress bar on stderr as a transfer reports that a terminal started, its
 * records were fetched, a record was written and the terminal finished. The callbacks update the
 * fields that draw() prints, and the run-wide counters grow only when a terminal finishes.
 */
#include "progressbar.h"

#include "output.h"

#include <cstdio>
#include <unistd.h>

namespace cli {

bool ProgressBar::wanted() { return !outputMode().quiet && ::isatty(STDERR_FILENO); }

void ProgressBar::terminalStarted(int row, int rows, const talvor::CihazRecord &device)
{
    row_ = row;
    rows_ = rows;
    name_ = device.cihazAd.toLocal8Bit();
    total_ = 0;
    draw(0, true);
}

void ProgressBar::recordsFetched(int, uint32_t total)
{
    total_ = total;
    draw(0, true);
}

void ProgressBar::recordWritten(int, uint32_t count) { draw(count, false); }

void ProgressBar::terminalFinished(const talvor::TerminalResult &result)
{
    ++finished_;
    taken_ += result.count;
    clear();
}

void ProgressBar::draw(uint32_t done, bool force)
{
    // Redrawing for every record would cost more than the record itself.
    if (!force && done % 512 != 0 && done != total_)
        return;
    constexpr int width = 30;
    // The product is taken in 64 bits, as done * 30 passes 32 bits above about 143 million. 250 of
    // 1000 fills 7 cells; a total of 0 leaves the bar empty instead of dividing by it.
    const int filled = total_ ? int(uint64_t(done) * width / total_) : 0;
    char bar[width + 1];
    for (int i = 0; i < width; ++i)
        bar[i] = i < filled ? '#' : '.';
    bar[width] = '\0';
    // The carriage return and the erase code replace the previous bar, even a longer one. row_
    // counts from 0.
    std::fprintf(stderr, "\r\033[K[%d/%d] %s [%s] %u/%u", row_ + 1, rows_, name_.constData(), bar, done, total_);
    if (rows_ > 1)
        std::fprintf(stderr, "  %d bitti, %llu kayıt", finished_, static_cast<unsigned long long>(taken_));
    std::fflush(stderr);
}

void ProgressBar::clear()
{
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
}

} // namespace cli
