// OutputRoute: where one of the Engine's two outputs goes, packed in 32 bits as settings and
// messages carry it: bits 0-15 the device index as a signed 16-bit number (0, the current device,
// or -1 for "No Connection"), bits 16-23 the first channel counted from 1, bits 24-31 the channel
// count (1 mono, 2 stereo).
//
// Plain values; any thread.
#pragma once

#include <cstdint>
#include <optional>

#include "core/Message.h"

namespace tavu {

struct OutputRoute {
    std::int16_t device = -1;
    std::uint8_t firstChannel = 0;
    std::uint8_t channelCount = 0;

    static constexpr OutputRoute NoConnection() { return {}; }
    static constexpr OutputRoute Make(int device, int first, int count) {
        return {static_cast<std::int16_t>(device), static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(count)};
    }

    bool IsConnected() const { return device != -1; }
    std::uint32_t Pack() const {
        return static_cast<std::uint16_t>(device) | std::uint32_t{firstChannel} << 16 | std::uint32_t{channelCount} << 24;
    }
    static OutputRoute Unpack(std::uint32_t packed) {
        return {static_cast<std::int16_t>(static_cast<std::uint16_t>(packed & 0xFFFF)),
                static_cast<std::uint8_t>((packed >> 16) & 0xFF), static_cast<std::uint8_t>(packed >> 24)};
    }
    Word ToWord() const { return static_cast<Word>(Pack()); }
    // A route taken from a message: the word must be -1 or hold a 32-bit route that names "No
    // Connection" (any channels; it is normalised) or device 0 with a first channel of 1-32 and a count of 1
    // or 2. Anything else is refused.
    static std::optional<OutputRoute> FromWord(Word word);

    friend bool operator==(const OutputRoute&, const OutputRoute&) = default;
};

// Two routes collide when they name the same connected device and share their first channel, or
// one is a stereo pair that starts one channel before the other. Setting a route clears every
// route it collides with.
bool RoutesCollide(const OutputRoute& existing, const OutputRoute& incoming);

}  // namespace tavu
