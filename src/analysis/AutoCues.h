// AutoCues: the automatic cue points of a new track. The start cue is where the music first rises
// above 0.4 % of full scale in the first 30 seconds, moved 50 ms and one block earlier; the end
// cue is where it last stands above 5 % in the final 15 seconds, found by reading those seconds
// backwards from a temporary copy. The list stored with the track is, in order: kind 2 at 0,
// kind 2 at the start, kind 1 at the end, kind 1 at the length, kind 1 at the length.
//
// The end never lies past the track's length (a track loud to its last frame ends at its length:
// a cue beyond the end would never be reached by the deck's end marks) nor before the start.
//
// Threads: the analysing thread. Ownership: none; the source is the caller's.
#pragma once

#include <cstdint>
#include <vector>

#include "library/CueList.h"
#include "sources/AudioSource.h"

namespace tavu {

struct AutoCuePositions {
    std::int64_t length = 0;
    std::int64_t start = -1;  // -1 for a track of length 0
    std::int64_t end = -1;
};

// Frames read per step, and the prefix of the temporary copy of the track's end.
inline constexpr int kAutoCueBlockFrames = 1000;
inline constexpr const char* kAutoCueTempPrefix = "vxlAutoCue";

// Runs the detection on an open source (read from its start and from near its end; the position
// is left wherever the reads end).
AutoCuePositions DetectAutoCues(AudioSource& source);
// The five cues stored for a track.
std::vector<library::CuePoint> AutomaticCueList(const AutoCuePositions& positions);

}  // namespace tavu
