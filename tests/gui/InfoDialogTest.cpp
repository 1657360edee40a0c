// The song information dialogs on a real library: Get Info for one and for several tracks, the
// multiple dialog's common values, apply boxes and validation, the BPM field and its list, and
// pictures of both dialogs.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QInputDevice>
#include <QKeyEvent>
#include <QTimer>
#include <functional>

#include "GuiTestApp.h"
#include "PreferencesGoldenImage.h"
#include "gui/EditNumber.h"
#include "gui/InfoDialog.h"
#include "gui/InfoDialogLaunch.h"
#include "gui/MultipleInfoDialog.h"
#include "library/Id3Genres.h"
#include "library/Library.h"
#include "library/LibraryConnection.h"
#include "library/LibraryRequests.h"
#include "library/SourceList.h"
#include "library/TrackList.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

namespace tavu::gui::test {
namespace {

using library::EditField;
using library::TrackFields;
using library::TrackRecord;

// Counts the Library's "tracks saved" notices.
struct SaveCounter : Listener {
    // Called on the Library's thread, so the counter is atomic and WaitForSaves can read it from
    // the test thread.
    void OnNotify(int, Word code, Word, Word) override {
        if (code == kNoticeTracksSaved) ++saved;
    }
    std::atomic<int> saved{0};
};

// Key events make Qt's primary keyboard device, a child of the application. The test program's
// application is a static object, destroyed at exit after Qt's own device registry, and the
// device's destructor would then touch the dead registry: the devices go once the tests are done.
class InputDeviceCleanup : public ::testing::Environment {
public:
    void TearDown() override {
        // Nothing to clean up if no application was made.
        if (!QCoreApplication::instance()) return;
        for (const QInputDevice* device : QInputDevice::devices())
            if (device->parent() == QCoreApplication::instance()) delete device;
    }
};
// Registered during static start-up; gtest owns the environment and runs its TearDown after all
// tests.
const auto* const kInputDeviceCleanup = ::testing::AddGlobalTestEnvironment(new InputDeviceCleanup);

// Types text into a widget as key presses.
void Type(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        // A KeyPress with key code 0 and the character as its text, so the widget's character
        // filter sees it as typed.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
    }
}

void PressBackspace(QWidget* widget) {
    // Backspace carries its key code, since editing keys act on the key rather than on the text.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
    QApplication::sendEvent(widget, &press);
}

class InfoDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureGuiApp();
        // Library, connection and source list all open the same file; a failed ASSERT here skips
        // the test body, so it never uses a null pointer.
        ASSERT_EQ(CreateLibrary(5, &library_), 0);
        ASSERT_EQ(library_->Open(path_), 0) << library_->GetOpenError();
        library_->AddListener(&saves_);
        std::string error;
        ASSERT_EQ(connection_.Open(path_, &error), 0) << error;
        ASSERT_EQ(CreateSourceList(4, &sources_), 0);
        ASSERT_EQ(sources_->Open(library_), 0);
    }
    void TearDown() override {
        // The cached list is dropped before its source list closes, and the listener is removed
        // before the Library closes.
        list_ = {};
        sources_->Close();
        sources_->Release();
        library_->RemoveListener(&saves_);
        library_->Close();
        library_->Release();
    }

    std::int64_t AddTrack(const std::string& name, const std::function<void(TrackFields&)>& edit) {
        // Every track gets the same format, length, size and dates: time 44100 * 200 at 44100 Hz
        // is 200 seconds. edit then sets only what a test needs.
        auto record = Ref<TrackRecord>::Adopt(new library::MpegTrackRecord);
        record->SetName(name);
        record->EditFields([&](TrackFields& f) {
            f.url = "file:///music/" + name + ".mp3";
            f.kind = "MPEG Audio File";
            f.sampleRate = 44100;
            f.time = 44100 * 200;
            f.bitRate = 320000;
            f.size = 8000000;
            f.channels = 2;
            f.dateAdded = f.dateModified = 1600000000;  // fixed, for the pictures
            edit(f);
        });
        // Inserted straight through the test's connection; the key it gets is what the tests pass
        // to GetInfo and Stored.
        EXPECT_EQ(record->Insert(connection_.get()), 0);
        return record->GetKey();
    }
    library::TrackList& List() {
        // Loaded on first use and then cached, so every track must be added before the first call.
        if (!list_) {
            EXPECT_EQ(sources_->Reload(), 0);
            library::TrackList* list = nullptr;
            EXPECT_EQ(sources_->GetList(0, &list), 0);
            list_ = Ref<library::TrackList>::Adopt(list);
        }
        return *list_;
    }
    Ref<TrackRecord> Stored(std::int64_t key) {
        TrackRecord* record = nullptr;
        // Reads the row back by key from libtracks, so the checks see what was written to the
        // file, not the dialog's in-memory record.
        EXPECT_EQ(library::TrackRecordByKey(connection_.get(), "libtracks", key, nullptr, &record), 0);
        return Ref<TrackRecord>::Adopt(record);
    }
    std::vector<Ref<TrackRecord>> Records(const std::vector<std::int64_t>& keys) {
        std::vector<Ref<TrackRecord>> records;
        EXPECT_EQ(List().TrackRecordsWithoutBlobs(keys, &records), 0);
        return records;
    }
    // Runs GetInfo with `act` applied to the dialog it opens (then left to `act` to close).
    template <typename Dialog>
    GetInfoResult RunGetInfo(const std::vector<std::int64_t>& keys, std::function<void(Dialog&)> act,
                             GenreNames genres = nullptr) {
        // GetInfo runs the dialog modally and returns only when it closes, so the action is queued
        // on a zero timer; it runs inside the dialog's event loop and finds the dialog as the
        // active modal widget.
        QTimer::singleShot(0, [act] {
            auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            act(*dialog);
        });
        // This callback answers true, so a request for several tracks goes ahead; false gives
        // kNothing, as the several-tracks test shows.
        return GetInfo(List(), keys, nullptr, [](QWidget*) { return true; }, genres);
    }
    bool WaitForSaves(int count) {
        // Saves can finish on the Library's thread after GetInfo returns, so the test polls the
        // counter.
        return tavu::test::WaitUntil([&] { return saves_.saved.load() >= count; });
    }

    tavu::test::TempDir folder_;
    std::string path_ = folder_.File("TAVU Music Library.vlb");
    Library* library_ = nullptr;
    SourceList* sources_ = nullptr;
    library::LibraryConnection connection_;
    Ref<library::TrackList> list_;
    SaveCounter saves_;
};

TEST_F(InfoDialogTest, GetInfoOnOneTrackSavesOnlyTheTypedFieldOnOkAndNothingOnCancel) {
    const auto key = AddTrack("Song", [](TrackFields& f) {
        f.artist = "Artist";
        f.bpm = 127.456;  // shown as 127.46
    });
    // Typing and then cancelling gives kCancelled; the album checked below shows that nothing was
    // written.
    auto cancel = RunGetInfo<InfoDialog>({key}, [](InfoDialog& d) {
        d.Edit(EditField::kAlbum)->setText("Never");
        d.reject();
    });
    EXPECT_EQ(cancel, GetInfoResult::kCancelled);

    auto ok = RunGetInfo<InfoDialog>({key}, [](InfoDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Song");
        EXPECT_EQ(d.Tabs()->tabText(0), "Summary");
        EXPECT_EQ(d.Tabs()->tabText(1), "Info");
        EXPECT_EQ(d.BpmBox()->currentText(), "127.46");
        d.Edit(EditField::kAlbum)->setText("Typed");
        d.accept();
    });
    EXPECT_EQ(ok, GetInfoResult::kSaved);
    // Saved is reported first; the test then waits for the Library's notice before reading the
    // row.
    ASSERT_TRUE(WaitForSaves(1));
    const auto stored = Stored(key);
    EXPECT_EQ(stored->GetAlbum(), "Typed");
    EXPECT_EQ(stored->GetArtist(), "Artist");
    EXPECT_DOUBLE_EQ(stored->GetBpm(), 127.456) << "the shown, rounded tempo is not written back";
}

TEST_F(InfoDialogTest, GetInfoOnSeveralTracksAppliesTheCheckedFieldsToEveryTrackThroughOneSave) {
    const auto a = AddTrack("A", [](TrackFields& f) { f.artist = "Same"; f.album = "First"; f.bpm = 127.456; });
    const auto b = AddTrack("B", [](TrackFields& f) { f.artist = "Same"; f.album = "Second"; f.bpm = 127.456; });
    const auto other = AddTrack("C", [](TrackFields& f) { f.album = "Untouched"; });
    // Cancelling first shows that a typed grouping is not written without OK.
    auto cancelled = RunGetInfo<MultipleInfoDialog>({b, a}, [](MultipleInfoDialog& d) {
        d.Edit(EditField::kGrouping)->setText("Never");
        d.reject();
    });
    EXPECT_EQ(cancelled, GetInfoResult::kCancelled);
    auto result = RunGetInfo<MultipleInfoDialog>({b, a}, [](MultipleInfoDialog& d) {
        // Only the grouping is typed; the albums differ, their box stays clear, and each track
        // keeps its own.
        d.Edit(EditField::kGrouping)->setText("Set");
        d.accept();
    });
    EXPECT_EQ(result, GetInfoResult::kSaved);
    ASSERT_TRUE(WaitForSaves(1));
    for (auto key : {a, b}) {
        const auto stored = Stored(key);
        EXPECT_EQ(stored->GetGrouping(), "Set");
        EXPECT_EQ(stored->GetArtist(), "Same");
        EXPECT_DOUBLE_EQ(stored->GetBpm(), 127.456) << "the checked common BPM is not rounded over the stored one";
    }
    EXPECT_EQ(Stored(a)->GetAlbum(), "First");
    EXPECT_EQ(Stored(b)->GetAlbum(), "Second");
    EXPECT_EQ(Stored(other)->GetGrouping(), "") << "an unselected track is not edited";
    // An empty key list opens nothing.
    EXPECT_EQ(GetInfo(List(), {}, nullptr), GetInfoResult::kNothing);
    // Declining the confirmation also gives kNothing and opens no dialog.
    EXPECT_EQ(GetInfo(List(), {a, b}, nullptr, [](QWidget*) { return false; }), GetInfoResult::kNothing);
}

// The genre boxes offer the names they are given (the CDDB service's list in the program) or the
// library's own, and show the track's genre either way.
TEST_F(InfoDialogTest, GenreBoxesOfferTheGivenNamesOrTheLibrarysOwn) {
    const auto a = AddTrack("One", [](TrackFields& f) { f.genre = "Tape Loop"; });
    const auto b = AddTrack("Two", [](TrackFields& f) { f.genre = "Tape Loop"; });
    const std::vector<std::string> names{"Ambient", "Tape Loop"};
    const auto seen = [](QComboBox* box) {
        QStringList items;
        for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
        return std::make_pair(items, box->currentText());
    };
    // Runs once with a two-name list and once with null, which falls back to the library's
    // kId3GenreCount names.
    for (GenreNames genres : {static_cast<GenreNames>(&names), static_cast<GenreNames>(nullptr)}) {
        const int expected = genres ? 2 : library::kId3GenreCount;
        std::vector<std::pair<QStringList, QString>> shown;
        RunGetInfo<InfoDialog>({a}, [&](InfoDialog& d) { shown.push_back(seen(d.GenreBox())); d.reject(); }, genres);
        RunGetInfo<MultipleInfoDialog>({a, b}, [&](MultipleInfoDialog& d) { shown.push_back(seen(d.GenreBox())); d.reject(); },
                                       genres);
        ASSERT_EQ(shown.size(), 2u);
        for (const auto& [items, current] : shown) {
            EXPECT_EQ(items.size(), expected);
            EXPECT_EQ(current, QStringLiteral("Tape Loop"));
        }
        if (genres) {
            // The given names are offered in the order given.
            EXPECT_EQ(shown[0].first, (QStringList{"Ambient", "Tape Loop"}));
        }
    }
}

TEST_F(InfoDialogTest, MultipleDialogCasesOfCommonValuesTypingAndRefusals) {
    const auto a = AddTrack("A", [](TrackFields& f) { f.artist = "Same"; f.album = "First"; f.year = 1999; });
    const auto b = AddTrack("B", [](TrackFields& f) { f.artist = "Same"; f.album = "Second"; f.year = 1999; f.compilation = 1; });
    struct Case {
        const char* what;
        std::function<void(MultipleInfoDialog&)> type;
        std::string error;  // expected refusal, "" for OK
        std::function<void(TrackRecord&, TrackRecord&)> check;
        // error is the expected refusal, empty for OK; focus is the field that must hold the focus
        // after a refusal.
        EditField focus = EditField::kArtist;
    };
    const Case cases[] = {
        {"OK without typing", [](MultipleInfoDialog&) {}, "",
         [](TrackRecord& x, TrackRecord& y) {
             EXPECT_EQ(x.GetArtist(), "Same");
             EXPECT_EQ(x.GetAlbum(), "First");
             EXPECT_EQ(y.GetAlbum(), "Second");
             EXPECT_EQ(y.GetCompilation(), 1);
         }},
        {"a typed album", [](MultipleInfoDialog& d) { d.Edit(EditField::kAlbum)->setText("Both"); }, "",
         [](TrackRecord& x, TrackRecord& y) {
             EXPECT_EQ(x.GetAlbum(), "Both");
             EXPECT_EQ(y.GetAlbum(), "Both");
             EXPECT_EQ(y.GetArtist(), "Same");
         }},
        {"BPM 127.5", [](MultipleInfoDialog& d) { Type(d.BpmEdit(), "127.5"); }, "",
         [](TrackRecord& x, TrackRecord& y) {
             // Typed keys pass the character filter and both tracks get 127.5 unchanged.
             EXPECT_DOUBLE_EQ(x.GetBpm(), 127.5);
             EXPECT_DOUBLE_EQ(y.GetBpm(), 127.5);
         }},
        {"compilation chosen", [](MultipleInfoDialog& d) { d.CompilationBox()->setCurrentIndex(1); }, "",
         [](TrackRecord& x, TrackRecord&) { EXPECT_EQ(x.GetCompilation(), 1); }},
        {"a genre not in the list", [](MultipleInfoDialog& d) { d.GenreBox()->setEditText("Own Genre"); }, "",
         [](TrackRecord& x, TrackRecord& y) {
             EXPECT_EQ(x.GetGenre(), "Own Genre");
             EXPECT_EQ(y.GetGenre(), "Own Genre");
         }},
        {"an album emptied on purpose", [](MultipleInfoDialog& d) { d.ApplyBox(EditField::kAlbum)->setChecked(true); }, "",
         [](TrackRecord& x, TrackRecord& y) {
             // Checking the album's box with the field empty writes an empty album to both tracks.
             EXPECT_EQ(x.GetAlbum(), "");
             EXPECT_EQ(y.GetAlbum(), "");
         }},
        {"a pasted BPM 1.2.3", [](MultipleInfoDialog& d) { d.BpmEdit()->setText("1.2.3"); },
         "Please enter a number between 0 and 999.99.", {}, EditField::kBpm},
        {"a 1000-character comment", [](MultipleInfoDialog& d) { d.CommentEdit()->setPlainText(QString(1000, 'c')); },
         "Please enter no more than 127 characters.", {}, EditField::kComment},
        {"a year with a letter", [](MultipleInfoDialog& d) { d.Edit(EditField::kYear)->setText("19x9"); },
         "Please enter a number between 0 and 9999.", {}, EditField::kYear},
    };
    // A new dialog on newly read records for each case, so no case sees another case's edits.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto records = Records({a, b});
        MultipleInfoDialog dialog(records);
        QString refusal;
        // reportError is replaced, so a refusal is recorded instead of shown as a box.
        dialog.reportError = [&](QWidget*, const QString& message) { refusal = message; };
        dialog.show();
        // Opening state: a common one-line value checks its box, a differing one stays clear.
        EXPECT_EQ(dialog.Edit(EditField::kArtist)->text(), "Same");
        EXPECT_TRUE(dialog.ApplyBox(EditField::kArtist)->isChecked());
        EXPECT_EQ(dialog.Edit(EditField::kAlbum)->text(), "");
        EXPECT_FALSE(dialog.ApplyBox(EditField::kAlbum)->isChecked());
        // Year 1999 is common to both, so its box is checked like the artist's.
        EXPECT_TRUE(dialog.ApplyBox(EditField::kYear)->isChecked());
        EXPECT_FALSE(dialog.ApplyBox(EditField::kCompilation)->isChecked());
        // The compilation values differ (0 and 1), so its box is clear and no choice is shown
        // (-1).
        EXPECT_EQ(dialog.CompilationBox()->currentIndex(), -1);
        EXPECT_FALSE(dialog.ApplyBox(EditField::kGenre)->isChecked());
        EXPECT_FALSE(dialog.ApplyBox(EditField::kComment)->isChecked());

        c.type(dialog);
        dialog.accept();
        EXPECT_EQ(refusal.toStdString(), c.error);
        if (c.error.empty()) {
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            // The checks read the in-memory records the dialog was built from.
            c.check(*records[0], *records[1]);
        } else {
            EXPECT_NE(dialog.result(), QDialog::Accepted) << "stays open";
            EXPECT_TRUE(dialog.isVisible());
            // A refused OK applies nothing at all.
            EXPECT_TRUE(dialog.AppliedEdits().empty());
            EXPECT_EQ(records[0]->GetAlbum(), "First") << "nothing applied";
            QWidget* focus = c.focus == EditField::kComment ? static_cast<QWidget*>(dialog.CommentEdit())
                                                            : dialog.Edit(c.focus);
            EXPECT_EQ(dialog.focusWidget(), focus) << "the refused field gets the focus";
        }
    }
}

TEST_F(InfoDialogTest, TheBpmFieldsTakeDigitsAndADotAndBeepAtAnythingElse) {
    const auto key = AddTrack("Tempo", [](TrackFields& f) { f.bpm = 120; });
    InfoDialog info(*Records({key}).front());
    MultipleInfoDialog multiple(Records({key}));
    for (EditNumber* edit : {info.BpmEdit(), multiple.BpmEdit()}) {
        // characterRefused is emitted once for each refused character.
        QSignalSpy beeps(edit, &EditNumber::characterRefused);
        edit->clear();
        Type(edit, "12a7.5x");
        EXPECT_EQ(edit->text(), "127.5");
        // In "12a7.5x" the a and the x are refused: two beeps, leaving "127.5".
        EXPECT_EQ(beeps.count(), 2);
        PressBackspace(edit);
        // Backspace removes the last character, "5", and does not beep.
        EXPECT_EQ(edit->text(), "127.");
        EXPECT_EQ(beeps.count(), 2) << "control keys pass";
    }

    // The list of tempo alternatives for 120, ascending.
    QStringList offered;
    for (int i = 0; i < info.BpmBox()->count(); ++i) offered << info.BpmBox()->itemText(i);
    // 21 alternatives for 120; only some are checked here, and only for ascending order.
    EXPECT_EQ(offered.size(), 21);
    const QStringList expected = {"60.00", "68.57", "75.00", "90.23", "120.00", "159.60", "192.00", "210.00"};
    qsizetype from = 0;
    for (const QString& value : expected) {
        // indexOf returns -1 when a value is missing or only found before the previous one, and
        // that fails EXPECT_GE.
        const qsizetype at = offered.indexOf(value, from);
        EXPECT_GE(at, from) << value.toStdString() << " in order";
        from = at;
    }
}

TEST_F(InfoDialogTest, InfoPageTypedValuesAndRefusals) {
    const auto key = AddTrack("Edit me", [](TrackFields& f) { f.artist = "Old"; });
    auto record = Records({key}).front();
    InfoDialog dialog(*record);
    QString refusal;
    dialog.reportError = [&](QWidget*, const QString& message) { refusal = message; };
    dialog.show();
    // 128 characters, one over the limit of 127.
    dialog.Edit(EditField::kArtist)->setText(QString(128, 'a'));
    dialog.BpmBox()->setEditText("127.5");
    dialog.accept();
    EXPECT_EQ(refusal, "Please enter no more than 127 characters.");
    EXPECT_EQ(record->GetArtist(), "Old") << "nothing written while a field is refused";
    // Tab 1 is the Info page that holds the refused field, so the dialog turns to it.
    EXPECT_EQ(dialog.Tabs()->currentIndex(), 1);
    EXPECT_EQ(dialog.focusWidget(), dialog.Edit(EditField::kArtist));

    refusal.clear();
    // Non-ASCII text is kept as typed.
    dialog.Edit(EditField::kArtist)->setText(QString::fromUtf8("Ünïcödé"));
    dialog.Edit(EditField::kTrackNumber)->setText("7");
    dialog.CompilationBox()->setChecked(true);
    dialog.accept();
    EXPECT_TRUE(refusal.isEmpty());
    EXPECT_EQ(record->GetArtist(), "Ünïcödé");
    // The BPM entered before the refused OK is applied on the second OK.
    EXPECT_DOUBLE_EQ(record->GetBpm(), 127.5);
    EXPECT_EQ(record->GetTrackNumber(), 7);
    EXPECT_EQ(record->GetCompilation(), 1);
}

TEST_F(InfoDialogTest, PicturesOfBothDialogs) {
    const auto a = AddTrack("Night Drive", [](TrackFields& f) {
        f.artist = "The Examples";
        f.album = "Test Pressing";
        f.genre = "Electronic";
        f.bpm = 124;
        f.year = 2004;
        f.trackNumber = 3;
        f.trackTotal = 11;
        f.format = "MPEG-1 Layer 3";
        f.id3Tag = "ID3v2.3";
        f.encoder = "LAME";
    });
    const auto b = AddTrack("Morning", [](TrackFields& f) { f.artist = "The Examples"; f.album = "Other"; f.year = 2004; });
    InfoDialog info(*Records({a}).front());
    // A fixed size, together with the fixed dates, keeps the picture comparable with the stored
    // golden image.
    info.resize(520, 460);
    info.Tabs()->setCurrentIndex(0);
    ExpectWidgetMatchesGolden(info, "info_summary");
    info.Tabs()->setCurrentIndex(1);
    ExpectWidgetMatchesGolden(info, "info_info");
    MultipleInfoDialog multiple(Records({a, b}));
    multiple.resize(520, 400);
    ExpectWidgetMatchesGolden(multiple, "info_multiple");
}

}  // namespace
}  // namespace tavu::gui::test
