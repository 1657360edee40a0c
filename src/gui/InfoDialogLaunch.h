// GetInfo: the record case's "Get Info" command on the selected rows of a track list.
//
// No selection: nothing. One row: the track's InfoDialog; on OK the record is saved (Save(0), which
// writes only the columns that changed). Several rows: after the user confirms, the records of
// every selected row, in selection order, go into one MultipleInfoDialog; on OK the list is saved
// with one SaveTracks request. Records are read by key in one pass and without their analysis blobs
// (TrackList::TrackRecordsWithoutBlobs), so a selection of thousands of rows opens at once and the
// stored blobs are left as they are. Keys whose track has gone are skipped.
//
// Threads: GUI thread (the dialogs are modal). The saves run later on the LibraryWorker.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "gui/InfoDialogFields.h"

class QWidget;

namespace tavu::library {
class TrackList;
}

namespace tavu::gui {

enum class GetInfoResult {
    kNothing,    // no selection, no track found, or the user declined the question
    kCancelled,  // the dialog was cancelled: nothing changed
    kSaved,      // the edits were applied and their save requested
    kNoLibrary,  // the edits were applied but the list has no Library to save them
};

inline const QString kMultipleEditQuestion = QStringLiteral("Are you sure you want to edit information for multiple items?");

// The question before editing several tracks; true for Yes. A message box by default.
using ConfirmMultipleEdit = std::function<bool(QWidget* parent)>;

// genres: the genre box's names (null: the library's own).
GetInfoResult GetInfo(library::TrackList& list, const std::vector<std::int64_t>& selectedKeys, QWidget* parent,
                      const ConfirmMultipleEdit& confirm = {}, GenreNames genres = nullptr);

}  // namespace tavu::gui
