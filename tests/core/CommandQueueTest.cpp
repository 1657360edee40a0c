/*
 * Checks that CommandQueue serves commands first in, first out, and holds at most 10000 commands
 * by dropping the oldest one not marked keep. It also checks that commands pushed by four threads
 * at once all arrive, none lost and none repeated. Then it checks that WorkerThread runs its
 * callback on Signal and on each timeout, and that it stops.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "core/CommandQueue.h"
#include "core/WorkerThread.h"

namespace tavu {
namespace {

TEST(CommandQueue, ServesInPostingOrder) {
    CommandQueue queue;
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(queue.Push({1, i, i * 2}));
    Command command;
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(queue.Pop(command));
        EXPECT_EQ(command.code, i);
    }
    // Once the 100 commands are taken, the empty queue answers false.
    EXPECT_FALSE(queue.Pop(command));
}

TEST(CommandQueue, DropsTheOldestWhenTenThousandWaitButNeverAKeptRequest) {
    CommandQueue queue;
    ASSERT_TRUE(queue.Push({0, 0, 0, /*keep=*/true}));  // a tick
    for (int i = 1; i < 10000; ++i) ASSERT_TRUE(queue.Push({1, i, 0}));
    ASSERT_EQ(queue.Size(), 10000u);

    ASSERT_TRUE(queue.Push({1, 10000, 0}));  // drops request 1, the oldest droppable one
    EXPECT_EQ(queue.Size(), 10000u);
    EXPECT_EQ(queue.DroppedCount(), 1u);

    std::vector<Word> codes;
    bool tickSeen = false;
    Command command;
    while (queue.Pop(command)) {
        if (command.keep) tickSeen = true;
        else codes.push_back(command.code);
    }
    EXPECT_TRUE(tickSeen);
    // 9999 is the 10000 commands left in the queue minus the tick, so the survivors run from 2 to
    // 10000 in order.
    ASSERT_EQ(codes.size(), 9999u);
    EXPECT_EQ(codes.front(), 2);
    EXPECT_EQ(codes.back(), 10000);
}

TEST(CommandQueue, ManyProducersLoseAndDuplicateNothing) {
    CommandQueue queue;
    constexpr int kProducers = 4, kEach = 2000;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([&, p] {
            for (int i = 0; i < kEach; ++i)
                while (!queue.Push({1, p * kEach + i, 0})) std::this_thread::yield();
        });
    std::set<Word> seen;
    Command command;
    // The loop ends only once all 8000 distinct codes have arrived, so a lost command hangs the
    // test and a repeated one fails the insert check.
    while (seen.size() < kProducers * kEach) {
        if (queue.Pop(command)) {
            EXPECT_TRUE(seen.insert(command.code).second);
        }
    }
    for (auto& t : producers) t.join();
    EXPECT_FALSE(queue.Pop(command));
}

TEST(WorkerThread, RunsOnSignalAndOnTimeoutAndStops) {
    std::atomic<int> runs{0};
    WorkerThread worker;
    ASSERT_TRUE(worker.Start([&] { ++runs; }, WorkerThread::kInfinite, 2));
    worker.Signal();
    while (runs.load() < 1) std::this_thread::yield();
    worker.Stop();
    EXPECT_FALSE(worker.IsRunning());

    std::atomic<int> timeouts{0};
    WorkerThread ticking;
    ASSERT_TRUE(ticking.Start([&] { ++timeouts; }, 5, 1));
    while (timeouts.load() < 3) std::this_thread::yield();
    ticking.Stop();
}

}  // namespace
}  // namespace tavu
