// EnumerateChannels: the channel groups a device of `channelCount` channels offers, as the
// preferences list them: first the stereo pairs "Stereo 1-2", "Stereo 3-4", ... (every odd first
// channel below channelCount), then every channel alone, "Mono 1", "Mono 2", ...
//
// Pure; any thread.
#pragma once

#include <functional>
#include <string>

namespace tavu {

// Receives (name, first channel counted from 1, channel count); returns nonzero to agree.
using ChannelCallback = std::function<int(const std::string& name, int firstChannel, int channelCount)>;

// Returns the logical AND of every callback result (1 when there are no channels).
int EnumerateChannels(int channelCount, const ChannelCallback& callback);

}  // namespace tavu
