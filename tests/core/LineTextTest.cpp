/*
 * Checks that EscapeLineText rewrites control characters, backslashes and malformed byte sequences
 * as printable escapes, and leaves other text unchanged.
 */
#include "core/LineText.h"

#include <gtest/gtest.h>

#include <string>

namespace tavu {
namespace {

// One input paired with the exact escaped text expected from it.
struct EscapeCase {
    std::string input;
    std::string printed;
};

TEST(LineTextTest, ControlCharactersAndBadBytesBecomeEscapesAndEverythingElseStays) {
    const EscapeCase cases[] = {
        {"Plain Title 123", "Plain Title 123"},
        {"Caf\xC3\xA9 \xE2\x99\xAB \xF0\x9F\x8E\xA7", "Caf\xC3\xA9 \xE2\x99\xAB \xF0\x9F\x8E\xA7"},
        {"two\nlines", "two\\nlines"},
        {"a\tb\rc", "a\\tb\\rc"},
        {"back\\slash", "back\\\\slash"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"\x1b[31mred\x07", "\\x1b[31mred\\x07"},
        {"del\x7f", "del\\x7f"},
        {"c1 \xC2\x9B" "31m", "c1 \\u009b31m"},
        {"bad \xFF\xFE", "bad \\xff\\xfe"},
        {"cut \xE2\x99", "cut \\xe2\\x99"},
        {"overlong \xC0\xAF", "overlong \\xc0\\xaf"},
        {"surrogate \xED\xA0\x80", "surrogate \\xed\\xa0\\x80"},
    };
    for (const auto& c : cases) {
        // Labels any failure with the case's expected output.
        SCOPED_TRACE(c.printed);
        const std::string printed = EscapeLineText(c.input);
        EXPECT_EQ(printed, c.printed);
        // No result may hold a raw newline, so each escaped value stays on one line.
        EXPECT_EQ(printed.find('\n'), std::string::npos);
    }
}

}  // namespace
}  // namespace tavu
