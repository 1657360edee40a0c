/*
 * Checks how raw output reports are decoded and applied. DecodeOutputReport turns a report into
 * one command or one rejection reason, and DescribeOutputReport gives the line the tool prints for
 * it. UnitScreen::Apply writes accepted commands into display memory and counts rejections by
 * reason. Addresses are built as an area base plus row times 46 plus column.
 */
#include <gtest/gtest.h>

#include "controller/OutputReport.h"
#include "controller/UnitReports.h"
#include "controller/UnitScreen.h"

namespace tavu {
namespace {

using controller::DecodeOutputReport;
using controller::DescribeOutputReport;
using test::OutReport;
using test::Report;

// Decodes and describes in one step, as the tool does for each report.
std::string Describe(const Report& report) {
    return DescribeOutputReport(DecodeOutputReport(report.data(), report.size()));
}

// from + count must not pass the report's end.
Report Filled(Report report, std::size_t from, std::size_t count, std::uint8_t value) {
    for (std::size_t i = 0; i < count; ++i) report[from + i] = value;
    return report;
}

// Every command the unit takes, and every way a report can be wrong, as the one line the tool prints.
TEST(VirtualUnitDecoder, EachCommandAndEachRejection) {
    Report mode1 = test::ModeReport(1, 1, 0);
    const std::string find = "house";
    std::copy(find.begin(), find.end(), mode1.begin() + 7);
    // Filling bytes 7-64 (7 + 58 = 65) leaves the text field with no terminator. The expected 42
    // 'x' show the decoder stops at the field's end, byte 48.
    Report mode1Full = Filled(test::ModeReport(1, 1, 'x'), 7, 58, 'x');  // no NUL within bytes 7-48

    // A text layer is 30 rows of 46 bytes, 1380 in all, so kTextB + 1380 - 58 is row 28, column 34
    // (28 * 46 + 34 = 1322). A region reads as x,y-(x+w),(y+h), so 0,65 with 38 by 80 gives
    // 0,65-38,145. A right or bottom edge of exactly 320 or 240 is allowed, 321 or 241 is not, and
    // zero width is refused.
    const struct Case {
        const char* what;
        Report report;
        std::string line;
    } cases[] = {
        {"text B", test::TextReport(test::kTextB, 8, 1, "Bpm  \"Title\""), "text B r8 c1 \"Bpm  \\\"Title\\\"\""},
        {"text A, box pieces", test::TextReport(test::kTextA, 13, 21, "\x89\x8a\x8b"), "text A r13 c21 \"\\x89\\x8a\\x8b\""},
        {"text down", test::WriteReport(4, test::kTextB + 46 + 45, reinterpret_cast<const std::uint8_t*>("ab"), 2),
         "text-down B r1 c45 \"ab\""},
        {"pixels across", test::RunReports(test::kGraphics + 58 * 46, {0x80, 0xAA}, false)[0], "pixels y58 b0 across 2 80aa"},
        {"pixels down", test::RunReports(test::kGraphics + 2 * 46 + 6, {0x7F, 0x41}, true)[0], "pixels y2 b6 down 2 7f41"},
        {"58 bytes, the last at the end of layer B",
         test::WriteReport(2, test::kTextB + 30 * 46 - 58, std::vector<std::uint8_t>(58, 'x').data(), 58),
         "text B r28 c34 \"" + std::string(58, 'x') + "\""},
        {"empty write", test::WriteReport(2, test::kTextA, nullptr, 0), "text A r0 c0 \"\""},
        {"mode 5", test::ModeReport(5, 1, 240), "mode 5 1 240"},
        {"mode 5 settings", test::ModeReport(5, 0, 0), "mode 5 0 0"},
        {"mode 1", mode1, "mode 1 1 \"house\""},
        {"mode 1, text without its NUL", mode1Full, "mode 1 1 \"" + std::string(42, 'x') + "\""},
        {"mode 0", test::ModeReport(0, 0, 0), "mode 0"},
        {"lamps", OutReport({0, 7, 0, 0, 6, 1, 0, 0, 0, 1, 0, 0, 1}), "lamps A 1 0 0 B 0 1 0 mic off"},
        {"lamps, flash B, mic on", OutReport({0, 7, 0, 0, 6, 0, 0, 1, 1, 0, 1, 0, 0}), "lamps A 0 0 1 B 1 0 1 mic on"},
        {"region", test::RegionReport(5, true, 0, 65, 38, 80, 5), "region 5 on 0,65-38,145 g5"},
        {"region to the corner", test::RegionReport(14, false, 0, 0, 320, 240, 6), "region 14 off 0,0-320,240 g6"},
        {"connect", OutReport({0, 10, 1}), "connect 1"},
        {"connect 0", OutReport({0, 10, 0}), "connect 0"},

        {"report id", OutReport({1, 10, 1}), "rejected report-id: report id 1"},
        {"count", Filled(OutReport({0, 2, 0, 0x08, 59}), 5, 59, 'x'), "rejected count: count 59 above 58"},
        {"past layer B", test::WriteReport(2, test::kTextB + 30 * 46 - 2, reinterpret_cast<const std::uint8_t*>("abc"), 3),
         "rejected outside-memory: 3 bytes at 0x4d62 leave the display memory"},
        {"between areas", test::TextReport(0x0D64, 0, 0, "a"),
         "rejected outside-memory: 1 bytes at 0x0d64 leave the display memory"},
        {"below the memory", test::WriteReport(2, 0x07FF, nullptr, 0),
         "rejected outside-memory: 0 bytes at 0x07ff leave the display memory"},
        {"down past the graphics", test::WriteReport(4, test::kGraphics + 239 * 46, std::vector<std::uint8_t>(2).data(), 2),
         "rejected outside-memory: 2 bytes at 0x3af2 downwards leave the display memory"},
        {"mode 3", test::ModeReport(3, 0, 0), "rejected unknown-mode: display mode 3"},
        {"lamp length", OutReport({0, 7, 0, 0, 5}), "rejected bad-field: lamp length byte 5"},
        {"region length", OutReport({0, 9, 0, 0, 11}), "rejected bad-field: region length byte 11"},
        {"region id 0", test::RegionReport(0, true, 0, 0, 10, 10, 5), "rejected bad-field: region id 0"},
        {"region id 200", test::RegionReport(200, true, 0, 0, 10, 10, 5), "rejected bad-field: region id 200"},
        {"region group", test::RegionReport(3, true, 0, 0, 10, 10, 7), "rejected bad-field: region group 7"},
        {"region wider than the display", test::RegionReport(2, true, 300, 0, 21, 10, 6),
         "rejected off-display: region 2 at 300,0-321,10"},
        {"region below the display", test::RegionReport(9, true, 0, 175, 90, 66, 5),
         "rejected off-display: region 9 at 0,175-90,241"},
        {"region with no width", test::RegionReport(1, true, 5, 10, 0, 25, 6), "rejected off-display: region 1 at 5,10-5,35"},
        {"connect 2", OutReport({0, 10, 2}), "rejected bad-field: connect byte 2"},
        {"command 0", OutReport({0, 0}), "rejected unknown-command: command 0"},
        {"command 3", OutReport({0, 3}), "rejected unknown-command: command 3"},
        {"command 8", OutReport({0, 8}), "rejected unknown-command: command 8"},
        {"command 255", OutReport({0, 255}), "rejected unknown-command: command 255"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Describe(c.report), c.line);
    }
}

// Copying the good report's prefix keeps the other bytes valid, so only the length decides. Of
// 0-100 bytes, only 65 passes.
TEST(VirtualUnitDecoder, EveryLengthButSixtyFiveIsRejected) {
    const Report good = test::ModeReport(5, 1, 240);
    for (std::size_t length = 0; length <= 100; ++length) {
        Report report(length, 0);
        std::copy_n(good.begin(), std::min(length, good.size()), report.begin());
        const auto decoded = DecodeOutputReport(report.data(), report.size());
        EXPECT_EQ(decoded.rejection == controller::Rejection::kLength, length != 65) << length;
    }
    // A null pointer with the right length is also a length rejection.
    EXPECT_EQ(DecodeOutputReport(nullptr, 65).rejection, controller::Rejection::kLength);
}

// Split runs land back to back (across) or 46 bytes apart (down); rejected reports change nothing
// and are counted by reason.
TEST(VirtualUnitDecoder, SplitRunsFillMemoryAndRejectionsChangeNothing) {
    controller::UnitScreen screen;
    const auto apply = [&](const Report& report) { screen.Apply(DecodeOutputReport(report.data(), report.size())); };

    // These 92 bytes, two graphics rows, need two reports because one carries at most 58. The
    // values i + 1 make a swapped or shifted half show.
    std::vector<std::uint8_t> row(92);
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<std::uint8_t>(i + 1);
    const auto across = test::RunReports(test::kGraphics + 150 * 46, row, false);
    ASSERT_EQ(across.size(), 2u);
    for (const Report& report : across) apply(report);
    std::vector<std::uint8_t> column(70, 0x55);
    const auto down = test::RunReports(test::kGraphics + 20 * 46 + 3, column, true);
    ASSERT_EQ(down.size(), 2u);
    for (const Report& report : down) apply(report);

    const auto& graphics = screen.Graphics();
    for (std::size_t i = 0; i < row.size(); ++i) EXPECT_EQ(graphics[150 * 46 + i], row[i]) << i;
    for (int line = 0; line < 150; ++line)
        EXPECT_EQ(graphics[line * 46 + 3], line >= 20 && line < 90 ? 0x55 : 0) << "line " << line;

    // auto makes a copy, so the comparison below sees any change the rejected reports make.
    const auto before = screen.Graphics();
    apply(Filled(OutReport({0, 2, 0, 0x10, 59}), 5, 59, 0xFF));
    apply(test::WriteReport(4, test::kGraphics + 200 * 46, std::vector<std::uint8_t>(58, 0xFF).data(), 58));
    apply(OutReport({0, 3}));
    EXPECT_EQ(screen.Graphics(), before);
    // Only the four split-run reports were taken, and each of the three rejections is counted
    // under its own reason.
    EXPECT_EQ(screen.Counts().taken, 4);
    EXPECT_EQ(screen.Counts().rejected, 3);
    EXPECT_EQ(screen.Counts().byReason[static_cast<int>(controller::Rejection::kCount)], 1);
    EXPECT_EQ(screen.Counts().byReason[static_cast<int>(controller::Rejection::kOutsideMemory)], 1);
    EXPECT_EQ(screen.Counts().byReason[static_cast<int>(controller::Rejection::kUnknownCommand)], 1);
}

}  // namespace
}  // namespace tavu
