#include "library/AudioProperties.h"

#include "sources/MultiFormatSource.h"
#include "sources/SourceKind.h"

namespace tavu::library {

namespace {
// The configuration for reading a file's properties: no audio is read, so the block size matters
// only for the buffers Configure makes.
constexpr std::uint32_t kBlockFrames = 2048;
constexpr std::uint32_t kChannels = 2;
constexpr std::uint32_t kSampleRate = 44100;
}  // namespace

bool ReadAudioProperties(const std::string& path, int openFlag, AudioProperties& out) {
    out = AudioProperties{};
    MultiFormatSource source;
    source.Configure(kBlockFrames, kChannels, kSampleRate);
    const bool opened = source.Open(path.c_str(), openFlag) == 1;
    if (opened) {
        out.sampleRate = source.GetSampleRate();
        out.length = source.GetLength();
        out.channels = source.GetChannels();
        out.bitRate = source.GetBitRate();
        out.isMp3Pro = source.IsMp3Pro() != 0;
        out.kindText = source.GetKindText();
        out.formatText = source.GetFormatText();
    }
    // A decoder whose Open failed stays current until Close.
    source.Close();
    return opened;
}

int SourceKindOfPath(const std::string& path) { return static_cast<int>(KindFromPath(path.c_str())); }

}  // namespace tavu::library
