// Cue caches: snapshots that sound at once after a jump, their notifications, and rewrites that a
// concurrent reader never sees half done.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <tuple>

#include "ChainTestSupport.h"
#include "engine/CueCacheSource.h"
#include "support/TempDir.h"

namespace tavu::test {
namespace {

constexpr std::uint32_t kBlock = 448;

class CueCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        track = WriteCodedTrack(dir.File("coded.wav"), 700000);
        source.Configure(kBlock, 2, 44100);
        ASSERT_EQ(source.Open(track.path.c_str(), 1), 1);
        source.SetNotify(
            [](void* arg, int index, std::int64_t position, int released) {
                static_cast<CueCacheTest*>(arg)->events.emplace_back(index, position, released);
            },
            this);
    }

    bool Exact(const std::vector<double>& block, std::int64_t start) const {
        for (std::size_t i = 0; i < block.size() / 2; ++i) {
            const std::int64_t f = start + std::int64_t(i);
            if (block[2 * i] != track.DoubleAt(f, 0) || block[2 * i + 1] != track.DoubleAt(f, 1)) return false;
        }
        return true;
    }
    bool ExactOrSilent(const std::vector<double>& block, std::int64_t start) const {
        for (std::size_t i = 0; i < block.size() / 2; ++i) {
            const std::int64_t f = start + std::int64_t(i);
            const bool exact = block[2 * i] == track.DoubleAt(f, 0) && block[2 * i + 1] == track.DoubleAt(f, 1);
            const bool silent = block[2 * i] == kSilence && block[2 * i + 1] == kSilence;
            if (!exact && !silent) return false;
        }
        return true;
    }

    TempDir dir;
    TestTrack track;
    CueCacheSource source;
    std::vector<std::tuple<int, std::int64_t, int>> events;
};

// A cue at 10 s: the jump there plays the cached frames at once, whatever the ring holds, and then
// goes on seamlessly from the ring.
TEST_F(CueCacheTest, AJumpToACachedCuePlaysAtOnceAndContinuesFromTheRing) {
    std::vector<double> prime(kBlock * 2);
    source.ReadDouble(prime.data(), kBlock, 2);
    const std::int64_t cue = 441000;
    source.FillFromDecoder(0, cue, 1.0);
    EXPECT_EQ(source.IsEmpty(0), 0);
    EXPECT_EQ(source.FindCache(cue + 100, kBlock, 1.0), 0);
    EXPECT_EQ(source.FindCache(cue + CueCacheSource::kCacheFrames - 10, kBlock, 1.0), -1);

    source.SetPosition(cue);
    std::int64_t pos = cue;
    for (; pos + kBlock <= cue + CueCacheSource::kCacheFrames; pos += kBlock) {
        ASSERT_TRUE(Exact(ReadOnAudioThread(source, kBlock), pos)) << pos;  // from the cache
    }
    for (int b = 0; b < 200; ++b, pos += kBlock) {
        ASSERT_TRUE(WaitForRange(source, pos, kBlock)) << pos;
        ASSERT_TRUE(Exact(ReadOnAudioThread(source, kBlock), pos)) << pos;
    }
}

TEST_F(CueCacheTest, FillsAndReleasesAreNotifiedAndPositionsFollowTheRatio) {
    source.FillFromDecoder(0, 88200, 1.0);
    source.FillFromDecoder(0, 96000, 48000.0 / 44100.0);  // output frames at 48 kHz
    source.Release(0);
    source.Release(0);  // nothing held: no notice
    const std::vector<std::tuple<int, std::int64_t, int>> expected = {
        {0, 88200, 0}, {0, 88200, 1}, {0, 88200, 0}, {0, 88200, 1}};
    EXPECT_EQ(events, expected);
    EXPECT_EQ(source.IsEmpty(0), 1);

    source.FillFromDecoder(2, 44100, 1.0);
    EXPECT_EQ(source.CachePosition(2, 1.0), 44100);
    EXPECT_EQ(source.CachePosition(2, 48000.0 / 44100.0), 48000);
    EXPECT_EQ(source.CacheCount(), 2);
    EXPECT_EQ(source.CacheLength(), 15000);
}

// A device restart at another rate keeps the caches (they are held in source frames).
TEST_F(CueCacheTest, ConfigureAtAnotherRateKeepsTheCaches) {
    source.FillFromDecoder(1, 50000, 1.0);
    source.Configure(512, 2, 48000);
    EXPECT_EQ(source.IsEmpty(1), 0);
    EXPECT_EQ(source.CachePosition(1, 48000.0 / 44100.0), 54422);
    source.SetPosition(50000);
    EXPECT_TRUE(Exact(ReadOnAudioThread(source, 512), 50000));
}

TEST_F(CueCacheTest, FillFromRingIsValidOnlyWhereTheRingHoldsTheAudio) {
    std::vector<double> prime(kBlock * 2);
    source.ReadDouble(prime.data(), kBlock, 2);
    ASSERT_TRUE(WaitForRange(source, 0, 40000));
    source.FillFromRing(0, 10000, 0, 1.0);
    EXPECT_EQ(source.IsEmpty(0), 0);
    source.FillFromRing(1, 400000, 0, 1.0);  // nowhere near the ring
    EXPECT_EQ(source.IsEmpty(1), 1);
    source.FillFromRing(2, 400000, 1, 1.0);  // recentered: the ring is rebuilt there first
    EXPECT_EQ(source.IsEmpty(2), 0);

    source.SetPosition(10000);
    EXPECT_TRUE(Exact(ReadOnAudioThread(source, kBlock), 10000));
    source.SetPosition(400000);
    EXPECT_TRUE(Exact(ReadOnAudioThread(source, kBlock), 400000));
}

// Positions before frame 0 (a cue set while reversing past the start): silence, then the audio.
TEST_F(CueCacheTest, ACacheBeforeFrameZeroHoldsSilenceThenTheAudio) {
    source.FillFromDecoder(0, -5000, 1.0);
    EXPECT_EQ(source.CachePosition(0, 1.0), -5000);
    EXPECT_EQ(source.FindCache(0, kBlock, 1.0), 0);
    source.SetPosition(0);
    EXPECT_TRUE(Exact(ReadOnAudioThread(source, kBlock), 0));
}

// A cache rewritten at another position while the audio thread reads the old range: every block is
// the file's audio or silence, never half of the new content.
TEST_F(CueCacheTest, AReaderNeverSeesAHalfRewrittenCache) {
    const std::int64_t a = 200000;
    const std::int64_t b = 500000;
    source.FillFromDecoder(0, a, 1.0);
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::thread reader([&] {
        std::vector<double> block(kBlock * 2);
        while (!stop.load()) {
            source.SetPosition(a);
            {
                ScopedAudioThread audio;
                source.ReadDouble(block.data(), kBlock, 2);
            }
            if (!ExactOrSilent(block, a)) ++bad;
        }
    });
    for (int i = 0; i < 200; ++i) source.FillFromDecoder(0, (i % 2) != 0 ? a : b, 1.0);
    stop = true;
    reader.join();
    EXPECT_EQ(bad.load(), 0);
}

}  // namespace
}  // namespace tavu::test
