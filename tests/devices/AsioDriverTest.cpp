// The ASIO host over a driver of the test's own: a stand-in for vendor hardware, whose channel
// counts, sample types and results the test chooses and whose buffer switch the test runs.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "DeviceTestSupport.h"
#include "MmeTestSupport.h"
#include "devices/AsioDriver.h"
#include "devices/DeviceEnumerator.h"
#include "devices/DeviceErrors.h"

namespace tavu {
namespace {

using test::CountingSink;
using test::RecordingStage;

// Driver behaviour chosen per test. Each FakeAsio copies it when a catalog factory builds it, so
// only values set before SelectDevice reach the driver.
struct FakeSettings {
    long inputs = 2;
    long outputs = 8;
    long granularity = 64;
    AsioError sampleRateResult = kAsioOk;
    // The default reports kAsioNotPresent; the sample-type test sets kAsioOk and then expects
    // UsesOutputReady and one OutputReady call for each switch.
    AsioError outputReadyResult = kAsioNotPresent;
    std::vector<AsioSampleType> outputTypes;  // per channel; float when missing
    std::vector<AsioSampleType> inputTypes;
    // When set, Init fails, which the host reports as 1000 and which leaves no driver loaded.
    bool failInit = false;
};

// Answers the host's driver calls from FakeSettings and fixed numbers. It allocates the
// double-buffered channel memory the host writes into, and keeps the callbacks it was given so the
// test can run switches and messages itself.
class FakeAsio final : public AsioDriverInterface {
public:
    explicit FakeAsio(const FakeSettings& settings) : s_(settings) {}
    bool Init(void*) override { return !s_.failInit; }
    std::string GetDriverName() const override { return "fake"; }
    long GetDriverVersion() const override { return 1; }
    std::string GetErrorMessage() const override { return "no hardware"; }
    AsioError Start() override { started = true; return kAsioOk; }
    AsioError Stop() override { started = false; return kAsioOk; }
    AsioError GetChannels(long& inputs, long& outputs) override {
        inputs = s_.inputs;
        outputs = s_.outputs;
        return kAsioOk;
    }
    // The sizes are fixed at 64, 2048 and 256 so the buffer-size test can check them; only
    // granularity comes from the settings.
    AsioError GetBufferSize(long& minimum, long& maximum, long& preferred, long& granularity) override {
        minimum = 64;
        maximum = 2048;
        preferred = 256;
        granularity = s_.granularity;
        return kAsioOk;
    }
    AsioError SetSampleRate(double) override { return s_.sampleRateResult; }
    AsioError GetSamplePosition(std::int64_t& position, std::int64_t& time) override {
        position = time = 0;
        return kAsioOk;
    }
    AsioError GetChannelInfo(AsioChannelInfo& info) override {
        const auto& types = info.isInput ? s_.inputTypes : s_.outputTypes;
        info.type = static_cast<std::size_t>(info.channel) < types.size() ? types[static_cast<std::size_t>(info.channel)]
                                                                          : kAsioFloat32Lsb;
        return kAsioOk;
    }
    // Gives each channel one vector of 2*size int32, with buffers[0] at its start and buffers[1]
    // at element size. With size 64 that is 128 values, and half 1 begins at element 64. Values of
    // 32 bits also hold the 16-bit and float types.
    AsioError CreateBuffers(AsioBufferInfo* infos, long count, long size, const AsioCallbacks& cb) override {
        callbacks = cb;
        frames = size;
        memory.assign(static_cast<std::size_t>(count), std::vector<std::int32_t>(static_cast<std::size_t>(size) * 2, 0));
        // Each entry is overwritten once its pointers are set, so tests see the same channel,
        // direction and pointers the host got back.
        created.assign(infos, infos + count);
        for (long i = 0; i < count; ++i) {
            infos[i].buffers[0] = memory[static_cast<std::size_t>(i)].data();
            infos[i].buffers[1] = memory[static_cast<std::size_t>(i)].data() + size;
            created[static_cast<std::size_t>(i)] = infos[i];
        }
        return kAsioOk;
    }
    // Only the record of created buffers is cleared; memory stays, so samples can still be read
    // after Stop.
    AsioError DisposeBuffers() override {
        created.clear();
        return kAsioOk;
    }
    AsioError ControlPanel() override { return kAsioOk; }
    AsioError OutputReady() override {
        ++outputReadyCalls;
        return s_.outputReadyResult;
    }

    // Runs one buffer switch on the calling thread, as the driver's real-time thread would.
    void Switch(long index, bool directProcess = true) { callbacks.bufferSwitch(callbacks.context, index, directProcess); }
    // Sends a message through the host's message callback and returns the host's answer.
    long Message(long selector, long value = 0) { return callbacks.message(callbacks.context, selector, value); }

    FakeSettings s_;
    AsioCallbacks callbacks;
    long frames = 0;
    bool started = false;
    int outputReadyCalls = 0;
    std::vector<AsioBufferInfo> created;
    std::vector<std::vector<std::int32_t>> memory;  // one per channel; wide enough for every type
};

// A catalog of fake drivers; the last one made is kept for the test to drive.
struct FakeCatalog {
    std::vector<std::string> names{"Fake Card"};
    FakeSettings settings;
    // Not owning; it is overwritten each time an entry's factory runs.
    FakeAsio* last = nullptr;

    // Builds the entry list afresh on every call. The factories capture this, so settings are read
    // when they run, and the catalog must outlive every use of them.
    AsioDriverCatalog Catalog() {
        return [this] {
            std::vector<AsioDriverEntry> entries;
            for (const auto& name : names) {
                entries.push_back({name, [this]() -> std::unique_ptr<AsioDriverInterface> {
                                       auto driver = std::make_unique<FakeAsio>(settings);
                                       last = driver.get();
                                       return driver;
                                   }});
            }
            return entries;
        };
    }
};

// A stage that fills its block with one value.
class ConstantStage : public ChannelProcessor {
public:
    explicit ConstantStage(double value) : value_(value) {}
    void Configure(std::uint32_t, std::uint32_t, std::uint32_t) override {}
    int ReadDouble(double* buffer, std::uint32_t frames, std::uint32_t channels) override {
        // The count is computed in 64 bits so that frames times channels cannot overflow a 32-bit
        // product.
        for (std::uint64_t i = 0; i < std::uint64_t{frames} * channels; ++i) buffer[i] = value_;
        return 0;
    }

private:
    double value_;
};

// An input stage that keeps the first sample of each channel of the last block it was given.
class InputSnapshot : public ChannelProcessor {
public:
    void Configure(std::uint32_t, std::uint32_t, std::uint32_t) override {}
    // Reading buffer[c] as channel c's first sample relies on the block being laid out frame by
    // frame; at most two channels are kept.
    int ReadDouble(double* buffer, std::uint32_t, std::uint32_t channels) override {
        for (std::uint32_t c = 0; c < channels && c < 2; ++c) first[c] = buffer[c];
        return 0;
    }
    double first[2] = {0.0, 0.0};
};

// A name starting with upper-case ASIO is kept, and any other name gains the ASIO prefix. Results
// are cut to 31 characters ending in three dots: "ASIO JACK " is 10 characters, 18 more reach 28,
// and the dots make 31.
TEST(AsioHost, ListsDriversUnderTheirNamesAndLoadsByTheFullName) {
    EXPECT_EQ(AsioHost::DisplayName("ASIO4ALL v2"), "ASIO4ALL v2");
    EXPECT_EQ(AsioHost::DisplayName("JACK main"), "ASIO JACK main");
    EXPECT_EQ(AsioHost::DisplayName("Asio lower case"), "ASIO Asio lower case");
    const std::string longName = "JACK a-server-with-a-rather-long-name";
    EXPECT_EQ(AsioHost::DisplayName(longName), "ASIO JACK a-server-with-a-ra...");

    FakeCatalog catalog;
    catalog.names.clear();
    for (int i = 0; i < 30; ++i) catalog.names.push_back("card " + std::to_string(i));
    catalog.names[3] = longName;
    // From 30 names, List returns only kMaxListed entries, and each id keeps the full name.
    const auto listed = AsioHost::List(catalog.Catalog());
    ASSERT_EQ(listed.size(), AsioHost::kMaxListed);
    EXPECT_EQ(listed[3].id, longName);
    EXPECT_EQ(listed[3].displayName, "ASIO JACK a-server-with-a-ra...");

    // The listed id opens the driver although its display name was cut.
    CountingSink sink;
    AsioDriver driver(&sink, catalog.Catalog());
    // Selecting by the full id loads the driver even though its display name was cut, and the host
    // singleton records that name.
    EXPECT_EQ(driver.SelectDevice(listed[3].id.c_str(), nullptr), 1);
    EXPECT_EQ(AsioHost::Instance().LoadedName(), longName);
    EXPECT_EQ(driver.SelectDevice("no such driver", nullptr), 0);
    EXPECT_EQ(driver.SelectDevice(nullptr, nullptr), 0);
    EXPECT_EQ(sink.Codes(), (std::vector<int>{kErrorDeviceOpen, kErrorDeviceOpen}));
}

// The host holds one loaded driver at a time, so b's selection unloads a's. After that, a sees no
// outputs, AssignOutput fails with kErrorChannelRange, StartSelf fails with 1000, and Stop adds no
// report.
TEST(AsioHost, ASecondDriverReleasesTheFirstWhichThenFindsNoDriver) {
    FakeCatalog catalog;
    catalog.names = {"one", "two"};
    CountingSink sinkA, sinkB;
    AsioDriver a(&sinkA, catalog.Catalog());
    AsioDriver b(&sinkB, catalog.Catalog());
    ASSERT_EQ(a.SelectDevice("one", nullptr), 1);
    ASSERT_EQ(b.SelectDevice("two", nullptr), 1);
    EXPECT_EQ(AsioHost::Instance().LoadedName(), "two");
    EXPECT_EQ(a.OutputChannelCount(), 0);
    RecordingStage stage;
    EXPECT_EQ(a.AssignOutput(1, 2, &stage), 0);
    EXPECT_EQ(a.StartSelf(256, 44100), 0);
    a.Stop();
    EXPECT_EQ(sinkA.Codes(), (std::vector<int>{kErrorChannelRange, 1000}));
    EXPECT_EQ(b.OutputChannelCount(), 8);
}

// A driver whose Init fails is not kept loaded, and the failure is reported as 1000.
TEST(AsioHost, FailedInitReleasesTheDriverAndReports1000) {
    FakeCatalog catalog;
    catalog.settings.failInit = true;
    CountingSink sink;
    AsioDriver driver(&sink, catalog.Catalog());
    EXPECT_EQ(driver.SelectDevice("Fake Card", nullptr), 0);
    EXPECT_EQ(AsioHost::Instance().LoadedName(), "");
    EXPECT_EQ(sink.Codes(), std::vector<int>{1000});
}

// The SetSampleRate result decides the start. The seven error results map in order onto 1000 to
// 1006, -42 fails the start without a report, and only kAsioSuccess starts.
TEST(AsioHost, DriverErrorsAreReportedAs1000To1006) {
    struct Case {
        AsioError result;
        std::vector<int> codes;
    };
    const Case cases[] = {{kAsioNotPresent, {1000}}, {kAsioHardwareMalfunction, {1001}},
                          {kAsioInvalidParameter, {1002}}, {kAsioInvalidMode, {1003}},
                          {kAsioSamplePositionStuck, {1004}}, {kAsioNoClock, {1005}},
                          {kAsioNoMemory, {1006}}, {-42, {}}, {kAsioSuccess, {}}};
    for (const Case& c : cases) {
        FakeCatalog catalog;
        catalog.settings.sampleRateResult = c.result;
        CountingSink sink;
        AsioDriver driver(&sink, catalog.Catalog());
        ASSERT_EQ(driver.SelectDevice("Fake Card", nullptr), 1);
        ConstantStage stage(0.5);
        ASSERT_EQ(driver.AssignOutput(1, 2, &stage), 1);
        const int started = driver.StartSelf(256, 48000);
        driver.Stop();
        EXPECT_EQ(started, c.result == kAsioSuccess ? 1 : 0) << c.result;
        EXPECT_EQ(sink.Codes(), c.codes) << c.result;
    }
}

// With no driver loaded, GetBufferSizes returns zeros and reports 1000. Once a driver is loaded,
// its sizes are passed on, and a granularity of -1, the ASIO sign for power-of-two sizes, comes
// back as 2.
TEST(AsioHost, BufferSizesComeFromTheDriverWithPowerOfTwoGranularityAsTwo) {
    FakeCatalog catalog;
    catalog.settings.granularity = -1;
    CountingSink sink;
    AsioDriver driver(&sink, catalog.Catalog());
    const BufferSizes none = driver.GetBufferSizes();
    EXPECT_EQ(none.preferred, 0u);
    EXPECT_EQ(sink.Codes(), std::vector<int>{1000});
    ASSERT_EQ(driver.SelectDevice("Fake Card", nullptr), 1);
    const BufferSizes sizes = driver.GetBufferSizes();
    EXPECT_EQ(sizes.minimum, 64u);
    EXPECT_EQ(sizes.maximum, 2048u);
    EXPECT_EQ(sizes.preferred, 256u);
    EXPECT_EQ(sizes.granularity, 2u);
}

// Outputs 1-2 and 5 are assigned, so the highest is 5, and rounding up to a pair gives 6 whether
// the driver has 8, 6 or 5 outputs.
TEST(AsioHost, ChannelsInUseAreTheHighestAssignedRoundedUpToAPair) {
    struct Case {
        long driverOutputs;
        long expected;
    };
    for (const Case c : {Case{8, 6}, Case{6, 6}, Case{5, 6}}) {
        FakeCatalog catalog;
        catalog.settings.outputs = c.driverOutputs;
        CountingSink sink;
        AsioDriver driver(&sink, catalog.Catalog());
        ASSERT_EQ(driver.SelectDevice("Fake Card", nullptr), 1);
        ConstantStage pair(0.5), single(0.25);
        ASSERT_EQ(driver.AssignOutput(1, 2, &pair), 1);
        ASSERT_EQ(driver.AssignOutput(5, 1, &single), 1);
        ASSERT_EQ(driver.StartSelf(256, 44100), 1);
        EXPECT_EQ(driver.OutputsInUse(), c.expected) << c.driverOutputs;
        EXPECT_EQ(driver.InputsInUse(), 0);
        ASSERT_EQ(catalog.last->created.size(), static_cast<std::size_t>(c.expected));
        for (long i = 0; i < c.expected; ++i) {
            EXPECT_FALSE(catalog.last->created[static_cast<std::size_t>(i)].isInput);
            EXPECT_EQ(catalog.last->created[static_cast<std::size_t>(i)].channel, i);
        }
        driver.Stop();
        EXPECT_TRUE(catalog.last->created.empty()) << "buffers are disposed when the driver stops";
    }
}

// The first four outputs get one stage each, and outputs 5 and 6 share one. The host converts by
// type: zero becomes 1 in 32-bit, -3.0 stops at -2147483647, 1.5 stops at 1.0f, and 0.5 in 16-bit
// lands near 16384. The type with no conversion stays untouched.
TEST(AsioHost, EachSampleTypeIsConvertedIntoTheHalfOfTheSwitch) {
    FakeCatalog catalog;
    catalog.settings.outputs = 6;
    catalog.settings.outputTypes = {kAsioInt32Lsb, kAsioInt32Lsb, kAsioFloat32Lsb, kAsioFloat32Lsb,
                                    kAsioInt16Lsb, static_cast<AsioSampleType>(20)};
    catalog.settings.outputReadyResult = kAsioOk;
    CountingSink sink;
    AsioDriver driver(&sink, catalog.Catalog());
    ASSERT_EQ(driver.SelectDevice("Fake Card", nullptr), 1);
    ConstantStage zero(0.0), over(1.5), under(-3.0), half(0.5), silent(kSilence);
    ASSERT_EQ(driver.AssignOutput(1, 1, &zero), 1);
    ASSERT_EQ(driver.AssignOutput(2, 1, &under), 1);
    ASSERT_EQ(driver.AssignOutput(3, 1, &over), 1);
    ASSERT_EQ(driver.AssignOutput(4, 1, &half), 1);
    ASSERT_EQ(driver.AssignOutput(5, 2, &half), 1);
    ASSERT_EQ(driver.StartSelf(64, 44100), 1);
    EXPECT_TRUE(driver.UsesOutputReady());
    FakeAsio& fake = *catalog.last;

    // Every switch uses index 1, so GetBufferIndex ends at 1 and half 0 is never written.
    for (int i = 0; i < 40; ++i) fake.Switch(1);
    EXPECT_EQ(driver.GetBufferIndex(), 1);
    const long frames = fake.frames;
    // Each channel vector holds half 0 and then half 1, so side*frames+frame finds a sample.
    auto sample32 = [&](int channel, int side, long frame) { return fake.memory[channel][side * frames + frame]; };
    auto sampleFloat = [&](int channel, int side, long frame) {
        float value;
        std::memcpy(&value, &fake.memory[channel][side * frames + frame], sizeof value);
        return value;
    };
    // A 16-bit half starts at the same int32 offset as a 32-bit one and packs its samples into the
    // front of that half.
    auto sample16 = [&](int channel, int side, long frame) {
        return reinterpret_cast<const std::int16_t*>(fake.memory[channel].data() + side * frames)[frame];
    };
    EXPECT_EQ(sample32(0, 1, 10), 1) << "an exact zero never reaches the device";
    EXPECT_EQ(sample32(1, 1, 10), -2147483647);
    EXPECT_EQ(sampleFloat(2, 1, 10), 1.0f);
    EXPECT_EQ(sampleFloat(3, 1, 10), 0.5f);
    EXPECT_NEAR(sample16(4, 1, 10), 16384, 2);
    EXPECT_EQ(fake.memory[5][frames + 10], 0) << "a type without conversion is left alone";
    EXPECT_EQ(sample32(0, 0, 10), 0) << "the other half is the driver's";
    // One call comes before the switches, plus one for each of the 40.
    EXPECT_EQ(fake.outputReadyCalls, 1 + 40);
    driver.Stop();
    EXPECT_TRUE(sink.Codes().empty());
}

// Input buffers follow the outputs, so the first input sits at index OutputsInUse. Switch(0) must
// convert half 0 before the stage reads it, so the 16-bit -16384 arrives as -16384/32767.0.
TEST(AsioHost, InputsAreConvertedBeforeTheirStageReadsThem) {
    FakeCatalog catalog;
    catalog.settings.inputTypes = {kAsioInt16Lsb, kAsioFloat32Lsb};
    CountingSink sink;
    AsioDriver driver(&sink, catalog.Catalog());
    ASSERT_EQ(driver.SelectDevice("Fake Card", nullptr), 1);
    InputSnapshot snapshot;
    AudioDriver::ChannelGroup* group = driver.AssignInput(1, 2);
    ASSERT_NE(group, nullptr);
    group->processor = &snapshot;
    ConstantStage out(0.1);
    ASSERT_EQ(driver.AssignOutput(1, 2, &out), 1);
    ASSERT_EQ(driver.StartSelf(64, 44100), 1);
    FakeAsio& fake = *catalog.last;
    ASSERT_EQ(driver.InputsInUse(), 2);
    const std::size_t in1 = static_cast<std::size_t>(driver.OutputsInUse());
    reinterpret_cast<std::int16_t*>(fake.memory[in1].data())[0] = -16384;
    const float value = 0.75f;
    std::memcpy(&fake.memory[in1 + 1][0], &value, sizeof value);
    fake.Switch(0);
    EXPECT_DOUBLE_EQ(snapshot.first[0], -16384 / 32767.0);
    EXPECT_DOUBLE_EQ(snapshot.first[1], 0.75);
    driver.Stop();
}

// With directProcess false, the tick runs on the host's worker thread after the switch, so the
// test waits for the stage's single read.
TEST(AsioHost, ASwitchWithoutDirectProcessRunsTheTickOnTheWorkerThread) {
    FakeCatalog catalog;
    CountingSink sink;
    AsioDriver driver(&sink, catalog.Catalog());
    ASSERT_EQ(driver.SelectDevice("Fake Card", nullptr), 1);
    RecordingStage stage;
    ASSERT_EQ(driver.AssignOutput(1, 2, &stage), 1);
    ASSERT_EQ(driver.StartSelf(64, 44100), 1);
    catalog.last->Switch(0, false);
    EXPECT_TRUE(test::WaitFor([&] { return stage.reads.load() == 1; }));
    EXPECT_TRUE(stage.pulledOnAudioThread.load());
    driver.Stop();
}

// Reset requests are answered as supported and selector 4 as not, and the engine version is 2. Two
// resets and an overload each answer 1, yet only one kErrorDeviceLost is reported and one overrun
// is counted.
TEST(AsioHost, AResetRequestIsOneDeviceLoss) {
    FakeCatalog catalog;
    CountingSink sink;
    AsioDriver driver(&sink, catalog.Catalog());
    ASSERT_EQ(driver.SelectDevice("Fake Card", nullptr), 1);
    ConstantStage stage(0.5);
    ASSERT_EQ(driver.AssignOutput(1, 2, &stage), 1);
    ASSERT_EQ(driver.StartSelf(64, 44100), 1);
    FakeAsio& fake = *catalog.last;
    EXPECT_EQ(fake.Message(kAsioSelectorSupported, kAsioResetRequest), 1);
    EXPECT_EQ(fake.Message(kAsioSelectorSupported, 4), 0);
    EXPECT_EQ(fake.Message(kAsioEngineVersion), 2);
    EXPECT_EQ(fake.Message(kAsioResetRequest), 1);
    EXPECT_EQ(fake.Message(kAsioResetRequest), 1);
    EXPECT_EQ(fake.Message(kAsioOverload), 1);
    EXPECT_TRUE(driver.IsDeviceLost());
    EXPECT_EQ(driver.GetOverrunCount(), 1u);
    EXPECT_EQ(sink.Codes(), std::vector<int>{kErrorDeviceLost});
    driver.Stop();
}

}  // namespace
}  // namespace tavu
