// Drives over disc images the tests write: table of contents, raw reads, shared handles, refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "CdTestImage.h"
#include "cd/CdDrive.h"
#include "cd/DiscToc.h"
#include "support/TempDir.h"

namespace tavu::cd {
namespace {

// Holds one drive for a test scope and releases it in the destructor, even when an ASSERT returns
// early. `reason` receives the refusal text when OpenCdDrive returns null.
struct Drive {
    CdDrive* drive;
    std::string reason;
    explicit Drive(const std::string& path) : drive(OpenCdDrive(path, &reason)) {}
    ~Drive() {
        if (drive) drive->Release();
    }
    CdDrive* operator->() const { return drive; }
};

TEST(CdDriveTest, TableOfContentsOfAudioDataAndMixedDiscs) {
    tavu::test::TempDir dir;
    struct Case {
        const char* name;
        std::vector<test::ImageTrack> tracks;
        int hasAudio;
    };
    const Case cases[] = {
        {"audio", {{true, 300}, {true, 150}, {true, 75}}, 1},
        {"data", {{false, 200}}, 0},
        {"mixed", {{false, 160}, {true, 300}, {true, 90}}, 1},
    };
    for (const auto& c : cases) {
        const auto image = test::MakeTestImage(dir.path().string(), c.name, c.tracks);
        Drive drive(image.cue);
        ASSERT_NE(drive.drive, nullptr) << c.name << ": " << drive.reason;
        EXPECT_EQ(drive->GetDriveName(), image.cue);
        // HasAudioTracks is 1 when any track is audio, so the mixed disc with a leading data track
        // counts. The disc length is the sum of the sectors of all tracks.
        EXPECT_EQ(drive->HasAudioTracks(), c.hasAudio) << c.name;
        ASSERT_EQ(drive->GetTrackCount(), static_cast<int>(c.tracks.size())) << c.name;
        int total = 0;
        for (int i = 0; i < drive->GetTrackCount(); ++i) {
            // Starts are compared with the image's own sector offsets, without the 150-frame
            // lead-in that the TOC text adds.
            EXPECT_EQ(drive->GetTrackStart(i), image.trackStarts[i]) << c.name << " track " << i + 1;
            EXPECT_EQ(drive->GetTrackLength(i), c.tracks[i].sectors) << c.name << " track " << i + 1;
            EXPECT_EQ(drive->IsAudioTrack(i), c.tracks[i].audio ? 1 : 0) << c.name << " track " << i + 1;
            total += c.tracks[i].sectors;
        }
        EXPECT_EQ(drive->GetDiscLength(), total);
    }
}

TEST(CdDriveTest, RawReadsGiveTheImageBytesAndStopAtTheEndOfTheDisc) {
    tavu::test::TempDir dir;
    const auto image = test::MakeTestImage(dir.path().string(), "disc", {{true, 100}, {true, 60}});
    Drive drive(image.cue);
    ASSERT_NE(drive.drive, nullptr);
    std::vector<std::uint8_t> buffer(25 * kSectorBytes);
    // The image has 100 + 60 = 160 sectors, so sectors 90 to 114 are all inside it and come back
    // byte for byte.
    EXPECT_EQ(drive->ReadRawSectors(buffer.data(), 90, 25), 25);
    EXPECT_EQ(std::memcmp(buffer.data(), image.data.data() + 90 * kSectorBytes, buffer.size()), 0);
    // 10 sectors before the end a 25-sector read asks for 10, and a 1-sector read for 1 only.
    std::vector<std::uint8_t> tail(25 * kSectorBytes + 1, 0xEE);
    EXPECT_EQ(drive->ReadRawSectors(tail.data(), 150, 25), 10);
    EXPECT_EQ(std::memcmp(tail.data(), image.data.data() + 150 * kSectorBytes, 10 * kSectorBytes), 0);
    // The guard byte 0xEE one past the tenth sector shows the short read wrote nothing beyond what
    // it reports.
    EXPECT_EQ(tail[10 * kSectorBytes], 0xEE);
    std::vector<std::uint8_t> one(kSectorBytes + 1, 0xEE);
    EXPECT_EQ(drive->ReadRawSectors(one.data(), 150, 1), 1);
    EXPECT_EQ(one[kSectorBytes], 0xEE);
    // Sector 160 is the first past the end, and a negative start is refused too. Both read
    // nothing.
    EXPECT_EQ(drive->ReadRawSectors(buffer.data(), 160, 1), 0);
    EXPECT_EQ(drive->ReadRawSectors(buffer.data(), -5, 1), 0);
}

TEST(CdDriveTest, TwoDrivesOnOneImageShareOneHandle) {
    tavu::test::TempDir dir;
    const auto image = test::MakeTestImage(dir.path().string(), "shared", {{true, 80}});
    // Counts are taken relative to the handle table's count before this test, since the table is
    // process-wide.
    const std::size_t before = DriveHandleTable::Shared().OpenCount();
    CdDrive* first = OpenCdDrive(image.cue);
    CdDrive* second = OpenCdDrive(image.cue);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(DriveHandleTable::Shared().OpenCount(), before + 1);
    first->Release();
    // After the first release the shared handle stays open, and the second drive can still read
    // through it. Only the last release brings the count back.
    EXPECT_EQ(DriveHandleTable::Shared().OpenCount(), before + 1);
    std::vector<std::uint8_t> buffer(kSectorBytes);
    EXPECT_EQ(second->ReadRawSectors(buffer.data(), 5, 1), 1);
    second->Release();
    EXPECT_EQ(DriveHandleTable::Shared().OpenCount(), before);
}

TEST(CdDriveTest, MissingOrDamagedImagesAreRefusedOrReadAsFailures) {
    tavu::test::TempDir dir;
    std::string reason;
    EXPECT_EQ(OpenCdDrive(dir.File("none.cue"), &reason), nullptr);
    EXPECT_NE(reason.find("none.cue"), std::string::npos);
    EXPECT_EQ(OpenCdDrive("", &reason), nullptr);
    std::ofstream(dir.File("junk.cue")) << "FILE \"x\" garbage\n\xff\xfe TRACK 99 NOPE\n";
    // A garbled cue sheet may be refused outright. If it is opened, it must report no tracks and
    // no audio.
    CdDrive* junk = OpenCdDrive(dir.File("junk.cue"), &reason);
    if (junk) {
        EXPECT_EQ(junk->GetTrackCount(), 0);
        EXPECT_EQ(junk->HasAudioTracks(), 0);
        junk->Release();
    }
    // An image whose data went away after it was opened: reads fail, nothing crashes.
    const auto image = test::MakeTestImage(dir.path().string(), "cut", {{true, 100}});
    Drive drive(image.cue);
    ASSERT_NE(drive.drive, nullptr);
    std::filesystem::resize_file(image.bin, 10 * kSectorBytes);
    std::vector<std::uint8_t> buffer(25 * kSectorBytes);
    // After the data is cut to 10 sectors, a read starting at sector 50 returns 0, while sectors 0
    // to 4 are still present and read in full.
    EXPECT_EQ(drive->ReadRawSectors(buffer.data(), 50, 25), 0);
    EXPECT_EQ(drive->ReadRawSectors(buffer.data(), 0, 5), 5);
}

TEST(CdDriveTest, TocTextRoundTripsAndRefusesMalformedText) {
    tavu::test::TempDir dir;
    const auto image = test::MakeTestImage(dir.path().string(), "toc", {{true, 300}, {true, 150}});
    Drive drive(image.cue);
    ASSERT_NE(drive.drive, nullptr);
    // The CDDB TOC text is the track count, each start in frames with the 150 lead-in added, and
    // then the lead-out. Parse undoes the lead-in: starts {0, 300} and length 600 - 150 = 450.
    EXPECT_EQ(drive->GetCddbToc(), "2 150 450 600");
    const auto toc = DiscToc::Parse("2 150 450 600");
    ASSERT_TRUE(toc);
    EXPECT_EQ(toc->trackStarts, (std::vector<int>{0, 300}));
    EXPECT_EQ(toc->discLength, 450);
    EXPECT_EQ(toc->Format(), "2 150 450 600");
    // Refused forms: empty text, no tracks, a missing lead-out, decreasing starts, an overflowing
    // number, a doubled or trailing space, a non-number, and too many numbers for the count.
    for (const char* bad : {"", "0 150", "2 150 450", "2 450 150 600", "1 150 99999999999999999999",
                            "1  150 300", "1 150 300 ", "x", "3 150 200 300 400 500"})
        EXPECT_FALSE(DiscToc::Parse(bad)) << bad;
}

TEST(CdDriveTest, DiscIdFollowsTheCddbRule) {
    // A 3-track disc: starts at 150, 20000 and 40000 frames, lead-out at 60000 (800 s).
    const auto toc = DiscToc::Parse("3 150 20000 40000 60000");
    ASSERT_TRUE(toc);
    // Start seconds 2, 266, 533: digit sums 2 + 14 + 11 = 27; length 800 - 2 = 798 s.
    EXPECT_EQ(toc->DiscId(), (27u << 24) | (798u << 8) | 3u);
}

}  // namespace
}  // namespace tavu::cd
