/*
 * Pins down the two helpers that prepare values for the unit's fixed-width display. FitUnitText
 * turns any byte string into printable ASCII exactly as wide as asked. FormatUnitNumber prints a
 * double in a seven-character field.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "controller/UnitText.h"

namespace tavu {
namespace {

using controller::FitUnitText;
using controller::FormatUnitNumber;

TEST(UnitText, ConvertsToPrintableAsciiOfExactWidth) {
    // Each case gives the exact shown string, so its length always equals width: shorter text is
    // padded with spaces and longer text is cut.
    const struct Case {
        const char* text;
        std::size_t width;
        const char* shown;
    } cases[] = {
        {"House", 8, "House   "},
        {"Caf\xC3\xA9 d\xC3\xA9j\xC3\xA0 vu", 12, "Cafe deja vu"},
        {"\xC5\x81\xC3\xB3""d\xC5\xBA", 6, "Lodz  "},          // two-byte letters count as one
        {"\xE6\x97\xA5\xE6\x9C\xAC", 4, "??  "},               // no ASCII form
        {"\xF0\x9F\x8E\xB5!", 3, "?! "},                       // four-byte character
        {"a\tb\x01\x7F" "c", 6, "a b  c"},                      // control characters as spaces
        {"\xC2\x89\xC2\x91\xC3\xBE", 3, "  ?"},                 // would be box pieces and underline
        {"\x89\x91\xFE" "x", 4, "???x"},                        // raw bytes that are not UTF-8
        {"\xC3", 2, "? "},                                      // cut inside a character
        {"\xE2\x80\x9CHi\xE2\x80\x9D \xE2\x80\x93 1", 8, "\"Hi\" - 1"},
        {"abcdefgh", 5, "abcde"},
        {"", 3, "   "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FitUnitText(c.text, c.width), c.shown) << c.text;
    }

    std::string title;
    // Width counts characters, not bytes. The first 21 characters of this title are ten "ex" pairs
    // and one more "e".
    for (int i = 0; i < 250; ++i) title += "\xC3\xA9x";  // 500 characters, 750 bytes
    const std::string shown = FitUnitText(title, 21);
    EXPECT_EQ(shown, "exexexexexexexexexexe");
    // The explicit length 2 keeps the NUL inside the string. Nothing from it on is shown, so all
    // four characters are padding.
    for (char c : FitUnitText(std::string("\x00z", 2), 4)) EXPECT_EQ(c, ' ') << "text ends at a NUL";
}

TEST(UnitText, NumbersKeepTheirWidth) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct Case {
        double value;
        const char* shown;
    } cases[] = {
        {128.0, " 128.00"}, {0, " 000.00"},   {-5.5, " -05.50"},  {99.999, " 100.00"},
        {1e9, " 999.99"},   {-1e9, " -99.99"}, {nan, " 000.00"}, {inf, " 000.00"},
    };
    // Every result is a space and six characters, and a minus sign takes one integer digit. So
    // values clamp to 999.99 above and -99.99 below, 99.999 rounds up to 100.00, and NaN and
    // infinity both print as zero.
    for (const Case& c : cases) EXPECT_EQ(FormatUnitNumber(c.value), c.shown) << c.value;
}

}  // namespace
}  // namespace tavu
