// tavu-tool cd on disc images: the drive list, the table of contents, ripping forwards and
// backwards (compared with the image's samples), and a catalogue refresh against the responder.
#include <gtest/gtest.h>
#include <sndfile.h>

#include "CdTestImage.h"
#include "CddbResponder.h"
#include "library/ToolRun.h"
#include "support/TempDir.h"

namespace tavu {
namespace {

using library::test::Tool;

// Returns the frames as interleaved shorts, frames times channels long. An unreadable file gives
// an empty vector, so it fails the comparison instead of crashing.
std::vector<std::int16_t> ReadWav(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return {};
    std::vector<std::int16_t> samples(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_short(file, samples.data(), info.frames);
    sf_close(file);
    return samples;
}

class CdToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        // One data track of 160 sectors, then audio tracks of 120 and 90 sectors: they start at 0,
        // 160 and 280, and the disc has 370 sectors in all.
        image = cd::test::MakeTestImage(dir.path().string(), "mixed", {{false, 160}, {true, 120}, {true, 90}});
    }
    tavu::test::TempDir dir;
    cd::test::TestImage image;
};

TEST_F(CdToolTest, ListsDrivesAndTheTableOfContents) {
    const auto drives = Tool({"cd", "drives", "--image", image.cue});
    EXPECT_EQ(drives.exitCode, 0);
    // 370 sectors at 75 a second make 4.9 seconds, which the tool shows as 0:04.
    EXPECT_NE(drives.out.find("drive: " + image.cue + "\nname: CD (" + image.cue + ")\ndisc: 3 tracks, 2 audio, 0:04\n"),
              std::string::npos)
        << drives.out;
    const auto toc = Tool({"cd", "toc", image.cue});
    EXPECT_EQ(toc.exitCode, 0);
    // The toc offsets are the track starts plus 150 (150, 310, 430), followed by the disc end, 370
    // plus 150, which is 520.
    EXPECT_NE(toc.out.find("tracks: 3\naudio: yes\nlength: 370\ntoc: 3 150 310 430 520\n"), std::string::npos) << toc.out;
    EXPECT_NE(toc.out.find("track: 1 start 0 length 160 data\ntrack: 2 start 160 length 120 audio\n"
                           "track: 3 start 280 length 90 audio\n"),
              std::string::npos)
        << toc.out;
    EXPECT_EQ(Tool({"cd", "toc", dir.File("none.cue")}).exitCode, 1);
}

TEST_F(CdToolTest, RipsATrackForwardsAndBackwards) {
    const std::string forward = dir.File("f.wav"), backward = dir.File("b.wav");
    const auto run = Tool({"cd", "rip", image.cue, "3", forward});
    EXPECT_EQ(run.exitCode, 0);
    // Track 3 has 90 sectors of 588 stereo frames each (2352 bytes divided by 4), so 52920 frames.
    EXPECT_EQ(run.out, "frames: 52920\n");
    const auto expected = image.Samples(image.trackStarts[2], 90);
    EXPECT_EQ(ReadWav(forward), expected);
    EXPECT_EQ(Tool({"cd", "rip", image.cue, "3", backward, "--reverse"}).exitCode, 0);
    std::vector<std::int16_t> reversed;
    // Counts f from the last frame down to 0. This reverses the frame order while each frame keeps
    // its left-then-right sample order.
    for (std::size_t f = expected.size() / 2; f-- > 0;) {
        reversed.push_back(expected[f * 2]);
        reversed.push_back(expected[f * 2 + 1]);
    }
    EXPECT_EQ(ReadWav(backward), reversed);
    // The data track is refused, and so are track numbers the disc lacks.
    EXPECT_EQ(Tool({"cd", "rip", image.cue, "1", forward}).exitCode, 1);
    EXPECT_EQ(Tool({"cd", "rip", image.cue, "9", forward}).exitCode, 1);
    // A track argument that is not a number gets exit code 2, unlike the 1 for a track that cannot
    // be ripped.
    EXPECT_EQ(Tool({"cd", "rip", image.cue, "x", forward}).exitCode, 2);
}

TEST_F(CdToolTest, RenderPlaysADiscTrackOnADeck) {
    // The cue path followed by /2.cda selects audio track 2. /1.cda names the data track and must
    // fail.
    const auto run = Tool({"render", "--file", image.cue + "/2.cda", "--seconds", "1", "--out", dir.File("r.wav")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("playing-at-end: yes\n"), std::string::npos) << run.out;
    EXPECT_EQ(Tool({"render", "--file", image.cue + "/1.cda", "--seconds", "1", "--out", dir.File("d.wav")}).exitCode, 1);
}

TEST_F(CdToolTest, RefreshCataloguesTheImageThenLookupNamesIt) {
    cd::test::CddbResponder responder;
    const std::string db = dir.File("library.vlb");
    const std::vector<std::string> server = {"--server", "127.0.0.1", "--port", std::to_string(responder.Port())};
    std::vector<std::string> refresh = {"cd", "refresh", "--db", db, "--image", image.cue};
    refresh.insert(refresh.end(), server.begin(), server.end());
    const auto first = Tool(refresh);
    EXPECT_EQ(first.exitCode, 0);
    // The responder has no entries yet, so the query finds no match and disc 1 stays unnamed.
    EXPECT_EQ(first.out, "disc: 1\ndrive: " + image.cue + "\nresult: unnamed\nalbum: \nartist: \n");

    // The expected CDDB id has the checksum in the top byte, then the length in whole seconds,
    // 520/75 - 150/75 = 6 - 2 = 4, then the track count 3, which gives 0b000403.
    char id[16];
    std::snprintf(id, sizeof id, "%08x", (3u % 0xff) << 24 | ((520 / 75 - 2) << 8) | 3u);
    // Start seconds 2, 4 and 5: digit sum 11.
    std::snprintf(id, sizeof id, "%08x", (11u << 24) | ((520u / 75 - 150u / 75) << 8) | 3u);
    // One title for each disc track, the data track included, filed under the id computed above.
    responder.Add({"rock", id, "The Band", "Album", "Rock", "1999", {"Data", "One", "Two"}, {}});
    std::vector<std::string> lookup = {"cd", "lookup", "--db", db, "--list", "1"};
    lookup.insert(lookup.end(), server.begin(), server.end());
    const auto named = Tool(lookup);
    EXPECT_EQ(named.exitCode, 0);
    EXPECT_EQ(named.out, "result: named\nalbum: Album\nartist: The Band\n");

    std::vector<std::string> submit = {"cd", "submit", "--db", db, "--list", "1", "--email", "dj@example.org"};
    submit.insert(submit.end(), server.begin(), server.end());
    // The submission reaches the responder as a POST, whose body it keeps, so the named disc shows
    // up in its DTITLE line.
    EXPECT_EQ(Tool(submit).exitCode, 0);
    ASSERT_EQ(responder.Submissions().size(), 1u);
    EXPECT_NE(responder.Submissions()[0].find("DTITLE=The Band / Album"), std::string::npos);
}

}  // namespace
}  // namespace tavu
