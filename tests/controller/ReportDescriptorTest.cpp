/*
 * Checks ParseReportDescriptor, which walks a HID report descriptor item by item. It keeps the
 * Report Size, Report Count and Report ID state, which Push and Pop save and restore, and adds up
 * the bits each Input, Output or Feature item declares per report. It returns each kind's longest
 * report in bytes plus one leading byte. A refused descriptor gives false, an error naming the
 * byte offset of the offending item, and zeroed lengths. ReadHidrawLengths feeds the parser the
 * report_descriptor file found under a sysfs root for a hidraw node.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "hid/HidapiTransport.h"
#include "hid/ReportDescriptor.h"
#include "support/TempDir.h"

namespace tavu::hid {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// kOpen is seven bytes long, so errors reported at byte 7 point at the first item appended after
// it.
const Bytes kOpen = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01};  // vendor page, usage 1, application collection
const Bytes kClose = {0xC0};
// These are short items: 0x75 is Report Size, 0x95 Report Count and 0x85 Report ID, each with one
// data byte. The low two bits of a prefix give the item's data length.
Bytes Size(std::uint8_t bits) { return {0x75, bits}; }
Bytes Count(std::uint8_t fields) { return {0x95, fields}; }
Bytes Id(std::uint8_t id) { return {0x85, id}; }
const Bytes kInput = {0x81, 0x02};
const Bytes kOutput = {0x91, 0x02};
const Bytes kFeature = {0xB1, 0x02};

TEST(ReportDescriptor, LengthsAreTheLongestReportPlusTheIdByte) {
    struct Case {
        const char* name;
        Bytes descriptor;
        std::size_t input, output, feature;
        bool numbered;
    };
    // Worked sums: 9 one-bit fields plus 2 eight-bit fields make 25 bits, which round up to 4
    // bytes, plus the leading byte gives 5. After Push (0xA4) the count 100 is undone by Pop
    // (0xB4), leaving 4 bytes and so 5. The long item 0xFE carries 2 data bytes, which are
    // skipped.
    const Case cases[] = {
        {"the unit: 24 bytes in, 64 out, unnumbered",
         Join({kOpen, Size(8), Count(24), kInput, Count(64), kOutput, kClose}), 25, 65, 0, false},
        {"numbered: the longest id counts",
         Join({kOpen, Id(1), Size(8), Count(7), kInput, Id(2), Count(30), kInput, Id(3), Count(2), kFeature, kClose}),
         31, 0, 3, true},
        {"fields add up per report; bits round up to bytes",
         Join({kOpen, Size(1), Count(9), kInput, Size(8), Count(2), kInput, kClose}), 5, 0, 0, false},
        {"Pop restores the size and count Push saved",
         Join({kOpen, Size(8), Count(4), {0xA4}, Count(100), {0xB4}, kInput, kClose}), 5, 0, 0, false},
        {"long items and local items change nothing",
         Join({kOpen, {0xFE, 0x02, 0x10, 0xAA, 0xBB}, {0x19, 0x01, 0x29, 0x08}, Size(8), Count(3), kOutput, kClose}),
         0, 4, 0, false},
        {"a 4-byte count is read little-endian",
         Join({kOpen, Size(8), {0x97, 0x00, 0x01, 0x00, 0x00}, kInput, kClose}), 257, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportLengths lengths;
        std::string error;
        ASSERT_TRUE(ParseReportDescriptor(c.descriptor, &lengths, &error)) << error;
        EXPECT_EQ(lengths.input, c.input);
        EXPECT_EQ(lengths.output, c.output);
        EXPECT_EQ(lengths.feature, c.feature);
        EXPECT_EQ(lengths.numbered, c.numbered);
    }
}

TEST(ReportDescriptor, DamagedOrAbsurdDescriptorsAreRefusedWithAReason) {
    // This builds twenty Inputs of 255 bytes each. The 17th sits at byte 7 + 2 + 2 + 16 × 2 = 43
    // and lifts the total from 4080 to 4335 bytes, which must be refused.
    Bytes tooManyBytes = Join({kOpen, Size(8), Count(255)});
    for (int i = 0; i < 20; ++i) tooManyBytes.insert(tooManyBytes.end(), kInput.begin(), kInput.end());
    Bytes oversized(kMaxDescriptorBytes + 1, 0x00);
    const struct Case {
        const char* name;
        Bytes descriptor;
        const char* error;
    } cases[] = {
        {"empty", {}, "empty report descriptor"},
        {"longer than the kernel's limit", oversized, "report descriptor longer than 4096 bytes"},
        {"item cut short", Join({kOpen, {0x95}}), "truncated item at byte 7"},
        {"4-byte item cut short", Join({kOpen, {0x97, 0x01, 0x02}}), "truncated item at byte 7"},
        {"long item cut short", Join({kOpen, {0xFE, 0x10, 0x01, 0x00}}), "truncated long item at byte 7"},
        {"report id 0", Join({kOpen, Id(0)}), "invalid report id at byte 7"},
        {"report id above 255", Join({kOpen, {0x86, 0x00, 0x01}}), "invalid report id at byte 7"},
        {"Pop without Push", Join({kOpen, {0xB4}}), "Pop without Push at byte 7"},
        {"End Collection first", {0xC0}, "End Collection without a Collection at byte 0"},
        {"Collection left open", Join({kOpen, Size(8), Count(1), kInput}), "Collection without End Collection"},
        {"unnumbered then numbered", Join({kOpen, Size(8), Count(1), kInput, Id(1), kInput, kClose}),
         "numbered and unnumbered reports mixed at byte 13"},
        {"size and count near 2^32",
         Join({kOpen, {0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0x97, 0xFF, 0xFF, 0xFF, 0xFF}, kInput, kClose}),
         "report longer than the link accepts at byte 17"},
        {"fields summing past the bound", tooManyBytes, "report longer than the link accepts at byte 43"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportLengths lengths;
        // Preset to a nonzero value, so the check below shows that a refusal resets the lengths
        // rather than leaving them as they were.
        lengths.input = 99;
        std::string error;
        EXPECT_FALSE(ParseReportDescriptor(c.descriptor, &lengths, &error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(lengths.input, 0u) << "no lengths from a refused descriptor";
    }
}

// The descriptor of a hidraw node is read from the class folder of a sysfs tree; names that are
// not a hidraw node are not turned into paths.
TEST(ReportDescriptor, IsReadFromTheHidrawNodesSysfsFolder) {
    test::TempDir sysfs;
    const auto folder = sysfs.path() / "class/hidraw/hidraw9/device";
    std::filesystem::create_directories(folder);
    const Bytes unit = Join({kOpen, Size(8), Count(24), kInput, Count(64), kOutput, kClose});
    std::ofstream(folder / "report_descriptor", std::ios::binary)
        .write(reinterpret_cast<const char*>(unit.data()), static_cast<std::streamsize>(unit.size()));

    ReportLengths lengths;
    std::string error;
    // The node's last path part, hidraw9, picks the folder class/hidraw/hidraw9/device under the
    // given root. The descriptor written there gives 24 + 1 input bytes and 64 + 1 output bytes.
    ASSERT_TRUE(ReadHidrawLengths(sysfs.path().string(), "/dev/hidraw9", &lengths, &error)) << error;
    EXPECT_EQ(lengths.input, 25u);
    EXPECT_EQ(lengths.output, 65u);

    // hidraw8 has no folder in this tree, and the other paths are not hidraw node names. Each
    // refusal must come with a message.
    for (const char* path : {"/dev/hidraw8", "/dev/input/event3", "hidraw9/../../x", "/dev/hidraw.."}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(ReadHidrawLengths(sysfs.path().string(), path, &lengths, &error));
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
}  // namespace tavu::hid
