// AlsaCardList: the sound cards the DirectSound-style families list, one device per card.
//
// A card is either a card of the kernel (its ALSA id and name from its control interface, in card
// number order) or a card of the ALSA configuration: a PCM that the configuration shows with a
// description hint and that has a control definition of the same name (`ctl.<name>`), as a card's
// driver provides both. The second kind lets a virtual or remote card, or a test's stand-in, be
// listed like hardware; its PCM name is its id and its description's first line its name. ALSA's
// bridges to other sound systems (pulse, pipewire, jack, oss) are not cards: they are reached
// through the default device.
//
// The PCM to open for a card follows from its id (CardPlaybackPcm, CardCapturePcm), so a stored
// id opens the same card again without a listing. Listing opens nothing.
//
// Threads: the controlling thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavu {

struct AlsaCard {
    std::string id;    // the kernel card's ALSA id, or the configured PCM's name
    std::string name;  // the card's name, one line
    bool playback = true;
    bool capture = true;
};

std::vector<AlsaCard> ListAlsaCards();

// The PCM that plays `channels` channels (2, 4 or 6: front, front + rear, front + rear + centre
// and LFE) on the card `id`; "default" for an empty id (the primary device).
std::string CardPlaybackPcm(const std::string& id, std::uint32_t channels);
// The PCM that records from the card `id`; "default" for an empty id.
std::string CardCapturePcm(const std::string& id);

}  // namespace tavu
