#include "devices/AlsaDeviceList.h"

#include <alsa/asoundlib.h>

#include <cstdlib>
#include <memory>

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
            if (!line.empty() && p[1] != '\0') line += ", ";
        } else if (*p != '\r') {
            line += *p;
        }
    }
    return line;
}

}  // namespace

std::vector<AlsaPcmDevice> ListAlsaPlaybackDevices() {
    AlsaPcm::SilenceLibraryMessages();
    std::vector<AlsaPcmDevice> devices;
    void** hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) < 0 || hints == nullptr) return devices;
    for (void** hint = hints; *hint != nullptr; ++hint) {
        const HintText name = Hint(*hint, "NAME");
        if (!name || name.get()[0] == '\0') continue;
        // No IOID means the PCM both plays and captures.
        const HintText direction = Hint(*hint, "IOID");
        if (direction && std::string(direction.get()) != "Output") continue;
        const HintText description = Hint(*hint, "DESC");
        std::string text = description ? OneLine(description.get()) : std::string();
        if (text.empty()) text = name.get();
        devices.push_back({name.get(), std::move(text)});
    }
    snd_device_name_free_hint(hints);
    return devices;
}

}  // namespace tavu
