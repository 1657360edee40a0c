// The preferences sheet on a real Engine (No Sound and an MME device on an ALSA file PCM): the
// pages filled from the Engine's reports, changes sent back once their control settles, the
// external mixer's labels, routes without an entry, a driver of one buffer size, and pictures.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <mutex>

#include "GuiTestApp.h"
#include "PreferencesGoldenImage.h"
#include "devices/DeviceSpec.h"
#include "devices/MmeDriver.h"
#include "engine/Engine.h"
#include "gui/PreferencesAudioPage.h"
#include "gui/PreferencesDialog.h"
#include "gui/PreferencesGeneralPage.h"
#include "gui/PreferencesOutputsPage.h"
#include "library/Library.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

namespace tavu::gui::test {
namespace {

// The Engine as the program makes it, with a record of the requests the pages post.
class RecordingEngine : public Engine {
public:
    using Engine::Engine;
    // The record is taken under mutex_ in its own scope, which is released before the call is
    // forwarded, so the real Engine handles every request exactly as in the program.
    void Post(Word kind, Word code, Word value) override {
        {
            std::lock_guard lock(mutex_);
            posts_.push_back({kind, code});
        }
        Engine::Post(kind, code, value);
    }
    // The values of every request of this kind so far.
    std::vector<Word> Posted(Word kind) {
        std::lock_guard lock(mutex_);
        std::vector<Word> values;
        for (const auto& [k, code] : posts_)
            if (k == kind) values.push_back(code);
        return values;
    }

private:
    std::mutex mutex_;
    // Pairs of kind and code; the third argument is not recorded.
    std::vector<std::pair<Word, Word>> posts_;
};

class PreferencesDialogTest : public ::testing::Test {
protected:
    // The Engine is opened before the dialog is built, and the port is pumped after show(), so the
    // pages hold the Engine's reports before any test reads them.
    void SetUp() override {
        EnsureGuiApp();
        families_.Register(NoSoundFamily());
        DriverFamily file = MmeFamily();
        // An ALSA file PCM: the device writes raw samples to played.raw in the temporary folder,
        // so no sound card is needed.
        const std::string pcm = "file:FILE=" + folder_.File("played.raw") + ",FORMAT=raw";
        // The family lists this one device only, named "MME File Output"; with No Sound, the
        // Engine therefore reports two devices.
        file.listDevices = [pcm](const DeviceVisitor& visit) { visit(pcm, "MME File Output"); };
        families_.Register(file);
        engine_ = std::make_unique<RecordingEngine>(families_);
        ASSERT_EQ(engine_->Open(nullptr, folder_.File("TAVU Music Library.vlb")), 1);
        dialog_ = std::make_unique<PreferencesDialog>(*engine_, port_);
        dialog_->resize(480, 400);
        dialog_->show();
        port_.Pump();
    }
    // The dialog was built on *engine_ and port_, so it is destroyed before the Engine closes.
    void TearDown() override {
        dialog_.reset();
        engine_->Close();
    }
    // Switches the tab, then delivers queued messages so the page shows the Engine's latest
    // reports.
    void ShowPage(int index) {
        dialog_->Tabs()->setCurrentIndex(index);
        port_.Pump();
    }
    PreferencesAudioPage& Audio() { return *dialog_->AudioPage(); }
    PreferencesOutputsPage& Outputs() { return *dialog_->OutputsPage(); }
    static QStringList Items(const QComboBox& box) {
        QStringList items;
        for (int i = 0; i < box.count(); ++i) items << box.itemText(i);
        return items;
    }

    // Declaration order sets destruction order: dialog_ goes first, then port_, then engine_, so
    // families_ and the folder outlive the Engine built on them.
    tavu::test::TempDir folder_;
    DriverFamilyRegistry families_;
    std::unique_ptr<RecordingEngine> engine_;
    QueuedMessagePort port_;
    std::unique_ptr<PreferencesDialog> dialog_;
};

// Ok is the only enabled button; Cancel, Apply and Help exist but are disabled.
TEST_F(PreferencesDialogTest, TheSheetShowsThreePagesAndOnlyOkWorks) {
    EXPECT_EQ(dialog_->windowTitle(), "Preferences");
    EXPECT_FALSE(dialog_->isModal());
    ASSERT_EQ(dialog_->Tabs()->count(), 3);
    EXPECT_EQ(dialog_->Tabs()->tabText(0), "General");
    EXPECT_EQ(dialog_->Tabs()->tabText(1), "Audio");
    EXPECT_EQ(dialog_->Tabs()->tabText(2), "Outputs");
    EXPECT_TRUE(dialog_->Buttons()->button(QDialogButtonBox::Ok)->isEnabled());
    for (auto which : {QDialogButtonBox::Cancel, QDialogButtonBox::Apply, QDialogButtonBox::Help}) {
        ASSERT_NE(dialog_->Buttons()->button(which), nullptr);
        EXPECT_FALSE(dialog_->Buttons()->button(which)->isEnabled());
    }
    // General: the Library's own switch, both ways.
    QCheckBox* autoScan = dialog_->GeneralPage()->AutoScanBox();
    EXPECT_EQ(autoScan->isChecked(), engine_->GetLibrary()->GetAutoScan());
    const bool before = autoScan->isChecked();
    // The checkbox writes to the Library as soon as it is clicked, with no delay and no Ok needed.
    autoScan->click();
    EXPECT_EQ(engine_->GetLibrary()->GetAutoScan(), !before);
}

TEST_F(PreferencesDialogTest, TheAudioPageShowsTheEnginesReportAndSendsADriverChoiceOnceItSettles) {
    ShowPage(1);
    QStringList names;
    for (const auto& name : engine_->GetDeviceNames()) names << QString::fromStdString(name);
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(Items(*Audio().DriverBox()), names);
    EXPECT_EQ(Audio().DriverBox()->currentIndex(), 0) << "No Sound runs";
    EXPECT_EQ(Audio().RateBox()->currentText().toStdString(), std::to_string(engine_->GetSampleRate()));
    EXPECT_GT(Audio().RateBox()->count(), 0);
    const BufferSizes sizes = engine_->GetDriver()->GetBufferSizes();
    EXPECT_EQ(Audio().BufferSlider()->minimum(), static_cast<int>(sizes.minimum));
    EXPECT_EQ(Audio().BufferSlider()->maximum(), static_cast<int>(sizes.maximum));
    EXPECT_EQ(Audio().BufferSlider()->value(), static_cast<int>(engine_->GetFrameSize()));
    EXPECT_EQ(Audio().BufferText()->text(), QString("%1 Samples").arg(engine_->GetFrameSize()));
    EXPECT_TRUE(Audio().ControlPanelButton()->isHidden()) << "no control panel without ASIO";
    EXPECT_TRUE(engine_->Posted(Engine::kSelectDevice).empty()) << "filling the box is no choice";

    // Three changes in quick succession restart the delay each time, so only the last choice,
    // index 1, is sent.
    Audio().DriverBox()->setCurrentIndex(1);
    Audio().DriverBox()->setCurrentIndex(0);
    Audio().DriverBox()->setCurrentIndex(1);
    EXPECT_TRUE(engine_->Posted(Engine::kSelectDevice).empty()) << "nothing before the delay";
    // Processes events while polling, for up to 5000 ms, until the delayed request appears.
    QTRY_COMPARE_WITH_TIMEOUT(engine_->Posted(Engine::kSelectDevice).size(), std::size_t{1}, 5000);
    EXPECT_EQ(engine_->Posted(Engine::kSelectDevice).front(), 1);
    EXPECT_EQ(engine_->GetCurrentDevice(), engine_->GetDeviceSpecs()[1]);
    // The Engine's report of the new device reaches the page only when the port is pumped.
    port_.Pump();
    EXPECT_EQ(Audio().DriverBox()->currentIndex(), 1);
}

TEST_F(PreferencesDialogTest, ADeviceThatGoesAwayWhileThePageIsOpenLeavesThePageOnNoSound) {
    // Every write to the device's file fails, as on an unplugged card.
    std::filesystem::create_symlink("/dev/full", folder_.File("played.raw"));
    ShowPage(1);
    Audio().DriverBox()->setCurrentIndex(1);
    QTRY_COMPARE_WITH_TIMEOUT(engine_->Posted(Engine::kSelectDevice).size(), std::size_t{1}, 5000);
    port_.Pump();
    ASSERT_TRUE(tavu::test::WaitUntil([&] { return engine_->IsDeviceLost(); }));
    // Posts that many ticks by hand, so the Engine's recovery step runs and falls back to device 0
    // (No Sound).
    for (int i = 0; i < Engine::kRecoveryTickInterval; ++i) engine_->Post(Engine::kTick, 0, 0);
    port_.Pump();
    EXPECT_EQ(engine_->GetCurrentDevice(), engine_->GetDeviceSpecs()[0]);
    EXPECT_EQ(Audio().DriverBox()->currentIndex(), 0) << "the page follows the fallback";
    EXPECT_EQ(Audio().DriverBox()->count(), 2);
    // When the page follows the fallback by itself, no new kSelectDevice is posted; the one
    // request is the test's own choice.
    EXPECT_EQ(engine_->Posted(Engine::kSelectDevice).size(), 1u) << "the page's own update sends nothing";
}

TEST_F(PreferencesDialogTest, AQuickSliderDragSendsOneFrameSizeAfterTheRelease) {
    ShowPage(1);
    QSlider* slider = Audio().BufferSlider();
    const int line = slider->singleStep();
    ASSERT_GE(line, 1);
    // Holding the thumb down defers sending; only the text follows the value meanwhile.
    slider->setSliderDown(true);
    for (int value : {slider->minimum() + 3 * line + 1, slider->minimum() + 7 * line, slider->minimum() + 9 * line + 1})
        slider->setValue(value);
    // The last value rounded down to a whole step. E.g. a minimum of 64 and a step of 32 give (64
    // + 289) / 32 * 32 = 352.
    const int expected = (slider->minimum() + 9 * line + 1) / line * line;
    EXPECT_EQ(Audio().BufferText()->text(), QString("%1 Samples").arg(expected)) << "the text follows, rounded";
    EXPECT_FALSE(Audio().BufferTimer()->isActive()) << "nothing while the thumb is held";
    slider->setSliderDown(false);
    EXPECT_TRUE(Audio().BufferTimer()->isActive());
    QTRY_COMPARE_WITH_TIMEOUT(engine_->Posted(Engine::kSetFrameSize).size(), std::size_t{1}, 5000);
    EXPECT_EQ(engine_->Posted(Engine::kSetFrameSize).front(), expected);
    // Waits one more delay plus 100 ms to show that the release sends exactly once.
    QTest::qWait(PreferencesAudioPage::kChangeDelayMs + 100);
    EXPECT_EQ(engine_->Posted(Engine::kSetFrameSize).size(), 1u);
}

TEST_F(PreferencesDialogTest, ADriverOfOneBufferSizeOffersThatSizeWithoutDividingByZero) {
    ShowPage(1);
    PreferencesAudioPage& page = Audio();
    page.HandleNotice(Engine::kEventIsAsio, 1, {});
    EXPECT_FALSE(page.ControlPanelButton()->isHidden());
    // Zero minimum, maximum and granularity with a frame size of 256 collapse the range to 256;
    // the steps must still be at least 1.
    for (auto [event, value] : {std::pair{Engine::kEventMinFrames, 0}, {Engine::kEventMaxFrames, 0},
                                {Engine::kEventFrameGranularity, 0}, {Engine::kEventFrameSize, 256}})
        page.HandleNotice(event, value, {});
    QSlider* slider = page.BufferSlider();
    EXPECT_EQ(slider->minimum(), 256);
    EXPECT_EQ(slider->maximum(), 256);
    EXPECT_GE(slider->singleStep(), 1);
    EXPECT_GE(slider->tickInterval(), 1);
    // A page step on a one-value range must stay at 256.
    slider->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(slider->value(), 256);
    EXPECT_EQ(page.BufferText()->text(), "256 Samples");
}

TEST_F(PreferencesDialogTest, TheOutputsPageListsTheRoutesAndRelabelsForTheExternalMixer) {
    ShowPage(2);
    const QStringList items = Items(*Outputs().MainBox());
    ASSERT_GE(items.size(), 4);
    EXPECT_EQ(items[0], "No Connection") << "texts copied before the Engine's strings went away";
    EXPECT_EQ(items[1], "Master Channels 1 and 2 (Stereo)");
    EXPECT_EQ(Items(*Outputs().MonitorBox()), items);
    // Each entry's data holds its route word; the main box selects the one matching output 1.
    EXPECT_EQ(Outputs().MainBox()->currentData().toLongLong(), engine_->GetOutput1().ToWord());
    EXPECT_EQ(Outputs().MainLabel()->text(), "Main:");
    EXPECT_EQ(Outputs().MonitorLabel()->text(), "Monitor:");

    Outputs().ExternalMixerBox()->click();
    // The external-mixer switch is sent at once, unlike the combo boxes, which wait for their
    // delay; the labels change only after the Engine's answer is pumped.
    EXPECT_EQ(engine_->Posted(Engine::kSetExternalMixer), std::vector<Word>{1});
    port_.Pump();
    EXPECT_EQ(Outputs().MainLabel()->text(), "Left player:");
    EXPECT_EQ(Outputs().MonitorLabel()->text(), "Right player:");

    // A route no entry equals shows no selection, not "No Connection".
    Outputs().HandleNotice(Engine::kEventOutput2, OutputRoute::Make(0, 31, 2).ToWord(), 0, {});
    EXPECT_EQ(Outputs().MonitorBox()->currentIndex(), -1);
    EXPECT_FALSE(Outputs().MonitorTimer()->isActive()) << "a selection set by the page is no choice";

    // A choice made by the user starts the monitor timer, and No Connection goes out after the
    // delay.
    Outputs().MonitorBox()->setCurrentIndex(0);
    QTRY_COMPARE_WITH_TIMEOUT(engine_->Posted(Engine::kSetOutput2).size(), std::size_t{1}, 5000);
    EXPECT_EQ(engine_->Posted(Engine::kSetOutput2).front(), OutputRoute::NoConnection().ToWord());
}

TEST_F(PreferencesDialogTest, MessagesStillQueuedWhenTheDialogCloseAreFreed) {
    ShowPage(2);
    // The report's names stay queued on the port because nothing is pumped before the reset.
    engine_->Post(Engine::kReportOutputs, 0, 0);  // queues names the dialog will not handle
    EXPECT_GT(port_.Pending(), 0u);
    dialog_.reset();  // drops them; a leak checker would report the copied names otherwise
    EXPECT_EQ(port_.Pending(), 0u);
}

TEST_F(PreferencesDialogTest, PicturesOfThePages) {
    const char* names[] = {"prefs_general", "prefs_audio", "prefs_outputs"};
    for (int page = 0; page < 3; ++page) {
        ShowPage(page);
        // Each page is compared at the 480x400 size set in SetUp against the stored picture of the
        // same name.
        ExpectWidgetMatchesGolden(*dialog_, names[page]);
    }
}

}  // namespace
}  // namespace tavu::gui::test
