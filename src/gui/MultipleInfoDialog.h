// MultipleInfoDialog: "Multiple Song Information", the editor for several selected tracks at once.
// Each field shows the value every record shares (empty when they differ) and has an apply box;
// only the fields whose box is checked are written, to every record, on OK.
//
// Apply boxes: cleared first, then the texts are filled in, and filling a one-line edit with a
// common value checks its box (the Comments, Genre and Compilation boxes start clear). Any later
// change of an edit's text, or of the genre or compilation box by the user, checks that field's
// box; a text or selection set by the dialog itself checks nothing.
//
// On OK the checked fields are validated in the order shown (a refused value is reported, its field
// gets the focus, the dialog stays open); then each record gets, in the apply order of TrackEdits,
// every checked field whose text is not the common value it showed at opening. Such a field would
// only write back what each record already shows, except for the BPM, whose stored value has more
// than the two decimals shown: leaving it out keeps the analysed tempo. The records change in
// memory; the caller saves them with SaveTracks (InfoDialogLaunch.h). Cancel changes nothing.
//
// Threads: GUI thread only. Ownership: holds a reference on each record.
#pragma once

#include <QDialog>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/RefObject.h"
#include "gui/InfoDialogFields.h"
#include "library/TrackEdits.h"
#include "library/TrackRecord.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace tavu::gui {

class EditNumber;

class MultipleInfoDialog : public QDialog {
    Q_OBJECT
public:
    MultipleInfoDialog(std::vector<Ref<library::TrackRecord>> records, QWidget* parent = nullptr,
                       GenreNames genres = nullptr);

    // The widgets, for the tests. Edit() is null for the comment, genre and compilation fields.
    QLineEdit* Edit(library::EditField field) const;
    EditNumber* BpmEdit() const { return bpmEdit_; }
    QPlainTextEdit* CommentEdit() const { return comment_; }
    QComboBox* GenreBox() const { return genre_; }
    QComboBox* CompilationBox() const { return compilation_; }
    QCheckBox* ApplyBox(library::EditField field) const;
    QString CurrentText(library::EditField field) const;
    // The edits OK applied (empty before OK or after Cancel).
    const std::vector<library::TrackEdit>& AppliedEdits() const { return applied_; }

    ErrorReporter reportError = DefaultErrorReporter();

    void accept() override;

private:
    QWidget* FieldWidget(library::EditField field) const;
    void Check(library::EditField field);

    std::vector<Ref<library::TrackRecord>> records_;
    std::array<std::optional<std::string>, library::kEditFieldCount> common_;
    GenreNames genres_ = nullptr;  // the genre box's names; null: the library's own
    std::array<QLineEdit*, library::kEditFieldCount> edits_{};
    std::array<QCheckBox*, library::kEditFieldCount> apply_{};
    EditNumber* bpmEdit_ = nullptr;
    QPlainTextEdit* comment_ = nullptr;
    QComboBox* genre_ = nullptr;
    QComboBox* compilation_ = nullptr;
    std::vector<library::TrackEdit> applied_;
};

}  // namespace tavu::gui
