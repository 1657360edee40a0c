#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <optional>

#include "controller/OutputReport.h"
#include "controller/GoldenPng.h"
#include "controller/PngWriter.h"
#include "controller/UnitReports.h"
#include "controller/UnitScreen.h"
#include "controller/UnitScreenImage.h"
#include "support/TempDir.h"

namespace tavu {
namespace {

using controller::UnitScreen;
using controller::UnitScreenImage;
using test::ReadPng;
using test::Report;

void Apply(UnitScreen& screen, const Report& report) {
    const auto decoded = controller::DecodeOutputReport(report.data(), report.size());
    ASSERT_EQ(decoded.rejection, controller::Rejection::kNone) << controller::DescribeOutputReport(decoded);
    screen.Apply(decoded);
}

void ApplyAll(UnitScreen& screen, const std::vector<Report>& reports) {
    for (const Report& report : reports) Apply(screen, report);
}

std::vector<std::uint8_t> Line(int x, int length) {
    std::vector<std::uint8_t> bytes(46, 0);
    for (int p = x; p < x + length; ++p) bytes[p / 7] |= static_cast<std::uint8_t>(0x80 >> (p % 7));
    return bytes;
}

// A known memory image: a list screen on layer B, and on layer A a browse list, so that each
// mode shows its own layer; graphics with a frame, rules, a selection bar and a column glyph.
UnitScreen KnownScreen(int mode) {
    UnitScreen screen;
    const int b = test::kTextB, a = test::kTextA;
    Apply(screen, test::TextReport(b, 1, 3, "Remain 01:05.25  ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
    Apply(screen, test::TextReport(b, 3, 1, "abcdefghijklmnopqrstuvwxyz 0123456789"));
    Apply(screen, test::TextReport(b, 4, 1, "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~"));
    Apply(screen, test::TextReport(b, 8, 1, "Bpm  Title              Artist       Comment"));
    Apply(screen, test::TextReport(b, 9, 0, "128.0 Night Drive        Vexa Lune    house   "));
    Apply(screen, test::TextReport(b, 10, 0, " 94.5 Slow Tide          Orro         dub     "));
    Apply(screen, test::TextReport(b, 11, 0, "174.0 Quick Brown Fox    Jumps Over   dnb     "));
    Apply(screen, test::TextReport(b, 13, 21, "\x89\x8a\x8a\x8a\x8a\x8a\x8a\x8a\x8a\x8a\x8a\x8b"));
    Apply(screen, test::TextReport(b, 14, 21, "\x8c Decrease \x8e"));
    Apply(screen, test::TextReport(b, 15, 21, "\x8f\x90\x90\x90\x90\x90\x90\x90\x90\x90\x90\x91"));
    Apply(screen, test::TextReport(b, 13, 16, "\xfe\xfe\xfe\xfe"));
    Apply(screen, test::TextReport(b, 17, 2, "unknown: \x01\x7f\x80\xc3\xff end"));
    Apply(screen, test::TextReport(b, 29, 1, "Find:abc            "));
    Apply(screen, test::TextReport(b, 29, 22, "List:Library        "));
    // Column 45 is cut at the display's edge: only its first five pixels show.
    Apply(screen, test::TextReport(b, 27, 40, "edgeMM"));

    Apply(screen, test::TextReport(a, 0, 0, "128.0 Night Drive        Vexa Lune    house   "));
    Apply(screen, test::TextReport(a, 1, 0, " 94.5 Slow Tide          Orro         dub     "));
    Apply(screen, test::TextReport(a, 8, 2, "layer A row 8"));

    // Deck A's frame (159 x 62) and rule, the lines above the find row, a bar on list row 1
    // (text row 10) and one on browse row 1, and a glyph column written downwards.
    ApplyAll(screen, test::RunReports(test::kGraphics + 0 * 46, Line(0, 159), false));
    ApplyAll(screen, test::RunReports(test::kGraphics + 62 * 46, Line(0, 159), false));
    const std::vector<std::uint8_t> left(61, 0x80), right(61, 0x80 >> 4);  // x = 0 and x = 158 (byte 22, pixel 4)
    ApplyAll(screen, test::RunReports(test::kGraphics + 1 * 46, left, true));
    ApplyAll(screen, test::RunReports(test::kGraphics + 1 * 46 + 22, right, true));
    ApplyAll(screen, test::RunReports(test::kGraphics + 57 * 46, Line(0, 159), false));
    ApplyAll(screen, test::RunReports(test::kGraphics + 226 * 46, Line(0, 320), false));
    ApplyAll(screen, test::RunReports(test::kGraphics + 227 * 46, Line(0, 320), false));
    for (int y = 79; y <= 87; ++y) ApplyAll(screen, test::RunReports(test::kGraphics + y * 46, Line(0, 322), false));
    for (int y = 8; y <= 15; ++y) ApplyAll(screen, test::RunReports(test::kGraphics + y * 46, Line(0, 322), false));
    ApplyAll(screen, test::RunReports(test::kGraphics + 180 * 46 + 30, {0x7E, 0xC3, 0x81, 0x81, 0xC3, 0x7E}, true));

    Apply(screen, mode == 1 ? [] {
        Report report = test::ModeReport(1, 1, 'h');
        report[8] = 'o';
        report[9] = 'u';
        return report;
    }()
                            : test::ModeReport(mode, mode == 5 ? 1 : 0, mode == 5 ? 240 : 0));
    return screen;
}

// Compares the rendered screen with a golden picture that a person has looked at. On a
// difference (or when the golden is missing) the actual picture is written beside it.
void ExpectMatchesGolden(const UnitScreen& screen, const std::string& name) {
    UnitScreenImage image;
    controller::RenderUnitScreen(screen, &image);
    const std::string golden = std::string(TAVU_CONTROLLER_TEST_DATA) + "/" + name + ".png";
    const std::string actual = std::string(TAVU_CONTROLLER_TEST_DATA) + "/" + name + ".actual.png";
    const auto expected = ReadPng(golden);
    int differing = -1;
    if (expected && expected->width == image.width && expected->height == image.height) {
        differing = 0;
        for (std::size_t i = 0; i < image.pixels.size(); ++i) differing += expected->lit[i] != image.pixels[i];
    }
    if (differing == 0) {
        std::filesystem::remove(actual);
        return;
    }
    std::string error;
    ASSERT_TRUE(controller::WritePngFile(actual, image.width, image.height, image.pixels.data(), &error)) << error;
    ADD_FAILURE() << (differing < 0 ? "no readable golden " + golden : std::to_string(differing) + " pixels differ from " + golden)
                  << "; the actual picture is " << actual;
}

TEST(UnitScreenPicture, ModeFiveShowsLayerBWithGraphicsInvertingIt) { ExpectMatchesGolden(KnownScreen(5), "unit-mode5"); }

TEST(UnitScreenPicture, ModeOneShowsLayerAAboveTheKeyboard) { ExpectMatchesGolden(KnownScreen(1), "unit-mode1"); }

TEST(UnitScreenPicture, ModeZeroShowsNothing) {
    UnitScreenImage image;
    controller::RenderUnitScreen(KnownScreen(0), &image);
    EXPECT_EQ(std::count(image.pixels.begin(), image.pixels.end(), 1), 0);
}

// Widths that are not a multiple of eight need padded lines; libpng reads back what was written.
TEST(UnitScreenPicture, PngWriterRoundTripsThroughLibpng) {
    test::TempDir dir;
    for (const auto& [width, height] : {std::pair{13, 3}, std::pair{1, 1}, std::pair{320, 240}}) {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height);
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = (i * 7 + i / 5) % 3 == 0;
        const std::string path = dir.File("p" + std::to_string(width) + ".png");
        std::string error;
        ASSERT_TRUE(controller::WritePngFile(path, width, height, pixels.data(), &error)) << error;
        const auto read = ReadPng(path);
        ASSERT_TRUE(read) << width << "x" << height;
        EXPECT_EQ(read->width, width);
        EXPECT_EQ(read->height, height);
        EXPECT_EQ(read->lit, pixels) << width << "x" << height;
    }
    std::string error;
    std::uint8_t pixel = 1;
    EXPECT_FALSE(controller::WritePngFile(dir.File("missing/folder/x.png"), 1, 1, &pixel, &error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
}

}  // namespace
}  // namespace tavu
