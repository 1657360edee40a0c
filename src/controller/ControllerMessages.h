// The numbers the controller window speaks: the kinds posted to its outlet, the messages it posts
// to itself through its MessagePort, and the codes it broadcasts to the controller logic.
//
// Plain constants; any thread.
#pragma once

#include "core/Message.h"

namespace tavu::controller {

// The outlet's sender id, as its listeners see it.
inline constexpr int kOutletSenderId = 8;

// Kinds posted to the outlet.
inline constexpr Word kOutletTick = 0;
inline constexpr Word kOutletPress = 1;
inline constexpr Word kOutletRelease = 2;
inline constexpr Word kOutletValue = 4;
inline constexpr Word kOutletLoadTrack = 999;  // code: a track record (one reference handed over), value: deck 0 or 1
inline constexpr Word kOutletToGui = 1000;

// Port messages.
inline constexpr unsigned kMessagePress = 1025;
inline constexpr unsigned kMessageRelease = 1026;
inline constexpr unsigned kMessageValue = 1028;
inline constexpr unsigned kMessageTrackLoaded = 1045;  // carries a reference to the track
inline constexpr unsigned kMessageListSaved = 1056;    // carries a reference to the list
inline constexpr unsigned kMessageFromOutlet = 1051;
// Beyond the deck, library and Engine table: a device arrival or removal from the monitor thread,
// and a read thread that ended on an error. Both carry a UnitNodeNotice reference.
inline constexpr unsigned kMessageUnitArrived = 1070;
inline constexpr unsigned kMessageUnitRemoved = 1071;
inline constexpr unsigned kMessageUnitLinkLost = 1072;
// An input report copied on the read thread; carries an InputReportCopy reference.
inline constexpr unsigned kMessageInputReport = 1073;

// Broadcast codes.
inline constexpr Word kTick = 2;
inline constexpr Word kDeckPosition = 999;  // (ms, deck index), at once on the deck's thread
inline constexpr Word kDeckLength = 1000;   // (ms, deck index), at once on the deck's thread
// (channel × 65536 + control, 1 press / 2 release / 15 touch): a screen action the logic deferred
inline constexpr Word kScreenAction = 1019;
inline constexpr Word kUnitArrived = 1027;
inline constexpr Word kUnitRemoved = 1028;
inline constexpr Word kDeckVinylOn = 1030;   // (0, deck index): the deck entered vinyl mode
inline constexpr Word kDeckVinylOff = 1031;  // (0, deck index): the deck left it
inline constexpr Word kInputReport = 1032;   // (InputReportCopy, 0): valid during the broadcast

}  // namespace tavu::controller
