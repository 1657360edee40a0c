// The main frame: size rules, placement, command enabling, the exit question, library jobs and
// their progress dialog, and the references the frame's messages carry.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QPushButton>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "FrameFixture.h"
#include "gui/FrameMessages.h"
#include "gui/ProgressDialog.h"
#include "library/TrackRecord.h"

namespace tavu::gui {
namespace {

using namespace frame;
using test::FrameFixture;

// A track record as the decks and the Engine hand them out; the test holds the first reference.
Ref<library::TrackRecord> Track(const char* name) {
    // Adopt takes over the record's first reference, so the returned Ref is the only holder; the
    // tests expect a count of 1 whenever every other holder has let go.
    auto* record = new library::WaveTrackRecord();
    record->SetName(name);
    return Ref<library::TrackRecord>::Adopt(record);
}

// Uses the shared fixture as it is: engine, decks, library, port, profile and dialogs, with a
// frame already built.
class FrameTest : public FrameFixture {};

TEST_F(FrameTest, WidthIsFixedHeightStaysWithinLimitsAndTheRecordCaseFollows) {
    frame->show();
    QCoreApplication::processEvents();
    const struct {
        int width, height, expectedHeight;
    } cases[] = {{1024, 300, kFrameMinHeight}, {1500, 2000, kFrameMaxHeight}, {600, 800, 800}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        frame->resize(c.width, c.height);
        QCoreApplication::processEvents();
        EXPECT_EQ(frame->width(), kFrameClientWidth);
        EXPECT_EQ(frame->centralWidget()->width(), kFrameClientWidth);
        EXPECT_EQ(frame->height(), c.expectedHeight);
        // The record case fills the client area below the view strip: for client height h it
        // starts at y = kViewStripHeight and is h - kViewStripHeight tall.
        EXPECT_EQ(frame->Views().recordCase->geometry(),
                  QRect(0, kViewStripHeight, kFrameClientWidth, frame->ClientHeight() - kViewStripHeight));
    }
    // The player and mixer rectangles are fixed, whatever height the last case left.
    EXPECT_EQ(frame->Views().playerA->geometry(), kPlayerARect);
    EXPECT_EQ(frame->Views().mixer->geometry(), kMixerRect);
    EXPECT_EQ(frame->Views().playerB->geometry(), kPlayerBRect);
}

TEST_F(FrameTest, PlacementIsRestoredFromTheProfileAndSavedAtShutdown) {
    const QRect screen(0, 0, 1920, 1080);
    profile.WriteInt("Window", "x", 120);
    profile.WriteInt("Window", "y", 80);
    profile.WriteInt("Window", "height", 600);
    // One 1920x1080 screen is given; the stored x 120 and y 80 lie on it, so the frame is placed
    // exactly there.
    frame->Place({screen}, screen);
    frame->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->pos(), QPoint(120, 80));
    // The stored height is the client height, so the menu bar is added on top of it.
    EXPECT_EQ(frame->ClientHeight(), 600);

    // Shutdown writes the placement back, and the same three values come out, so the round trip
    // loses nothing.
    frame->Shutdown();
    EXPECT_EQ(profile.GetInt("Window", "x", -1), 120);
    EXPECT_EQ(profile.GetInt("Window", "y", -1), 80);
    EXPECT_EQ(profile.GetInt("Window", "height", -1), 600);
}

TEST_F(FrameTest, DamagedOrOffScreenPlacementOpensCentredWithinTheLimits) {
    const QRect screen(0, 0, 1920, 1080);
    // x 5000 is off the 1920-wide screen and the height of 99999 is far over the limit, so neither
    // stored value can be used.
    profile.WriteInt("Window", "x", 5000);
    profile.WriteInt("Window", "y", 80);
    profile.WriteInt("Window", "height", 99999);
    frame->Place({screen}, screen);
    frame->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->height(), kFrameMaxHeight);
    // The frame height is cut to kFrameMaxHeight and the client gets that minus the menu height.
    EXPECT_EQ(frame->ClientHeight(), kFrameMaxHeight - frame->MenuHeight());
    // With x refused, the frame is centred: x = (1920 - kFrameClientWidth) / 2.
    EXPECT_EQ(frame->pos().x(), (1920 - kFrameClientWidth) / 2);
}

TEST_F(FrameTest, CommandsAreEnabledByState) {
    // Record-case commands that allow every command and record the ones run; they never own the
    // focus.
    struct CaseCommands final : FrameCaseCommands {
        bool CanRun(int) const override { return true; }
        void Run(int command) override { runs.push_back(command); }
        bool OwnsFocus(const QWidget*) const override { return false; }
        std::vector<int> runs;
    } caseCommands;
    // Enabling is worked out by UpdateCommandStates, so each check refreshes the states before it
    // reads one action.
    auto enabled = [&](int command) {
        frame->UpdateCommandStates();
        return frame->Action(command)->isEnabled();
    };
    EXPECT_TRUE(enabled(kAddFile));
    EXPECT_FALSE(enabled(kNextSong));
    EXPECT_FALSE(enabled(kGetInfo)) << "no record case yet";
    EXPECT_FALSE(enabled(kPreferences)) << "no preferences yet";

    frame->SetCaseCommands(&caseCommands);
    EXPECT_TRUE(enabled(kGetInfo));
    EXPECT_FALSE(enabled(kShowPlayerA)) << "nothing on player A";

    const Ref<library::TrackRecord> onA = Track("On A");
    const Ref<library::TrackRecord> next = Track("Next");
    // Each broadcast carries a track pointer as a word; once pumped, player A and the next song
    // count as loaded, while player B stays empty.
    deckA.Broadcast(1003, PointerToWord(onA.get()), 0);
    engine.Broadcast(1018, PointerToWord(next.get()), 0);
    Pump();
    EXPECT_TRUE(enabled(kShowPlayerA));
    EXPECT_FALSE(enabled(kShowPlayerB));
    EXPECT_TRUE(enabled(kShowNext));
    EXPECT_TRUE(enabled(kNextSong));
    frame->Action(kNextSong)->trigger();
    // Next Song posts two engine requests, checked here in order.
    EXPECT_EQ(engine.posts, (std::vector<test::Posted>{{1, 103, 127}, {2, 103, 0}}));

    // The scan command's text and request follow the scan notices.
    EXPECT_EQ(frame->Action(kTrackScan)->text(), QStringLiteral("Start Track Scan"));
    // A progress notice marks a scan as running and turns the command into Pause; the finish
    // notice turns it back to Start.
    library.Broadcast(kNoticeTempoProgress, 0, 0);
    frame->UpdateCommandStates();
    EXPECT_EQ(frame->Action(kTrackScan)->text(), QStringLiteral("Pause Track Scan"));
    frame->Action(kTrackScan)->trigger();
    library.Broadcast(kNoticeScanFinished, 0, 0);
    frame->UpdateCommandStates();
    EXPECT_EQ(frame->Action(kTrackScan)->text(), QStringLiteral("Start Track Scan"));
    frame->Action(kTrackScan)->trigger();
    // The command sent the pause request while the scan ran and the start request after it
    // finished.
    EXPECT_TRUE(library.Received(kRequestPauseScan, 0, 0));
    EXPECT_TRUE(library.Received(kRequestStartScan, 0, 0));

    // A disabled frame runs nothing, shortcuts included.
    frame->SetFrameEnabled(false);
    EXPECT_FALSE(enabled(kAddFile));
    EXPECT_FALSE(enabled(kNextSong));
    frame->SetFrameEnabled(true);
    frame->Shutdown();
    // Shutdown gave back the references the frame held for player A and the next song.
    EXPECT_EQ(onA->GetRefCount(), 1);
    EXPECT_EQ(next->GetRefCount(), 1);
}

TEST_F(FrameTest, ClosingWhilePlayingAsksOnceAndNoKeepsRunning) {
    frame->show();
    playing = true;
    dialogs.answerYes = false;
    // A "no" answer makes close() return false, and the frame stays up.
    EXPECT_FALSE(frame->close());
    EXPECT_TRUE(frame->isVisible());
    ASSERT_EQ(dialogs.questions.size(), 1);
    EXPECT_EQ(dialogs.questions[0],
              QStringLiteral("TAVU cannot be closed while playing.\nDo you want to stop playback and exit?"));
    EXPECT_FALSE(profile.Has("Window", "x")) << "a refused close must not shut the frame down";

    dialogs.answerYes = true;
    // A "yes" answer asks again and lets the close through; only then does the frame shut down and
    // save its placement, so there are two questions in all.
    EXPECT_TRUE(frame->close());
    EXPECT_EQ(dialogs.questions.size(), 2);
    EXPECT_TRUE(profile.Has("Window", "x"));
}

TEST_F(FrameTest, ClosingWhenIdleOrOnASignalDoesNotAsk) {
    frame->show();
    EXPECT_TRUE(frame->close());
    EXPECT_TRUE(dialogs.questions.isEmpty());

    playing = true;
    // A second frame built from the fixture's parts; its playing check reports true.
    auto second = std::make_unique<MainFrame>(
        FrameComponents{&engine, &deckA, &deckB, &library, [this] { return playing; }}, profile, port, dialogs);
    second->show();
    // CloseWithoutAsking closes while playing and asks no question.
    second->CloseWithoutAsking();
    EXPECT_FALSE(second->isVisible());
    EXPECT_TRUE(dialogs.questions.isEmpty());
}

TEST_F(FrameTest, JobShorterThanTwoSecondsNeverShowsTheProgressDialog) {
    // The start notice arms the job timer, and the finish comes before the timer fires, so no
    // progress dialog is made and the frame stays enabled.
    library.Broadcast(kNoticeAddStarted, 0, 0);
    Pump();
    EXPECT_TRUE(frame->JobTimerActive());
    library.Broadcast(kNoticeAddFinished, 0, 0);
    Pump();
    EXPECT_FALSE(frame->JobTimerActive());
    EXPECT_EQ(frame->Progress(), nullptr);
    EXPECT_TRUE(frame->FrameEnabled());
}

// The Library calls its listeners on its worker thread, where Qt timers and widgets must not be
// touched: the notices only post, and the work happens when the GUI thread handles the messages.
TEST_F(FrameTest, LibraryNoticesOnTheWorkerThreadOnlyPost) {
    // The notices are broadcast on another thread and joined, so each has been handled there
    // before the checks run.
    std::thread worker([this] {
        library.Broadcast(kNoticeRemoveStarted, 2, 0);
        library.Broadcast(kNoticeTrackRemoved, 5, 0);
        library.Broadcast(kNoticeCuesProgress, 0, 0);
    });
    worker.join();
    // The count and the scan state were set during the notices, but the timer waits for the GUI
    // thread.
    EXPECT_FALSE(frame->JobTimerActive());
    EXPECT_EQ(frame->RemovedCount(), 1);
    EXPECT_TRUE(frame->ScanRunning());
    // Pumping handles the posted message on the GUI thread, which starts the job timer.
    Pump();
    EXPECT_TRUE(frame->JobTimerActive());
}

TEST_F(FrameTest, HelpOpensTheManualBesideTheProgramOrSaysItIsMissing) {
    // The manual is looked for beside the test program; removing it first makes sure the missing
    // case is taken.
    const QString manual = QCoreApplication::applicationDirPath() + QStringLiteral("/zubmanual.pdf");
    QFile::remove(manual);
    frame->Action(kHelp)->trigger();
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].contains(manual));
    EXPECT_TRUE(dialogs.opened.empty());

    QFile file(manual);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    frame->Action(kHelp)->trigger();
    // Removed right after the trigger so later runs start without it; the open request was already
    // made.
    QFile::remove(manual);
    ASSERT_EQ(dialogs.opened.size(), 1u);
    // The open goes through the dialogs as a local-file URL.
    EXPECT_EQ(dialogs.opened[0], QUrl::fromLocalFile(manual));
}

TEST_F(FrameTest, LongAddJobShowsProgressWithNamesAndTotalsThenCloses) {
    library.Broadcast(kNoticeAddStarted, 0, 0);
    Pump();
    // Firing the job timer by hand takes the place of waiting two seconds.
    frame->JobTimerFired();
    Pump();
    ProgressDialog* progress = frame->Progress();
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->windowTitle(), QStringLiteral("Adding Files"));
    // The frame stays disabled while the dialog shows.
    EXPECT_FALSE(frame->FrameEnabled());

    const Ref<library::TrackRecord> track = Track("Deep Set");
    library.Broadcast(kNoticeTrackProcessed, PointerToWord(track.get()), kTrackAdded);
    // Processed notices wait in the dialog until its pending updates are delivered; DeliverPending
    // delivers them at once.
    progress->DeliverPending();
    EXPECT_EQ(progress->Label(), QStringLiteral("Processing: Deep Set"));
    EXPECT_EQ(progress->Value(), 1);

    // The dialog's button asks the library to cancel the job.
    progress->findChild<QPushButton*>()->click();
    EXPECT_TRUE(library.Received(kRequestCancelJob, 0, 0));

    // In counts 1, 2, 3, 0, 0, the label starts with the 1 added and names the 3 passed over.
    const AddJobCounts counts{1, 2, 3, 0, 0};
    library.Broadcast(kNoticeAddSummary, PointerToWord(&counts), 0);
    Pump();
    EXPECT_TRUE(progress->Label().startsWith(QStringLiteral("Added 1"))) << progress->Label().toStdString();
    EXPECT_TRUE(progress->Label().contains(QStringLiteral("3 passed over")));

    library.Broadcast(kNoticeAddFinished, 0, 0);
    Pump();
    EXPECT_EQ(frame->Progress(), nullptr);
    EXPECT_TRUE(frame->FrameEnabled());
}

TEST_F(FrameTest, RemovalProgressCountsFromTheJobStartWhetherShownOrNot) {
    library.Broadcast(kNoticeRemoveStarted, 3, 0);
    library.Broadcast(kNoticeTrackRemoved, 11, 0);
    library.Broadcast(kNoticeTrackRemoved, 12, 0);
    // Two removals arrive before any pump, and the count is already 2 because it is kept during
    // the notice itself.
    EXPECT_EQ(frame->RemovedCount(), 2);
    Pump();
    frame->JobTimerFired();
    Pump();
    ProgressDialog* progress = frame->Progress();
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->windowTitle(), QStringLiteral("Removing Files"));
    EXPECT_EQ(progress->Label(), QStringLiteral("Processing:"));
    EXPECT_EQ(progress->Maximum(), 3);
    // The dialog opens at 2 of 3, so the removals made before it appeared are counted, and the
    // label has no name after it.
    EXPECT_EQ(progress->Value(), 2);
    library.Broadcast(kNoticeTrackRemoved, 13, 0);
    progress->DeliverPending();
    // The third removal brings it to 3 of 3.
    EXPECT_EQ(progress->Value(), 3);
    library.Broadcast(kNoticeRemoveFinished, 0, 0);
    Pump();
    EXPECT_EQ(frame->Progress(), nullptr);
}

TEST_F(FrameTest, FailedJobIsShownWithTheTextCopiedDuringTheNotice) {
    char text[] = "cannot read /music/broken.mp3: no audio frames";
    // The third word names the failed request, an add, which picks the "could not add" wording.
    library.Broadcast(kNoticeJobFailed, PointerToWord(text), kRequestAddPaths);
    // The buffer is overwritten right after the call, so the message can hold the path only if the
    // frame copied the text during the notice.
    std::memset(text, 'x', sizeof text - 1);  // the job's buffer is gone after the call
    Pump();
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].contains(QStringLiteral("could not add")));
    EXPECT_TRUE(dialogs.messages[0].contains(QStringLiteral("/music/broken.mp3"))) << dialogs.messages[0].toStdString();
}

TEST_F(FrameTest, CarriedReferencesAreReleasedExactlyOnceAtExitToo) {
    const Ref<library::TrackRecord> first = Track("First"), second = Track("Second"), third = Track("Third");
    const Ref<library::TrackRecord> matchA = Track("Match A"), matchB = Track("Match B");

    deckA.Broadcast(1003, PointerToWord(first.get()), 0);
    EXPECT_EQ(first->GetRefCount(), 2) << "the queued message holds one";
    Pump();
    // The pump hands the queued message's reference over to the frame, so the count stays 2.
    EXPECT_EQ(first->GetRefCount(), 2) << "the frame holds it now";
    deckA.Broadcast(1003, PointerToWord(second.get()), 0);
    Pump();
    EXPECT_EQ(first->GetRefCount(), 1) << "replaced";
    deckA.Broadcast(1004, 0, 0);
    Pump();
    EXPECT_EQ(second->GetRefCount(), 1) << "unloaded";

    deckB.Broadcast(1003, PointerToWord(third.get()), 0);
    engine.Broadcast(1018, PointerToWord(first.get()), 0);
    // Both pointers are sent as RefObject; after the pump the frame keeps neither match, only the
    // deck and engine tracks.
    library.Broadcast(1013, PointerToWord(static_cast<RefObject*>(matchA.get())),
                      PointerToWord(static_cast<RefObject*>(matchB.get())));
    Pump();
    EXPECT_EQ(matchA->GetRefCount(), 1);
    EXPECT_EQ(matchB->GetRefCount(), 1);
    EXPECT_EQ(third->GetRefCount(), 2);
    EXPECT_EQ(first->GetRefCount(), 2);

    // Still queued at exit: dropped, and given back with what the frame holds.
    deckA.Broadcast(1003, PointerToWord(second.get()), 0);
    library.Broadcast(1015, PointerToWord(static_cast<RefObject*>(matchA.get())),
                      PointerToWord(static_cast<RefObject*>(matchB.get())));
    frame->Shutdown();
    frame.reset();
    // Back to 1 each: the queued messages were dropped together with their references and the
    // frame released what it held, with no second release.
    for (const auto* track : {first.get(), second.get(), third.get(), matchA.get(), matchB.get()})
        EXPECT_EQ(track->GetRefCount(), 1) << track->GetName();

    // Notices after exit reach no one.
    deckA.Broadcast(1003, PointerToWord(first.get()), 0);
    // A broadcast after the frame is gone takes no reference.
    EXPECT_EQ(first->GetRefCount(), 1);
}

// The CDDB notices: the match lists reach the opener with the drive or disc list they are for
// (the message's references given back after the call), an unreachable server is a message box.
TEST_F(FrameTest, CddbNoticesOpenTheMatchesOrSayTheServerIsUnreachable) {
    const Ref<library::TrackRecord> matches = Track("Matches"), drive = Track("Drive"), disc = Track("Disc");
    struct Opened {
        const RefObject* matches;
        const RefObject* target;
        int heldDuringCall;
    };
    std::vector<Opened> opened;
    frame->SetMatchesOpener([&](RefObject* list, RefObject* target) {
        // The count is recorded during the call: 3 for the first call is the test's own plus the
        // two queued messages, both still holding.
        opened.push_back({list, target, list->GetRefCount()});
    });
    const auto word = [](const library::TrackRecord* object) { return PointerToWord(static_cast<const RefObject*>(object)); };
    library.Broadcast(1013, word(matches.get()), word(drive.get()));
    library.Broadcast(1015, word(matches.get()), word(disc.get()));
    // This notice carries no objects and ends in the unreachable-server box.
    library.Broadcast(1016, 0, 0);
    EXPECT_EQ(matches->GetRefCount(), 3) << "each queued message holds one";
    Pump();

    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].matches, matches.get());
    EXPECT_EQ(opened[0].target, drive.get());
    EXPECT_EQ(opened[1].target, disc.get());
    EXPECT_EQ(opened[0].heldDuringCall, 3);
    // After the pump every message's references have been given back.
    for (const auto* object : {matches.get(), drive.get(), disc.get()}) EXPECT_EQ(object->GetRefCount(), 1);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].startsWith(QStringLiteral("Unable to connect to the CDDB server.")));
}

// A deck's command thread keeps broadcasting while the frame goes: no broadcast may still be in
// the frame when it is destroyed, and every reference taken is given back.
TEST_F(FrameTest, DeckBroadcastingDuringExitLeavesNoReferenceBehind) {
    const Ref<library::TrackRecord> track = Track("Busy");
    std::atomic<bool> stop{false};
    std::thread deckThread([&] {
        // A deck broadcasts in bursts, not without a pause (removal waits for a pause).
        while (!stop.load()) {
            deckA.Broadcast(1003, PointerToWord(track.get()), 0);
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    });
    // Fifty pumps let the frame take and release references while the thread keeps sending.
    for (int i = 0; i < 50; ++i) port.Pump();
    // The frame is destroyed while the deck still broadcasts; stop is set only afterwards, so exit
    // is tested under load.
    frame.reset();
    stop = true;
    deckThread.join();
    // Only the test's own reference remains.
    EXPECT_EQ(track->GetRefCount(), 1);
}

TEST_F(FrameTest, AddFileAndAddFolderPostTheChosenPaths) {
    dialogs.files = {QStringLiteral("/music/a.mp3"), QStringLiteral("/music/SET.MP3")};
    frame->Action(kAddFile)->trigger();
    dialogs.folder = QStringLiteral("/music/crate");
    frame->Action(kAddFolder)->trigger();
    dialogs.files.clear();
    frame->Action(kAddFile)->trigger();  // cancelled: nothing posted
    // Two add requests, one for each chosen set, each holding its paths in the order they were
    // chosen.
    ASSERT_EQ(library.addedPaths.size(), 2u);
    EXPECT_EQ(library.addedPaths[0], (std::vector<std::string>{"/music/a.mp3", "/music/SET.MP3"}));
    EXPECT_EQ(library.addedPaths[1], (std::vector<std::string>{"/music/crate"}));
}

TEST_F(FrameTest, TickReachesTheEngineAndTheControllerAndVolumeEventsTheLibrary) {
    test::RecordingNotifier outlet(8);
    // The outlet records what the frame sends the controller.
    frame->SetControllerOutlet(&outlet);
    // One tick sends code 0 with zero arguments to both the engine and the controller outlet.
    frame->Tick();
    EXPECT_TRUE(engine.Received(0, 0, 0));
    EXPECT_TRUE(outlet.Received(0, 0, 0));

    // A volume change posted to the frame's port makes it ask the library to refresh its discs.
    port.Post(kVolumeChanged, 0, 0);
    Pump();
    EXPECT_TRUE(library.Received(kRequestRefreshDiscs, 0, 0));

    // This engine notice is answered with a request back to the engine.
    engine.Broadcast(1017, 0, 0);
    Pump();
    EXPECT_TRUE(engine.Received(1010, 0, 0));
}

}  // namespace
}  // namespace tavu::gui
