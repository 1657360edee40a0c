// The Engine with the MME driver on real ALSA PCMs: a device that fails to open, and a device
// that goes away while it plays and comes back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "EngineTestSupport.h"
#include "devices/DeviceSpec.h"
#include "devices/MmeDriver.h"
#include "engine/Engine.h"
#include "support/TempDir.h"

namespace tavu {
namespace {

using test::EventLog;
using test::WaitUntil;

// The MME family with one device: the ALSA PCM `pcm`, named directly.
DriverFamily OnePcmFamily(const std::string& pcm) {
    DriverFamily family = MmeFamily();
    family.listDevices = [pcm](const DeviceVisitor& visit) { visit(pcm, "MME Test Output"); };
    return family;
}

class AlsaDeviceLossTest : public ::testing::Test {
protected:
    void OpenWith(const std::string& pcm) {
        families.Register(NoSoundFamily());
        families.Register(OnePcmFamily(pcm));
        engine = std::make_unique<Engine>(families);
        ASSERT_EQ(engine->Open(nullptr, folder.File("TAVU Music Library.vlb")), 1);
        engine->AddListener(&log);
        ASSERT_EQ(engine->GetCurrentDevice(), kNoSoundDeviceSpec);
    }
    void Tick(int count) {
        for (int i = 0; i < count; ++i) engine->Post(Engine::kTick, 0, 0);
    }
    std::vector<Word> ErrorEvents() {
        std::vector<Word> errors;
        for (const auto& e : log.Take())
            if (e.code == Engine::kEventDeviceError) errors.push_back(e.value);
        return errors;
    }
    bool Running() const { return engine->GetDriver() && engine->GetDriver()->IsStarted(); }

    test::TempDir folder;
    DriverFamilyRegistry families;
    EventLog log;
    std::unique_ptr<Engine> engine;
};

TEST_F(AlsaDeviceLossTest, ADeviceThatCannotBeOpenedIsReportedOnceAndNoSoundPlaysOn) {
    OpenWith("tavu_no_such_pcm");
    engine->Post(Engine::kSelectDevice, 1, 0);
    EXPECT_EQ(ErrorEvents(), std::vector<Word>{103}) << "one report, not one per sample rate tried";
    EXPECT_EQ(engine->GetCurrentDevice(), kNoSoundDeviceSpec);
    EXPECT_TRUE(Running());
}

TEST_F(AlsaDeviceLossTest, ADeviceThatGoesAwayFallsBackToNoSoundAndReturns) {
    // The device's file is first the full device (every write fails, as on an unplugged card),
    // later a plain file (the card is back).
    const std::filesystem::path link = folder.File("device.raw");
    const std::filesystem::path played = folder.File("played.raw");
    std::filesystem::create_symlink("/dev/full", link);
    const std::string pcm = "file:FILE=" + link.string() + ",FORMAT=raw";
    const std::string spec = MakeDeviceSpec(kDeviceMme, pcm);
    OpenWith(pcm);
    engine->Post(Engine::kSetFrameSize, 256, 0);

    engine->Post(Engine::kSelectDevice, 1, 0);
    ASSERT_EQ(engine->GetCurrentDevice(), spec);
    ASSERT_TRUE(WaitUntil([&] { return engine->IsDeviceLost(); }));

    Tick(Engine::kRecoveryTickInterval);
    EXPECT_EQ(engine->GetCurrentDevice(), kNoSoundDeviceSpec) << "fell back";
    EXPECT_TRUE(Running());

    std::filesystem::remove(link);
    std::filesystem::create_symlink(played, link);
    Tick(Engine::kRecoveryTickInterval);
    EXPECT_EQ(engine->GetCurrentDevice(), spec) << "back on the device";
    EXPECT_FALSE(engine->IsDeviceLost());
    EXPECT_EQ(engine->GetFrameSize(), 256u);
    ASSERT_TRUE(Running());
    EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(played) && std::filesystem::file_size(played) > 0; }))
        << "it plays into the device again";
    EXPECT_TRUE(ErrorEvents().empty()) << "a lost device is recovered, not reported";
    engine->Close();
}

}  // namespace
}  // namespace tavu
