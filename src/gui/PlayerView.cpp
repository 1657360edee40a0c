/*
 * Builds one deck's panel of the rack (transport buttons, EQ knobs, pitch slider, seek bar, two
 * meters, time digits and track texts) and links it both ways with the Engine. Mouse gestures go
 * through OnControl and OnCommand, which post press, release and value messages to the Engine,
 * packing the channel and control number into one word. Deck notices arrive in OnNotify on the
 * deck's thread, which only records them in pending_ under mutex_. ApplyNotices, run from Refresh
 * on the GUI thread, takes that batch and updates the controls. The view listens to the deck from
 * construction to destruction whenever the engine has one.
 */
#include "gui/PlayerView.h"

#include <cmath>
#include <memory>

#include "engine/Deck.h"
#include "engine/DeckMessages.h"
#include "engine/Engine.h"
#include "gui/PlayerViewFormat.h"
#include "gui/Skin.h"
#include "gui/SkinGeometry.h"
#include "library/TrackRecord.h"

namespace tavu::gui {

namespace g = geometry;

namespace {

// Control number that the load button presses on the deck's channel.
constexpr int kLoadControl = 100;
constexpr int kEqSweep = 260;
// Mixer EQ controls of deck A (deck B's are one higher).
constexpr int kHiControlA = 7, kMidControlA = 11, kLowControlA = 15;
// A grab (the unit's jog wheel holding the track) moves the seek bar by its own fraction (a float)
// instead of the position.
constexpr Word kGrabOn = 1045, kGrabOff = 1046, kGrabFraction = 1051;

// Turns a geometry size at a point into the QRectF that the controls are placed with.
QRectF RectAt(double x, double y, g::Size size) { return QRectF(x, y, size.width, size.height); }

}  // namespace

// deck_ may be null; both listener calls check it.
PlayerView::PlayerView(Skin& skin, Engine& engine, int deckIndex, QWidget* parent)
    : SkinView(skin, parent),
      engine_(engine),
      deck_(deckIndex == 0 ? engine.GetDeckA() : engine.GetDeckB()),
      channel_(deckIndex == 0 ? Engine::kDeckA : Engine::kDeckB) {
    Build(deckIndex);
    if (deck_) deck_->AddListener(this);
}

PlayerView::~PlayerView() {
    if (deck_) deck_->RemoveListener(this);
}

void PlayerView::Build(int deckIndex) {
    // frameX is this deck's left edge in the full rack image. The widget's own rectangle starts at
    // 0, and the panel art is drawn from frameX, so each deck shows its own part of the image.
    const int frameX = deckIndex == 0 ? g::kDeckAX : g::kDeckBX;
    const int width = deckIndex == 0 ? g::kDeckAWidth : g::kDeckBWidth;
    setFixedSize(width, g::kRackHeight);
    SkinControl& root = Root();
    root.SetRootRect(QRectF(0, 0, width, g::kRackHeight));
    root.SetImage(g::kRackPanel, QPointF(frameX, 0));

    // The callback drops the last event argument; OnControl uses only the control, kind, type and
    // id.
    const auto callback = [this](SkinControl& control, SkinEventKind kind, int type, int id, std::intptr_t) {
        OnControl(control, kind, type, id);
    };
    // Every control starts from the panel beneath it, so transparent art redraws cleanly.
    const auto place = [&](SkinKind kind, const QRectF& rect, const SkinControl* reference = nullptr) {
        SkinControl* control = root.Place(std::make_unique<SkinControl>(kind), rect, 0, reference);
        control->SetBackdrop(g::kRackPanel, control->Rect().topLeft() + QPointF(frameX, 0));
        control->SetCallback(callback, 0);
        return control;
    };
    const auto button = [&](int x, int y, g::Size size, int key, int frames, int down, int up) {
        SkinControl* control = place(SkinKind::kButton, RectAt(x, y, size));
        control->SetFrames(key, frames);
        control->SetCommands(down, up);
        return control;
    };
    // Each EQ knob spans 0-127, starts at kEqDefault, and posts its command on change. A smoothed
    // cap with a line mark lies over the knob body.
    const auto knob = [&](int x, int command) {
        SkinControl* control = place(SkinKind::kKnob, RectAt(x, g::kEqKnobY, g::kKnobSize));
        control->SetImage(g::kKnobBody);
        control->SetSweep(kEqSweep);
        control->SetRange(0, 127, kEqDefault);
        control->SetValue(kEqDefault);
        control->SetCommands(command, 0);
        SkinControl* cap = control->PlaceOverlay(std::make_unique<SkinControl>(SkinKind::kPanel),
                                                 RectAt(g::kKnobCapOffset.x, g::kKnobCapOffset.y, g::kKnobCapSize));
        cap->SetMark(kMarkLine);
        cap->SetSmooth(true);
        return control;
    };
    const auto label = [&](const QRectF& rect, int style, int maxLength, const SkinControl* reference = nullptr) {
        SkinControl* control = place(SkinKind::kLabel, rect, reference);
        control->SetStyle(style);
        control->SetMaxLength(maxLength);
        return control;
    };
    const int d = deckIndex;
    Controls& c = controls_;
    // The load button has only an up command, so it loads on release. Play has only a down
    // command. Cue has both, so the deck sees the press and the release.
    c.load = button(g::kLoadX.For(d), g::kLoadY, g::kLoadSize, g::kLoadButton, 3, 0, kLoadCommand);
    c.cue = button(g::kCueX.For(d), g::kTransportY, g::kTransportSize, g::kCueButton, 3, kCueDown, kCueUp);
    c.play = button(g::kPlayX.For(d), g::kTransportY, g::kTransportSize, g::kPlayButton, 3, kPlayDown, 0);
    c.hi = knob(g::kHiKnobX.For(d), kHiChange);
    c.mid = knob(g::kMidKnobX.For(d), kMidChange);
    c.low = knob(g::kLowKnobX.For(d), kLowChange);
    // This button's two commands go to the mixer channel rather than the deck's (see OnCommand).
    c.mixerCue = button(g::kMixerCueX.For(d), g::kMixerCueY, g::kLoadSize, g::kMixerCueButton, 3, kMixerCueOn, kMixerCueOff);
    c.mixerCue->SetToggle(true);

    c.pitch = place(SkinKind::kSlider, RectAt(g::kPitchX.For(d), g::kPitchY, g::kPitchTrack));
    c.pitch->SetVertical(true);
    c.pitch->SetHandle(g::kPitchHandle, QSizeF(g::kImages[g::kPitchHandle].size.width, g::kImages[g::kPitchHandle].size.height));
    // The pitch slider covers 0-255. OnCommand sends its rounded value through PitchSliderMessage.
    c.pitch->SetRange(0, 255, kPitchDefault);
    c.pitch->SetValue(kPitchDefault);
    c.pitch->SetCommands(kPitchChange, 0);

    c.back = button(g::kBackX.For(d), g::kBendY, g::kBendSize, g::kBendUpButton, 2, kBackDown, kBackUp);
    c.forward = button(g::kForwardX.For(d), g::kBendY, g::kBendSize, g::kBendDownButton, 2, kForwardDown, kForwardUp);

    c.seek = place(SkinKind::kSeekBar, RectAt(g::kSeekX.For(d), g::kSeekY, g::kSeekSize));
    c.seek->SetImage(g::kSeekBackground);
    c.seek->SetActiveImage(g::kSeekPlayed);
    // The seek bar works in fractions 0-1 and posts only on release. Values during a drag just
    // update the time digits in OnControl.
    c.seek->SetRange(0, 1, 0);
    c.seek->SetCommands(0, kSeekRelease);
    c.seek->SetControlId(kSeekControlId);

    c.meter1 = place(SkinKind::kMeter, RectAt(g::kMeter1X.For(d), g::kDeckMeterY, g::kDeckMeterSize));
    c.meter1->SetImage(g::kDeckMeterDark);
    c.meter1->SetActiveImage(g::kDeckMeterLit);
    c.meter1->SetDarkHeight(g::kDeckMeterSize.height);
    c.meter2 = place(SkinKind::kMeter, RectAt(g::kMeter2X.For(d), g::kDeckMeterY, g::kDeckMeterSize));
    c.meter2->SetImage(g::kDeckMeterDark2);
    c.meter2->SetActiveImage(g::kDeckMeterLit2);
    c.meter2->SetDarkHeight(g::kDeckMeterSize.height);

    const int digits = GetSkin().DigitsStyle();
    const int texts = GetSkin().LabelsStyle();
    // Three digit labels each for elapsed and remaining time, filled by ShowTime as minutes,
    // seconds and hundredths, two characters each.
    for (int i = 0; i < 3; ++i) {
        c.elapsed[i] = label(RectAt(g::kElapsedDigitsX[i].For(d), g::kDigitsY, g::kDigitsSize), digits, 2);
        c.remaining[i] = label(RectAt(g::kRemainingDigitsX[i].For(d), g::kDigitsY, g::kDigitsSize), digits, 2);
        c.elapsed[i]->SetText(QStringLiteral("00"));
        c.remaining[i]->SetText(QStringLiteral("00"));
    }
    c.elapsedText = label(RectAt(g::kElapsedTextX.For(d), g::kElapsedTextY, g::kElapsedTextSize), texts, 15);
    c.elapsedText->SetText(QStringLiteral("Elapsed"));
    const auto from = [&](g::Point offset, g::Size size) { return RectAt(offset.x, offset.y, size); };
    c.remainingText = label(from(g::kRemainingTextOffset, g::kRemainingTextSize), texts, 15, c.elapsedText);
    c.remainingText->SetText(QStringLiteral("Remaining"));
    c.format = label(from(g::kFormatTextOffset, g::kFormatTextSize), texts, 30, c.elapsedText);
    c.fileType = label(from(g::kFileTypeTextOffset, g::kFileTypeTextSize), texts, 15, c.elapsedText);
    c.artist = label(from(g::kArtistTextOffset, g::kTrackTextSize), texts, 260, c.elapsedText);
    c.title = label(from(g::kTitleTextOffset, g::kTrackTextSize), texts, 260, c.elapsedText);
    c.bpm = label(from(g::kBpmTextOffset, g::kSideTextSize), texts, 10, c.elapsedText);
    c.spare = label(from(g::kSpareTextOffset, g::kSideTextSize), texts, 50, c.elapsedText);
}

// ---------------------------------------------------------------------------------------------
// Mouse -> Engine

void PlayerView::Send(Word kind, int channel, int control, int value) {
    // The channel goes in the upper part of the word and the control in the lower. For example,
    // channel 1 with control 100 gives 65636.
    engine_.Post(kind, static_cast<Word>(channel) * 65536 + control, value);
}

void PlayerView::OnControl(SkinControl& control, SkinEventKind kind, int type, int id) {
    if (kind == SkinEventKind::kCommand) {
        OnCommand(id);
        return;
    }
    // Drag events only matter for the seek bar. The other controls act through commands.
    if (&control != controls_.seek) return;
    if (type == kDragBegins) {
        dragging_ = true;
    } else if (type == kDragEnds) {
        dragging_ = false;
    } else if (type == kValueChanged && dragging_) {
        // The time the bar would seek to, in the whole percent the seek message carries.
        const auto percent = static_cast<int>(controls_.seek->Fraction() * 100);
        // Example: a fraction of 0.426 truncates to 42 percent, and with lengthMs_ 200000 this
        // shows 84000 ms elapsed and 116000 ms remaining, the place the release would seek to.
        const auto elapsed = static_cast<std::int64_t>(percent * 0.01 * static_cast<double>(lengthMs_));
        ShowTimes(elapsed, lengthMs_ - elapsed);
    }
}

void PlayerView::OnCommand(int id) {
    const bool shift = MouseModifiers() & Qt::ShiftModifier;
    // Deck B's EQ controls are one higher than deck A's: 7 becomes 8, 11 becomes 12, 15 becomes
    // 16.
    const int eqOffset = channel_ == Engine::kDeckA ? 0 : 1;
    switch (id) {
        case kLoadCommand:
            Send(deck::kPress, channel_, kLoadControl, 127);
            break;
        case kCueDown:
            Send(deck::kPress, channel_, deck::kCue, 127);
            break;
        case kCueUp:
            Send(deck::kRelease, channel_, deck::kCue, 0);
            break;
        case kPlayDown:
            Send(deck::kPress, channel_, deck::kPlay, 127);
            break;
        case kForwardDown:
            // Shift turns the search into single jog steps.
            Send(deck::kPress, channel_, shift ? deck::kJogStepForward : deck::kSearchForwardFirst + 4, 127);
            break;
        case kBackDown:
            Send(deck::kPress, channel_, shift ? deck::kJogStepBackward : deck::kSearchBackwardFirst + 4, 127);
            break;
        // Releasing either direction sends the same press, whichever button was held.
        case kForwardUp:
        case kBackUp:
            Send(deck::kPress, channel_, deck::kSearchForwardFirst, 127);
            break;
        case kPitchChange: {
            const PitchMessage message = PitchSliderMessage(static_cast<int>(std::lround(controls_.pitch->GetValue())));
            Send(deck::kValue, channel_, message.control, message.value);
            break;
        }
        case kSeekRelease:
            // Truncates to whole percent, so a fraction of 0.999 seeks to 99.
            Send(deck::kValue, channel_, deck::kSeekPercent, static_cast<int>(controls_.seek->Fraction() * 100));
            break;
        case kHiChange:
            // The EQ knobs post to the mixer's channel, not the deck's, with the deck's offset
            // control number.
            Send(deck::kValue, kMixerChannel, kHiControlA + eqOffset, static_cast<int>(std::lround(controls_.hi->GetValue())));
            break;
        case kMidChange:
            Send(deck::kValue, kMixerChannel, kMidControlA + eqOffset, static_cast<int>(std::lround(controls_.mid->GetValue())));
            break;
        case kLowChange:
            Send(deck::kValue, kMixerChannel, kLowControlA + eqOffset, static_cast<int>(std::lround(controls_.low->GetValue())));
            break;
        // The control number is this deck's channel, which tells the mixer which deck's cue
        // changes.
        case kMixerCueOn:
            Send(deck::kPress, kMixerChannel, channel_, 127);
            break;
        case kMixerCueOff:
            Send(deck::kRelease, kMixerChannel, channel_, 127);
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------------------------------------
// Deck -> display

void PlayerView::OnNotify(int, Word code, Word value, Word) {
    // The deck's command thread: read what is needed now (a track is only valid during the
    // broadcast), keep it for the GUI thread.
    std::lock_guard lock(mutex_);
    // Each notice sets a flag and a value. A later notice of the same kind in one batch overwrites
    // the earlier one, so only the latest position, length, rate and so on reach the display.
    Pending& p = pending_;
    switch (code) {
        case deck::kPosition:
            p.position = true;
            p.positionMs = value;
            break;
        case deck::kLength:
            p.length = true;
            p.lengthMs = value;
            break;
        case deck::kLoaded: {
            // An unload before it in the same refresh still clears (the BPM text among others).
            p.texts = true;
            // A null track still marks the texts, so they are shown empty.
            const auto* track = WordToPointer<library::TrackRecord>(value);
            if (track) {
                p.artist = QString::fromStdString(track->GetArtist());
                p.title = QString::fromStdString(track->GetName());
                p.format = AudioFormatText(track->GetSampleRate(), track->GetChannels());
                p.fileType = FileTypeText(track->GetExtension(), track->GetBitRate());
            } else {
                p.artist.clear();
                p.title.clear();
                p.format.clear();
                p.fileType.clear();
            }
            break;
        }
        // Clearing p.texts drops a load that came earlier in this batch. Load then unload leaves
        // the texts empty; unload then load clears them and then shows the new track, because
        // ApplyNotices handles unloaded before texts.
        case deck::kUnloaded:
            p.texts = false;
            p.unloaded = true;
            break;
        case deck::kRate:
            p.rate = true;
            p.rateValue = WordToFloat(value);
            break;
        case deck::kLevel:
            p.levels = true;
            p.levelsValue = value;
            break;
        case deck::kCurrentBpm:
            p.bpm = true;
            p.bpmValue = WordToFloat(value);
            break;
        case kGrabOn:
        case kGrabOff:
            p.grab = true;
            p.grabOn = code == kGrabOn;
            break;
        case kGrabFraction:
            p.grabFraction = true;
            p.grabFractionValue = WordToFloat(value);
            break;
        default:
            break;
    }
}

// The batch is swapped out under the lock, so OnNotify can keep writing while the controls are
// updated without it.
void PlayerView::ApplyNotices() {
    Pending p;
    {
        std::lock_guard lock(mutex_);
        // pending_ is reset after the move, so the next batch starts with every flag clear.
        p = std::move(pending_);
        pending_ = Pending{};
    }
    Controls& c = controls_;
    if (p.unloaded) {
        for (SkinControl* text : {c.artist, c.title, c.format, c.fileType, c.spare}) text->SetText({});
        // After an unload, the BPM label shows the text for 0 rather than staying blank.
        c.bpm->SetText(BpmText(0));
    }
    if (p.texts) {
        c.artist->SetText(p.artist);
        c.title->SetText(p.title);
        c.format->SetText(p.format);
        c.fileType->SetText(p.fileType);
    }
    // The length is taken before the position, so a position in the same batch is measured against
    // the new length.
    if (p.length) lengthMs_ = p.lengthMs;
    if (p.grab) grabActive_ = p.grabOn;
    // While the user drags the seek bar, the bar and the digits keep showing the drag target, and
    // deck positions are not applied.
    if (p.position && !dragging_) {
        if (!grabActive_) {
            // Whole percent; a track of unknown length shows the bar at 0.
            const std::int64_t percent = lengthMs_ > 0 ? p.positionMs * 100 / lengthMs_ : 0;
            ShowSeek(static_cast<double>(percent) / 100.0);
        }
        // The time digits follow the position even while a grab holds the bar at its own fraction.
        ShowTimes(p.positionMs, lengthMs_ - p.positionMs);
    }
    if (p.grabFraction && grabActive_ && !dragging_) ShowSeek(p.grabFractionValue);
    // While the fader is in the hand, the deck's echo of it would only make the handle jitter.
    if (p.rate && !c.pitch->IsDragging()) c.pitch->SetFraction(PitchFraction(p.rateValue));
    if (p.levels) {
        // The two halves of the level word drive the two meters separately through their dark
        // heights.
        const MeterPair levels = UnpackLevels(p.levelsValue);
        c.meter1->SetDarkHeight(DeckMeterDarkRows(levels.left));
        c.meter2->SetDarkHeight(DeckMeterDarkRows(levels.right));
    }
    if (p.bpm) c.bpm->SetText(BpmText(p.bpmValue));
}

void PlayerView::ShowSeek(double fraction) { controls_.seek->SetFraction(fraction); }

// The labels take minutes, seconds and hundredths in that order.
void PlayerView::ShowTime(const std::array<SkinControl*, 3>& labels, std::int64_t ms) {
    const TimeTexts texts = FormatTime(ms);
    labels[0]->SetText(texts.minutes);
    labels[1]->SetText(texts.seconds);
    labels[2]->SetText(texts.hundredths);
}

void PlayerView::ShowTimes(std::int64_t elapsedMs, std::int64_t remainingMs) {
    ShowTime(controls_.elapsed, elapsedMs);
    ShowTime(controls_.remaining, remainingMs);
}

// Pending notices are applied first, so the redraw that follows includes them.
void PlayerView::Refresh() {
    ApplyNotices();
    RedrawDirty();
}

}  // namespace tavu::gui
