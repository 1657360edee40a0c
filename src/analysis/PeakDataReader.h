// PeakDataReader: what a stored PeakFile blob describes. The blob is one byte per window of 220.5
// analysis samples, 50 bytes a second; any byte value is meaningful, so the only damage a reader
// can see is an empty blob, which stands for no peak data.
//
// Threads: any; a pure function. Ownership: none.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavu {

struct PeakDataView {
    bool present = false;
    std::string error;  // why there is no usable peak data
    std::size_t bytes = 0;
    double seconds = 0.0;  // the length of audio the bytes cover
};

inline constexpr int kPeakBytesPerSecond = 50;

inline PeakDataView ReadPeakData(const std::vector<std::uint8_t>& blob) {
    PeakDataView view;
    view.bytes = blob.size();
    view.seconds = double(blob.size()) / kPeakBytesPerSecond;
    view.present = !blob.empty();
    if (!view.present) view.error = "no peak data";
    return view;
}

}  // namespace tavu
