// InfoDialog: the song information sheet for one track. Two tabs: "Summary" (read-only facts of
// the record) and "Info" (the editable tags); its caption is the track's name.
//
// On OK the Info page's texts are validated (a refused value is reported, its field gets the focus
// and the dialog stays open); then the fields whose text differs from what the page showed when it
// opened are written into the record, in the write-back order of TrackEdits. Untouched fields are
// not written, so a BPM shown rounded to two decimals never replaces the analysed value. The record
// is changed in memory only; the caller saves it (see InfoDialogLaunch.h). Cancel changes nothing.
//
// Threads: GUI thread only. Ownership: the dialog holds a reference on its record.
#pragma once

#include <QDialog>
#include <array>

#include "core/RefObject.h"
#include "gui/InfoDialogFields.h"
#include "library/TrackEdits.h"
#include "library/TrackRecord.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;

namespace tavu::gui {

class EditNumber;

class InfoDialog : public QDialog {
    Q_OBJECT
public:
    InfoDialog(library::TrackRecord& record, QWidget* parent = nullptr, GenreNames genres = nullptr);

    // The widgets of the Info page, for the tests and the launcher.
    QTabWidget* Tabs() const { return tabs_; }
    QLineEdit* Edit(library::EditField field) const;  // the one-line edits (name ... disc total)
    QComboBox* BpmBox() const { return bpm_; }
    EditNumber* BpmEdit() const { return bpmEdit_; }
    QComboBox* GenreBox() const { return genre_; }
    QPlainTextEdit* CommentEdit() const { return comment_; }
    QCheckBox* CompilationBox() const { return compilation_; }
    // The text a field shows now.
    QString CurrentText(library::EditField field) const;

    ErrorReporter reportError = DefaultErrorReporter();

    void accept() override;

private:
    QWidget* MakeSummaryPage();
    QWidget* MakeInfoPage();
    QWidget* FieldWidget(library::EditField field) const;

    Ref<library::TrackRecord> record_;
    library::FieldTexts shown_;  // what the Info page showed when it opened
    GenreNames genres_ = nullptr;  // the genre box's names; null: the library's own
    QTabWidget* tabs_ = nullptr;
    std::array<QLineEdit*, library::kEditFieldCount> edits_{};
    QComboBox* bpm_ = nullptr;
    EditNumber* bpmEdit_ = nullptr;
    QComboBox* genre_ = nullptr;
    QPlainTextEdit* comment_ = nullptr;
    QCheckBox* compilation_ = nullptr;
};

}  // namespace tavu::gui
