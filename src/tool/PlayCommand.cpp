// tavu-tool play: plays a track through the Engine, Deck A and the Mixer on an audio device in real
// time, clocked by the device's own driver, with the Engine ticked every 25 ms as the GUI timer
// would.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <thread>

#include "core/Notifier.h"
#include "devices/DeviceSpec.h"
#include "engine/DeckMessages.h"
#include "engine/Engine.h"
#include "engine/OutputRoute.h"
#include "tool/DeckToolTrack.h"
#include "tool/ToolDevice.h"
#include "tool/ToolCommand.h"

namespace tavu::tool {
namespace {

// Prefix for every Fail message of this command and its registered name.
constexpr const char* kName = "play";
// Tick period of the loop in RunPlay, matching the period the help text attributes to the GUI
// timer.
constexpr auto kTickPeriod = std::chrono::milliseconds(25);

// "stereo 1-2", "mono 3", "none", or the numeric OutputRoute.
std::optional<OutputRoute> ParseRoute(const std::string& text) {
    // Four forms are accepted. For example, "stereo 3-4" gives Make(0, 3, 2), while "stereo 3-5"
    // is rejected because the second channel must be the first plus one. The first channel is
    // limited to 1..31, so the pair ends at 32 at most; "mono N" takes 1..32.
    if (text == "none") return OutputRoute::NoConnection();
    // rfind with position 0 is a starts-with test.
    if (text.rfind("mono ", 0) == 0) {
        const auto channel = ParseInteger(text.substr(5));
        if (!channel || *channel < 1 || *channel > 32) return std::nullopt;
        return OutputRoute::Make(0, int(*channel), 1);
    }
    if (text.rfind("stereo ", 0) == 0) {
        const std::string pair = text.substr(7);
        const auto dash = pair.find('-');
        if (dash == std::string::npos) return std::nullopt;
        const auto first = ParseInteger(pair.substr(0, dash));
        const auto second = ParseInteger(pair.substr(dash + 1));
        if (!first || !second || *first < 1 || *first > 31 || *second != *first + 1) return std::nullopt;
        return OutputRoute::Make(0, int(*first), 2);
    }
    // Any other text must be a plain integer, taken as an OutputRoute word without further range
    // checks here.
    const auto number = ParseInteger(text);
    if (!number) return std::nullopt;
    return OutputRoute::FromWord(static_cast<Word>(*number));
}

// Turns a route back into the forms ParseRoute reads, for the report. For example, Make(0, 3, 2)
// prints "stereo 3-4". Any connected route whose channel count is not 2 is described as mono.
std::string DescribeRoute(const OutputRoute& route) {
    if (!route.IsConnected()) return "none";
    if (route.channelCount == 2)
        return "stereo " + std::to_string(route.firstChannel) + "-" + std::to_string(route.firstChannel + 1);
    return "mono " + std::to_string(route.firstChannel);
}

// Keeps the Engine's device errors and Deck A's last position; called on the Engine's, the clock's
// and the deck's threads, so it only stores atomics.
class PlayWatch final : public Listener {
public:
    // Device errors are taken from sender 0 and positions from Engine::kDeckA with
    // deck::kPosition. Only the latest value of each is kept; a later error overwrites an earlier
    // one.
    void OnNotify(int sender, Word code, Word value, Word) override {
        if (sender == 0 && code == Engine::kEventDeviceError) lastError_.store(static_cast<int>(value));
        if (sender == Engine::kDeckA && code == deck::kPosition) positionMs_.store(static_cast<std::int64_t>(value));
    }
    int LastError() const { return lastError_.load(); }
    std::int64_t PositionMs() const { return positionMs_.load(); }

private:
    std::atomic<int> lastError_{0};
    std::atomic<std::int64_t> positionMs_{0};
};

// Runs in this order: parse and check the arguments, open the track, open an Engine on a scratch
// library, route the outputs, select the device, load and start Deck A, tick for N seconds, then
// print the report.
int RunPlay(const std::vector<std::string>& args) {
    std::string device;
    DeckTrackOptions track;
    std::optional<double> seconds;
    OutputRoute main = OutputRoute::Make(0, 1, 2);
    OutputRoute monitor = OutputRoute::NoConnection();
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string error;
        // Track options are offered to `track` first. A positive count means it took the argument.
        // A negative count means the option was malformed, which fails with usage code 2.
        if (const int taken = track.Take(args, i, &error); taken != 0) {
            if (taken < 0) return Fail(kName, error, 2);
            continue;
        }
        // An option needing a value that stands last has none, so it falls through to the
        // unknown-argument error.
        const bool hasValue = i + 1 < args.size();
        const std::string& a = args[i];
        if (a == "--device" && hasValue) {
            device = args[++i];
        } else if (a == "--seconds" && hasValue) {
            seconds = ParseNumber(args[++i]);
            // !(x > 0) also rejects NaN. The cap is 86400 seconds, one day.
            if (!seconds || !(*seconds > 0) || *seconds > 86400) return Fail(kName, "--seconds needs a number above 0", 2);
        } else if ((a == "--main" || a == "--monitor") && hasValue) {
            const auto route = ParseRoute(args[++i]);
            if (!route) return Fail(kName, a + " needs 'stereo N-M', 'mono N', 'none' or an output route number", 2);
            (a == "--main" ? main : monitor) = *route;
        } else {
            return Fail(kName, "unknown argument '" + EscapeLineText(a) + "'", 2);
        }
    }
    // A missing --device is a usage error (2). An unknown device, next, exits with the default
    // code.
    if (device.empty()) return Fail(kName, "--device SPEC is required (see tavu-tool devices)", 2);
    const std::optional<std::string> spec = CanonicalDeviceSpec(device);
    if (!spec) return Fail(kName, "no device '" + EscapeLineText(device) + "' (see tavu-tool devices)");
    bool usage = false;
    // Check reports through `usage` whether its problem is one of usage, which picks the exit code
    // 2 over 1.
    if (const std::string problem = track.Check(&usage); !problem.empty()) return Fail(kName, problem, usage ? 2 : 1);
    if (!seconds) return Fail(kName, "--seconds N is required", 2);

    std::string error;
    // Without --track the key is 0, and the file path is used.
    Ref<library::TrackRecord> record = OpenToolTrack(track.db, track.key.value_or(0), track.file, &error);
    if (!record) return Fail(kName, error);

    // The Engine is opened on a library path inside this temporary folder.
    ScratchLibraryFolder scratch;
    if (!scratch.Ok()) return Fail(kName, "cannot make a temporary folder");
    PlayWatch watch;
    // The device is selected by its place in the Engine's list, which then holds it even when it is
    // a PCM named directly rather than one of the listed devices.
    const DriverFamilyRegistry families = FamiliesListing(*spec);
    // The program's device list leaves some families out (ASIO among them); the tool's lists the
    // device's own family as well, so that any device can be played.
    Engine engine(families, Engine::kListedFamilies | static_cast<int>(ParseDeviceSpec(*spec).type));
    // Listeners are added before Open and the device selection, so errors raised while starting
    // are seen.
    engine.AddListener(&watch);
    engine.GetDeckA()->AddListener(&watch);
    engine.Open(nullptr, scratch.LibraryPath());
    const auto& specs = engine.GetDeviceSpecs();
    const auto found = std::find(specs.begin(), specs.end(), *spec);
    // The canonical spec must appear in the Engine's own device list, because the selection below
    // is by index into it.
    if (found == specs.end()) return Fail(kName, "no device '" + EscapeLineText(device) + "' (see tavu-tool devices)");
    // Both routes are posted before kSelectDevice, so the check below can test whether Main's
    // output is attached after the device starts.
    engine.Post(Engine::kSetOutput2, monitor.ToWord(), 0);
    engine.Post(Engine::kSetOutput1, main.ToWord(), 0);
    engine.Post(Engine::kSelectDevice, static_cast<Word>(found - specs.begin()), 0);
    // Both the current device and an attached output 1 must hold. Otherwise the last error code
    // from the watcher, if any, is added to the message.
    if (engine.GetCurrentDevice() != *spec || !engine.IsOutputAttached(1)) {
        const int code = watch.LastError();
        return Fail(kName, "the device did not start with Main on " + DescribeRoute(main) +
                               (code != 0 ? " (error " + std::to_string(code) + ")" : ""));
    }

    const std::string path = record->GetFilePath();
    Deck& deck = *engine.GetDeckA();
    if (!LoadOnDeck(deck, record.get())) return Fail(kName, "cannot open '" + EscapeLineText(path) + "' as audio");
    // The pitch is posted only when it differs from 1.
    if (track.pitch != 1.0) deck.Post(deck::kSetPitchRatio, FloatToWord(static_cast<float>(track.pitch)), 0);
    // The deck index goes in the high 16 bits and the button in the low bits, with 127 sent on the
    // press and 0 on the release.
    engine.Post(deck::kPress, (Word(Engine::kDeckA) << 16) | deck::kPlay, 127);
    engine.Post(deck::kRelease, (Word(Engine::kDeckA) << 16) | deck::kPlay, 0);

    // A lost device is the Engine's to recover, as in the program: it falls back to No Sound and
    // tries the device again about once a second. The run goes on and the losses are counted.
    using Clock = std::chrono::steady_clock;
    // The fractional seconds become a steady-clock deadline; for example, 2.5 gives a run of 2.5
    // s.
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*seconds));
    // nextTick moves on by a fixed 25 ms from the start, so a late tick does not shift the later
    // ones. Each sleep stops at the end if that comes first.
    auto nextTick = Clock::now();
    DeviceLossTally losses;
    while (Clock::now() < end) {
        engine.Post(Engine::kTick, 0, 0);
        // Each tick records whether the device is lost at that moment.
        losses.Observe(engine.IsDeviceLost(), Clock::now());
        nextTick += kTickPeriod;
        std::this_thread::sleep_until(std::min(nextTick, end));
    }
    // One last look after the loop. LostNow is read before Finish closes the tally.
    losses.Observe(engine.IsDeviceLost(), Clock::now());
    const bool lost = losses.LostNow();
    losses.Finish(Clock::now());
    // Counters are read before Close. With no driver they are 0.
    AudioDriver* driver = engine.GetDriver();
    const std::uint64_t blocks = driver ? driver->GetRenderedBlocks() : 0;
    const std::uint64_t overruns = driver ? driver->GetOverrunCount() : 0;
    const std::uint32_t rate = engine.GetSampleRate(), frames = engine.GetFrameSize();
    // The Engine is closed before the listeners are removed.
    engine.Close();
    engine.RemoveListener(&watch);
    engine.GetDeckA()->RemoveListener(&watch);

    std::cout << "device: " << EscapeLineText(device) << "\n";
    std::cout << "track: " << EscapeLineText(path) << "\n";
    std::cout << "sample-rate: " << rate << "\n";
    std::cout << "frames: " << frames << "\n";
    std::cout << "main: " << DescribeRoute(main) << "\n";
    std::cout << "monitor: " << DescribeRoute(monitor) << "\n";
    std::cout << "position-ms: " << watch.PositionMs() << "\n";
    std::cout << "blocks: " << blocks << "\n";
    std::cout << "overruns: " << overruns << "\n";
    losses.Print(std::cout);
    // The report is printed first, then a device still away at the end makes the run fail.
    if (lost) return Fail(kName, "the device was away at the end of the run (error 121)");
    return 0;
}

// Registers "play" with its summary and help text; the device-loss help is spliced into the middle
// of the text.
const ToolCommandRegistration kRegistration{{
    kName,
    "play a track on Deck A through the mixer on an audio device in real time",
    "usage: tavu-tool play --device SPEC (--file PATH | --db PATH --track KEY) --seconds N\n"
    "                      [--pitch RATIO] [--main ROUTE] [--monitor ROUTE]\n"
    "Opens the Engine on the device SPEC (as listed by tavu-tool devices, e.g. '[dev]:1;[id]:1;';\n"
    "an MME device may also be named by its ALSA PCM, e.g. '[dev]:1;[id]:pulse;'), routes the Main\n"
    "output to channels 1-2 and leaves the Monitor unconnected unless told otherwise (ROUTE:\n"
    "'stereo 1-2', 'mono 3', 'none' or the numeric output route), loads the track on Deck A, sets\n"
    "the pitch (0.5 to 2, default 1), presses PLAY through the Engine and plays for N seconds. Then\n"
    "prints:\n"
    "  device: <SPEC>\n"
    "  track: <file path>\n"
    "  sample-rate: <Hz>\n"
    "  frames: <frames per block>\n"
    "  main: <route>\n"
    "  monitor: <route>\n"
    "  position-ms: <Deck A's last reported position>\n"
    "  blocks: <blocks the driver rendered>\n"
    "  overruns: <device underruns and dropped clock ticks>\n"
    + std::string(kDeviceLossHelp) +
    "The device and the path are printed with control characters escaped (\\n, \\t, \\xHH ...;\n"
    "see tavu-tool --help).\n",
    RunPlay,
}};

}  // namespace
}  // namespace tavu::tool
