/*
 * Converts UTF-8 text to the unit's one-byte characters and fits it to fixed-width fields.
 * NextCode decodes one code point and advances the index, UnitCharacter maps it to one printable
 * byte, and FitUnitText drives the two until the field is full, the text ends or a NUL is met,
 * then pads with spaces. FormatUnitNumber formats a number and passes it through FitUnitText.
 */
#include "controller/UnitText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace tavu::controller {
namespace {

// U+00C0 ... U+00FF and U+0100 ... U+017F without their accents.
constexpr std::string_view kLatin1Letters =
    "AAAAAAAC" "EEEEIIII" "DNOOOOOx" "OUUUUY?s" "aaaaaaac" "eeeeiiii" "dnooooo?" "ouuuuy?y";
constexpr std::string_view kLatinExtendedA =
    "AaAaAa" "CcCcCcCc" "DdDd" "EeEeEeEeEe" "GgGgGgGg" "HhHh" "IiIiIiIiIi" "Ii" "Jj" "Kkk" "LlLlLlLlLl"
    "NnNnNnnNn" "OoOoOo" "Oo" "RrRrRr" "SsSsSsSs" "TtTtTt" "UuUuUuUuUuUu" "Ww" "YyY" "ZzZzZz" "s";
// Each table holds one letter per code point of its block, which lets UnitCharacter index it by
// code minus the block start.
static_assert(kLatin1Letters.size() == 64 && kLatinExtendedA.size() == 128);

char UnitCharacter(std::uint32_t code) {
    if (code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0)) return ' ';
    if (code < 0x80) return static_cast<char>(code);
    if (code == 0xA0) return ' ';
    // For example, U+00C9 is index 9 of kLatin1Letters, 'E'. Code points U+00A1 ... U+00BF other
    // than U+00B7 fall through to '?'.
    if (code >= 0xC0 && code < 0x100) return kLatin1Letters[code - 0xC0];
    if (code >= 0x100 && code < 0x180) return kLatinExtendedA[code - 0x100];
    switch (code) {
    case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2014: case 0x2212: return '-';
    case 0x2018: case 0x2019: case 0x201A: case 0x2032: return '\'';
    case 0x201C: case 0x201D: case 0x201E: case 0x2033: return '"';
    case 0x2026: case 0x00B7: return '.';
    default: return '?';
    }
}

// The next character of text from index i (moved past it); an invalid byte is one '?'.
std::uint32_t NextCode(std::string_view text, std::size_t& i) {
    const auto lead = static_cast<std::uint8_t>(text[i++]);
    if (lead < 0x80) return lead;
    int more = 0;
    std::uint32_t code = 0;
    // Leads C2-DF, E0-EF and F0-F4 announce 1, 2 or 3 continuation bytes. Any other byte of 0x80
    // and above, stray continuations included, gives U+FFFD at once, which UnitCharacter shows as
    // '?'.
    if (lead >= 0xC2 && lead <= 0xDF) more = 1, code = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF) more = 2, code = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4) more = 3, code = lead & 0x07;
    else return 0xFFFD;
    const std::size_t start = i;
    for (int k = 0; k < more; ++k) {
        if (i >= text.size() || (static_cast<std::uint8_t>(text[i]) & 0xC0) != 0x80) {
            i = start;  // resume at the byte that broke the sequence
            return 0xFFFD;
        }
        code = (code << 6) | (static_cast<std::uint8_t>(text[i++]) & 0x3F);
    }
    // Two-byte overlongs cannot reach here because the lead starts at C2; three- and four-byte
    // ones are caught by the size of the result.
    const bool overlong = (more == 2 && code < 0x800) || (more == 3 && code < 0x10000);
    if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0xFFFD;
    return code;
}

}  // namespace

std::size_t FitUnitText(std::string_view utf8, char* out, std::size_t width) {
    std::size_t written = 0;
    std::size_t i = 0;
    while (written < width && i < utf8.size() && utf8[i] != '\0') out[written++] = UnitCharacter(NextCode(utf8, i));
    std::fill(out + written, out + width, ' ');
    return written;
}

std::string FitUnitText(std::string_view utf8, std::size_t width) {
    std::string out(width, ' ');
    FitUnitText(utf8, out.data(), width);
    return out;
}

std::string FormatUnitNumber(double value) {
    if (!std::isfinite(value)) value = 0;
    value = std::clamp(value, -99.99, 999.99);
    char text[32];
    // For example, 128.5 prints " 128.50" and -5.25 prints " -05.25", seven characters each; the
    // clamp keeps every value within seven.
    std::snprintf(text, sizeof text, " %06.2f", value);
    return FitUnitText(text, kUnitNumberWidth);
}

}  // namespace tavu::controller
