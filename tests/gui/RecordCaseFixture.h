#pragma once
// A record case on a real Engine (no sound card) with its library file in a temporary folder:
// tracks are written straight into the file, the Engine's SourceList is reloaded, and the view's
// messages go through a port the tests pump by hand.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>

#include <memory>
#include <string>

#include "GuiTestApp.h"
#include "SkinViewTestSupport.h"
#include "controller/MessagePort.h"
#include "devices/DriverFamily.h"
#include "engine/Engine.h"
#include "gui/RecordCaseList.h"
#include "gui/RecordCaseView.h"
#include "gui/TrackTableModel.h"
#include "library/Library.h"
#include "library/LibraryConnection.h"
#include "library/SourceList.h"
#include "library/TrackList.h"
#include "library/TrackRecord.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

namespace tavu::gui::test {

inline const DriverFamilyRegistry& NoSoundOnly() {
    static const DriverFamilyRegistry families = [] {
        DriverFamilyRegistry registry;
        registry.Register(NoSoundFamily());
        return registry;
    }();
    return families;
}

// The Engine, except that presses and releases of the autopilot control are only noted, with the
// SourceList's picked track at that moment (the tracks of these tests have no audio files).
class TappedEngine : public Engine {
public:
    using Engine::Engine;
    struct Autopilot {
        Word kind;
        std::int64_t pickedKey;
    };
    void Post(Word kind, Word code, Word value) override {
        if ((kind == 1 || kind == 2) && code == kControlAutopilot) {
            autopilot.push_back({kind, GetSourceList() ? GetSourceList()->GetCurrentTrackKey() : -1});
            return;
        }
        Engine::Post(kind, code, value);
    }
    std::vector<Autopilot> autopilot;
};

class RecordCaseFixture : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureGuiApp();
        ASSERT_EQ(engine_.Open(nullptr, path_), 1);
        ASSERT_EQ(db_.Open(path_), 0);
    }
    void TearDown() override {
        view_.reset();
        engine_.Close();
    }

    void Sql(const std::string& sql) {
        ASSERT_EQ(library::Execute(db_.get(), sql.c_str()), SQLITE_OK) << sql << ": " << sqlite3_errmsg(db_.get());
    }
    // count tracks named "Song <i>" (i from 1), artist "Artist <i % 7>", play count i % 5,
    // BPM 100 + i % 40; one insert.
    void AddTracks(int count) {
        Sql("INSERT INTO libtracks (Name, Artist, Album, Path, Kind, SampleRate, Time, Status, Position, PlayCount, "
            "Bpm, DateAdded) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            std::to_string(count) +
            ") SELECT 'Song ' || i, 'Artist ' || (i % 7), 'Album ' || (i % 13), 'file:///music/' || i || '.mp3', "
            "'MPEG Audio File', 44100, 441000, 0, 0, i % 5, 100 + i % 40, 1600000000 + i FROM n;");
    }
    // An audio disc in a drive with these track names; its list follows the library's.
    void AddDisc(const std::vector<std::string>& names) {
        Sql("INSERT INTO adsplaylists VALUES (3, 'Album', 20, 0, '', 'Artist', 0, 'Composer', 'Genre', '', '', 1, "
            "'1', 'TOC', 1999)");
        int number = 0;
        for (const std::string& name : names) {
            ++number;
            Sql("INSERT INTO adstracks (Name, Path, TrackNumber, SampleRate, Time, Status, Position) VALUES ('" + name +
                "', 'file:///" + std::to_string(number) + ".cda', " + std::to_string(number) + ", 44100, 441000, 0, 0)");
            Sql("INSERT INTO adscontainer VALUES (NULL, 3, last_insert_rowid())");
        }
        Sql("INSERT INTO sources VALUES (NULL, '3', 3, '/media/cdrom')");
    }
    // The user picks source box entry index; the timer fires.
    void PickSource(int index) {
        view_->SourceBox().setCurrentIndex(index);
        emit view_->SourceBox().activated(index);
        EXPECT_TRUE(view_->SourceTimer().isActive());
        view_->SourceTimerFired();
        Pump();
    }
    // The Engine's lists read afresh, then the view made (its messages delivered).
    void OpenView(int width = 1024, int height = 420) {
        engine_.GetSourceList()->Post(SourceList::kReloadRequest, 0, 0);
        view_ = std::make_unique<RecordCaseView>(TestSkin(), engine_, port_, nullptr);
        view_->resize(width, height);
        view_->show();
        QApplication::setActiveWindow(view_.get());
        Pump();
    }
    void Pump() {
        while (port_.Pump() > 0) {
        }
    }
    RecordCaseList& List() { return view_->List(); }
    library::TrackList* Shown() { return List().List(); }
    void SelectRow(int row) {
        List().selectionModel()->select(List().model()->index(row, 0),
                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        Pump();
    }
    int SelectedRow() {
        const auto rows = List().selectionModel()->selectedRows();
        return rows.size() == 1 ? rows.front().row() : -1;
    }
    std::string CurrentTrackName() {
        RefObject* object = nullptr;
        if (engine_.GetSourceList()->GetCurrentTrack(&object) != 0) return "(none)";
        auto record = Ref<library::TrackRecord>::Adopt(static_cast<library::TrackRecord*>(object));
        return record->GetName();
    }
    std::string NameOfKey(std::int64_t key) {
        library::Statement statement;
        const std::string sql = "SELECT Name FROM libtracks WHERE Key = " + std::to_string(key);
        if (statement.Prepare(db_.get(), sql.c_str()) != SQLITE_OK || statement.Step() != SQLITE_ROW) return "(gone)";
        return reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
    }
    // The Library's notice that tracks were saved, as its worker sends it after a commit.
    void AnnounceSave() {
        engine_.GetLibrary()->Broadcast(kNoticeTracksSaved, 0, 0);
        Pump();
    }

    tavu::test::TempDir folder_;
    std::string path_ = folder_.File("TAVU Music Library.vlb");
    TappedEngine engine_{NoSoundOnly()};
    library::LibraryConnection db_;
    QueuedMessagePort port_;
    std::unique_ptr<RecordCaseView> view_;
};

}  // namespace tavu::gui::test
