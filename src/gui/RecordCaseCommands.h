// RecordCaseCommands: the frame's menu commands that the record case answers, by command id: Get
// Info, Show Song File, Play, Select None, the Show Song entries and the edit commands while the
// list has the focus (the filter box is a line edit, which the frame edits itself). The CD
// commands stay disabled until the CD functions join.
//
// Show Song needs the track on a player or the autopilot's next track, which the frame holds:
// trackKeyFor(command) gives its key (-1 for none).
//
// Threads: GUI thread. Owner: whoever wires the frame; the view must outlive it.
#pragma once

#include <cstdint>
#include <functional>

#include "core/RefObject.h"
#include "gui/FrameServices.h"

namespace tavu::gui {

class RecordCaseView;

class RecordCaseCommands final : public FrameCaseCommands {
public:
    RecordCaseCommands(RecordCaseView& view, std::function<std::int64_t(int command)> trackKeyFor);

    // The key of a track the frame holds (a TrackRecord as a RefObject); -1 for none or another kind.
    static std::int64_t TrackKeyOf(const RefObject* track);

    bool CanRun(int command) const override;
    void Run(int command) override;
    bool OwnsFocus(const QWidget* focus) const override;

private:
    RecordCaseView& view_;
    std::function<std::int64_t(int command)> trackKeyFor_;
};

}  // namespace tavu::gui
