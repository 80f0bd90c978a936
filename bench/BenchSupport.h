// Best-of-N wall time of a piece of work, for the ratios the benchmarks
// print.
#pragma once

#include <chrono>

template <typename F>
double bestSeconds(int rounds, F&& run) {
    double best = 1e9;
    for (int round = 0; round < rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (took.count() < best) best = took.count();
    }
    return best;
}
