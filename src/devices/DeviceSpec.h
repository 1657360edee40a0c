// DeviceSpec: the text that names one device, "[dev]:<family>;[id]:<device id>;". Enumeration builds
// it, the Engine keeps it as the current device, and opening a device parses it back.
//
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavu {

inline constexpr std::size_t kDeviceIdMaxLength = 128;
inline constexpr std::string_view kNoSoundDeviceSpec = "[dev]:0;[id]:No Sound;";

struct DeviceSpecParts {
    long long type = 0;  // as written; may name no known family
    std::string id;      // at most kDeviceIdMaxLength characters; empty when absent
};

std::string MakeDeviceSpec(int type, std::string_view id);

// Whether a DeviceSpec can carry `id` whole: not too long and without the ';' that would end it.
inline bool FitsDeviceSpec(std::string_view id) {
    return id.size() <= kDeviceIdMaxLength && id.find(';') == std::string_view::npos;
}

// The family is the integer after the first "[dev]:" (0 when the marker is missing or no number
// follows it); the id is the text after the first "[id]:" up to the next ';' or the end.
DeviceSpecParts ParseDeviceSpec(std::string_view spec);

}  // namespace tavu
