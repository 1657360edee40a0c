/*
 * Tests ControllerDevice against a fake HID provider. Opening picks the index-th usable candidate.
 * A read thread hands each input report to a callback with the report id in byte zero. Writes are
 * bounded by the output length and never overlap, and Close joins the reader before the link is
 * destroyed. WatcherLog and ReportLog record what the device reports from its thread under a
 * mutex, so the test thread can read them while the reader runs. OpenDevice wraps Create with the
 * unit's ids, and each test feeds reports through the fake link's Queue or flood, then waits with
 * WaitUntil before checking.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "controller/ControllerDevice.h"
#include "controller/FakeTransport.h"
#include "controller/UnitLinkWatcher.h"
#include "hid/UnitIds.h"
#include "support/WaitUntil.h"

namespace tavu {
namespace {

using test::Bytes;
using test::FakeProvider;
using test::UnitLengths;

// Records link events as text under a mutex, because the device calls the watcher from its read
// thread while the test reads Events from its own.
struct WatcherLog final : UnitLinkWatcher {
    std::mutex mutex;
    std::vector<std::string> events;
    void LinkOpened(const std::string& path) override { Note("opened " + path); }
    void LinkClosed(const std::string& path) override { Note("closed " + path); }
    void LinkLost(const std::string& path, const std::string& reason) override { Note("lost " + path + ": " + reason); }
    void Note(std::string event) {
        std::lock_guard lock(mutex);
        events.push_back(std::move(event));
    }
    // Returns a copy, so the caller inspects the events without holding the lock.
    std::vector<std::string> Events() {
        std::lock_guard lock(mutex);
        return events;
    }
};

// Collects the reports the read thread hands over.
struct ReportLog {
    std::mutex mutex;
    std::vector<Bytes> reports;
    // The context is the ReportLog passed to OpenDevice. Each report is copied out because the
    // buffer belongs to the device and is reused for the next read.
    static void Callback(const std::uint8_t* report, std::size_t length, void* context) {
        auto* log = static_cast<ReportLog*>(context);
        std::lock_guard lock(log->mutex);
        log->reports.emplace_back(report, report + length);
    }
    std::size_t Count() {
        std::lock_guard lock(mutex);
        return reports.size();
    }
};

// Returns null when Create fails. The reason goes to the caller's string if one is given,
// otherwise to a local string that is discarded.
std::unique_ptr<ControllerDevice> OpenDevice(FakeProvider& provider, ControllerDevice::ReportCallback callback,
                                             void* context, int index = 0, UnitLinkWatcher* watcher = nullptr,
                                             std::string* reason = nullptr) {
    std::unique_ptr<ControllerDevice> device;
    std::string ignored;
    ControllerDevice::Create(provider, watcher, callback, context, hid::kUnitVendorId, hid::kUnitProductId, index,
                             &device, reason ? reason : &ignored);
    return device;
}

// Bytes counting up from first and wrapping past 255, for example Sequence(3, 7) is 7, 8, 9, so a
// cut or shifted report shows up in the comparison.
Bytes Sequence(std::size_t length, std::uint8_t first) {
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(first + i);
    return bytes;
}

TEST(ControllerDevice, CallbackSeesTheReportIdInByteZeroWhateverTheLinkDelivers) {
    struct Case {
        const char* name;
        bool numbered;
        Bytes delivered;
        Bytes expected;
    };
    // For an unnumbered link the expected report is 0, 1, ..., 24: byte zero is the restored id
    // and the rest is Sequence(24, 1).
    Bytes unnumberedExpected = Sequence(25, 0);  // 0, then the 24 bytes the link delivered
    const Case cases[] = {
        {"unnumbered: the dropped 0 is put back", false, Sequence(24, 1), unnumberedExpected},
        {"numbered: the id byte is kept", true, Sequence(25, 7), Sequence(25, 7)},
        {"longer than the input length: cut at the buffer", false, Sequence(40, 1), unnumberedExpected},
        {"a long report fits a buffer sized from the lengths", true, Sequence(300, 9), Sequence(300, 9)},
    };
    // Each case builds its own provider and log, so no state carries over between cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeProvider provider;
        // The lengths are sized from the expected report, so a 40-byte delivery is cut to 25 bytes
        // and a 300-byte one fits whole.
        auto link = provider.Add("/dev/hidraw0", UnitLengths(c.numbered, c.expected.size()));
        ReportLog log;
        auto device = OpenDevice(provider, &ReportLog::Callback, &log);
        ASSERT_TRUE(device && device->IsOpen());
        link->Queue(c.delivered);
        ASSERT_TRUE(test::WaitUntil([&] { return log.Count() == 1; }));
        // Closing first lets the test read log.reports without the lock, since the reader has been
        // joined and writes no more.
        device->Close();
        EXPECT_EQ(log.reports[0], c.expected);
    }
}

TEST(ControllerDevice, IndexCountsOnlyCandidatesInListedOrder) {
    FakeProvider provider;
    // This entry carries a failure reason, so it is not a candidate; index 0 therefore names the
    // second path, and only 2 are counted as found.
    provider.Add("/dev/hidraw1", UnitLengths(), "output report of 9 bytes, 65 needed");
    provider.Add("/dev/hidraw2", UnitLengths());
    provider.Add("/dev/hidraw3", UnitLengths());
    ReportLog log;
    EXPECT_EQ(OpenDevice(provider, &ReportLog::Callback, &log, 0)->Path(), "/dev/hidraw2");
    EXPECT_EQ(OpenDevice(provider, &ReportLog::Callback, &log, 1)->Path(), "/dev/hidraw3");
    std::string reason;
    EXPECT_EQ(OpenDevice(provider, &ReportLog::Callback, &log, 2, nullptr, &reason), nullptr);
    EXPECT_EQ(reason, "no unit at index 2 (2 found)");
}

TEST(ControllerDevice, OpenFailsWithAReasonAndLeavesNothingOpen) {
    struct Case {
        const char* name;
        hid::ReportLengths lengths;
        bool vanished;
        const char* reason;
    };
    const Case cases[] = {
        {"unit pulled between listing and open", UnitLengths(), true, "cannot open /dev/hidraw0: No such file or directory"},
        {"input report beyond the bound", UnitLengths(false, hid::kMaxReportBytes + 1), false,
         "input report of 4098 bytes, more than 4097"},
        {"no input report", UnitLengths(false, 0), false, "the interface has no input report"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeProvider provider;
        provider.Add("/dev/hidraw0", c.lengths);
        // Dropping the entry's state makes opening it fail as if the node had gone, which gives
        // the "No such file or directory" reason.
        if (c.vanished) provider.entries[0].state.reset();
        WatcherLog watcher;
        ReportLog log;
        std::string reason;
        EXPECT_EQ(OpenDevice(provider, &ReportLog::Callback, &log, 0, &watcher, &reason), nullptr);
        EXPECT_EQ(reason, c.reason);
        // A failed open sends nothing to the watcher, and a link that did open must have been
        // destroyed again.
        EXPECT_TRUE(watcher.Events().empty());
        if (!c.vanished) {
            EXPECT_TRUE(provider.entries[0].state->destroyed) << "the opened link was closed again";
        }
    }
    FakeProvider empty;
    std::string reason;
    ReportLog log;
    EXPECT_EQ(OpenDevice(empty, &ReportLog::Callback, &log, 0, nullptr, &reason), nullptr);
    EXPECT_EQ(reason, "no unit found");
}

// The default lengths allow 65 bytes out. A 66-byte or empty write is refused without reaching the
// link, and after Close every write fails.
TEST(ControllerDevice, WriteTakesReportsUpToTheOutputLengthWhileOpen) {
    FakeProvider provider;
    auto link = provider.Add("/dev/hidraw0", UnitLengths());
    ReportLog log;
    auto device = OpenDevice(provider, &ReportLog::Callback, &log);
    const Bytes report65(65, 1), report66(66, 1);
    EXPECT_TRUE(device->Write(report65.data(), report65.size()));
    EXPECT_FALSE(device->Write(report66.data(), report66.size()));
    EXPECT_FALSE(device->Write(report65.data(), 0));
    EXPECT_EQ(link->writes.size(), 1u);
    device->Close();
    EXPECT_FALSE(device->Write(report65.data(), report65.size())) << "closed";
    EXPECT_EQ(link->writes.size(), 1u);
}

// The callback writes from the read thread while the test writes from its own thread; the fake
// link sets overlappingWrites if two writes are ever in progress at once.
TEST(ControllerDevice, WritesFromTheReadThreadAndAnotherThreadNeverOverlap) {
    FakeProvider provider;
    auto link = provider.Add("/dev/hidraw0", UnitLengths());
    struct Writer {
        ControllerDevice* device = nullptr;
        std::atomic<int> written{0};
        static void OnReport(const std::uint8_t*, std::size_t, void* context) {
            auto* self = static_cast<Writer*>(context);
            const Bytes lamp(65, 7);
            // The counter stops at 300, so the flood of reports stops adding writes once the
            // test's condition is met.
            if (self->device && self->written < 300 && self->device->Write(lamp.data(), lamp.size())) ++self->written;
        }
    } fromReader;
    auto device = OpenDevice(provider, &Writer::OnReport, &fromReader);
    fromReader.device = device.get();
    {
        // Setting flood under the link's mutex and notifying makes the fake deliver the same
        // report over and over, so the callback keeps running.
        std::lock_guard lock(link->mutex);
        link->flood = Bytes(24, 1);
        link->changed.notify_all();
    }
    const Bytes column(65, 2);
    for (int i = 0; i < 300; ++i) device->Write(column.data(), column.size());
    ASSERT_TRUE(test::WaitUntil([&] { return fromReader.written >= 300; }));
    device->Close();
    EXPECT_FALSE(link->overlappingWrites);
}

TEST(ControllerDevice, CloseJoinsTheReaderBeforeTheLinkGoesAndIsSafeTwice) {
    FakeProvider provider;
    auto link = provider.Add("/dev/hidraw0", UnitLengths());
    // Each call sleeps 2 ms and notes whether the link was already destroyed, so Close must wait
    // for a call in progress to finish.
    struct Slow {
        std::shared_ptr<test::FakeLinkState> link;
        std::atomic<bool> inside{false};
        std::atomic<int> calls{0};
        std::atomic<bool> sawClosedLink{false};
        static void OnReport(const std::uint8_t*, std::size_t, void* context) {
            auto* self = static_cast<Slow*>(context);
            self->inside = true;
            ++self->calls;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (self->link->destroyed) self->sawClosedLink = true;
            self->inside = false;
        }
    } slow;
    slow.link = link;
    WatcherLog watcher;
    auto device = OpenDevice(provider, &Slow::OnReport, &slow, 0, &watcher);
    {
        std::lock_guard lock(link->mutex);
        link->flood = Bytes(24, 1);
        link->changed.notify_all();
    }
    // Waiting for more than three calls ensures Close happens while reports are still flowing.
    ASSERT_TRUE(test::WaitUntil([&] { return slow.calls > 3; }));
    device->Close();
    EXPECT_FALSE(slow.inside) << "Close returned while the callback ran";
    // No read may be in progress on the link once Close returns.
    EXPECT_EQ(link->readsInside, 0);
    EXPECT_TRUE(link->destroyed);
    const int calls = slow.calls;
    // A second Close and the destruction add no calls and no watcher events, so opened and closed
    // each appear once.
    device->Close();
    device.reset();
    EXPECT_EQ(slow.calls, calls);
    EXPECT_FALSE(slow.sawClosedLink);
    EXPECT_EQ(watcher.Events(), (std::vector<std::string>{"opened /dev/hidraw0", "closed /dev/hidraw0"}));
}

TEST(ControllerDevice, UnplugEndsTheReaderAndTellsTheWatcherOnce) {
    FakeProvider provider;
    auto link = provider.Add("/dev/hidraw0", UnitLengths());
    WatcherLog watcher;
    ReportLog log;
    auto device = OpenDevice(provider, &ReportLog::Callback, &log, 0, &watcher);
    link->Queue(Bytes(24, 3));
    ASSERT_TRUE(test::WaitUntil([&] { return log.Count() == 1; }));
    // After the unplug the reader ends on its own, and the watcher's second event is the loss with
    // the link's reason.
    link->Unplug();
    ASSERT_TRUE(test::WaitUntil([&] { return watcher.Events().size() == 2; }));
    EXPECT_EQ(watcher.Events()[1], "lost /dev/hidraw0: device disconnected");
    const Bytes report(65, 0);
    EXPECT_FALSE(device->Write(report.data(), report.size())) << "a write to a pulled unit fails";
    device->Close();
    device->Close();
    // After a loss, the first Close still adds one event, three in all, and the second Close adds
    // none.
    EXPECT_EQ(watcher.Events().size(), 3u);
    EXPECT_EQ(log.Count(), 1u);
}

// On its first report the callback closes and destroys the device from inside the read thread; the
// reader must finish without touching it again.
TEST(ControllerDevice, CloseAndDestroyFromInsideTheCallbackLetsTheReaderFinishAlone) {
    FakeProvider provider;
    auto link = provider.Add("/dev/hidraw0", UnitLengths());
    struct Owner {
        std::unique_ptr<ControllerDevice> device;
        std::atomic<int> calls{0};
        static void OnReport(const std::uint8_t*, std::size_t, void* context) {
            auto* self = static_cast<Owner*>(context);
            if (++self->calls == 1) {
                self->device->Close();
                self->device.reset();
            }
        }
    } owner;
    owner.device = OpenDevice(provider, &Owner::OnReport, &owner);
    {
        std::lock_guard lock(link->mutex);
        link->flood = Bytes(24, 1);
        link->changed.notify_all();
    }
    // The link being destroyed shows that the reader completed the teardown alone, and the call
    // count shows that no later report reached the callback.
    ASSERT_TRUE(test::WaitUntil([&] { return link->destroyed.load(); }));
    EXPECT_EQ(owner.calls, 1);
}

}  // namespace
}  // namespace tavu
