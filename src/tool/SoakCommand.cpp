// tavu-tool soak: the whole audio path under a long, busy session. Two decks play through the Mixer
// on a real-time device while two threads drive random controls at 100 a second between them, the
// way a DJ at the desktop and the unit at the same time would (transport, cueing, seeks, pitch,
// bends, jogs, searches, EQ, faders, crossfader, loads and unloads), and the library adds the tracks
// and analyses them alongside. At the end it reports what a listener would have heard go wrong
// (device underruns, the slowest block) and what a long night would run out of (memory, queue
// space, references), then shuts down the way the program does.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <thread>
#include <unistd.h>

#include "core/Notifier.h"
#include "devices/DeviceSpec.h"
#include "engine/DeckMessages.h"
#include "engine/Engine.h"
#include "engine/OutputRoute.h"
#include "sources/SourceKind.h"
#include "library/Library.h"
#include "library/LibraryRequests.h"
#include "tool/DeckToolTrack.h"
#include "tool/SoakKill.h"
#include "tool/ToolCommand.h"
#include "tool/ToolDevice.h"
#include "tool/WavWriter.h"

namespace tavu::tool {
namespace {

// The command name, used both to register the command and as the prefix of each failure message.
constexpr const char* kName = "soak";
// Each tick posts kTick to the Engine and samples device loss, the driver's counts and memory; 25
// ms gives 40 samples a second.
constexpr auto kTickPeriod = std::chrono::milliseconds(25);
// Resident memory is taken once, this long after the start, so rss-warm-kb shows the loaded,
// running program rather than its start-up.
constexpr auto kWarmUp = std::chrono::seconds(10);
// Two ControlDriver threads at 50 each give the 100 actions a second the help text gives; each
// thread waits 1000000 / 50 = 20000 microseconds between actions.
constexpr int kActionsPerSecondPerThread = 50;
// Without --folder, four tracks of 30 seconds each are written, at 220, 440, 660 and 880 Hz.
constexpr int kGeneratedTracks = 4;
constexpr double kGeneratedSeconds = 30.0;

// Reads the second field of /proc/self/statm, the resident page count, and converts it to
// kilobytes; with 4096-byte pages, 1000 resident pages give 1000 * 4 = 4000 KB. A failed read
// leaves resident at 0, so the result is 0.
long ResidentKilobytes() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Tone tracks with a click every half second, each at its own pitch, for runs without a folder.
bool WriteGeneratedTracks(const std::filesystem::path& folder, std::vector<std::string>* paths) {
    constexpr std::uint32_t kRate = 44100;
    for (int t = 0; t < kGeneratedTracks; ++t) {
        const std::string path = (folder / ("soak-" + std::to_string(t) + ".wav")).string();
        WavWriter writer;
        if (!writer.Open(path, kRate)) return false;
        // One block holds 4410 interleaved stereo frames, a tenth of a second, so 30 seconds make
        // exactly 300 blocks and the last block is never short.
        std::vector<std::int16_t> block(2 * 4410);
        const double hz = 220.0 * (t + 1);
        const auto total = static_cast<std::int64_t>(kGeneratedSeconds * kRate);
        for (std::int64_t at = 0; at < total; at += 4410) {
            for (std::int64_t i = 0; i < 4410; ++i) {
                const std::int64_t n = at + i;
                // The click covers the first 200 frames of every 22050, about 4.5 ms each half
                // second.
                const bool click = n % (kRate / 2) < 200;
                const double s = 0.3 * std::sin(2 * M_PI * hz * double(n) / kRate) + (click ? 0.5 : 0.0);
                // The peak is (0.3 + 0.5) * 0.7 * 32767, about 18350, inside the 16-bit range;
                // both channels get the same sample.
                block[2 * i] = block[2 * i + 1] = static_cast<std::int16_t>(s * 32767 * 0.7);
            }
            if (!writer.Write(block.data(), 4410, 2)) return false;
        }
        if (!writer.Finish()) return false;
        // A path is listed only once its file was finished; on any failure the function returns
        // false at once and leaves the earlier files where they are.
        paths->push_back(path);
    }
    return true;
}

// Lists the folder's regular files whose kind KindFromPath recognises, without going into
// subfolders; an unreadable folder gives an empty list through the error code rather than an
// exception. Sorting keeps the track order, and so what each seed picks, the same from run to run
// on one folder.
std::vector<std::string> AudioFilesIn(const std::string& folder) {
    std::vector<std::string> paths;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file() && KindFromPath(entry.path().c_str()) != SourceKind::None) paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

// One control thread: random gestures on both decks and the Mixer through the Engine, as the unit's
// and the desktop's controls arrive, and now and then a load of another track.
class ControlDriver {
public:
    // tracks is held by reference, so the vector must outlive Run; RunSoak declares it before both
    // drivers and joins their threads before it goes out of scope.
    ControlDriver(Engine& engine, const std::vector<Ref<library::TrackRecord>>& tracks, unsigned seed)
        : engine_(engine), tracks_(tracks), random_(seed) {}

    // Deadlines advance by a fixed period from the start rather than from each wake-up, so the
    // rate does not drift; when Act runs late, the following actions go back to back until the
    // schedule is met. stop is checked once per action.
    void Run(const std::atomic<bool>& stop) {
        const auto period = std::chrono::microseconds(1000000 / kActionsPerSecondPerThread);
        auto next = std::chrono::steady_clock::now();
        while (!stop.load()) {
            Act();
            ++actions_;
            next += period;
            std::this_thread::sleep_until(next);
        }
    }
    // The counters are plain integers written by Run, so they are read only after the thread has
    // been joined.
    std::uint64_t Actions() const { return actions_; }
    std::uint64_t Loads() const { return loads_; }

private:
    // Inclusive at both ends: Pick(0, 13) yields 14 values.
    int Pick(int from, int to) { return std::uniform_int_distribution<int>(from, to)(random_); }

    // Packs the channel into the upper 16 bits and the control into the lower ones; channel 2 with
    // control 5 gives 0x20005. Every gesture goes through the Engine's queue.
    void Control(Word kind, int channel, int control, Word value) {
        engine_.Post(kind, (Word(channel) << 16) | control, value);
    }
    // A press with value 127 followed by a release with 0, as a button pushed and let go.
    void Tap(int channel, int control) {
        Control(deck::kPress, channel, control, 127);
        Control(deck::kRelease, channel, control, 0);
    }

    // Each of the 14 cases is equally likely, on a deck chosen at random. Loads pass a further
    // 1-in-5 draw and unloads a 1-in-10 one, so at 100 actions a second about 100 / 70 = 1.4 loads
    // and 100 / 140 = 0.7 unloads happen each second.
    void Act() {
        const int channel = Pick(Engine::kDeckA, Engine::kDeckB);
        switch (Pick(0, 13)) {
        case 0: Tap(channel, deck::kPlay); break;
        case 1: Tap(channel, deck::kCue); break;
        case 2: Control(deck::kValue, channel, deck::kSeekPercent, Pick(0, 127)); break;
        case 3: Control(deck::kValue, channel, deck::kPitchUpperHalf, Pick(40, 90)); break;
        // The press or release and the bend control are drawn independently, so a release can come
        // for a bend that was not pressed.
        case 4: Control(Pick(0, 1) ? deck::kPress : deck::kRelease, channel, deck::kBendFirst + Pick(0, 7), 127); break;
        // The jog value is one of two, 1 or 127, chosen at random.
        case 5: Control(deck::kValue, channel, deck::kJog, Pick(0, 1) ? 1 : 127); break;
        case 6: {
            // The press goes to one of eight controls counted from the chosen first one; the
            // release that follows goes to that first control.
            const int first = Pick(0, 1) ? deck::kSearchForwardFirst : deck::kSearchBackwardFirst;
            Control(deck::kPress, channel, first + Pick(0, 7), 127);
            Control(deck::kRelease, channel, first, 0);
            break;
        }
        case 7: Control(deck::kValue, Engine::kMixer, 6 + Pick(0, 11), Pick(0, 127)); break;  // EQ bands
        case 8: Control(deck::kValue, Engine::kMixer, Pick(1, 2), Pick(64, 127)); break;     // channel faders
        case 9: Control(deck::kValue, Engine::kMixer, 5, Pick(90, 127)); break;              // master
        case 10: Control(deck::kValue, channel, deck::kVolume, Pick(60, 127)); break;
        case 11: Tap(channel, deck::kBackToStart); break;
        case 12: Load(channel); break;
        case 13:
            if (Pick(0, 9) == 0) Tap(channel, deck::kUnload);
            break;
        }
    }

    void Load(int channel) {
        if (tracks_.empty() || Pick(0, 4) != 0) return;  // loads are rarer than gestures
        // The load goes straight to the deck's own queue rather than through the Engine, with the
        // deck's sender id.
        Deck& deck = channel == Engine::kDeckA ? *engine_.GetDeckA() : *engine_.GetDeckB();
        // tracks_ holds one reference to each record; the AddRef below is the one the deck takes
        // over, and the check at the end expects each such reference to have been released.
        library::TrackRecord* record = tracks_[Pick(0, int(tracks_.size()) - 1)].get();
        record->AddRef();  // handed to the deck with the message
        deck.Post(Deck::kLoadTrack, PointerToWord(record), deck.SenderId());
        ++loads_;
    }

    Engine& engine_;
    const std::vector<Ref<library::TrackRecord>>& tracks_;
    std::mt19937 random_;
    std::uint64_t actions_ = 0;
    std::uint64_t loads_ = 0;
};

// Parses the options, prepares the tracks, opens the Engine on the device, runs the timed loop
// with two control threads, then shuts down in the program's order and prints the report. Usage
// errors go through Fail with code 2.
int RunSoak(const std::vector<std::string>& args) {
    // Kill mode is a run of its own (SoakKill.cpp).
    if (std::find(args.begin(), args.end(), "--kill") != args.end()) return RunSoakKillCommand(args);
    std::string device, folder;
    std::optional<double> minutes;
    unsigned seed = 1;
    // An option whose value is missing falls through to the unknown-argument error.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        const std::string& a = args[i];
        if (a == "--device" && hasValue) {
            device = args[++i];
        } else if (a == "--minutes" && hasValue) {
            minutes = ParseNumber(args[++i]);
            // The negated test also rejects NaN; the upper bound is 24 * 60 = 1440 minutes, one
            // day.
            if (!minutes || !(*minutes > 0) || *minutes > 24 * 60) return Fail(kName, "--minutes needs a number above 0", 2);
        } else if (a == "--seed" && hasValue) {
            const auto value = ParseInteger(args[++i]);
            // Accepts up to 0xFFFFFFFF, the largest 32-bit value; the second driver is seeded with
            // seed + 1, so the two threads draw different sequences.
            if (!value || *value < 0 || *value > 0xFFFFFFFFLL) return Fail(kName, "--seed needs a whole number", 2);
            seed = static_cast<unsigned>(*value);
        } else if (a == "--folder" && hasValue) {
            folder = args[++i];
        } else {
            return Fail(kName, "unknown argument '" + EscapeLineText(a) + "'", 2);
        }
    }
    if (device.empty()) return Fail(kName, "--device SPEC is required (see tavu-tool devices)", 2);
    if (!minutes) return Fail(kName, "--minutes N is required", 2);
    // The spec is checked twice: here for being a known device, and again against the list the
    // opened Engine reports.
    const std::optional<std::string> spec = CanonicalDeviceSpec(device);
    if (!spec) return Fail(kName, "no device '" + EscapeLineText(device) + "' (see tavu-tool devices)");

    ScratchLibraryFolder scratch;
    if (!scratch.Ok()) return Fail(kName, "cannot make a temporary folder");
    std::vector<std::string> paths;
    if (!folder.empty()) {
        paths = AudioFilesIn(folder);
        if (paths.empty()) return Fail(kName, "no audio files in '" + EscapeLineText(folder) + "'");
    } else if (!WriteGeneratedTracks(std::filesystem::path(scratch.LibraryPath()).parent_path(), &paths)) {
        return Fail(kName, "cannot write the generated tracks");
    }
    std::vector<Ref<library::TrackRecord>> tracks;
    // A file that OpenToolTrack cannot open is skipped without a message, so tracks can be shorter
    // than paths; with none, no deck is loaded and ControlDriver makes no loads, while the library
    // is still asked to add every path.
    for (const std::string& path : paths) {
        std::string error;
        if (Ref<library::TrackRecord> record = OpenToolTrack("", 0, path, &error)) tracks.push_back(std::move(record));
    }

    const DriverFamilyRegistry families = FamiliesListing(*spec);
    Engine engine(families, Engine::kListedFamilies | static_cast<int>(ParseDeviceSpec(*spec).type));
    engine.Open(nullptr, scratch.LibraryPath());
    const auto& specs = engine.GetDeviceSpecs();
    const auto found = std::find(specs.begin(), specs.end(), *spec);
    if (found == specs.end()) return Fail(kName, "no device '" + EscapeLineText(device) + "' (see tavu-tool devices)");
    // Both outputs are set before the device is selected, and the device is chosen by its index in
    // the Engine's own list.
    engine.Post(Engine::kSetOutput2, OutputRoute::NoConnection().ToWord(), 0);
    engine.Post(Engine::kSetOutput1, OutputRoute::Make(0, 1, 2).ToWord(), 0);
    engine.Post(Engine::kSelectDevice, static_cast<Word>(found - specs.begin()), 0);
    // The run goes on only when the selected device is the requested one and output 1 is attached.
    if (engine.GetCurrentDevice() != *spec || !engine.IsOutputAttached(1))
        return Fail(kName, "the device did not start with Main on channels 1-2");

    // Both decks start playing; the library adds the tracks (and analyses them) alongside.
    for (int d = 0; d < 2; ++d) {
        if (tracks.empty()) break;
        // With one track both decks load it; with two or more, deck A gets the first and deck B
        // the second.
        LoadOnDeck(d == 0 ? *engine.GetDeckA() : *engine.GetDeckB(), tracks[d % tracks.size()].get());
        // The press and release on play here are the same pair ControlDriver's Tap sends.
        engine.Post(deck::kPress, (Word(d == 0 ? Engine::kDeckA : Engine::kDeckB) << 16) | deck::kPlay, 127);
        engine.Post(deck::kRelease, (Word(d == 0 ? Engine::kDeckA : Engine::kDeckB) << 16) | deck::kPlay, 0);
    }
    if (Library* library = engine.GetLibrary()) RequestAddPaths(*library, paths);

    std::atomic<bool> stop{false};
    ControlDriver first(engine, tracks, seed), second(engine, tracks, seed + 1);
    std::thread one([&] { first.Run(stop); });
    std::thread two([&] { second.Run(stop); });

    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    // The run length, in seconds as a double, is cast to the clock's duration; --minutes 0.5 gives
    // 30 seconds.
    const auto end = started + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*minutes * 60));
    auto nextTick = started;
    DeviceLossTally losses;
    long warmKb = 0, peakKb = ResidentKilobytes();
    float worstRenderMs = 0;
    std::uint64_t overruns = 0, blocks = 0;
    // counted is the driver whose figures countedOverruns and countedBlocks hold; they go into the
    // totals only when another driver appears or the loop ends, so each driver's last counts are
    // added once.
    AudioDriver* counted = nullptr;
    std::uint64_t countedOverruns = 0, countedBlocks = 0;
    while (Clock::now() < end) {
        engine.Post(Engine::kTick, 0, 0);
        const auto now = Clock::now();
        losses.Observe(engine.IsDeviceLost(), now);
        if (AudioDriver* driver = engine.GetDriver()) {
            // The Engine replaces the driver after a device loss; each one's counts are kept.
            if (driver != counted) {
                // Example: driver A last read 5 overruns; on the first tick that sees its
                // replacement B, those 5 go into overruns and B's own count is then read into
                // countedOverruns.
                overruns += countedOverruns;
                blocks += countedBlocks;
                counted = driver;
            }
            countedOverruns = driver->GetOverrunCount();
            countedBlocks = driver->GetRenderedBlocks();
            worstRenderMs = std::max(worstRenderMs, driver->GetWorstRenderTime());
        }
        const long kb = ResidentKilobytes();
        peakKb = std::max(peakKb, kb);
        // warmKb is set once, on the first tick at least 10 seconds in.
        if (warmKb == 0 && now - started >= kWarmUp) warmKb = kb;
        nextTick += kTickPeriod;
        // Sleeping to the next tick but never past end lets the loop stop on time; a late tick is
        // made up by the fixed schedule.
        std::this_thread::sleep_until(std::min(nextTick, end));
    }
    // The last driver's figures were never added by the loop, so they are added here.
    overruns += countedOverruns;
    blocks += countedBlocks;
    // The control threads stop only after the measured period, and are joined before the decks are
    // unloaded so no gesture arrives during shutdown.
    stop.store(true);
    one.join();
    two.join();
    // A run shorter than the warm-up never sets warmKb, so it takes the memory read after the
    // threads have stopped.
    if (warmKb == 0) warmKb = ResidentKilobytes();

    // The program's exit: both decks unloaded, the library's queued saves written, then Close.
    for (Deck* deck : {engine.GetDeckA(), engine.GetDeckB()}) {
        // Posted straight to the deck, so the word carries the control alone, without a channel in
        // its upper bits.
        deck->Post(deck::kPress, deck::kUnload, 127);
        deck->WaitUntilIdle(20000);
    }
    // Dropped messages are read after both decks have gone idle.
    const std::uint64_t dropped = engine.GetDeckA()->DroppedMessages() + engine.GetDeckB()->DroppedMessages();
    // Whether the device is away is read before Finish closes the tally.
    const bool lost = losses.LostNow();
    losses.Finish(Clock::now());
    if (Library* library = engine.GetLibrary()) library->WriteQueuedSaves(Library::kCloseWriteTimeoutMs);
    engine.Close();
    const long endKb = ResidentKilobytes();
    // Every reference handed out with a load must have come back once the Engine is closed.
    int referencesLeft = 0;
    // A track counts once, however many of its references are missing.
    for (const auto& track : tracks)
        if (track->GetRefCount() != 1) ++referencesLeft;

    std::cout << "device: " << EscapeLineText(device) << "\n";
    std::cout << "minutes: " << *minutes << "\n";
    std::cout << "seed: " << seed << "\n";
    std::cout << "tracks: " << tracks.size() << "\n";
    std::cout << "actions: " << first.Actions() + second.Actions() << "\n";
    std::cout << "loads: " << first.Loads() + second.Loads() << "\n";
    std::cout << "blocks: " << blocks << "\n";
    std::cout << "overruns: " << overruns << "\n";
    std::cout << "worst-render-ms: " << worstRenderMs << "\n";
    std::cout << "rss-warm-kb: " << warmKb << "\n";
    std::cout << "rss-peak-kb: " << peakKb << "\n";
    std::cout << "rss-end-kb: " << endKb << "\n";
    std::cout << "messages-dropped: " << dropped << "\n";
    std::cout << "references-left: " << referencesLeft << "\n";
    losses.Print(std::cout);
    std::cout << "shutdown: clean\n";
    // The whole report is printed before either failure, so it is there in both cases.
    if (referencesLeft != 0) return Fail(kName, "track references were not given back");
    if (lost) return Fail(kName, "the device was away at the end of the run (error 121)");
    return 0;
}

// Registers the command's name, one-line summary, help text and entry point; the help appends the
// device-loss and kill-mode texts.
const ToolCommandRegistration kRegistration{{
    kName,
    "play two decks for a long time under random controls and report what went wrong",
    "usage: tavu-tool soak --device SPEC --minutes N [--seed S] [--folder DIR]\n"
    "Opens the Engine on the device SPEC (as listed by tavu-tool devices) with Main on channels 1-2,\n"
    "loads the tracks of DIR (every audio file in it; without --folder, four generated 30-second\n"
    "tone tracks) on both decks, starts them, lets the library add the tracks and analyse them, and\n"
    "for N minutes drives random controls from two threads at 100 a second in all: play, cue, seeks,\n"
    "pitch, bends, jogs, searches, volume, back to start, EQ, channel faders, master, loads and\n"
    "unloads. The same seed S (default 1) gives the same sequence of gestures. Then unloads both\n"
    "decks, writes the library's queued saves, closes the Engine and prints:\n"
    "  device: <SPEC>\n"
    "  minutes: <N>\n"
    "  seed: <S>\n"
    "  tracks: <tracks used>\n"
    "  actions: <gestures sent>\n"
    "  loads: <track loads sent>\n"
    "  blocks: <blocks the device rendered>\n"
    "  overruns: <device underruns and dropped clock ticks>\n"
    "  worst-render-ms: <the slowest block's render time>\n"
    "  rss-warm-kb: <resident memory after the first 10 seconds>\n"
    "  rss-peak-kb: <the highest resident memory seen>\n"
    "  rss-end-kb: <resident memory after the Engine closed>\n"
    "  messages-dropped: <deck messages dropped because a queue was full>\n"
    "  references-left: <tracks whose references did not all come back>\n"
    + std::string(kDeviceLossHelp) +
    "  shutdown: clean\n"
    "Exits 1 when references were left or the device was away at the end.\n\n"
    + std::string(kSoakKillHelp),
    RunSoak,
}};

}  // namespace
}  // namespace tavu::tool
