/*
 * Filters ALSA's PCM name hints down to playback choices and tidies their descriptions.
 * ListAlsaPlaybackDevices copies each hint's NAME, DESC and IOID into an AlsaHint, with any
 * missing field left empty. It keeps the hints that IsPlaybackChoice accepts and flattens each
 * description with OneLine, falling back to the PCM name.
 */
#include "devices/AlsaDeviceList.h"

#include <alsa/asoundlib.h>

#include <cstdlib>
#include <memory>
#include <string_view>

#include "devices/AlsaPcm.h"

namespace tavu {

namespace {

// A hint value ALSA allocated with malloc; null when the hint has no such field.
using HintText = std::unique_ptr<char, decltype(&std::free)>;

HintText Hint(const void* hint, const char* field) { return HintText(snd_device_name_get_hint(hint, field), &std::free); }

std::string OneLine(const char* text) {
    std::string line;
    for (const char* p = text; *p; ++p) {
        if (*p == '\n') {
            // A newline becomes ", " only between text; a leading or trailing newline adds
            // nothing, so "HDA Intel PCH\nFront output\n" gives "HDA Intel PCH, Front output".
            if (!line.empty() && p[1] != '\0') line += ", ";
        } else if (*p != '\r') {
            line += *p;
        }
    }
    return line;
}

// The PCMs of the sound servers ALSA's plug-ins reach.
constexpr std::string_view kSoundServerPcms[] = {"pulse", "pipewire", "jack"};

}  // namespace

bool IsPlaybackChoice(const AlsaHint& hint) {
    if (hint.name.empty() || hint.ioid == "Input") return false;
    if (hint.name == "default") return true;
    const std::string_view name = hint.name;
    const std::size_t colon = name.find(':');
    // With no colon, base is the whole name, so both "pulse" and "pulse:..." match a server.
    const std::string_view base = name.substr(0, colon);
    for (std::string_view server : kSoundServerPcms)
        if (base == server) return true;
    if (colon == std::string_view::npos) return false;
    // A card's device: CARD= begins the arguments or follows a comma among them.
    const std::string_view arguments = name.substr(colon + 1);
    // For example, "front:CARD=PCH,DEV=0" passes the first test and "hdmi:DEV=0,CARD=HDMI" the
    // second, while a bare name such as "null" has already returned false at the colon check.
    return arguments.rfind("CARD=", 0) == 0 || arguments.find(",CARD=") != std::string_view::npos;
}

std::vector<AlsaPcmDevice> ListAlsaPlaybackDevices() {
    AlsaPcm::SilenceLibraryMessages();
    std::vector<AlsaPcmDevice> devices;
    void** hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) < 0 || hints == nullptr) return devices;
    for (void** hint = hints; *hint != nullptr; ++hint) {
        const HintText name = Hint(*hint, "NAME");
        const HintText direction = Hint(*hint, "IOID");
        const HintText description = Hint(*hint, "DESC");
        AlsaHint entry{name ? name.get() : "", description ? description.get() : "", direction ? direction.get() : ""};
        if (!IsPlaybackChoice(entry)) continue;
        std::string text = OneLine(entry.description.c_str());
        // An empty or missing description shows the PCM name instead.
        if (text.empty()) text = entry.name;
        devices.push_back({std::move(entry.name), std::move(text)});
    }
    snd_device_name_free_hint(hints);
    return devices;
}

}  // namespace tavu
