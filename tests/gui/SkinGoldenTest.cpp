// Offscreen pictures of the rack's top area (deck A, mixer, deck B, as the frame lays them out)
// against golden PNGs that a person has looked at. On a difference, or without a golden, the
// picture is written beside the golden as NAME.actual.png.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <filesystem>
#include <string>

#include "SkinViewTestSupport.h"
#include "engine/Deck.h"
#include "engine/DeckMessages.h"
#include "engine/Mixer.h"
#include "gui/MixerView.h"
#include "gui/PlayerView.h"
#include "gui/SkinGeometry.h"
#include "library/TrackRecord.h"

namespace tavu::gui {
namespace {

namespace g = geometry;

// Beside this file: the tests folder is the parent of the shared test data folder.
const std::filesystem::path kGoldenDir = std::filesystem::path(TAVU_TEST_DATA_DIR).parent_path() / "gui" / "golden";

// Builds both player views, deck indices 0 and 1, and the mixer view over one recording engine,
// which the tests drive by broadcasting messages.
class RackGoldenTest : public ::testing::Test {
protected:
    RackGoldenTest()
        : deckA_(test::TestSkin(), engine_, 0, nullptr),
          mixer_(test::TestSkin(), engine_, nullptr),
          deckB_(test::TestSkin(), engine_, 1, nullptr) {}

    // Refreshes each view and copies its back buffer into a 1024-wide image at the x positions
    // from the geometry table. The magenta fill shows any area that no view covers.
    QImage Render() {
        QImage rack(1024, g::kRackHeight, QImage::Format_ARGB32_Premultiplied);
        rack.fill(Qt::magenta);
        QPainter painter(&rack);
        const std::pair<SkinView*, int> views[] = {{&deckA_, g::kDeckAX}, {&mixer_, g::kMixerX}, {&deckB_, g::kDeckBX}};
        for (auto [view, x] : views) {
            view->Refresh();
            painter.drawImage(x, 0, view->BackBuffer(), 0, 0, view->width(), view->height());
        }
        return rack;
    }

    void ExpectGolden(const std::string& name) {
        // Converting both sides to ARGB32 lets the premultiplied render and the loaded PNG be
        // compared with == and pixel by pixel.
        const QImage actual = Render().convertToFormat(QImage::Format_ARGB32);
        const std::filesystem::path golden = kGoldenDir / (name + ".png");
        const std::filesystem::path actualPath = kGoldenDir / (name + ".actual.png");
        // A missing golden loads as a null image, so it fails the check below and the actual
        // picture is written.
        const QImage expected = QImage(QString::fromStdString(golden.string())).convertToFormat(QImage::Format_ARGB32);
        if (!expected.isNull() && expected == actual) {
            // On a match, any .actual.png left by an earlier failure is deleted.
            std::filesystem::remove(actualPath);
            return;
        }
        actual.save(QString::fromStdString(actualPath.string()), "PNG");
        // The value -1 marks a missing golden or one of another size, where the two pictures
        // cannot be compared pixel by pixel.
        int differing = -1;
        if (expected.size() == actual.size()) {
            differing = 0;
            for (int y = 0; y < actual.height(); ++y) {
                for (int x = 0; x < actual.width(); ++x) differing += expected.pixel(x, y) != actual.pixel(x, y);
            }
        }
        ADD_FAILURE() << (differing < 0 ? "no golden of this size: " + golden.string()
                                        : std::to_string(differing) + " pixels differ from " + golden.string())
                      << "; the actual picture is " << actualPath;
    }

    void Notify(Deck* deck, Word code, Word value) { deck->Broadcast(code, value, 0); }

    // The deck hears, in order, the loaded track as a pointer, its length in milliseconds,
    // position 0 and the BPM packed as a float into a Word.
    void Load(Deck* deck, library::TrackRecord& track, std::int64_t lengthMs, float bpm) {
        Notify(deck, deck::kLoaded, PointerToWord(&track));
        Notify(deck, deck::kLength, lengthMs);
        Notify(deck, deck::kPosition, 0);
        Notify(deck, deck::kCurrentBpm, FloatToWord(bpm));
    }

    static void Describe(library::TrackRecord& track, const char* artist, const char* title, const char* url,
                         int sampleRate, int channels, int bitRate) {
        track.SetArtist(artist);
        track.SetName(title);
        track.SetUrl(url);
        track.EditFields([&](library::TrackFields& f) {
            f.sampleRate = sampleRate;
            f.channels = channels;
            f.bitRate = bitRate;
        });
    }

    // Deck B has a long title and non-ASCII artist text, so the golden covers label cutting and
    // those characters.
    void LoadBoth() {
        Describe(trackA_, "Nightdriver", "Neon Boulevard (Extended Mix)", "file:///music/neon.mp3", 44100, 2, 320000);
        Describe(trackB_, "Åsa & The Überlängen Orchestra", "A title far too long for the player's label to hold whole",
                 "file:///music/long.flac", 48000, 1, 1024000);
        Load(engine_.GetDeckA(), trackA_, 372450, 124.0f);
        Load(engine_.GetDeckB(), trackB_, 61000, 98.76f);
    }

    test::RecordingEngine engine_;
    PlayerView deckA_;
    MixerView mixer_;
    PlayerView deckB_;
    library::WaveTrackRecord trackA_, trackB_;
};

TEST_F(RackGoldenTest, EmptyDecks) { ExpectGolden("skin_empty"); }

TEST_F(RackGoldenTest, LoadedTracksShowTheirTexts) {
    LoadBoth();
    ExpectGolden("skin_loaded");
}

TEST_F(RackGoldenTest, PlayingWithMetersAndTimes) {
    LoadBoth();
    Deck* a = engine_.GetDeckA();
    Deck* b = engine_.GetDeckB();
    Notify(a, deck::kPosition, 123456);
    // Level messages pack two 16-bit values into one word, here 100 in the high half and 70 in the
    // low half.
    Notify(a, deck::kLevel, (100 << 16) | 70);
    Notify(a, deck::kRate, FloatToWord(1.04f));
    // Deck B has run past its end: the remaining time is negative.
    Notify(b, deck::kPosition, 65430);
    Notify(b, deck::kLevel, (30 << 16) | 127);
    Notify(b, deck::kRate, FloatToWord(0.95f));
    // Casting -40 to a 16-bit value first keeps its sign bits out of the high half, which holds
    // 10.
    engine_.GetMixer()->Broadcast(Mixer::kEventMainLevel, static_cast<Word>((10u << 16) | static_cast<std::uint16_t>(-40)), 0);
    ExpectGolden("skin_playing");
}

TEST_F(RackGoldenTest, SeekDragShowsTheDraggedTime) {
    LoadBoth();
    Notify(engine_.GetDeckA(), deck::kPosition, 30000);
    Render();  // the view learns the length before the drag
    // The bar's rectangle is only read after Render has laid out the view.
    const QRectF bar = deckA_.GetControls().seek->Rect();
    const QPointF from(bar.left() + bar.width() * 0.1, bar.center().y());
    // The drag goes from 10% to 60% of the bar and ends 20 px below it, so it has to keep tracking
    // off the bar.
    const QPointF to(bar.left() + bar.width() * 0.6, bar.center().y() + 20);
    test::SendMouse(deckA_, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    test::SendMouse(deckA_, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    // The golden is taken while the button is still held; the release afterwards ends the drag.
    ExpectGolden("skin_seek_drag");
    test::SendMouse(deckA_, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

TEST_F(RackGoldenTest, CrossfaderAtBothEnds) {
    SkinControl* fader = mixer_.GetControls().crossfader;
    fader->SetValue(0);
    mixer_.GetControls().playerA->SetValue(60);
    // Both goldens come from one fixture, so the second picture also keeps player A at 60.
    ExpectGolden("skin_crossfader_left");
    fader->SetValue(200);
    mixer_.GetControls().master->SetValue(0);
    ExpectGolden("skin_crossfader_right");
}

TEST(SkinTest, EveryImageLoadsAtItsSize) {
    Skin& skin = test::TestSkin();
    // Each image key from the geometry table must load at its declared size.
    for (int key = 0; key < g::kImageCount; ++key) {
        const QImage* image = skin.Images().Get(key);
        ASSERT_NE(image, nullptr) << g::kImages[key].file;
        EXPECT_EQ(image->size(), QSize(g::kImages[key].size.width, g::kImages[key].size.height)) << g::kImages[key].file;
    }
    for (const char* arrow : {g::kSortArrowUp, g::kSortArrowDown}) {
        EXPECT_EQ(QImage(Skin::ImagePath(arrow)).size(), QSize(16, 16)) << arrow;
    }
    EXPECT_FALSE(skin.DigitsFamily().isEmpty());
    EXPECT_FALSE(skin.SansFamily().isEmpty());
    // Two digits of the readouts fit their 42-pixel labels, offset included.
    const QFontMetricsF metrics(skin.Styles().Get(skin.DigitsStyle()).font);
    EXPECT_LE(metrics.horizontalAdvance(QStringLiteral("88")) - 4, 42.0);
    // A failed image keeps its key and draws nothing.
    SkinImageStore store;
    // A failed load still takes key 0, so the next image gets key 1 and later keys are not
    // shifted; Get then returns null for key 0.
    EXPECT_EQ(store.AddFromFile(QStringLiteral(":/skin/missing.png")), 0);
    EXPECT_EQ(store.AddBlank(4, 4, Qt::red), 1);
    EXPECT_EQ(store.Get(0), nullptr);
    EXPECT_EQ(store.Get(1)->pixelColor(2, 2), QColor(Qt::red));
}

}  // namespace
}  // namespace tavu::gui
