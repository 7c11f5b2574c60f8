// 10,000 single Value steps across a 1,000-pixel bar against the floor of a full redraw
// for each step. Both run the one pass of pending events that every redraw ends with.
#include "lumetra/lumetra.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

// Serves as both the bar's maximum and the calls per iteration, so each setValue in BM_ValueSteps
// moves by one unit. The summary line in main spells out 10,000 and has to change with it.
constexpr int Steps = 10000;

std::unique_ptr<lumetra::Lumetra> makeBar()
{
    auto bar = std::make_unique<lumetra::Lumetra>();
    bar->setGapWidth(0);
    bar->setGradientColour(lumetra::GradientColour::GradientBlue);
    bar->setMax(Steps);
    bar->resize(1002, 77); // a 1,000 x 75 surface inside the border
    bar->show();
    return bar;
}

void BM_ValueSteps(benchmark::State &state)
{
    auto bar = makeBar();
    bool up = true;
    // Alternate iterations climb 1 to 10,000 and descend 9,999 to 0, so each starts one step from
    // where the last ended and no reset is timed.
    for (auto _ : state) {
        if (up)
            for (int v = 1; v <= Steps; ++v)
                bar->setValue(v);
        else
            for (int v = Steps - 1; v >= 0; --v)
                bar->setValue(v);
        up = !up;
    }
    state.counters["segments"] = bar->drawingState().segmentCount;
}

void BM_FullRedraws(benchmark::State &state)
{
    auto bar = makeBar();
    bar->setValue(Steps / 2);
    for (auto _ : state) {
        for (int n = 0; n < Steps; ++n)
            bar->setBackColour(0);
    }
    state.counters["segments"] = bar->drawingState().segmentCount;
}

// main finds the results by these exact names; an option such as MinTime would add a suffix and
// the ratio line would vanish.
BENCHMARK(BM_ValueSteps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRedraws)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        // Times arrive in each benchmark's own unit, milliseconds for both here, so they can be
        // divided. A repeated name keeps its last time.
        for (const Run &r : runs)
            times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char **argv)
{
    // Qt reads this when QApplication is constructed, so it must be set earlier; a platform
    // already chosen is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto steps = reporter.times.find("BM_ValueSteps");
    const auto full = reporter.times.find("BM_FullRedraws");
    // A --benchmark_filter run may lack either result. Steps at 4 ms and redraws at 50 ms would
    // print 12.5x.
    if (steps != reporter.times.end() && full != reporter.times.end() && steps->second > 0) {
        std::printf("10,000 value steps: %.2f ms, 10,000 full redraws: %.2f ms, ratio %.1fx\n", steps->second,
                    full->second, full->second / steps->second);
    }
    benchmark::Shutdown();
    return 0;
}
