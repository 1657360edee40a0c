// Report lengths from a HID report descriptor, counted the way the HID class capabilities count
// them: for each report type the longest report of any report id, in whole bytes, plus one byte for
// the report id (also when the reports are unnumbered, where that byte is 0).
//
// Pure function; any thread. The descriptor is untrusted input: every item is bounds-checked,
// sizes are multiplied without overflow and totals are capped at kMaxReportBytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace tavu::hid {

struct ReportLengths {
    std::size_t input = 0;    // bytes, id byte included; 0 when there are no input reports
    std::size_t output = 0;
    std::size_t feature = 0;
    bool numbered = false;    // the descriptor declares report ids (the first byte of a report is its id)
};

// The descriptor the kernel exposes is at most this long.
inline constexpr std::size_t kMaxDescriptorBytes = 4096;

// Fills lengths and returns true, or returns false with a one-line reason in error.
bool ParseReportDescriptor(std::span<const std::uint8_t> descriptor, ReportLengths* lengths, std::string* error);

}  // namespace tavu::hid
