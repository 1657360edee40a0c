// tavu-tool engine --seconds N: opens the Engine on a temporary library with the No Sound driver,
// ticks it every 25 ms (as the GUI timer does) for N seconds, and reports what the driver rendered.
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <thread>

#include "devices/AudioDriver.h"
#include "engine/Engine.h"
#include "library/Library.h"
#include "platform/IniProfile.h"
#include "tool/ToolCommand.h"

namespace tavu::tool {
namespace {

constexpr const char* kName = "engine";

std::string DescribeRoute(const OutputRoute& route) {
    if (route.device == -1) return "none";
    const int first = route.firstChannel;
    if (route.channelCount == 2) return "stereo " + std::to_string(first) + "-" + std::to_string(first + 1);
    return "mono " + std::to_string(first);
}

void PrintConfiguration(const Engine& engine) {
    std::cout << "device: " << EscapeLineText(engine.GetCurrentDevice()) << "\n";
    std::cout << "sample-rate: " << engine.GetSampleRate() << "\n";
    std::cout << "frame-size: " << engine.GetFrameSize() << "\n";
    std::cout << "external-mixer: " << (engine.GetExternalMixer() ? 1 : 0) << "\n";
    std::cout << "output1: " << DescribeRoute(engine.GetOutput1()) << "\n";
    std::cout << "output1-attached: " << (engine.IsOutputAttached(1) ? "yes" : "no") << "\n";
    std::cout << "output2: " << DescribeRoute(engine.GetOutput2()) << "\n";
    std::cout << "output2-attached: " << (engine.IsOutputAttached(2) ? "yes" : "no") << "\n";
    std::cout << "auto-scan: " << (engine.GetLibrary() && engine.GetLibrary()->GetAutoScan() ? 1 : 0) << "\n";
}

int RunEngine(const std::vector<std::string>& args) {
    std::optional<double> seconds;
    std::string profilePath;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--profile" && i + 1 < args.size()) {
            profilePath = args[++i];
        } else if (args[i] == "--seconds" && i + 1 < args.size()) {
            seconds = ParseNumber(args[++i]);
            if (!seconds || *seconds <= 0 || *seconds > 86400) return Fail(kName, "--seconds needs a number above 0", 2);
        } else {
            return Fail(kName, "unknown argument '" + EscapeLineText(args[i]) + "'", 2);
        }
    }
    if (!seconds) return Fail(kName, "--seconds N is required", 2);

    ScratchLibraryFolder folder;
    if (!folder.Ok()) return Fail(kName, "cannot make a temporary folder");

    std::unique_ptr<IniProfile> profile =
        profilePath.empty() ? IniProfile::OpenUserProfile() : std::make_unique<IniProfile>(profilePath);
    Engine engine;
    engine.SetProfile(profile.get());
    engine.Open(nullptr, folder.LibraryPath());
    PrintConfiguration(engine);
    AudioDriver* driver = engine.GetDriver();
    if (driver == nullptr || !driver->IsStarted()) {
        engine.Close();
        return Fail(kName, "the audio device did not start");
    }

    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*seconds));
    auto next = Clock::now();
    while (Clock::now() < end) {
        engine.Post(Engine::kTick, 0, 0);
        next += std::chrono::milliseconds(25);
        std::this_thread::sleep_until(std::min(next, end));
    }

    driver = engine.GetDriver();
    driver->Stop();  // the figures are final once the clock has stopped
    const auto blocks = driver->GetRenderedBlocks();
    const auto overruns = driver->GetOverrunCount();
    const double load = driver->GetMeanCpuLoad();
    engine.Close();

    std::cout << "blocks: " << blocks << "\n";
    std::cout << "overruns: " << overruns << "\n";
    std::cout << "cpu-load-percent: " << std::fixed << std::setprecision(4) << load << "\n";
    return 0;
}

const ToolCommandRegistration kRegistration{{
    kName,
    "run the audio engine on the No Sound device and report rendering figures",
    "usage: tavu-tool engine --seconds N [--profile PATH]\n"
    "Opens the engine on a temporary library, with the audio settings of the user's settings file\n"
    "or of the INI file PATH (written back when the engine closes), posts a tick every 25 ms for N\n"
    "seconds, and prints the configuration it loaded:\n"
    "  device, sample-rate, frame-size, external-mixer, output1, output1-attached, output2,\n"
    "  output2-attached, auto-scan (routes as 'stereo A-B', 'mono C' or 'none')\n"
    "then what it rendered:\n"
    "  blocks: <blocks rendered>\n"
    "  overruns: <clock periods missed because a block was still rendering>\n"
    "  cpu-load-percent: <mean share of the block period spent rendering>\n",
    RunEngine,
}};

}  // namespace
}  // namespace tavu::tool
