// Stand-in until the sources layer is merged: no decoder, so no file's audio can be read yet.
#include "library/AudioProperties.h"

#include <algorithm>
#include <filesystem>

namespace tavu::library {

bool ReadAudioProperties(const std::string&, int, AudioProperties& out) {
    out = AudioProperties{};
    return false;
}

int SourceKindOfPath(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
    if (extension == ".wav" || extension == ".wave" || extension == ".aif" || extension == ".aiff") return 1;
    if (extension == ".mp3" || extension == ".ots") return 2;
    if (extension == ".cda") return 3;
    if (extension == ".flac") return 5;
    return 0;
}

}  // namespace tavu::library
