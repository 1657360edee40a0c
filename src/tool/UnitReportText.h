// The unit's input reports as one line each (controls:, touch:, text: or ignored:), shared by
// `unit read` and `unit virtual`. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tavu::tool {

std::string DescribeInputReport(const std::uint8_t* report, std::size_t length);

}  // namespace tavu::tool
