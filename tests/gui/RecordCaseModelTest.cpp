// The record case's rows: what the table shows at any scroll position is what the list's pages
// hold, read through the page cache with a bounded number of page reads per screenful.
#include <QScrollBar>

#include <random>

#include "RecordCaseFixture.h"

namespace tavu::gui::test {
namespace {

class RecordCaseModel : public RecordCaseFixture, public ::testing::WithParamInterface<int> {};

TEST_P(RecordCaseModel, RowsAtRandomScrollPositionsAreTheListsPages) {
    const int count = GetParam();
    AddTracks(count);
    // The tallest window: more rows at once than a page of the cache holds.
    OpenView(1024, 1200);
    TrackTableModel& model = List().Model();
    ASSERT_EQ(model.rowCount(), count);
    library::TrackList* list = Shown();
    ASSERT_NE(list, nullptr);

    std::mt19937 random(7);
    std::vector<library::ListRow> expected(150);
    for (int jump = 0; jump < 12; ++jump) {
        const int top = static_cast<int>(random() % static_cast<unsigned>(count));
        const std::int64_t readsBefore = model.PageReads();
        List().scrollTo(model.index(top, 0), QAbstractItemView::PositionAtTop);
        const int first = List().rowAt(0);
        int last = List().rowAt(List().viewport()->height() - 1);
        if (last < 0) last = count - 1;
        ASSERT_GE(first, 0);
        int read = 0;
        ASSERT_EQ(list->ReadPage(expected.data(), first, last - first + 1, &read), 0);
        ASSERT_EQ(read, last - first + 1);
        for (int row = first; row <= last; ++row) {
            const library::ListRow& want = expected[static_cast<std::size_t>(row - first)];
            ASSERT_EQ(model.KeyAt(row), want.key) << "row " << row;
            for (int column : {library::kColumnName, library::kColumnArtist, library::kColumnBpm, library::kColumnTime})
                ASSERT_EQ(model.data(model.index(row, column), Qt::DisplayRole).toString(),
                          QString::fromUtf8(want.cells[column]))
                    << "row " << row << " column " << column;
        }
        // One window move ahead of the drawing, at most one more for a far jump.
        EXPECT_LE(model.PageReads() - readsBefore, 2) << "jump to " << top;
        // More rows on screen than a page holds, and drawing them again reads nothing.
        ASSERT_GT(last - first + 1, library::ListPageCache::kPageRows);
        const std::int64_t readsShown = model.PageReads();
        for (int row = first; row <= last; ++row) model.data(model.index(row, library::kColumnName), Qt::DisplayRole);
        EXPECT_EQ(model.PageReads(), readsShown) << "a repaint at " << top;
    }

    // Scrolling down screen by screen reads a page about every other screenful.
    List().scrollToTop();
    const std::int64_t readsBefore = model.PageReads();
    const int screens = std::min(40, count / 60);
    QScrollBar* bar = List().verticalScrollBar();
    for (int screen = 0; screen < screens; ++screen) {
        bar->setValue(bar->value() + bar->pageStep());
        for (int row = List().rowAt(0); row >= 0 && row <= List().rowAt(List().viewport()->height() - 1); ++row)
            ASSERT_GE(model.KeyAt(row), 0) << "row " << row;
    }
    EXPECT_LE(model.PageReads() - readsBefore, screens + 1);
}

INSTANTIATE_TEST_SUITE_P(Lengths, RecordCaseModel, ::testing::Values(200, 100000));

TEST(RecordCaseColumns, TitlesAndAlignmentsByColumnId) {
    const struct {
        int id;
        const char* title;
        Qt::Alignment alignment;
    } cases[] = {
        {0, "Status", Qt::AlignCenter},
        {2, "Artist", Qt::AlignLeft | Qt::AlignVCenter},
        {3, "BPM", Qt::AlignRight | Qt::AlignVCenter},
        {9, "Disc #", Qt::AlignRight | Qt::AlignVCenter},
        {18, "Song Name", Qt::AlignLeft | Qt::AlignVCenter},
        {21, "Year", Qt::AlignRight | Qt::AlignVCenter},
        {22, "No Match", Qt::AlignLeft | Qt::AlignVCenter},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TrackTableModel::ColumnTitle(c.id), QString::fromLatin1(c.title)) << c.id;
        EXPECT_EQ(TrackTableModel::ColumnAlignment(c.id), c.alignment) << c.id;
    }
}

}  // namespace
}  // namespace tavu::gui::test

namespace tavu::gui::test {
namespace {

class RecordCaseCells : public RecordCaseFixture {};

TEST_F(RecordCaseCells, BrokenAndLongTextsShowWithoutHarm) {
    AddTracks(3);
    // Invalid UTF-8 (a lone continuation byte, a cut sequence) and a 1000-character artist.
    Sql("UPDATE libtracks SET Name = CAST(X'41802042C3' AS TEXT), Artist = 'A' WHERE Key = 1");
    Sql("UPDATE libtracks SET Artist = 'B' || printf('%.*c', 999, 'x') WHERE Key = 2");
    OpenView();
    TrackTableModel& model = List().Model();
    ASSERT_EQ(model.rowCount(), 3);  // by artist: "A", "Artist 3", "Bxxx..."
    const QString broken = model.data(model.index(0, library::kColumnName), Qt::DisplayRole).toString();
    EXPECT_TRUE(broken.startsWith(QLatin1Char('A')));
    EXPECT_TRUE(broken.contains(QChar::ReplacementCharacter)) << broken.toStdString();
    const QString longArtist = model.data(model.index(2, library::kColumnArtist), Qt::DisplayRole).toString();
    EXPECT_TRUE(longArtist.startsWith(QStringLiteral("Bxxx")));
    EXPECT_LT(longArtist.size(), library::kCellBytes);
    EXPECT_EQ(model.KeyAt(2), 2);
    SelectRow(0);
    EXPECT_EQ(List().SelectedKeys(), std::vector<std::int64_t>{1});
}

}  // namespace
}  // namespace tavu::gui::test
