// The Engine on DirectSound devices: the unit's own card (a stand-in card of the ALSA
// configuration named as the unit names itself, six channels into a file, where what the Main and
// Monitor outputs played is read back), and a card that goes away while it plays and comes back.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "EngineTestSupport.h"
#include "devices/DeviceSpec.h"
#include "devices/DirectSoundDriver.h"
#include "devices/MmeTestSupport.h"
#include "StageTestSupport.h"
#include "engine/Engine.h"
#include "engine/GainStage.h"
#include "engine/Mixer.h"
#include "platform/MemoryProfile.h"
#include "support/TempDir.h"

namespace tavu {
namespace {

TEST(DirectSoundEngine, StartsOnTheUnitCardWithMainOnOneTwoAndMonitorOnThreeFour) {
    test::TempDir folder;
    const std::string played = folder.File("unit.raw");
    test::AlsaTestConfig config(
        folder, "pcm.tavu_unit { type plug slave { pcm { type file slave.pcm null file \"" + played +
                    "\" format raw } channels 6 } hint { show on description \"TAVU USB Controller\" } }\n"
                    "ctl.tavu_unit { type hw card 0 }\n");
    MemoryProfile profile;
    profile.WriteInt("Audio", "FrameSize", 448);
    // Strip 1 and strip 2 get levels of opposite sign in place of the decks (set while no driver
    // runs); strip 2 is cued, so Main carries their sum and Monitor strip 2 alone.
    constexpr double kStripOne = 0.25, kStripTwo = -0.125;
    test::ConstantStage stripOne(kStripOne), stripTwo(kStripTwo);
    Engine engine;
    ASSERT_EQ(engine.GetMixer()->SetChannelInput(1, &stripOne), 1);
    ASSERT_EQ(engine.GetMixer()->SetChannelInput(2, &stripTwo), 1);
    engine.SetProfile(&profile);
    test::EventLog log;
    engine.AddListener(&log);
    ASSERT_EQ(engine.Open(nullptr, folder.File("TAVU Music Library.vlb")), 1);

    const std::string unit = MakeDeviceSpec(kDeviceDirectSoundMultiChannel, "tavu_unit");
    EXPECT_EQ(engine.GetUnitDevice(), unit);
    EXPECT_EQ(engine.GetCurrentDevice(), unit);
    auto* driver = dynamic_cast<DirectSoundDriver*>(engine.GetDriver());
    ASSERT_NE(driver, nullptr);
    ASSERT_TRUE(driver->IsStarted());
    EXPECT_EQ(driver->GetBlockFrames(), 448u);
    EXPECT_EQ(driver->GetDeviceChannels(), 4u) << "front and rear pairs";
    EXPECT_TRUE(engine.IsOutputAttached(1));
    EXPECT_TRUE(engine.IsOutputAttached(2));
    EXPECT_EQ(driver->OutputGroup(1).processor, &engine.GetMixer()->GetMasterOutput());
    EXPECT_EQ(driver->OutputGroup(1).channels, 2u);
    EXPECT_EQ(driver->OutputGroup(3).processor, &engine.GetMixer()->GetMonitorOutput());
    EXPECT_EQ(driver->OutputGroup(3).channels, 2u);
    for (const auto& e : log.Take()) EXPECT_NE(e.code, Engine::kEventDeviceError) << "error " << e.value;

    Mixer& mixer = *engine.GetMixer();
    auto value = [&](int control, int level) { mixer.Post(4, (3 << 16) | control, level); };
    for (int control : {1, 2, 5, 6}) value(control, 100);  // both faders, Main and Monitor at unity
    mixer.Post(1, (3 << 16) | 2, 0);                         // cue strip 2

    // The card plays: its file fills with six-channel frames.
    const auto settled = driver->GetRenderedBlocks() + 4;
    EXPECT_TRUE(test::WaitFor([&] { return driver->GetRenderedBlocks() >= settled + 8; }));
    engine.Close();
    const std::vector<std::int16_t> samples = test::ReadSamples(played);
    ASSERT_EQ(samples.size() % 6, 0u);
    const std::size_t frames = samples.size() / 6;
    ASSERT_GT(frames, (settled + 4) * 448);

    // Late frames, once the controls are in force: Main on 1-2, Monitor on 3-4, silence on 5-6 (the
    // driver opened four channels; the card's plug layer fills the other two with next to nothing).
    // Dither moves single samples by a few steps; the mean stays on the level.
    const auto full = [](double level) { return GainStage::SoftClip(level) * 32767.0; };
    const double expected[6] = {full(kStripOne + kStripTwo), full(kStripOne + kStripTwo), full(kStripTwo),
                                full(kStripTwo), kSilence16, kSilence16};
    constexpr std::size_t kLate = 4 * 448;
    for (std::size_t ch = 0; ch < 6; ++ch) {
        double sum = 0.0, farthest = 0.0;
        for (std::size_t n = frames - kLate; n < frames; ++n) {
            sum += samples[n * 6 + ch];
            farthest = std::max(farthest, std::fabs(samples[n * 6 + ch] - expected[ch]));
        }
        EXPECT_NEAR(sum / kLate, expected[ch], 1.0) << "channel " << ch + 1;
        EXPECT_LE(farthest, ch < 4 ? 8.0 : 2.0) << "channel " << ch + 1;
    }
}

TEST(DirectSoundEngine, ACardThatGoesAwayFallsBackToNoSoundAndReturns) {
    // The card's file is first the full device (every write fails, as on an unplugged card), later
    // a plain file (the card is back).
    test::TempDir folder;
    const std::filesystem::path link = folder.File("card.raw");
    const std::filesystem::path played = folder.File("played.raw");
    std::filesystem::create_symlink("/dev/full", link);
    const std::string pcm = "file:FILE=" + link.string() + ",FORMAT=raw";
    DriverFamilyRegistry families;
    families.Register(NoSoundFamily());
    DriverFamily card = DirectSoundNormalFamily();
    card.listDevices = [pcm](const DeviceVisitor& visit) { visit(pcm, "DX Test Card [Normal]"); };
    families.Register(card);
    Engine engine(families);
    test::EventLog log;
    engine.AddListener(&log);
    ASSERT_EQ(engine.Open(nullptr, folder.File("TAVU Music Library.vlb")), 1);
    engine.Post(Engine::kSetFrameSize, 256, 0);
    auto tick = [&](int count) {
        for (int i = 0; i < count; ++i) engine.Post(Engine::kTick, 0, 0);
    };

    const std::string spec = MakeDeviceSpec(kDeviceDirectSoundNormal, pcm);
    engine.Post(Engine::kSelectDevice, 1, 0);
    ASSERT_EQ(engine.GetCurrentDevice(), spec);
    ASSERT_TRUE(test::WaitUntil([&] { return engine.IsDeviceLost(); }));
    tick(Engine::kRecoveryTickInterval);
    EXPECT_EQ(engine.GetCurrentDevice(), kNoSoundDeviceSpec) << "fell back";

    std::filesystem::remove(link);
    std::filesystem::create_symlink(played, link);
    tick(Engine::kRecoveryTickInterval);
    EXPECT_EQ(engine.GetCurrentDevice(), spec) << "back on the card";
    EXPECT_FALSE(engine.IsDeviceLost());
    EXPECT_EQ(engine.GetFrameSize(), 256u);
    EXPECT_TRUE(test::WaitUntil([&] { return std::filesystem::exists(played) && std::filesystem::file_size(played) > 0; }));
    for (const auto& e : log.Take()) EXPECT_NE(e.code, Engine::kEventDeviceError) << "error " << e.value;
    engine.Close();
}

}  // namespace
}  // namespace tavu
