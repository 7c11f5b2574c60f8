// The slow key a link derives once per password and terminal salt. Each round uses a
// fresh salt so the cache never answers; the floor is crypto_pwhash called directly
// with the same cost. Prints the mean against the 50 ms a transfer over many
// terminals can afford per terminal.
#include "quorvil_codec/codec.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <sodium.h>

namespace codec = quorvil::codec;

namespace {

void BM_PasswordKey(benchmark::State &state)
{
    int32_t password = 0;
    for (auto _ : state) {
        codec::Salt salt;
        codec::randomFill(salt);
        codec::Key key;
        if (!codec::passwordKey(++password, salt, key))
            state.SkipWithError("derivation failed");
        benchmark::DoNotOptimize(key);
    }
}

void BM_Floor(benchmark::State &state)
{
    uint32_t password = 0;
    for (auto _ : state) {
        uint8_t salt[crypto_pwhash_SALTBYTES];
        randombytes_buf(salt, sizeof salt);
        ++password;
        uint8_t key[32];
        if (crypto_pwhash(key, sizeof key, reinterpret_cast<const char *>(&password), sizeof password, salt,
                          codec::kPwhashOpsLimit, codec::kPwhashMemLimit, crypto_pwhash_ALG_ARGON2ID13)
            != 0)
            state.SkipWithError("derivation failed");
        benchmark::DoNotOptimize(key);
    }
}

BENCHMARK(BM_PasswordKey)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond)->MinTime(1.0);

class Report : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs) {
            const double ms = r.GetAdjustedRealTime();
            if (r.benchmark_name() == "BM_PasswordKey/min_time:1.000")
                key_ = ms;
            else
                floor_ = ms;
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        if (key_ > 0 && floor_ > 0)
            std::printf("password key: %.1f ms (goal under about 50 ms), %.2f x the floor\n", key_, key_ / floor_);
    }

private:
    double key_ = 0, floor_ = 0;
};

} // namespace

int main(int argc, char **argv)
{
    if (sodium_init() < 0)
        return 1;
    benchmark::Initialize(&argc, argv);
    Report report;
    benchmark::RunSpecifiedBenchmarks(&report);
    return 0;
}
