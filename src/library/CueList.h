// CueList: the cue points of one track, as stored in the Cues column of the track tables.
//
// The Cues blob is little-endian: a signed 32-bit count followed by count entries of 24 bytes
// (kind int32, 4 bytes written 0 and ignored, position int64, second position int64; positions in
// frames). A blob read from the file is untrusted: a blob shorter than its count, a negative count,
// or a count above the entries really there makes the whole blob unusable; it is reported with its
// reason and read as no cues at all (a half-trusted list could hand the deck a wrong end cue).
//
// Owned by its track record; decks take a reference (GetCueList) and keep the list they got even
// when the record later replaces it. Not locked: the record replaces its list instead of changing
// one that others hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/RefObject.h"

namespace tavu::library {

struct CuePoint {
    std::int32_t kind = 1;  // a new cue has kind 1; automatic start and end cues use 2 and 1
    std::int64_t position = 0;
    std::int64_t secondPosition = 0;

    bool operator==(const CuePoint&) const = default;
};

class CueList : public RefObject {
public:
    static constexpr std::size_t kEntryBytes = 24;
    static constexpr std::size_t kCountBytes = 4;

    std::vector<CuePoint>& Points() { return points_; }
    const std::vector<CuePoint>& Points() const { return points_; }

    // The Cues blob: count and entries.
    std::vector<std::uint8_t> Serialize() const;
    // Why a Cues blob cannot be used, or "" when it can. No data at all (a NULL column) is usable:
    // it holds no cues.
    static std::string Check(const void* data, std::size_t bytes);
    // Replaces the points by those of a Cues blob. A blob that fails Check gives an empty list,
    // false, and the reason in *error.
    bool Deserialize(const void* data, std::size_t bytes, std::string* error = nullptr);

private:
    ~CueList() override = default;
    std::vector<CuePoint> points_;
};

}  // namespace tavu::library
