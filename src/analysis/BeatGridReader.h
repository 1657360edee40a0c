// BeatGridReader: reads a stored beat grid (the BeatGrid column, the beat file) back into its
// entries and header fields. The grid is a list of 8-byte items: listsize entries followed by the
// 256-byte text header, which therefore sits in the last 32 items.
//
// Everything read from the library is untrusted, so the reader checks before it looks: at least the
// 32 header items, a NUL inside the header, the fields found by name and parsed as C text (never the
// user's locale), a sample rate and tempo above 0, and listsize no larger than the entries really
// there. A grid that fails any check is reported with its reason and must be treated as absent.
//
// Threads: any; pure functions. Ownership: none.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavu {

struct BeatGridView {
    bool valid = false;
    std::string error;  // why the grid is unusable, when it is
    std::int64_t audioStart = 0;
    int syncLength = 0;  // frames in half a beat
    int sampleRate = 0;
    double bpm = 0.0;
    int listSize = 0;
    int triggered = 0;  // numtrig: beats placed on a detected onset
    std::vector<std::int64_t> entries;  // listSize entries as stored (bar starts negated)
    int barStarts = 0;                  // negated entries
};

// Reads a grid held as items (TrackRecord::GetBeatGrid).
BeatGridView ReadBeatGrid(const std::vector<std::int64_t>& items);

// Turns raw bytes (a beat file, a blob) into little-endian items. False with a reason when the
// length is not a whole number of items.
bool BeatGridItemsFromBytes(const std::string& bytes, std::vector<std::int64_t>* items, std::string* error);

}  // namespace tavu
