/*
 * Tests how the Engine reads its audio and general settings from a MemoryProfile at Open and
 * writes them back at Close. Covered are the values used on a first run, stored values clamped to
 * what the No Sound driver accepts, and a route that does not fit the device, which is reported as
 * an event. The fixture sets the profile and the listener before Open, so events raised during
 * Open are recorded.
 */
#include <gtest/gtest.h>

#include "devices/DeviceErrors.h"
#include "devices/DeviceSpec.h"
#include "engine/Engine.h"
#include "engine/Mixer.h"
#include "library/Library.h"
#include "platform/MemoryProfile.h"
#include "support/TempDir.h"
#include "EngineTestSupport.h"

namespace tavu {
namespace {

using test::EventLog;

class EngineSettingsTest : public ::testing::Test {
protected:
    void OpenEngine() {
        engine.SetProfile(&profile);
        engine.AddListener(&log);
        ASSERT_EQ(engine.Open(nullptr, folder.File("TAVU Music Library.vlb")), 1);
    }

    test::TempDir folder;
    MemoryProfile profile;
    Engine engine;
    EventLog log;
};

TEST_F(EngineSettingsTest, FirstRunOnAStereoDeviceAttachesMainAndReportsTheMonitorRoute) {
    OpenEngine();
    // Nothing is stored in the profile yet, so these are the first-run values.
    EXPECT_EQ(engine.GetSampleRate(), 48000u);
    EXPECT_EQ(engine.GetFrameSize(), 2048u);
    // Output 1 goes to channels 1-2 and Output 2 to channels 3-4, both stereo.
    EXPECT_EQ(engine.GetOutput1(), OutputRoute::Make(0, 1, 2));
    EXPECT_EQ(engine.GetOutput2(), OutputRoute::Make(0, 3, 2));
    EXPECT_TRUE(engine.GetLibrary()->GetAutoScan());
    EXPECT_EQ(engine.GetCurrentDevice(), kNoSoundDeviceSpec);

    // No Sound has two channels: Main plays, the Monitor route cannot be attached and the DJ is told.
    AudioDriver* driver = engine.GetDriver();
    ASSERT_NE(driver, nullptr);
    EXPECT_TRUE(driver->IsStarted());
    EXPECT_TRUE(engine.IsOutputAttached(1));
    EXPECT_FALSE(engine.IsOutputAttached(2));
    bool reported = false;
    // Channels 3-4 do not exist on No Sound, so the Engine raises a device error carrying
    // kErrorChannelRange.
    for (const auto& e : log.Take()) reported |= e.code == Engine::kEventDeviceError && e.value == kErrorChannelRange;
    EXPECT_TRUE(reported);
    engine.Close();
}

TEST_F(EngineSettingsTest, StoredValuesAreUsedAndCloseWritesWhatTheDriverAccepted) {
    profile.WriteInt("Audio", "SampleRate", 44100);
    profile.WriteInt("Audio", "FrameSize", 10);  // below No Sound's minimum of 64
    // 65535 is 0xFFFF, the packed NoConnection route.
    profile.WriteInt("Audio", "Output2", 65535);
    profile.WriteInt("Audio", "ExternalMixer", 1);
    profile.WriteInt("General", "AutoScan", 0);
    OpenEngine();
    EXPECT_EQ(engine.GetSampleRate(), 44100u);
    // The stored 10 is raised to the driver's minimum of 64.
    EXPECT_EQ(engine.GetFrameSize(), 64u);
    EXPECT_EQ(engine.GetOutput2(), OutputRoute::NoConnection());
    EXPECT_TRUE(engine.GetExternalMixer());
    EXPECT_FALSE(engine.GetLibrary()->GetAutoScan());
    // Output 2 has no connection and Output 1 fits No Sound's two channels, so no device error is
    // expected.
    for (const auto& e : log.Take()) EXPECT_NE(e.code, Engine::kEventDeviceError) << "every route fits";

    // 448 lies inside No Sound's range, so it is accepted unchanged and is what Close writes.
    engine.Post(Engine::kSetFrameSize, 448, 0);
    engine.Close();
    EXPECT_EQ(profile.GetInt("Audio", "FrameSize", 0), 448);
    EXPECT_EQ(profile.GetInt("Audio", "SampleRate", 0), 44100);
    EXPECT_EQ(profile.GetInt("Audio", "Output2", 0), 65535);
    // Output1 was never stored, so Close writes the default stereo 1-2 route in packed form.
    EXPECT_EQ(profile.GetInt("Audio", "Output1", 0), 0x02010000);
    EXPECT_EQ(profile.GetInt("Audio", "ExternalMixer", 7), 1);
    EXPECT_EQ(profile.GetInt("General", "AutoScan", 7), 0);
}

}  // namespace
}  // namespace tavu
