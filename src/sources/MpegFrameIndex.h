// MpegFrameIndex: the list of an MPEG stream's audio frames in order, built by scanning the file
// from the first frame, so that frame n (and with it sample n x samplesPerFrame) can be found at
// once. Every entry is either a frame (its byte offset and length) or a gap: one frame's worth of
// a damaged stretch, decoded as silence, so that later frames keep their place in time.
//
// The scan checks each header (same version, layer, rate and channels as the stream), and where a
// header is bad it resynchronises: it looks for a header that is followed by another one, up to
// kResyncSearchBytes ahead, and the audio ends where none is found.
//
// Threads: one at a time (the MPEG source's reader). Owned by the MpegSource; it keeps the index
// in memory (8 bytes per frame) so the decoder never reads an index file that the scan has not
// flushed yet.
#pragma once

#include <cstdint>
#include <vector>

#include "sources/MpegFileReader.h"
#include "sources/MpegFrameHeader.h"

namespace tavu {

class MpegFrameIndex {
public:
    // How far a resynchronisation looks for the next frame before deciding the audio has ended.
    static constexpr std::int64_t kResyncSearchBytes = 100000;
    // A damaged stretch shorter than this many frames is filled with silent frames; a longer one
    // is skipped without filling (it is not taken for lost audio).
    static constexpr std::int64_t kMaxGapFrames = 8;
    // Resynchronisations one Step may do before it yields (it reports more work to do).
    static constexpr int kMaxResyncsPerStep = 100;

    struct Entry {
        std::int64_t offset = 0;
        int length = 0;  // 0 for a gap
    };

    // Starts a scan at `firstFrame` (whose header is `stream`) that ends at `audioEnd` (the byte
    // after the last audio byte). `reader` must outlive the scan.
    void Start(MpegFileReader* reader, std::int64_t firstFrame, std::int64_t audioEnd, const MpegFrameHeader& stream);
    void Clear();

    // Scans up to `maxFrames` more frames. Returns true while the scan has more to do.
    bool Step(int maxFrames);
    // Scans until entry `frame` exists or the scan is done; true when it exists.
    bool Ensure(std::int64_t frame);

    bool Done() const { return done_; }
    // Entries found so far (frames and gaps).
    std::int64_t Count() const { return static_cast<std::int64_t>(entries_.size()); }
    // Entry `frame`, which must be below Count().
    Entry At(std::int64_t frame) const;
    // Bytes from the first frame up to where the scan has got.
    std::int64_t ScannedBytes() const { return scanOffset_ - firstFrame_; }

    // True when the scan ended inside a frame at the end of the file: the file may still be
    // being written. Resume scans on if it has grown since.
    bool EndedInsideFrame() const { return endedInsideFrame_; }
    bool ResumeIfGrown();

    // Finds a frame of `stream` (or of any stream when `stream` is null) at or after `from` and
    // before `to` whose header is followed by another one (or that ends the audio exactly).
    // Returns its offset and header, or -1.
    static std::int64_t FindFrame(MpegFileReader& reader, std::int64_t from, std::int64_t to, std::int64_t audioEnd,
                                  const MpegFrameHeader* stream, MpegFrameHeader* found);

private:
    void Append(std::int64_t offset, int length);
    void Finish(bool insideFrame);

    MpegFileReader* reader_ = nullptr;
    MpegFrameHeader stream_{};
    std::vector<std::uint64_t> entries_;  // offset << 16 | length
    std::int64_t firstFrame_ = 0;
    std::int64_t scanOffset_ = 0;
    std::int64_t audioEnd_ = 0;
    bool done_ = true;
    bool endedInsideFrame_ = false;
    std::int64_t lastFrameOffset_ = -1;  // of the last real frame
    std::int64_t fileSizeAtEnd_ = 0;     // file size when the scan ended
};

}  // namespace tavu
