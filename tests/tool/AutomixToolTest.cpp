// tavu-tool automix end to end: four generated click tracks (and one whose file has gone) in a real
// library, analysed by the scan, mixed unattended by the autopilot, offline. The events it prints
// and the two decks' stems show where each transition happened and how the clicks lined up.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ToolTestSupport.h"
#include "library/LibraryConnection.h"
#include "support/BeatTrack.h"
#include "support/TempDir.h"

namespace tavu::tool::test {
namespace {

namespace fs = std::filesystem;

constexpr double kRate = 44100.0;
constexpr double kBlock = 448.0 / kRate;  // the renderer's block

struct Event {
    double at;
    std::string deck, kind, rest;
};

std::vector<Event> Events(const std::string& out) {
    std::vector<Event> events;
    for (const std::string& line : Lines(out)) {
        if (line.rfind("event: ", 0) != 0) continue;
        std::istringstream in(line.substr(7));
        Event e;
        in >> e.at >> e.deck >> e.kind;
        std::getline(in, e.rest);
        if (!e.rest.empty() && e.rest.front() == ' ') e.rest.erase(0, 1);
        events.push_back(e);
    }
    return events;
}

// The number after "key=" in an event's text.
double Field(const Event& e, const std::string& key) {
    const std::size_t at = e.rest.find(key + "=");
    return at == std::string::npos ? NAN : std::atof(e.rest.c_str() + at + key.size() + 1);
}

// Click onsets (seconds) of a stem: the first sample above a tenth of full scale after 100 ms of
// quiet.
std::vector<double> Onsets(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    std::vector<double> onsets;
    if (file == nullptr) return onsets;
    std::vector<short> frames(static_cast<std::size_t>(info.frames) * std::size_t(info.channels));
    sf_readf_short(file, frames.data(), info.frames);
    sf_close(file);
    std::int64_t quiet = 0;
    for (std::int64_t i = 0; i < info.frames; ++i) {
        const int level = std::abs(frames[std::size_t(i * info.channels)]);
        if (level > 3277 && quiet >= std::int64_t(0.1 * kRate)) onsets.push_back(double(i) / kRate);
        quiet = level > 3277 ? 0 : quiet + 1;
    }
    return onsets;
}

class AutomixTool : public ::testing::Test {
protected:
    void SetUp() override {
        // Each about 45 s, ending 200 ms after its last click.
        struct Track {
            const char* name;
            double bpm;
        };
        for (const Track& t : {Track{"1 click 120", 120}, Track{"2 click 124", 124}, Track{"3 gone", 128},
                               Track{"4 click 135", 135}, Track{"5 click 118", 118}}) {
            tavu::test::BeatTrackSpec spec;
            spec.bpm = t.bpm;
            spec.style = tavu::test::BeatStyle::Click;
            const int beats = int(45.0 * t.bpm / 60.0);
            spec.seconds = (beats - 1) * 60.0 / t.bpm + 0.2;
            ASSERT_TRUE(tavu::test::WriteBeatTrack(dir_.File(std::string(t.name) + ".wav"), spec));
        }
        ASSERT_EQ(Tool({"library", "--db", db_, "add", dir_.path().string()}).exitCode, 0);
        ASSERT_EQ(Tool({"library", "--db", db_, "scan"}).exitCode, 0);
        fs::remove(dir_.File("3 gone.wav"));
    }
    void TearDown() override {
        // A failed run keeps its mix beside the test's output, for listening.
        if (HasFailure()) {
            std::error_code ignored;
            for (const char* name : {"out.wav", "deck-a.wav", "deck-b.wav"})
                fs::copy_file(dir_.File(std::string("mix/") + name), fs::path("automix-failed-" + std::string(name)),
                              fs::copy_options::overwrite_existing, ignored);
            std::cout << "the mix is kept as automix-failed-*.wav in " << fs::current_path() << "\n";
        }
    }

    std::int64_t Query(const std::string& sql) {
        library::LibraryConnection connection;
        EXPECT_EQ(connection.Open(db_), 0);
        library::Statement statement;
        if (statement.Prepare(connection.get(), sql.c_str()) != SQLITE_OK || statement.Step() != SQLITE_ROW) return -1;
        return sqlite3_column_int64(statement.get(), 0);
    }

    tavu::test::TempDir dir_;
    std::string db_ = dir_.File("TAVU Music Library.vlb");
};

TEST_F(AutomixTool, MixesTheListTrackByTrackOnTheEndMarksWithMatchedTempos) {
    fs::create_directory(dir_.File("mix"));
    const std::string out = dir_.File("mix/out.wav");
    const ToolRun run = Tool({"automix", "--db", db_, "--seconds", "175", "--out", out, "--stems", dir_.File("mix")});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const std::vector<Event> events = Events(run.out);

    // The deck each track played on, and when. Lines of one moment come Deck A's first, so the end
    // points are gathered before the starts are checked against them.
    std::map<std::string, Event> starts, ends, matches;
    std::map<std::string, std::string> deckOf;
    std::map<std::string, std::vector<double>> endPoints;  // by deck
    std::vector<std::string> order;
    for (const Event& e : events)
        if (e.kind == "end-point") endPoints[e.deck].push_back(e.at);
    for (const Event& e : events) {
        const std::size_t name = e.rest.find("name=");
        const std::string track = name == std::string::npos ? "" : e.rest.substr(name + 5);
        if (e.kind == "load") deckOf[e.deck] = track;
        if (e.kind == "match") matches[deckOf[e.deck]] = e;
        if (e.kind == "end") ends[track] = e;
        if (e.kind != "start") continue;
        starts[track] = e;
        order.push_back(track);
        // Every start after the first lands on the other deck's end point, within one block.
        if (order.size() == 1) continue;
        bool onMark = false;
        for (double mark : endPoints[e.deck == "a" ? "b" : "a"]) onMark |= e.at >= mark && e.at - mark <= kBlock + 1e-6;
        EXPECT_TRUE(onMark) << track << " did not start on the other deck's end point\n" << run.out;
    }
    EXPECT_EQ(order, (std::vector<std::string>{"1 click 120", "2 click 124", "4 click 135", "5 click 118"})) << run.out;
    EXPECT_NE(run.out.find(" skip name=3 gone"), std::string::npos) << "the entry whose file went is skipped";
    for (const auto& [track, end] : ends) {
        // The next track sounds before this one has ended (or within 100 ms of it).
        for (std::size_t i = 0; i + 1 < order.size(); ++i)
            if (order[i] == track) EXPECT_LE(starts[order[i + 1]].at, end.at + 0.1) << track;
    }

    // 124 is matched to 120 and plays at 120.00; 135 is too far and keeps pitch 1.0.
    ASSERT_TRUE(matches.count("2 click 124")) << run.out;
    EXPECT_NEAR(Field(matches["2 click 124"], "bpm"), 120.0, 0.05) << "the tempo the analysis read";
    EXPECT_NEAR(Field(matches["2 click 124"], "pitch") * 124.0, 120.0, 0.01) << "the tempo it plays at";
    EXPECT_FALSE(matches.count("4 click 135"));
    EXPECT_EQ(Field(starts["4 click 135"], "pitch"), 1.0);

    // While both sound, the matched track's clicks fall on the other deck's, within one block + 2 ms.
    const std::string deck124 = starts["2 click 124"].deck;
    const std::vector<double> matched = Onsets(dir_.File(deck124 == "a" ? "mix/deck-a.wav" : "mix/deck-b.wav"));
    const std::vector<double> playing = Onsets(dir_.File(deck124 == "a" ? "mix/deck-b.wav" : "mix/deck-a.wav"));
    int compared = 0;
    for (double t : matched) {
        if (t < starts["2 click 124"].at || t > ends["1 click 120"].at) continue;
        double nearest = 1e9;
        for (double u : playing) nearest = std::min(nearest, std::fabs(u - t));
        EXPECT_LE(nearest, kBlock + 0.002) << "click at " << t;
        ++compared;
    }
    EXPECT_GE(compared, 1) << "the two tracks overlap from the end point to the track's end";

    // Once the 120 track has ended, the matched pitch walks back toward 1.0.
    double walked = Field(matches["2 click 124"], "pitch");
    for (const Event& e : events)
        if (e.deck == deck124 && e.kind == "pitch" && e.at > ends["1 click 120"].at && e.at < ends["2 click 124"].at)
            walked = std::atof(e.rest.c_str());
    EXPECT_GT(walked, Field(matches["2 click 124"], "pitch"));
    EXPECT_LE(walked, 1.0);

    // After the tool exits, every counted play is in the library.
    for (const Event& e : events) {
        if (e.kind != "played") continue;
        const std::string track = e.rest.substr(e.rest.find("name=") + 5);
        EXPECT_EQ(Query("SELECT PlayCount FROM libtracks WHERE Name = '" + track + "';"), 1) << track;
        EXPECT_GT(Query("SELECT LastPlay FROM libtracks WHERE Name = '" + track + "';"), 0) << track;
    }
    EXPECT_EQ(Value(run.out, "played"), "4") << run.out;
    EXPECT_EQ(Query("SELECT count(*) FROM libtracks WHERE Position <> 0;"), 0) << "every deck and next mark is cleared";
}

TEST_F(AutomixTool, WithQuantizeOffNoTempoIsMatched) {
    fs::create_directory(dir_.File("mix"));
    const ToolRun run = Tool({"automix", "--db", db_, "--seconds", "50", "--out", dir_.File("mix/out.wav"), "--quantize", "off"});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const std::vector<Event> events = Events(run.out);
    int starts = 0;
    for (const Event& e : events) {
        EXPECT_NE(e.kind, "match") << run.out;
        if (e.kind == "start") {
            ++starts;
            EXPECT_EQ(Field(e, "pitch"), 1.0) << run.out;
        }
    }
    EXPECT_EQ(starts, 2) << "the 124 BPM track still follows at the end point";
}

TEST_F(AutomixTool, ErrorsAreOneLineAndLeaveNoOutput) {
    const std::string out = dir_.File("mix.wav");
    fs::create_directory(dir_.File("empty"));
    const std::string emptyDb = dir_.File("empty/TAVU Music Library.vlb");
    ASSERT_EQ(Tool({"library", "--db", emptyDb, "init"}).exitCode, 0);
    std::ofstream(dir_.File("notes.txt")) << "not a library";
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    for (const Case& c : {Case{"not a library", {"--db", dir_.File("notes.txt"), "--seconds", "5", "--out", out}},
                          Case{"no file", {"--db", dir_.File("missing.vlb"), "--seconds", "5", "--out", out}},
                          Case{"empty list", {"--db", emptyDb, "--seconds", "5", "--out", out}},
                          Case{"no such list", {"--db", db_, "--list", "Nope", "--seconds", "5", "--out", out}},
                          Case{"unwritable", {"--db", db_, "--seconds", "5", "--out", dir_.File("no/such/dir/mix.wav")}},
                          Case{"zero seconds", {"--db", db_, "--seconds", "0", "--out", out}},
                          Case{"negative seconds", {"--db", db_, "--seconds", "-3", "--out", out}}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"automix"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun run = Tool(args);
        EXPECT_NE(run.exitCode, 0);
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_FALSE(fs::exists(out));
    }
    EXPECT_FALSE(fs::exists(dir_.File("missing.vlb"))) << "no library is made";
}

}  // namespace
}  // namespace tavu::tool::test
