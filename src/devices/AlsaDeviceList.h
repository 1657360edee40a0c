// AlsaDeviceList: the playback PCMs ALSA's configuration offers (what snd_device_name_hint lists),
// as (PCM name, description) pairs in ALSA's own order. Entries that can only capture are left
// out; entries without a description get their PCM name as description. A description of several
// lines (ALSA puts the card on the first line and the kind of output on the next) is joined into
// one line with ", ".
//
// The list comes from the configuration only: nothing is opened, so listing never waits for a
// sound server or wakes a device. Threads: the controlling thread.
#pragma once

#include <string>
#include <vector>

namespace tavu {

struct AlsaPcmDevice {
    std::string name;         // what snd_pcm_open takes
    std::string description;  // one line
};

std::vector<AlsaPcmDevice> ListAlsaPlaybackDevices();

}  // namespace tavu
