#include "devices/DeviceSpec.h"

#include <limits>

namespace tavu {

namespace {

constexpr std::string_view kTypeMarker = "[dev]:";
constexpr std::string_view kIdMarker = "[id]:";

// Reads an optionally signed decimal number at the start of `text`; 0 when none is there. A number
// too large for the type saturates, which later names no known family.
long long LeadingInteger(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        if (value > (std::numeric_limits<long long>::max() - digit) / 10) {
            return negative ? std::numeric_limits<long long>::min() : std::numeric_limits<long long>::max();
        }
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

// The text after `marker` up to the next ';' (or the end), or nothing when the marker is absent.
std::string_view FieldAfter(std::string_view spec, std::string_view marker) {
    const std::size_t start = spec.find(marker);
    if (start == std::string_view::npos) return {};
    const std::string_view rest = spec.substr(start + marker.size());
    return rest.substr(0, rest.find(';'));
}

}  // namespace

std::string MakeDeviceSpec(int type, std::string_view id) {
    std::string spec(kTypeMarker);
    spec += std::to_string(type);
    spec += ';';
    spec += kIdMarker;
    spec += id.substr(0, kDeviceIdMaxLength);
    spec += ';';
    return spec;
}

DeviceSpecParts ParseDeviceSpec(std::string_view spec) {
    DeviceSpecParts parts;
    if (spec.find(kTypeMarker) != std::string_view::npos) parts.type = LeadingInteger(FieldAfter(spec, kTypeMarker));
    parts.id = std::string(FieldAfter(spec, kIdMarker).substr(0, kDeviceIdMaxLength));
    return parts;
}

}  // namespace tavu
