/*
 * Opens the single-track or multiple-track info dialog for the selected keys and turns the user's
 * choice and the save outcome into a GetInfoResult.
 */
#include "gui/InfoDialogLaunch.h"

#include <QMessageBox>

#include "gui/InfoDialog.h"
#include "gui/MultipleInfoDialog.h"
#include "library/LibraryRequests.h"
#include "library/TrackList.h"

namespace tavu::gui {

namespace {

bool AskMultipleEdit(QWidget* parent) {
    return QMessageBox::question(parent, QStringLiteral("TAVU"), kMultipleEditQuestion,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace

GetInfoResult GetInfo(library::TrackList& list, const std::vector<std::int64_t>& selectedKeys, QWidget* parent,
                      const ConfirmMultipleEdit& confirm, GenreNames genres) {
    if (selectedKeys.empty()) return GetInfoResult::kNothing;
    // The question comes only for two or more keys; a supplied confirm hook replaces the message
    // box, and No ends with kNothing.
    if (selectedKeys.size() > 1 && !(confirm ? confirm(parent) : AskMultipleEdit(parent))) return GetInfoResult::kNothing;

    std::vector<Ref<library::TrackRecord>> records;
    // A nonzero status from the read, or no records at all, also ends with kNothing.
    if (list.TrackRecordsWithoutBlobs(selectedKeys, &records) != 0 || records.empty()) return GetInfoResult::kNothing;

    // The branch follows the key count, not the record count, so two keys yielding one record
    // still open the multiple dialog.
    if (selectedKeys.size() == 1) {
        InfoDialog dialog(*records.front(), parent, genres);
        if (dialog.exec() != QDialog::Accepted) return GetInfoResult::kCancelled;
        // A Save result of 1 becomes kNoLibrary, any other kSaved.
        return records.front()->Save(library::kUpdateEverything) == 1 ? GetInfoResult::kNoLibrary : GetInfoResult::kSaved;
    }

    MultipleInfoDialog dialog(records, parent, genres);
    if (dialog.exec() != QDialog::Accepted) return GetInfoResult::kCancelled;
    Notifier* library = list.GetSaveTarget();
    // Without a save target nothing is requested.
    if (!library) return GetInfoResult::kNoLibrary;
    RequestSaveTracks(*library, std::move(records));
    return GetInfoResult::kSaved;
}

}  // namespace tavu::gui
