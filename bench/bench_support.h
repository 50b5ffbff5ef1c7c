// Timing helpers shared by the benchmark programs.
#pragma once

#include <algorithm>
#include <chrono>

namespace bench {

// The fastest of several runs of f, in seconds: the least disturbed by other work on the machine.
template <typename F> double bestSeconds(int rounds, F f) {
    double best = 1e30;
    for (int i = 0; i < rounds; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

} // namespace bench
