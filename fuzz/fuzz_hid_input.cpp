// libFuzzer target: what the unit's USB side hands us. The first byte picks: a report descriptor
// (read from sysfs when the link opens, to size the reports), or a stream of input reports cut at
// lengths the input gives (mostly a whole 25-byte report; also short and long ones, as a faulty
// or foreign device may send).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "controller/InputReport.h"
#include "hid/ReportDescriptor.h"
#include "hid/UnitIds.h"

namespace {

void FuzzDescriptor(const std::uint8_t* data, std::size_t size) {
    tavu::hid::ReportLengths lengths;
    std::string error;
    if (tavu::hid::ParseReportDescriptor(std::span<const std::uint8_t>(data, size), &lengths, &error) &&
        (lengths.input > tavu::hid::kMaxReportBytes || lengths.output > tavu::hid::kMaxReportBytes ||
         lengths.feature > tavu::hid::kMaxReportBytes))
        std::abort();
}

void FuzzInputReports(const std::uint8_t* data, std::size_t size) {
    std::size_t at = 0;
    while (at < size) {
        const std::size_t length = data[at] < 200 ? 25 : data[at] - 200;
        ++at;
        const std::size_t take = std::min(length, size - at);
        const auto report = tavu::controller::DecodeInputReport(data + at, take);
        if (report.text.size() > 22) std::abort();
        at += take;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    if (data[0] & 1)
        FuzzDescriptor(data + 1, size - 1);
    else
        FuzzInputReports(data + 1, size - 1);
    return 0;
}
