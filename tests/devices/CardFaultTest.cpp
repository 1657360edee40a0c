// Cards asked for more than one route at a time or for what they cannot do: one that plays at a
// single sample rate refuses the others with a clear error at once, and one card serves two
// drivers side by side. Never a hang, never a crash.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DeviceTestSupport.h"
#include "JackTestSupport.h"
#include "MmeTestSupport.h"
#include "devices/DeviceErrors.h"
#include "devices/DirectSoundCaptureDriver.h"
#include "devices/DirectSoundDriver.h"

namespace tavu {
namespace {

using test::CountingSink;
using Mode = DirectSoundDriver::Mode;

// A card that runs at its JACK server's rate only: ALSA's JACK plug-in behind a layer that turns
// our 16-bit samples into floats and leaves the rate alone.
std::string FixedRateCard() {
    return "pcm.tavu_fixed { type lfloat slave { pcm { type jack"
           " playback_ports { 0 system:playback_1 1 system:playback_2 }"
           " capture_ports { 0 system:capture_1 1 system:capture_2 } } format FLOAT }"
           " hint { show on description \"Fixed Rate Card\" } }\n"
           "ctl.tavu_fixed { type hw card 0 }\n";
}

struct FamilyCase {
    const char* name;
    std::function<std::unique_ptr<AudioDriver>(ErrorSink*)> make;
    bool capture;
};

std::vector<FamilyCase> Families() {
    return {
        {"Normal", [](ErrorSink* sink) { return std::make_unique<DirectSoundDriver>(sink, Mode::kNormal); }, false},
        {"MultiChannel", [](ErrorSink* sink) { return std::make_unique<DirectSoundDriver>(sink, Mode::kMultiChannel); },
         false},
        {"Record", [](ErrorSink* sink) { return std::make_unique<DirectSoundCaptureDriver>(sink); }, true},
    };
}

// Gives the driver a stereo group in its direction.
void AssignPair(AudioDriver& driver, bool capture, ChannelProcessor& stage) {
    if (capture) {
        AudioDriver::ChannelGroup* group = driver.AssignInput(1, 2);
        ASSERT_NE(group, nullptr);
        group->processor = &stage;
    } else {
        ASSERT_EQ(driver.AssignOutput(1, 2, &stage), 1);
    }
}

// Whether the started playback driver gets through blocks on its timer.
bool Runs(AudioDriver& driver) {
    const auto before = driver.GetRenderedBlocks();
    return test::WaitFor([&] { return driver.GetRenderedBlocks() > before + 4; });
}

TEST(CardFaults, ARateTheCardRefusesFailsTheStartWith110AndItsOwnRateOpens) {
    test::JackServer server;
    const std::string why = server.Start(48000, 448);
    if (!why.empty()) GTEST_SKIP() << why;
    test::TempDir folder;
    test::AlsaTestConfig config(folder, FixedRateCard());
    test::ScopedEnv jackServer("JACK_DEFAULT_SERVER", server.Name());
    test::ScopedEnv noStart("JACK_NO_START_SERVER", "1");

    for (const FamilyCase& family : Families()) {
        SCOPED_TRACE(family.name);
        CountingSink refused;
        std::unique_ptr<AudioDriver> driver = family.make(&refused);
        ASSERT_EQ(driver->SelectDevice("tavu_fixed", nullptr), 1);
        test::RecordingStage stage;
        AssignPair(*driver, family.capture, stage);
        EXPECT_EQ(driver->StartSelf(448, 44100), 0);
        driver->Stop();
        EXPECT_EQ(refused.Codes(), std::vector<int>{kErrorFormat});

        CountingSink played;
        std::unique_ptr<AudioDriver> again = family.make(&played);
        ASSERT_EQ(again->SelectDevice("tavu_fixed", nullptr), 1);
        test::RecordingStage second;
        AssignPair(*again, family.capture, second);
        // At the card's own rate the same route opens.
        EXPECT_EQ(again->StartSelf(448, 48000), 1);
        again->Stop();
        EXPECT_TRUE(played.Codes().empty());
    }
}

// Two drivers on one card that mixes its clients (ALSA's pulse PCM on a headless PulseAudio
// server with a null sink, named as the card's id): both play on their own clocks, and stopping
// one leaves the other playing.
TEST(CardFaults, TwoDriversOnOneCardBothPlayAndStopApart) {
    test::TempDir folder;
    test::PulseServer server(folder);
    const std::string why = server.Start();
    if (!why.empty()) GTEST_SKIP() << why;
    CountingSink firstSink, secondSink;
    DirectSoundDriver first(&firstSink, Mode::kNormal);
    DirectSoundDriver second(&secondSink, Mode::kMultiChannel);
    test::RecordingStage a, b, c;
    for (DirectSoundDriver* driver : {&first, &second}) ASSERT_EQ(driver->SelectDevice("pulse", nullptr), 1);
    ASSERT_EQ(first.AssignOutput(1, 2, &a), 1);
    ASSERT_EQ(second.AssignOutput(1, 2, &b), 1);
    ASSERT_EQ(second.AssignOutput(3, 2, &c), 1);

    test::SingleDriverClient firstClient(first), secondClient(second);
    ASSERT_EQ(first.Start(2048, 44100, &firstClient), 1);
    ASSERT_EQ(second.Start(2048, 44100, &secondClient), 1);
    EXPECT_TRUE(Runs(first));
    EXPECT_TRUE(Runs(second));
    first.Stop();
    EXPECT_TRUE(Runs(second)) << "the other driver plays on";
    second.Stop();
    EXPECT_TRUE(firstSink.Codes().empty());
    EXPECT_TRUE(secondSink.Codes().empty());
}

}  // namespace
}  // namespace tavu
