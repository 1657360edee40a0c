// The reader's fills, directions, spin-up and reverse alignment, against an in-memory drive whose
// raw reads can land a few bytes off the requested sector.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "CdTestImage.h"
#include "cd/CdReader.h"

namespace tavu::cd {
namespace {

struct RawRead {
    int start;
    int count;
    bool operator==(const RawRead&) const = default;
};

class MemoryDrive final : public CdReader {
public:
    explicit MemoryDrive(int sectors) : audio_(test::MakeDiscAudio(sectors, 11)), sectors_(sectors) {}

    int HasAudioTracks() const override { return 1; }
    int GetTrackCount() const override { return 1; }
    int GetTrackStart(int) const override { return 0; }
    int GetTrackLength(int) const override { return sectors_; }
    const std::string& GetDriveName() const override { return name_; }

    // A read returns the audio `shift` bytes after the requested place (negative: before). Shifts
    // are taken from the list in turn, then 0.
    int ReadRawSectors(std::uint8_t* buffer, int start, int count) override {
        if (start < 0) return 0;
        count = std::min(count, sectors_ - start);
        if (count <= 0) return 0;
        reads.push_back({start, count});
        if (failReads > 0) {
            --failReads;
            return 0;
        }
        const int shift = shifts.empty() ? 0 : shifts.front();
        if (!shifts.empty()) shifts.erase(shifts.begin());
        for (long i = 0; i < static_cast<long>(count) * kSectorBytes; ++i) {
            const long at = static_cast<long>(start) * kSectorBytes + i + shift;
            buffer[i] = at >= 0 && at < static_cast<long>(audio_.size()) ? audio_[static_cast<std::size_t>(at)] : 0;
        }
        return count;
    }

    const std::uint8_t* Sector(int n) const { return audio_.data() + static_cast<std::size_t>(n) * kSectorBytes; }
    const std::uint8_t* Byte(long offset) const { return audio_.data() + offset; }

    std::vector<RawRead> reads;
    std::vector<int> shifts;
    int failReads = 0;
    std::uint32_t now = 100000;
    int pauses = 0;

protected:
    std::uint32_t NowMs() const override { return now; }
    void PauseAfterSpinUp() override { ++pauses; }

private:
    ~MemoryDrive() override = default;
    std::vector<std::uint8_t> audio_;
    int sectors_;
    std::string name_ = "memory";
};

struct DriveRef {
    MemoryDrive* drive;
    explicit DriveRef(int sectors) : drive(new MemoryDrive(sectors)) {}
    ~DriveRef() { drive->Release(); }
    MemoryDrive* operator->() const { return drive; }
};

// Reads one sector and tells which disc sector it holds (-1: none or unknown content).
int NextSector(MemoryDrive& drive, int around) {
    std::vector<std::uint8_t> sector(kSectorBytes);
    int delivered = 0;
    drive.ReadSectors(sector.data(), 1, &delivered);
    if (delivered != 1) return -1;
    for (int n = std::max(0, around - 60); n < around + 60; ++n)
        if (std::memcmp(sector.data(), drive.Sector(n), kSectorBytes) == 0) return n;
    return -1;
}

TEST(CdReaderTest, ForwardReadsComeFromFillsOf25Sectors) {
    DriveRef drive(2000);
    drive->Seek(100);
    for (int n = 100; n < 125; ++n) ASSERT_EQ(NextSector(*drive.drive, n), n);
    // The first fill spins the drive up with a discarded read of the same sectors.
    EXPECT_EQ(drive->reads, (std::vector<RawRead>{{100, 25}, {100, 25}}));
    EXPECT_EQ(drive->GetPosition(), 125);
    EXPECT_EQ(NextSector(*drive.drive, 125), 125);
    EXPECT_EQ(drive->reads.back(), (RawRead{125, 25}));
    EXPECT_EQ(drive->reads.size(), 3u);
}

TEST(CdReaderTest, LastForwardFillIsShortAndThenNothingComes) {
    DriveRef drive(110);
    drive->Seek(100);
    for (int n = 100; n < 110; ++n) ASSERT_EQ(NextSector(*drive.drive, n), n);
    EXPECT_EQ(drive->reads.back(), (RawRead{100, 10}));
    std::vector<std::uint8_t> more(3 * kSectorBytes);
    int delivered = 7;
    EXPECT_EQ(drive->ReadSectors(more.data(), 3, &delivered), 0);
    EXPECT_EQ(delivered, 0);
}

TEST(CdReaderTest, SeveralSectorsAtOnceInBothDirectionsComeInAscendingOrder) {
    DriveRef drive(2000);
    drive->Seek(500);
    std::vector<std::uint8_t> block(30 * kSectorBytes);
    int delivered = 0;
    drive->ReadSectors(block.data(), 30, &delivered);
    ASSERT_EQ(delivered, 30);
    EXPECT_EQ(std::memcmp(block.data(), drive->Sector(500), block.size()), 0);

    drive->SetReverse(1);
    drive->ReadSectors(block.data(), 30, &delivered);
    ASSERT_EQ(delivered, 30);
    EXPECT_EQ(std::memcmp(block.data(), drive->Sector(500), block.size()), 0);  // 500..529 again
    EXPECT_EQ(drive->GetPosition(), 500);
}

TEST(CdReaderTest, ReverseFetchesOverlapAndStepBack21Sectors) {
    DriveRef drive(2000);
    drive->Seek(1000);
    drive->SetReverse(1);
    for (int n = 999; n >= 979; --n) ASSERT_EQ(NextSector(*drive.drive, n), n);
    EXPECT_EQ(drive->reads.back(), (RawRead{977, 25}));
    EXPECT_EQ(NextSector(*drive.drive, 978), 978);
    EXPECT_EQ(drive->reads.back(), (RawRead{956, 25}));
    EXPECT_EQ(drive->GetPosition(), 978);
}

TEST(CdReaderTest, DirectionChangesKeepTheLogicalPosition) {
    DriveRef drive(2000);
    drive->Seek(300);
    for (int n = 300; n < 310; ++n) ASSERT_EQ(NextSector(*drive.drive, n), n);
    drive->SetReverse(1);
    EXPECT_EQ(drive->GetPosition(), 310);
    EXPECT_EQ(NextSector(*drive.drive, 309), 309);
    EXPECT_EQ(NextSector(*drive.drive, 308), 308);
    drive->SetReverse(0);
    EXPECT_EQ(NextSector(*drive.drive, 308), 308);  // resumes at the sector last delivered in reverse
    EXPECT_EQ(NextSector(*drive.drive, 309), 309);
}

TEST(CdReaderTest, ReverseReadingEndsTwoSectorsAfterTheStartOfTheDisc) {
    DriveRef drive(2000);
    drive->Seek(30);
    drive->SetReverse(1);
    std::vector<int> got;
    for (int i = 0; i < 40; ++i) {
        const int n = NextSector(*drive.drive, 15);
        if (n < 0) break;
        got.push_back(n);
    }
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), 29);
    EXPECT_EQ(got.back(), 2);
    for (std::size_t i = 1; i < got.size(); ++i) EXPECT_EQ(got[i], got[i - 1] - 1);
}

TEST(CdReaderTest, ReverseFromTheEndOfTheDiscDeliversItsLastSectors) {
    DriveRef drive(500);
    drive->Seek(500);
    drive->SetReverse(1);
    for (int n = 499; n >= 470; --n) ASSERT_EQ(NextSector(*drive.drive, n), n);
}

TEST(CdReaderTest, SpinUpReadOnlyAfterThirtySecondsOfRest) {
    DriveRef drive(2000);
    drive->Seek(0);
    NextSector(*drive.drive, 0);
    EXPECT_EQ(drive->pauses, 1);
    drive->now += 30000;
    for (int n = 1; n <= 25; ++n) NextSector(*drive.drive, n);  // second fill: no spin-up
    EXPECT_EQ(drive->pauses, 1);
    EXPECT_EQ(drive->reads.size(), 3u);
    drive->now += 30001;
    drive->Seek(500);
    NextSector(*drive.drive, 500);
    EXPECT_EQ(drive->pauses, 2);
    EXPECT_EQ(drive->reads.size(), 5u);
}

TEST(CdReaderTest, FailedFillDeliversNothingAndTheNextReadTriesAgain) {
    DriveRef drive(2000);
    drive->Seek(200);
    drive->failReads = 2;  // the spin-up read and the fill
    EXPECT_EQ(NextSector(*drive.drive, 200), -1);
    EXPECT_EQ(NextSector(*drive.drive, 200), 200);
}

// Reverse play through a drive that lands off the requested place by a different amount at each
// fetch: after the first fetch (which has nothing to align on) every fetch is aligned on the audio
// of the one before, so the delivered audio is one continuous stretch, shifted only by the first
// fetch's error.
TEST(CdReaderTest, ReverseFetchesAlignOnTheAudioWhereverTheDriveLands) {
    const std::vector<std::vector<int>> cases = {
        {0, 4, 4, 4, 4},  // one stereo frame late, every time
        {4, 4, 0, -8, 12},
        {0, -4, 400, -1200, 2000},
        {0, 0, 0, 0, 0},
    };
    for (const auto& shifts : cases) {
        DriveRef drive(2000);
        drive->shifts = {0};  // the spin-up read
        drive->shifts.insert(drive->shifts.end(), shifts.begin(), shifts.end());
        drive->Seek(1500);
        drive->SetReverse(1);
        const int sectors = 21 * static_cast<int>(shifts.size());
        std::vector<std::uint8_t> block(static_cast<std::size_t>(sectors) * kSectorBytes);
        int delivered = 0;
        drive->ReadSectors(block.data(), sectors, &delivered);
        ASSERT_EQ(delivered, sectors);
        const long first = static_cast<long>(1500 - sectors) * kSectorBytes + shifts[0];
        EXPECT_EQ(std::memcmp(block.data(), drive->Byte(first), block.size()), 0) << "first shift " << shifts[0];
    }
}

}  // namespace
}  // namespace tavu::cd
