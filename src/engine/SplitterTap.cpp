#include "engine/SplitterTap.h"

#include <algorithm>

#include "engine/Splitter.h"

namespace tavu {

SplitterTap::SplitterTap(Splitter& splitter) : splitter_(splitter) { input_ = &splitter; }

void SplitterTap::Configure(std::uint32_t frames, std::uint32_t channels, std::uint32_t sampleRate) {
    splitter_.Configure(frames, channels, sampleRate);
}

int SplitterTap::ReadDouble(double* buffer, std::uint32_t frames, std::uint32_t channels) {
    if (frames == 0 || channels == 0) return 0;
    if (!splitter_.HasBlockNewerThan(servedSerial_, frames)) {
        // Nobody read the splitter since our last block: pull it ourselves, with the channel count
        // its chain has been running at (ours when it has not run yet).
        const std::uint32_t pullChannels =
            splitter_.sharedChannels_ != 0 ? splitter_.sharedChannels_ : channels;
        splitter_.ReadForTap(frames, pullChannels);
    }
    servedSerial_ = splitter_.readSerial_;

    const std::uint32_t have = splitter_.sharedChannels_;
    const double* shared = splitter_.shared_.data();
    if (splitter_.sharedFrames_ != frames || have == 0) {
        FillSilence(buffer, std::uint64_t{frames} * channels);
    } else if (have == channels) {
        std::copy_n(shared, std::size_t{frames} * channels, buffer);
    } else if (have == 1) {
        for (std::uint32_t i = 0; i < frames; ++i) {
            std::fill_n(buffer + std::size_t{i} * channels, channels, shared[i]);
        }
    } else if (channels == 1) {
        for (std::uint32_t i = 0; i < frames; ++i) {
            buffer[i] = 0.5 * (shared[std::size_t{i} * have] + shared[std::size_t{i} * have + 1]);
        }
    } else {  // other layouts: each channel takes the matching one, or the last there is
        for (std::uint32_t i = 0; i < frames; ++i) {
            for (std::uint32_t ch = 0; ch < channels; ++ch) {
                buffer[std::size_t{i} * channels + ch] = shared[std::size_t{i} * have + std::min(ch, have - 1)];
            }
        }
    }
    return 0;
}

}  // namespace tavu
