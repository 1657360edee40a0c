// libFuzzer target: the settings file as any text, read the way the Engine reads its audio
// settings at start-up. Whatever a person or a crash leaves in the file, the settings come back
// within their ranges.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzInput.h"
#include "engine/AudioSettings.h"
#include "platform/IniProfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = tavu::fuzz::WriteInput(data, size, ".ini");
    tavu::IniProfile profile(path);
    const tavu::AudioSettings settings = tavu::LoadAudioSettings(profile);
    if (settings.sampleRate < tavu::AudioSettings::kMinSampleRate ||
        settings.sampleRate > tavu::AudioSettings::kMaxSampleRate || settings.frameSize < 0 ||
        settings.frameSize > tavu::AudioSettings::kMaxFrameSize)
        std::abort();
    return 0;
}
