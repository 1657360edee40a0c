#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "library/ListPageCache.h"
#include "library/TrackListTestSupport.h"

namespace tavu::library {
namespace {

// A list of count rows whose key is the row's index; it may hold fewer rows than it counts (a
// list that shrank between the count and the read). Counts its page reads.
struct FakeRows final : ListPageReader {
    std::int64_t count = 0;
    std::int64_t held = -1;  // rows a read can return; -1: as many as counted
    int reads = 0;

    std::int64_t CountRows() override { return count; }
    int ReadRows(ListRow* rows, std::int64_t offset, int limit) override {
        ++reads;
        const std::int64_t end = std::min(offset + limit, held < 0 ? count : held);
        int n = 0;
        for (std::int64_t i = offset; i < end; ++i) rows[n++].key = i;
        return n;
    }
};

using Span = ListPageCache::PageSpan;

void ExpectSpan(Span actual, Span expected, const char* page) {
    EXPECT_EQ(actual.start, expected.start) << page;
    EXPECT_EQ(actual.rows, expected.rows) << page;
}

TEST(ListPageCache, ReloadFillsFirstLastAndWindowPages) {
    const struct Case {
        std::int64_t count;
        Span first, last, window;
        int reads;
    } cases[] = {
        {0, {0, 0}, {0, 0}, {0, 0}, 0},
        {1, {0, 1}, {0, 0}, {0, 0}, 1},
        {49, {0, 49}, {0, 0}, {0, 0}, 1},
        {50, {0, 50}, {0, 0}, {0, 0}, 1},
        {51, {0, 50}, {1, 50}, {0, 0}, 2},
        {100, {0, 50}, {50, 50}, {0, 0}, 2},
        {101, {0, 50}, {51, 50}, {50, 1}, 3},
        {200, {0, 50}, {150, 50}, {50, 50}, 3},
        {100000, {0, 50}, {99950, 50}, {50, 50}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        FakeRows rows;
        rows.count = c.count;
        ListPageCache cache(rows);
        cache.Reload();
        ExpectSpan(cache.First(), c.first, "F");
        ExpectSpan(cache.Last(), c.last, "L");
        ExpectSpan(cache.Window(), c.window, "W");
        EXPECT_EQ(rows.reads, c.reads);
        // Every row is served, with its own key, and none beyond.
        for (std::int64_t i : {std::int64_t{0}, c.count / 2, c.count - 1}) {
            if (i < 0 || i >= c.count) continue;
            const ListRow* row = cache.Row(i);
            ASSERT_NE(row, nullptr) << i;
            EXPECT_EQ(row->key, i);
        }
        EXPECT_EQ(cache.Row(-1), nullptr);
        EXPECT_EQ(cache.Row(c.count), nullptr);
    }
}

TEST(ListPageCache, WindowFollowsRowsBetweenFirstAndLast) {
    FakeRows rows;
    rows.count = 200;
    ListPageCache cache(rows);
    cache.Reload();
    rows.reads = 0;

    ASSERT_NE(cache.Row(120), nullptr);
    EXPECT_EQ(cache.Row(120)->key, 120);
    ExpectSpan(cache.Window(), {95, 50}, "W after 120");
    EXPECT_EQ(rows.reads, 1);
    EXPECT_EQ(cache.Row(100)->key, 100);
    EXPECT_EQ(cache.Row(160)->key, 160);
    EXPECT_EQ(cache.Row(10)->key, 10);
    EXPECT_EQ(rows.reads, 1) << "rows 100, 160 and 10 are held already";
    EXPECT_EQ(cache.Row(60)->key, 60);
    ExpectSpan(cache.Window(), {50, 50}, "W back at its floor");
}

TEST(ListPageCache, PrefetchMovesTheWindowByHalfAPage) {
    FakeRows rows;
    rows.count = 200;
    ListPageCache cache(rows);
    cache.Reload();
    const struct Step {
        std::int64_t first, last, windowStart;
    } steps[] = {
        {0, 40, 50},     // inside F
        {150, 170, 50},  // inside L
        {60, 80, 50},    // inside W
        {80, 110, 75},   // runs past W: forward
        {90, 130, 100},  // forward again, up to count - 100
        {120, 149, 100}, // held at count - 100
        {60, 70, 75},    // before W: back
        {10, 60, 50},    // back, down to 50
    };
    for (const Step& step : steps) {
        cache.Prefetch(step.first, step.last);
        EXPECT_EQ(cache.Window().start, step.windowStart) << step.first << "-" << step.last;
        EXPECT_EQ(cache.Window().rows, 50);
    }

    FakeRows small;
    small.count = 100;
    ListPageCache noWindow(small);
    noWindow.Reload();
    noWindow.Prefetch(40, 60);
    EXPECT_EQ(small.reads, 2) << "a list of 100 rows has no window";
}

TEST(ListPageCache, RowsAListNoLongerHoldsAreMissing) {
    FakeRows rows;
    rows.count = 200;
    rows.held = 170;  // counted 200, then 30 rows went away before the reads
    ListPageCache cache(rows);
    cache.Reload();
    ExpectSpan(cache.Last(), {150, 20}, "L");
    EXPECT_EQ(cache.Row(160)->key, 160);
    EXPECT_EQ(cache.Row(175), nullptr);
    EXPECT_EQ(cache.Row(199), nullptr);

    rows.held = 110;  // shrinks again before the window moves
    EXPECT_EQ(cache.Row(120), nullptr);
    ExpectSpan(cache.Window(), {95, 15}, "W");
    EXPECT_EQ(cache.Row(109)->key, 109);

    rows.count = 0;
    cache.Reload();
    EXPECT_EQ(cache.Count(), 0);
    EXPECT_EQ(cache.Row(0), nullptr);
}

// The cache over a real list in a library file: rows come in the list's order, and tracks that
// leave the file after Reload give missing rows rather than stale ones once the window moves.
class ListPageCacheFileTest : public test::ListFixture {};

TEST_F(ListPageCacheFileTest, ReadsTheListAndNoticesRowsThatWentAway) {
    std::vector<std::int64_t> keys;
    for (int i = 0; i < 160; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Track %03d", i);
        keys.push_back(AddTrack(name));
    }
    Ref<TrackList> list = LibraryTrackList();
    TrackListPageReader reader(list.get());
    ListPageCache cache(reader);
    cache.Reload();
    ASSERT_EQ(cache.Count(), 160);
    const std::vector<std::int64_t> order = Keys(*list);
    for (std::int64_t i : {0, 49, 50, 80, 109, 110, 159}) {
        ASSERT_NE(cache.Row(i), nullptr) << i;
        EXPECT_EQ(cache.Row(i)->key, order[static_cast<std::size_t>(i)]) << i;
    }
    Sql("DELETE FROM libtracks WHERE Key IN (SELECT Key FROM libtracks ORDER BY Key DESC LIMIT 60);");
    ASSERT_NE(cache.Row(60), nullptr);  // the window moves back to 50-99, all still there
    EXPECT_EQ(cache.Row(105), nullptr) << "the window moved past the rows left";
    EXPECT_EQ(cache.Window().rows, 20);
    EXPECT_EQ(cache.Row(85)->key, order[85]);
    cache.Reload();
    EXPECT_EQ(cache.Count(), 100);
    EXPECT_EQ(cache.Row(109), nullptr);
    EXPECT_NE(cache.Row(99), nullptr);
}

}  // namespace
}  // namespace tavu::library
