/*
 * Maps frame menu command ids onto the record case view, with CanRun and Run sharing one dispatch.
 * Edit commands go through EditFor to the view's CanEdit and DoEdit. The Show Song commands need a
 * list on show and take their key from the frame's trackKeyFor callback. The CD commands need both
 * the installed CD function and a DiscList on show.
 */
#include "gui/RecordCaseCommands.h"

#include "gui/FrameMessages.h"
#include "gui/RecordCaseList.h"
#include "gui/RecordCaseView.h"
#include "library/DiscList.h"
#include "library/TrackRecord.h"

namespace tavu::gui {

namespace {
using Edit = RecordCaseView::Edit;

// Returns false for commands that are not edits, so callers fall through to their own switch. edit
// is written only when it returns true.
bool EditFor(int command, Edit* edit) {
    switch (command) {
        case frame::kDelete: *edit = Edit::kDelete; return true;
        case frame::kSelectAll: *edit = Edit::kSelectAll; return true;
        case frame::kSelectNone: *edit = Edit::kSelectNone; return true;
        case frame::kCut: *edit = Edit::kCut; return true;
        case frame::kCopy: *edit = Edit::kCopy; return true;
        case frame::kPaste: *edit = Edit::kPaste; return true;
        case frame::kUndo: *edit = Edit::kUndo; return true;
        default: return false;
    }
}
}  // namespace

RecordCaseCommands::RecordCaseCommands(RecordCaseView& view, std::function<std::int64_t(int command)> trackKeyFor)
    : view_(view), trackKeyFor_(std::move(trackKeyFor)) {}

// dynamic_cast gives null for a null pointer and for any other RefObject kind; both map to -1.
std::int64_t RecordCaseCommands::TrackKeyOf(const RefObject* track) {
    const auto* record = dynamic_cast<const library::TrackRecord*>(track);
    return record ? record->GetKey() : -1;
}

library::DiscList* RecordCaseCommands::ShownDisc() const {
    return dynamic_cast<library::DiscList*>(view_.CurrentList());
}

bool RecordCaseCommands::CanRun(int command) const {
    Edit edit;
    if (EditFor(command, &edit)) return view_.CanEdit(edit);
    switch (command) {
        case frame::kGetInfo: return view_.CanGetInfo();
        case frame::kShowSongFile: return view_.CanShowSongFile();
        case frame::kPlay: return view_.CanPlay();
        case frame::kShowPlayerA:
        case frame::kShowPlayerB:
        // Enabled with any list on show. When no track is held, Run still goes ahead and passes
        // -1.
        case frame::kShowNext: return view_.CurrentList() != nullptr;
        case frame::kGetCdInfo:
        case frame::kGetCdTrackNames:
        case frame::kSubmitCdTrackNames: return cdCommands_ && ShownDisc() != nullptr;
        default: return false;
    }
}

void RecordCaseCommands::Run(int command) {
    Edit edit;
    if (EditFor(command, &edit)) return view_.DoEdit(edit);
    switch (command) {
        case frame::kGetInfo: view_.GetInfo(); break;
        case frame::kShowSongFile: view_.ShowSongFile(); break;
        case frame::kPlay: view_.Play(); break;
        case frame::kShowPlayerA:
        case frame::kShowPlayerB:
        // Without a trackKeyFor callback, the view is asked to show key -1.
        case frame::kShowNext: view_.ShowSong(trackKeyFor_ ? trackKeyFor_(command) : -1); break;
        case frame::kGetCdInfo:
        case frame::kGetCdTrackNames:
        case frame::kSubmitCdTrackNames:
            // Both conditions are checked again here, because the shown list or the CD function
            // may have changed since CanRun.
            if (library::DiscList* disc = ShownDisc(); disc && cdCommands_) cdCommands_(command, *disc);
            break;
        default: break;
    }
}

// Only the track list counts as this case's focus. A null focus and any other widget do not.
bool RecordCaseCommands::OwnsFocus(const QWidget* focus) const {
    return focus != nullptr && focus == &view_.List();
}

}  // namespace tavu::gui
