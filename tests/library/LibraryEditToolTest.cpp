// tavu-tool library edit, run as a program: fields applied to the selected tracks only, and every
// refused value refused before any track is touched.
#include <gtest/gtest.h>

#include "ToolRun.h"
#include "TrackListTestSupport.h"

namespace tavu::library::test {
namespace {

class LibraryEditTool : public ListFixture {
protected:
    // Reads the stored row back by key from libtracks; EXPECT reports a failed lookup without
    // ending the test, and Adopt wraps the out-pointer's record in a Ref.
    Ref<TrackRecord> Stored(std::int64_t key) {
        TrackRecord* record = nullptr;
        EXPECT_EQ(TrackRecordByKey(db(), "libtracks", key, nullptr, &record), 0);
        return Ref<TrackRecord>::Adopt(record);
    }
};

// Key 999 matches no track: it is listed as not-found, the run still exits 0 and edited-count
// counts only the two found. Fields not named, like artist, keep their values, --compilation yes
// is stored as 1, and an empty --track-total value is accepted.
TEST_F(LibraryEditTool, SetsTheGivenFieldsOnTheGivenTracksOnly) {
    const auto a = AddTrack("A", [](TrackFields& f) { f.artist = "Keep"; f.album = "Old"; f.bpm = 126.123; });
    const auto b = AddTrack("B", [](TrackFields& f) { f.artist = "Keep too"; f.album = "Old"; });
    const auto other = AddTrack("C", [](TrackFields& f) { f.album = "Old"; });
    const ToolRun run = Tool({"library", "--db", path_, "edit", std::to_string(a), std::to_string(b), "999", "--album",
                              "New", "--bpm", "127.5", "--compilation", "yes", "--track-total", ""});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "edited: " + std::to_string(a) + "\nedited: " + std::to_string(b) +
                           "\nnot-found: 999\nedited-count: 2\n");
    for (auto key : {a, b}) {
        EXPECT_EQ(Stored(key)->GetAlbum(), "New");
        EXPECT_DOUBLE_EQ(Stored(key)->GetBpm(), 127.5);
        EXPECT_EQ(Stored(key)->GetCompilation(), 1);
    }
    EXPECT_EQ(Stored(a)->GetArtist(), "Keep");
    EXPECT_EQ(Stored(b)->GetArtist(), "Keep too");
    EXPECT_EQ(Stored(other)->GetAlbum(), "Old");
}

TEST_F(LibraryEditTool, RefusesBadValuesWithTheDialogsMessagesAndEditsNothing) {
    const auto a = AddTrack("A", [](TrackFields& f) { f.album = "Old"; });
    // Malformed and exponent numbers, a BPM of 1000, a 1000-byte artist, a 0xFF byte that is not
    // UTF-8, a non-numeric year, a name, an unknown option and an option left without a value.
    const std::vector<std::vector<std::string>> refused = {
        {"--bpm", "1.2.3"},
        {"--bpm", "1e3"},
        {"--bpm", "abc"},
        {"--bpm", "1000"},
        {"--artist", std::string(1000, 'x')},
        {"--artist", "bad \xFF byte"},
        {"--year", "19x9"},
        {"--name", "names are edited one at a time"},
        {"--no-such-field", "x"},
        {"--album"},
    };
    // Each refused option follows a valid --album Changed, so an album still reading Old shows the
    // whole request was checked before any write; every refusal must exit 2 and print nothing.
    for (const auto& options : refused) {
        std::vector<std::string> args = {"library", "--db", path_, "edit", std::to_string(a), "--album", "Changed"};
        args.insert(args.end(), options.begin(), options.end());
        const ToolRun run = Tool(args);
        EXPECT_EQ(run.exitCode, 2) << options.front();
        EXPECT_EQ(run.out, "") << options.front();
        EXPECT_EQ(Stored(a)->GetAlbum(), "Old") << options.front();
    }
    // A request without a key or without a field is refused too.
    EXPECT_EQ(Tool({"library", "--db", path_, "edit", "--album", "x"}).exitCode, 2) << "no key";
    EXPECT_EQ(Tool({"library", "--db", path_, "edit", std::to_string(a)}).exitCode, 2) << "no field";
}

}  // namespace
}  // namespace tavu::library::test
