// The program's start-up and exit with the real Engine, Library and controller logic (offscreen):
// a missing or unusable library folder and a missing unit end the start with their own messages,
// every failure after the Engine exists still runs the exit steps, and a disc image of the
// settings is catalogued and answers the CD commands.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>

#include <filesystem>
#include <fstream>

#include "FrameFixture.h"
#include "controller/ControllerLogic.h"
#include "controller/VirtualUnit.h"
#include "engine/Engine.h"
#include "gui/CdInfoDialog.h"
#include "gui/FrameApplication.h"
#include "gui/FrameMessages.h"
#include "gui/MainFrame.h"
#include "gui/MixerView.h"
#include "gui/PlayerView.h"
#include "gui/PreferencesDialog.h"
#include "gui/RecordCaseView.h"
#include "gui/VirtualUnitWindow.h"
#include "library/DiscList.h"
#include "platform/MemoryProfile.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

namespace tavu::gui {
namespace {

// Text that a library failure must not contain: each library-failure run checks that its one fatal
// message names the folder and leaves this cause out, so the library failures are kept apart from
// the missing-unit end.
const QString kWrongCause = QStringLiteral("ZUB not connected");

class FrameStartTest : public ::testing::Test {
protected:
    // Each test makes sure the shared QApplication exists before any frame or widget is built; it
    // is offscreen unless a platform was already chosen.
    FrameStartTest() { test::EnsureGuiApp(); }

    // Settings go to the in-memory profile and every box goes to the answering dialogs, so no real
    // window blocks a test. Device events and screen-saver inhibition are off. virtualUnit true
    // lets the start succeed without hardware, and false takes the missing-unit path.
    FrameOptions Options(const std::string& musicFolder, bool virtualUnit) {
        FrameOptions options;
        options.virtualUnit = virtualUnit;
        options.musicFolder = musicFolder;
        options.profile = &profile;
        options.dialogs = &dialogs;
        options.deviceEvents = false;
        options.inhibitScreenSaver = false;
        return options;
    }

    ::tavu::test::TempDir temp;
    MemoryProfile profile;
    test::AnsweringDialogs dialogs;
};

TEST_F(FrameStartTest, MissingMusicFolderIsMadeAndTheVirtualUnitRuns) {
    const std::string music = temp.File("home/Music");
    FrameApplication application(Options(music, true));
    // The start reports failures only through the dialogs, so the first fatal text is printed to
    // explain a failed start.
    ASSERT_TRUE(application.Start()) << (dialogs.fatal.isEmpty() ? "" : dialogs.fatal[0].toStdString());
    // The start made the missing home/Music folder, with its missing parent, and created the
    // library file inside it.
    EXPECT_TRUE(std::filesystem::exists(music + "/TAVU Music Library.vlb"));
    EXPECT_TRUE(application.Frame()->FrameEnabled());
    EXPECT_TRUE(application.Frame()->isVisible());
    ASSERT_NE(application.UnitWindow(), nullptr);
    EXPECT_TRUE(application.Logic()->DeviceOpen());

    // Exit saves the window placement and closes the Engine, which writes its audio settings into
    // the same profile.
    application.Exit();
    EXPECT_TRUE(profile.Has("Window", "height"));
    EXPECT_TRUE(profile.Has("Audio", "SampleRate")) << "the Engine closed and saved its settings";
}

TEST_F(FrameStartTest, TheProgramShowsItsViewsAndOpensOnePreferencesSheet) {
    FrameApplication application(Options(temp.File("Music"), true));
    ASSERT_TRUE(application.Start());
    MainFrame& frame = *application.Frame();
    EXPECT_EQ(frame.findChildren<PlayerView*>().size(), 2);
    EXPECT_EQ(frame.findChildren<MixerView*>().size(), 1);
    EXPECT_EQ(frame.findChildren<RecordCaseView*>().size(), 1);
    // Four refreshed views, matching the two players, the mixer and the record case counted above;
    // one tick then runs over all of them.
    EXPECT_EQ(frame.Views().refresh.size(), 4u) << "each view is refreshed by the frame's timer";
    frame.Tick();

    frame.UpdateCommandStates();
    ASSERT_TRUE(frame.Action(frame::kPreferences)->isEnabled());
    // Triggered twice, so the second command must bring back the open sheet rather than add a
    // second child.
    frame.Action(frame::kPreferences)->trigger();
    frame.Action(frame::kPreferences)->trigger();
    const auto sheets = frame.findChildren<PreferencesDialog*>();
    ASSERT_EQ(sheets.size(), 1) << "a second command shows the same sheet";
    EXPECT_TRUE(sheets[0]->isVisible());
    // Shutdown removes the views before Exit closes the Engine, so no view outlives it.
    frame.Shutdown();
    EXPECT_TRUE(frame.findChildren<RecordCaseView*>().isEmpty()) << "the views go while the Engine is open";
    application.Exit();
}

// The CD functions join before the Library opens, so its first disc refresh catalogues the disc
// image of the settings; with the disc on show its commands run, the lookup (server lookups off)
// ends in the unreachable-server box, and a CD Info dialog still open at exit goes with the rest.
TEST_F(FrameStartTest, ADiscImageIsCataloguedAtStartAndItsCommandsRun) {
    // A raw image of 100 sectors of 2352 bytes, all zero (235200 bytes), with a one-track cue
    // sheet that the CD settings point at.
    std::ofstream(temp.File("d.bin"), std::ios::binary) << std::string(100 * 2352, '\0');
    std::ofstream(temp.File("d.cue")) << "FILE \"d.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
    profile.WriteString("CD", "Images", temp.File("d.cue"));
    // Server lookups are off, so the track-name request ends in the unreachable-server box instead
    // of a network wait.
    profile.WriteInt("CDDB", "Lookups", 0);
    FrameApplication application(Options(temp.File("Music"), true));
    ASSERT_TRUE(application.Start());
    MainFrame& frame = *application.Frame();
    auto* view = qobject_cast<RecordCaseView*>(frame.Views().recordCase);
    ASSERT_NE(view, nullptr);
    // WaitUntil only polls, so each poll pumps Qt events to deliver the queued Library notices to
    // the view.
    const auto deliverUntil = [](const auto& done) {
        return ::tavu::test::WaitUntil([&] {
            QCoreApplication::processEvents();
            return done();
        });
    };
    // The disc joins the source list only after the Library's first disc refresh, so the test
    // waits for it rather than checking at once.
    ASSERT_TRUE(deliverUntil([&] { return view->SourceEntryCount() == 2; })) << "the library and the disc";

    frame.UpdateCommandStates();
    EXPECT_FALSE(frame.Action(frame::kGetCdTrackNames)->isEnabled()) << "the library list is on show";
    // Selecting entry 1 and firing the source timer by hand switches the view to the disc list
    // without waiting for the real timer.
    view->SourceBox().setCurrentIndex(1);
    emit view->SourceBox().activated(1);
    view->SourceTimerFired();
    ASSERT_TRUE(deliverUntil([&] { return dynamic_cast<library::DiscList*>(view->CurrentList()) != nullptr; }));
    frame.UpdateCommandStates();
    for (int command : {frame::kGetCdInfo, frame::kGetCdTrackNames, frame::kSubmitCdTrackNames})
        EXPECT_TRUE(frame.Action(command)->isEnabled()) << command;

    // The failure arrives on a later event, so the test waits for the message before checking its
    // text.
    frame.Action(frame::kGetCdTrackNames)->trigger();
    ASSERT_TRUE(deliverUntil([&] { return !dialogs.messages.isEmpty(); }));
    EXPECT_TRUE(dialogs.messages[0].startsWith(QStringLiteral("Unable to connect to the CDDB server.")));

    frame.Action(frame::kGetCdInfo)->trigger();
    // findChildren returns every QDialog child of the frame, so only those of the CD Info type are
    // counted.
    std::vector<CdInfoDialog*> infos;
    for (QDialog* dialog : frame.findChildren<QDialog*>())
        if (auto* info = dynamic_cast<CdInfoDialog*>(dialog)) infos.push_back(info);
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_TRUE(infos[0]->isVisible());
    // Exit runs with the info dialog still open; this checks that the dialog is torn down together
    // with the frame.
    application.Exit();
}

TEST_F(FrameStartTest, LibraryThatCannotBeMadeOrOpenedEndsTheStartNamingIt) {
    // A file where the folder should be, and a folder where the library file should be.
    std::ofstream(temp.File("blocker")) << "not a folder";
    // Its parent path is a plain file, so the music folder cannot be made.
    const std::string unmakable = temp.File("blocker/Music");
    const std::string occupied = temp.File("occupied");
    // A directory carries the library file's name, so the folder exists but the library cannot be
    // opened there.
    std::filesystem::create_directories(occupied + "/TAVU Music Library.vlb");
    for (const std::string& music : {unmakable, occupied}) {
        SCOPED_TRACE(music);
        // The dialogs keep their messages between runs; clearing them lets each folder be checked
        // for exactly one fatal message.
        dialogs.fatal.clear();
        FrameApplication application(Options(music, true));
        EXPECT_FALSE(application.Start());
        // A failed start leaves exit code 1.
        EXPECT_EQ(application.ExitCode(), 1);
        ASSERT_EQ(dialogs.fatal.size(), 1);
        EXPECT_TRUE(dialogs.fatal[0].contains(QString::fromStdString(music))) << dialogs.fatal[0].toStdString();
        EXPECT_FALSE(dialogs.fatal[0].contains(kWrongCause));
        EXPECT_EQ(application.Frame(), nullptr) << "the exit steps ran";
        EXPECT_EQ(application.GetEngine(), nullptr);
    }
}

TEST_F(FrameStartTest, MissingUnitEndsTheStartAfterClosingTheEngine) {
    // virtualUnit is false and no hardware is attached: the Engine opens first, then the missing
    // unit ends the start.
    FrameApplication application(Options(temp.File("Music"), false));
    EXPECT_FALSE(application.Start());
    ASSERT_EQ(dialogs.fatal.size(), 1);
    EXPECT_EQ(dialogs.fatal[0], QStringLiteral("The TAVU ZUB Hardware cannot be found.\nPlease connect the ZUB to "
                                               "your computer\nand relaunch this application."));
    // Saved audio settings show that the Engine was closed through its exit steps before the start
    // gave up.
    EXPECT_TRUE(profile.Has("Audio", "SampleRate")) << "the Engine closed and saved its settings";
    EXPECT_EQ(application.GetEngine(), nullptr);
}

}  // namespace
}  // namespace tavu::gui
