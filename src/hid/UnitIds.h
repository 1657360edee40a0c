// The unit's USB identity and the fixed sizes of its reports.
//
// Plain constants; any thread. The udev rule installed with the program names the same ids (a test
// compares them).
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavu::hid {

inline constexpr std::uint16_t kUnitVendorId = 0x2B7D;
inline constexpr std::uint16_t kUnitProductId = 0x61A4;

// Output reports: byte 0 is the report id 0, bytes 1-64 the payload.
inline constexpr std::size_t kOutputReportBytes = 65;
// Input reports shorter than this carry no complete control state and are dropped by the logic.
inline constexpr std::size_t kMinInputReportBytes = 25;

// The longest report (id byte included) a link accepts. hidraw itself moves at most 4096 bytes per
// report; a descriptor announcing more is treated as damaged rather than sized for.
inline constexpr std::size_t kMaxReportBytes = 4097;

}  // namespace tavu::hid
