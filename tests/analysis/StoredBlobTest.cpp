// Beat grid, cues and peak data through the library row: what the analysis writes comes back byte
// for byte through LoadFromRow and the readers, and damaged blobs are reported and read as absent
// without touching the rest of the row.
#include <gtest/gtest.h>

#include "AnalysisTestSupport.h"
#include "analysis/BeatFile.h"
#include "analysis/BeatGridReader.h"
#include "analysis/TrackAnalysis.h"
#include "library/LibraryConnection.h"
#include "library/LibrarySchema.h"
#include "library/ToolRun.h"

namespace tavu::test {
namespace {

using library::LibraryConnection;

// Fixture giving each test its own library file in a temporary directory, opened before the test
// body runs. dir is declared before connection, so the connection is destroyed first and the
// database closes while its directory still exists.
class StoredBlobTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The library file has to be prepared before it can be opened, and ASSERT here stops the
        // test before any case touches a half-made database.
        ASSERT_EQ(library::PrepareLibraryFile(DbPath()), 0);
        ASSERT_EQ(connection.Open(DbPath()), 0);
    }
    std::string DbPath() const { return dir.File("library.vlb"); }

    // Inserts the record and reads its row back into a new record.
    Ref<library::TrackRecord> StoreAndReload(library::TrackRecord& record) {
        // EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
        // void. If the lookup fails, loaded stays null and the caller's ASSERT_TRUE on the
        // returned Ref catches it.
        EXPECT_EQ(record.Insert(connection.get()), 0);
        library::TrackRecord* loaded = nullptr;
        // The row is looked up by the key the insert assigned, so the record comes back from the
        // stored columns and not from memory.
        EXPECT_EQ(library::TrackRecordByKey(connection.get(), "libtracks", record.GetKey(), nullptr, &loaded), 0);
        return Ref<library::TrackRecord>::Adopt(loaded);
    }

    TempDir dir;
    LibraryConnection connection;
};

// Converts beat file bytes into the item list a record stores, so a grid can be set on a record
// and compared with the same conversion of the same bytes.
std::vector<std::int64_t> ItemsOf(const std::string& bytes) {
    std::vector<std::int64_t> items;
    EXPECT_TRUE(BeatGridItemsFromBytes(bytes, &items, nullptr));
    return items;
}

TEST_F(StoredBlobTest, GridsWithBarStartsComeBackWhole) {
    struct Case {
        int entries;
        std::vector<int> barStarts;
    };
    // Sixteen entries with one bar start at 0, and seventeen entries with bar starts at 0 and 8,
    // so both an even and an odd entry count are checked.
    for (const Case& c : {Case{16, {0}}, Case{17, {0, 8}}}) {
        SCOPED_TRACE(c.entries);
        std::vector<std::int64_t> entries;
        // Entries sit 11025 samples apart starting at sample 1000.
        for (int i = 0; i < c.entries; ++i) entries.push_back(1000 + 11025 * i);
        // A negated entry marks a bar start, and ReadBeatGrid is expected to count these and
        // return the positive positions in entries.
        for (int i : c.barStarts) entries[std::size_t(i)] = -entries[std::size_t(i)];
        const std::string bytes = BeatFileBytes(entries, {4410, 44100, 123.45f, c.entries, 5});
        // The header carries the tempo as text with four decimals.
        ASSERT_NE(bytes.find("bpm:123.4500 "), std::string::npos);

        auto record = Ref<library::TrackRecord>::Adopt(new library::WaveTrackRecord);
        record->SetUrl("file:///grid" + std::to_string(c.entries) + ".wav");
        record->SetBeatGrid(ItemsOf(bytes));
        const auto loaded = StoreAndReload(*record);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->GetBeatGrid(), ItemsOf(bytes));
        const BeatGridView view = ReadBeatGrid(loaded->GetBeatGrid());
        ASSERT_TRUE(view.valid) << view.error;
        EXPECT_EQ(view.entries, entries);
        EXPECT_EQ(view.barStarts, int(c.barStarts.size()));
        EXPECT_FLOAT_EQ(float(view.bpm), 123.45f);
        EXPECT_EQ(view.sampleRate, 44100);
        // 10716 is half a beat at 123.45 BPM in samples, 44100 * 30 / 123.45 = 10716.9, without
        // its fraction.
        EXPECT_EQ(view.syncLength, 10716);
        EXPECT_EQ(view.audioStart, 4410);
        EXPECT_EQ(view.triggered, 5);
    }
}

TEST_F(StoredBlobTest, AnalysisResultsSurviveTheRowByteForByte) {
    BeatTrackSpec spec;
    spec.seconds = 60;
    const std::string track = dir.File("beats.wav");
    ASSERT_TRUE(WriteBeatTrack(track, spec));
    TempoAnalyzer analyzer;
    const AnalysisResult direct = Analyze(analyzer, track, dir);
    ASSERT_EQ(direct.report.outcome, AnalysisOutcome::Tempo);

    library::TrackRecord* made = nullptr;
    ASSERT_EQ(library::TrackRecordFromPath(track, &made), 0);
    auto record = Ref<library::TrackRecord>::Adopt(made);
    ASSERT_EQ(CreateCuePoints(*record).result, CueResult::Created);
    ASSERT_EQ(AnalyseTempo(*record, analyzer, {}).result, TempoResult::Stored);
    const auto loaded = StoreAndReload(*record);
    ASSERT_TRUE(loaded);

    // The analysis itself and the record steps must produce the same grid and peak bytes after the
    // row round trip.
    EXPECT_EQ(loaded->GetBeatGrid(), ItemsOf(direct.beatBytes));
    const auto peaks = loaded->GetPeakData();
    EXPECT_EQ(peaks.size(), 3000u);
    EXPECT_EQ(std::string(peaks.begin(), peaks.end()), direct.peakBytes);
    EXPECT_FLOAT_EQ(float(loaded->GetBpm()), analyzer.GetBpm());
    library::CueList* cues = nullptr;
    ASSERT_EQ(loaded->GetCueList(&cues), 0);
    // Adopt takes ownership of the list GetCueList handed out, so it is released after the count.
    EXPECT_EQ(Ref<library::CueList>::Adopt(cues)->Points().size(), 5u);
}

// Damaged blobs written straight into rows, the way another program or a broken disk could.
TEST_F(StoredBlobTest, DamagedBlobsAreReportedAndReadAsAbsent) {
    // Turns raw bytes into upper-case hex for the X'...' blob literals of the INSERT below.
    const auto hex = [](const std::string& bytes) {
        static const char digits[] = "0123456789ABCDEF";
        std::string out;
        for (unsigned char b : bytes) out += {digits[b >> 4], digits[b & 15]};
        return out;
    };
    // Pads header text with NULs to 256 bytes, the size of a grid header block.
    const auto header = [](const std::string& text) {
        std::string bytes = text;
        bytes.resize(256, '\0');
        return bytes;
    };
    // Sixteen bytes, which the listsize case reports as two entries.
    const std::string twoEntries(16, '\x01');
    // A little-endian count of 1 followed by 24 zero bytes of entry. The damaged-count cases keep
    // this entry with substr(8), which drops only the eight hex digits of the count: FFFFFFFF
    // reads as -1 and 40420F00 as 1000000.
    const std::string goodCues = hex(std::string("\x01\0\0\0", 4) + std::string(24, '\0'));
    struct Case {
        const char* what;
        std::string cues, grid, peaks;  // hex
        const char* expect;             // a line of `show`
    };
    const Case cases[] = {
        {"cues of 2 bytes", "0100", "", "00", "cues-error: cue blob of 2 bytes is shorter than its count"},
        {"cue count -1", "FFFFFFFF" + goodCues.substr(8), "", "00", "cues-error: cue count -1 is negative"},
        {"cue count 10^6", "40420F00" + goodCues.substr(8), "", "00", "cues-error: cue count 1000000 exceeds the 1 entries"},
        {"grid of 8 bytes", goodCues, hex(std::string(8, '\x01')), "00", "grid-error: beat grid of 8 bytes is shorter"},
        {"grid of 255 bytes", goodCues, hex(std::string(255, 'a')), "00", "grid-error: beat grid of 255 bytes is not a whole"},
        {"grid of 256 bytes", goodCues, hex(header("")), "00", "grid-error: beat grid header has no listsize field"},
        {"unterminated header", goodCues, hex(std::string(256, 'a')), "00", "grid-error: beat grid header is not terminated"},
        {"listsize above the entries", goodCues,
         hex(twoEntries + header("audiostart:0 synclength:100 smplrate:44100 bpm:120.0000 listsize:5 numtrig:0 ")), "00",
         "grid-error: beat grid listsize 5 does not fit the 2 entries present"},
        {"smplrate 0", goodCues,
         hex(twoEntries + header("audiostart:0 synclength:100 smplrate:0 bpm:120.0000 listsize:2 numtrig:0 ")), "00",
         "grid-error: beat grid smplrate 0"},
        {"empty peak file", goodCues, "", "", "peak-bytes: 0"},
    };
    int key = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ++key;
        // The row is written with raw SQL so the damaged blobs bypass TrackRecord entirely. An
        // empty hex string gives an empty blob.
        const std::string sql = "INSERT INTO libtracks (Key, Path, Name, Bpm, Status, Cues, BeatGrid, PeakFile) VALUES (" +
                                std::to_string(key) + ", 'file:///t" + std::to_string(key) +
                                ".wav', 'kept', 99.5, 0, X'" + c.cues + "', X'" + c.grid + "', X'" + c.peaks + "');";
        ASSERT_EQ(sqlite3_exec(connection.get(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(connection.get());

        library::TrackRecord* loaded = nullptr;
        ASSERT_EQ(library::TrackRecordByKey(connection.get(), "libtracks", key, nullptr, &loaded), 0);
        auto record = Ref<library::TrackRecord>::Adopt(loaded);
        // Name and tempo must survive whatever is wrong with the blobs.
        EXPECT_EQ(record->GetName(), "kept");
        EXPECT_EQ(record->GetBpm(), 99.5);
        library::CueList* cues = nullptr;
        // A non-zero return from GetCueList counts as no cues.
        const std::size_t cueCount =
            record->GetCueList(&cues) == 0 ? Ref<library::CueList>::Adopt(cues)->Points().size() : 0;
        // Only rows holding goodCues may yield a cue, exactly one. Every damaged cue blob must
        // read as none.
        EXPECT_EQ(cueCount, c.cues != goodCues ? 0u : 1u);
        // Rows with an empty grid blob are skipped here. Their damage lies in the cues or the
        // peaks.
        if (!c.grid.empty()) {
            EXPECT_FALSE(ReadBeatGrid(record->GetBeatGrid()).valid);
        }

        // The library tool's show command must still succeed on the row, print the expected error
        // line and keep printing the other fields.
        const auto shown = library::test::Tool({"library", "--db", DbPath(), "show", std::to_string(key)});
        EXPECT_EQ(shown.exitCode, 0);
        EXPECT_NE(shown.out.find(c.expect), std::string::npos) << shown.out;
        EXPECT_NE(shown.out.find("name: kept\n"), std::string::npos);
    }
}

}  // namespace
}  // namespace tavu::test
