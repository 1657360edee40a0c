// AlsaDeviceList: the playback PCMs ALSA's configuration offers (what snd_device_name_hint lists)
// that a person would pick as an output, as (PCM name, description) pairs in ALSA's own order.
// Entries without a description get their PCM name as description. A description of several lines
// (ALSA puts the card on the first line and the kind of output on the next) is joined into one
// line with ", ".
//
// ALSA's hints also name converter and plumbing plug-ins (rate converters, up- and downmixers,
// "null"), which take sound and pass it on to another PCM rather than play it; those are left out,
// as are entries that can only capture (IsPlaybackChoice). Any PCM name, listed or not, can still
// be opened by name.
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

// One entry of ALSA's device hints.
struct AlsaHint {
    std::string name;         // NAME
    std::string description;  // DESC as ALSA gives it (may span lines)
    std::string ioid;         // IOID: "Output", "Input", or empty for a PCM that does both
};

// Whether a hint names a place sound can go that a person would choose: the "default" PCM, a
// sound server's PCM (pulse, pipewire, jack), or a device of a sound card (its name carries a
// CARD= argument, e.g. "front:CARD=PCH,DEV=0" or "hdmi:CARD=HDMI,DEV=0"), and it can play.
bool IsPlaybackChoice(const AlsaHint& hint);

std::vector<AlsaPcmDevice> ListAlsaPlaybackDevices();

}  // namespace tavu
