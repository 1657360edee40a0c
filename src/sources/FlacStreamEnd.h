// FlacStreamEnd: where the audio of a FLAC file really ends, found from the file's last complete
// frame rather than from what STREAMINFO states. A damaged or hostile STREAMINFO may claim far
// more samples than the file holds (and a cut file holds fewer than its encoder wrote); the
// source must not promise audio that is not there.
//
// The tail of the file is searched backwards for a frame header (sync code, fields that agree
// with the stream, CRC-8) followed by a whole frame (its CRC-16 matches). Two checksums and the
// field checks make a false find practically impossible, so a sound file keeps every sample, also
// when padding or a foreign tag follows its last frame.
//
// Pure functions over a file descriptor (read with pread, so no file position changes); any
// thread.
#pragma once

#include <cstdint>
#include <optional>

namespace tavu {

// What the search needs of STREAMINFO.
struct FlacStreamShape {
    int channels = 0;
    int bitsPerSample = 0;
    std::uint32_t maxBlockSize = 0;  // samples; the nominal size of fixed-blocksize streams
    std::uint32_t maxFrameSize = 0;  // bytes; 0 when the encoder did not know
};

// The sample number just past the last complete frame in the file open on `fd` (of `fileSize`
// bytes, audio starting at or after `audioStart`), or nothing when no complete frame is found in
// the part of the tail a frame can occupy.
std::optional<std::int64_t> FindFlacStreamEnd(int fd, std::int64_t fileSize, std::int64_t audioStart,
                                              const FlacStreamShape& shape);

// The most samples a file of `audioBytes` bytes of frames can hold: every frame at its smallest
// (header, one constant subframe per channel, footer) and as long as a block may be.
std::int64_t FlacSamplesBound(std::int64_t audioBytes, const FlacStreamShape& shape);

}  // namespace tavu
