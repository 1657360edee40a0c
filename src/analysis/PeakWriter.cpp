/*
 * Writes one peak byte per analysis window while blocks of samples arrive. Open resets all window
 * state and creates the file. AddBlock accumulates each window and, through CloseWindow, emits a
 * byte when the fraction counter passes 1. Finish flushes the window in progress and closes the
 * file. finished_ stops later blocks after the track's end or after a failed write.
 */
#include "analysis/PeakWriter.h"

#include <cmath>

namespace tavu {

bool PeakWriter::Open(const std::string& path) {
    Close();
    file_ = std::fopen(path.c_str(), "wb");
    level_ = 0.0;
    fraction_ = 0.0;
    samplesInWindow_ = 0;
    negative_ = false;
    firstWindow_ = true;
    finished_ = false;
    failed_ = false;
    written_ = 0;
    return file_ != nullptr;
}

void PeakWriter::Close() {
    if (file_ == nullptr) return;
    // A failed fclose can reveal buffered bytes that were never written, so it marks the file as
    // failed.
    if (std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
}

void PeakWriter::CloseWindow() {
    // With level_ 0 this gives 127, and with level_ 220.5 it gives 254. A negative window stores
    // -v as its low 8 bits, so -127 is stored as 129.
    const int v = int(std::trunc(level_ / 220.5 * 127.0 + 127.0));
    const auto byte = static_cast<unsigned char>(negative_ ? -v : v);
    // The stream's error flag also catches a buffered write that failed earlier.
    if (std::fputc(byte, file_) == EOF || std::ferror(file_)) {
        failed_ = true;
        finished_ = true;
        return;
    }
    ++written_;
}

void PeakWriter::Finish() {
    // The window in progress is written only if AddBlock has not already ended the track, which
    // avoids writing the last window twice.
    if (file_ != nullptr && !finished_ && samplesInWindow_ > 0) CloseWindow();
    finished_ = true;
    Close();
}

void PeakWriter::AddBlock(const double* samples, int count, std::int64_t position, std::int64_t length) {
    if (file_ == nullptr || finished_) return;
    for (int i = 0; i < count; ++i) {
        // The end check runs only on block offsets 0, 100, 200 and so on. Samples past the end but
        // before the next check still add to the window.
        if (i % 100 == 0 && position + i >= length) {
            // The end of the track: the window in progress describes its last samples.
            if (samplesInWindow_ > 0) CloseWindow();
            finished_ = true;
            return;
        }
        const double x = samples[i];
        // The window closes before the sample that pushes the counter past 1 is added. 221 samples
        // reach 1.0023, and the leftover 0.0023 makes the next window 220 samples long.
        if (fraction_ >= 1.0) {
            CloseWindow();
            if (finished_) return;
            fraction_ -= 1.0;
            level_ = 0.0;
            samplesInWindow_ = 0;
            negative_ = false;
            firstWindow_ = false;
        }
        // The sign is taken from the window's second sample. The first window never sets it, so it
        // stays positive.
        if (samplesInWindow_ == 1 && !firstWindow_) negative_ = x < 0.0;
        level_ += 1.35 * std::fabs(x);
        fraction_ += 1.0 / 220.5;
        ++samplesInWindow_;
    }
}

}  // namespace tavu
