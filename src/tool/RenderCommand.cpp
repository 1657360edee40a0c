// tavu-tool render: plays a track on a deck of an Engine whose driver has no clock and renders the
// master output offline, block by block as a clock would pull it, as fast as the machine allows,
// into a 16-bit WAV file.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <vector>

#include "engine/DeckMessages.h"
#include "engine/DeckOfflineDriver.h"
#include "engine/Engine.h"
#include "tool/DeckToolTrack.h"
#include "tool/ToolCommand.h"

namespace tavu::tool {
namespace {

constexpr const char* kName = "render";
constexpr std::uint32_t kBlockFrames = 448;
constexpr std::int64_t kTickMs = 25;  // the GUI timer's period, in rendered time

// A 16-bit stereo WAV written as the blocks come; the sizes are filled in at Finish. Each block
// goes out in one write: a write per frame cost more than the rendering itself.
class WavWriter {
public:
    ~WavWriter() {
        if (file_ != nullptr) std::fclose(file_);
    }
    bool Open(const std::string& path, std::uint32_t rate) {
        file_ = std::fopen(path.c_str(), "wb");
        rate_ = rate;
        return file_ != nullptr && WriteHeader(0);
    }
    // Writes channels 1-2 of `frames` frames of `stride` interleaved channels, little-endian.
    bool Write(const std::int16_t* interleaved, std::size_t frames, std::size_t stride) {
        bytes_.resize(frames * 4);
        unsigned char* out = bytes_.data();
        for (std::size_t f = 0; f < frames; ++f, out += 4) {
            const auto left = static_cast<std::uint16_t>(interleaved[f * stride]);
            const auto right = static_cast<std::uint16_t>(interleaved[f * stride + 1]);
            out[0] = static_cast<unsigned char>(left & 0xFF);
            out[1] = static_cast<unsigned char>(left >> 8);
            out[2] = static_cast<unsigned char>(right & 0xFF);
            out[3] = static_cast<unsigned char>(right >> 8);
        }
        if (std::fwrite(bytes_.data(), 1, bytes_.size(), file_) != bytes_.size()) return false;
        frames_ += frames;
        return true;
    }
    bool Finish() {
        const bool ok = std::fseek(file_, 0, SEEK_SET) == 0 && WriteHeader(frames_ * 4) && std::fflush(file_) == 0;
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        return ok && closed;
    }
    std::uint64_t Frames() const { return frames_; }

private:
    bool WriteHeader(std::uint64_t dataBytes) {
        auto u32 = [](unsigned char* p, std::uint32_t v) {
            for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
        };
        unsigned char h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                               16, 0, 0, 0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 16, 0,
                               'd', 'a', 't', 'a', 0, 0, 0, 0};
        u32(h + 4, static_cast<std::uint32_t>(36 + dataBytes));
        u32(h + 24, rate_);
        u32(h + 28, rate_ * 4);
        u32(h + 40, static_cast<std::uint32_t>(dataBytes));
        return std::fwrite(h, 1, sizeof h, file_) == sizeof h;
    }

    std::FILE* file_ = nullptr;
    std::vector<unsigned char> bytes_;  // one block, as written
    std::uint32_t rate_ = 44100;
    std::uint64_t frames_ = 0;
};

// The decks' clock while rendering: the milliseconds of audio rendered so far.
struct RenderedTime {
    std::atomic<std::int64_t> ms{0};
    static std::int64_t Read(void* context) { return static_cast<RenderedTime*>(context)->ms.load(); }
};

int RunRender(const std::vector<std::string>& args) {
    std::string out;
    DeckTrackOptions track;
    std::optional<double> seconds;
    double cueAt = 0.0;
    int deckId = Engine::kDeckA;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string error;
        if (const int taken = track.Take(args, i, &error); taken != 0) {
            if (taken < 0) return Fail(kName, error, 2);
            continue;
        }
        const bool hasValue = i + 1 < args.size();
        const std::string& a = args[i];
        if (a == "--out" && hasValue) {
            out = args[++i];
        } else if (a == "--seconds" && hasValue) {
            seconds = ParseNumber(args[++i]);
            if (!seconds || !(*seconds > 0) || *seconds > 3600) return Fail(kName, "--seconds needs a number above 0, at most 3600", 2);
        } else if (a == "--deck" && hasValue) {
            const std::string& d = args[++i];
            if (d != "a" && d != "b") return Fail(kName, "--deck is a or b", 2);
            deckId = d == "a" ? Engine::kDeckA : Engine::kDeckB;
        } else if (a == "--cue-at" && hasValue) {
            const auto value = ParseNumber(args[++i]);
            if (!value || !(*value >= 0) || *value > 86400) return Fail(kName, "--cue-at needs seconds from 0", 2);
            cueAt = *value;
        } else {
            return Fail(kName, "unknown argument '" + EscapeLineText(a) + "'", 2);
        }
    }
    bool usage = false;
    if (const std::string problem = track.Check(&usage); !problem.empty()) return Fail(kName, problem, usage ? 2 : 1);
    if (!seconds) return Fail(kName, "--seconds N is required", 2);
    if (out.empty()) return Fail(kName, "--out FILE.wav is required", 2);

    std::string error;
    Ref<library::TrackRecord> record = OpenToolTrack(track.db, track.key.value_or(0), track.file, &error);
    if (!record) return Fail(kName, error);

    ScratchLibraryFolder scratch;
    if (!scratch.Ok()) return Fail(kName, "cannot make a temporary folder");
    RenderedTime time;
    Engine engine(DeckOfflineRegistry());
    Deck& deck = deckId == Engine::kDeckA ? *engine.GetDeckA() : *engine.GetDeckB();
    engine.GetDeckA()->SetClock(&RenderedTime::Read, &time);
    engine.GetDeckB()->SetClock(&RenderedTime::Read, &time);
    engine.Open(nullptr, scratch.LibraryPath());
    engine.Post(Engine::kSetFrameSize, kBlockFrames, 0);
    auto* driver = dynamic_cast<DeckOfflineDriver*>(engine.GetDriver());
    if (driver == nullptr || !engine.IsOutputAttached(1)) return Fail(kName, "the offline device did not start");
    const std::uint32_t rate = engine.GetSampleRate();
    const std::uint32_t frames = engine.GetFrameSize();

    const std::string path = record->GetFilePath();
    if (!LoadOnDeck(deck, record.get())) return Fail(kName, "cannot open '" + EscapeLineText(path) + "' as audio");
    if (track.pitch != 1.0) deck.Post(deck::kSetPitchRatio, FloatToWord(static_cast<float>(track.pitch)), 0);
    if (cueAt > 0) deck.Post(deck::kSeekMs, static_cast<Word>(std::llround(cueAt * 1000.0)), 0);
    // PLAY as the controller sends it: a press and a release on the deck's channel, through the Engine.
    engine.Post(deck::kPress, (Word(deckId) << 16) | deck::kPlay, 127);
    engine.Post(deck::kRelease, (Word(deckId) << 16) | deck::kPlay, 0);
    deck.WaitUntilIdle(20000);

    WavWriter wav;
    if (!wav.Open(out, rate)) return Fail(kName, "cannot write '" + EscapeLineText(out) + "'");
    const auto total = static_cast<std::uint64_t>(std::ceil(*seconds * rate));
    std::int64_t nextTickMs = kTickMs;
    std::uint64_t rendered = 0, blocks = 0;
    const auto started = std::chrono::steady_clock::now();
    while (rendered < total) {
        engine.GetDeckA()->RefillReadAhead();
        engine.GetDeckB()->RefillReadAhead();
        if (!driver->Pump()) return Fail(kName, "the offline device stopped");
        ++blocks;
        const std::uint64_t take = std::min<std::uint64_t>(frames, total - rendered);
        if (!wav.Write(driver->Pcm(), take, DeckOfflineDriver::kChannels)) return Fail(kName, "cannot write '" + EscapeLineText(out) + "'");
        rendered += frames;
        time.ms = static_cast<std::int64_t>(rendered * 1000 / rate);
        while (time.ms >= nextTickMs) {
            engine.Post(Engine::kTick, 0, 0);
            nextTickMs += kTickMs;
        }
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!wav.Finish()) return Fail(kName, "cannot write '" + EscapeLineText(out) + "'");
    const bool playing = deck.IsPlaying() != 0;
    engine.Close();

    std::cout << "track: " << EscapeLineText(path) << "\n";
    std::cout << "deck: " << (deckId == Engine::kDeckA ? "a" : "b") << "\n";
    std::cout << "sample-rate: " << rate << "\n";
    std::cout << "frames: " << frames << "\n";
    std::cout << "blocks: " << blocks << "\n";
    std::cout << "written-frames: " << wav.Frames() << "\n";
    std::cout << "playing-at-end: " << (playing ? "yes" : "no") << "\n";
    std::cout << "out: " << EscapeLineText(out) << "\n";
    std::cout << "realtime-factor: " << std::fixed << std::setprecision(1)
              << (wall > 0 ? double(wav.Frames()) / rate / wall : 0.0) << "\n";
    return 0;
}

const ToolCommandRegistration kRegistration{{
    kName,
    "render a track played on a deck through the mixer into a 16-bit WAV, offline",
    "usage: tavu-tool render (--file PATH | --db PATH --track KEY) --seconds N --out OUT.wav\n"
    "                        [--pitch RATIO] [--deck a|b] [--cue-at SECONDS]\n"
    "Builds the Engine with both decks and the Mixer on a device without a clock, loads the track\n"
    "(a file, or the libtracks row KEY of a library file) on the deck (default a), sets the pitch\n"
    "(0.5 to 2, default 1), moves to the cue time, presses PLAY through the Engine and renders N\n"
    "seconds of the Main output (channels 1-2, 448-frame blocks, dithered to 16 bits) as fast as\n"
    "the machine allows. Then prints:\n"
    "  track: <file path>\n"
    "  deck: <a|b>\n"
    "  sample-rate: <Hz>\n"
    "  frames: <frames per block>\n"
    "  blocks: <blocks rendered>\n"
    "  written-frames: <frames in OUT.wav>\n"
    "  playing-at-end: <yes|no>\n"
    "  out: <OUT.wav>\n"
    "  realtime-factor: <seconds of audio rendered per second of wall time>\n"
    "Paths are printed with control characters escaped (\\n, \\t, \\xHH ...; see tavu-tool --help).\n",
    RunRender,
}};

}  // namespace
}  // namespace tavu::tool
