// AudioSettings: the audio configuration kept in the settings profile between runs: sample rate,
// frame size, external-mixer mode, the Main and Monitor output routes, and the library's
// automatic-scan switch. The device itself is not stored; it is chosen anew at every start.
//
// The Engine loads these once when it opens and saves them once when it closes. Values read from the
// profile are checked: a damaged or hand-edited file with an out-of-range value falls back to that
// value's default, so the program always starts with a usable configuration.
#pragma once

#include <cstdint>

namespace tavu {

class Profile;

struct AudioSettings {
    // Routes as stored: bits 0-15 device index (signed; -1 = no connection), bits 16-23 first
    // channel from 1, bits 24-31 channel count.
    static constexpr std::uint32_t kMainDefault = 0x02010000;     // device 0, channels 1-2
    static constexpr std::uint32_t kMonitorDefault = 0x02030000;  // device 0, channels 3-4
    static constexpr std::uint32_t kNoConnection = 0x0000FFFF;  // OutputRoute::NoConnection().Pack()
    static constexpr std::int32_t kDefaultSampleRate = 48000;
    static constexpr std::int32_t kDefaultFrameSize = 2048;
    static constexpr std::int32_t kMinSampleRate = 8000;
    static constexpr std::int32_t kMaxSampleRate = 192000;
    static constexpr std::int32_t kMaxFrameSize = 65536;

    std::int32_t sampleRate = kDefaultSampleRate;
    std::int32_t frameSize = kDefaultFrameSize;
    std::int32_t externalMixer = 0;
    std::uint32_t output1 = kMainDefault;
    std::uint32_t output2 = kMonitorDefault;
    std::int32_t autoScan = 1;
};

// Reads the settings, each with its default when absent or out of range. `autoScanDefault` is the
// library's current switch, used when the profile holds none.
AudioSettings LoadAudioSettings(const Profile& profile, std::int32_t autoScanDefault = 1);
// Writes every value and flushes the profile. Failures are ignored.
void SaveAudioSettings(Profile& profile, const AudioSettings& settings);

}  // namespace tavu
