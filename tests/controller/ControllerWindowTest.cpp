/*
 * Tests a ControllerWindow that sits between four notifiers (the engine, two decks and the
 * library), a queued message port that the GUI thread pumps, and a device event source. The
 * fixture builds the window with a FakeEvents source and keeps a raw pointer to it, then adds a
 * BroadcastLog as a listener on the window's outlet. Notices from the senders are expected to wait
 * on the port and become outlet broadcasts only when Pump runs, except for a few kinds that go out
 * at once. Posts to the outlet are routed on to the engine, the decks or the logic. Further tests
 * cover reference counts on messages that carry pointers, and which hidraw events raise unit
 * arrival or removal.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "controller/ControllerDevice.h"
#include "controller/ControllerMessages.h"
#include "controller/ControllerWindow.h"
#include "controller/FakeTransport.h"
#include "hid/UnitIds.h"
#include "library/TrackRecord.h"
#include "support/WaitUntil.h"

namespace tavu {
namespace {

// The defaulted == compares a, b and c, so whole vectors of messages can be checked with
// EXPECT_EQ.
struct Message {
    Word a, b, c;
    bool operator==(const Message&) const = default;
};

using Messages = std::vector<Message>;

// Builds a list of exactly one message, for expectations that allow no extra deliveries.
Messages One(Word a, Word b, Word c) { return {{a, b, c}}; }

// A component that records what is posted to it.
class PostLog final : public Notifier {
public:
    explicit PostLog(int senderId) : Notifier(senderId) {}
    // Returns a copy taken under the lock, so the test can compare it while other threads keep
    // posting.
    std::vector<Message> Posts() {
        std::lock_guard lock(mutex_);
        return posts_;
    }

protected:
    // Records kind, code and value in arrival order; the lock guards against Posts reading at the
    // same time.
    void Handle(Word kind, Word code, Word value) override {
        std::lock_guard lock(mutex_);
        posts_.push_back({kind, code, value});
    }

private:
    std::mutex mutex_;
    std::vector<Message> posts_;
};

// The controller logic's side of the outlet: what was broadcast, and on which thread.
struct BroadcastLog final : Listener {
    std::mutex mutex;
    std::vector<Message> broadcasts;
    // Holds one thread id per broadcast, in the same order, so a test can check which thread ran
    // OnNotify.
    std::vector<std::thread::id> threads;
    // The sender id is ignored; code, value and extra are stored as a, b and c.
    void OnNotify(int, Word code, Word value, Word extra) override {
        std::lock_guard lock(mutex);
        broadcasts.push_back({code, value, extra});
        threads.push_back(std::this_thread::get_id());
    }
    // Swapping the vector out means each call returns only what arrived since the previous Take;
    // it also clears threads, so read threads first.
    std::vector<Message> Take() {
        std::lock_guard lock(mutex);
        std::vector<Message> taken;
        taken.swap(broadcasts);
        threads.clear();
        return taken;
    }
};

// Start fails with a message when the source was built as unavailable; otherwise it counts the
// start and keeps the callback, which Emit calls with subsystem "hidraw".
class FakeEvents final : public hid::DeviceEventSource {
public:
    explicit FakeEvents(bool available = true) : available_(available) {}
    bool Start(Callback callback, std::string* error) override {
        if (!available_) {
            *error = "no udev here";
            return false;
        }
        ++starts;
        callback_ = std::move(callback);
        return true;
    }
    // Dropping the callback makes any later Emit do nothing.
    void Stop() override { callback_ = nullptr; }
    void Emit(hid::DeviceEvent::Action action, std::string node, std::string hidId = {}) {
        if (callback_) callback_({action, "hidraw", std::move(node), std::move(hidId)});
    }
    int starts = 0;

private:
    bool available_;
    Callback callback_;
};

// The id string sent with add events for the unit; an add event with a different id is expected to
// raise no arrival.
constexpr const char* kUnitHidId = "0003:00002B7D:000061A4";

struct ControllerWindowTest : ::testing::Test {
    // The sender ids are 0, 1, 2 and 5; the cases expect deck A's broadcasts to end in 0 and deck
    // B's in 1.
    PostLog engine{0}, deckA{1}, deckB{2}, library{5};
    QueuedMessagePort port;
    // Not owning: the window owns the source once SetUp moves it in.
    FakeEvents* events = nullptr;
    std::unique_ptr<ControllerWindow> window;
    BroadcastLog logic;

    void SetUp() override {
        auto source = std::make_unique<FakeEvents>();
        events = source.get();
        window = std::make_unique<ControllerWindow>(engine, deckA, deckB, library, port, std::move(source),
                                                    hid::kUnitVendorId, hid::kUnitProductId);
        window->Outlet().AddListener(&logic);
    }
    void TearDown() override {
        // A test may already have reset the window and removed the listener itself.
        if (window) window->Outlet().RemoveListener(&logic);
    }
};

// Each case broadcasts from a second thread, then checks that nothing reaches the logic until
// Pump, that Pump handles exactly one message, and that delivery happens on the test thread. For
// example, deck B's {1040, 3, 4500} is expected as {1013, 4500, 1}: the 3 is dropped, 4500 moves
// up and the deck index 1 is appended.
TEST_F(ControllerWindowTest, NoticesBecomeBroadcastsOnlyWhenTheGuiThreadPumps) {
    const struct Case {
        Notifier* from;
        Message notice;
        Message broadcast;
    } cases[] = {
        {&deckA, {1016, 11, 99}, {1001, 11, 0}},
        {&deckB, {1016, 11, 99}, {1001, 11, 1}},
        {&deckA, {1037, 5, 0}, {1002, 5, 0}},
        {&deckB, {1007, 0, 0}, {1004, 0, 1}},
        {&deckA, {1006, 0, 0}, {1006, 0, 0}},
        {&deckB, {1040, 3, 4500}, {1013, 4500, 1}},
        {&deckA, {1048, 7, 8}, {1016, 7, 8}},
        {&deckB, {1048, 7, 8}, {1017, 7, 8}},
        {&deckA, {1047, 1, 2}, {1014, 1, 2}},
        {&deckB, {1047, 1, 2}, {1015, 1, 2}},
        {&deckB, {1051, 9, 0}, {1018, 9, 1}},
        {&library, {1000, 4, 6}, {1020, 4, 6}},
        {&library, {1008, 0, 0}, {1023, 0, 0}},
        {&library, {1011, 2, 3}, {1022, 2, 3}},
        {&library, {1005, 8, 9}, {1029, 0, 0}},
        {&engine, {1015, 1, 2}, {1025, 1, 2}},
        {&engine, {1016, 42, 7}, {1026, 0, 42}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sender " << c.from->SenderId() << " notice " << c.notice.a);
        std::thread deckThread([&] { c.from->Broadcast(c.notice.a, c.notice.b, c.notice.c); });
        // Joining first ensures the notice is queued before the checks run.
        deckThread.join();
        EXPECT_TRUE(logic.Take().empty()) << "nothing reaches the logic before the GUI thread pumps";
        EXPECT_EQ(port.Pump(), 1u);
        // This is checked before Take, because Take clears threads.
        EXPECT_EQ(logic.threads, std::vector<std::thread::id>{std::this_thread::get_id()});
        EXPECT_EQ(logic.Take(), std::vector<Message>{c.broadcast});
    }
}

// The first four notices queue nothing. Deck B's 999 and deck A's 1002 reach the logic without the
// port, as {999, 61000, 1} and {1000, 180000, 0}.
TEST_F(ControllerWindowTest, OtherNoticesAreIgnoredAndPositionAndLengthGoOutAtOnce) {
    deckA.Broadcast(1004, 0, 0);
    deckB.Broadcast(1025, 0, 0);
    library.Broadcast(1001, 0, 0);
    engine.Broadcast(1, 105, 0);
    EXPECT_EQ(port.Pending(), 0u);

    deckB.Broadcast(999, 61000, 0);
    deckA.Broadcast(1002, 180000, 0);
    EXPECT_EQ(port.Pending(), 0u);
    EXPECT_EQ(logic.Take(), (Messages{{999, 61000, 1}, {1000, 180000, 0}}));
}

// The tick is broadcast as {2, 0, 0} at once. Of the five later posts, Pump handles four: kinds 1,
// 2 and 4 reach the engine unchanged, and 1000 becomes the broadcast 1019.
TEST_F(ControllerWindowTest, OutletKindsReachTheEngineTheDecksOrTheLogic) {
    Notifier& outlet = window->Outlet();
    outlet.Post(controller::kOutletTick, 0, 0);
    EXPECT_EQ(logic.Take(), One(2, 0, 0)) << "the tick goes out at once";

    outlet.Post(1, 0x10002, 0);
    outlet.Post(2, 0x10002, 0);
    outlet.Post(4, 0x20001, 64);
    outlet.Post(1000, 5, 6);
    outlet.Post(3, 1, 1);
    EXPECT_TRUE(engine.Posts().empty());
    EXPECT_EQ(port.Pump(), 4u);
    EXPECT_EQ(engine.Posts(), (Messages{{1, 0x10002, 0}, {2, 0x10002, 0}, {4, 0x20001, 64}}));
    EXPECT_EQ(logic.Take(), One(1019, 5, 6));

    auto* track = new library::WaveTrackRecord();
    track->AddRef();  // the test's own, to watch the count
    // Kind 999 with value 1 reaches deck B directly, with no Pump and with a last word of 0.
    outlet.Post(999, PointerToWord(track), 1);
    EXPECT_EQ(deckB.Posts(), One(999, PointerToWord(track), 0));
    EXPECT_TRUE(deckA.Posts().empty());
    track->Release();  // what deck B does with the reference it was handed

    track->AddRef();
    // After AddRef the count was 2; the window releases its reference, so it returns to 1.
    outlet.Post(999, PointerToWord(track), 7);  // no such deck: the reference is given back
    EXPECT_EQ(track->GetRefCount(), 1);
    track->Release();
}

TEST_F(ControllerWindowTest, CarriedReferencesAreReleasedExactlyOnceHandledOrDropped) {
    auto* track = new library::WaveTrackRecord();  // the deck's reference
    struct List final : RefObject {};
    auto* list = new List();                       // the save job's reference

    // Handled: the window holds its own reference while the message waits, so the deck may let go.
    deckA.Broadcast(1003, PointerToWord(track), 0);
    // While the message waits, the window holds its own reference, which gives a count of 2; Pump
    // releases it and leaves 1.
    library.Broadcast(1014, PointerToWord(list), 0);
    EXPECT_EQ(track->GetRefCount(), 2);
    EXPECT_EQ(list->GetRefCount(), 2);
    port.Pump();
    EXPECT_EQ(logic.Take(), (Messages{{1012, PointerToWord(track), 0}, {1024, PointerToWord(list), 0}}));
    EXPECT_EQ(track->GetRefCount(), 1);
    EXPECT_EQ(list->GetRefCount(), 1);

    // Pending when the window goes: dropped, and given back.
    deckB.Broadcast(1003, PointerToWord(track), 0);
    library.Broadcast(1014, PointerToWord(list), 0);
    // Queues a third pending message, so destruction drops a mix of carried and plain messages.
    events->Emit(hid::DeviceEvent::Action::kAdd, "/dev/hidraw3", kUnitHidId);
    // The listener is removed before reset because TearDown skips this once the window is null.
    window->Outlet().RemoveListener(&logic);
    window.reset();
    EXPECT_EQ(track->GetRefCount(), 1);
    EXPECT_EQ(list->GetRefCount(), 1);
    EXPECT_TRUE(logic.Take().empty());

    // After the window: the port refuses, nothing is taken.
    EXPECT_FALSE(port.Post(controller::kMessageTrackLoaded, PointerToWord(track), 0));
    track->Release();
    list->Release();
}

TEST_F(ControllerWindowTest, OnlyTheOpenUnitsRemovalOrLostLinkClosesIt) {
    using Action = hid::DeviceEvent::Action;
    EXPECT_EQ(events->starts, 1);
    // The source was started in the constructor; starting arrival notices again leaves starts at
    // 1.
    EXPECT_TRUE(window->StartArrivalNotices());
    EXPECT_EQ(events->starts, 1) << "the monitor is made once";

    // An add with another id is ignored; only the unit's add yields kUnitArrived.
    events->Emit(Action::kAdd, "/dev/hidraw4", "0003:0000046D:0000C52B");
    events->Emit(Action::kAdd, "/dev/hidraw3", kUnitHidId);
    port.Pump();
    EXPECT_EQ(logic.Take(), One(controller::kUnitArrived, 0, 0));

    // The logic opens the unit on 1027; a second unit comes and goes.
    test::FakeProvider provider;
    auto link = provider.Add("/dev/hidraw3", test::UnitLengths());
    provider.Add("/dev/hidraw7", test::UnitLengths());
    std::unique_ptr<ControllerDevice> device;
    std::string reason;
    // The window is passed as the link watcher, so opening and losing the device are reported to
    // it.
    ASSERT_EQ(ControllerDevice::Create(provider, window.get(), nullptr, nullptr, hid::kUnitVendorId,
                                       hid::kUnitProductId, 0, &device, &reason),
              kStatusOk);
    // The second unit's add gives no arrival, and the removals of hidraw7 and hidraw4 give no
    // kUnitRemoved, because the open unit is hidraw3.
    events->Emit(Action::kAdd, "/dev/hidraw7", kUnitHidId);
    events->Emit(Action::kRemove, "/dev/hidraw7");
    events->Emit(Action::kRemove, "/dev/hidraw4");
    port.Pump();
    EXPECT_EQ(logic.Take(), One(controller::kUnitArrived, 0, 0))
        << "removing another device leaves the open unit alone";

    // The open unit's read fails (no removal event comes without a udev daemon).
    link->Unplug();
    // The failed read is reported from the device's read thread, so the test waits until it is
    // queued.
    ASSERT_TRUE(test::WaitUntil([&] { return port.Pending() == 1; }));
    port.Pump();
    EXPECT_EQ(logic.Take(), One(controller::kUnitRemoved, 0, 0));

    // The logic closes it; the removal event that follows finds no open unit.
    device->Close();
    events->Emit(Action::kRemove, "/dev/hidraw3");
    port.Pump();
    EXPECT_TRUE(logic.Take().empty());

    // Replugged: arrival, reopened, and this time the removal event is the one that closes.
    events->Emit(Action::kAdd, "/dev/hidraw3", kUnitHidId);
    port.Pump();
    EXPECT_EQ(logic.Take(), One(controller::kUnitArrived, 0, 0));
    // Entry 0 is hidraw3; its old state stays unplugged, so a fresh one is needed to reopen it.
    provider.entries[0].state = std::make_shared<test::FakeLinkState>();
    ASSERT_EQ(ControllerDevice::Create(provider, window.get(), nullptr, nullptr, hid::kUnitVendorId,
                                       hid::kUnitProductId, 0, &device, &reason),
              kStatusOk);
    events->Emit(Action::kRemove, "/dev/hidraw3");
    port.Pump();
    EXPECT_EQ(logic.Take(), One(controller::kUnitRemoved, 0, 0));
    device->Close();
}

// With no event source available, StartArrivalNotices fails and keeps the source's error text, but
// notices still queue on the port.
TEST(ControllerWindow, StartsWithoutDeviceNotices) {
    PostLog engine{0}, deckA{1}, deckB{2}, library{5};
    QueuedMessagePort port;
    ControllerWindow window(engine, deckA, deckB, library, port, std::make_unique<FakeEvents>(false),
                            hid::kUnitVendorId, hid::kUnitProductId);
    EXPECT_FALSE(window.StartArrivalNotices());
    EXPECT_EQ(window.ArrivalNoticeProblem(), "no udev here");
    deckA.Broadcast(1016, 1, 0);
    EXPECT_EQ(port.Pump(), 1u);
}

// The window goes while the decks keep broadcasting, with tracks in flight: every reference it
// took comes back, and no notice reaches it after its listeners were removed.
TEST(ControllerWindow, GoesWhileDecksBroadcast) {
    // Runs 20 rounds, each with a window that has no event source. Two deck threads keep sending
    // carried references while the window pumps, and after destruction and join, the track's count
    // must be back to 1.
    PostLog engine{0}, deckA{1}, deckB{2}, library{5};
    auto* track = new library::WaveTrackRecord();
    for (int round = 0; round < 20; ++round) {
        QueuedMessagePort port;
        auto window = std::make_unique<ControllerWindow>(engine, deckA, deckB, library, port, nullptr,
                                                         hid::kUnitVendorId, hid::kUnitProductId);
        std::atomic<bool> stop{false};
        std::vector<std::thread> decks;
        for (Notifier* deck : {static_cast<Notifier*>(&deckA), static_cast<Notifier*>(&deckB)})
            decks.emplace_back([&, deck] {
                while (!stop) {
                    deck->Broadcast(1003, PointerToWord(track), 0);
                    deck->Broadcast(999, 1, 0);
                }
            });
        // Five pumps deliver some messages while more keep arriving, so some are still pending at
        // reset.
        for (int i = 0; i < 5; ++i) port.Pump();
        window.reset();
        // stop is set after reset, so the decks keep broadcasting during and after destruction.
        stop = true;
        for (auto& thread : decks) thread.join();
        ASSERT_EQ(track->GetRefCount(), 1) << "round " << round;
    }
    track->Release();
}

}  // namespace
}  // namespace tavu
