// Work split over threads for one call: the calling thread takes part, and nothing the threads
// do outlives the call.
#pragma once

#include <cstddef>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace quorvane {

// Runs work(k) for every k below count, work(0) on the calling thread and the others on threads
// of their own (or on the calling thread, after its own, when a thread cannot be started), and
// returns what each returned. What a thread throws (running out of memory) becomes
// std::errc::not_enough_memory, since an exception must not leave a thread; what the calling
// thread throws is thrown again once every thread is done.
template <class Work>
std::vector<std::error_code> runOnThreads(std::size_t count, Work work) {
    std::vector<std::error_code> results(count);
    std::vector<std::thread> threads;
    std::vector<std::size_t> leftOver;  // the work whose thread could not be started
    for (std::size_t k = 1; k < count; ++k) {
        try {
            threads.emplace_back([&results, &work, k] {
                try {
                    results[k] = work(k);
                } catch (...) {
                    results[k] = std::make_error_code(std::errc::not_enough_memory);
                }
            });
        } catch (const std::system_error&) {
            leftOver.push_back(k);
        }
    }
    std::exception_ptr thrown;
    try {
        if (count > 0) results[0] = work(0);
        for (const std::size_t k : leftOver) results[k] = work(k);
    } catch (...) {
        thrown = std::current_exception();
    }
    for (std::thread& thread : threads) thread.join();
    if (thrown) std::rethrow_exception(thrown);
    return results;
}

}  // namespace quorvane
