/*
 * Tests channel and device listing and driver opening. EnumerateChannels must list stereo pairs
 * before mono channels and return the AND of its callback's results. EnumerateDevices, run on a
 * registry whose families each offer devices "a" then "b", must keep a fixed family order and
 * apply each family's refusal rule. OpenDriver must turn specs into drivers or report what it
 * cannot build to the sink.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/DeviceEnumerator.h"
#include "devices/DeviceErrors.h"
#include "devices/DeviceSpec.h"
#include "devices/EnumerateChannels.h"
#include "devices/NoSoundDriver.h"
#include "DeviceTestSupport.h"

namespace tavu {
namespace {

struct Channel {
    std::string name;
    int first, count;
    bool operator==(const Channel&) const = default;
};

// Accepts every entry and records each name, first channel and size in call order.
std::vector<Channel> ListChannels(int count) {
    std::vector<Channel> channels;
    EnumerateChannels(count, [&](const std::string& name, int first, int size) {
        channels.push_back({name, first, size});
        return 1;
    });
    return channels;
}

TEST(EnumerateChannels, ListsPairsThenSingleChannels) {
    EXPECT_EQ(ListChannels(2), (std::vector<Channel>{{"Stereo 1-2", 1, 2}, {"Mono 1", 1, 1}, {"Mono 2", 2, 1}}));

    // Six channels give three pairs followed by six monos, nine entries in all.
    const auto six = ListChannels(6);
    ASSERT_EQ(six.size(), 9u);
    EXPECT_EQ(six[0], (Channel{"Stereo 1-2", 1, 2}));
    EXPECT_EQ(six[2], (Channel{"Stereo 5-6", 5, 2}));
    EXPECT_EQ(six[3], (Channel{"Mono 1", 1, 1}));
    EXPECT_EQ(six[8], (Channel{"Mono 6", 6, 1}));
}

TEST(EnumerateChannels, ResultIsTheAndOfEveryCallback) {
    int calls = 0;
    // The second call, Mono 1, is refused, yet Mono 2 is still offered and the result is 0. Zero
    // channels make no calls and return 1.
    EXPECT_EQ(EnumerateChannels(2, [&](const std::string&, int, int) { return ++calls == 2 ? 0 : 1; }), 0);
    EXPECT_EQ(calls, 3) << "a refusal does not end the listing";
    EXPECT_EQ(EnumerateChannels(0, [](const std::string&, int, int) { return 0; }), 1);
}

// A registry with a stand-in for every family, each listing devices "a" and "b", registered in
// an order unlike the listing order so that the order can only come from the enumerator.
DriverFamilyRegistry AllFamilies() {
    // Each family offers "b" only when the visit of "a" returns nonzero. What the enumerator hands
    // back to the family therefore decides whether "b" is listed.
    DriverFamilyRegistry registry;
    const DeviceType types[] = {kDeviceMme, kDeviceDirectSoundRecord, kDeviceDirectSoundNormal, kDeviceAsio,
                                kDeviceDirectSoundMultiChannel, kDeviceDirectSound3D};
    for (DeviceType type : types) {
        DriverFamily family;
        family.type = type;
        // ASIO ends the whole enumeration on a refusal, MME ignores refusals, and every other
        // family ends only itself.
        family.onRefusal = type == kDeviceAsio ? DriverFamily::OnRefusal::kEndEnumeration
                           : type == kDeviceMme ? DriverFamily::OnRefusal::kIgnore
                                                : DriverFamily::OnRefusal::kEndFamily;
        family.listDevices = [](const DeviceVisitor& visit) {
            if (visit("a", "a")) visit("b", "b");
        };
        registry.Register(family);
    }
    registry.Register(NoSoundFamily());
    return registry;
}

struct EnumerationCase {
    const char* what;
    int mask;
    std::string refuse;  // the DeviceSpec text the callback refuses
    int result;
    std::vector<std::string> listed;
};

TEST(EnumerateDevices, KeepsTheFamilyOrderAndTheStopRules) {
    const DriverFamilyRegistry registry = AllFamilies();
    const std::string noSound(kNoSoundDeviceSpec);
    auto spec = [](int type, const char* id) { return MakeDeviceSpec(type, id); };
    // With mask 0 the order is No Sound, then types 16, 2, 8, 4, 32 and 1, unlike the order of
    // registration. Mask 7 keeps types 1, 2 and 4, and No Sound is still listed first. A refusal
    // of type 16 returns 0 and stops everything. A refusal of type 2 drops its "b" but lets type 8
    // continue and returns 1. A refusal of type 1 still lists "b", so the enumerator must return 1
    // to that family.
    const EnumerationCase cases[] = {
        {"all families", 0, "", 1,
         {noSound, spec(16, "a"), spec(16, "b"), spec(2, "a"), spec(2, "b"), spec(8, "a"), spec(8, "b"), spec(4, "a"),
          spec(4, "b"), spec(32, "a"), spec(32, "b"), spec(1, "a"), spec(1, "b")}},
        {"the Engine's mask", 7, "", 1, {noSound, spec(2, "a"), spec(2, "b"), spec(4, "a"), spec(4, "b"), spec(1, "a"), spec(1, "b")}},
        {"No Sound refused", 0, noSound, 0, {noSound}},
        {"ASIO refused", 0, spec(16, "a"), 0, {noSound, spec(16, "a")}},
        {"DirectSound refused", 2 | 8, spec(2, "a"), 1, {noSound, spec(2, "a"), spec(8, "a"), spec(8, "b")}},
        {"MME refused", 1, spec(1, "a"), 1, {noSound, spec(1, "a"), spec(1, "b")}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> listed;
        const int result = EnumerateDevices(
            registry,
            [&](const std::string& s, const std::string&) {
                listed.push_back(s);
                return s == c.refuse ? 0 : 1;
            },
            c.mask);
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(listed, c.listed) << c.what;
    }
}

TEST(EnumerateDevices, BuiltInListStartsWithNoSound) {
    std::vector<std::pair<std::string, std::string>> listed;
    EnumerateDevices([&](const std::string& s, const std::string& name) {
        listed.emplace_back(s, name);
        return 1;
    }, 0);
    ASSERT_FALSE(listed.empty());
    // The built-in registry lists No Sound first, under its fixed spec and the name "No Sound".
    EXPECT_EQ(listed[0], (std::pair<std::string, std::string>{std::string(kNoSoundDeviceSpec), "No Sound"}));
}

TEST(OpenDriver, BuildsTheNamedFamilyAndReportsWhatItCannotBuild) {
    test::RecordingSink sink;
    const auto& builtIn = DriverFamilyRegistry::BuiltIn();
    // Both an empty spec and an unparsable one fall back to a NoSoundDriver without reporting any
    // error.
    EXPECT_NE(dynamic_cast<NoSoundDriver*>(OpenDriver(builtIn, "", nullptr, &sink).get()), nullptr)
        << "an empty spec names No Sound";
    EXPECT_NE(dynamic_cast<NoSoundDriver*>(OpenDriver(builtIn, "garbage", nullptr, &sink).get()), nullptr);
    EXPECT_TRUE(sink.Codes().empty());

    // Type 3 has no family, and 4294967296 is 2^32, which must not wrap to type 0, No Sound. Each
    // adds one kErrorDeviceOpen.
    EXPECT_EQ(OpenDriver(builtIn, "[dev]:3;[id]:x;", nullptr, &sink), nullptr);
    EXPECT_EQ(OpenDriver(builtIn, "[dev]:4294967296;[id]:x;", nullptr, &sink), nullptr) << "no truncation to 0";
    EXPECT_EQ(sink.Codes(), (std::vector<int>{kErrorDeviceOpen, kErrorDeviceOpen}));

    DriverFamilyRegistry refusing;
    DriverFamily family = NoSoundFamily();
    // A driver whose SelectDevice returns 0 makes OpenDriver return null, even for the No Sound
    // spec.
    family.create = [](ErrorSink* s) -> std::unique_ptr<AudioDriver> {
        struct Refusing : NoSoundDriver {
            using NoSoundDriver::NoSoundDriver;
            int SelectDevice(const char*, WindowHandle) override { return 0; }
        };
        return std::make_unique<Refusing>(s);
    };
    refusing.Register(family);
    EXPECT_EQ(OpenDriver(refusing, std::string(kNoSoundDeviceSpec), nullptr, &sink), nullptr);
}

}  // namespace
}  // namespace tavu
