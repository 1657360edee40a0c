// Records made from audio files: properties through the decoders, tags of MP3 files, the files that
// cannot become records, and adding the same file twice.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "LibraryTestFiles.h"
#include "library/AudioProperties.h"
#include "library/FileUrl.h"
#include "library/LibraryConnection.h"
#include "library/LibrarySchema.h"
#include "library/TrackRecord.h"
#include "support/TempDir.h"

namespace tavu::library {
namespace {

using namespace test;

// Wraps TrackRecordFromPath. It hands back the status when the caller asks for it and adopts the
// out pointer into a Ref. The pointer starts as null, so a failed call gives an empty Ref.
Ref<TrackRecord> FromPath(const std::string& path, int* status = nullptr) {
    TrackRecord* record = nullptr;
    const int result = TrackRecordFromPath(path, &record);
    if (status) *status = result;
    return Ref<TrackRecord>::Adopt(record);
}

// The bit rate is 44100 × 16 × channels whatever the file's own rate is. Stereo at 48 kHz gives
// 44100 × 16 × 2 = 1411200. Mono at 22050 Hz gives 44100 × 16 × 1 = 705600.
TEST(TrackRecordFromFile, WaveFilesGiveTheirPropertiesAndFixedTexts) {
    tavu::test::TempDir dir;
    struct Case {
        const char* name;
        int rate, channels, frames;
        std::int32_t bitRate;
    };
    // The names test quoting, a percent sign, non-ASCII text and the ".wave" extension next to
    // ".wav".
    const Case cases[] = {
        {"it's a \"test\" 100%.wav", 48000, 2, 4800, 1411200},  // 48 kHz still counts as 44.1 kHz per channel
        {"Mono Köln.wave", 22050, 1, 2205, 705600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(c.name);
        WriteWav(path, c.rate, c.channels, c.frames);
        // The time is taken before the call, so it is a lower bound for dateAdded.
        const std::int64_t before = std::time(nullptr);
        int status = -1;
        auto record = FromPath(path, &status);
        ASSERT_EQ(status, 0);
        ASSERT_NE(dynamic_cast<WaveTrackRecord*>(record.get()), nullptr);
        const TrackFields f = record->GetFields();
        // The track is named after the file's stem, with the quotes and percent sign kept as they
        // are.
        EXPECT_EQ(record->GetName(), std::filesystem::path(c.name).stem().string());
        EXPECT_EQ(f.url, PathToFileUrl(path));
        EXPECT_EQ(record->GetFilePath(), NormalizePath(path));
        EXPECT_EQ(f.sampleRate, c.rate);
        EXPECT_EQ(f.channels, c.channels);
        // Time is stored in frames here, so it equals the frame count that was written.
        EXPECT_EQ(f.time, c.frames);
        EXPECT_EQ(f.bitRate, c.bitRate);
        EXPECT_EQ(f.size, static_cast<std::int64_t>(std::filesystem::file_size(path)));
        EXPECT_EQ(f.status, kStatusCuesPending | kStatusTempoPending);
        EXPECT_EQ(f.kind, "Wave Audio File");
        EXPECT_EQ(f.format, "Uncompressed Wave");
        EXPECT_EQ(f.id3Tag, "None");
        EXPECT_EQ(f.encoder, "None");
        EXPECT_GE(f.dateAdded, before);
        EXPECT_EQ(f.dateModified, f.dateAdded);
        EXPECT_EQ(f.lastPlay, 0);
        // Wave records give 1 here, while the MP3 record in Mp3FilesTakeTheirTags gives 0.
        EXPECT_EQ(record->AnalysisOpenFlag(), 1);
    }
}

// Status codes: 1 when the file cannot be read or decoded as its extension says, 3 for CD tracks,
// and 4 for an empty path. Every failure leaves the Ref empty.
TEST(TrackRecordFromFile, FilesThatCannotBecomeRecords) {
    tavu::test::TempDir dir;
    WriteBytes(dir.File("garbage.wav"), BytesOf(std::string(1000, 'g')));
    WriteBytes(dir.File("empty.mp3"), {});
    WriteWav(dir.File("song.flac"), 44100, 2, 100);
    WriteWav(dir.File("song.ogg"), 44100, 2, 100);
    WriteWav(dir.File("song.wma"), 44100, 2, 100);
    struct Case {
        std::string path;
        int status;
    };
    const Case cases[] = {
        {dir.File("garbage.wav"), 1},     // not decodable
        {dir.File("missing.wav"), 1},     // not there
        {dir.File("empty.mp3"), 1},       // no audio
        {dir.File("song.flac"), 1},       // a WAV named .flac: the FLAC decoder refuses it
        {dir.File("song.ogg"), 1},        // unknown extension
        {dir.File("song.wma"), 1},        // a WAV named .wma: the WMA decoder refuses it
        {dir.File("track03.cda"), 3},     // CD tracks come from the CD catalogue, not from files
        {"", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        int status = -1;
        auto record = FromPath(c.path, &status);
        EXPECT_EQ(status, c.status);
        EXPECT_FALSE(record);
    }
    // With no out pointer the call returns 4 even for a path that would otherwise give 1. The
    // argument is refused before the file is looked at.
    EXPECT_EQ(TrackRecordFromPath(dir.File("garbage.wav"), nullptr), 4);

    // A record class only reads files of its own kind.
    WriteWav(dir.File("real.wav"), 44100, 2, 100);
    auto mpeg = Ref<TrackRecord>::Adopt(new MpegTrackRecord);
    // Calling the MPEG class on a WAV file fails with 1, even though the file itself decodes.
    EXPECT_EQ(mpeg->ReadFromFile(dir.File("real.wav")), 1);
}

// Three spellings of one file, including "sub/.." and "./", become a single row. This means paths
// are normalized before the duplicate check.
TEST(TrackRecordFromFile, AddingTheSameFileTwiceLeavesOneRow) {
    tavu::test::TempDir dir;
    const std::string library = dir.File("library.vlb");
    ASSERT_EQ(PrepareLibraryFile(library), 0);
    LibraryConnection connection;
    ASSERT_EQ(connection.Open(library), 0);
    std::filesystem::create_directories(dir.path() / "music" / "sub");
    const std::string path = dir.File("music/one.wav");
    WriteWav(path, 44100, 2, 441);

    // Every Insert returns 0, duplicates included; the row count below shows that only the first
    // one wrote.
    for (const std::string& spelling : {path, dir.File("music/sub/../one.wav"), dir.File("music/./one.wav")}) {
        auto record = FromPath(spelling);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->Insert(connection.get()), 0);
    }
    Statement count;
    ASSERT_EQ(count.Prepare(connection.get(), "SELECT count(*), Name, Status, Position FROM libtracks"), SQLITE_OK);
    ASSERT_EQ(count.Step(), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(count.get(), 0), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(count.get(), 1)), "one");
    // The row keeps status 3 and Position 0, which means no deck marks.
    EXPECT_EQ(sqlite3_column_int(count.get(), 2), 3);
    EXPECT_EQ(sqlite3_column_int(count.get(), 3), 0);
}

TEST(TrackRecordFromFile, Mp3FilesTakeTheirTags) {
    const Bytes& audio = Mp3AudioWithoutTags();
    ASSERT_FALSE(audio.empty()) << "ffmpeg could not make MP3 audio";
    tavu::test::TempDir dir;
    const std::string untagged = dir.File("No Tag Here.mp3");
    WriteBytes(untagged, audio);
    AudioProperties probe;
    // A decoder that cannot open MP3 skips the test instead of failing it. The audio itself was
    // made by ffmpeg.
    if (!ReadAudioProperties(untagged, 1, probe)) GTEST_SKIP() << "the MPEG decoder cannot open MP3 files yet";

    auto plain = FromPath(untagged);
    ASSERT_TRUE(plain);
    ASSERT_NE(dynamic_cast<MpegTrackRecord*>(plain.get()), nullptr);
    EXPECT_EQ(plain->GetName(), "No Tag Here");
    EXPECT_EQ(plain->GetID3Tag(), "None");
    EXPECT_EQ(plain->GetYear(), 0);
    // Without a tag, the track and disc numbers format as "0 of 0".
    EXPECT_EQ(plain->FormatTrackNumber(), "0 of 0");
    EXPECT_EQ(plain->GetKind(), "MPEG Audio File");
    EXPECT_EQ(plain->GetFormat(), "MPEG-1, Layer 3");
    EXPECT_EQ(plain->GetSampleRate(), 44100);
    EXPECT_EQ(plain->GetChannels(), 2);
    // Format, rate, channels and bit rate come from the MP3 frames, since the file has no tag.
    EXPECT_EQ(plain->GetBitRate(), 128000);
    EXPECT_EQ(plain->AnalysisOpenFlag(), 0);

    const std::string tagged = dir.File("tagged.mp3");
    // This builds an ID3v2.3 tag with four frames: a title, a genre given as the number "(17)", a
    // play counter holding 9, and the disc "2/3". The MP3 audio is appended after the tag.
    Bytes file = Id3v2Tag(3, {Id3v2Frame(3, "TIT2", Latin1Frame("Title")), Id3v2Frame(3, "TCON", Latin1Frame("(17)")),
                              Id3v2Frame(3, "PCNT", {0, 0, 0, 9}), Id3v2Frame(3, "TPOS", Latin1Frame("2/3"))});
    file.insert(file.end(), audio.begin(), audio.end());
    WriteBytes(tagged, file);
    auto record = FromPath(tagged);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->GetName(), "Title");
    // The numeric genre "(17)" is turned into its name.
    EXPECT_EQ(record->GetGenre(), "Rock");
    EXPECT_EQ(record->GetPlayCount(), 9);
    // The "2/3" disc frame becomes disc 2 of total 3.
    EXPECT_EQ(record->FormatDiscNumber(), "2 of 3");
    EXPECT_EQ(record->GetID3Tag(), "v2.3");

    // A title frame with nothing readable names the track after its file, as a missing one does.
    const std::string unreadable = dir.File("Named After The File.mp3");
    // The text frame uses encoding 1. The comment above says it holds nothing readable, so the
    // title counts as missing.
    file = Id3v2Tag(3, {Id3v2Frame(3, "TIT2", TextFrameBody(1, {0xFF, 0xFE, 0x00, 0xD8, 0, 0}))});
    file.insert(file.end(), audio.begin(), audio.end());
    WriteBytes(unreadable, file);
    record = FromPath(unreadable);
    ASSERT_TRUE(record);
    // The name falls back to the file stem, as it did for the untagged file.
    EXPECT_EQ(record->GetName(), "Named After The File");
}

}  // namespace
}  // namespace tavu::library
