// Helpers of the benchmarks: best-of-N wall time of a piece of work, for the
// ratios they print, and the folder of the running program.
#pragma once

#include <windows.h>

#include <chrono>
#include <string>

inline std::string programDir() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dir(path, length);
    return dir.substr(0, dir.find_last_of('\\') + 1);
}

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
