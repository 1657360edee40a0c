#include "library/Utf8Text.h"

#include <cstdint>

namespace tavu::library {

namespace {

// Length of the valid UTF-8 sequence that starts text[i], or 0 when none starts there.
std::size_t ValidSequenceLength(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
    const std::uint8_t lead = byte(i);
    if (lead < 0x80) return 1;
    std::size_t length;
    std::uint8_t low = 0x80, high = 0xBF;  // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    return length;
}

std::string_view UpToNul(std::string_view text) {
    const auto nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
}

}  // namespace

std::string SanitizeUtf8(std::string_view text) {
    text = UpToNul(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = ValidSequenceLength(text, i);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

std::string LimitUtf8(std::string_view text, std::size_t maxBytes) {
    text = UpToNul(text);
    if (text.size() <= maxBytes) return std::string(text);
    // Step back over continuation bytes to the start of the character that would be split; a
    // character has at most three of them, more mean the text is not UTF-8 there anyway.
    std::size_t end = maxBytes;
    while (end > 0 && maxBytes - end < 3 && (static_cast<std::uint8_t>(text[end]) & 0xC0) == 0x80) --end;
    if ((static_cast<std::uint8_t>(text[end]) & 0xC0) == 0x80) end = maxBytes;
    return std::string(text.substr(0, end));
}

}  // namespace tavu::library
