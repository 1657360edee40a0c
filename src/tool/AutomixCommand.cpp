// tavu-tool automix: the autopilot plays a list of a library unattended, offline. The Engine runs on
// the real library file (play counts and deck marks are written to it) and a device without a
// clock; the master output is rendered block by block, as fast as the machine allows, with the
// same renderer as tavu-tool render, into a 16-bit WAV file. Each deck and autopilot event is
// printed with the rendered time it happened at, so a person can find every transition in the file.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/AutopilotAnswer.h"
#include "engine/Deck.h"
#include "engine/DeckMessages.h"
#include "engine/DeckOfflineDriver.h"
#include "engine/Engine.h"
#include "library/Library.h"
#include "library/LibraryConnection.h"
#include "library/LibrarySchema.h"
#include "library/SourceList.h"
#include "library/TrackList.h"
#include "library/TrackRecord.h"
#include "tool/OfflineRender.h"
#include "tool/ToolCommand.h"

namespace tavu::tool {
namespace {

// The command name, used as the prefix of every Fail message.
constexpr const char* kName = "automix";

// dynamic_cast yields null when the object behind the word is not a TrackRecord, so callers must
// check before using the result.
library::TrackRecord* Track(Word value) { return dynamic_cast<library::TrackRecord*>(WordToPointer<RefObject>(value)); }

// Returns an empty name for anything that is not a track. The name is escaped so the event stays
// on one output line.
std::string TrackName(Word value) {
    const library::TrackRecord* track = Track(value);
    return track != nullptr ? EscapeLineText(track->GetName()) : std::string();
}

// Fixed notation with `digits` decimals, e.g. 1.05 with 6 digits gives "1.050000".
std::string Fixed(double value, int digits) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(digits) << value;
    return text.str();
}

// The events worth a line, kept per deck as the decks' threads report them and written, stamped
// with the rendered time, whenever the renderer has drained the decks: Deck A's lines first, so the
// output does not depend on which thread ran first.
class EventLines final : public Listener {
public:
    // Holds a reference to the engine so tempo matches can read the other deck's tempo. The engine
    // must therefore outlive this object.
    explicit EventLines(const Engine& engine) : engine_(engine) {}

    // Called from the deck threads and from the engine. The single mutex serializes every update
    // of pending_, counts_ and the per-deck state. Senders other than the two decks and 0 are
    // ignored.
    void OnNotify(int sender, Word code, Word value, Word) override {
        std::lock_guard lock(mutex_);
        if (sender == Engine::kDeckA || sender == Engine::kDeckB) {
            OnDeckEvent(sender, code, value);
        } else if (sender == 0) {
            OnEngineEvent(code, value);
        }
    }
    // Writes the lines gathered since the last call, stamped with `seconds`.
    void Flush(double seconds) {
        std::lock_guard lock(mutex_);
        // Slots are written in index order: 0 (the autopilot), then 1 (Deck A), then 2 (Deck B).
        // Clearing each slot keeps a line from being printed twice.
        for (std::vector<std::string>& lines : pending_) {
            for (const std::string& line : lines) std::cout << "event: " << Fixed(seconds, 3) << ' ' << line << '\n';
            lines.clear();
        }
    }
    // Returns 0 for a kind never added. Counts grow on every Add, whether or not the line has been
    // flushed yet.
    int Count(const std::string& kind) const {
        std::lock_guard lock(mutex_);
        const auto found = counts_.find(kind);
        return found == counts_.end() ? 0 : found->second;
    }

private:
    // Any deck number other than kDeckA is named "b".
    static const char* DeckName(int deck) { return deck == Engine::kDeckA ? "a" : "b"; }
    // Runs only from OnNotify's callees, so the mutex is already held.
    void Add(int slot, const std::string& kind, const std::string& line) {
        pending_[slot].push_back(line);
        ++counts_[kind];
    }

    void OnDeckEvent(int deck, Word code, Word value) {
        const int slot = deck;  // 1 Deck A, 2 Deck B; 0 the autopilot itself
        const int i = deck - 1;
        const std::string who = DeckName(deck);
        switch (code) {
            case deck::kLoaded:
                // A non-track load is dropped before the state reset after the switch, so started_
                // keeps its old value.
                if (Track(value) == nullptr) return;
                names_[i] = TrackName(value);
                // A non-finite library tempo is stored as 0, which later makes a match fall back
                // to pitch 1.0.
                baseBpm_[i] = std::isfinite(Track(value)->GetBpm()) ? static_cast<float>(Track(value)->GetBpm()) : 0.0f;
                Add(slot, "load", who + " load bpm=" + Fixed(baseBpm_[i], 2) + " name=" + names_[i]);
                break;
            case deck::kLoadFailed:
                Add(slot, "skip", who + " skip name=" + TrackName(value));
                break;
            case deck::kStarted:
                // The start line shows the last rate seen for this deck, 1 until any kRate
                // arrives.
                Add(slot, "start", who + " start pitch=" + Fixed(rate_[i], 6) + " name=" + names_[i]);
                break;
            case deck::kRate:
                // The rate is always tracked so the next start line shows it. A pitch line is
                // written only while the deck has started.
                rate_[i] = WordToFloat(value);
                if (started_[i]) Add(slot, "pitch", who + " pitch " + Fixed(rate_[i], 6));
                break;
            case deck::kEndSection:
                Add(slot, "end-section", who + " end-section");
                break;
            case deck::kEndPoint:
                Add(slot, "end-point", who + " end-point");
                break;
            case deck::kEndOfTrack:
                Add(slot, "end", who + " end name=" + names_[i]);
                break;
            case deck::kPlayCounted:
                Add(slot, "played", who + " played name=" + TrackName(value));
                break;
            default:
                break;
        }
        // The flags are updated after the switch so that the kStarted event itself prints "start",
        // while later kRate events print "pitch".
        if (code == deck::kStarted) started_[i] = true;
        // A load or unload resets the flag, so rate changes made while the next track is being
        // prepared print no pitch lines.
        if (code == deck::kLoaded || code == deck::kUnloaded) started_[i] = false;
    }

    void OnEngineEvent(Word code, Word value) {
        if (code == Engine::kEventTempoMatched) {
            // Broadcast on the matched deck's thread, before the deck takes the tempo.
            const int deck = value == 1 ? Engine::kDeckB : Engine::kDeckA;
            const int other = deck == Engine::kDeckA ? Engine::kDeckB : Engine::kDeckA;
            const float bpm = engine_.GetCoordination().TrackBpm(other);
            const float base = baseBpm_[deck - 1];
            // The ratio of the other deck's tempo to this deck's library tempo, cut at 8 decimals.
            // Example: base 120 and other deck 126 give 1.05, printed as 1.050000. A base of 0
            // gives 1.0.
            const double pitch = base > 0 ? std::trunc(double(bpm) / base * 1e8) * 1e-8 : 1.0;
            Add(deck, "match", std::string(DeckName(deck)) + " match bpm=" + Fixed(bpm, 2) + " pitch=" + Fixed(pitch, 6));
        } else if (code == Engine::kEventAutopilotRunning) {
            // Any non-zero value counts as started.
            Add(0, value != 0 ? "started" : "stopped", std::string("- autopilot ") + (value != 0 ? "started" : "stopped"));
        }
    }

    const Engine& engine_;
    mutable std::mutex mutex_;
    // Indexed by slot: 0 for the autopilot, 1 for Deck A, 2 for Deck B.
    std::vector<std::string> pending_[3];
    std::map<std::string, int> counts_;
    // These four arrays are indexed by deck minus one.
    std::string names_[2];
    float baseBpm_[2] = {0, 0};
    float rate_[2] = {1, 1};
    bool started_[2] = {false, false};
};

// A library file: one that exists and holds the library's track table. Never creates one.
std::string CheckLibrary(const std::string& path) {
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(path, ignored)) return "'" + EscapeLineText(path) + "' is not a library";
    library::LibraryConnection connection;
    std::string error;
    if (connection.Open(path, &error) != 0) return EscapeLineText(error);
    library::Statement probe;
    const std::string sql = std::string("SELECT count(*) FROM ") + library::kLibraryTracksTable + ";";
    if (probe.Prepare(connection.get(), sql.c_str()) != SQLITE_OK || probe.Step() != SQLITE_ROW)
        return "'" + EscapeLineText(path) + "' is not a library";
    return {};
}

// Parses the arguments and checks the library, then builds the engine, renderer and listeners and
// selects the list and start entry. It presses the autopilot, renders `total` frames, stops and
// unloads both decks, writes the saves, and prints the summary.
int RunAutomix(const std::vector<std::string>& args) {
    std::string db, out, listName, stems;
    std::optional<double> seconds;
    long long start = 0;
    std::optional<bool> quantize;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // An option that is the last argument has no value and falls through to "unknown
        // argument".
        const bool hasValue = i + 1 < args.size();
        const std::string& a = args[i];
        if (a == "--db" && hasValue) {
            db = args[++i];
        } else if (a == "--out" && hasValue) {
            out = args[++i];
        } else if (a == "--seconds" && hasValue) {
            seconds = ParseNumber(args[++i]);
            // The !(x > 0) form also rejects NaN. Accepted range is (0, 36000] seconds.
            if (!seconds || !(*seconds > 0) || *seconds > 36000) return Fail(kName, "--seconds needs a number above 0, at most 36000", 2);
        } else if (a == "--list" && hasValue) {
            listName = args[++i];
        } else if (a == "--start" && hasValue) {
            const auto value = ParseInteger(args[++i]);
            if (!value || *value < 0) return Fail(kName, "--start needs an entry index from 0", 2);
            start = *value;
        } else if (a == "--stems" && hasValue) {
            stems = args[++i];
        } else if (a == "--quantize" && hasValue) {
            const std::string& v = args[++i];
            if (v != "on" && v != "off") return Fail(kName, "--quantize is on or off", 2);
            // Left unset, no quantize press is posted at all.
            quantize = v == "on";
        } else {
            return Fail(kName, "unknown argument '" + EscapeLineText(a) + "'", 2);
        }
    }
    if (db.empty()) return Fail(kName, "--db PATH is required", 2);
    if (!seconds) return Fail(kName, "--seconds N is required", 2);
    if (out.empty()) return Fail(kName, "--out FILE.wav is required", 2);
    // Checked before the Engine opens the path.
    if (const std::string problem = CheckLibrary(db); !problem.empty()) return Fail(kName, problem);

    Engine engine(DeckOfflineRegistry());
    OfflineRender render(engine);
    EventLines lines(engine);
    AutopilotAnswer answer;
    // Listeners are attached before Open so that events from opening the library are seen.
    engine.AddListener(&lines);
    engine.AddListener(&answer);
    engine.GetDeckA()->AddListener(&lines);
    engine.GetDeckB()->AddListener(&lines);
    engine.Open(nullptr, db);
    bool outputsOpen = false;
    // Every exit after the engine opens goes through this: it closes the engine and detaches the
    // listeners. It returns `code`, so it can wrap Fail. On a non-zero code with outputs open, it
    // finishes the renderer and then removes OUT and any stem files.
    const auto finish = [&](int code) {
        engine.Close();
        engine.GetDeckA()->RemoveListener(&lines);
        engine.GetDeckB()->RemoveListener(&lines);
        engine.RemoveListener(&answer);
        engine.RemoveListener(&lines);
        if (code != 0 && outputsOpen) {
            // A failed run leaves no half-written files behind.
            std::error_code ignored;
            render.Finish();
            std::filesystem::remove(out, ignored);
            if (!render.StemAPath().empty()) {
                std::filesystem::remove(render.StemAPath(), ignored);
                std::filesystem::remove(render.StemBPath(), ignored);
            }
        }
        return code;
    };
    // Fails here with outputsOpen still false, so nothing is removed.
    if (!engine.GetLibrary()->IsOpen()) return finish(Fail(kName, EscapeLineText(engine.GetLibrary()->GetOpenError())));
    // Renders at 44100 Hz. Stem mode is on exactly when --stems was given.
    if (const std::string problem = render.Configure(44100, OfflineRender::kDefaultBlockFrames, !stems.empty()); !problem.empty())
        return finish(Fail(kName, problem));

    // The list: by name, or the library list (the first) with its saved sort.
    SourceList& sources = *engine.GetSourceList();
    sources.Reload();
    Ref<library::TrackList> list;
    // Walks every list of the library. Lists that cannot be fetched are skipped. Adopt takes the
    // reference GetList hands back, so unmatched lists are released at the end of each iteration.
    for (int i = 0; i < sources.GetListCount(); ++i) {
        library::TrackList* candidate = nullptr;
        if (sources.GetList(i, &candidate) != kStatusOk) continue;
        auto held = Ref<library::TrackList>::Adopt(candidate);
        // With no --list, the first list of the library-list kind wins; otherwise the first list
        // whose name matches exactly.
        if (listName.empty() ? held->GetKind() == library::TrackList::kLibraryList : held->GetName() == listName) {
            list = held;
            break;
        }
    }
    if (!list) return finish(Fail(kName, listName.empty() ? "the library has no library list" : "no list named '" + EscapeLineText(listName) + "'"));
    if (list->CountTracks(0) <= 0) return finish(Fail(kName, "the list '" + EscapeLineText(list->GetName()) + "' is empty"));
    sources.SetCurrentList(list.get());
    // The start entry goes to the source list as a posted request, not a direct call.
    sources.Post(SourceList::kSetCurrentTrackRequest, static_cast<Word>(start), 0);

    if (const std::string problem = render.OpenOutputs(out, stems); !problem.empty()) {
        // OpenOutputs can fail after opening something, so IsOutputOpen tells finish whether
        // cleanup is needed.
        outputsOpen = render.IsOutputOpen();
        return finish(Fail(kName, problem));
    }
    outputsOpen = true;
    const std::uint32_t rate = render.Rate();
    // Rounded up to whole frames, e.g. 10.5 s at 44100 Hz gives 463050 frames.
    const auto total = static_cast<std::uint64_t>(std::ceil(*seconds * rate));
    // The GUI timer's tick goes through the Engine, whose acknowledgement count paces the walk of a
    // matched pitch back to normal; the state notices are answered between blocks, as the main
    // window would between its messages.
    render.onTick = [&engine] { engine.Post(Engine::kTick, 0, 0); };
    render.onIdle = [&engine, &answer] { return answer.Answer(engine); };
    // The timestamp is drained frames over the rate, e.g. 44100 frames gives 1.000.
    render.onDrained = [&lines, rate](std::uint64_t frames) { lines.Flush(double(frames) / rate); };

    if (quantize) {
        for (int deck : {Engine::kDeckA, Engine::kDeckB})
            engine.Post(*quantize ? deck::kPress : deck::kRelease, (Word(deck) << 16) | deck::kQuantize, *quantize ? 127 : 0);
    }
    engine.Post(deck::kPress, Engine::kControlAutopilot, 127);
    // This drain comes before the clock starts, so the wall time covers only the render loop.
    if (!render.Drain(total)) return finish(Fail(kName, render.Error()));
    const auto started = std::chrono::steady_clock::now();
    // Renders and drains block by block until `total` frames are rendered. Any failure goes
    // through finish, which removes the outputs.
    while (render.Rendered() < total) {
        if (!render.RenderBlock(total) || !render.Drain(total)) return finish(Fail(kName, render.Error()));
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    // The run ends: the autopilot stops, both decks give back their tracks (clearing their marks),
    // and Close waits for the library to write every save asked for.
    engine.Post(deck::kRelease, Engine::kControlAutopilot, 0);
    // Uses the same packed deck-control code as the quantize switch, here with kUnload.
    for (int deck : {Engine::kDeckA, Engine::kDeckB}) engine.Post(deck::kPress, (Word(deck) << 16) | deck::kUnload, 127);
    if (!render.Drain(total)) return finish(Fail(kName, render.Error()));
    if (!render.Finish()) return finish(Fail(kName, render.Error()));
    // The save result is checked only after finish. Because outputsOpen is cleared first, a save
    // timeout still exits non-zero but keeps the rendered files.
    const bool saved = engine.GetLibrary()->WriteQueuedSaves(Library::kCloseWriteTimeoutMs);
    outputsOpen = false;
    finish(0);
    if (!saved) return Fail(kName, "the library did not write every save in time");

    std::cout << "list: " << EscapeLineText(list->GetName()) << "\n";
    std::cout << "sample-rate: " << rate << "\n";
    std::cout << "frames: " << render.Frames() << "\n";
    std::cout << "blocks: " << render.Blocks() << "\n";
    std::cout << "written-frames: " << render.WrittenFrames() << "\n";
    std::cout << "loads: " << lines.Count("load") << "\n";
    std::cout << "starts: " << lines.Count("start") << "\n";
    std::cout << "skipped: " << lines.Count("skip") << "\n";
    std::cout << "played: " << lines.Count("played") << "\n";
    std::cout << "out: " << EscapeLineText(out) << "\n";
    if (!stems.empty()) {
        std::cout << "stem-a: " << EscapeLineText(render.StemAPath()) << "\n";
        std::cout << "stem-b: " << EscapeLineText(render.StemBPath()) << "\n";
    }
    // Seconds of audio written per wall second, e.g. 600 s rendered in 20 s gives 30.0. It is 0
    // when no wall time was measured.
    std::cout << "realtime-factor: " << Fixed(wall > 0 ? double(render.WrittenFrames()) / rate / wall : 0.0, 1) << "\n";
    return 0;
}

// Registers the command at static initialization with its name, summary, help text and entry
// point.
const ToolCommandRegistration kRegistration{{
    kName,
    "the autopilot plays a library list unattended; the master output is rendered offline into a 16-bit WAV",
    "usage: tavu-tool automix --db PATH --seconds N --out OUT.wav [--list NAME] [--start INDEX]\n"
    "                         [--stems DIR] [--quantize on|off]\n"
    "Opens the library at PATH (it must exist), makes the list current (by default the library list,\n"
    "in its saved sort), picks entry INDEX (default 0), and presses the autopilot's start. The\n"
    "autopilot loads the next track into the idle deck when the playing deck's end section begins,\n"
    "starts it at the playing deck's end point (or at its track end when the end point never came),\n"
    "and matches its tempo to the playing deck when the two lie less than 10 BPM apart and quantize\n"
    "is on; an entry whose file cannot be opened is skipped. N seconds of the Main output are\n"
    "rendered as fast as the machine allows (44100 Hz, blocks of 448 frames; 25 ms ticks of rendered\n"
    "time), then the autopilot stops, both decks unload, and the library writes every play count\n"
    "and deck mark before it closes.\n"
    "--stems DIR runs in external-mixer mode and writes each deck as DIR/deck-a.wav and\n"
    "DIR/deck-b.wav (OUT.wav then holds Deck A). --quantize sets both decks' quantize switch, which\n"
    "permits tempo matching (on when not given).\n"
    "Prints one line per event, in rendered time (seconds, 3 decimals) and deck (a, b, or - for the\n"
    "autopilot itself):\n"
    "  event: T D load bpm=<BPM> name=<track>      a track was loaded (its tempo from the library)\n"
    "  event: T D skip name=<track>                a load failed; the entry is skipped\n"
    "  event: T D match bpm=<BPM> pitch=<ratio>    the deck takes the other deck's tempo\n"
    "  event: T D start pitch=<ratio> name=<track> the deck started\n"
    "  event: T D pitch <ratio>                    the deck's rate changed while it played\n"
    "  event: T D end-section, end-point           the deck's end marks\n"
    "  event: T D end name=<track>                 the track ended (the deck goes back to its start)\n"
    "  event: T D played name=<track>              a play was counted\n"
    "  event: T - autopilot started|stopped\n"
    "Then:\n"
    "  list: <name>\n"
    "  sample-rate: <Hz>\n"
    "  frames: <frames per block>\n"
    "  blocks: <blocks rendered>\n"
    "  written-frames: <frames in OUT.wav>\n"
    "  loads:, starts:, skipped:, played: <counts of those events>\n"
    "  out: <OUT.wav>\n"
    "  stem-a: <file>, stem-b: <file>              (with --stems)\n"
    "  realtime-factor: <seconds of audio rendered per second of wall time>\n"
    "Errors (not a library, no such list, an empty list, an unwritable OUT, N not above 0) are one\n"
    "line and a non-zero exit, and leave no OUT behind.\n",
    RunAutomix,
}};

}  // namespace
}  // namespace tavu::tool
