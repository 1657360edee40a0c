/*
 * Builds the editor for several tracks at once: a grid of labelled fields, each with an apply
 * check box, filled with the texts all records share, and on OK turns the checked fields into
 * TrackEdits that are applied to every record. The constructor's lambdas store each widget in
 * edits_ and each box in apply_ under the field's index, and Check, CurrentText, FieldWidget and
 * accept later look them up there. One-line edits are connected before they are filled, so the
 * fill checks their boxes. The comment, genre and compilation widgets are connected only after
 * filling. accept validates, skips unchanged common values, applies, and records applied_ before
 * closing.
 */
#include "gui/MultipleInfoDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "gui/EditNumber.h"

namespace tavu::gui {

using library::EditField;

namespace {

// The enum value is the index into edits_, apply_ and common_, which all have kEditFieldCount
// slots.
std::size_t Index(EditField field) { return static_cast<std::size_t>(field); }

// The fields of this dialog in the order it shows them (it has no name field).
constexpr EditField kShownFields[] = {
    EditField::kArtist,     EditField::kYear,      EditField::kAlbum,    EditField::kTrackNumber,
    EditField::kTrackTotal, EditField::kGrouping,  EditField::kDiscNumber, EditField::kDiscTotal,
    EditField::kComposer,   EditField::kBpm,       EditField::kComment,  EditField::kCompilation,
    EditField::kGenre,
};

}  // namespace

// common_ is computed from records_ after the move; this works because records_ is declared before
// common_, and members are initialised in declaration order.
MultipleInfoDialog::MultipleInfoDialog(std::vector<Ref<library::TrackRecord>> records, QWidget* parent,
                                       GenreNames genres)
    : QDialog(parent), records_(std::move(records)), common_(library::CommonTexts(records_)), genres_(genres) {
    setWindowTitle(tr("Multiple Song Information"));
    setModal(true);
    auto* grid = new QGridLayout;
    // Registers one box per field, so numberPair makes two: one for the number and one for the
    // total.
    const auto applyBox = [&](EditField field) {
        auto* box = new QCheckBox(this);
        box->setToolTip(tr("Apply to every selected track"));
        apply_[Index(field)] = box;
        return box;
    };
    const auto label = [&](const char* caption) { return new QLabel(tr(caption), this); };
    // The BPM field gets an EditNumber, also kept in bpmEdit_. textChanged is connected here,
    // before the fill below, so a setText during the fill already checks the box.
    const auto edit = [&](EditField field, int width = 0) {
        QLineEdit* e = field == EditField::kBpm ? (bpmEdit_ = new EditNumber(this)) : new QLineEdit(this);
        if (width > 0) e->setFixedWidth(width);
        edits_[Index(field)] = e;
        connect(e, &QLineEdit::textChanged, this, [this, field] { Check(field); });
        return e;
    };
    // One cell: the apply box and the field side by side.
    const auto cell = [&](EditField field, QWidget* widget) {
        auto* row = new QHBoxLayout;
        row->addWidget(applyBox(field));
        // A widget given a fixed width (Year at 60) has a maximumWidth below QWIDGETSIZE_MAX. It
        // gets stretch 0 and a trailing stretch, which keeps it at its size on the left. Other
        // widgets take the row's stretch.
        const bool fixedWidth = widget->maximumWidth() < QWIDGETSIZE_MAX;
        row->addWidget(widget, fixedWidth ? 0 : 1);
        if (fixedWidth) row->addStretch(1);
        return row;
    };
    // Puts two fields on one row, each 40 pixels wide with its own box, as in track number "of"
    // track total.
    const auto numberPair = [&](EditField number, EditField total) {
        auto* row = new QHBoxLayout;
        row->addWidget(applyBox(number));
        row->addWidget(edit(number, 40));
        row->addWidget(label("of"));
        row->addWidget(applyBox(total));
        row->addWidget(edit(total, 40));
        row->addStretch(1);
        return row;
    };

    grid->addWidget(label("Artist"), 0, 0);
    grid->addWidget(label("Year"), 0, 1);
    grid->addLayout(cell(EditField::kArtist, edit(EditField::kArtist)), 1, 0);
    grid->addLayout(cell(EditField::kYear, edit(EditField::kYear, 60)), 1, 1);
    grid->addWidget(label("Album"), 2, 0);
    grid->addWidget(label("Track Number"), 2, 1);
    grid->addLayout(cell(EditField::kAlbum, edit(EditField::kAlbum)), 3, 0);
    grid->addLayout(numberPair(EditField::kTrackNumber, EditField::kTrackTotal), 3, 1);
    grid->addWidget(label("Grouping"), 4, 0);
    grid->addWidget(label("Disc Number"), 4, 1);
    grid->addLayout(cell(EditField::kGrouping, edit(EditField::kGrouping)), 5, 0);
    grid->addLayout(numberPair(EditField::kDiscNumber, EditField::kDiscTotal), 5, 1);
    grid->addWidget(label("Composer"), 6, 0);
    grid->addWidget(label("BPM"), 6, 1);
    grid->addLayout(cell(EditField::kComposer, edit(EditField::kComposer)), 7, 0);
    grid->addLayout(cell(EditField::kBpm, edit(EditField::kBpm, 70)), 7, 1);
    // The comment label and, below, its edit span both grid columns.
    grid->addWidget(label("Comments"), 8, 0, 1, 2);
    comment_ = new QPlainTextEdit(this);
    comment_->setFixedHeight(48);
    grid->addLayout(cell(EditField::kComment, comment_), 9, 0, 1, 2);
    grid->addWidget(label("Genre"), 10, 0);
    grid->addWidget(label("Compilation"), 10, 1);
    genre_ = new QComboBox(this);
    grid->addLayout(cell(EditField::kGenre, genre_), 11, 0);
    compilation_ = new QComboBox(this);
    // The two items are the stored No and Yes texts, so findText below matches a common
    // compilation value exactly.
    compilation_->addItem(FieldQText(std::string(library::kCompilationNo)));
    compilation_->addItem(FieldQText(std::string(library::kCompilationYes)));
    grid->addLayout(cell(EditField::kCompilation, compilation_), 11, 1);
    grid->setColumnStretch(0, 1);

    // Fill: boxes clear, then the common texts. setText reports a change for a non-empty text, which
    // checks the box of each one-line edit that shows a common value.
    for (QCheckBox* box : apply_)
        if (box) box->setChecked(false);
    // A field whose records differ has no common value and shows the empty string.
    const auto common = [&](EditField field) { return FieldQText(common_[Index(field)].value_or(std::string())); };
    for (EditField field : kShownFields)
        if (QLineEdit* e = edits_[Index(field)]) e->setText(common(field));
    comment_->setPlainText(common(EditField::kComment));
    FillGenreBox(*genre_, common(EditField::kGenre), genres_);
    {
        const QSignalBlocker quiet(compilation_);
        // Index -1 leaves no choice shown when the records differ, and also when the common text
        // matches neither item.
        compilation_->setCurrentIndex(common_[Index(EditField::kCompilation)]
                                          ? compilation_->findText(common(EditField::kCompilation))
                                          : -1);
    }
    // From here on, changes are the user's.
    connect(comment_, &QPlainTextEdit::textChanged, this, [this] { Check(EditField::kComment); });
    // Both an index change and an edit-text change count, so typing a genre name checks the box as
    // well as picking one from the list.
    connect(genre_, &QComboBox::currentIndexChanged, this, [this] { Check(EditField::kGenre); });
    connect(genre_, &QComboBox::editTextChanged, this, [this] { Check(EditField::kGenre); });
    connect(compilation_, &QComboBox::currentIndexChanged, this, [this] { Check(EditField::kCompilation); });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &MultipleInfoDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &MultipleInfoDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);
}

// Fields the dialog shows no box for have a null slot in apply_ and are ignored.
void MultipleInfoDialog::Check(EditField field) {
    if (QCheckBox* box = apply_[Index(field)]) box->setChecked(true);
}

QLineEdit* MultipleInfoDialog::Edit(EditField field) const { return edits_[Index(field)]; }

QCheckBox* MultipleInfoDialog::ApplyBox(EditField field) const { return apply_[Index(field)]; }

// Gives the widget that takes the focus when accept refuses a field's text.
QWidget* MultipleInfoDialog::FieldWidget(EditField field) const {
    switch (field) {
        case EditField::kComment: return comment_;
        case EditField::kGenre: return genre_;
        case EditField::kCompilation: return compilation_;
        default: return edits_[Index(field)];
    }
}

QString MultipleInfoDialog::CurrentText(EditField field) const {
    switch (field) {
        case EditField::kComment: return comment_->toPlainText();
        case EditField::kGenre: return genre_->currentText();
        case EditField::kCompilation:
            // Anything but a chosen "Yes" (also no choice) clears the flag.
            return FieldQText(std::string(compilation_->currentText() == FieldQText(std::string(library::kCompilationYes))
                                              ? library::kCompilationYes
                                              : library::kCompilationNo));
        default: {
            QLineEdit* e = edits_[Index(field)];
            return e ? e->text() : QString();
        }
    }
}

// Validation stops at the first refused field in kShownFields order, before any record is touched.
// After a refusal, no record changes and applied_ keeps its old contents.
void MultipleInfoDialog::accept() {
    std::vector<library::TrackEdit> edits;
    for (EditField field : kShownFields) {
        QCheckBox* box = apply_[Index(field)];
        if (!box || !box->isChecked()) continue;
        std::string text = FieldStdText(CurrentText(field));
        if (auto error = library::ValidateEdit(field, text)) {
            FieldWidget(field)->setFocus();
            if (reportError) reportError(this, QString::fromStdString(error->message));
            return;
        }
        // Example: three records all have the artist "X"; the fill checked the box, and the text
        // is still "X", so no artist edit is made.
        if (common_[Index(field)] && *common_[Index(field)] == text) continue;
        edits.push_back({field, std::move(text)});
    }
    // Every record gets the same edit list in kMultipleApplyOrder. If every checked field matched
    // its common value, the list is empty and the records stay as they are.
    for (const auto& record : records_) library::ApplyEdits(*record, edits, library::kMultipleApplyOrder);
    // applied_ is set only after a successful apply, which is why it stays empty after Cancel.
    applied_ = std::move(edits);
    QDialog::accept();
}

}  // namespace tavu::gui
