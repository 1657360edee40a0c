/*
 * Builds the deck panels' bitmaps from text art, once, into a static GlyphTable. Big digits come
 * from a single segment map, kSegmentArt, filtered through each digit's segment letters, and the
 * other shapes are converted directly by FromArt. Both paths pack seven pixels per byte and store
 * the bytes column by column, in the layout UnitDrawing::Glyph writes down. The public functions
 * return GlyphBitmap views that point into the table's vectors, and unknown ids or values fall
 * back to a fixed entry.
 */
#include "controller/UnitGlyphs.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tavu::controller {
namespace {

// One big digit's pixels, each marked with the segment it belongs to: a top, b upper right,
// c lower right, d bottom, e lower left, f upper left, g middle. A digit lights its segments.
constexpr const char* kSegmentArt[kBigGlyphLines] = {
    "..aaaaaaaaa...",
    ".f.aaaaaaa.b..",
    ".ff.......bb..",
    ".ff.......bb..",
    ".ff.......bb..",
    ".ff.......bb..",
    ".ff.......bb..",
    ".ff.......bb..",
    ".ff.......bb..",
    ".ff.......bb..",
    ".f.ggggggg.b..",
    "..ggggggggg...",
    ".e.ggggggg.c..",
    ".ee.......cc..",
    ".ee.......cc..",
    ".ee.......cc..",
    ".ee.......cc..",
    ".ee.......cc..",
    ".ee.......cc..",
    ".ee.......cc..",
    ".ee.......cc..",
    ".e.ddddddd.c..",
    "..ddddddddd...",
};
// Entry d lists the segment letters digit d lights; any letter not listed stays dark.
constexpr const char* kDigitSegments[10] = {"abcdef", "bc", "abdeg", "abcdg", "bcfg",
                                            "acdfg",  "acdefg", "abc", "abcdefg", "abcdfg"};
// The minus sign lights only the middle segment, so it has the same 2 x 23 size as a digit.
constexpr const char* kMinusSegments = "g";

// Seven pixels wide, so it becomes a single byte column of 23 lines.
constexpr const char* kColonArt[kBigGlyphLines] = {
    ".......", ".......", ".......", ".......", ".......", ".......", "..###..", "..###..",
    "..###..", ".......", ".......", ".......", ".......", ".......", "..###..", "..###..",
    "..###..", ".......", ".......", ".......", ".......", ".......", ".......",
};
constexpr const char* kPointArt[kBigGlyphLines] = {
    ".......", ".......", ".......", ".......", ".......", ".......", ".......", ".......",
    ".......", ".......", ".......", ".......", ".......", ".......", ".......", ".......",
    ".......", ".......", ".......", ".......", "..###..", "..###..", "..###..",
};
// Each row is 14 characters, so it packs into 2 byte columns of 9 lines.
constexpr const char* kQArt[kMarkLines] = {
    "..............",
    "..######......",
    ".##....##.....",
    ".#......#.....",
    ".#......#.....",
    ".#...#..#.....",
    ".##...###.....",
    "..#######.....",
    "........##....",
};
// Each row is 35 characters, which makes 5 byte columns, the widest mark here. Every row of an art
// must be at least as long as the first, because FromArt sizes the bitmap from row 0 alone.
constexpr const char* kRemainArt[] = {
    "...................................",
    "...................................",
    ".##..###.#...#.###.###.#..#........",
    ".#.#.#...##.##.#.#..#..##.#........",
    ".##..##..#.#.#.###..#..#.##........",
    ".#.#.#...#...#.#.#..#..#..#........",
    ".#.#.###.#...#.#.#.###.#..#........",
    "...................................",
    "...................................",
};
constexpr const char* kElapsedArt[] = {
    "...................................",
    "...................................",
    ".###.#...###.###.###.###.##........",
    ".#...#...#.#.#.#.#...#...#.#.......",
    ".##..#...###.###.###.##..#.#.......",
    ".#...#...#.#.#.....#.#...#.#.......",
    ".###.###.#.#.#...###.###.##........",
    "...................................",
    "...................................",
};
// 21 characters per row, giving 3 byte columns.
constexpr const char* kBpmArt[] = {
    ".....................",
    ".....................",
    ".##..###.#...#.......",
    ".#.#.#.#.##.##.......",
    ".##..###.#.#.#.......",
    ".#.#.#...#...#.......",
    ".##..#...#...#.......",
    ".....................",
    ".....................",
};
constexpr const char* kPitchArt[] = {
    ".....................",
    ".....................",
    ".###.###.###.###.#.#.",
    ".#.#..#...#..#...#.#.",
    ".###..#...#..#...###.",
    ".#....#...#..#...#.#.",
    ".#...###..#..###.#.#.",
    ".....................",
    ".....................",
};
// The rate, channel and format arts are 28 characters wide, giving 4 byte columns each.
constexpr const char* kRate22Art[] = {
    "............................",
    "............................",
    ".###.###...###.#.#..........",
    "...#...#...#.#.#.#..........",
    ".###.###...#.#.##...........",
    ".#...#.....#.#.#.#..........",
    ".###.###.#.###.#.#..........",
    "............................",
    "............................",
};
constexpr const char* kRate32Art[] = {
    "............................",
    "............................",
    ".###.###...###.#.#..........",
    "...#...#...#.#.#.#..........",
    "..##.###...#.#.##...........",
    "...#.#.....#.#.#.#..........",
    ".###.###.#.###.#.#..........",
    "............................",
    "............................",
};
constexpr const char* kRate44Art[] = {
    "............................",
    "............................",
    ".#.#.#.#....#..#.#..........",
    ".#.#.#.#...##..#.#..........",
    ".###.###....#..##...........",
    "...#...#....#..#.#..........",
    "...#...#.#.###.#.#..........",
    "............................",
    "............................",
};
constexpr const char* kRate48Art[] = {
    "............................",
    "............................",
    ".#.#.###...###.#.#..........",
    ".#.#.#.#...#.#.#.#..........",
    ".###.###...#.#.##...........",
    "...#.#.#...#.#.#.#..........",
    "...#.###.#.###.#.#..........",
    "............................",
    "............................",
};
constexpr const char* kRate96Art[] = {
    "............................",
    "............................",
    ".###.###...###.#.#..........",
    ".#.#.#.....#.#.#.#..........",
    ".###.###...#.#.##...........",
    "...#.#.#...#.#.#.#..........",
    ".###.###.#.###.#.#..........",
    "............................",
    "............................",
};
constexpr const char* kMonoArt[] = {
    "............................",
    "............................",
    ".#...#.###.#..#.###.........",
    ".##.##.#.#.##.#.#.#.........",
    ".#.#.#.#.#.#.##.#.#.........",
    ".#...#.#.#.#..#.#.#.........",
    ".#...#.###.#..#.###.........",
    "............................",
    "............................",
};
constexpr const char* kStereoArt[] = {
    "............................",
    "............................",
    ".###.###.###.##..###.###....",
    ".#....#..#...#.#.#...#.#....",
    ".###..#..##..##..##..#.#....",
    "...#..#..#...#.#.#...#.#....",
    ".###..#..###.#.#.###.###....",
    "............................",
    "............................",
};
constexpr const char* kMp3Art[] = {
    ".....................",
    ".....................",
    ".#...#.###.###.......",
    ".##.##.#.#...#.......",
    ".#.#.#.###..##.......",
    ".#...#.#.....#.......",
    ".#...#.#...###.......",
    ".....................",
    ".....................",
};
constexpr const char* kPilotArt[] = {
    ".....................",
    ".....................",
    ".###.###.#...###.###.",
    ".#.#..#..#...#.#..#..",
    ".###..#..#...#.#..#..",
    ".#....#..#...#.#..#..",
    ".#...###.###.###..#..",
    ".....................",
    ".....................",
};

// Owns the bytes that a GlyphBitmap view points at.
struct Bitmap {
    int columns = 0;
    int lines = 0;
    std::vector<std::uint8_t> bytes;  // column by column
};

// Turns text art ('#' set, anything else clear) into column bytes, bit 7 the leftmost pixel.
Bitmap FromArt(const char* const* art, int lines) {
    Bitmap bitmap;
    bitmap.lines = lines;
    // The width is rounded up to whole 7-pixel bytes: 14 characters give 2 columns, 35 give 5 and
    // 21 give 3.
    bitmap.columns = static_cast<int>((std::strlen(art[0]) + 6) / 7);
    bitmap.bytes.assign(static_cast<std::size_t>(bitmap.columns * lines), 0);
    // Pixel x of line y goes to byte (x / 7) * lines + y, at bit 0x80 >> (x % 7), so bit 0 of
    // every byte stays clear.
    for (int y = 0; y < lines; ++y)
        for (int x = 0; art[y][x] != '\0'; ++x)
            if (art[y][x] == '#')
                bitmap.bytes[static_cast<std::size_t>((x / 7) * lines + y)] |= static_cast<std::uint8_t>(0x80 >> (x % 7));
    return bitmap;
}

Bitmap FromSegments(const char* segments) {
    const char* art[kBigGlyphLines];
    // There are 15 slots for 14 characters; zero-initialisation leaves slot 14 as the NUL that
    // FromArt's strlen and row loop stop at.
    std::array<std::array<char, 15>, kBigGlyphLines> lines{};
    for (int y = 0; y < kBigGlyphLines; ++y) {
        for (int x = 0; x < 14; ++x) {
            const char piece = kSegmentArt[y][x];
            // A pixel is set only when its segment letter is in segments; an empty list gives an
            // all-clear 2 x 23 bitmap.
            lines[y][x] = piece != '.' && std::strchr(segments, piece) != nullptr ? '#' : '.';
        }
        art[y] = lines[y].data();
    }
    return FromArt(art, kBigGlyphLines);
}

struct GlyphTable {
    // Index 10 is the blank that BigDigit returns for values outside 0 to 9.
    std::array<Bitmap, 11> digits;  // 0-9 and a blank
    std::array<Bitmap, static_cast<std::size_t>(GlyphId::kCount)> marks;
    std::array<GlyphBitmap, 11> digitViews;
    std::array<GlyphBitmap, static_cast<std::size_t>(GlyphId::kCount)> markViews;

    GlyphTable() {
        for (int d = 0; d < 10; ++d) digits[d] = FromSegments(kDigitSegments[d]);
        digits[10] = FromSegments("");
        auto set = [this](GlyphId id, Bitmap bitmap) { marks[static_cast<std::size_t>(id)] = std::move(bitmap); };
        set(GlyphId::kMinus, FromSegments(kMinusSegments));
        set(GlyphId::kColon, FromArt(kColonArt, kBigGlyphLines));
        set(GlyphId::kPoint, FromArt(kPointArt, kBigGlyphLines));
        set(GlyphId::kRemain, FromArt(kRemainArt, kMarkLines));
        set(GlyphId::kElapsed, FromArt(kElapsedArt, kMarkLines));
        set(GlyphId::kBpm, FromArt(kBpmArt, kMarkLines));
        set(GlyphId::kPitch, FromArt(kPitchArt, kMarkLines));
        set(GlyphId::kRate22, FromArt(kRate22Art, kMarkLines));
        set(GlyphId::kRate32, FromArt(kRate32Art, kMarkLines));
        set(GlyphId::kRate44, FromArt(kRate44Art, kMarkLines));
        set(GlyphId::kRate48, FromArt(kRate48Art, kMarkLines));
        set(GlyphId::kRate96, FromArt(kRate96Art, kMarkLines));
        set(GlyphId::kMono, FromArt(kMonoArt, kMarkLines));
        set(GlyphId::kStereo, FromArt(kStereoArt, kMarkLines));
        set(GlyphId::kMp3, FromArt(kMp3Art, kMarkLines));
        set(GlyphId::kQ, FromArt(kQArt, kMarkLines));
        set(GlyphId::kPilot, FromArt(kPilotArt, kMarkLines));
        // The views are taken only after every bitmap has been moved into place. A Bitmap assigned
        // later would leave its view pointing at freed bytes.
        for (std::size_t i = 0; i < digits.size(); ++i)
            digitViews[i] = {digits[i].columns, digits[i].lines, digits[i].bytes.data()};
        for (std::size_t i = 0; i < marks.size(); ++i)
            markViews[i] = {marks[i].columns, marks[i].lines, marks[i].bytes.data()};
    }
};

const GlyphTable& Table() {
    // Built on first call; the function-local static keeps the views' pointers valid for the rest
    // of the program.
    static const GlyphTable table;
    return table;
}

// 5 * 23 = 115 zero bytes, enough for any glyph up to 5 columns by 23 lines, such as a digit at 2
// x 23 or a mark at 5 x 9.
constexpr std::array<std::uint8_t, 5 * kBigGlyphLines> kBlank{};

}  // namespace

const GlyphBitmap& UnitGlyph(GlyphId id) {
    const auto index = static_cast<std::size_t>(id);
    // An out-of-range id, kCount included, gets entry 0, the minus sign.
    return Table().markViews[index < Table().markViews.size() ? index : 0];
}

const GlyphBitmap& BigDigit(int digit) { return Table().digitViews[digit >= 0 && digit <= 9 ? digit : 10]; }

GlyphBitmap BlankGlyph(int columns, int lines) {
    // A request for 6 x 23 = 138 bytes, or one with a negative size, returns an empty view with
    // null bytes, which UnitDrawing::Glyph draws as nothing.
    if (columns < 0 || lines < 0 || columns * lines > static_cast<int>(kBlank.size())) return {};
    return {columns, lines, kBlank.data()};
}

const GlyphBitmap* RateGlyph(int sampleRate) {
    // Only these exact sample rates have a mark; for example 88200 returns null.
    switch (sampleRate) {
    case 22050: return &UnitGlyph(GlyphId::kRate22);
    case 32000: return &UnitGlyph(GlyphId::kRate32);
    case 44100: return &UnitGlyph(GlyphId::kRate44);
    case 48000: return &UnitGlyph(GlyphId::kRate48);
    case 96000: return &UnitGlyph(GlyphId::kRate96);
    default: return nullptr;
    }
}

}  // namespace tavu::controller
