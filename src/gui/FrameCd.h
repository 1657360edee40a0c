// FrameCd: the program's audio CD functions as the frame uses them. It owns the CDDB service (made
// from the profile's CDDB settings and the library's genre names) and the context the Library's CD
// jobs share (the service, the disc images walked as drives, the Library's job queue), runs the
// record case's CD commands on the disc list on show, and opens the match dialog for the frame's
// 1029 and 1030 messages.
//
// The context is handed to the Library before it opens and must outlive the Library's open
// period; the dialogs it opens refer to the service, so this object outlives the frame as well.
//
// Threads: GUI thread (the Library's jobs read the context on its worker thread while it is open).
// Owner: the program's start-up object.
#pragma once

#include <QDialog>
#include <QPointer>

#include <memory>
#include <string>
#include <vector>

#include "cd/CddbService.h"
#include "core/Notifier.h"
#include "core/RefObject.h"
#include "library/CdJobs.h"

namespace tavu {
class Library;
class Profile;
}  // namespace tavu

namespace tavu::library {
class DiscList;
}

namespace tavu::gui {

class FrameCd {
public:
    FrameCd(const Profile& profile, Library& library);
    // The dialogs still open go first: they refer to the service.
    ~FrameCd();
    FrameCd(const FrameCd&) = delete;
    FrameCd& operator=(const FrameCd&) = delete;

    // For Library::SetCdContext, before the Library opens.
    CdContext* Context() { return &context_; }
    cd::CddbService& Service() { return *service_; }

    // Get CD Track Names (179) and Submit CD Track Names (180) post their request with the list,
    // one reference handed over; Get CD Info (185) opens the CD Info dialog over `parent`, modal
    // to it.
    void RunCommand(int command, library::DiscList& list, QWidget* parent);
    // Opens the match dialog for a match list and the drive (1013) or the disc list (1015) the
    // candidates are for. Anything else is passed over. The dialog takes its own references.
    void OpenMatches(RefObject* matches, RefObject* target, QWidget* parent);

    // Deletes the dialogs still open, so the lists they hold go back while the Library is open.
    void CloseDialogs();

    // The library's genre names in order, which is also the service's genre list.
    static std::vector<std::string> LibraryGenreNames();

private:
    void ShowOwned(QDialog* dialog, QWidget* parent);

    Library& library_;
    std::unique_ptr<cd::CddbService> service_;
    CdContext context_;
    std::vector<QPointer<QDialog>> dialogs_;
};

}  // namespace tavu::gui
