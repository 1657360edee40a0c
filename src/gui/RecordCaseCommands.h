// RecordCaseCommands: the frame's menu commands that the record case answers, by command id: Get
// Info, Show Song File, Play, Select None, the Show Song entries and the edit commands while the
// list has the focus (the filter box is a line edit, which the frame edits itself), and the CD
// commands (Get CD Info, Get CD Track Names, Submit CD Track Names), which are enabled while the
// list on show is a disc and run through the CD functions the program sets (none: disabled).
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

namespace tavu::library {
class DiscList;
}

namespace tavu::gui {

class RecordCaseView;

class RecordCaseCommands final : public FrameCaseCommands {
public:
    RecordCaseCommands(RecordCaseView& view, std::function<std::int64_t(int command)> trackKeyFor);

    // The key of a track the frame holds (a TrackRecord as a RefObject); -1 for none or another kind.
    static std::int64_t TrackKeyOf(const RefObject* track);

    // Runs a CD command on the disc list on show.
    using CdCommands = std::function<void(int command, library::DiscList& list)>;
    void SetCdCommands(CdCommands run) { cdCommands_ = std::move(run); }

    bool CanRun(int command) const override;
    void Run(int command) override;
    bool OwnsFocus(const QWidget* focus) const override;

private:
    RecordCaseView& view_;
    library::DiscList* ShownDisc() const;

    std::function<std::int64_t(int command)> trackKeyFor_;
    CdCommands cdCommands_;
};

}  // namespace tavu::gui
