// WmaSource: the AudioSource for Windows Media files (wma, wmv, asf): the first audio stream,
// decoded by the WMA plug-in (see WmaPlugin). The source only forwards its operations to the
// plug-in's calls over one codec handle; the plug-in delivers exact positions and the exact
// decoded length, known when Open returns.
//
// Without a usable plug-in every operation returns 0 and Open refuses with the plug-in's problem.
// A plug-in that lacks calls a played file needs (an older build) also makes Open refuse, naming
// them, rather than report silence as a decoded file.
//
// Threads and ownership as for every AudioSource; a MultiFormatSource owns one. The plug-in
// outlives the source (the installed one lives as long as the program).
#pragma once

#include "sources/AudioSource.h"
#include "sources/WmaPlugin.h"

namespace tavu {

// Whether the installed WMA plug-in is usable. While it is not, WMA extensions belong to no
// family.
bool WmaPluginUsable();

class WmaSource : public AudioSource {
public:
    WmaSource();
    // A source over a given plug-in (tests load broken or absent ones this way).
    explicit WmaSource(const WmaPlugin& plugin);
    ~WmaSource() override;

    void Configure(std::uint32_t blockFrames, std::uint32_t channels, std::uint32_t sampleRate) override;
    // 1 when the plug-in opened the file with one or two channels at a playable rate; otherwise 0
    // and GetOpenError says why. An open source is closed first. The flag is passed on.
    int Open(const char* path, int flag) override;
    void Close() override;
    std::int64_t GetLength() const override;
    std::int64_t GetAvailableLength() const override;
    int GetSampleRate() const override;
    int GetChannels() const override;
    int GetPreferredReadFrames() const override;
    int Idle() override;
    const char* GetKindText() const override { return "Windows Media Audio File"; }
    const char* GetFormatText() const override { return "Windows Media Audio"; }

protected:
    std::uint32_t DecodeShort(std::int16_t* out, std::uint32_t frames, std::int64_t start,
                              std::uint32_t channels) override;
    std::uint32_t DecodeDouble(double* out, std::uint32_t frames, std::int64_t start,
                               std::uint32_t channels) override;
    void SeekDecoder(std::int64_t frame) override;

private:
    int Fail(std::string reason);
    bool Ready() const { return handle_ != nullptr && open_; }

    const WmaPlugin& plugin_;
    const WmaPlugin::Calls& calls_;
    void* handle_ = nullptr;
    bool open_ = false;
};

}  // namespace tavu
