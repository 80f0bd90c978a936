// How many worker threads a zip or an extraction runs, and a loop over
// independent items spread on them.
#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace velmor {

// VELMOR_ZIP_THREADS, else the processors, at most 8: past that, zipping
// and extracting got no faster under Wine (every file open goes through
// the wine server). The archive's bytes are the same for any number.
unsigned workerThreads();

// Runs work(i) for each i below count, on up to threads threads, the
// caller's among them, each taking the next i as it goes: for items each
// waiting on the system (a file's attributes), independent of one another.
// The first exception work throws stops the rest and is thrown here, once
// every thread has ended.
template <typename Work>
void forEachOnWorkers(std::size_t count, unsigned threads, Work work) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex failureLock;  // guards failure
    std::exception_ptr failure;
    auto run = [&] {
        try {
            for (std::size_t i = next++; i < count && !stop; i = next++) work(i);
        } catch (...) {
            stop = true;
            const std::lock_guard<std::mutex> lock(failureLock);
            if (!failure) failure = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    try {
        for (unsigned t = 1; t < threads && t < count; ++t) helpers.emplace_back(run);
    } catch (...) {
        // Fewer helpers than asked: the ones started and the caller do it.
    }
    run();
    for (std::thread& helper : helpers) helper.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace velmor
