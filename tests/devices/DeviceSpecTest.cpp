#include <gtest/gtest.h>

#include <string>

#include "devices/DeviceSpec.h"

namespace tavu {
namespace {

struct SpecCase {
    std::string spec;
    long long type;
    std::string id;
};

TEST(DeviceSpec, ParsesFamilyAndIdFromEveryShapeOfText) {
    const std::string longId(200, 'x');
    const SpecCase cases[] = {
        {"[dev]:0;[id]:No Sound;", 0, "No Sound"},
        {"[dev]:16;[id]:ASIO Card;", 16, "ASIO Card"},
        {"", 0, ""},                                    // empty: No Sound
        {"[id]:hw:1,0;", 0, "hw:1,0"},                  // no family marker counts as family 0
        {"[dev]:4;", 4, ""},                            // no id
        {"[dev]:x;[id]:y;", 0, "y"},                    // no number after the marker
        {"[dev]:-1;[id]:last", -1, "last"},             // no closing ';' after the id
        {"junk[dev]:2;[id]:first;[id]:second;", 2, "first"},
        {"[dev]:99999999999999999999;[id]:a;", 9223372036854775807LL, "a"},  // saturates, names no family
        {"[dev]:0;[id]:" + longId + ";", 0, std::string(128, 'x')},          // ids stop at 128 characters
    };
    for (const auto& c : cases) {
        const DeviceSpecParts parts = ParseDeviceSpec(c.spec);
        EXPECT_EQ(parts.type, c.type) << c.spec;
        EXPECT_EQ(parts.id, c.id) << c.spec;
    }
}

TEST(DeviceSpec, BuildsTheTextThatParsesBack) {
    EXPECT_EQ(MakeDeviceSpec(0, "No Sound"), kNoSoundDeviceSpec);
    const std::string spec = MakeDeviceSpec(4, "TAVU_USB");
    EXPECT_EQ(spec, "[dev]:4;[id]:TAVU_USB;");
    EXPECT_EQ(ParseDeviceSpec(spec).type, 4);
    EXPECT_EQ(ParseDeviceSpec(spec).id, "TAVU_USB");
}

}  // namespace
}  // namespace tavu
