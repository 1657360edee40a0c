// UnitText: library texts as the unit can show them. The unit's character set is ASCII plus a few
// box pieces above 0x7F, and library texts are UTF-8, so every text is converted character by
// character before it is cut or padded to its field: accented Latin letters lose their accents,
// control characters become spaces, and anything else (or a byte that is not UTF-8) becomes '?'.
// One character in gives one character out, so a field of width n is exactly n bytes, all of them
// printable ASCII.
//
// Pure functions; any thread; nothing allocates except the std::string overloads.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavu::controller {

// Writes exactly width characters to out: text converted, cut after width characters, padded with
// spaces. Text ends at its first NUL. Returns how many of them came from the text (before the
// padding).
std::size_t FitUnitText(std::string_view utf8, char* out, std::size_t width);
std::string FitUnitText(std::string_view utf8, std::size_t width);

// A BPM or pitch as the panels show it, " %06.2f", in exactly kUnitNumberWidth characters: values
// are held to -99.99 ... 999.99 and a value that is not a number shows as " 000.00".
inline constexpr std::size_t kUnitNumberWidth = 7;
std::string FormatUnitNumber(double value);

}  // namespace tavu::controller
