#pragma once
// The fuzz targets' invariant check: a broken invariant aborts, so libFuzzer keeps the input.
#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void violated(const char *what)
{
    std::fprintf(stderr, "invariant violated: %s\n", what);
    std::abort();
}

#define CHECK(cond)                                                                                                    \
    do {                                                                                                               \
        if (!(cond))                                                                                                   \
            violated(#cond);                                                                                           \
    } while (0)
