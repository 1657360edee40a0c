// CdMatchesDialog ("Multiple CD Matches"): the candidates of an ambiguous CDDB lookup, one line
// each ("title\artist\genre", each part at most 253 characters), the first selected.
//
// Made with the match list and either the drive holding the disc (notice 1013) or the disc list
// that was looked up again (notice 1015); it holds a reference on each. OK takes the selected
// candidate, completes it from the server (when lookups are allowed; otherwise, or when that
// fails, the candidate is taken as listed) and posts StoreDisc(candidate, drive) or
// ApplyDisc(candidate, list) to the Library. Cancel posts StoreDisc(none, drive), so the disc is
// still catalogued unnamed; for a list it posts nothing.
//
// Threads: GUI thread only (the fetch of the chosen candidate runs here, after the lookup job
// ended). Ownership: references on the match list and on the drive or list.
#pragma once

#include <QDialog>

#include "cd/CdDrive.h"
#include "cd/CddbService.h"
#include "core/Notifier.h"
#include "core/RefObject.h"
#include "library/CdJobs.h"
#include "library/DiscList.h"

class QListWidget;

namespace tavu::gui {

class CdMatchesDialog : public QDialog {
public:
    static constexpr int kPartLimit = 253;
    // Exactly one of drive and list is given.
    CdMatchesDialog(CddbMatchList& matches, cd::CdDrive* drive, library::DiscList* list, cd::CddbService& service,
                    Notifier& library, QWidget* parent = nullptr);

    QListWidget* List() const { return listBox_; }
    // The line shown for a candidate.
    static QString LineFor(const cd::CddbDiscInfo& disc, const cd::CddbService& service);

    void accept() override;
    void reject() override;

private:
    Ref<CddbMatchList> matches_;
    Ref<cd::CdDrive> drive_;
    Ref<library::DiscList> list_;
    cd::CddbService& service_;
    Notifier& library_;
    QListWidget* listBox_;
};

}  // namespace tavu::gui
