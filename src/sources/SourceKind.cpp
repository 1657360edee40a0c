/*
 * Maps a path's extension to a decoder family and a display name by a case-insensitive search of
 * constant per-family tables. FindFormat does the one search that both KindFromPath and
 * FormatDisplayName use, so the two always agree on the family a path belongs to.
 */
#include "sources/SourceKind.h"

#include <cctype>

#include "sources/WmaSource.h"

namespace tavu {

namespace {

constexpr FormatEntry kPcmFormats[] = {
    {"wav", "Wave audio file (*.wav)"},
    {"wave", "Wave audio file (*.wave)"},
    {"aif", "Apple audio file (*.aif)"},
    {"aiff", "Apple audio file (*.aiff)"},
};
constexpr FormatEntry kMpegFormats[] = {
    {"mp3", "Mpeg Layer3,Mp3 Pro (*.mp3)"},
    {"ots", "ROR Edivoda Mp3 (*.ots)"},
};
constexpr FormatEntry kCdFormats[] = {
    {"cda", "CD Audio (*.cda)"},
};
constexpr FormatEntry kFlacFormats[] = {
    {"flac", "Flac audio file (*.flac)"},
};
constexpr FormatEntry kWmaFormats[] = {
    {"wma", "Windows Media Audio (*.wma)"},
    {"wmv", "Windows Media Audio (*.wmv)"},
    {"asf", "Windows Media Audio (*.asf)"},
};

// Searched in this order and the first match wins; FormatFamilies hands out this same array.
constexpr FormatFamily kFamilies[] = {
    {SourceKind::PcmFile, kPcmFormats},
    {SourceKind::Mpeg, kMpegFormats},
    {SourceKind::CdAudio, kCdFormats},
    {SourceKind::Flac, kFlacFormats},
    {SourceKind::Wma, kWmaFormats},
};

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Each char is widened through unsigned char first because std::tolower is undefined for
        // negative values other than EOF.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

struct Match {
    SourceKind kind = SourceKind::None;
    const FormatEntry* entry = nullptr;
};

// For "/music/Set.MP3" the extension "MP3" equals "mp3" ignoring case, giving Mpeg and that entry;
// an unlisted or empty extension gives None and a null entry.
Match FindFormat(const char* path) {
    if (path == nullptr) return {};
    const std::string_view extension = ExtensionOf(path);
    if (extension.empty()) return {};
    for (const FormatFamily& family : kFamilies) {
        // While the plug-in is unusable a .wma path matches nothing and yields None.
        if (family.kind == SourceKind::Wma && !WmaPluginUsable()) continue;
        for (const FormatEntry& entry : family.entries)
            if (EqualsIgnoringCase(extension, entry.extension)) return {family.kind, &entry};
    }
    return {};
}

}  // namespace

std::span<const FormatFamily> FormatFamilies() { return kFamilies; }

std::string_view ExtensionOf(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // Only the file name after the last '/' is searched, so a dot in a folder never counts:
    // "/a.b/file" gives "", and "song." gives an empty extension too.
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos) return {};
    return name.substr(dot + 1);
}

SourceKind KindFromPath(const char* path) { return FindFormat(path).kind; }

const char* FormatDisplayName(const char* path) {
    const Match match = FindFormat(path);
    return match.entry ? match.entry->displayName : "";
}

}  // namespace tavu
