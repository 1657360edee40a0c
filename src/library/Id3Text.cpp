/*
 * Turns the bytes of an ID3v2 text frame into UTF-8. DecodeId3TextFrame reads the encoding byte
 * and hands the rest to a Latin-1, UTF-16 or UTF-8 reader. HasReadableText then judges whether a
 * decoded text holds anything worth keeping.
 */
#include "library/Id3Text.h"

#include "core/Utf8.h"
#include "library/Utf8Text.h"

namespace tavu::library {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kByteOrderMark = 0xFEFF;

std::string DecodeLatin1(const std::uint8_t* data, std::size_t size) {
    std::string out;
    // Each byte is taken as the code point of the same value, so bytes from 0x80 up become two
    // UTF-8 bytes; the first NUL ends the text.
    for (std::size_t i = 0; i < size && data[i] != 0; ++i) AppendUtf8(out, data[i]);
    return out;
}

// Without a byte order mark the zero bytes tell the order of mostly Latin text: a zero high byte
// comes first in big-endian units and second in little-endian ones.
bool LooksLittleEndian(const std::uint8_t* data, std::size_t units) {
    std::size_t zeroFirst = 0, zeroSecond = 0;
    for (std::size_t i = 0; i < units; ++i) {
        const std::uint8_t first = data[2 * i], second = data[2 * i + 1];
        if (first == 0 && second == 0) break;  // the terminator
        zeroFirst += first == 0 ? 1 : 0;
        zeroSecond += second == 0 ? 1 : 0;
    }
    // A tie, including text with no zero bytes, counts as big-endian.
    return zeroSecond > zeroFirst;
}

std::string DecodeUtf16(const std::uint8_t* data, std::size_t size, bool bigEndianByDefault) {
    // An odd trailing byte is left out of units and handled after the loop.
    std::size_t units = size / 2;
    bool littleEndian;
    if (units > 0 && data[0] == 0xFF && data[1] == 0xFE) {
        littleEndian = true;
        data += 2;
        --units;
    } else if (units > 0 && data[0] == 0xFE && data[1] == 0xFF) {
        littleEndian = false;
        data += 2;
        --units;
    } else {
        // Encoding 2 never guesses; encoding 1 guesses only when there is no mark.
        littleEndian = !bigEndianByDefault && LooksLittleEndian(data, units);
    }
    const auto unit = [&](std::size_t i) -> char16_t {
        const std::uint8_t a = data[2 * i], b = data[2 * i + 1];
        return static_cast<char16_t>(littleEndian ? (b << 8) | a : (a << 8) | b);
    };

    std::string out;
    std::size_t i = 0;
    for (; i < units; ++i) {
        const char16_t u = unit(i);
        if (u == 0) return out;
        // A high surrogate followed by a low one forms one character; for example, D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            AppendUtf8(out, kReplacement);  // half of a pair without its other half
        } else if (!(i == 0 && u == kByteOrderMark)) {  // a second mark, as some writers add
            AppendUtf8(out, u);
        }
    }
    // Not reached when a terminator ended the loop.
    if (size % 2 != 0 && data[2 * units] != 0) AppendUtf8(out, kReplacement);  // a cut-off unit
    return out;
}

}  // namespace

std::string DecodeId3TextFrame(const std::uint8_t* body, std::size_t size) {
    if (!body || size == 0) return {};
    const std::uint8_t* text = body + 1;
    // size is at least 1 here, so length cannot wrap.
    const std::size_t length = size - 1;
    switch (body[0]) {
        case 1: return DecodeUtf16(text, length, /*bigEndianByDefault=*/false);
        case 2: return DecodeUtf16(text, length, /*bigEndianByDefault=*/true);
        case 3: return SanitizeUtf8(std::string_view(reinterpret_cast<const char*>(text), length));
        default: return DecodeLatin1(text, length);
    }
}

bool HasReadableText(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        if (lead < 0x80) {
            if (lead > 0x20 && lead != 0x7F) return true;
            ++i;
            continue;
        }
        // Relies on text being valid UTF-8, because the lead byte alone gives the character's
        // length.
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        const std::string_view character = text.substr(i, length);
        const bool replacement = character == "\xEF\xBF\xBD";
        const bool c1Control = lead == 0xC2 && character.size() == 2 && static_cast<std::uint8_t>(character[1]) < 0xA0;
        const bool noBreakSpace = character == "\xC2\xA0";
        if (!replacement && !c1Control && !noBreakSpace) return true;
        i += length;
    }
    return false;
}

}  // namespace tavu::library
