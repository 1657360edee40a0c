// The numbers a Deck speaks: the controls it takes (in a ControlMessage's low 16 bits), the commands
// posted to it (first message word) and the events it broadcasts (code word).
//
// Plain constants; any thread.
#pragma once

#include "core/Message.h"

namespace tavu::deck {

// Message kinds of control messages.
inline constexpr Word kPress = 1;
inline constexpr Word kRelease = 2;
inline constexpr Word kValue = 4;

// Controls taken as a press (kind 1) or release (kind 2).
enum ButtonControl : int {
    kUnload = 1,
    kPlay = 2,
    kCue = 3,
    kBackToStart = 4,
    kStoreCueWhilePlaying = 5,
    kJogStepForward = 7,
    kJogStepBackward = 8,
    kSearchForwardFirst = 9,    // 9 ... 16: forward search speeds
    kSearchBackwardFirst = 17,  // 17 ... 24: backward search speeds
    kBendFirst = 26,            // 26 ... 33: bend buttons; a release of 26 ... 34 ends the bend
    kBendReleaseLast = 34,
    kCueIndexUp = 35,
    kCueIndexDown = 36,
    kClearCue = 37,
    kFinePitchFirst = 38,  // 38 +0.01 %, 39 -0.01 %, 40 +0.1 %, 41 -0.1 %
    kFinePitchLast = 41,
    kScratchPause = 42,
    kLastCacheIndex = 43,
    kReverse = 44,
    kVolumeUp = 45,
    kVolumeDown = 46,
    kVinylOn = 47,
    kVinylOff = 48,
    kBeatLoop4 = 49,  // 49 ... 52: beat loops of 4, 8, 16 and 32 beats (loop out while one plays)
    kBeatLoop32 = 52,
    kLoopIn = 53,
    kLoopOut = 54,     // also leaves the loop when pressed inside it
    kReloop = 55,
    kAutoLoopToggle = 56,
    kLoopExpand = 59,
    kLoopCut = 60,
    kSyncToggle = 61,
    kManualTempoToggle = 62,
    kAlignStartToggle = 63,
    kSyncOffsetUp = 64,
    kSyncOffsetDown = 65,
    kFilterFrequencyDown = 66,
    kFilterFrequencyUp = 67,
    kFilterSweepDown = 68,
    kFilterSweepUp = 69,
    kFilterMixUp = 70,
    kFilterMixDown = 71,
    kGridShiftFirst = 72,  // 72 ... 77: grid shift by +1, -1, +12, -12, +30, -30
    kGridShiftLast = 77,
    kFilterInvertSweep = 78,
    kQuantize = 79,
    kAutocue = 80,
};

// Controls taken as a value change (kind 4).
enum ValueControl : int {
    kSeekPercent = 1,
    kPitchUpperHalf = 2,  // 0 ... 127
    kPitchLowerHalf = 3,  // 1 ... 128, sent as a signed byte
    kVolume = 4,
    kSearchForward = 5,   // k = 0 ... 7 -> press of 9 + k
    kSearchBackward = 6,  // k = 0 ... 7 -> press of 17 + k
    kJog = 7,             // one message per detent: 1 forward, 127 backward
    kLoopSize = 9,        // 64: nothing; above 40: cut; 40 or below: expand
    kCueMove = 10,        // signed steps of a quarter grid step for the selected cue
    kLoopMove = 11,       // one detent: 127 moves back a grid step, anything else forward
    kLoopBeats = 12,      // with a loop active: loop out; otherwise a beat loop of that many beats
};

// Commands (first message word) beyond the tick (0) and the control kinds.
enum Command : int {
    kTick = 0,
    kLoad = 999,              // code: a track record, one reference handed over
    kVinylJog = 1001,         // code: milliseconds (+-7 per detent)
    kSetPitchRatio = 1002,    // code: float ratio
    kSetOutputDb = 1003,      // code: float dB
    kSetClipper = 1004,       // code: flag
    kSeekMs = 1005,           // code: milliseconds
    kLengthScanStep = 1006,
    kSelectCue = 1007,        // code: cache index
    kPlayFromCache = 1008,    // code: cache index
    kGoToCache = 1009,        // code: cache index
    kPitchTowardNormal = 1011,  // code: steps of 0.01 %
    kCacheFilled = 1012,      // code: cache index, value: source frame (from the cache notify)
    kCacheReleased = 1014,    // code: cache index, value: source frame
    kCacheChanged = 1015,     // code: cache index
    kFilterFrequency = 1016,  // code: Hz
    kFilterSweep = 1017,      // code: float
    kFilterPreset = 1018,     // code: 0, 1 or 2
    kFilterMix = 1019,        // code: float
    kResponseCount = 1020,    // code: entries the caller's buffer holds
    kResponseBuffer = 1021,   // code: the caller's buffer of 32-bit entries
    kResponseFill = 1022,
    kScratchEnded = 1030,     // posted by the rate stage's scratch-end callback
    kSetSyncOffset = 1031,    // code: -100 ... 100
    kSetManualTempo = 1032,   // code: flag
    kSetSync = 1033,          // code: flag, value: echoed in 1054 when there is no grid
    kSetAlignStart = 1034,    // code: flag
    kPartnerBpm = 1035,       // code: float BPM of the other deck
    kMatchTempo = 1036,       // code: float BPM to play at
    kBeatLoop = 1039,         // code: beats, 1 ... 64
    kAutoLoop = 1040,         // code: flag
    kMoveLoop = 1041,         // code: grid steps (half beats), signed
    kMoveCue = 1042,          // code: cache index (-1: the selected cue), value: quarter grid steps
    kShiftGrid = 1043,        // code: sixtieths of a grid step; 0 resets the shift
    kToAlignedStart = 1048,
    // Posted by the trigger callback at a loop wrap (the deck broadcasts them on its thread).
    kLoopWrapped = 1050,
    kLoopExited = 1051,
    kLoopStarted = 1052,      // code: loop length in frames (an armed auto loop began)
    kLoopHalved = 1053,       // a pending cut was made at the wrap
    kAutoLoopState = 1054,    // code: flag
    kSyncStarted = 1055,      // posted by the trigger callback when a pending sync start fires
    kReportBegin = 1056,      // the cue report, as posted: broadcast as 1043, 1041, 1042, 1044
    kReportStoredLoop = 1057,
    kReportActiveLoop = 1058,
    kReportEnd = 1059,
    kTrackEnded = 1060,       // posted by the trigger callback for the end marks
    kEndSectionReached = 1061,
    kEndPointReached = 1062,
    kLastMarkReached = 1063,
    kFirstIgnored = 1064,     // this and later first words are dropped
};

// Events (Broadcast code).
enum Event : int {
    kTickAcknowledged = 2,
    kPosition = 999,         // ms
    kLengthScanning = 1000,  // 1 while the length is being learned, 0 when known
    kLengthSoFar = 1001,     // ms
    kLength = 1002,          // ms
    kLoaded = 1003,          // the track
    kUnloaded = 1004,
    kEndOfTrack = 1005,
    kPaused = 1006,
    kStarted = 1007,
    kAtStart = 1008,         // ms
    kAtCue = 1009,           // ms
    kStoredCue = 1010,       // cache index, ms (the cue report: a cue other than the selected one)
    kCacheFilledEvent = 1011,    // cache index, ms
    kCacheReleasedEvent = 1013,  // cache index, ms
    kCacheChangedEvent = 1014,   // cache index
    kCueIndexChanged = 1015,
    kRate = 1016,            // float effective rate
    kVinylOnEvent = 1017,
    kVinylOffEvent = 1018,
    kCueEdited = 1019,       // ms
    kLoadFailed = 1020,      // the offered track (valid during the call): refused while playing, or unreadable
    kPitchSnapped = 1021,
    kLevel = 1022,           // (left << 16) | right, 0 ... 127
    kOutputGain = 1023,      // 0.1 dB
    kPeakLevel = 1024,       // (left << 16) | right, 0 ... 127
    kPlayCounted = 1025,     // the track
    kResponseFilled = 1026,
    kFilterSweepEvent = 1027,
    kFilterMixEvent = 1028,
    kFilterFrequencyEvent = 1029,
    kManualTempoEvent = 1036,  // flag
    kCurrentBpm = 1037,        // float BPM, gridStep
    kMsPerBeat = 1038,         // ms, 0
    kCueMoved = 1039,          // cache index, quarter grid steps
    kLoopMoved = 1040,         // cueIndex, grid steps
    kStoredLoop = 1041,        // start ms, end ms (the cue report: a loop stored with another cue)
    kActiveLoop = 1042,        // loopIn ms, loopOut ms (the cue report: the selected cue's loop)
    kCueReportBegins = 1043,
    kCueReportEnds = 1044,
    kLoopActive = 1045,        // cueIndex, loop length in frames
    kLoopLeft = 1046,          // cueIndex
    kLoopCutEvent = 1047,      // cueIndex, loop length in ms
    kLoopExpandedEvent = 1048, // cueIndex, loop length in ms
    kLoopWrap = 1049,          // cueIndex
    kAutoLoopArmed = 1050,     // flag
    kLoopProgress = 1051,      // float fraction of the loop played; 0 when playback leaves it
    kGrid = 1052,              // grid entries (pointer, valid during the broadcast) or 0, device rate
    kGridOffset = 1053,        // frames, device rate
    kSyncEvent = 1054,         // flag, float BPM
    kSyncPending = 1055,
    kPitchFollowsFader = 1056,
    kSyncOffsetEvent = 1057,   // -100 ... 100
    kAlignStartEvent = 1058,   // flag
    kEndSection = 1060,
    kEndPoint = 1061,
    kLastMark = 1062,
    kQuantizeEvent = 1059,
};

}  // namespace tavu::deck
