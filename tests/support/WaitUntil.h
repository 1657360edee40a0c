// Polls a condition that another thread makes true (a clock thread, a command thread, a job).
#pragma once

#include <chrono>
#include <thread>

namespace tavu::test {

// True as soon as done() holds; false when it still does not after 20 seconds.
template <typename Predicate>
bool WaitUntil(Predicate done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace tavu::test
