/*
 * Escapes arbitrary bytes into a single printable line by decoding each valid UTF-8 sequence,
 * turning control characters and invalid bytes into backslash sequences, and copying everything
 * else unchanged.
 */
#include "core/LineText.h"

#include <cstdint>

namespace tavu {
namespace {

const char kHexDigits[] = "0123456789abcdef";

void AppendHexByte(std::string& out, const char* prefix, unsigned value) {
    out += prefix;
    // The high nibble is written first, so 0x1B becomes "1b".
    out += kHexDigits[(value >> 4) & 0xF];
    out += kHexDigits[value & 0xF];
}

// Length of the valid UTF-8 sequence starting at text[i] (1-4), or 0 when it is not valid
// (bad lead byte, missing continuation, overlong form, surrogate or beyond U+10FFFF).
std::size_t ValidSequenceLength(std::string_view text, std::size_t i, std::uint32_t& codePoint) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned lead = byte(0);
    std::size_t length;
    std::uint32_t min;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, min = 0x80, codePoint = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, min = 0x800, codePoint = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, min = 0x10000, codePoint = lead & 0x07;
    } else {
        return 0;
    }
    // A lead byte that promises more bytes than remain is invalid, so a truncated sequence at the
    // end is escaped byte by byte.
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80) return 0;
        codePoint = (codePoint << 6) | (byte(k) & 0x3F);
    }
    // An overlong form such as C0 80 decodes to 0, which is below min 0x80, so it is rejected.
    if (codePoint < min || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

std::string EscapeLineText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::uint32_t codePoint = 0;
        const std::size_t length = ValidSequenceLength(text, i, codePoint);
        // Only the offending byte is escaped, and scanning resumes at the next byte, so valid
        // characters after it are still kept.
        if (length == 0) {
            AppendHexByte(out, "\\x", static_cast<unsigned char>(text[i]));
            ++i;
            continue;
        }
        if (codePoint == '\\') {
            out += "\\\\";
        } else if (codePoint == '\n') {
            out += "\\n";
        } else if (codePoint == '\r') {
            out += "\\r";
        } else if (codePoint == '\t') {
            out += "\\t";
        } else if (codePoint < 0x20 || codePoint == 0x7F) {
            // These code points fit in one byte, so two hex digits are exact.
            AppendHexByte(out, "\\x", codePoint);
        } else if (codePoint >= 0x80 && codePoint <= 0x9F) {
            AppendHexByte(out, "\\u00", codePoint);
        } else {
            // This copies the original bytes rather than a re-encoding of the code point.
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return out;
}

}  // namespace tavu
