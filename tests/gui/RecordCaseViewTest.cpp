// The record case wired to a real Engine and library file: the selection as the Engine's current
// track, kept on its track when saves reorder the list; sorting by header clicks; the column
// layout kept in the file; the filter box; Delete; the references the view takes on lists.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QLabel>
#include <QTest>

#include "RecordCaseFixture.h"
#include "gui/CdInfoDialog.h"
#include "gui/FrameCd.h"
#include "gui/FrameMessages.h"
#include "gui/RecordCaseCommands.h"
#include "library/ColumnIds.h"
#include "library/DiscList.h"
#include "platform/MemoryProfile.h"

namespace tavu::gui::test {
namespace {

using library::kColumnArtist;
using library::kColumnBpm;
using library::kColumnName;
using library::kColumnPlayCount;

class RecordCase : public RecordCaseFixture {
protected:
    // Sorts the shown list as the user's header click does, and delivers the notices.
    void ClickHeader(int columnId) {
        QHeaderView* header = List().horizontalHeader();
        const int x = header->sectionViewportPosition(columnId) + header->sectionSize(columnId) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
        Pump();
    }
    bool ArrowOn(int columnId) {
        return !List().Model().headerData(columnId, Qt::Horizontal, Qt::DecorationRole).isNull();
    }
    // Gives the list the keyboard focus, as the list commands need.
    void FocusList() {
        view_->activateWindow();
        List().setFocus();
        QApplication::processEvents();
    }
    std::int64_t TrackCount() {
        library::Statement statement;
        if (statement.Prepare(db_.get(), "SELECT COUNT(*) FROM libtracks") != SQLITE_OK || statement.Step() != SQLITE_ROW)
            return -1;
        return sqlite3_column_int64(statement.get(), 0);
    }
};

TEST_F(RecordCase, TheSelectionIsTheCurrentTrackAndStaysOnItWhenASaveReordersTheList) {
    AddTracks(12);
    OpenView();
    ASSERT_NE(Shown(), nullptr);
    EXPECT_EQ(view_->SourceEntryCount(), 1);
    ASSERT_EQ(Shown()->SetSort(kColumnPlayCount, 1), 0);  // most played first
    Pump();
    SelectRow(0);
    const std::int64_t picked = List().FirstSelectedKey();
    const std::string name = NameOfKey(picked);
    EXPECT_EQ(CurrentTrackName(), name) << "a player's load takes the selected track";

    // A counted play of another track puts it first: the selected track moves to row 1.
    Sql("UPDATE libtracks SET PlayCount = 99 WHERE Name = 'Song 1'");
    ASSERT_NE(name, "Song 1");
    AnnounceSave();
    EXPECT_EQ(SelectedRow(), 1) << "the highlight follows its track";
    EXPECT_EQ(List().SelectedKeys(), std::vector<std::int64_t>{picked});
    EXPECT_EQ(CurrentTrackName(), name) << "the load control still loads the selected track";
    EXPECT_EQ(engine_.GetSourceList()->GetCurrentTrackIndex(), 1);

    // Delete, confirmed after the order changed, removes the selected track and no other.
    std::vector<QString> asked;
    view_->SetQuestion([&](QWidget*, const QString& text) {
        asked.push_back(text);
        return true;
    });
    FocusList();
    ASSERT_TRUE(view_->CanEdit(RecordCaseView::Edit::kDelete));
    view_->DoEdit(RecordCaseView::Edit::kDelete);
    ASSERT_EQ(asked, std::vector<QString>{RecordCaseView::kDeleteQuestion});
    ASSERT_TRUE(tavu::test::WaitUntil([&] { return TrackCount() == 11; }));
    EXPECT_EQ(NameOfKey(picked), "(gone)");
    EXPECT_NE(NameOfKey(1), "(gone)") << "Song 1, now on row 0, stays";
}

TEST_F(RecordCase, DeleteAsksAndIsOnlyForTheLibraryList) {
    AddTracks(5);
    AddDisc({"Disc One"});
    OpenView();
    ASSERT_EQ(view_->SourceEntryCount(), 2);
    EXPECT_EQ(view_->SourceBox().itemText(1), "Album");

    int asked = 0;
    view_->SetQuestion([&](QWidget*, const QString&) { return ++asked, false; });
    SelectRow(2);
    FocusList();
    view_->DoEdit(RecordCaseView::Edit::kDelete);
    EXPECT_EQ(asked, 1);
    QTest::qWait(50);
    EXPECT_EQ(TrackCount(), 5) << "No removes nothing";

    // The user picks the disc in the source box; the timer makes it current.
    PickSource(1);
    ASSERT_EQ(Shown()->GetKind(), library::TrackList::kDiscList);
    SelectRow(0);
    FocusList();
    EXPECT_FALSE(view_->CanEdit(RecordCaseView::Edit::kDelete));
    view_->DoEdit(RecordCaseView::Edit::kDelete);
    EXPECT_EQ(asked, 1) << "not even asked";
}

TEST_F(RecordCase, HeaderClicksSortByColumnIdEachKeepingItsDirection) {
    AddTracks(8);
    OpenView();
    // The columns in another display order: clicks go by ColumnId, not by position.
    List().horizontalHeader()->moveSection(List().horizontalHeader()->visualIndex(kColumnBpm), 0);
    Pump();
    const struct {
        int column, sort, order;
    } clicks[] = {
        {kColumnBpm, kColumnBpm, 1},        // first click: descending
        {kColumnBpm, kColumnBpm, 0},        // then ascending
        {kColumnArtist, kColumnArtist, 1},  // another column starts descending
        {kColumnBpm, kColumnBpm, 1},        // BPM kept its own flag
    };
    for (const auto& click : clicks) {
        ClickHeader(click.column);
        EXPECT_EQ(Shown()->GetSort(), click.sort);
        EXPECT_EQ(Shown()->GetSortOrder(), click.order) << "click on " << click.column;
        EXPECT_TRUE(ArrowOn(click.sort));
        EXPECT_FALSE(ArrowOn(click.sort == kColumnBpm ? kColumnArtist : kColumnBpm));
    }
    // The rows follow: descending BPM puts the highest first.
    const QModelIndex top = List().Model().index(0, kColumnBpm);
    EXPECT_EQ(List().Model().data(top, Qt::DisplayRole).toString().toDouble(), 108);
}

TEST_F(RecordCase, AListSavedDescendingTurnsAscendingOnTheFirstClick) {
    AddTracks(3);
    Sql("UPDATE libplaylists SET Sort = " + std::to_string(kColumnName) + ", SortOrder = 1");
    OpenView();
    ASSERT_EQ(Shown()->GetSort(), kColumnName);
    ASSERT_EQ(Shown()->GetSortOrder(), 1);
    ClickHeader(kColumnName);
    EXPECT_EQ(Shown()->GetSortOrder(), 0);
}

TEST_F(RecordCase, ColumnDragAndResizeSurviveAReopenAndKeepTheSelection) {
    AddTracks(6);
    OpenView();
    SelectRow(3);
    const std::int64_t picked = List().FirstSelectedKey();
    QHeaderView* header = List().horizontalHeader();
    header->moveSection(header->visualIndex(kColumnName), 0);
    header->resizeSection(kColumnBpm, 155);
    EXPECT_TRUE(List().ResizeEndTimer().isActive()) << "stored when the drag ends";
    List().FinishResize();
    Pump();
    // The save ends with the Library's notice; the rows stay as they are.
    ASSERT_TRUE(tavu::test::WaitUntil([&] {
        Pump();
        library::Statement statement;
        const std::string sql = "SELECT Width FROM libcolumns WHERE Column = " + std::to_string(kColumnBpm);
        return statement.Prepare(db_.get(), sql.c_str()) == SQLITE_OK && statement.Step() == SQLITE_ROW &&
               sqlite3_column_int(statement.get(), 0) == 155;
    }));
    QTest::qWait(20);
    Pump();
    EXPECT_EQ(List().SelectedKeys(), std::vector<std::int64_t>{picked}) << "a resize keeps the selection";

    view_.reset();
    OpenView();
    header = List().horizontalHeader();
    EXPECT_EQ(header->visualIndex(kColumnName), 0);
    EXPECT_EQ(header->sectionSize(kColumnBpm), 155);
}

TEST_F(RecordCase, TheFilterFollowsTheUsersTypingOnce) {
    AddTracks(30);
    OpenView();
    struct Counter : Listener {
        int filters = 0;
        void OnNotify(int, Word code, Word, Word) override { filters += code == SourceList::kFilterChanged; }
    } counter;
    engine_.GetSourceList()->AddListener(&counter);
    SelectRow(0);
    FocusList();

    view_->FilterBox().setFocus();
    QTest::keyClicks(&view_->FilterBox(), "g 2");
    EXPECT_EQ(counter.filters, 0) << "not while typing";
    EXPECT_TRUE(view_->FilterTimer().isActive());
    view_->FilterTimerFired();
    Pump();
    EXPECT_EQ(counter.filters, 1);
    EXPECT_EQ(Shown()->GetFilter(), "g 2");
    EXPECT_EQ(List().Model().rowCount(), 11);  // Song 2, 20-29
    EXPECT_TRUE(List().SelectedKeys().empty()) << "a new filter clears the selection";

    // Texts that must match literally or be refused, never crash or show wrong rows.
    const struct {
        QString text;
        std::int64_t rows;
        std::string filter;
    } texts[] = {
        {QStringLiteral("o'2"), 0, "o'2"},
        {QStringLiteral("\\"), 0, "\\"},
        {QStringLiteral("%"), 30, "%"},
        {QStringLiteral("Sông"), 0, "Sông"},
        {QString(1000, QLatin1Char('x')), 0, "Sông"},  // too long: the filter stays
    };
    for (const auto& t : texts) {
        view_->FilterBox().selectAll();
        QTest::keyClicks(&view_->FilterBox(), t.text.left(1));
        view_->FilterBox().setText(t.text);
        view_->FilterTimerFired();
        Pump();
        EXPECT_EQ(Shown()->GetFilter(), t.filter) << t.text.left(20).toStdString();
        EXPECT_EQ(List().Model().rowCount(), Shown()->CountTracks(0));
        if (t.text.size() < 100) {
            EXPECT_EQ(List().Model().rowCount(), t.rows) << t.text.toStdString();
        }
    }

    // The program's own update of the box (the list becomes current again) starts nothing.
    const int before = counter.filters;
    engine_.GetSourceList()->Post(SourceList::kReloadRequest, 0, 0);
    Pump();
    EXPECT_FALSE(view_->FilterTimer().isActive());
    EXPECT_EQ(view_->FilterBox().text(), QStringLiteral("Sông")) << "the reload kept the list's filter";
    EXPECT_EQ(counter.filters - before, 1) << "only the SourceList's own carrying over";
    engine_.GetSourceList()->RemoveListener(&counter);
}

TEST_F(RecordCase, ShowSongSelectsItsRowAndTheAutopilotButtonFollowsTheEngine) {
    AddTracks(300);
    OpenView();
    const std::int64_t key = 250;
    view_->ShowSong(key);
    Pump();
    ASSERT_EQ(List().SelectedKeys(), std::vector<std::int64_t>{key});
    const int row = SelectedRow();
    EXPECT_GE(row, List().rowAt(0));
    EXPECT_LE(row, List().rowAt(List().viewport()->height() - 1));
    EXPECT_EQ(CurrentTrackName(), NameOfKey(key));
    view_->ShowSong(100000);  // not in the list
    Pump();
    EXPECT_TRUE(List().SelectedKeys().empty());

    EXPECT_FALSE(view_->AutopilotButton().isChecked());
    engine_.Broadcast(Engine::kEventAutopilotRunning, 1, 0);
    view_->Refresh();
    EXPECT_TRUE(view_->AutopilotButton().isChecked());
    engine_.Broadcast(Engine::kEventAutopilotRunning, 0, 0);
    view_->Refresh();
    EXPECT_FALSE(view_->AutopilotButton().isChecked());
}

TEST_F(RecordCase, EnterStartsTheAutopilotOnTheRowJustSelected) {
    AddTracks(10);
    OpenView();
    SelectRow(1);
    // The user moves down and presses Enter before the view's queued pick is delivered.
    List().setCurrentIndex(List().Model().index(1, 0));
    List().selectionModel()->select(List().Model().index(6, 0),
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const std::int64_t picked = List().FirstSelectedKey();
    QTest::keyClick(&List(), Qt::Key_Return);
    ASSERT_EQ(engine_.autopilot.size(), 1u);
    EXPECT_EQ(engine_.autopilot[0].kind, 1u) << "a press: start";
    EXPECT_EQ(engine_.autopilot[0].pickedKey, picked) << "the SourceList had the new pick first";
    Pump();

    // The autopilot button: a press when it turns on, a release when it turns off.
    engine_.autopilot.clear();
    QTest::mouseClick(&view_->AutopilotButton(), Qt::LeftButton);
    QTest::mouseClick(&view_->AutopilotButton(), Qt::LeftButton);
    ASSERT_EQ(engine_.autopilot.size(), 2u);
    EXPECT_EQ(engine_.autopilot[0].kind, 1u);
    EXPECT_EQ(engine_.autopilot[1].kind, 2u);
}

TEST_F(RecordCase, ProgressTextsAreCopiedWhenTheyAreReported) {
    OpenView();
    int counts[2] = {3, 120};
    auto* record = new library::MpegTrackRecord;
    record->SetName(std::string(500, 'n'));
    engine_.GetLibrary()->Broadcast(kNoticeTempoProgress, PointerToWord(counts),
                                    PointerToWord(static_cast<library::TrackRecord*>(record)));
    // The job moves on before the GUI thread reads the message.
    counts[0] = 4;
    record->Release();
    Pump();
    const QString expected = QStringLiteral("Analyzing Song Tempo 3 of 120: ") + QString(200, QLatin1Char('n'));
    EXPECT_EQ(view_->StatusLine().text(), expected.left(RecordCaseView::kMaxStatusChars));
    engine_.GetLibrary()->Broadcast(kNoticeScanFinished, 0, 0);
    Pump();
    EXPECT_EQ(view_->StatusLine().text(), QString());
}

TEST_F(RecordCase, ADiscRefreshKeepsTheShownListItsFilterAndSelection) {
    AddTracks(5);
    AddDisc({"One", "Two", "Three", "Twenty"});
    OpenView();
    PickSource(1);
    view_->FilterBox().setFocus();
    QTest::keyClicks(&view_->FilterBox(), "tw");
    view_->FilterTimerFired();
    Pump();
    ASSERT_EQ(List().Model().rowCount(), 2);
    SelectRow(1);
    ASSERT_EQ(CurrentTrackName(), "Twenty");

    // A volume event ends with the Library's refresh notice: the view reloads the sources.
    engine_.GetLibrary()->Broadcast(1011, 0, 0);
    Pump();
    ASSERT_NE(Shown(), nullptr);
    EXPECT_EQ(Shown()->GetKind(), library::TrackList::kDiscList);
    EXPECT_EQ(view_->SourceBox().currentIndex(), 1);
    EXPECT_EQ(view_->FilterBox().text(), QStringLiteral("tw"));
    EXPECT_EQ(List().Model().rowCount(), 2);
    EXPECT_EQ(SelectedRow(), 1);
    EXPECT_EQ(CurrentTrackName(), "Twenty");
}

TEST_F(RecordCase, TheFramesCommandsFollowTheFocusAndTheSelection) {
    AddTracks(20);
    AddDisc({"One"});
    OpenView();
    RecordCaseCommands commands(*view_, [](int command) { return command == frame::kShowPlayerA ? 12 : -1; });
    const auto enabled = [&] {
        std::vector<int> on;
        for (int command : {frame::kGetInfo, frame::kShowSongFile, frame::kPlay, frame::kSelectNone, frame::kDelete,
                            frame::kSelectAll})
            if (commands.CanRun(command)) on.push_back(command);
        return on;
    };
    FocusList();
    EXPECT_TRUE(commands.OwnsFocus(QApplication::focusWidget()));
    EXPECT_EQ(enabled(), std::vector<int>{frame::kSelectAll}) << "nothing selected";
    commands.Run(frame::kShowPlayerA);
    Pump();
    EXPECT_EQ(List().SelectedKeys(), std::vector<std::int64_t>{12});
    EXPECT_EQ(enabled(), (std::vector<int>{frame::kGetInfo, frame::kShowSongFile, frame::kPlay, frame::kSelectNone,
                                           frame::kDelete, frame::kSelectAll}));
    commands.Run(frame::kSelectAll);
    Pump();
    EXPECT_EQ(List().SelectedKeys().size(), 20u);
    EXPECT_FALSE(commands.CanRun(frame::kShowSongFile)) << "one row only";
    commands.Run(frame::kShowNext);  // no next track: nothing selected
    Pump();
    EXPECT_TRUE(List().SelectedKeys().empty());

    PickSource(1);
    SelectRow(0);
    FocusList();
    EXPECT_EQ(enabled(), (std::vector<int>{frame::kGetInfo, frame::kPlay, frame::kSelectNone, frame::kSelectAll}))
        << "a disc: no Show Song File, no Delete";
    view_->FilterBox().setFocus();
    EXPECT_FALSE(commands.OwnsFocus(QApplication::focusWidget()));
    EXPECT_FALSE(commands.CanRun(frame::kGetInfo));
}

// The CD commands need the CD functions and a disc on show. Track names and submission hand the
// disc list to the Library with one reference, which it gives back (this Library has no CD
// functions, so it only lets go); CD Info opens its dialog, which goes at exit with its reference.
TEST_F(RecordCase, CdCommandsRunOnTheDiscOnShowAndEveryReferenceComesBack) {
    AddTracks(3);
    AddDisc({"One", "Two"});
    OpenView();
    RecordCaseCommands commands(*view_, nullptr);
    constexpr int kCdCommands[] = {frame::kGetCdInfo, frame::kGetCdTrackNames, frame::kSubmitCdTrackNames};
    const auto anyEnabled = [&] {
        for (int command : kCdCommands)
            if (commands.CanRun(command)) return true;
        return false;
    };
    PickSource(1);
    EXPECT_FALSE(anyEnabled()) << "no CD functions";

    MemoryProfile profile;
    FrameCd cd(profile, *engine_.GetLibrary());
    commands.SetCdCommands([&](int command, library::DiscList& list) { cd.RunCommand(command, list, view_.get()); });
    PickSource(0);
    EXPECT_FALSE(anyEnabled()) << "the library list";
    PickSource(1);
    for (int command : kCdCommands) EXPECT_TRUE(commands.CanRun(command)) << command;

    auto* disc = dynamic_cast<library::DiscList*>(view_->CurrentList());
    ASSERT_NE(disc, nullptr);
    const int held = disc->GetRefCount();
    commands.Run(frame::kGetCdTrackNames);
    commands.Run(frame::kSubmitCdTrackNames);
    EXPECT_TRUE(tavu::test::WaitUntil([&] { return disc->GetRefCount() == held; })) << disc->GetRefCount();

    commands.Run(frame::kGetCdInfo);
    auto* info = dynamic_cast<CdInfoDialog*>(view_->findChild<QDialog*>());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->AlbumEdit()->text(), QStringLiteral("Album"));
    EXPECT_EQ(info->GenreBox()->count(), static_cast<int>(cd.Service().GenreList().size()));
    EXPECT_EQ(disc->GetRefCount(), held + 1);
    cd.CloseDialogs();
    EXPECT_EQ(disc->GetRefCount(), held);
}

TEST_F(RecordCase, EveryListReferenceTheViewTakesIsGivenBack) {
    AddTracks(4);
    engine_.GetSourceList()->Post(SourceList::kReloadRequest, 0, 0);
    library::TrackList* list = nullptr;
    ASSERT_EQ(engine_.GetSourceList()->GetList(0, &list), 0);
    const auto held = Ref<library::TrackList>::Adopt(list);
    const std::int32_t before = list->GetRefCount();

    {
        RecordCaseView view(TestSkin(), engine_, port_, nullptr);
        Pump();
        EXPECT_GT(list->GetRefCount(), before);
        // The user picks the list that is current already, then the sources reload; messages
        // still queued when the view goes give their references back too.
        emit view.SourceBox().activated(0);
        view.SourceTimerFired();
        engine_.GetSourceList()->Post(SourceList::kReloadRequest, 0, 0);
        engine_.GetLibrary()->Broadcast(kNoticeListSaved, PointerToWord(static_cast<RefObject*>(list)), 0);
        EXPECT_GT(port_.Pending(), 0u);
    }
    // The SourceList let go of it in the reload (as its list and as the current one); the view kept
    // nothing: ours is the last reference.
    EXPECT_EQ(before, 3);
    EXPECT_EQ(list->GetRefCount(), 1);
}

}  // namespace
}  // namespace tavu::gui::test
