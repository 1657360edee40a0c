#include <gtest/gtest.h>

#include <algorithm>

#include "EngineTestSupport.h"
#include "devices/DeviceSpec.h"
#include "engine/Engine.h"
#include "support/TempDir.h"

namespace tavu {
namespace {

using test::CardFamily;
using test::CardState;
using test::EventLog;
using test::WaitUntil;

// The spec GetCurrentDevice reports while the Normal card with id "card" is current; each test
// compares against it.
const std::string kCardSpec = MakeDeviceSpec(kDeviceDirectSoundNormal, "card");

class EngineRecoveryTest : public ::testing::Test {
protected:
    void Open(Engine& engine) {
        // Open returns 1 on success. The listener is added only afterwards, so events raised
        // during Open are never logged.
        ASSERT_EQ(engine.Open(nullptr, folder.File("TAVU Music Library.vlb")), 1);
        engine.AddListener(&log);
    }
    static void Tick(Engine& engine, int count) {
        for (int i = 0; i < count; ++i) engine.Post(Engine::kTick, 0, 0);
    }
    // False both when there is no driver and when the driver exists but failed to start.
    static bool Running(Engine& engine) { return engine.GetDriver() && engine.GetDriver()->IsStarted(); }
    bool AnyErrorEvent() {
        const auto events = log.Take();
        // Take empties the log, so each call judges only the events since the previous Take. Code
        // 1 is the error event.
        return std::any_of(events.begin(), events.end(), [](const test::Event& e) { return e.code == 1; });
    }

    test::TempDir folder;
    EventLog log;
};

TEST_F(EngineRecoveryTest, ADeviceThatCannotRunTheRateEndsAtOneThatWorks) {
    CardState card;
    // With onlyRate set, the card's OpenDevice reports kErrorFormat at every rate but 48000.
    card.onlyRate = 48000;
    CardState unit;
    DriverFamilyRegistry families;
    families.Register(NoSoundFamily());
    families.Register(CardFamily(kDeviceDirectSoundNormal, "card", "DX Card [Normal]", card));
    families.Register(CardFamily(kDeviceDirectSoundMultiChannel, "unit", "DX TAVU USB Controller [MultiChannel]", unit));
    Engine engine(families);
    Open(engine);
    EXPECT_EQ(engine.GetUnitDevice(), MakeDeviceSpec(kDeviceDirectSoundMultiChannel, "unit"));
    // The Engine starts at 44100, a rate the card refuses.
    ASSERT_EQ(engine.GetSampleRate(), 44100u);

    // Index 1 is the card, since No Sound was registered first. Opening at 44100 fails; the Engine
    // ends with the card running and takes its 48000 as the Engine's own rate.
    engine.Post(Engine::kSelectDevice, 1, 0);
    EXPECT_EQ(engine.GetCurrentDevice(), kCardSpec);
    ASSERT_TRUE(Running(engine));
    EXPECT_EQ(engine.GetSampleRate(), 48000u);
    EXPECT_EQ(engine.GetDriver()->GetSampleRate(), 48000u);
}

TEST_F(EngineRecoveryTest, ALostDeviceFallsBackToNoSoundAndReturnsWhenItIsBack) {
    CardState card;
    DriverFamilyRegistry families;
    families.Register(NoSoundFamily());
    families.Register(CardFamily(kDeviceDirectSoundNormal, "card", "DX Card [Normal]", card));
    Engine engine(families);
    Open(engine);
    engine.Post(Engine::kSelectDevice, 1, 0);
    ASSERT_EQ(engine.GetCurrentDevice(), kCardSpec);
    ASSERT_TRUE(Running(engine));
    // Set while the card is current, so the end of the test can check that the saved size returns
    // with it. Take then drops the selection's events.
    engine.Post(Engine::kSetFrameSize, 1024, 0);
    log.Take();

    card.present = false;  // unplugged: the next block cannot read the cursor
    // Polled because the loss is noticed on the driver's clock, when a rendered block reports
    // kErrorDeviceLost.
    ASSERT_TRUE(WaitUntil([&] { return engine.IsDeviceLost(); }));
    EXPECT_FALSE(AnyErrorEvent()) << "a lost device is recovered, not reported";

    // One tick short of the interval, so nothing switches yet.
    Tick(engine, Engine::kRecoveryTickInterval - 1);
    EXPECT_EQ(engine.GetCurrentDevice(), kCardSpec);
    // This tick completes the interval and triggers the fall-back.
    Tick(engine, 1);
    EXPECT_EQ(engine.GetCurrentDevice(), kNoSoundDeviceSpec) << "fell back to the first device";
    EXPECT_TRUE(Running(engine));

    Tick(engine, Engine::kRecoveryTickInterval);  // the card is still away: the retry fails
    EXPECT_EQ(engine.GetCurrentDevice(), kNoSoundDeviceSpec);
    EXPECT_TRUE(engine.IsDeviceLost());
    EXPECT_TRUE(Running(engine));
    EXPECT_FALSE(AnyErrorEvent()) << "failures while recovering are not reported";

    card.present = true;
    // Only a full interval after the card returns does the retry bring it back.
    Tick(engine, Engine::kRecoveryTickInterval);
    EXPECT_EQ(engine.GetCurrentDevice(), kCardSpec);
    EXPECT_FALSE(engine.IsDeviceLost());
    EXPECT_TRUE(Running(engine));
    EXPECT_EQ(engine.GetFrameSize(), 1024u) << "the saved frame size came back with the device";
}

// When even the fall-back cannot start, the lost device stays current. It only counts as
// recovered once it really starts again.
TEST_F(EngineRecoveryTest, RecoveryIsJudgedByTheDeviceStartingNotByItsName) {
    CardState fallback;
    // The fall-back is registered under the No Sound type but is absent, so it cannot start
    // either.
    fallback.present = false;
    CardState card;
    DriverFamilyRegistry families;
    families.Register(CardFamily(kDeviceNoSound, "No Sound", "No Sound", fallback));
    families.Register(CardFamily(kDeviceDirectSoundNormal, "card", "DX Card [Normal]", card));
    Engine engine(families);
    Open(engine);
    engine.Post(Engine::kSelectDevice, 1, 0);
    ASSERT_TRUE(Running(engine));

    card.present = false;
    ASSERT_TRUE(WaitUntil([&] { return engine.IsDeviceLost(); }));
    Tick(engine, Engine::kRecoveryTickInterval);  // fall-back fails; the card is put back and fails too
    EXPECT_EQ(engine.GetCurrentDevice(), kCardSpec);
    // Neither device started, so no driver is running.
    EXPECT_FALSE(Running(engine));

    Tick(engine, Engine::kRecoveryTickInterval);  // retry: the name matches, but nothing starts
    EXPECT_TRUE(engine.IsDeviceLost());
    EXPECT_FALSE(Running(engine));

    card.present = true;
    Tick(engine, Engine::kRecoveryTickInterval);
    EXPECT_FALSE(engine.IsDeviceLost());
    EXPECT_TRUE(Running(engine));
}

}  // namespace
}  // namespace tavu
