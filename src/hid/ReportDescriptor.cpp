/*
 * Walks a HID report descriptor item by item. It tracks the global Report Size, Report Count and
 * Report ID, with a Push/Pop stack, and the collection nesting. Each Input, Output or Feature item
 * adds size times count bits to a running total per report type and id. At the end each type's
 * length is its longest total rounded up to bytes, plus the id byte. Every malformed or oversized
 * case returns false with the byte offset in the reason.
 */
#include "hid/ReportDescriptor.h"

#include <array>
#include <cstdio>

#include "hid/UnitIds.h"

namespace tavu::hid {
namespace {

enum ReportType { kInput = 0, kOutput = 1, kFeature = 2 };

constexpr int kMaxGlobalStackDepth = 16;
// One byte of kMaxReportBytes is kept for the report id, so the field bits are capped to the rest.
constexpr std::uint64_t kMaxReportBits = (kMaxReportBytes - 1) * 8;

struct GlobalState {
    std::uint32_t reportSize = 0;   // bits per field
    std::uint32_t reportCount = 0;  // fields
    std::uint32_t reportId = 0;     // 0 until a Report ID item
};

std::string At(std::size_t offset, const char* what) {
    char text[96];
    std::snprintf(text, sizeof text, "%s at byte %zu", what, offset);
    return text;
}

std::uint32_t ItemValue(const std::uint8_t* data, int size) {
    std::uint32_t value = 0;
    // Little-endian; size 0 gives 0. Example: data bytes 0x08 0x01 give 0x0108 = 264.
    for (int i = 0; i < size; ++i) value |= static_cast<std::uint32_t>(data[i]) << (8 * i);
    return value;
}

}  // namespace

bool ParseReportDescriptor(std::span<const std::uint8_t> descriptor, ReportLengths* lengths, std::string* error) {
    *lengths = {};
    if (descriptor.empty()) {
        *error = "empty report descriptor";
        return false;
    }
    if (descriptor.size() > kMaxDescriptorBytes) {
        *error = "report descriptor longer than " + std::to_string(kMaxDescriptorBytes) + " bytes";
        return false;
    }

    // bits[type][report id]: the length of each report so far.
    std::array<std::array<std::uint64_t, 256>, 3> bits{};
    // typeSeen tells a type with no items (length 0) from one whose fields add up to zero bits
    // (length 1).
    std::array<bool, 3> typeSeen{};
    GlobalState global;
    std::array<GlobalState, kMaxGlobalStackDepth> stack{};
    int stackDepth = 0;
    int collectionDepth = 0;
    bool unnumberedMainItem = false;
    bool numbered = false;

    std::size_t offset = 0;
    while (offset < descriptor.size()) {
        const std::uint8_t prefix = descriptor[offset];
        if (prefix == 0xFE) {  // long item: size byte, tag byte, data; carries nothing we count
            // A long item needs at least its prefix, size and tag bytes before its data length can
            // be trusted.
            if (offset + 3 > descriptor.size()) {
                *error = At(offset, "truncated long item");
                return false;
            }
            const std::size_t next = offset + 3 + descriptor[offset + 1];
            if (next > descriptor.size()) {
                *error = At(offset, "truncated long item");
                return false;
            }
            offset = next;
            continue;
        }
        // Short item size code 3 means 4 bytes. Example: prefix 0x75 gives size 1, type 1 (global)
        // and tag 7 (Report Size).
        const int size = (prefix & 3) == 3 ? 4 : (prefix & 3);
        const int type = (prefix >> 2) & 3;
        const int tag = prefix >> 4;
        if (offset + 1 + size > descriptor.size()) {
            *error = At(offset, "truncated item");
            return false;
        }
        const std::uint32_t value = ItemValue(descriptor.data() + offset + 1, size);

        if (type == 0) {  // main item
            int reportType = -1;
            if (tag == 0x8) reportType = kInput;
            if (tag == 0x9) reportType = kOutput;
            if (tag == 0xB) reportType = kFeature;
            if (tag == 0xA) ++collectionDepth;
            if (tag == 0xC) {
                if (collectionDepth == 0) {
                    *error = At(offset, "End Collection without a Collection");
                    return false;
                }
                --collectionDepth;
            }
            if (reportType >= 0) {
                // Unnumbered items all count under id 0; the Report ID case below rejects the
                // reverse order of mixing.
                if (global.reportId == 0) unnumberedMainItem = true;
                if (unnumberedMainItem && numbered) {
                    *error = At(offset, "numbered and unnumbered reports mixed");
                    return false;
                }
                // size * count without overflow: both are below 2^32, the product below 2^64.
                const std::uint64_t fieldBits =
                    static_cast<std::uint64_t>(global.reportSize) * static_cast<std::uint64_t>(global.reportCount);
                std::uint64_t& total = bits[reportType][global.reportId];
                // Both parts are capped at kMaxReportBits, so their sum cannot overflow 64 bits.
                if (fieldBits > kMaxReportBits || total + fieldBits > kMaxReportBits) {
                    *error = At(offset, "report longer than the link accepts");
                    return false;
                }
                total += fieldBits;
                typeSeen[reportType] = true;
            }
        } else if (type == 1) {  // global item
            switch (tag) {
            case 0x7: global.reportSize = value; break;
            case 0x9: global.reportCount = value; break;
            case 0x8:
                // Only ids 1 to 255 index the 256-entry table, which leaves 0 meaning unnumbered.
                if (value == 0 || value > 255) {
                    *error = At(offset, "invalid report id");
                    return false;
                }
                if (unnumberedMainItem) {
                    *error = At(offset, "numbered and unnumbered reports mixed");
                    return false;
                }
                global.reportId = value;
                numbered = true;
                break;
            case 0xA:
                if (stackDepth == kMaxGlobalStackDepth) {
                    *error = At(offset, "Push nested too deeply");
                    return false;
                }
                // Push saves the whole global state, Report ID included, and Pop restores it.
                stack[stackDepth++] = global;
                break;
            case 0xB:
                if (stackDepth == 0) {
                    *error = At(offset, "Pop without Push");
                    return false;
                }
                global = stack[--stackDepth];
                break;
            // Other global items, such as usage page and logical range, do not change lengths.
            default: break;
            }
        }
        // Local items (usages, designators, strings) do not change lengths; type 3 is reserved.
        offset += 1 + static_cast<std::size_t>(size);
    }
    if (collectionDepth != 0) {
        *error = "Collection without End Collection";
        return false;
    }

    // The largest total over all 256 ids covers both cases, since unnumbered reports all sit under
    // id 0.
    const auto longest = [&](int reportType) -> std::size_t {
        if (!typeSeen[reportType]) return 0;
        std::uint64_t most = 0;
        for (std::uint64_t reportBits : bits[reportType]) most = reportBits > most ? reportBits : most;
        // Example: 12 bits gives (12+7)/8 = 2 bytes, plus 1 for the id = 3.
        return static_cast<std::size_t>((most + 7) / 8) + 1;
    };
    lengths->input = longest(kInput);
    lengths->output = longest(kOutput);
    lengths->feature = longest(kFeature);
    lengths->numbered = numbered;
    return true;
}

}  // namespace tavu::hid
