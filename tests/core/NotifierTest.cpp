#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core/Notifier.h"
#include "core/RefObject.h"
#include "support/WaitUntil.h"

namespace tavu {
namespace {

struct Recorder : Listener {
    struct Entry {
        int sender;
        Word code, value, extra;
    };
    std::vector<Entry> entries;
    void OnNotify(int sender, Word code, Word value, Word extra) override {
        entries.push_back({sender, code, value, extra});
    }
};

TEST(Notifier, ListenerSlotsFillInOrderAndRefuseTheEleventh) {
    Notifier notifier(3);
    Recorder listeners[11];
    for (int i = 0; i < 10; ++i) EXPECT_EQ(notifier.AddListener(&listeners[i]), i);
    EXPECT_EQ(notifier.AddListener(&listeners[10]), 10);
    EXPECT_EQ(notifier.AddListener(&listeners[4]), 4) << "adding twice finds the existing slot";
    EXPECT_EQ(notifier.RemoveListener(&listeners[4]), 4);
    EXPECT_EQ(notifier.RemoveListener(&listeners[4]), 10);
    EXPECT_EQ(notifier.AddListener(&listeners[10]), 4) << "the freed slot is reused";
}

TEST(Notifier, BroadcastReachesEveryListenerWithSenderIdAndFullWidthWords) {
    Notifier notifier(5);
    Recorder a, b;
    notifier.AddListener(&a);
    notifier.AddListener(&b);
    int object = 0;
    notifier.Broadcast(1000, PointerToWord(&object), -1);
    ASSERT_EQ(a.entries.size(), 1u);
    ASSERT_EQ(b.entries.size(), 1u);
    EXPECT_EQ(a.entries[0].sender, 5);
    EXPECT_EQ(WordToPointer<int>(a.entries[0].value), &object);
    EXPECT_EQ(a.entries[0].extra, -1);
    EXPECT_EQ(WordToFloat(FloatToWord(-0.75f)), -0.75f);
}

// A listener whose OnNotify holds until the test lets it go, and notes whether its removal had
// already been reported finished while it was still running.
struct HeldListener : Listener {
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
    std::atomic<bool> removalReturned{false};
    std::atomic<bool> calledAfterRemoval{false};
    void OnNotify(int, Word, Word, Word) override {
        entered = true;
        while (!release) std::this_thread::yield();
        if (removalReturned) calledAfterRemoval = true;
    }
};

TEST(Notifier, RemoveListenerWaitsForARunningBroadcastOnAnotherThread) {
    Notifier notifier(1);
    HeldListener listener;
    notifier.AddListener(&listener);
    std::thread broadcaster([&] { notifier.Broadcast(1000, 0, 0); });
    ASSERT_TRUE(test::WaitUntil([&] { return listener.entered.load(); }));

    std::thread remover([&] {
        notifier.RemoveListener(&listener);
        listener.removalReturned = true;
    });
    // Give a removal that does not wait every chance to return while OnNotify still runs.
    for (int i = 0; i < 100 && !listener.removalReturned; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    listener.release = true;
    broadcaster.join();
    remover.join();
    EXPECT_FALSE(listener.calledAfterRemoval) << "RemoveListener returned while the listener was still being called";
}

// Removes a listener (itself or another) from inside OnNotify, which must not wait for the
// broadcast it runs in.
struct SelfRemovingListener : Listener {
    Notifier* notifier = nullptr;
    Listener* target = nullptr;
    int calls = 0;
    void OnNotify(int, Word, Word, Word) override {
        ++calls;
        notifier->RemoveListener(target);
    }
};

TEST(Notifier, ListenerMayRemoveListenersFromInsideItsOwnBroadcast) {
    Notifier notifier(2);
    SelfRemovingListener self, other;
    Recorder later;
    self.notifier = &notifier;
    self.target = &self;
    other.notifier = &notifier;
    other.target = &later;
    notifier.AddListener(&self);
    notifier.AddListener(&other);
    notifier.AddListener(&later);
    notifier.Broadcast(1, 0, 0);
    notifier.Broadcast(2, 0, 0);
    EXPECT_EQ(self.calls, 1);
    EXPECT_EQ(other.calls, 2);
    EXPECT_TRUE(later.entries.empty()) << "a listener removed earlier in the same broadcast is not called";
}

// Many broadcasting threads while listeners come and go: a removed listener is never called once
// its removal has returned (run under ThreadSanitizer too).
TEST(Notifier, RemovedListenerIsNeverCalledUnderConcurrentBroadcasts) {
    struct Flagged : Listener {
        std::atomic<bool> removed{false};
        std::atomic<int> lateCalls{0};
        void OnNotify(int, Word, Word, Word) override {
            std::this_thread::yield();  // a call that takes a moment, as a post to a queue may
            if (removed.load()) ++lateCalls;
        }
    };
    Notifier notifier(1);
    std::atomic<bool> stop{false};
    std::vector<std::thread> broadcasters;
    for (int t = 0; t < 3; ++t)
        broadcasters.emplace_back([&] {
            while (!stop) {
                notifier.Broadcast(999, 0, 0);
                std::this_thread::yield();  // components broadcast notices, not a solid stream
            }
        });
    int late = 0;
    for (int round = 0; round < 200; ++round) {
        Flagged listener;
        notifier.AddListener(&listener);
        std::this_thread::yield();
        notifier.RemoveListener(&listener);
        listener.removed = true;
        std::this_thread::yield();
        late += listener.lateCalls.load();
    }
    stop = true;
    for (auto& thread : broadcasters) thread.join();
    EXPECT_EQ(late, 0);
}

struct Counted : RefObject {
    static inline int destroyed = 0;
    ~Counted() override { ++destroyed; }
};

TEST(RefObject, LastReleaseDestroysAndRefHoldsOneReference) {
    Counted::destroyed = 0;
    auto* object = new Counted;
    EXPECT_EQ(object->GetRefCount(), 1);
    {
        Ref<Counted> shared = Ref<Counted>::Share(object);
        Ref<Counted> copy = shared;
        EXPECT_EQ(object->GetRefCount(), 3);
    }
    EXPECT_EQ(object->GetRefCount(), 1);
    EXPECT_EQ(Counted::destroyed, 0);
    object->Release();
    EXPECT_EQ(Counted::destroyed, 1);
}

}  // namespace
}  // namespace tavu
