// AlsaPcm: one ALSA playback PCM, opened for interleaved signed 16-bit writes in whole blocks.
//
// It stands where a waveOut handle and its four prepared buffers stood: the PCM's ring holds
// `blocks` blocks of `blockFrames` frames, the clock thread asks how much room the ring has and
// writes whole blocks into it. The PCM is non-blocking, so neither call ever waits for the device.
//
// Failures of the device are sorted into two kinds. An underrun (the ring ran dry) or a suspend is
// recovered on the spot (the PCM is prepared again and the next write restarts it) and only noted
// for the caller, who counts it. Anything else means the device is gone (unplugged, its server
// died, its file cannot be written): the call returns kLost and the PCM is left alone until Close.
//
// Threads: Open and Close on the controlling thread while no clock runs (Close may leave a closing
// thread behind that owns nothing but the old PCM); Space and Write on the clock thread. They allocate nothing and never sleep (ALSA's own per-PCM lock is uncontended,
// as only the clock thread touches the PCM while it runs). Owned by its driver.
#pragma once

#include <cstdint>
#include <string>

typedef struct _snd_pcm snd_pcm_t;

namespace tavu {

class AlsaPcm {
public:
    // Returned by Space and Write when the device is gone.
    static constexpr long kLost = -1;

    enum class Stream { kPlayback, kCapture };

    AlsaPcm() = default;
    ~AlsaPcm();
    AlsaPcm(const AlsaPcm&) = delete;
    AlsaPcm& operator=(const AlsaPcm&) = delete;

    // Opens `name` for `channels` channels of 16-bit samples at `sampleRate` with a ring of
    // `blocks` x `blockFrames` frames. Returns 0 on success, else the device error number to
    // report: 103 when the PCM cannot be opened, 110 when it refuses the format or the exact rate,
    // 109 when its ring cannot hold a block or it cannot be prepared, 118 when its position cannot
    // be read. A failed Open leaves nothing open.
    // A capture PCM is started at once and captures into its ring from then on.
    int Open(const std::string& name, std::uint32_t sampleRate, std::uint32_t channels, std::uint32_t blockFrames,
             std::uint32_t blocks, Stream stream = Stream::kPlayback);
    // Plays out what was written (when `drain` and the device still works), then closes. Returns
    // within the ring's playing time plus a second whatever the device does: a device or sound
    // server that does not answer is left to finish closing on a thread of its own.
    void Close(bool drain);
    bool IsOpen() const { return pcm_ != nullptr; }
    std::uint64_t RingFrames() const { return ringFrames_; }

    // Playback: frames the ring can take now (0 when it is full); capture: frames waiting to be
    // read; or kLost. Sets `underrun` when the ring had
    // run dry and was made ready again. Clock thread.
    long Space(bool& underrun);
    // Writes `frames` interleaved frames; returns the frames taken (fewer only when the ring filled
    // up meanwhile), or kLost. Sets `underrun` as Space does. Clock thread.
    long Write(const std::int16_t* samples, std::uint32_t frames, bool& underrun);
    // Frames the device has played since Open: what was written less what the ring still holds
    // (the hardware pointer as a running count), or kLost. Clock thread.
    std::int64_t PlayedFrames();
    // Capture: reads up to `frames` interleaved frames that are waiting; returns the frames read,
    // or kLost. Sets `overrun` when the ring had overflowed and capture was restarted. Clock thread.
    long Read(std::int16_t* samples, std::uint32_t frames, bool& overrun);
    // Capture: frames captured since Open (read plus waiting), or kLost. Clock thread.
    std::int64_t CapturedFrames();

    // Opens `name` for playback and closes it again: whether the PCM exists and can be had now.
    static bool CanOpen(const std::string& name, Stream stream = Stream::kPlayback);
    // Keeps ALSA's own diagnostics off stderr (the program reports failures as numbers). Process
    // wide; idempotent.
    static void SilenceLibraryMessages();

private:
    // Makes the PCM usable after error `error`: 1 when it can be written again (underrun set for
    // an underrun or a suspend), 0 when it should simply be tried again at the next tick, kLost.
    long Recover(long error, bool& underrun);

    snd_pcm_t* pcm_ = nullptr;
    std::uint32_t channels_ = 0;
    std::uint32_t rate_ = 0;
    std::uint64_t ringFrames_ = 0;
    std::uint64_t written_ = 0;  // frames written (playback) or read (capture) since Open
    Stream stream_ = Stream::kPlayback;
};

}  // namespace tavu
