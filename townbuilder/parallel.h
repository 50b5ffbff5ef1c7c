// Work items made on a few threads at once, each into its own slot, so that the
// result is the same as one thread's whatever the order they finish in.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace townbuilder {

// Calls make(k) for every k in [0, count) on up to four threads; the first
// exception thrown is thrown again once all are done.
template <class Make> void forEachParallel(size_t count, Make make) {
    std::atomic<size_t> next{0};
    std::exception_ptr failure;
    std::mutex failureLock;
    const auto work = [&] {
        for (size_t k; (k = next++) < count;) {
            try {
                make(k);
            } catch (...) {
                const std::lock_guard lock(failureLock);
                if (!failure) failure = std::current_exception();
            }
        }
    };
    const size_t threads = std::min<size_t>({4, std::max(1u, std::thread::hardware_concurrency()), count});
    std::vector<std::thread> pool;
    for (size_t i = 1; i < threads; ++i)
        pool.emplace_back(work);
    work();
    for (std::thread& t : pool)
        t.join();
    if (failure) std::rethrow_exception(failure);
}

} // namespace townbuilder
