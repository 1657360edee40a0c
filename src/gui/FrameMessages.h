// The numbers of the messages the main frame's listener posts to its port, and of its commands.
//
// 1025-1034 are the frame's window messages of old; 1040-1044 carry the library notices whose work
// touches timers or windows, which must happen on the GUI thread. Messages marked "owned" carry an
// object made for the message; whoever handles or drops the message deletes or releases it.
#pragma once

namespace tavu::gui::frame {

inline constexpr unsigned kShowProgress = 1025;     // timer 2001 fired
inline constexpr unsigned kJobEnded = 1026;         // library 1000 or 1003
inline constexpr unsigned kAdvanceAutopilot = 1027; // Engine 1017
inline constexpr unsigned kCddbStatus = 1028;       // start-up: the record case shows the CDDB status
inline constexpr unsigned kMultipleMatches = 1029;  // library 1013: two counted objects
inline constexpr unsigned kFuzzyMatches = 1030;     // library 1015: two counted objects
inline constexpr unsigned kCddbUnreachable = 1031;  // library 1016
inline constexpr unsigned kNextTrack = 1032;        // Engine 1018: counted track or 0
inline constexpr unsigned kTrackOnA = 1033;         // deck A 1003 (counted track) or 1004 (0)
inline constexpr unsigned kTrackOnB = 1034;         // deck B 1003 or 1004
inline constexpr unsigned kAddBegins = 1040;        // library 999
inline constexpr unsigned kRemoveBegins = 1041;     // library 1002: wParam the number of keys
inline constexpr unsigned kJobFailed = 1042;        // library 1018: owned std::string, lParam the request
inline constexpr unsigned kAddTotals = 1043;        // library 1019: owned AddJobCounts
inline constexpr unsigned kVolumeChanged = 1044;    // an optical drive's medium came or went

// The frame's timers, by their old ids.
inline constexpr int kJobTimerId = 2001;
inline constexpr int kJobTimerMs = 2000;
inline constexpr int kTickTimerId = 2003;
inline constexpr int kTickMs = 25;

// Menu commands.
enum Command : int {
    kAddFile = 153,
    kAddFolder = 154,
    kGetInfo = 158,
    kShowSongFile = 159,
    kSelectNone = 164,
    kPreferences = 165,
    kPlay = 166,
    kNextSong = 167,
    kPreviousSong = 168,
    kGetCdTrackNames = 179,
    kSubmitCdTrackNames = 180,
    kTrackScan = 183,
    kGetCdInfo = 185,
    kShowPlayerA = 203,
    kShowPlayerB = 204,
    kShowNext = 205,
    kHelp = 210,
    kSelectAll = 57642,
    kDelete = 57632,
    kCopy = 57634,
    kCut = 57635,
    kPaste = 57637,
    kUndo = 57643,
    kAbout = 57664,
    kExit = 57665,
};

// The edit commands, which act on the focused widget.
inline bool IsEditCommand(int command) {
    switch (command) {
    case kUndo: case kCut: case kCopy: case kPaste: case kDelete: case kSelectAll: return true;
    default: return false;
    }
}

}  // namespace tavu::gui::frame
