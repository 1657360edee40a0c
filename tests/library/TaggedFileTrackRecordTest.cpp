// FLAC and Windows Media files as library tracks: properties from the decoders, tags through
// TagLib, the row read back as the same record class, and files of those families that cannot
// become records.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "LibraryTestFiles.h"
#include "library/LibraryConnection.h"
#include "library/LibrarySchema.h"
#include "library/TrackRecord.h"
#include "support/TempDir.h"

namespace tavu::library {
namespace {

using namespace test;

// The redirect silences the tool, so only the status std::system returns decides: zero passes, and
// any other value, as from a failing or absent encoder, makes the caller's ASSERT_TRUE fail.
bool RunQuietly(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// One file family per entry: the file name made in the temporary directory, the kind and format
// texts the record must report, and the rate and channel count used both to write the source WAV
// and as expected properties.
struct TaggedCase {
    const char* name;
    const char* kind;
    const char* format;
    int rate;
    int channels;
    // Encodes {in} (a WAV) into {out} with the tags Title/Artist/Album/Genre/2021/7.
    const char* encoder;
};

// Replaces only the first {in} and the first {out}, the counts 4 and 5 being the placeholder
// lengths; for example "-o '{out}' '{in}'" with a.wav and b.flac becomes "-o 'b.flac' 'a.wav'".
// Both placeholders must be present in the command.
std::string Expand(std::string command, const std::string& in, const std::string& out) {
    command.replace(command.find("{in}"), 4, in);
    command.replace(command.find("{out}"), 5, out);
    return command;
}

TEST(TaggedFileTrackRecord, FlacAndWmaFilesBecomeRecordsWithTheirTags) {
    const TaggedCase cases[] = {
        {"song.flac", "FLAC Audio File", "FLAC Lossless", 48000, 2,
         "flac -s -f --tag=TITLE=Title --tag=ARTIST=Artist --tag=ALBUM=Album --tag=GENRE=Genre "
         "--tag=DATE=2021 --tag=TRACKNUMBER=7 -o '{out}' '{in}'"},
        {"song.wma", "Windows Media Audio File", "Windows Media Audio", 44100, 1,
         "ffmpeg -nostdin -y -i '{in}' -c:a wmav2 -metadata title=Title -metadata artist=Artist "
         "-metadata album=Album -metadata genre=Genre -metadata WM/Year=2021 -metadata track=7 '{out}'"},
    };
    tavu::test::TempDir dir;
    const std::string library = dir.File("library.vlb");
    ASSERT_EQ(PrepareLibraryFile(library), 0);
    LibraryConnection connection;
    ASSERT_EQ(connection.Open(library), 0);
    for (const TaggedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string wav = dir.File("source.wav");
        const std::string path = dir.File(c.name);
        // The frame count equals the rate, so the file lasts one second and its time, counted in
        // sample frames as the second test shows, should come out near c.rate.
        WriteWav(wav, c.rate, c.channels, c.rate);
        ASSERT_TRUE(RunQuietly(Expand(c.encoder, wav, path)));

        TrackRecord* raw = nullptr;
        std::string reason;
        ASSERT_EQ(TrackRecordFromPath(path, &raw, &reason), 0) << reason;
        const auto record = Ref<TrackRecord>::Adopt(raw);
        // A non-null cast shows the path chose the tagged-file class for both families, not only a
        // base TrackRecord.
        ASSERT_NE(dynamic_cast<TaggedFileTrackRecord*>(record.get()), nullptr);
        const TrackFields f = record->GetFields();
        EXPECT_EQ(record->GetName(), "Title");
        EXPECT_EQ(f.kind, c.kind);
        EXPECT_EQ(f.format, c.format);
        EXPECT_EQ(f.artist, "Artist");
        EXPECT_EQ(f.album, "Album");
        EXPECT_EQ(f.genre, "Genre");
        EXPECT_EQ(f.year, 2021);
        EXPECT_EQ(f.trackNumber, 7);
        EXPECT_EQ(f.sampleRate, c.rate);
        EXPECT_EQ(f.channels, c.channels);
        // The decoded length: exact for FLAC, within a codec frame of the input for WMA.
        EXPECT_NEAR(static_cast<double>(f.time), c.rate, 2048);
        EXPECT_GT(f.bitRate, 0);
        // Exactly the two pending flags: no other status bit is set on a freshly made record.
        EXPECT_EQ(f.status, kStatusCuesPending | kStatusTempoPending);

        // Stored and read back, the row is a record of the same class with the same fields.
        ASSERT_EQ(record->Insert(connection.get()), 0);
        TrackRecord* loaded = nullptr;
        // The row is found by the key Insert gave the record, and the class of the loaded object
        // is decided again from the stored row.
        ASSERT_EQ(TrackRecordByKey(connection.get(), kLibraryTracksTable, record->GetKey(), nullptr, &loaded), 0);
        const auto reloaded = Ref<TrackRecord>::Adopt(loaded);
        EXPECT_NE(dynamic_cast<TaggedFileTrackRecord*>(reloaded.get()), nullptr);
        EXPECT_EQ(reloaded->GetFields().format, c.format);
        EXPECT_EQ(reloaded->GetName(), "Title");
    }
}

TEST(TaggedFileTrackRecord, UntaggedFilesAreNamedAfterTheFileAndBrokenOnesAreRefused) {
    tavu::test::TempDir dir;
    const std::string wav = dir.File("source.wav");
    // 4410 frames at 44100 Hz is a tenth of a second; FLAC keeps the length exactly, so time must
    // equal 4410.
    WriteWav(wav, 44100, 2, 4410);
    const std::string untagged = dir.File("Plain Name.flac");
    ASSERT_TRUE(RunQuietly("flac -s -f -o '" + untagged + "' '" + wav + "'"));
    TrackRecord* raw = nullptr;
    ASSERT_EQ(TrackRecordFromPath(untagged, &raw), 0);
    const auto record = Ref<TrackRecord>::Adopt(raw);
    // Without a title tag the name comes from the file name less its extension, spaces kept.
    EXPECT_EQ(record->GetName(), "Plain Name");
    EXPECT_EQ(record->GetFields().artist, "");
    EXPECT_EQ(record->GetFields().time, 4410);

    // 5000 bytes of text under a .wma name: the extension alone does not make it a record.
    WriteBytes(dir.File("noise.wma"), BytesOf(std::string(5000, 'x')));
    for (const std::string& path : {dir.File("noise.wma"), dir.File("missing.flac")}) {
        SCOPED_TRACE(path);
        TrackRecord* none = nullptr;
        std::string reason;
        // An undecodable file and an absent one give the same result: code 1, the out pointer left
        // null, and a non-empty reason.
        EXPECT_EQ(TrackRecordFromPath(path, &none, &reason), 1);
        EXPECT_EQ(none, nullptr);
        EXPECT_FALSE(reason.empty());
    }
}

}  // namespace
}  // namespace tavu::library
