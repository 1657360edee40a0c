/*
 * Forwards an AudioSource's operations to the WMA plug-in's calls over one codec handle, created
 * at construction and deleted at destruction. Open checks the plug-in, opens the file and
 * validates channels, rate and length; Ready, meaning a handle plus a successful open, then guards
 * every forwarded call. 64-bit frame positions cross the plug-in boundary as a low unsigned and a
 * high signed 32-bit half.
 */
#include "sources/WmaSource.h"

#include <utility>

namespace tavu {

namespace {

// Example: 4294967301 (2^32 + 5) splits into low 5 and high 1; -1 splits into low 4294967295 and
// high -1, so the plug-in can rebuild the signed value.
std::uint32_t Low(std::int64_t value) { return static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)); }
std::int32_t High(std::int64_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value) >> 32));
}

}  // namespace

bool WmaPluginUsable() { return WmaPlugin::Installed().Usable(); }

WmaSource::WmaSource() : WmaSource(WmaPlugin::Installed()) {}

WmaSource::WmaSource(const WmaPlugin& plugin) : plugin_(plugin), calls_(plugin.calls()) {
    // A failed create leaves handle_ null, so every later Open fails with a reason and every query
    // returns 0.
    if (plugin_.Usable() && calls_.createCodec(&handle_) == 0) handle_ = nullptr;
}

WmaSource::~WmaSource() {
    Close();
    if (handle_ != nullptr && calls_.deleteCodec != nullptr) calls_.deleteCodec(handle_);
}

int WmaSource::Fail(std::string reason) {
    Close();
    SetOpenError(std::move(reason));
    return 0;
}

void WmaSource::Configure(std::uint32_t blockFrames, std::uint32_t channels, std::uint32_t sampleRate) {
    AudioSource::Configure(blockFrames, channels, sampleRate);
    if (handle_ != nullptr && calls_.setFrameSize != nullptr) calls_.setFrameSize(handle_, blockFrames, channels, sampleRate);
}

int WmaSource::Open(const char* path, int flag) {
    Close();
    ClearOpenError();
    if (handle_ == nullptr)
        return Fail(plugin_.Usable() ? "the WMA plug-in cannot create a decoder" : plugin_.Problem());
    // Refusing here means that once open_ is set every call used by Open and the getters has
    // resolved, since an empty missing_ leaves only GetOpenError possibly null.
    if (!plugin_.MissingCalls().empty()) return Fail("the WMA plug-in is too old: it lacks " + plugin_.MissingCalls());
    if (!StorePath(path)) return 0;
    if (calls_.open(handle_, path, flag) == 0) {
        const char* reason = calls_.getOpenError != nullptr ? calls_.getOpenError(handle_) : "";
        return Fail(reason != nullptr && reason[0] != '\0' ? reason : "the WMA plug-in cannot open the file");
    }
    // Set before validation so that Fail's Close passes a file that opened but is refused back to
    // the plug-in's close.
    open_ = true;
    const int channels = calls_.getChannels(handle_);
    if (channels < 1 || channels > 2)
        return Fail("the file has " + std::to_string(channels) + " channels; only 1 or 2 are played");
    if (const std::string problem = SampleRateProblem(calls_.getSampleRate(handle_)); !problem.empty())
        return Fail(problem);
    if (calls_.getLength(handle_) <= 0) return Fail("the file holds no audio");
    return 1;
}

void WmaSource::Close() {
    if (Ready() && calls_.close != nullptr) calls_.close(handle_);
    open_ = false;
    ResetState();
}

std::int64_t WmaSource::GetLength() const { return Ready() ? calls_.getLength(handle_) : 0; }

std::int64_t WmaSource::GetAvailableLength() const { return Ready() ? calls_.availableLength(handle_) : 0; }

int WmaSource::GetSampleRate() const { return Ready() ? calls_.getSampleRate(handle_) : 0; }

int WmaSource::GetChannels() const { return Ready() ? calls_.getChannels(handle_) : 0; }

int WmaSource::GetPreferredReadFrames() const { return Ready() ? 2 * calls_.getOptimalReadSize(handle_) : 0; }

int WmaSource::Idle() { return Ready() ? calls_.idle(handle_) : 0; }

std::uint32_t WmaSource::DecodeShort(std::int16_t* out, std::uint32_t frames, std::int64_t start,
                                     std::uint32_t channels) {
    if (!Ready()) return 0;
    return calls_.onReadShortSamples(handle_, out, frames, Low(start), High(start), channels);
}

std::uint32_t WmaSource::DecodeDouble(double* out, std::uint32_t frames, std::int64_t start, std::uint32_t channels) {
    if (!Ready()) return 0;
    return calls_.onReadDoubleSamples(handle_, out, frames, Low(start), High(start), channels);
}

void WmaSource::SeekDecoder(std::int64_t frame) {
    if (Ready()) calls_.onPosition(handle_, Low(frame), High(frame));
}

}  // namespace tavu
