/*
 * Checks MixBus through its stage interface: it sums only its enabled inputs, passes Configure on
 * to them, skips disabled inputs without reading them, writes silence when no input contributes,
 * and keeps hooks and queries from reaching its inputs.
 */
#include "engine/MixBus.h"

#include <gtest/gtest.h>

#include "StageTestSupport.h"
#include "engine/NullStage.h"

namespace tavu {
namespace {

using test::ConstantStage;
using test::ReadBlocks;

constexpr std::uint32_t kFrames = 256;

TEST(MixBusStageTest, SumsItsEnabledInputs) {
    ConstantStage a(0.125), b(0.25), c(0.5), d(0.0625);
    MixBus bus;
    bus.SetBusInput(0, &a);
    bus.SetBusInput(1, &b);
    bus.SetBusInput(2, &c);
    bus.SetBusInput(3, &d);
    bus.Configure(kFrames, 2, 48000);
    // Configure is passed on to the connected inputs, four calls in all here.
    EXPECT_EQ(a.configures + b.configures + c.configures + d.configures, 4);

    const std::vector<double> all = ReadBlocks(bus, kFrames, 2, 2);
    // 0.125 + 0.25 + 0.5 + 0.0625 = 0.9375; these powers of two add without rounding, so exact
    // equality holds.
    for (double v : all) ASSERT_EQ(v, 0.9375);

    bus.SetInputDisabled(1, 1);
    EXPECT_EQ(bus.IsInputDisabled(1), 1);
    const std::vector<double> some = ReadBlocks(bus, kFrames, 2);
    // Without b: 0.9375 - 0.25 = 0.6875.
    for (double v : some) ASSERT_EQ(v, 0.6875);
    // b was read once per block of the first two-block read, and never after it was disabled.
    EXPECT_EQ(b.reads, 2) << "a disabled input is not read";
}

// The first input read goes straight into the output; it must be the first *enabled* one, or
// whatever the caller's buffer held would be summed into the mix.
TEST(MixBusStageTest, FirstEnabledInputReplacesTheCallersBlock) {
    ConstantStage a(0.3), b(0.2), c(0.1);
    MixBus bus;
    bus.SetBusInput(0, &a);
    bus.SetBusInput(1, &b);
    bus.SetBusInput(3, &c);
    bus.Configure(kFrames, 2, 48000);
    bus.SetInputDisabled(0, 1);

    // Filling with 99.0 exposes leftover caller data: with a disabled, b (0.2) must replace it and
    // c (0.1) be added, giving 0.3.
    std::vector<double> out(kFrames * 2, 99.0);
    {
        ScopedAudioThread audio;
        bus.ReadDouble(out.data(), kFrames, 2);
    }
    for (double v : out) ASSERT_DOUBLE_EQ(v, 0.3);
}

TEST(MixBusStageTest, WithoutConnectedEnabledInputsTheOutputIsSilence) {
    MixBus bus;
    for (int i = 0; i < bus.GetInputCount(); ++i) bus.SetBusInput(i, &NullStage::Instance());
    bus.Configure(kFrames, 2, 48000);
    for (double v : ReadBlocks(bus, kFrames, 2)) ASSERT_EQ(v, kSilence);

    ConstantStage a(0.5);
    bus.SetBusInput(2, &a);
    // A connected but disabled input leaves the output silent as well.
    bus.SetInputDisabled(2, 1);
    for (double v : ReadBlocks(bus, kFrames, 2)) ASSERT_EQ(v, kSilence);
}

TEST(MixBusStageTest, HooksStopAtTheBus) {
    ConstantStage a(0.5);
    MixBus bus;
    bus.SetBusInput(0, &a);
    // StartHook is not passed to the input, and CountQuery returns 0 even with an input attached.
    bus.StartHook();
    EXPECT_EQ(a.starts, 0);
    EXPECT_EQ(bus.CountQuery(), 0);
    bus.SetBusInput(7, &a);  // out of range: ignored
    EXPECT_EQ(bus.GetBusInput(7), nullptr);
}

}  // namespace
}  // namespace tavu
