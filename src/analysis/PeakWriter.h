// PeakWriter: writes a track's peak data while the tempo analysis decodes it at 11025 Hz: one byte
// per window of 220.5 samples (windows of 221 and 220 samples in turn, as a fraction counter
// decides), 50 bytes per second. A byte holds the low 8 bits of trunc(a / 220.5 x 127 + 127),
// a being the window's sum of 1.35 |x|; when the window's second sample is negative the byte is
// the two's complement of that (the track's first window counts as positive). Silence gives 127,
// a full-scale square 298, stored as 42 (214 when negative).
//
// The writer stops at the track's end (checked every 100 samples, as the block's samples after
// the end are silence read past it) and then writes the window in progress. A failed write ends
// the file there: a gap would shift every later byte onto the wrong time.
//
// Threads: the analysis thread. Ownership: owns the file it writes (closed at Finish or
// destruction).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace tavu {

class PeakWriter {
public:
    PeakWriter() = default;
    ~PeakWriter() { Close(); }
    PeakWriter(const PeakWriter&) = delete;
    PeakWriter& operator=(const PeakWriter&) = delete;

    // Creates (truncates) the peak file; false when it cannot be created.
    bool Open(const std::string& path);
    // One block of mono samples read from converter position `position` (before the read), in a
    // track of `length` converter frames.
    void AddBlock(const double* samples, int count, std::int64_t position, std::int64_t length);
    // Writes the window in progress, when the decoding ended before the writer saw the track's
    // end (a track whose end falls on a block boundary), and closes the file.
    void Finish();
    void Close();
    std::int64_t BytesWritten() const { return written_; }
    bool Failed() const { return failed_; }

private:
    void CloseWindow();

    std::FILE* file_ = nullptr;
    double level_ = 0.0;
    double fraction_ = 0.0;
    int samplesInWindow_ = 0;
    bool negative_ = false;
    bool firstWindow_ = true;
    bool finished_ = false;  // the track's end was reached or a write failed
    bool failed_ = false;
    std::int64_t written_ = 0;
};

}  // namespace tavu
