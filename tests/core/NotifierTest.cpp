#include <gtest/gtest.h>

#include <vector>

#include "core/Notifier.h"
#include "core/RefObject.h"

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
