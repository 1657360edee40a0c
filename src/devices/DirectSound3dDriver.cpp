/*
 * Plays the output groups through OpenAL as mono sources placed around the listener. SelectDevice
 * checks that the ALSA card can play and probes the matching OpenAL device. OpenDevice opens that
 * device at the block's rate and makes a source for front left and for each channel a group
 * covers. It then queues silent 16-bit buffers on each source and starts them together. On every
 * tick, Process renders one block per buffer the front-left source has finished, converts each
 * source's channel into the shared sample block and requeues it, restarting the sources if they
 * ran dry. CloseDevice undoes all of it.
 */
#include "devices/DirectSound3dDriver.h"

#include <AL/alext.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <vector>

#include "devices/AlsaCardList.h"
#include "devices/AlsaPcm.h"
#include "devices/DeviceErrors.h"
#include "devices/DeviceSpec.h"

namespace tavu {

namespace {

// Index of the one source that always exists; its queue decides how many blocks each tick renders
// and when the sources need restarting.
constexpr int kFrontLeft = 0;

// OpenAL's playback devices, by the names it lists them under.
std::vector<std::string> OpenAlDevices() {
    const ALCchar* names = nullptr;
    // Uses the full device list when the extension is present, otherwise the basic one.
    if (alcIsExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT") == ALC_TRUE) {
        names = alcGetString(nullptr, ALC_ALL_DEVICES_SPECIFIER);
    } else {
        names = alcGetString(nullptr, ALC_DEVICE_SPECIFIER);
    }
    std::vector<std::string> devices;
    if (names == nullptr) return devices;
    // A list of names, each ended by a NUL, the list by a second NUL.
    for (const ALCchar* name = names; *name != '\0'; name += std::strlen(name) + 1) devices.emplace_back(name);
    return devices;
}

// Where each source sits, in DirectSound's coordinates (+z in front).
std::array<float, 3> PlacementOf(int source, bool backPair) {
    // Sources 0 and 1 sit in front and 2 and 3 behind. With a stereo group at channel 3, the rear
    // pair moves far back, to z = −50 instead of −1.
    switch (source) {
        case 0: return {-6.0f, 0.0f, 1.0f};
        case 1: return {6.0f, 0.0f, 1.0f};
        case 2: return {-6.0f, 0.0f, backPair ? -50.0f : -1.0f};
        default: return {6.0f, 0.0f, backPair ? -50.0f : -1.0f};
    }
}

}  // namespace

// Returns the first OpenAL name containing "CARD=<id>" as a whole field, or an empty string, which
// later opens OpenAL's default device.
std::string DirectSound3dDriver::FindCardDevice(const std::vector<std::string>& openAlDevices, const std::string& cardId) {
    if (cardId.empty()) return {};
    const std::string wanted = "CARD=" + cardId;
    for (const std::string& name : openAlDevices) {
        // The card's id must stand whole: "CARD=PCH" is no match for the card "PC".
        for (std::size_t at = name.find(wanted); at != std::string::npos; at = name.find(wanted, at + 1)) {
            const std::size_t end = at + wanted.size();
            // For example, in "(CARD=PCH,DEV=0)" the search for card "PC" finds "CARD=PC", but the
            // next character is 'H', so the search moves on.
            const bool starts = at == 0 || name[at - 1] == '(' || name[at - 1] == ',' || name[at - 1] == ' ' ||
                                name[at - 1] == ':' || name[at - 1] == '[';
            const bool ends = end == name.size() || name[end] == ',' || name[end] == ')' || name[end] == ']';
            if (starts && ends) return name;
        }
    }
    return {};
}

// Queues enough buffers to cover one mixer update plus one block. For example, 256-frame blocks
// and a 960-frame update give ceil(960 / 256) + 1 = 5, then clamped to
// kQueuedBlocks..kMaxQueuedBlocks. A zero block size takes the minimum.
int DirectSound3dDriver::QueueDepth(std::uint32_t blockFrames, std::uint32_t updateFrames) {
    if (blockFrames == 0) return kQueuedBlocks;
    const auto cover = static_cast<int>((updateFrames + blockFrames - 1) / blockFrames) + 1;
    return std::clamp(cover, kQueuedBlocks, kMaxQueuedBlocks);
}

DirectSound3dDriver::DirectSound3dDriver(ErrorSink* errorSink) : TimerClockedDriver(errorSink) {}

// Stops first, so the clock no longer ticks into Process while Close tears the sources down.
DirectSound3dDriver::~DirectSound3dDriver() {
    Stop();
    Close();
}

int DirectSound3dDriver::SelectDevice(const char* id, WindowHandle) {
    // Cleared first, so any failure below leaves the driver unselected and OpenDevice refuses with
    // 103.
    selected_ = false;
    openAlDevice_.clear();
    if (id != nullptr && *id != '\0') {
        // The card must be there now, as for the other playback families.
        if (!AlsaPcm::CanOpen(CardPlaybackPcm(id, 2))) {
            ReportError(kErrorDeviceOpen);
            return 0;
        }
        // When no OpenAL name matches the card, openAlDevice_ stays empty and OpenAL's default
        // device is used.
        openAlDevice_ = FindCardDevice(OpenAlDevices(), id);
    }
    // Opened once and closed, so that a device OpenAL cannot open fails here and not at each rate
    // the Engine tries.
    ALCdevice* probe = alcOpenDevice(openAlDevice_.empty() ? nullptr : openAlDevice_.c_str());
    if (probe == nullptr) {
        ReportError(kErrorDeviceOpen);
        return 0;
    }
    alcCloseDevice(probe);
    selected_ = true;
    return 1;
}

void DirectSound3dDriver::ResetDevice() {
    selected_ = false;
    openAlDevice_.clear();
}

// Reads the position back as OpenAL holds it, with z negated. Returns all zeros when the source
// was not made or the context is closed.
std::array<float, 3> DirectSound3dDriver::SourcePosition(int index) const {
    std::array<float, 3> position{};
    const ALuint source = sources_[static_cast<std::size_t>(index)];
    if (source != 0 && context_ != nullptr) alGetSource3f(source, AL_POSITION, &position[0], &position[1], &position[2]);
    return position;
}

// Reports the error, then tears down whatever OpenDevice built so far; CloseDevice checks each
// handle, so it copes with a partly built state.
int DirectSound3dDriver::Fail(int code) {
    ReportError(code);
    CloseDevice();
    return 0;
}

// Requires a successful SelectDevice. One mono block of 16-bit samples is shared by all sources,
// and each source's channel is converted into it just before upload.
int DirectSound3dDriver::OpenDevice() {
    if (!selected_) {
        ReportError(kErrorDeviceOpen);
        return 0;
    }
    const std::uint32_t frames = GetBlockFrames();
    samples_.reset(new (std::nothrow) std::int16_t[frames]);
    if (!samples_) {
        ReportError(kErrorAllocation);
        return 0;
    }
    device_ = alcOpenDevice(openAlDevice_.empty() ? nullptr : openAlDevice_.c_str());
    if (device_ == nullptr) return Fail(kErrorDeviceOpen);
    const ALCint attributes[] = {ALC_FREQUENCY, static_cast<ALCint>(GetSampleRate()), 0};
    context_ = alcCreateContext(device_, attributes);
    if (context_ == nullptr || alcMakeContextCurrent(context_) != ALC_TRUE) return Fail(kErrorSpatialSetup);
    // Clears any error left by earlier calls, so the check below sees only the listener setup.
    alGetError();
    alListener3f(AL_POSITION, 0.0f, 0.0f, 0.0f);
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    if (alGetError() != AL_NO_ERROR) return Fail(kErrorSpatialSetup);
    // The mixer's update in our frames: our rate over its updates per second.
    ALCint refresh = 0;
    alcGetIntegerv(device_, ALC_REFRESH, 1, &refresh);
    // Rounds up. For example, 48000 Hz with a refresh of 50 gives (48000 + 49) / 50 = 960 frames;
    // without a refresh value, one block is assumed.
    const std::uint32_t update = refresh > 0 ? (GetSampleRate() + static_cast<std::uint32_t>(refresh) - 1) /
                                                   static_cast<std::uint32_t>(refresh)
                                             : frames;
    queuedBlocks_ = QueueDepth(frames, update);

    // Front left always plays; the others when a group covers their channel.
    const bool backPair = OutputGroup(3).channels == 2;
    std::array<bool, kSources> wanted{};
    wanted[kFrontLeft] = true;
    for (int first = 1; first <= kSources; ++first) {
        const auto count = static_cast<int>(OutputGroup(first).channels);
        // Marks every channel the group covers, up to kSources. For example, a stereo group at 1
        // marks sources 0 and 1.
        for (int c = first; c < first + count && c <= kSources; ++c) wanted[static_cast<std::size_t>(c - 1)] = true;
    }
    for (int s = 0; s < kSources; ++s) {
        if (!wanted[static_cast<std::size_t>(s)]) continue;
        alGenSources(1, &sources_[static_cast<std::size_t>(s)]);
        if (alGetError() != AL_NO_ERROR) {
            // Zeroed so that CloseDevice does not delete a name that was never made.
            sources_[static_cast<std::size_t>(s)] = 0;
            return Fail(kErrorSpatialBuffer);
        }
    }
    for (int s = 0; s < kSources; ++s) {
        const ALuint source = sources_[static_cast<std::size_t>(s)];
        if (source == 0) continue;
        const std::array<float, 3> p = PlacementOf(s, backPair);
        // z is negated because OpenAL's listener faces −z by default, while the placements use +z
        // in front.
        alSource3f(source, AL_POSITION, p[0], p[1], -p[2]);
        alSourcef(source, AL_REFERENCE_DISTANCE, 1.0f);
        alSourcef(source, AL_MAX_DISTANCE, 2.0f);
        if (alGetError() != AL_NO_ERROR) return Fail(kErrorSpatialPosition);
    }
    FillSilence16(samples_.get(), frames);
    const auto bytes = static_cast<ALsizei>(frames * sizeof(std::int16_t));
    const auto rate = static_cast<ALsizei>(GetSampleRate());
    std::vector<ALuint> playing;
    for (int s = 0; s < kSources; ++s) {
        const ALuint source = sources_[static_cast<std::size_t>(s)];
        if (source == 0) continue;
        auto& ids = buffers_[static_cast<std::size_t>(s)];
        // Each source starts with queuedBlocks_ buffers of silence, so that much latency is queued
        // before the first rendered block.
        alGenBuffers(queuedBlocks_, ids.data());
        if (alGetError() != AL_NO_ERROR) {
            // Zeroed so that CloseDevice, which deletes only when the first name is nonzero, skips
            // this source's buffers.
            ids.fill(0);
            return Fail(kErrorBufferPrepare);
        }
        for (int b = 0; b < queuedBlocks_; ++b)
            alBufferData(ids[static_cast<std::size_t>(b)], AL_FORMAT_MONO16, samples_.get(), bytes, rate);
        alSourceQueueBuffers(source, queuedBlocks_, ids.data());
        if (alGetError() != AL_NO_ERROR) return Fail(kErrorBufferPrepare);
        playing.push_back(source);
    }
    // Started in one call, so the four streams leave the mixer in step.
    alSourcePlayv(static_cast<ALsizei>(playing.size()), playing.data());
    if (alGetError() != AL_NO_ERROR) return Fail(kErrorSpatialListener);
    lost_.store(false, std::memory_order_release);
    return 1;
}

void DirectSound3dDriver::CloseDevice() {
    if (context_ != nullptr) {
        alcMakeContextCurrent(context_);
        for (int s = 0; s < kSources; ++s) {
            ALuint& source = sources_[static_cast<std::size_t>(s)];
            if (source != 0) {
                alSourceStop(source);
                // Detaches the queued buffers from the source so they can be deleted below.
                alSourcei(source, AL_BUFFER, 0);
                alDeleteSources(1, &source);
                source = 0;
            }
            auto& ids = buffers_[static_cast<std::size_t>(s)];
            // Deletes queuedBlocks_ names, the same count OpenDevice made, so queuedBlocks_ must
            // not change while the device is open.
            if (ids[0] != 0) alDeleteBuffers(queuedBlocks_, ids.data());
            ids.fill(0);
        }
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
        context_ = nullptr;
    }
    sources_.fill(0);
    if (device_ != nullptr) {
        alcCloseDevice(device_);
        device_ = nullptr;
    }
    samples_.reset();
}

// A source takes the first channel of the group starting at its own channel, else the second
// channel of a stereo group starting just before it, else silence. For example, a stereo group at
// 1 feeds source 0 from samples 0, 2, 4 and source 1 from 1, 3, 5.
void DirectSound3dDriver::ConvertSource(int source, std::uint32_t frames) {
    const int channel = source + 1;
    const ChannelGroup& own = OutputGroup(channel);
    if (own.channels >= 1 && own.buffer) {
        converter_.ConvertChannel(source, own.buffer.get(), own.channels, samples_.get(), 1, frames);
        return;
    }
    if (channel > 1) {
        const ChannelGroup& pair = OutputGroup(channel - 1);
        if (pair.channels == 2 && pair.buffer) {
            converter_.ConvertChannel(source, pair.buffer.get() + 1, 2, samples_.get(), 1, frames);
            return;
        }
    }
    FillSilence16(samples_.get(), frames);
}

void DirectSound3dDriver::Process(DriverInfo&, std::span<DriverClient* const>) {
    // Does nothing before OpenDevice succeeds, or after a device loss until OpenDevice runs again.
    if (context_ == nullptr || !samples_ || lost_.load(std::memory_order_acquire)) return;
    const auto started = std::chrono::steady_clock::now();
    ALCint connected = ALC_TRUE;
    alcGetIntegerv(device_, ALC_CONNECTED, 1, &connected);
    if (connected == ALC_FALSE) {
        // The exchange reports the loss only once; later ticks return at the check above.
        if (!lost_.exchange(true, std::memory_order_acq_rel)) ReportError(kErrorDeviceLost);
        return;
    }
    const ALuint front = sources_[kFrontLeft];
    ALint processed = 0;
    // Only the front-left source is asked, and every other source is treated as having finished
    // the same number of buffers.
    alGetSourcei(front, AL_BUFFERS_PROCESSED, &processed);
    const std::uint32_t frames = GetBlockFrames();
    const auto bytes = static_cast<ALsizei>(frames * sizeof(std::int16_t));
    const auto rate = static_cast<ALsizei>(GetSampleRate());
    float renderMs = 0.0f;
    int blocks = 0;
    // Renders at most queuedBlocks_ blocks per tick. Each block is spread over every source before
    // the next is rendered, because all of them share samples_ and the group buffers.
    for (; blocks < std::min<ALint>(processed, queuedBlocks_); ++blocks) {
        RenderStep();
        renderMs += GetRenderTime();
        for (int s = 0; s < kSources; ++s) {
            const ALuint source = sources_[static_cast<std::size_t>(s)];
            if (source == 0) continue;
            ALuint id = 0;
            alSourceUnqueueBuffers(source, 1, &id);
            // A source with nothing to unqueue is skipped for this block.
            if (id == 0) continue;
            ConvertSource(s, frames);
            alBufferData(id, AL_FORMAT_MONO16, samples_.get(), bytes, rate);
            alSourceQueueBuffers(source, 1, &id);
        }
    }
    ALint state = AL_PLAYING;
    alGetSourcei(front, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING) {
        // The sources ran dry: all of them start again together, so they stay in step.
        MarkOverrun();
        std::array<ALuint, kSources> playing{};
        ALsizei count = 0;
        for (ALuint source : sources_) {
            if (source != 0) playing[static_cast<std::size_t>(count++)] = source;
        }
        alSourcePlayv(count, playing.data());
    }
    const std::chrono::duration<float, std::milli> spent = std::chrono::steady_clock::now() - started;
    // Delivery time is the tick's whole time minus rendering, floored at 0 and averaged over the
    // blocks rendered.
    const float device = std::max(0.0f, spent.count() - renderMs);
    SetDeviceTime(blocks > 0 ? device / static_cast<float>(blocks) : device);
}

DriverFamily DirectSound3dFamily() {
    DriverFamily family;
    family.type = kDeviceDirectSound3D;
    family.onRefusal = DriverFamily::OnRefusal::kEndFamily;
    // The card id becomes the device id. Cards without playback, or whose id a DeviceSpec cannot
    // carry whole, are skipped, and a false from the visitor ends the listing.
    family.listDevices = [](const DeviceVisitor& visit) {
        for (const AlsaCard& card : ListAlsaCards()) {
            if (!card.playback || !FitsDeviceSpec(card.id)) continue;
            const std::string display = "DX " + card.name + " [3D Mode]";
            if (display.find("emulated") != std::string::npos) continue;
            if (!visit(card.id, display)) return;
        }
    };
    family.create = [](ErrorSink* sink) -> std::unique_ptr<AudioDriver> {
        // Allocated with nothrow, so a failed allocation returns null and OpenDriver reports 101.
        return std::unique_ptr<AudioDriver>(new (std::nothrow) DirectSound3dDriver(sink));
    };
    return family;
}

}  // namespace tavu
