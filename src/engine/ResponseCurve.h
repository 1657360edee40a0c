// ResponseCurve: the table a deck sends for drawing its filter's response.
//
// Layout of the caller's buffer of `count` 32-bit words: word 0 holds `count`, then one entry per
// frequency, (f << 16) | (response + 2000), with f in Hz from 20 upwards and the response in 0.1 dB
// limited to -360 ... 360. Frequencies advance in steps of 50, 69, 139, 439, 799, 2099, 4399 and
// 11999 Hz, each divided by `resolution`, the step changing every `resolution` entries (the last
// step continues), until 20000 Hz. Filling stops at the buffer's end; words after the last entry
// are set to 0, which no entry can be.
//
// Any thread (it reads the equaliser through EqStage::ResponseAt). Allocates nothing.
#pragma once

#include <cstdint>

namespace tavu {

class EqStage;

class ResponseCurve {
public:
    // Returns the number of entries written. A resolution of 0 counts as 1.
    static std::uint32_t Fill(const EqStage& eq, std::uint32_t* buffer, std::uint32_t count,
                              std::uint32_t resolution);
};

}  // namespace tavu
