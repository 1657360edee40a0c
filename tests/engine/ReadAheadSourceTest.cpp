// The read-ahead ring against real WAV files: what reaches the reader is always the file's audio
// at the right frame or silence, never stale or unfilled ring content.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ChainTestSupport.h"
#include "engine/ReadAheadSource.h"
#include "support/TempDir.h"

namespace tavu::test {
namespace {

constexpr std::uint32_t kBlock = 448;

class ReadAheadTest : public ::testing::Test {
protected:
    void SetUp() override {
        track = WriteCodedTrack(dir.File("coded.wav"), 600000);
        source.Configure(kBlock, 2, 44100);
        ASSERT_EQ(source.Open(track.path.c_str(), 1), 1);
    }

    // Counts frames of `block` (read at `start`, in reading order) that are neither the file's
    // frame nor silence; `backwards` blocks hold start - 1, start - 2, ...
    int WrongFrames(const std::vector<double>& block, std::int64_t start, bool backwards, int* silent = nullptr) const {
        int wrong = 0;
        for (std::size_t i = 0; i < block.size() / 2; ++i) {
            const std::int64_t frame = backwards ? start - 1 - std::int64_t(i) : start + std::int64_t(i);
            const bool exact = block[2 * i] == track.DoubleAt(frame, 0) && block[2 * i + 1] == track.DoubleAt(frame, 1);
            const bool silence = block[2 * i] == kSilence && block[2 * i + 1] == kSilence;
            if (silence && silent != nullptr) ++*silent;
            if (!exact && !silence) ++wrong;
        }
        return wrong;
    }

    TempDir dir;
    TestTrack track;
    ReadAheadSource source;
};

TEST_F(ReadAheadTest, FirstReadFillsSynchronouslyThenTheRefillThreadKeepsAhead) {
    // The first read off the audio thread runs a refill step itself.
    std::vector<double> first(kBlock * 2);
    source.ReadDouble(first.data(), kBlock, 2);
    EXPECT_EQ(WrongFrames(first, 0, false), 0);
    EXPECT_EQ(first[0], track.DoubleAt(0, 0));
    EXPECT_TRUE(source.IsPrefetching());
    EXPECT_EQ(source.RefillPriority(), ReadAheadSource::kFilePriority);

    // Audio-thread reads of 8 s of audio once the ring holds each block: every frame exact, and
    // the window never spans more than the ring.
    for (std::int64_t pos = kBlock; pos + kBlock < 400000; pos += kBlock) {
        ASSERT_TRUE(WaitForRange(source, pos, kBlock)) << pos;
        const auto block = ReadOnAudioThread(source, kBlock);
        ASSERT_EQ(WrongFrames(block, pos, false), 0) << pos;
        ASSERT_EQ(block[0], track.DoubleAt(pos, 0)) << pos;
        ASSERT_LE(source.WindowEnd() - source.WindowStart(), source.RingFrames());
    }
}

TEST_F(ReadAheadTest, ReadingBackwardsReturnsTheAudioReversedAndSilenceBeforeZero) {
    const std::int64_t start = 120000;
    source.SetPosition(start);
    source.ToggleReverse();
    std::vector<double> first(kBlock * 2);
    source.ReadDouble(first.data(), kBlock, 2);  // primes the ring behind the reader
    EXPECT_EQ(WrongFrames(first, start, true), 0);
    EXPECT_EQ(first[0], track.DoubleAt(start - 1, 0));
    // Given time, the refill builds a margin of M frames behind the backward reader.
    const std::int64_t reader = start - kBlock;
    bool margin = false;
    for (int waited = 0; waited < 5000 && !margin; ++waited) {
        margin = source.WindowStart() <= reader - source.Margin();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(margin);
    for (std::int64_t pos = start - kBlock; pos > -3 * std::int64_t(kBlock); pos -= kBlock) {
        if (pos - std::int64_t(kBlock) >= 0) {
            ASSERT_TRUE(WaitForRange(source, pos - kBlock, kBlock)) << pos;
        }
        const auto block = ReadOnAudioThread(source, kBlock);
        int silent = 0;
        ASSERT_EQ(WrongFrames(block, pos, true, &silent), 0) << pos;
        if (pos - std::int64_t(kBlock) >= 0) {
            ASSERT_EQ(silent, 0) << pos;
        }
        if (pos <= 0) {
            ASSERT_EQ(silent, int(kBlock)) << pos;
        }
    }
    EXPECT_LT(source.GetPosition(), 0);
}

// A jump outside the window reads silence until the refill thread has decoded there; the ring slots
// it maps to still hold audio of another position, which must never come out. The reads below run
// in a tight loop, far faster than the refill thread can follow.
TEST_F(ReadAheadTest, NeverHandsTheAudioThreadUnfilledFramesEvenWhenStarved) {
    std::vector<double> prime(kBlock * 2);
    source.ReadDouble(prime.data(), kBlock, 2);
    ASSERT_TRUE(WaitForRange(source, 0, 40000));

    const std::int64_t targets[] = {source.RingFrames() + 100, 2 * source.RingFrames() - 5000, 7 * kBlock,
                                    350000};
    int silent = 0;
    for (std::int64_t target : targets) {
        source.SetPosition(target);
        for (int b = 0; b < 400; ++b) {
            const std::int64_t pos = target + std::int64_t(b) * kBlock;
            const auto block = ReadOnAudioThread(source, kBlock);
            ASSERT_EQ(WrongFrames(block, pos, false, &silent), 0) << "target " << target << " block " << b;
        }
    }
    EXPECT_GT(silent, 0);  // the reads did outrun the refill

    // Once the refill has caught up the same jump reads exact audio.
    source.SetPosition(500000);
    (void)ReadOnAudioThread(source, kBlock);
    ASSERT_TRUE(WaitForRange(source, 500000 + kBlock, kBlock));
    int after = 0;
    const auto block = ReadOnAudioThread(source, kBlock);
    EXPECT_EQ(WrongFrames(block, 500000 + kBlock, false, &after), 0);
    EXPECT_EQ(after, 0);
}

TEST_F(ReadAheadTest, AJumpBeyondTheRingRestartsTheWindowAtTheReader) {
    std::vector<double> prime(kBlock * 2);
    source.ReadDouble(prime.data(), kBlock, 2);
    ASSERT_TRUE(WaitForRange(source, 0, 20000));
    const std::int64_t target = 300000;  // more than R away
    source.SetPosition(target);
    (void)ReadOnAudioThread(source, kBlock);
    ASSERT_TRUE(WaitForRange(source, target, 2 * kBlock));
    EXPECT_EQ(source.WindowStart(), target);
}

// Configure while the refill thread and a reader use the ring: prefetching stops, the window is
// emptied under the locks, and reading on afterwards is still only exact audio or silence.
TEST_F(ReadAheadTest, ConfigureWhileRunningStopsPrefetchAndKeepsReadsClean) {
    std::vector<double> prime(kBlock * 2);
    source.ReadDouble(prime.data(), kBlock, 2);
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::thread reader([&] {
        std::int64_t pos = kBlock;
        std::vector<double> block(kBlock * 2);
        while (!stop.load()) {
            {
                ScopedAudioThread audio;
                source.ReadDouble(block.data(), kBlock, 2);
            }
            wrong += WrongFrames(block, pos, false);
            pos += kBlock;
            if (pos > 500000) {
                pos = 0;
                source.SetPosition(0);
            }
        }
    });
    for (int i = 0; i < 20; ++i) {
        source.Configure(kBlock, 2, i % 2 == 0 ? 48000 : 44100);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    stop = true;
    reader.join();
    EXPECT_EQ(wrong.load(), 0);

    source.StopPrefetch();
    source.Configure(kBlock, 2, 48000);
    EXPECT_FALSE(source.IsPrefetching());
    EXPECT_EQ(source.WindowStart(), source.WindowEnd());
}

TEST(ReadAheadOpenTest, AFileThatDoesNotOpenLeavesTheSourceClosedAndSilent) {
    TempDir dir;
    ReadAheadSource source;
    source.Configure(kBlock, 2, 44100);
    EXPECT_EQ(source.Open(dir.File("missing.wav").c_str(), 1), 0);
    EXPECT_EQ(source.GetLength(), 0);
    std::vector<double> block(kBlock * 2, 0.5);
    source.ReadDouble(block.data(), kBlock, 2);
    for (double v : block) ASSERT_EQ(v, kSilence);
}

TEST(ReadAheadOpenTest, MonoFilesAreReadIntoAStereoRing) {
    TempDir dir;
    const TestTrack mono = WriteCodedTrack(dir.File("mono.wav"), 50000, 1);
    ReadAheadSource source;
    source.Configure(kBlock, 2, 44100);
    ASSERT_EQ(source.Open(mono.path.c_str(), 1), 1);
    EXPECT_EQ(source.GetChannels(), 2);
    std::vector<double> block(kBlock * 2);
    source.ReadDouble(block.data(), kBlock, 2);
    for (std::uint32_t i = 0; i < kBlock; ++i) {
        ASSERT_EQ(block[2 * i], mono.DoubleAt(i, 0));
        ASSERT_EQ(block[2 * i + 1], mono.DoubleAt(i, 0));
    }
}

}  // namespace
}  // namespace tavu::test
