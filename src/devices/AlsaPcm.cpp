#include "devices/AlsaPcm.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "devices/DeviceErrors.h"

namespace tavu {

namespace {

void IgnoreLibraryMessage(const char*, int, const char*, int, const char*, ...) {}

// Frees the PCM when Open gives up half-way.
struct PcmCloser {
    snd_pcm_t*& pcm;
    ~PcmCloser() {
        if (pcm) snd_pcm_close(pcm);
        pcm = nullptr;
    }
};

// How long Close waits for a PCM to close beyond the time its ring takes to play out.
constexpr std::chrono::milliseconds kCloseGrace{1000};

// Plays out (when `drain`) or drops what the PCM holds, and closes it. May block for as long as
// the device or its sound server takes to answer.
void FinishPcm(snd_pcm_t* pcm, bool drain) {
    const snd_pcm_state_t state = snd_pcm_state(pcm);
    if (drain && (state == SND_PCM_STATE_RUNNING || state == SND_PCM_STATE_PREPARED)) {
        snd_pcm_nonblock(pcm, 0);
        snd_pcm_drain(pcm);
    } else {
        snd_pcm_drop(pcm);
    }
    snd_pcm_close(pcm);
}

// Shared by Close and its closing thread, which may outlive the call.
struct CloseWait {
    std::mutex mutex;
    std::condition_variable closed;
    bool done = false;
};

snd_pcm_stream_t StreamOf(AlsaPcm::Stream stream) {
    return stream == AlsaPcm::Stream::kCapture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK;
}

}  // namespace

void AlsaPcm::SilenceLibraryMessages() {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(&IgnoreLibraryMessage); });
}

bool AlsaPcm::CanOpen(const std::string& name, Stream stream) {
    SilenceLibraryMessages();
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, name.c_str(), StreamOf(stream), SND_PCM_NONBLOCK) < 0) return false;
    snd_pcm_close(pcm);
    return true;
}

AlsaPcm::~AlsaPcm() { Close(false); }

int AlsaPcm::Open(const std::string& name, std::uint32_t sampleRate, std::uint32_t channels, std::uint32_t blockFrames,
                  std::uint32_t blocks, Stream stream) {
    Close(false);
    SilenceLibraryMessages();
    if (name.empty() || channels == 0 || blockFrames == 0 || blocks == 0 || sampleRate == 0) return kErrorDeviceOpen;
    snd_pcm_t* pcm = nullptr;
    PcmCloser closer{pcm};
    if (snd_pcm_open(&pcm, name.c_str(), StreamOf(stream), SND_PCM_NONBLOCK) < 0) return kErrorDeviceOpen;

    // The format: what the device must take as it is (a plug layer in the PCM may convert).
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    if (snd_pcm_hw_params_any(pcm, hw) < 0 ||
        snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
        snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16) < 0 ||
        snd_pcm_hw_params_set_channels(pcm, hw, channels) < 0 ||
        snd_pcm_hw_params_set_rate_resample(pcm, hw, 1) < 0 ||
        snd_pcm_hw_params_set_rate(pcm, hw, sampleRate, 0) < 0)
        return kErrorFormat;

    // The ring: `blocks` blocks, in periods of one block where the device allows it. A device that
    // offers other sizes still works as long as one block fits, since writes go by free space.
    snd_pcm_uframes_t ring = snd_pcm_uframes_t{blockFrames} * blocks;
    snd_pcm_uframes_t period = blockFrames;
    int direction = 0;
    snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &ring);
    snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, &direction);
    if (snd_pcm_hw_params(pcm, hw) < 0) return kErrorBufferPrepare;
    if (snd_pcm_hw_params_get_buffer_size(hw, &ring) < 0 || ring < blockFrames) return kErrorBufferPrepare;

    // Start as soon as the first block is in; wake-ups and the stop at an empty ring as usual.
    snd_pcm_sw_params_t* sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    if (snd_pcm_sw_params_current(pcm, sw) < 0 ||
        snd_pcm_sw_params_set_start_threshold(pcm, sw, std::min<snd_pcm_uframes_t>(blockFrames, ring)) < 0 ||
        snd_pcm_sw_params_set_avail_min(pcm, sw, blockFrames) < 0 || snd_pcm_sw_params(pcm, sw) < 0 ||
        snd_pcm_prepare(pcm) < 0)
        return kErrorBufferPrepare;

    if (stream == Stream::kCapture && snd_pcm_start(pcm) < 0) return kErrorBufferPrepare;
    if (snd_pcm_avail(pcm) < 0) return kErrorPosition;

    pcm_ = pcm;
    pcm = nullptr;  // the closer lets go
    channels_ = channels;
    rate_ = sampleRate;
    ringFrames_ = ring;
    written_ = 0;
    stream_ = stream;
    return 0;
}

void AlsaPcm::Close(bool drain) {
    if (pcm_ == nullptr) return;
    snd_pcm_t* pcm = std::exchange(pcm_, nullptr);
    const std::uint64_t ring = std::exchange(ringFrames_, 0);
    // A sound server that hangs (stopped, not dead) never answers a drain, nor the drop and close
    // that follow it (the pulse plug-in waits for each reply with no time limit). So the PCM is
    // closed on a thread of its own and the caller waits only as long as the ring takes to play
    // out, plus a grace period; after that the thread keeps the PCM and ends whenever the server
    // answers or goes away. Do not "simplify" this into a direct drain: Stop, device changes and
    // the end of a run would hang with the server.
    const auto playOut = std::chrono::milliseconds(drain && rate_ > 0 ? ring * 1000 / rate_ + 1 : 0);
    auto wait = std::make_shared<CloseWait>();
    try {
        std::thread([pcm, drain, wait] {
            FinishPcm(pcm, drain);
            {
                std::lock_guard lock(wait->mutex);
                wait->done = true;
            }
            wait->closed.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        FinishPcm(pcm, drain);  // no thread to be had: close here
        return;
    }
    std::unique_lock lock(wait->mutex);
    wait->closed.wait_for(lock, playOut + kCloseGrace, [&] { return wait->done; });
}

long AlsaPcm::Recover(long error, bool& underrun) {
    switch (error) {
        case -EAGAIN:
        case -EINTR:
            return 0;
        case -EPIPE:  // the ring ran dry (playback) or overflowed (capture)
            underrun = true;
            if (snd_pcm_prepare(pcm_) < 0) return kLost;
            if (stream_ == Stream::kCapture && snd_pcm_start(pcm_) < 0) return kLost;
            return 1;
        case -ESTRPIPE: {  // the system suspended the device
            underrun = true;
            // snd_pcm_recover would sleep until the resume finishes; the clock thread must not,
            // so a resume still in progress is looked at again at the next tick.
            const int resumed = snd_pcm_resume(pcm_);
            if (resumed == -EAGAIN) return 0;
            if (resumed < 0 && snd_pcm_prepare(pcm_) < 0) return kLost;
            return 1;
        }
        default:
            return kLost;
    }
}

long AlsaPcm::Space(bool& underrun) {
    if (pcm_ == nullptr) return kLost;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const snd_pcm_sframes_t frames = snd_pcm_avail(pcm_);
        if (frames >= 0) return static_cast<long>(frames);
        const long recovered = Recover(static_cast<long>(frames), underrun);
        if (recovered != 1) return recovered;
    }
    return 0;
}

long AlsaPcm::Write(const std::int16_t* samples, std::uint32_t frames, bool& underrun) {
    if (pcm_ == nullptr) return kLost;
    std::uint32_t done = 0;
    for (int attempt = 0; attempt < 3 && done < frames; ++attempt) {
        const snd_pcm_sframes_t written =
            snd_pcm_writei(pcm_, samples + std::size_t{done} * channels_, frames - done);
        if (written >= 0) {
            done += static_cast<std::uint32_t>(written);
            written_ += static_cast<std::uint64_t>(written);
            continue;
        }
        const long recovered = Recover(static_cast<long>(written), underrun);
        if (recovered == kLost) return kLost;
        if (recovered == 0) break;
    }
    return static_cast<long>(done);
}

std::int64_t AlsaPcm::PlayedFrames() {
    if (pcm_ == nullptr) return kLost;
    snd_pcm_sframes_t queued = 0;
    const int result = snd_pcm_delay(pcm_, &queued);
    if (result == -EPIPE) return static_cast<std::int64_t>(written_);  // ran dry: all of it played
    if (result < 0 && result != -ESTRPIPE && result != -EAGAIN) return kLost;
    if (result < 0 || queued < 0) queued = 0;
    const auto held = std::min<std::uint64_t>(static_cast<std::uint64_t>(queued), written_);
    return static_cast<std::int64_t>(written_ - held);
}

long AlsaPcm::Read(std::int16_t* samples, std::uint32_t frames, bool& overrun) {
    if (pcm_ == nullptr) return kLost;
    std::uint32_t done = 0;
    for (int attempt = 0; attempt < 3 && done < frames; ++attempt) {
        const snd_pcm_sframes_t read = snd_pcm_readi(pcm_, samples + std::size_t{done} * channels_, frames - done);
        if (read >= 0) {
            done += static_cast<std::uint32_t>(read);
            written_ += static_cast<std::uint64_t>(read);
            if (read == 0) break;
            continue;
        }
        const long recovered = Recover(static_cast<long>(read), overrun);
        if (recovered == kLost) return kLost;
        if (recovered == 0) break;
    }
    return static_cast<long>(done);
}

std::int64_t AlsaPcm::CapturedFrames() {
    if (pcm_ == nullptr) return kLost;
    const snd_pcm_sframes_t waiting = snd_pcm_avail_update(pcm_);
    if (waiting < 0) return static_cast<std::int64_t>(written_);
    return static_cast<std::int64_t>(written_) + waiting;
}

}  // namespace tavu
