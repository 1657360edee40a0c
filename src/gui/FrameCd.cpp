/*
 * Gives the main frame its audio CD functions: it builds the CDDB service from the profile's CDDB
 * settings and the ID3 genre names, and fills the context the Library's CD jobs read (that
 * service, the disc images from the profile, a job queue that posts to this Library). Record case
 * CD commands become either a request posted to the Library or a CD Info dialog, and a match list
 * becomes a match dialog. Each dialog opened is tracked by a guarded pointer, so CloseDialogs,
 * also run from the destructor, can delete those still open before the service they refer to goes.
 */
#include "gui/FrameCd.h"

#include <QWidget>

#include "cd/CdDrive.h"
#include "cd/CdSettings.h"
#include "gui/CdInfoDialog.h"
#include "gui/CdMatchesDialog.h"
#include "gui/FrameMessages.h"
#include "library/DiscList.h"
#include "library/Id3Genres.h"
#include "library/Library.h"
#include "library/LibraryRequests.h"

namespace tavu::gui {

// Builds one name per ID3 genre number, from 0 up to kId3GenreCount - 1, so a name's index in the
// vector is its genre number.
std::vector<std::string> FrameCd::LibraryGenreNames() {
    std::vector<std::string> names;
    names.reserve(library::kId3GenreCount);
    for (int number = 0; number < library::kId3GenreCount; ++number)
        names.emplace_back(library::Id3GenreName(number));
    return names;
}

FrameCd::FrameCd(const Profile& profile, Library& library)
    : library_(library),
      service_(std::make_unique<cd::CddbService>(cd::ReadCddbSettings(profile), LibraryGenreNames())) {
    context_.service = service_.get();
    context_.images = cd::ReadDiscImages(profile);
    // The lambda holds a pointer to this Library, so every job queued through the context lands in
    // this Library's queue.
    Library* target = &library_;
    context_.queueJob = [target](LibraryJob* job) { target->QueueJob(job); };
}

FrameCd::~FrameCd() { CloseDialogs(); }

void FrameCd::RunCommand(int command, library::DiscList& list, QWidget* parent) {
    switch (command) {
    case frame::kGetCdTrackNames:
    case frame::kSubmitCdTrackNames: {
        const Word request = command == frame::kGetCdTrackNames ? kRequestLookupDisc : kRequestSubmitDisc;
        // The Library finds the disc list behind the RefObject and gives the reference back.
        RefObject* object = &list;
        // The extra reference travels with the posted word and keeps the list alive while the
        // request waits; the Library gives it back once it has found the list.
        object->AddRef();
        library_.Post(request, PointerToWord(object), 0);
        break;
    }
    case frame::kGetCdInfo: {
        // Modal to the frame: no second CD Info and no other list on show while it is open.
        auto* dialog = new CdInfoDialog(list, service_->GenreList(), library_, parent);
        dialog->setWindowModality(Qt::WindowModal);
        ShowOwned(dialog, parent);
        break;
    }
    default: break;
    }
}

void FrameCd::OpenMatches(RefObject* matches, RefObject* target, QWidget* parent) {
    // A match list of another type, or a target that is neither a drive nor a disc list, opens
    // nothing; otherwise exactly one of drive and list is non-null when passed to the dialog.
    auto* candidates = dynamic_cast<CddbMatchList*>(matches);
    if (!candidates) return;
    auto* drive = dynamic_cast<cd::CdDrive*>(target);
    auto* list = dynamic_cast<library::DiscList*>(target);
    if (!drive && !list) return;
    ShowOwned(new CdMatchesDialog(*candidates, drive, list, *service_, library_, parent), parent);
}

// The dialogs go when closed and are shown centred over the frame.
void FrameCd::ShowOwned(QDialog* dialog, QWidget* parent) {
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->adjustSize();
    if (parent) dialog->move(parent->geometry().center() - dialog->rect().center());
    // Entries for dialogs that closed and deleted themselves are null by now; they are dropped
    // here so the vector does not grow with every dialog ever opened.
    std::erase_if(dialogs_, [](const QPointer<QDialog>& open) { return open.isNull(); });
    dialogs_.emplace_back(dialog);
    dialog->show();
}

void FrameCd::CloseDialogs() {
    // Deleting the data of a null QPointer is a no-op, so dialogs already closed are skipped.
    for (const QPointer<QDialog>& dialog : dialogs_) delete dialog.data();
    dialogs_.clear();
}

}  // namespace tavu::gui
