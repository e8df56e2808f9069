// What the benchmark programs share: their main and the CPU time of the process.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>

#include "support/wx_test.h"

namespace quillet_bench {

// User and system CPU time of this process so far, in ms.
inline double process_cpu_ms() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Runs the benchmarks the command line selects with the GUI toolkit started (needs a display).
inline int run_with_toolkit(int argc, char** argv) {
    if (!quillet_test::start_toolkit(argc, argv)) {
        std::fprintf(stderr, "cannot start the GUI toolkit (is DISPLAY set?)\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    quillet_test::stop_toolkit();
    return 0;
}

}  // namespace quillet_bench
