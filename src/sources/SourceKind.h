// SourceKind and the format registry: which decoder family reads a path, chosen from the path's
// extension, and the display name of each extension (the texts file dialogs and tools show).
//
// Pure functions over constant tables; any thread may call them.
#pragma once

#include <span>
#include <string_view>

namespace tavu {

// The decoder families. The numbers are stored and passed around; keep them.
enum class SourceKind : int {
    None = 0,
    PcmFile = 1,
    Mpeg = 2,
    CdAudio = 3,
    Wma = 4,
    Flac = 5,
};

// One extension of a family: the extension without its dot in a fixed field of 6 characters and
// its display name in a fixed field of 50 (both NUL-padded).
struct FormatEntry {
    char extension[6];
    char displayName[50];
};

struct FormatFamily {
    SourceKind kind;
    std::span<const FormatEntry> entries;
};

// The families in the order KindFromPath searches them: PCM file, MPEG, CD audio, FLAC, WMA.
std::span<const FormatFamily> FormatFamilies();

// The extension of the path's file name without its dot ("" when it has none).
std::string_view ExtensionOf(std::string_view path);

// The family of the first table (in FormatFamilies order) that holds the path's extension,
// compared without regard to case; None when no table does or the path is null. The WMA table
// counts only while the WMA plug-in is usable.
SourceKind KindFromPath(const char* path);

// The display name of the path's extension in the family KindFromPath picks; "" when none.
const char* FormatDisplayName(const char* path);

}  // namespace tavu
