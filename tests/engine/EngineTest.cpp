/*
 * Tests the Engine against a registry holding only the No Sound family. Covered are Open and
 * Close, tick forwarding and its acknowledgements, and how control messages reach the decks. The
 * device and output reports are checked as exact event sequences, along with output routes and
 * their collisions, and frame size, rate and external mixer changes, each of which leaves a
 * restarted driver. Results are checked right after each Post. OutputRoute packing and a
 * DeviceSlot that has no driver are tested on their own.
 */
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "analysis/TempoAnalyzer.h"
#include "devices/DeviceSpec.h"
#include "engine/Deck.h"
#include "engine/Engine.h"
#include "engine/Mixer.h"
#include "library/Library.h"
#include "library/SourceList.h"
#include "support/TempDir.h"

namespace tavu {
namespace {

using test::Event;
using test::EventLog;
using test::WaitUntil;

// Packed route words: the top byte is the channel count, the next byte the first channel, and the
// low 16 bits the device. For example, 0x02030000 is two channels from channel 3 on device 0.
constexpr Word kStereo12 = 0x02010000;
constexpr Word kStereo34 = 0x02030000;
constexpr Word kMono1 = 0x01010000;
constexpr Word kMono2 = 0x01020000;
// The packed form of OutputRoute::NoConnection.
constexpr Word kNoConnection = 0xFFFF;

// The Engine of these tests sees a machine without any sound card, whatever this one has.
const DriverFamilyRegistry& NoSoundOnly() {
    // Built once on first use and shared by every test in this file.
    static const DriverFamilyRegistry families = [] {
        DriverFamilyRegistry registry;
        registry.Register(NoSoundFamily());
        return registry;
    }();
    return families;
}

class EngineTest : public ::testing::Test {
protected:
    void OpenEngine() {
        ASSERT_EQ(engine.Open(nullptr, folder.File("TAVU Music Library.vlb")), 1);
        engine.AddListener(&log);
    }

    test::TempDir folder;
    Engine engine{NoSoundOnly()};
    EventLog log;
};

TEST_F(EngineTest, OpenStartsNoSoundWithTheConstructionRoutesAndCloseUndoesIt) {
    OpenEngine();
    EXPECT_EQ(engine.GetCurrentDevice(), kNoSoundDeviceSpec);
    EXPECT_EQ(engine.GetDeviceNames(), std::vector<std::string>{"No Sound"});
    // No family of the MultiChannel type is registered, so there is no unit device.
    EXPECT_TRUE(engine.GetUnitDevice().empty());
    EXPECT_EQ(engine.GetLibrary()->GetPath(), folder.File("TAVU Music Library.vlb"));
    EXPECT_TRUE(engine.GetSourceList()->IsOpen());
    EXPECT_NE(TempoAnalyzer::Instance(), nullptr);

    AudioDriver* driver = engine.GetDriver();
    ASSERT_NE(driver, nullptr);
    EXPECT_TRUE(driver->IsStarted());
    // Output group 1 plays the Mixer's master output.
    EXPECT_EQ(driver->OutputGroup(1).processor, &engine.GetMixer()->GetMasterOutput());
    EXPECT_EQ(engine.GetOutput2(), OutputRoute::NoConnection());
    EXPECT_EQ(engine.GetFrameSize(), 2048u);
    EXPECT_EQ(engine.GetSampleRate(), 44100u);
    // Blocks are rendered on the driver's own clock, so the count is polled rather than read once.
    EXPECT_TRUE(WaitUntil([&] { return driver->GetRenderedBlocks() >= 2; })) << "the clock pulls the outputs";

    engine.Close();
    // Close releases the driver, the device list, the library, the source list and the
    // TempoAnalyzer instance.
    EXPECT_EQ(engine.GetDriver(), nullptr);
    EXPECT_TRUE(engine.GetDeviceSpecs().empty());
    EXPECT_FALSE(engine.GetLibrary()->IsOpen());
    EXPECT_FALSE(engine.GetSourceList()->IsOpen());
    EXPECT_EQ(TempoAnalyzer::Instance(), nullptr);
    EXPECT_TRUE(log.Take().empty()) << "nothing went wrong";
}

TEST_F(EngineTest, TicksWaitForTheirAcknowledgement) {
    OpenEngine();
    Deck& deckA = *engine.GetDeckA();
    deckA.StopCommandThread();  // Deck A's queue now shows what reached it
    int mixerTicks = 0;
    struct Counter : Listener {
        int& count;
        explicit Counter(int& c) : count(c) {}
        // Counts notifications with code 2, the code Deck A broadcasts below as its
        // acknowledgement.
        void OnNotify(int, Word code, Word, Word) override { count += code == 2; }
    } mixerCounter(mixerTicks);
    engine.GetMixer()->AddListener(&mixerCounter);

    engine.Post(Engine::kTick, 0, 0);
    EXPECT_TRUE(engine.IsTickPending(Engine::kDeckA));
    EXPECT_EQ(deckA.PendingRequests(), 1u);
    EXPECT_FALSE(engine.IsTickPending(Engine::kMixer)) << "the Mixer acknowledges inside Post";

    engine.Post(Engine::kTick, 0, 0);
    // The pending flag blocks a second tick to Deck A until it acknowledges.
    EXPECT_EQ(deckA.PendingRequests(), 1u) << "no second tick while one is pending";
    EXPECT_EQ(mixerTicks, 2) << "the Mixer is ticked every time";

    deckA.Broadcast(2, 0, 0);  // acknowledged
    // The surplus acknowledgement does not bank a tick: the two Posts below queue exactly one.
    deckA.Broadcast(2, 0, 0);  // a second acknowledgement without a tick
    EXPECT_FALSE(engine.IsTickPending(Engine::kDeckA));
    engine.Post(Engine::kTick, 0, 0);
    engine.Post(Engine::kTick, 0, 0);
    EXPECT_EQ(deckA.PendingRequests(), 2u) << "exactly one more tick";
    EXPECT_TRUE(engine.IsTickPending(Engine::kDeckA));
    engine.GetMixer()->RemoveListener(&mixerCounter);
}

// Before Open the decks' command threads do not run, so their queues show what reached them.
TEST_F(EngineTest, ControlMessagesReachOnlyTheirTarget) {
    Deck& deckA = *engine.GetDeckA();
    Deck& deckB = *engine.GetDeckB();
    // The target sits in bits 16 and up, the control number in the low 16 bits. Kind 1 is a press,
    // 2 a release and 4 a value change.
    engine.Post(1, Word{1} << 16 | 2, 0);   // press of control 2 on Deck A
    engine.Post(4, Word{2} << 16 | 7, 64);  // value change on Deck B
    EXPECT_EQ(deckA.PendingRequests(), 1u);
    EXPECT_EQ(deckB.PendingRequests(), 1u);

    engine.Post(1, Word{1} << 16 | 100, 0);                // load: the SourceList has no current track
    engine.Post(2, Word{1} << 16 | 102, 0);                // release of an autopilot control
    engine.Post(1, Word{0} << 16 | 2, 0);                  // target 0 has no component
    engine.Post(1, Word{6} << 16 | 2, 0);                  // no component 6
    engine.Post(1, (Word{1} << 40) | (Word{1} << 16), 0);  // a target far out of range, not cut to 1
    engine.Post(1, -1, 0);
    engine.Post(3, Word{1} << 16 | 2, 0);                  // kind 3 is no control kind
    // None of the refused messages reached either deck.
    EXPECT_EQ(deckA.PendingRequests(), 1u);
    EXPECT_EQ(deckB.PendingRequests(), 1u);
}

TEST_F(EngineTest, DeviceReportListsDevicesAndTheCurrentConfiguration) {
    OpenEngine();
    engine.Post(Engine::kReportDevices, 0, 0);
    // 1003 and 1004 carry No Sound's minimum and maximum frame size, 1006 the current frame size,
    // each 1008 a supported rate, and 1009 the current rate.
    const std::vector<Event> expected = {
        {999, 0, 0, {}},     {1000, 0, 0, "No Sound"}, {1001, 0, 0, {}},    {1002, 0, 0, {}},
        {1003, 64, 0, {}},   {1004, 4096, 0, {}},      {1005, 128, 0, {}},  {1006, 2048, 0, {}},
        {1007, 0, 0, {}},    {1008, 44100, 0, {}},     {1008, 48000, 0, {}}, {1009, 44100, 0, {}},
    };
    EXPECT_EQ(log.Take(), expected);

    AudioDriver* driver = engine.GetDriver();
    engine.Post(Engine::kSelectDevice, 0, 0);   // already current
    engine.Post(Engine::kSelectDevice, 1, 0);   // no such device
    engine.Post(Engine::kSelectDevice, -1, 0);
    // Word{1} << 32 becomes 0, the current device, if cut to 32 bits.
    engine.Post(Engine::kSelectDevice, Word{1} << 32, 0);  // would be 0 if cut to 32 bits
    EXPECT_TRUE(log.Take().empty());
    // None of these selections raises an event or replaces the driver.
    EXPECT_EQ(engine.GetDriver(), driver);
}

TEST_F(EngineTest, OutputListCountsEachChannelOnce) {
    OpenEngine();
    engine.Post(Engine::kReportOutputs, 0, 0);
    // No Sound's two channels give one pair and two monos, with no route listed twice. 1010
    // carries the external mixer flag, and 1013 and 1014 carry the Output 1 and Output 2 routes.
    const std::vector<Event> expected = {
        {1010, 0, 0, {}},
        {1011, 0, 0, {}},
        {1012, 0, kNoConnection, "No Connection"},
        {1012, 0, kStereo12, "Master Channels 1 and 2 (Stereo)"},
        {1012, 0, kMono1, "Master Channel 1 (Mono)"},
        {1012, 0, kMono2, "Master Channel 2 (Mono)"},
        {1013, kStereo12, 0, {}},
        {1014, kNoConnection, 0, {}},
        {1013, kStereo12, 0, {}},
        {1014, kNoConnection, 0, {}},
    };
    EXPECT_EQ(log.Take(), expected);
}

TEST_F(EngineTest, RouteTheDeviceCannotTakeIsReportedAndTheOtherOutputStillPlays) {
    OpenEngine();
    engine.Post(Engine::kSetOutput2, kStereo34, 0);  // No Sound has two channels
    // The error event (code 1, kErrorChannelRange) comes first, then both routes are reported.
    const std::vector<Event> expected = {{1, kErrorChannelRange, 0, {}}, {1013, kStereo12, 0, {}}, {1014, kStereo34, 0, {}}};
    EXPECT_EQ(log.Take(), expected);
    EXPECT_EQ(engine.GetOutput2(), OutputRoute::Make(0, 3, 2)) << "kept for a device that has those channels";
    EXPECT_TRUE(engine.IsOutputAttached(1));
    EXPECT_FALSE(engine.IsOutputAttached(2));
    AudioDriver* driver = engine.GetDriver();
    EXPECT_TRUE(driver->IsStarted());
    const auto blocks = driver->GetRenderedBlocks();
    // Output 1 keeps rendering although Output 2 was refused.
    EXPECT_TRUE(WaitUntil([&] { return driver->GetRenderedBlocks() > blocks; }));
}

TEST_F(EngineTest, SettingARouteClearsTheRoutesItCollidesWith) {
    OpenEngine();
    engine.Post(Engine::kSetOutput2, kStereo12, 0);  // Output 1 is on 1-2 already
    EXPECT_EQ(engine.GetOutput1(), OutputRoute::NoConnection());
    EXPECT_EQ(engine.GetOutput2(), OutputRoute::Make(0, 1, 2));
    // Output 2 now owns channels 1-2, so group 1 plays the Mixer's monitor output.
    EXPECT_EQ(engine.GetDriver()->OutputGroup(1).processor, &engine.GetMixer()->GetMonitorOutput());

    engine.Post(Engine::kSetOutput1, kMono2, 0);  // mono 2 on the stereo pair of Output 2
    EXPECT_EQ(engine.GetOutput1(), OutputRoute::Make(0, 2, 1));
    // Mono channel 2 is the second channel of Output 2's pair, so Output 2 is cleared.
    EXPECT_EQ(engine.GetOutput2(), OutputRoute::NoConnection());
    EXPECT_TRUE(engine.IsOutputAttached(1));

    engine.Post(Engine::kSetOutput1, Word{1} << 32 | kStereo12, 0);  // not a 32-bit route: refused
    engine.Post(Engine::kSetOutput1, 0x03010000, 0);                  // three channels: refused
    EXPECT_EQ(engine.GetOutput1(), OutputRoute::Make(0, 2, 1));
    // -1 is accepted and clears the route.
    engine.Post(Engine::kSetOutput1, -1, 0);
    EXPECT_EQ(engine.GetOutput1(), OutputRoute::NoConnection());
    for (const auto& e : log.Take()) EXPECT_NE(e.code, 1) << "no errors";
}

TEST_F(EngineTest, FrameSizeAndRateChangesAreClampedAndRestartTheDevice) {
    OpenEngine();
    struct Case {
        Engine::Command command;
        Word value;
        std::uint32_t frames, rate;
    };
    // The cases run in order on one Engine, so each starts from the previous row's state. For
    // example, -5 is refused and leaves the 4096 set just before.
    const Case cases[] = {
        {Engine::kSetFrameSize, 10, 64, 44100},                    // raised to the minimum
        {Engine::kSetFrameSize, 100000, 4096, 44100},              // lowered to the maximum
        {Engine::kSetFrameSize, -5, 4096, 44100},                  // refused
        {Engine::kSetFrameSize, Word{1} << 33 | 512, 4096, 44100}, // refused, not cut to 512
        {Engine::kSetFrameSize, 512, 512, 44100},
        {Engine::kSetSampleRate, 22050, 512, 22050},
        {Engine::kSetSampleRate, 1000000, 512, 48000},             // outside 8000-192000
        {Engine::kSetSampleRate, 0, 512, 48000},
    };
    for (const auto& c : cases) {
        engine.Post(c.command, c.value, 0);
        EXPECT_EQ(engine.GetFrameSize(), c.frames) << c.value;
        EXPECT_EQ(engine.GetSampleRate(), c.rate) << c.value;
        AudioDriver* driver = engine.GetDriver();
        EXPECT_TRUE(driver->IsStarted());
        EXPECT_EQ(driver->GetBlockFrames(), c.frames);
        EXPECT_EQ(driver->GetSampleRate(), c.rate);
        const auto events = log.Take();
        ASSERT_FALSE(events.empty());
        // The last event reports the new value: 1006 for a frame size, 1009 for a rate.
        EXPECT_EQ(events.back(), (Event{c.command == Engine::kSetFrameSize ? 1006 : 1009,
                                        c.command == Engine::kSetFrameSize ? Word{c.frames} : Word{c.rate}, 0, {}}));
    }
}

TEST_F(EngineTest, ExternalMixerSendsTheDecksStraightToTheOutputs) {
    OpenEngine();
    engine.Post(Engine::kSetExternalMixer, 1, 0);
    // With the external mixer on, group 1 plays Deck A's output stage directly, and a 1010 event
    // reports the flag as 1.
    EXPECT_EQ(engine.GetDriver()->OutputGroup(1).processor, &engine.GetDeckA()->GetOutputStage());
    EXPECT_EQ(log.Take(), (std::vector<Event>{{1010, 1, 0, {}}}));
    engine.Post(Engine::kSetExternalMixer, 0, 0);
    EXPECT_EQ(engine.GetDriver()->OutputGroup(1).processor, &engine.GetMixer()->GetMasterOutput());
}

TEST(OutputRoute, CollisionRules) {
    struct Case {
        OutputRoute existing, incoming;
        bool collide;
    };
    // Arguments are the device, the first channel and the channel count.
    const auto r = OutputRoute::Make;
    // Routes collide when their channel sets overlap. NoConnection collides with nothing, not even
    // itself.
    const Case cases[] = {
        {r(0, 1, 2), r(0, 1, 2), true},    // same first channel
        {r(0, 1, 2), r(0, 2, 1), true},    // mono on the second channel of a pair
        {r(0, 2, 1), r(0, 1, 2), true},    // a pair over a mono on its second channel
        {r(0, 1, 1), r(0, 1, 2), true},
        {r(0, 1, 2), r(0, 3, 2), false},   // neighbouring pairs
        {r(0, 1, 1), r(0, 2, 1), false},   // neighbouring monos
        {r(0, 2, 1), r(0, 3, 2), false},
        {OutputRoute::NoConnection(), OutputRoute::NoConnection(), false},
        {r(0, 1, 2), OutputRoute::NoConnection(), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RoutesCollide(c.existing, c.incoming), c.collide)
            << c.existing.Pack() << " vs " << c.incoming.Pack();
    }
    EXPECT_EQ(OutputRoute::Make(0, 3, 2).Pack(), 0x02030000u);
    EXPECT_EQ(OutputRoute::NoConnection().Pack(), 0xFFFFu);
    EXPECT_EQ(OutputRoute::FromWord(0xFFFF), OutputRoute::NoConnection());
    EXPECT_EQ(OutputRoute::FromWord(0x02000000), std::nullopt) << "channel 0";
    EXPECT_EQ(OutputRoute::FromWord(0x02010001), std::nullopt) << "device 1";
}

}  // namespace
}  // namespace tavu

namespace tavu {
namespace {

// Before Create, each of the seven operations returns 0 and reports kErrorNoDriver exactly once.
TEST(DeviceSlot, EveryOperationOfAnEmptySlotReports102) {
    struct Sink : ErrorSink {
        std::vector<int> codes;
        void ReportError(int code) override { codes.push_back(code); }
    } sink;
    DriverList list;
    // Only the built-in families are available to this slot.
    DeviceSlot slot(list, sink, DriverFamilyRegistry::BuiltIn());
    BufferSizes sizes;
    EXPECT_EQ(slot.Start(2048, 44100), 0);
    EXPECT_EQ(slot.Stop(), 0);
    EXPECT_EQ(slot.AssignOutput(1, 2, nullptr), 0);
    EXPECT_EQ(slot.RemoveOutput(1), 0);
    EXPECT_EQ(slot.GetBufferSizes(sizes), 0);
    EXPECT_EQ(slot.IsSampleRateSupported(44100), 0);
    EXPECT_EQ(slot.ShowControlPanel(), 0);
    EXPECT_EQ(sink.codes, std::vector<int>(7, kErrorNoDriver));

    // A failed Create returns 0 and reports kErrorDeviceOpen.
    EXPECT_EQ(slot.Create("[dev]:8;[id]:x;", nullptr), 0) << "a family that is not built in";
    EXPECT_EQ(sink.codes.back(), kErrorDeviceOpen);
    ASSERT_EQ(slot.Create("", nullptr), 1) << "an empty spec names No Sound";
    EXPECT_TRUE(slot.HasDriver());
    // Destroy leaves the slot empty again.
    slot.Destroy();
    EXPECT_FALSE(slot.HasDriver());
}

}  // namespace
}  // namespace tavu
