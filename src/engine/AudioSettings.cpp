#include "engine/AudioSettings.h"

#include "platform/Profile.h"

namespace tavu {

namespace {

constexpr const char* kAudio = "Audio";
constexpr const char* kGeneral = "General";

std::uint32_t ReadRoute(const Profile& profile, const char* key, std::uint32_t fallback) {
    const auto route = static_cast<std::uint32_t>(profile.GetInt(kAudio, key, static_cast<std::int32_t>(fallback)));
    if (!IsStorableRoute(route)) return fallback;
    // Any spelling of "no connection" (device -1) is kept as the one stored form.
    return static_cast<std::int16_t>(route & 0xFFFF) == -1 ? AudioSettings::kNoConnection : route;
}

}  // namespace

bool IsStorableRoute(std::uint32_t route) {
    const auto device = static_cast<std::int16_t>(route & 0xFFFF);
    const std::uint32_t first = (route >> 16) & 0xFF;
    const std::uint32_t count = route >> 24;
    if (device == -1) return true;
    if (device != 0) return false;
    if (count < 1 || count > 2 || first < 1 || first + count - 1 > 32) return false;
    return count == 1 || first % 2 == 1;
}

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
