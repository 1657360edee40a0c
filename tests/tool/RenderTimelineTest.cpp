// tavu-tool render with two decks and a timeline: the action syntax, errors before rendering, the
// equaliser and crossfader reaching the Main output, identical files from the same timeline, and a
// synced, tempo-matched deck keeping its beats on the other deck's.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>

#include "ToolTestSupport.h"
#include "analysis/BeatGridReader.h"
#include "support/BeatTrack.h"
#include "support/TempDir.h"
#include "tool/RenderTimeline.h"

namespace tavu::tool::test {
namespace {

TEST(RenderTimeline, ParsesActionsAndRejectsBadOnes) {
    struct Case {
        const char* text;
        bool ok;
        TimelineAction::Kind kind;
        double seconds, value;
        int deck;
    };
    const Case cases[] = {
        {"0:play", true, TimelineAction::kPlay, 0, 0, 1},
        {"1.5:cue:b", true, TimelineAction::kCue, 1.5, 0, 2},
        {"2:seek=30.25", true, TimelineAction::kSeek, 2, 30.25, 1},
        {"2:pitch=1.06:b", true, TimelineAction::kPitch, 2, 1.06, 2},
        {"3:gridshift=-12", true, TimelineAction::kGridShift, 3, -12, 1},
        {"3:sync=on:b", true, TimelineAction::kSync, 3, 1, 2},
        {"3:alignstart=off", true, TimelineAction::kAlignStart, 3, 0, 1},
        {"3:quantize=off", true, TimelineAction::kQuantize, 3, 0, 1},
        {"4:match:b", true, TimelineAction::kMatch, 4, 0, 2},
        {"5:cue=on", true, TimelineAction::kCueSwitch, 5, 1, 1},
        {"5:low=0:b", true, TimelineAction::kLow, 5, 0, 2},
        {"5:crossfader=127", true, TimelineAction::kCrossfader, 5, 127, 1},
        {"6:beatloop=4", true, TimelineAction::kBeatLoop, 6, 4, 1},
        {"6:loopin:b", true, TimelineAction::kLoopIn, 6, 0, 2},
        {"6:loopout", true, TimelineAction::kLoopOut, 6, 0, 1},
        {"6:reloop", true, TimelineAction::kReloop, 6, 0, 1},
        {"6:autoloop=on", true, TimelineAction::kAutoLoop, 6, 1, 1},
        {"6:cut", true, TimelineAction::kCut, 6, 0, 1},
        {"6:expand:b", true, TimelineAction::kExpand, 6, 0, 2},
        {"6:moveloop=-3", true, TimelineAction::kMoveLoop, 6, -3, 1},
        {"6:cuemove=4", true, TimelineAction::kCueMove, 6, 4, 1},
        {"1:beatloop=0", false, {}, 0, 0, 0},
        {"1:beatloop=65", false, {}, 0, 0, 0},
        {"1:beatloop=2.5", false, {}, 0, 0, 0},
        {"1:loopin=1", false, {}, 0, 0, 0},
        {"1:autoloop", false, {}, 0, 0, 0},
        {"1:moveloop=1001", false, {}, 0, 0, 0},
        {"play", false, {}, 0, 0, 0},
        {"-1:play", false, {}, 0, 0, 0},
        {"x:play", false, {}, 0, 0, 0},
        {"1:play:c", false, {}, 0, 0, 0},
        {"1:play=on", false, {}, 0, 0, 0},
        {"1:sync", false, {}, 0, 0, 0},
        {"1:sync=yes", false, {}, 0, 0, 0},
        {"1:pitch=3", false, {}, 0, 0, 0},
        {"1:gridshift=120", false, {}, 0, 0, 0},
        {"1:volume=12.5", false, {}, 0, 0, 0},
        {"1:volume=128", false, {}, 0, 0, 0},
        {"1:seek=nan", false, {}, 0, 0, 0},
        {"1:dance", false, {}, 0, 0, 0},
        {"1:play:a:b", false, {}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TimelineAction action;
        std::string error;
        ASSERT_EQ(ParseTimelineAction(c.text, &action, &error), c.ok) << error;
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(action.kind, c.kind);
        EXPECT_DOUBLE_EQ(action.seconds, c.seconds);
        EXPECT_DOUBLE_EQ(action.value, c.value);
        EXPECT_EQ(action.deck, c.deck);
    }
}

// A stereo 44.1 kHz WAV holding the sum of sines at these frequencies.
bool WriteSines(const std::string& path, double seconds, std::vector<double> hz) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) return false;
    const auto frames = static_cast<std::size_t>(seconds * 44100);
    std::vector<short> samples(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        double v = 0;
        for (double f : hz) v += 6000 * std::sin(2 * std::numbers::pi * f * double(i) / 44100);
        samples[2 * i] = samples[2 * i + 1] = static_cast<short>(v);
    }
    const bool written = sf_writef_short(file, samples.data(), sf_count_t(frames)) == sf_count_t(frames);
    return sf_close(file) == 0 && written;
}

std::vector<double> ReadLeft(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return {};
    std::vector<double> frames(std::size_t(info.frames) * std::size_t(info.channels));
    sf_readf_double(file, frames.data(), info.frames);
    sf_close(file);
    std::vector<double> left;
    for (std::size_t i = 0; i < frames.size(); i += std::size_t(info.channels)) left.push_back(frames[i]);
    return left;
}

// Energy in dB at one frequency (Goertzel) over [from, to) seconds of the file's left channel.
double BandDb(const std::vector<double>& x, double hz, double from, double to) {
    const double w = 2 * std::numbers::pi * hz / 44100, k = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    const auto end = std::min(x.size(), std::size_t(to * 44100));
    for (std::size_t i = std::size_t(from * 44100); i < end; ++i) {
        const double s = x[i] + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
    return 10 * std::log10(power + 1e-12);
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class RenderTwoDecks : public ::testing::Test {
protected:
    void SetUp() override {
        a = (dir.path() / "low.wav").string();
        b = (dir.path() / "high.wav").string();
        ASSERT_TRUE(WriteSines(a, 6, {100, 5000}));
        ASSERT_TRUE(WriteSines(b, 6, {440}));
    }
    // With `errors`, the error stream comes along in run.out.
    ToolRun Render(const std::string& name, std::vector<std::string> timeline, std::vector<std::string> extra = {},
                   bool errors = false) {
        std::vector<std::string> args{"render", "--file", a, "--file-b", b, "--seconds", "4", "--out", Out(name)};
        for (const std::string& t : timeline) args.insert(args.end(), {"--at", t});
        args.insert(args.end(), extra.begin(), extra.end());
        if (!errors) return Tool(args);
        return Tool(args, {"sh", "-c", "exec \"$0\" \"$@\" 2>&1"});
    }
    std::string Out(const std::string& name) const { return (dir.path() / name).string(); }
    tavu::test::TempDir dir;
    std::string a, b;
};

TEST_F(RenderTwoDecks, ABadTimelineIsOneLineBeforeRendering) {
    const ToolRun run = Render("bad.wav", {"0:play", "1:volume=300"}, {}, true);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(Lines(run.out).size(), 1u) << run.out;
    EXPECT_NE(run.out.find("volume=300"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(Out("bad.wav")));
    EXPECT_EQ(Render("stems.wav", {"0:low=0"}, {"--stems", dir.path().string()}).exitCode, 2);
}

TEST_F(RenderTwoDecks, EqualiserAndCrossfaderReachTheMainOutput) {
    // Both decks play from 0; from 2 s the timeline changes one thing.
    const std::vector<std::string> play{"0:play", "0:play:b"};
    auto with = [&](const std::string& name, const std::string& action) {
        std::vector<std::string> timeline = play;
        if (!action.empty()) timeline.push_back(action);
        const ToolRun run = Render(name, timeline);
        EXPECT_EQ(run.exitCode, 0);
        return ReadLeft(Out(name));
    };
    const auto plain = with("plain.wav", "");
    const auto lowCut = with("lowcut.wav", "2:low=0");
    const auto highCut = with("highcut.wav", "2:high=0");
    const auto allA = with("alla.wav", "2:crossfader=0");
    const auto allB = with("allb.wav", "2:crossfader=127");

    const double low = BandDb(plain, 100, 2.5, 4), high = BandDb(plain, 5000, 2.5, 4), other = BandDb(plain, 440, 2.5, 4);
    EXPECT_LT(BandDb(lowCut, 100, 2.5, 4), low - 10) << "the low band is cut by 12 dB";
    EXPECT_NEAR(BandDb(lowCut, 5000, 2.5, 4), high, 1.5);
    EXPECT_LT(BandDb(highCut, 5000, 2.5, 4), high - 10);
    EXPECT_NEAR(BandDb(highCut, 100, 2.5, 4), low, 1.5);
    EXPECT_NEAR(BandDb(lowCut, 100, 0.5, 1.9), BandDb(plain, 100, 0.5, 1.9), 0.5) << "nothing changes before 2 s";

    EXPECT_LT(BandDb(allA, 440, 2.5, 4), other - 60) << "Deck B is silent with the crossfader at A";
    EXPECT_NEAR(BandDb(allA, 100, 2.5, 4), low, 1.5);
    EXPECT_LT(BandDb(allB, 100, 2.5, 4), low - 60) << "Deck A is silent with the crossfader at B";
    EXPECT_NEAR(BandDb(allB, 440, 2.5, 4), other, 1.5);
}

TEST_F(RenderTwoDecks, TheSameTimelineGivesTheSameFiles) {
    const std::vector<std::string> timeline{"0:play", "0.7:play:b", "1.1:pitch=1.05:b", "1.3:gain=90",
                                            "2:crossfader=90", "2.5:mid=20:b", "3:play"};
    for (const char* name : {"one", "two"}) {
        const ToolRun run = Render(std::string(name) + ".wav", timeline, {"--events", Out(std::string(name) + ".txt")});
        ASSERT_EQ(run.exitCode, 0);
        EXPECT_EQ(Value(run.out, "actions"), "7");
    }
    EXPECT_TRUE(Slurp(Out("one.wav")) == Slurp(Out("two.wav")));
    const std::string events = Slurp(Out("one.txt"));
    EXPECT_TRUE(events == Slurp(Out("two.txt")));
    EXPECT_NE(events.find(" b 1007 "), std::string::npos) << "Deck B's start is in the event file";
}

// Jumps on playing decks: the block that applies a seek reads its target, which must not depend on
// how far the refill thread has got. Each seek lands outside the read-ahead window (forwards, and
// backwards further than the ring keeps behind the reader), and Deck A's CUE comes while it plays.
TEST_F(RenderTwoDecks, SeeksAndCueWhilePlayingGiveTheSameFiles) {
    const std::vector<std::string> timeline{"0:play",       "0.4:play:b",   "0.9:seek=4",  "1.5:seek=3.5:b",
                                            "2:cue",        "2.6:play",     "3.1:seek=0.2:b", "3.4:seek=0.1"};
    std::vector<std::string> outputs, events;
    for (int run = 0; run < 3; ++run) {
        const std::string name = "jump" + std::to_string(run);
        const ToolRun result = Render(name + ".wav", timeline, {"--events", Out(name + ".txt")});
        ASSERT_EQ(result.exitCode, 0);
        outputs.push_back(Slurp(Out(name + ".wav")));
        events.push_back(Slurp(Out(name + ".txt")));
    }
    for (int run = 1; run < 3; ++run) {
        EXPECT_TRUE(outputs[run] == outputs[0]) << "run " << run;
        EXPECT_TRUE(events[run] == events[0]) << "run " << run;
    }
}

TEST_F(RenderTwoDecks, StemsHoldOneDeckEach) {
    const ToolRun run = Render("main.wav", {"0:play", "0:play:b"}, {"--stems", dir.path().string()});
    ASSERT_EQ(run.exitCode, 0);
    const auto stemA = ReadLeft(Value(run.out, "stem-a")), stemB = ReadLeft(Value(run.out, "stem-b"));
    EXPECT_GT(BandDb(stemA, 100, 1, 3), BandDb(stemA, 440, 1, 3) + 40);
    EXPECT_GT(BandDb(stemB, 440, 1, 3), BandDb(stemB, 100, 1, 3) + 40);
}

TEST(RenderAnalyze, FindsTheTempoOfFileTracksAndTheDeckReportsIt) {
    tavu::test::TempDir dir;
    const std::string a = (dir.path() / "a.wav").string(), b = (dir.path() / "b.wav").string();
    ASSERT_TRUE(tavu::test::WriteBeatTrack(a, {.bpm = 128.0, .seconds = 40.0}));
    ASSERT_TRUE(tavu::test::WriteBeatTrack(b, {.bpm = 120.0, .seconds = 40.0}));
    const std::string events = (dir.path() / "events.txt").string();
    const ToolRun run = Tool({"render", "--file", a, "--file-b", b, "--analyze", "--seconds", "1", "--out",
                              (dir.path() / "out.wav").string(), "--events", events, "--at", "0:sync=on:b"});
    ASSERT_EQ(run.exitCode, 0);
    // 40 s tracks read a little low (the comb's known lean toward longer lags), never a bin off.
    EXPECT_NEAR(std::stod(Value(run.out, "tempo")), 128.0, 0.25);
    EXPECT_NEAR(std::stod(Value(run.out, "tempo-b")), 120.0, 0.25);
    // With a grid, Deck B's sync turns on at once while stopped, before the first block.
    EXPECT_NE(Slurp(events).find("0 b 1054 1 "), std::string::npos);
}

// The times of the clicks in a rendered file: where the left channel first rises above `level`
// after at least 100 ms below it.
std::vector<double> ClickTimes(const std::vector<double>& x, double level) {
    std::vector<double> times;
    std::size_t quietSince = 0;
    bool quiet = true;
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (std::abs(x[i]) <= level) {
            if (!quiet && i - quietSince >= 4410) quiet = true;
            continue;
        }
        if (quiet) times.push_back(double(i) / 44100);
        quiet = false;
        quietSince = i;
    }
    return times;
}

// Deck A plays 128 BPM clicks from the start; Deck B, 120 BPM clicks, gets sync, aligned start and
// a tempo match to A, then starts on one of A's bar starts (taken from A's beat grid). Over 30 s
// every click of B stays within one block (when B's start lands) plus 2 ms of a click of A: the
// tempo analysis must read both tracks closely enough for B not to drift.
TEST(RenderSync, AMatchedDeckKeepsItsBeatsOnTheOtherDecks) {
    tavu::test::TempDir dir;
    const std::string a = (dir.path() / "a.wav").string(), b = (dir.path() / "b.wav").string();
    using tavu::test::BeatStyle;
    ASSERT_TRUE(tavu::test::WriteBeatTrack(a, {.bpm = 128.0, .seconds = 45.0, .style = BeatStyle::Click}));
    ASSERT_TRUE(tavu::test::WriteBeatTrack(b, {.bpm = 120.0, .seconds = 45.0, .style = BeatStyle::Click}));

    // A plays from frame 0 at its own tempo, so its bar starts are its grid's negated entries.
    const std::string gridPath = (dir.path() / "a.grid").string();
    ASSERT_EQ(Tool({"analyze", a, "--beat-file", gridPath}).exitCode, 0);
    std::vector<std::int64_t> items;
    ASSERT_TRUE(BeatGridItemsFromBytes(Slurp(gridPath), &items, nullptr));
    const BeatGridView grid = ReadBeatGrid(items);
    ASSERT_TRUE(grid.valid) << grid.error;
    double barStart = 0;
    for (const std::int64_t entry : grid.entries) {
        if (entry < 0 && -entry >= 2 * 44100) {
            barStart = double(-entry) / 44100;
            break;
        }
    }
    ASSERT_GT(barStart, 0.0);

    char play[32];
    std::snprintf(play, sizeof play, "%.6f:play:b", barStart);
    const ToolRun run = Tool({"render", "--file", a, "--file-b", b, "--analyze", "--seconds",
                              std::to_string(barStart + 30.5), "--out", (dir.path() / "main.wav").string(),
                              "--stems", dir.path().string(), "--at", "0:play", "--at", "0:sync=on:b", "--at",
                              "0:alignstart=on:b", "--at", "0:match:b", "--at", play});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const std::vector<double> clicksA = ClickTimes(ReadLeft(Value(run.out, "stem-a")), 0.1);
    const std::vector<double> clicksB = ClickTimes(ReadLeft(Value(run.out, "stem-b")), 0.1);
    ASSERT_GE(clicksA.size(), 60u);
    ASSERT_GE(clicksB.size(), 60u) << "30 s at 128 BPM";
    EXPECT_GE(clicksB.front(), barStart) << "B starts on the bar, not before";

    const double tolerance = 448.0 / 44100 + 0.002;
    for (const double t : clicksB) {
        const double nearest = *std::min_element(clicksA.begin(), clicksA.end(), [t](double x, double y) {
            return std::abs(x - t) < std::abs(y - t);
        });
        EXPECT_NEAR(t, nearest, tolerance) << "B's click at " << t << " s";
    }
}

// Loop actions on an analysed 120 BPM track: a 2-beat loop wraps, is cut at its next wrap and
// moved, loop out leaves it at the end of a bar; the event file shows each step, and the same
// timeline gives the same files.
TEST(RenderLoops, LoopActionsReachTheDeckAndRenderTheSameTwice) {
    tavu::test::TempDir dir;
    const std::string track = (dir.path() / "beats.wav").string();
    ASSERT_TRUE(tavu::test::WriteBeatTrack(track, {.bpm = 120.0, .seconds = 20.0}));
    std::vector<std::string> outputs, events;
    for (const char* name : {"one", "two"}) {
        const std::string out = (dir.path() / (std::string(name) + ".wav")).string();
        const std::string log = (dir.path() / (std::string(name) + ".txt")).string();
        const ToolRun run = Tool({"render", "--file", track, "--analyze", "--seconds", "8", "--out", out, "--events", log,
                                  "--at", "0:play", "--at", "1:beatloop=2", "--at", "2.6:cut", "--at", "3.5:moveloop=1",
                                  "--at", "4.2:loopout", "--at", "6:cuemove=4"});
        ASSERT_EQ(run.exitCode, 0) << run.out;
        EXPECT_EQ(Value(run.out, "actions"), "6");
        outputs.push_back(Slurp(out));
        events.push_back(Slurp(log));
    }
    EXPECT_TRUE(outputs[0] == outputs[1]);
    // A moved loop point is captured again on the deck's thread; whether it is captured once or
    // twice depends on when that thread sees the cache's fill notice, so the cache events (1011,
    // 1013, 1014) may repeat. The audio above and every other event must be the same.
    const auto withoutCacheEvents = [](const std::string& text) {
        std::istringstream lines(text);
        std::string kept, line;
        while (std::getline(lines, line))
            if (line.find(" 1011 ") == std::string::npos && line.find(" 1013 ") == std::string::npos &&
                line.find(" 1014 ") == std::string::npos)
                kept += line + "\n";
        return kept;
    };
    EXPECT_EQ(withoutCacheEvents(events[0]), withoutCacheEvents(events[1]));
    const std::string& log = events[0];
    for (const char* code : {" a 1045 ", " a 1049 ", " a 1047 ", " a 1040 ", " a 1046 ", " a 1039 "})
        EXPECT_NE(log.find(code), std::string::npos) << code << " in\n" << log;
}

}  // namespace
}  // namespace tavu::tool::test
