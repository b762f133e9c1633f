// Work shared out over threads for one call: the calling thread takes part, and nothing the
// threads do outlives the call.
#pragma once

#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace quorvane {

// Runs work(k) for every k below count, work(0) on the calling thread and the others on threads
// of their own (or on the calling thread, after its own, when a thread cannot be started).
// Returns when every one is done. What any of them throws (running out of memory) is thrown
// again here, the first of it, once all are done: an exception must not leave a thread.
template <class Work>
void runOnThreads(std::size_t count, Work work) {
    std::exception_ptr thrown;
    std::mutex thrownLock;
    const auto run = [&](std::size_t k) {
        try {
            work(k);
        } catch (...) {
            const std::lock_guard<std::mutex> lock(thrownLock);
            if (!thrown) thrown = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(count);
    std::vector<std::size_t> leftOver;  // the work whose thread could not be started
    leftOver.reserve(count);
    for (std::size_t k = 1; k < count; ++k) {
        try {
            threads.emplace_back(run, k);
        } catch (const std::system_error&) {
            leftOver.push_back(k);
        }
    }
    if (count > 0) run(0);
    for (const std::size_t k : leftOver) run(k);
    for (std::thread& thread : threads) thread.join();
    if (thrown) std::rethrow_exception(thrown);
}

}  // namespace quorvane
