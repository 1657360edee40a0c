/*
 * Builds the card list from two sources in turn. First come the kernel cards, walked by number
 * through their control interfaces. Then come the configured PCMs from ALSA's name hints that pass
 * the filters in AddConfiguredCards. CardPlaybackPcm and CardCapturePcm turn an id back into a PCM
 * name: an empty id gives "default", an id the kernel knows gets a CARD= device, and any other id
 * is used as the PCM name itself.
 */
#include "devices/AlsaCardList.h"

#include <alsa/asoundlib.h>

#include <cstdlib>
#include <memory>
#include <string_view>

#include "devices/AlsaPcm.h"

namespace tavu {

namespace {

using HintText = std::unique_ptr<char, decltype(&std::free)>;

// Wraps the malloc'd hint string so it is freed on every path; it is null when the hint lacks the
// field.
HintText Hint(const void* hint, const char* field) { return HintText(snd_device_name_get_hint(hint, field), &std::free); }

std::string FirstLine(const char* text) {
    std::string_view line(text);
    // When there is no newline, find returns npos and the whole text is kept.
    line = line.substr(0, line.find('\n'));
    return std::string(line);
}

constexpr std::string_view kOtherSoundSystems[] = {"pulse", "pipewire", "jack", "oss"};

bool IsKernelCard(const std::string& id) { return !id.empty() && snd_card_get_index(id.c_str()) >= 0; }

// Whether the kernel card has a PCM device for `stream`.
bool HasStream(snd_ctl_t* ctl, snd_pcm_stream_t stream) {
    snd_pcm_info_t* info = nullptr;
    snd_pcm_info_alloca(&info);
    int device = -1;
    // The device walk starts at -1 and ends when ALSA reports -1; the first device that answers
    // for the stream is enough.
    while (snd_ctl_pcm_next_device(ctl, &device) == 0 && device >= 0) {
        snd_pcm_info_set_device(info, static_cast<unsigned>(device));
        snd_pcm_info_set_subdevice(info, 0);
        snd_pcm_info_set_stream(info, stream);
        if (snd_ctl_pcm_info(ctl, info) == 0) return true;
    }
    return false;
}

void AddKernelCards(std::vector<AlsaCard>& cards) {
    snd_ctl_card_info_t* info = nullptr;
    // One info block is allocated on the stack and refilled for each card.
    snd_ctl_card_info_alloca(&info);
    int number = -1;
    while (snd_card_next(&number) == 0 && number >= 0) {
        const std::string control = "hw:" + std::to_string(number);
        snd_ctl_t* ctl = nullptr;
        // A card whose control cannot be opened is left out rather than failing the whole list.
        if (snd_ctl_open(&ctl, control.c_str(), 0) < 0) continue;
        if (snd_ctl_card_info(ctl, info) == 0) {
            AlsaCard card{snd_ctl_card_info_get_id(info), snd_ctl_card_info_get_name(info),
                          HasStream(ctl, SND_PCM_STREAM_PLAYBACK), HasStream(ctl, SND_PCM_STREAM_CAPTURE)};
            cards.push_back(std::move(card));
        }
        snd_ctl_close(ctl);
    }
}

bool HasControlDefinition(const std::string& name) {
    if (snd_config_update() < 0 || snd_config == nullptr) return false;
    snd_config_t* node = nullptr;
    return snd_config_search(snd_config, ("ctl." + name).c_str(), &node) == 0;
}

void AddConfiguredCards(std::vector<AlsaCard>& cards) {
    void** hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) < 0 || hints == nullptr) return;
    for (void** hint = hints; *hint != nullptr; ++hint) {
        const HintText name = Hint(*hint, "NAME");
        const HintText description = Hint(*hint, "DESC");
        if (!name || !description || *description.get() == '\0') continue;
        const std::string pcm = name.get();
        // Names with arguments (such as front:CARD=...) are devices of a card rather than cards,
        // and default and sysdefault are the primary device, so all of these are skipped.
        if (pcm.find(':') != std::string::npos || pcm == "default" || pcm == "sysdefault") continue;
        bool otherSystem = false;
        for (std::string_view system : kOtherSoundSystems) otherSystem = otherSystem || pcm == system;
        if (otherSystem || !HasControlDefinition(pcm)) continue;
        const HintText direction = Hint(*hint, "IOID");
        // An IOID of "Input" clears playback, "Output" clears capture, and a missing IOID keeps
        // both.
        const std::string ioid = direction ? direction.get() : "";
        cards.push_back({pcm, FirstLine(description.get()), ioid != "Input", ioid != "Output"});
    }
    snd_device_name_free_hint(hints);
}

}  // namespace

std::vector<AlsaCard> ListAlsaCards() {
    AlsaPcm::SilenceLibraryMessages();
    std::vector<AlsaCard> cards;
    AddKernelCards(cards);
    AddConfiguredCards(cards);
    return cards;
}

std::string CardPlaybackPcm(const std::string& id, std::uint32_t channels) {
    if (id.empty()) return "default";
    // A configured card's id is its PCM name, so it is opened as it stands.
    if (!IsKernelCard(id)) return id;
    // Stereo goes through the card's default PCM (shared with other programs where the card's
    // configuration mixes); more channels through the card's own speaker layouts, which place rear
    // and centre/LFE on the right outputs, with a plug layer that converts the 16-bit samples to
    // whatever the card takes.
    if (channels <= 2) return "default:CARD=" + id;
    // For example, id PCH with 6 or more channels gives plug:'surround51:CARD=PCH,DEV=0', while 3
    // to 5 channels use surround40. The quotes keep the inner comma inside plug's one argument.
    const char* layout = channels >= 6 ? "surround51" : "surround40";
    return std::string("plug:'") + layout + ":CARD=" + id + ",DEV=0'";
}

std::string CardCapturePcm(const std::string& id) {
    if (id.empty()) return "default";
    if (!IsKernelCard(id)) return id;
    return "default:CARD=" + id;
}

}  // namespace tavu
