// SlaveResampler: changes the speed at which a slave driver's blocks play, so that a device whose
// clock runs a little fast or slow stays in step with its master. Where a device could play its
// buffer at a changed frequency, this converts the rendered audio instead: at a playback frequency
// f the output holds sampleRate / f device frames per rendered frame.
//
// The conversion is libsamplerate's (a sinc converter) with a variable ratio: the filter state
// carries over from call to call, and a new ratio is reached by a linear glide across the next
// call's output, so a change neither clicks nor jumps.
//
// Threads: Configure on the controlling thread (it allocates); Convert on the clock thread, where
// it allocates nothing. Owned by its driver.
#pragma once

#include <cstdint>

typedef struct SRC_STATE_tag SRC_STATE;

namespace tavu {

class SlaveResampler {
public:
    SlaveResampler() = default;
    ~SlaveResampler();
    SlaveResampler(const SlaveResampler&) = delete;
    SlaveResampler& operator=(const SlaveResampler&) = delete;

    // Prepares for interleaved float frames of `channels` channels; false when the converter
    // cannot be made. Starts at ratio 1.
    bool Configure(std::uint32_t channels);
    void Release();

    // Sets the playback frequency (Hz) for the nominal `sampleRate`; applied from the next Convert.
    void SetFrequency(double frequency, double sampleRate);
    double Ratio() const { return ratio_; }

    // Converts up to `inputFrames` frames from `input` into at most `outputCapacity` frames at
    // `output`. Returns false on a converter error; `used` and `generated` tell how far it got.
    bool Convert(const float* input, long inputFrames, float* output, long outputCapacity, long& used, long& generated);

private:
    SRC_STATE* state_ = nullptr;
    double ratio_ = 1.0;
};

}  // namespace tavu
