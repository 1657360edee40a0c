// tavu-tool engine [--seconds N]: opens the Engine on a temporary library with the No Sound driver,
// reports its configuration and what the preferences' Audio and Outputs pages would show, then
// (with --seconds) ticks it every 25 ms (as the GUI timer does) for N seconds, and reports what the
// driver rendered.
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <optional>
#include <thread>

#include "devices/AudioDriver.h"
#include "engine/Engine.h"
#include "library/Library.h"
#include "platform/IniProfile.h"
#include "tool/ToolCommand.h"

namespace tavu::tool {
namespace {

// Prefix passed to Fail for this command's errors.
constexpr const char* kName = "engine";

// Formats a route the way the pages name it: device -1 gives "none", a two-channel route gives
// "stereo A-B" (first channel 3 gives "stereo 3-4"), and any other channel count gives "mono" with
// its first channel.
std::string DescribeRoute(const OutputRoute& route) {
    if (route.device == -1) return "none";
    const int first = route.firstChannel;
    if (route.channelCount == 2) return "stereo " + std::to_string(first) + "-" + std::to_string(first + 1);
    return "mono " + std::to_string(first);
}

// Prints the Engine's loaded settings as "key: value" lines; auto-scan prints 0 both when the
// Engine has no library and when scanning is off.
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

// What the preferences' Audio and Outputs pages would show: the Engine's answers to requests 999
// and 1004, collected as they are broadcast (names copied, as their strings live only during the
// broadcast).
class PageReport final : public Listener {
public:
    // Only notifications with sender 0 are kept. Names arrive as string pointers in value, and a
    // null pointer becomes an empty name. Each output choice is also stored with its route word
    // from extra, so the routes reported later can be matched to a name.
    void OnNotify(int sender, Word code, Word value, Word extra) override {
        if (sender != 0) return;
        const auto text = [&] { return EscapeLineText(WordToPointer<const char>(value) ? WordToPointer<const char>(value) : ""); };
        switch (code) {
            case Engine::kEventDevice: lines_.push_back("device-name: " + text()); break;
            case Engine::kEventCurrentDevice: lines_.push_back("device-selected: " + std::to_string(value)); break;
            case Engine::kEventIsAsio: lines_.push_back(std::string("control-panel: ") + (value ? "yes" : "no")); break;
            case Engine::kEventMinFrames: lines_.push_back("frames-min: " + std::to_string(value)); break;
            case Engine::kEventMaxFrames: lines_.push_back("frames-max: " + std::to_string(value)); break;
            case Engine::kEventFrameGranularity: lines_.push_back("frames-granularity: " + std::to_string(value)); break;
            case Engine::kEventFrameSize: lines_.push_back("frames-size: " + std::to_string(value)); break;
            case Engine::kEventSupportedRate: lines_.push_back("rate: " + std::to_string(value)); break;
            case Engine::kEventSampleRate: lines_.push_back("rate-selected: " + std::to_string(value)); break;
            case Engine::kEventOutputChoice: {
                const auto route = OutputRoute::FromWord(extra);
                lines_.push_back("output-choice: " + (route ? DescribeRoute(*route) : std::string("none")) + " " + text());
                choices_.emplace_back(extra, text());
                break;
            }
            // The Engine reports both routes after each of its two route requests; the last counts.
            case Engine::kEventOutput1: output1_ = value; break;
            case Engine::kEventOutput2: output2_ = value; break;
            default: break;
        }
    }
    // Returns the broadcast lines in arrival order, then a selected line for each output whose
    // route was reported; an output never reported adds no line.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines = lines_;
        if (output1_) lines.push_back("output1-selected: " + ChoiceName(*output1_));
        if (output2_) lines.push_back("output2-selected: " + ChoiceName(*output2_));
        return lines;
    }

private:
    // The entry the page would select for a route; "(none)" when no entry equals it.
    std::string ChoiceName(Word route) const {
        // The first choice whose route word equals the route wins.
        for (const auto& [value, name] : choices_)
            if (value == route) return name;
        return "(none)";
    }
    // lines_ keeps the report lines in broadcast order; choices_ pairs each output choice's route
    // word with its copied name; output1_ and output2_ hold the last route reported for each
    // output and stay empty until one arrives.
    std::vector<std::string> lines_;
    std::vector<std::pair<Word, std::string>> choices_;
    std::optional<Word> output1_, output2_;
};

// The report lives in this stack frame, so it is removed as a listener before its lines are
// printed and before the function returns.
void PrintPageReport(Engine& engine) {
    PageReport report;
    engine.AddListener(&report);
    engine.Post(Engine::kReportDevices, 0, 0);
    engine.Post(Engine::kReportOutputs, 0, 0);
    engine.RemoveListener(&report);
    for (const std::string& line : report.Lines()) std::cout << line << "\n";
}

// Accepts "--profile PATH" and "--seconds N" in any order; a flag without a value, or any other
// word, is a usage error with exit code 2, as is a duration not above 0 or beyond 86400 seconds.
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

    // The Engine's library is made inside this temporary folder; if the folder cannot be made, the
    // command ends before the Engine is touched.
    ScratchLibraryFolder folder;
    if (!folder.Ok()) return Fail(kName, "cannot make a temporary folder");

    // The profile is declared before the engine, so it is destroyed after it; the Engine is given
    // only the raw pointer, which therefore stays valid for the Engine's whole life.
    std::unique_ptr<IniProfile> profile =
        profilePath.empty() ? IniProfile::OpenUserProfile() : std::make_unique<IniProfile>(profilePath);
    Engine engine;
    engine.SetProfile(profile.get());
    engine.Open(nullptr, folder.LibraryPath());
    PrintConfiguration(engine);
    PrintPageReport(engine);
    // Without --seconds the command ends after the two reports and closes the Engine without
    // ticking it.
    if (!seconds) {
        engine.Close();
        return 0;
    }
    AudioDriver* driver = engine.GetDriver();
    // The tick loop needs a started driver; a missing or stopped one is reported as a failure
    // after the Engine is closed.
    if (driver == nullptr || !driver->IsStarted()) {
        engine.Close();
        return Fail(kName, "the audio device did not start");
    }

    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*seconds));
    // next moves on by exactly 25 ms from the start, not from the moment each sleep ends, so a
    // late wake-up does not push later ticks back; the last sleep is cut short at end. For
    // --seconds 0.1, ticks go out near 0, 25, 50 and 75 ms.
    auto next = Clock::now();
    while (Clock::now() < end) {
        engine.Post(Engine::kTick, 0, 0);
        next += std::chrono::milliseconds(25);
        std::this_thread::sleep_until(std::min(next, end));
    }

    driver = engine.GetDriver();
    driver->Stop();  // the figures are final once the clock has stopped
    // All three figures are taken after Stop and before engine.Close().
    const auto blocks = driver->GetRenderedBlocks();
    const auto overruns = driver->GetOverrunCount();
    const double load = driver->GetMeanCpuLoad();
    engine.Close();

    std::cout << "blocks: " << blocks << "\n";
    std::cout << "overruns: " << overruns << "\n";
    // The load is printed in fixed notation with four decimals, so 12.5 prints as "12.5000".
    std::cout << "cpu-load-percent: " << std::fixed << std::setprecision(4) << load << "\n";
    return 0;
}

// Namespace-scope object built during static initialization, handing ToolCommandRegistration the
// name, summary, usage text and RunEngine.
const ToolCommandRegistration kRegistration{{
    kName,
    "run the audio engine on the No Sound device and report rendering figures",
    "usage: tavu-tool engine [--seconds N] [--profile PATH]\n"
    "Opens the engine on a temporary library, with the audio settings of the user's settings file\n"
    "or of the INI file PATH (written back when the engine closes), posts a tick every 25 ms for N\n"
    "seconds, and prints the configuration it loaded:\n"
    "  device, sample-rate, frame-size, external-mixer, output1, output1-attached, output2,\n"
    "  output2-attached, auto-scan (routes as 'stereo A-B', 'mono C' or 'none')\n"
    "then what the preferences' Audio and Outputs pages show, in the order the engine reports it:\n"
    "  device-name: NAME (one per device), device-selected: INDEX, control-panel: yes|no,\n"
    "  frames-min, frames-max, frames-granularity, frames-size, rate: HZ (one per rate the\n"
    "  device takes), rate-selected, output-choice: ROUTE NAME (one per choice),\n"
    "  output1-selected: NAME, output2-selected: NAME ('(none)' when no choice equals the route)\n"
    "Without --seconds it stops there; with it, it then reports what it rendered:\n"
    "  blocks: <blocks rendered>\n"
    "  overruns: <clock periods missed because a block was still rendering>\n"
    "  cpu-load-percent: <mean share of the block period spent rendering>\n",
    RunEngine,
}};

}  // namespace
}  // namespace tavu::tool
