// tavu-tool render: plays one or two tracks on the decks of an Engine whose driver has no clock,
// optionally driven by a timeline of deck and mixer actions, and renders the master output offline,
// block by block as a clock would pull it, as fast as the machine allows, into a 16-bit WAV file.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "engine/DeckMessages.h"
#include "engine/DeckOfflineDriver.h"
#include "engine/Engine.h"
#include "analysis/TempoAnalyzer.h"
#include "analysis/TrackAnalysis.h"
#include "engine/Mixer.h"
#include "engine/OutputRoute.h"
#include "tool/DeckToolTrack.h"
#include "tool/OfflineRender.h"
#include "tool/RenderTimeline.h"
#include "tool/ToolCommand.h"

namespace tavu::tool {
namespace {

constexpr const char* kName = "render";
constexpr std::uint32_t kBlockFrames = OfflineRender::kDefaultBlockFrames;

// Deck events with the frame at which the deck's thread reported them (between blocks). Both decks
// report during the same block on their own threads; each block's lines are written Deck A's first,
// so the file does not depend on which thread ran first.
class EventFile : public Listener {
public:
    // Closes with frame 0, so lines still pending when the object is destroyed without an explicit
    // Close are stamped with frame 0.
    ~EventFile() override { Close(); }
    // Runs on each deck's own thread. Tick acknowledgements and level meters are dropped first.
    // Every other code becomes one queued line per event, which waits until the render loop
    // flushes it.
    void OnNotify(int sender, Word code, Word value, Word extra) override {
        if (code == deck::kTickAcknowledged || code == deck::kLevel || code == deck::kPeakLevel) return;
        // Any sender other than Deck A is filed under the second slot, index 1.
        const int index = sender == Engine::kDeckA ? 0 : 1;
        // The last reported BPM is kept even when no events file is open, because the match action
        // reads it through CurrentBpm.
        if (code == deck::kCurrentBpm) currentBpm_[index] = WordToFloat(value);
        if (file_ == nullptr) return;
        // Words that carry a pointer differ from run to run; only whether one was given is kept.
        if (code == deck::kLoaded || code == deck::kLoadFailed || code == deck::kPlayCounted || code == deck::kGrid)
            value = value != 0 ? 1 : 0;
        char line[80];
        // The line starts with a space and has no frame yet; Flush puts the frame in front, giving
        // for example "4480 a CODE VALUE EXTRA".
        std::snprintf(line, sizeof line, " %s %d %lld %lld\n", index == 0 ? "a" : "b", int(code),
                      static_cast<long long>(value), static_cast<long long>(extra));
        // The pending lists are shared between the two deck threads and the render thread, so the
        // mutex guards them; the BPMs are atomics instead.
        std::lock_guard lock(mutex_);
        pending_[index].push_back(line);
    }
    // Returns false when the file cannot be created. Without a successful Open, BPMs are still
    // tracked but no line is ever written.
    bool Open(const std::string& path) { return (file_ = std::fopen(path.c_str(), "w")) != nullptr; }
    // Writes what the decks reported since the last call, stamped with `frame` (the frames rendered
    // when the caller drained both decks: a report served during a block belongs to its end).
    void Flush(std::uint64_t frame) {
        std::lock_guard lock(mutex_);
        // Slot 0 (Deck A) is written before slot 1, and this keeps each block's order the same
        // whichever thread reported first.
        for (std::vector<std::string>& lines : pending_) {
            for (const std::string& line : lines)
                if (file_ != nullptr) failed_ |= std::fprintf(file_, "%llu%s", static_cast<unsigned long long>(frame), line.c_str()) < 0;
            // Each list is cleared even when no file is open, so queued lines never carry over
            // into a later flush.
            lines.clear();
        }
    }
    // Flushes anything pending under `frame`, then closes the file. Returns true when no file was
    // ever opened, or when fclose succeeded and no earlier fprintf failed.
    bool Close(std::uint64_t frame = 0) {
        Flush(frame);
        // std::exchange nulls file_ as it is closed, so a second Close, such as the destructor's,
        // finds no file and reports success.
        const bool ok = file_ == nullptr || (std::fclose(std::exchange(file_, nullptr)) == 0 && !failed_);
        return ok;
    }
    // Reports 0 until that deck has sent its first current-BPM event.
    float CurrentBpm(int deckId) const { return currentBpm_[deckId == Engine::kDeckA ? 0 : 1].load(); }

private:
    std::mutex mutex_;
    std::FILE* file_ = nullptr;
    bool failed_ = false;
    // One list per deck: index 0 for Deck A, index 1 for Deck B.
    std::vector<std::string> pending_[2];
    std::atomic<float> currentBpm_[2]{0.0f, 0.0f};
};

// One channel fader value for a deck at crossfader position v (0 all A ... 127 all B).
Word CrossfaderFader(int deckId, double v) {
    // Each deck's share reaches 1 at the middle and is capped there, so both faders are full in
    // the centre. Example: v = 0 gives A 127/63.5 = 2, capped to 100, and B 0; v = 64 gives A
    // 63/63.5, rounded to 99, and B 100.
    const double share = deckId == Engine::kDeckA ? (127.0 - v) / 63.5 : v / 63.5;
    return static_cast<Word>(std::lround(100.0 * std::min(1.0, share)));
}

// Presses and releases go to the deck itself rather than through the Engine's queue, so they are
// served before the next block like every other action.
void Press(Engine& engine, int deckId, int control, bool down) {
    // Selects by deck id; any id other than Deck A's means Deck B.
    Deck& deck = deckId == Engine::kDeckA ? *engine.GetDeckA() : *engine.GetDeckB();
    // A press carries 127 and a release 0, as a controller button would send them.
    deck.Post(down ? deck::kPress : deck::kRelease, control, down ? 127 : 0);
}

// Turns one timeline action into posts on a deck or the Mixer. Nothing is served here, so the
// caller must drain the render before the next block for the action to be heard in it.
void Apply(Engine& engine, const TimelineAction& a, const EventFile& events) {
    Deck& deck = a.deck == Engine::kDeckA ? *engine.GetDeckA() : *engine.GetDeckB();
    Mixer& mixer = *engine.GetMixer();
    // The same number picks the deck and the mixer strip; the mixer control numbers below are
    // offsets from it.
    const int strip = a.deck;  // strip 1 is Deck A's, strip 2 Deck B's
    // Truncates the value. Every action that uses level was parsed as a whole number, so nothing
    // is lost.
    const auto level = static_cast<Word>(a.value);
    switch (a.kind) {
        case TimelineAction::kPlay:
        case TimelineAction::kCue: {
            // Play and cue become a press immediately followed by a release; both are queued
            // before the deck serves either.
            const int control = a.kind == TimelineAction::kPlay ? deck::kPlay : deck::kCue;
            Press(engine, a.deck, control, true);
            Press(engine, a.deck, control, false);
            break;
        }
        // Seconds become rounded milliseconds: 12.3456 s is posted as 12346.
        case TimelineAction::kSeek: deck.Post(deck::kSeekMs, static_cast<Word>(std::llround(a.value * 1000)), 0); break;
        case TimelineAction::kPitch: deck.Post(deck::kSetPitchRatio, FloatToWord(float(a.value)), 0); break;
        case TimelineAction::kGridShift: deck.Post(deck::kShiftGrid, static_cast<Word>(a.value), 0); break;
        case TimelineAction::kQuantize: Press(engine, a.deck, deck::kQuantize, a.value != 0); break;
        case TimelineAction::kSync: deck.Post(deck::kSetSync, a.value != 0 ? 1 : 0, 0); break;
        case TimelineAction::kAlignStart: deck.Post(deck::kSetAlignStart, a.value != 0 ? 1 : 0, 0); break;
        case TimelineAction::kMatch: {
            const int other = a.deck == Engine::kDeckA ? Engine::kDeckB : Engine::kDeckA;
            // Sends the other deck's last reported BPM, or 0 if it has reported none. The move to
            // the aligned start is queued after the tempo change.
            deck.Post(deck::kMatchTempo, FloatToWord(events.CurrentBpm(other)), 0);
            deck.Post(deck::kToAlignedStart, 0, 0);
            break;
        }
        case TimelineAction::kLoopIn:
        case TimelineAction::kLoopOut:
        case TimelineAction::kReloop:
        case TimelineAction::kCut:
        case TimelineAction::kExpand: {
            const int control = a.kind == TimelineAction::kLoopIn    ? deck::kLoopIn
                                : a.kind == TimelineAction::kLoopOut ? deck::kLoopOut
                                : a.kind == TimelineAction::kReloop  ? deck::kReloop
                                : a.kind == TimelineAction::kCut     ? deck::kLoopCut
                                                                     : deck::kLoopExpand;
            Press(engine, a.deck, control, true);
            Press(engine, a.deck, control, false);
            break;
        }
        case TimelineAction::kBeatLoop: deck.Post(deck::kBeatLoop, level, 0); break;
        case TimelineAction::kAutoLoop: deck.Post(deck::kAutoLoop, a.value != 0 ? 1 : 0, 0); break;
        case TimelineAction::kMoveLoop: deck.Post(deck::kMoveLoop, level, 0); break;
        // The cue to move is given as -1 in the value word, and the step count goes in the extra
        // word.
        case TimelineAction::kCueMove: deck.Post(deck::kMoveCue, -1, level); break;
        // Gain is the deck's own output volume and is posted to the deck. This is why MixerAction
        // leaves it out and why it stays allowed with --stems.
        case TimelineAction::kGain: deck.Post(deck::kValue, deck::kVolume, level); break;
        case TimelineAction::kVolume: mixer.Post(deck::kValue, strip, level); break;
        // Equaliser controls are strip offsets. For Deck B (strip 2), high is control 8, mid 12
        // and low 16.
        case TimelineAction::kHigh: mixer.Post(deck::kValue, 6 + strip, level); break;
        case TimelineAction::kMid: mixer.Post(deck::kValue, 10 + strip, level); break;
        case TimelineAction::kLow: mixer.Post(deck::kValue, 14 + strip, level); break;
        case TimelineAction::kCueSwitch: mixer.Post(a.value != 0 ? deck::kPress : deck::kRelease, strip, 0); break;
        // Control 5 is the Main level, whichever deck the action names.
        case TimelineAction::kMaster: mixer.Post(deck::kValue, 5, level); break;
        case TimelineAction::kCrossfader:
            // Both channel faders are set from one position, overwriting any earlier volume action
            // on either strip.
            mixer.Post(deck::kValue, 1, CrossfaderFader(Engine::kDeckA, a.value));
            mixer.Post(deck::kValue, 2, CrossfaderFader(Engine::kDeckB, a.value));
            break;
    }
}

// Parses the arguments, loads one or two tracks, builds the Engine over the offline driver and
// renders the requested seconds block by block. Returns 0 on success, 2 for argument errors, and
// otherwise the code Fail gives for a failure while running.
int RunRender(const std::vector<std::string>& args) {
    std::string out, stems, eventsPath;
    DeckTrackOptions track;
    std::string fileB;
    std::optional<long long> keyB;
    std::optional<double> seconds;
    double cueAt = 0.0;
    int deckId = Engine::kDeckA;
    std::uint32_t sampleRate = 44100, blockFrames = kBlockFrames;
    std::vector<TimelineAction> timeline;
    bool analyze = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string error;
        // The shared track options are tried first. A nonzero count means the option was theirs; a
        // negative one means it was malformed.
        if (const int taken = track.Take(args, i, &error); taken != 0) {
            if (taken < 0) return Fail(kName, error, 2);
            continue;
        }
        // An option given last without its value fails every branch below and is reported as
        // unknown.
        const bool hasValue = i + 1 < args.size();
        const std::string& a = args[i];
        if (a == "--out" && hasValue) {
            out = args[++i];
        } else if (a == "--seconds" && hasValue) {
            seconds = ParseNumber(args[++i]);
            // Writing !(x > 0) also rejects NaN, which a plain x <= 0 test would let through.
            if (!seconds || !(*seconds > 0) || *seconds > 3600) return Fail(kName, "--seconds needs a number above 0, at most 3600", 2);
        } else if (a == "--deck" && hasValue) {
            const std::string& d = args[++i];
            if (d != "a" && d != "b") return Fail(kName, "--deck is a or b", 2);
            deckId = d == "a" ? Engine::kDeckA : Engine::kDeckB;
        } else if (a == "--cue-at" && hasValue) {
            const auto value = ParseNumber(args[++i]);
            if (!value || !(*value >= 0) || *value > 86400) return Fail(kName, "--cue-at needs seconds from 0", 2);
            cueAt = *value;
        } else if (a == "--file-b" && hasValue) {
            fileB = args[++i];
        } else if (a == "--track-b" && hasValue) {
            const auto value = ParseNumber(args[++i]);
            // Keys must be whole numbers from 1: 3.0 is accepted, while 2.5 and 0 are not.
            if (!value || *value < 1 || std::trunc(*value) != *value) return Fail(kName, "--track-b needs a key from 1", 2);
            keyB = static_cast<long long>(*value);
        } else if (a == "--rate" && hasValue) {
            const auto value = ParseNumber(args[++i]);
            if (!value || *value < 8000 || *value > 192000 || std::trunc(*value) != *value) return Fail(kName, "--rate needs Hz from 8000 to 192000", 2);
            sampleRate = static_cast<std::uint32_t>(*value);
        } else if (a == "--block" && hasValue) {
            const auto value = ParseNumber(args[++i]);
            if (!value || *value < 32 || *value > 8192 || std::trunc(*value) != *value) return Fail(kName, "--block needs frames from 32 to 8192", 2);
            blockFrames = static_cast<std::uint32_t>(*value);
        } else if (a == "--at" && hasValue) {
            TimelineAction action;
            if (!ParseTimelineAction(args[++i], &action, &error)) return Fail(kName, "--at " + EscapeLineText(args[i]) + ": " + EscapeLineText(error), 2);
            timeline.push_back(action);
        } else if (a == "--stems" && hasValue) {
            stems = args[++i];
        } else if (a == "--events" && hasValue) {
            eventsPath = args[++i];
        } else if (a == "--analyze") {
            analyze = true;
        } else {
            return Fail(kName, "unknown argument '" + EscapeLineText(a) + "'", 2);
        }
    }
    bool usage = false;
    // A usage problem exits with 2, any other problem with 1.
    if (const std::string problem = track.Check(&usage); !problem.empty()) return Fail(kName, problem, usage ? 2 : 1);
    if (!seconds) return Fail(kName, "--seconds N is required", 2);
    if (out.empty()) return Fail(kName, "--out FILE.wav is required", 2);
    if (!fileB.empty() && keyB) return Fail(kName, "--file-b and --track-b exclude each other", 2);
    if (keyB && track.db.empty()) return Fail(kName, "--track-b needs --db", 2);
    // A second deck is loaded only with --file-b or --track-b.
    const bool twoDecks = !fileB.empty() || keyB.has_value();
    for (const TimelineAction& action : timeline) {
        // Checked before any track is opened, so a bad combination costs no loading.
        if (!stems.empty() && action.MixerAction()) return Fail(kName, "mixer actions need the Mixer, which --stems leaves out", 2);
    }
    // Actions in time order; equal times keep their order on the command line.
    std::stable_sort(timeline.begin(), timeline.end(),
                     [](const TimelineAction& x, const TimelineAction& y) { return x.seconds < y.seconds; });

    std::string error;
    // track.key falls back to 0 when the track is given as a file.
    Ref<library::TrackRecord> record = OpenToolTrack(track.db, track.key.value_or(0), track.file, &error);
    if (!record) return Fail(kName, error);
    Ref<library::TrackRecord> recordB;
    if (twoDecks) {
        // Given by key, the second track comes from the same library as the first; given as
        // --file-b, it comes with no library.
        recordB = OpenToolTrack(keyB ? track.db : "", keyB.value_or(0), fileB, &error);
        if (!recordB) return Fail(kName, error);
    }

    // Cue points and tempo for tracks given as files, in memory, as the library's scan would
    // store them; library tracks keep what their rows hold.
    if (analyze) {
        TempoAnalyzer* analyzer = TempoAnalyzer::CreateInstance();
        // Pairs each record with whether it came from a file, so library tracks are skipped.
        // Without a second track, recordB is null and its pair is skipped too.
        for (auto [given, analysed] : {std::pair{!track.file.empty(), record.get()}, std::pair{!fileB.empty(), recordB.get()}}) {
            if (!given || analysed == nullptr) continue;
            CreateCuePoints(*analysed);
            // Without an analyzer, only cue points are made; the callback never asks the analysis
            // to stop.
            if (analyzer != nullptr) AnalyseTempo(*analysed, *analyzer, [] { return false; });
        }
        TempoAnalyzer::DestroyInstance();
    }

    // The Engine is opened on this temporary library folder; if it cannot be made, the command
    // ends before the Engine exists.
    ScratchLibraryFolder scratch;
    if (!scratch.Ok()) return Fail(kName, "cannot make a temporary folder");
    // Declared before the Engine, so it outlives it and the decks never report into a destroyed
    // listener.
    EventFile events;
    if (!eventsPath.empty() && !events.Open(eventsPath)) return Fail(kName, "cannot write '" + EscapeLineText(eventsPath) + "'");
    Engine engine(DeckOfflineRegistry());
    OfflineRender render(engine);
    Deck& deck = deckId == Engine::kDeckA ? *engine.GetDeckA() : *engine.GetDeckB();
    Deck& other = deckId == Engine::kDeckA ? *engine.GetDeckB() : *engine.GetDeckA();
    // Listeners are attached before Open, so events reported while opening are seen.
    engine.GetDeckA()->AddListener(&events);
    engine.GetDeckB()->AddListener(&events);
    engine.Open(nullptr, scratch.LibraryPath());
    // Every exit after Open goes through this: it closes the Engine, then detaches the listeners,
    // and passes the exit code through.
    const auto finish = [&](int code) {
        engine.Close();
        engine.GetDeckA()->RemoveListener(&events);
        engine.GetDeckB()->RemoveListener(&events);
        return code;
    };
    // --stems turns on external-mixer mode. Rate and frames are then read back from the render,
    // and those values are what gets printed.
    if (const std::string problem = render.Configure(sampleRate, blockFrames, !stems.empty()); !problem.empty())
        return finish(Fail(kName, problem));
    const std::uint32_t rate = render.Rate();
    const std::uint32_t frames = render.Frames();

    const std::string path = record->GetFilePath();
    if (!LoadOnDeck(deck, record.get())) return finish(Fail(kName, "cannot open '" + EscapeLineText(path) + "' as audio"));
    if (recordB && !LoadOnDeck(other, recordB.get()))
        return finish(Fail(kName, "cannot open '" + EscapeLineText(recordB->GetFilePath()) + "' as audio"));
    // The pitch and the cue seek are only queued here; the first Drain below serves them, before
    // any audio.
    if (track.pitch != 1.0) deck.Post(deck::kSetPitchRatio, FloatToWord(static_cast<float>(track.pitch)), 0);
    // Example: --cue-at 90.5 posts 90500 ms.
    if (cueAt > 0) deck.Post(deck::kSeekMs, static_cast<Word>(std::llround(cueAt * 1000.0)), 0);
    // Without a timeline, PLAY as the controller sends it: a press and a release on the deck's
    // channel, through the Engine.
    if (timeline.empty()) {
        Press(engine, deckId, deck::kPlay, true);
        Press(engine, deckId, deck::kPlay, false);
    }
    if (const std::string problem = render.OpenOutputs(out, stems); !problem.empty()) return finish(Fail(kName, problem));
    // Rounded up to whole frames: 2.5 s at 44100 Hz is 110250 frames, and any positive fraction of
    // a frame becomes at least one.
    const auto total = static_cast<std::uint64_t>(std::ceil(*seconds * rate));
    // Each drain stamps the events reported so far with the number of frames rendered at that
    // point.
    render.onDrained = [&events](std::uint64_t rendered) { events.Flush(rendered); };
    // This first drain serves the load, pitch, seek and PLAY press before any block, so their
    // events are stamped with the frame count before rendering starts.
    if (!render.Drain(total)) return finish(Fail(kName, render.Error()));

    std::size_t nextAction = 0;
    // Timing covers only the render loop; loading, analysis and the first drain are left out.
    const auto started = std::chrono::steady_clock::now();
    while (render.Rendered() < total) {
        // Actions land on the first block boundary at or after their time.
        bool acted = false;
        // Compares in frames. With 448-frame blocks at 44100 Hz, an action at 1 s (44100 frames)
        // is not yet due after 98 blocks (43904) and is applied after 99 (44352). All actions due
        // by then are applied together, in sorted order.
        while (nextAction < timeline.size() && timeline[nextAction].seconds * rate <= double(render.Rendered())) {
            Apply(engine, timeline[nextAction++], events);
            acted = true;
        }
        // This extra drain lets the decks serve what was just posted before the block is rendered.
        if (acted && !render.Drain(total)) return finish(Fail(kName, render.Error()));
        if (!render.RenderBlock(total)) return finish(Fail(kName, render.Error()));
        // The decks catch up before the next block, so what they do follows the audio alone.
        if (!render.Drain(total)) return finish(Fail(kName, render.Error()));
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!render.Finish()) return finish(Fail(kName, render.Error()));
    // Read before finish closes the Engine.
    const bool playing = deck.IsPlaying() != 0;
    const bool playingB = other.IsPlaying() != 0;
    finish(0);
    // The events file is closed last, stamping its remaining lines with the final frame count. A
    // write failure fails the command even though the audio was already written.
    if (!events.Close(render.Rendered())) return Fail(kName, "cannot write '" + EscapeLineText(eventsPath) + "'");

    std::cout << "track: " << EscapeLineText(path) << "\n";
    if (recordB) std::cout << "track-b: " << EscapeLineText(recordB->GetFilePath()) << "\n";
    if (analyze) {
        std::cout << "tempo: " << record->FormatBpm() << "\n";
        if (recordB) std::cout << "tempo-b: " << recordB->FormatBpm() << "\n";
    }
    std::cout << "deck: " << (deckId == Engine::kDeckA ? "a" : "b") << "\n";
    std::cout << "sample-rate: " << rate << "\n";
    std::cout << "frames: " << frames << "\n";
    std::cout << "blocks: " << render.Blocks() << "\n";
    std::cout << "actions: " << timeline.size() << "\n";
    std::cout << "written-frames: " << render.WrittenFrames() << "\n";
    std::cout << "playing-at-end: " << (playing ? "yes" : "no") << "\n";
    if (recordB) std::cout << "playing-at-end-b: " << (playingB ? "yes" : "no") << "\n";
    std::cout << "out: " << EscapeLineText(out) << "\n";
    if (!stems.empty()) {
        std::cout << "stem-a: " << EscapeLineText(render.StemAPath()) << "\n";
        std::cout << "stem-b: " << EscapeLineText(render.StemBPath()) << "\n";
    }
    if (!eventsPath.empty()) std::cout << "events: " << EscapeLineText(eventsPath) << "\n";
    // Example: 441000 written frames at 44100 Hz in 0.5 s of wall time prints 20.0; with no
    // measurable time it prints 0.0.
    std::cout << "realtime-factor: " << std::fixed << std::setprecision(1)
              << (wall > 0 ? double(render.WrittenFrames()) / rate / wall : 0.0) << "\n";
    return 0;
}

// Registers the command's name, one-line summary, help text and entry point.
const ToolCommandRegistration kRegistration{{
    kName,
    "render one or two decks, optionally driven by a timeline, through the mixer into a 16-bit WAV, offline",
    "usage: tavu-tool render (--file PATH | --db PATH --track KEY) --seconds N --out OUT.wav\n"
    "                        [--file-b PATH | --track-b KEY] [--at SECONDS:ACTION[:a|b]]...\n"
    "                        [--pitch RATIO] [--deck a|b] [--cue-at SECONDS] [--rate HZ]\n"
    "                        [--block FRAMES] [--stems DIR] [--events FILE] [--analyze]\n"
    "Builds the Engine with both decks and the Mixer on a device without a clock, loads the track\n"
    "(a file, or the libtracks row KEY of a library file) on the deck (default a) and, with --file-b\n"
    "or --track-b, a second track on the other deck, sets the pitch (0.5 to 2, default 1), moves to\n"
    "the cue time and renders N seconds of the Main output (channels 1-2, dithered to 16 bits) as\n"
    "fast as the machine allows. --rate sets the device rate (default 44100), --block the frames per\n"
    "block (default 448).\n"
    "Without --at, PLAY is pressed on the deck through the Engine. With --at, nothing happens but\n"
    "the timeline: each action lands on the first block boundary at or after its time, on deck a\n"
    "unless :b is given. The decks serve their requests and refill between blocks, and their clock\n"
    "and 25 ms ticks follow the rendered audio, so the same timeline gives the same files. Actions:\n"
    "  play, cue                       press and release PLAY or CUE\n"
    "  seek=S                          move to S seconds\n"
    "  pitch=R                         pitch ratio 0.5 ... 2\n"
    "  gridshift=K                     shift the beat grid by K sixtieths of a half beat (-119 ... 119)\n"
    "  quantize=on|off, sync=on|off, alignstart=on|off\n"
    "  match                           take the other deck's current BPM, then go to the aligned start\n"
    "  beatloop=N                      a loop of N beats (1 ... 64) from where the listener is\n"
    "  loopin, loopout                 set the loop's in point; set its out point (the loop plays at\n"
    "                                  once), or leave the loop when pressed inside it\n"
    "  reloop                          play the loop stored with the selected cue\n"
    "  autoloop=on|off                 arm the stored loop ahead of the position, or disarm it\n"
    "  cut, expand                     halve or double the loop\n"
    "  moveloop=N                      move the loop by N half beats (-1000 ... 1000)\n"
    "  cuemove=STEPS                   move the selected cue by STEPS eighths of a beat (-1000 ... 1000)\n"
    "  gain=V                          the deck's output volume, 0 ... 127\n"
    "  volume=V                        the deck's channel fader, 0 ... 127 (100 is 0 dB)\n"
    "  low=V, mid=V, high=V            the deck's equaliser band, 0 ... 127 (64 is flat)\n"
    "  cue=on|off                      the deck's monitor cue switch\n"
    "  crossfader=V                    0 (Deck A only) ... 127 (Deck B only); sets both faders\n"
    "  master=V                        the Main level, 0 ... 127\n"
    "A bad action is a one-line error before anything renders.\n"
    "--stems DIR runs in external-mixer mode (no Mixer, so no mixer actions) and writes each deck's\n"
    "output as DIR/deck-a.wav and DIR/deck-b.wav; OUT.wav then holds the first output (Deck A).\n"
    "--analyze finds the cue points and the tempo (beat grid) of tracks given as files, in memory,\n"
    "before loading them.\n"
    "--events FILE writes each deck event as 'FRAME DECK CODE VALUE EXTRA' (pointer values as 1).\n"
    "Then prints:\n"
    "  track: <file path>\n"
    "  track-b: <file path>            (with a second track)\n"
    "  tempo: <BPM>, tempo-b: <BPM>    (with --analyze; empty without a tempo)\n"
    "  deck: <a|b>\n"
    "  sample-rate: <Hz>\n"
    "  frames: <frames per block>\n"
    "  blocks: <blocks rendered>\n"
    "  actions: <timeline actions>\n"
    "  written-frames: <frames in OUT.wav>\n"
    "  playing-at-end: <yes|no>\n"
    "  playing-at-end-b: <yes|no>      (with a second track)\n"
    "  out: <OUT.wav>\n"
    "  stem-a: <file>, stem-b: <file>  (with --stems)\n"
    "  events: <FILE>                  (with --events)\n"
    "  realtime-factor: <seconds of audio rendered per second of wall time>\n"
    "Paths are printed with control characters escaped (\\n, \\t, \\xHH ...; see tavu-tool --help).\n",
    RunRender,
}};

}  // namespace
}  // namespace tavu::tool
