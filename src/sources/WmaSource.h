// WmaSource: the AudioSource for Windows Media files, decoded by the WMA plug-in.
// This decoder is not built yet: Open refuses every path, so a MultiFormatSource reports such
// files as unreadable instead of playing garbage.
//
// Threads and ownership as for every AudioSource; a MultiFormatSource owns one.
#pragma once

#include "sources/AudioSource.h"

namespace tavu {

// Whether the WMA plug-in is loaded and its runtime present. While it is not, WMA extensions
// belong to no family. The plug-in does not exist yet, so this is false.
bool WmaPluginUsable();

class WmaSource : public AudioSource {
public:
    // Returns 0: no file of this family can be decoded yet.
    int Open(const char* path, int flag) override;
    void Close() override;
    std::int64_t GetLength() const override { return 0; }
    int GetSampleRate() const override { return 0; }
    int GetChannels() const override { return 0; }
    int GetPreferredReadFrames() const override { return 0; }

protected:
    std::uint32_t DecodeShort(std::int16_t*, std::uint32_t, std::int64_t, std::uint32_t) override { return 0; }
    std::uint32_t DecodeDouble(double*, std::uint32_t, std::int64_t, std::uint32_t) override { return 0; }
    void SeekDecoder(std::int64_t) override {}
};

}  // namespace tavu
