// InputReportCopy: one input report copied off the read thread, carried as a counted reference in a
// port message to the GUI thread, where the controller logic translates it.
//
// Threads: made on the read thread, read and released on the GUI thread. Owner: the port message
// (one reference), given back by the controller window after its broadcast or when dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/RefObject.h"

namespace tavu::controller {

class InputReportCopy final : public RefObject {
public:
    InputReportCopy(const std::uint8_t* report, std::size_t length) : bytes(report, report + length) {}
    const std::vector<std::uint8_t> bytes;
};

}  // namespace tavu::controller
