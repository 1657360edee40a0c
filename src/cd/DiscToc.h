// DiscToc: the table-of-contents text that identifies a disc in the catalogue (adsplaylists.Toc)
// and in lookups.
//
// The text is the track count, each track's start and the lead-out, as frame offsets that include
// the 150-frame lead-in, separated by single spaces: "3 150 20175 41025 63000". These are the
// numbers a CDDB query sends, so the disc id and the query follow from the text alone, and the
// catalogue can look a disc up again without the drive.
//
// Threads: any. Plain value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavu::cd {

inline constexpr int kLeadInSectors = 150;

struct DiscToc {
    std::vector<int> trackStarts;  // in sectors without the lead-in (LSN)
    int discLength = 0;            // the lead-out's sector (LSN)

    // "" when there are no tracks.
    std::string Format() const;
    // Null unless the text is a well-formed TOC (1 to 99 tracks, increasing starts before the
    // lead-out).
    static std::optional<DiscToc> Parse(std::string_view text);
    // The disc's CDDB id (the sum of the start seconds' digits, the length and the track count).
    std::uint32_t DiscId() const;
    // Whole seconds of the disc, lead-in included (what a CDDB query sends as the length).
    int LengthSeconds() const { return (discLength + kLeadInSectors) / 75; }
};

}  // namespace tavu::cd
