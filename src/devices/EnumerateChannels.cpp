/*
 * Offers each stereo pair, then each mono channel, and never stops early: a refusal only clears
 * the result.
 */
#include "devices/EnumerateChannels.h"

namespace tavu {

int EnumerateChannels(int channelCount, const ChannelCallback& callback) {
    int result = 1;
    // An odd last channel gets no pair: 3 channels give Stereo 1-2, then Mono 1, 2 and 3.
    for (int first = 1; first < channelCount; first += 2) {
        const std::string name = "Stereo " + std::to_string(first) + "-" + std::to_string(first + 1);
        result &= callback(name, first, 2) != 0 ? 1 : 0;
    }
    for (int channel = 1; channel <= channelCount; ++channel) {
        result &= callback("Mono " + std::to_string(channel), channel, 1) != 0 ? 1 : 0;
    }
    return result;
}

}  // namespace tavu
