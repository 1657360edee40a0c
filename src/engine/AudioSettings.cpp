#include "engine/AudioSettings.h"

#include "engine/OutputRoute.h"
#include "platform/Profile.h"

namespace tavu {

namespace {

constexpr const char* kAudio = "Audio";
constexpr const char* kGeneral = "General";

// A stored route as a message would carry it (OutputRoute::FromWord checks the device and the
// channel ranges and turns any spelling of "no connection" into the one stored form), and further
// one the device can take: inside channels 1-32, a pair starting on an odd channel.
std::uint32_t ReadRoute(const Profile& profile, const char* key, std::uint32_t fallback) {
    const auto stored = static_cast<std::uint32_t>(profile.GetInt(kAudio, key, static_cast<std::int32_t>(fallback)));
    const std::optional<OutputRoute> route = OutputRoute::FromWord(static_cast<Word>(stored));
    if (!route) return fallback;
    if (route->IsConnected()) {
        if (route->firstChannel + route->channelCount - 1 > 32) return fallback;
        if (route->channelCount == 2 && route->firstChannel % 2 == 0) return fallback;
    }
    return route->Pack();
}

}  // namespace

AudioSettings LoadAudioSettings(const Profile& profile, std::int32_t autoScanDefault) {
    AudioSettings settings;
    const std::int32_t rate = profile.GetInt(kAudio, "SampleRate", settings.sampleRate);
    if (rate >= AudioSettings::kMinSampleRate && rate <= AudioSettings::kMaxSampleRate) settings.sampleRate = rate;

    // 0 is allowed: the device then starts at its preferred size.
    const std::int32_t frames = profile.GetInt(kAudio, "FrameSize", settings.frameSize);
    if (frames >= 0 && frames <= AudioSettings::kMaxFrameSize) settings.frameSize = frames;

    settings.externalMixer = profile.GetInt(kAudio, "ExternalMixer", settings.externalMixer) != 0 ? 1 : 0;
    settings.output1 = ReadRoute(profile, "Output1", settings.output1);
    settings.output2 = ReadRoute(profile, "Output2", settings.output2);

    const std::int32_t scanDefault = autoScanDefault != 0 ? 1 : 0;
    const std::int32_t scan = profile.GetInt(kGeneral, "AutoScan", scanDefault);
    settings.autoScan = (scan == 0 || scan == 1) ? scan : scanDefault;
    return settings;
}

void SaveAudioSettings(Profile& profile, const AudioSettings& settings) {
    profile.WriteInt(kAudio, "SampleRate", settings.sampleRate);
    profile.WriteInt(kAudio, "FrameSize", settings.frameSize);
    profile.WriteInt(kAudio, "ExternalMixer", settings.externalMixer);
    profile.WriteInt(kAudio, "Output1", static_cast<std::int32_t>(settings.output1));
    profile.WriteInt(kAudio, "Output2", static_cast<std::int32_t>(settings.output2));
    profile.WriteInt(kGeneral, "AutoScan", settings.autoScan);
    profile.Flush();
}

}  // namespace tavu
