/*
 * Builds a modal two-tab sheet for one track record: a Summary page of read-only labels and an
 * Info page of editors filled from shown_, the field texts read once at construction. edits_ keeps
 * the one-line editors by field index, while BPM, genre, comment and compilation have their own
 * widgets; FieldWidget and CurrentText map each EditField to its widget and its text. accept
 * compares every field's current text with shown_, validates only the changed ones and hands them
 * to ApplyEdits before closing. The record is held through a shared reference for the dialog's
 * whole life.
 */
#include "gui/InfoDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include "gui/EditNumber.h"

namespace tavu::gui {

using library::EditField;

namespace {

// The Summary page shows at most this many characters of a fact.
constexpr int kSummaryTextLimit = 253;

// EditField values index shown_.text and edits_ directly, the same way accept turns a loop index
// back into a field.
std::size_t Index(EditField field) { return static_cast<std::size_t>(field); }

QLabel* SummaryText(const std::string& text, QWidget* parent) {
    // Longer texts are cut: a 300-character path shows only its first 253 characters; the label's
    // text can be selected with the mouse.
    auto* label = new QLabel(QString::fromStdString(text).left(kSummaryTextLimit), parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

InfoDialog::InfoDialog(library::TrackRecord& record, QWidget* parent, GenreNames genres)
    : QDialog(parent), record_(Ref<library::TrackRecord>::Share(&record)), shown_(library::ReadFieldTexts(record)),
      genres_(genres) {
    setWindowTitle(QString::fromStdString(record.GetName()));
    setModal(true);
    tabs_ = new QTabWidget(this);
    tabs_->addTab(MakeSummaryPage(), tr("Summary"));
    tabs_->addTab(MakeInfoPage(), tr("Info"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &InfoDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &InfoDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addWidget(buttons);
}

QWidget* InfoDialog::MakeSummaryPage() {
    const library::TrackRecord& r = *record_;
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    auto* icon = new QLabel(page);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MediaVolume).pixmap(32, 32));
    // The icon spans the three title rows in column 0.
    grid->addWidget(icon, 0, 0, 3, 1, Qt::AlignTop);

    QFont large = font();
    large.setPixelSize(12);
    // The first title line is the name followed by the formatted time in parentheses; with artist
    // and album it fills rows 0 to 2 of columns 1 and 2.
    const std::string title = r.GetName() + " (" + r.FormatTime() + ")";
    int row = 0;
    for (const std::string& line : {title, r.GetArtist(), r.GetAlbum()}) {
        QLabel* text = SummaryText(line, page);
        text->setFont(large);
        grid->addWidget(text, row++, 1, 1, 2);
    }
    QFont bold = font();
    bold.setWeight(QFont::Bold);
    const std::pair<const char*, std::string> facts[] = {
        {"Kind:", r.GetKind()},
        {"Size:", r.FormatSize()},
        {"Bit Rate:", r.FormatBitRate()},
        {"Sample Rate:", r.FormatSampleRate()},
        {"Date Modified:", r.FormatDateModified()},
        {"PlayCount:", r.FormatPlayCount()},
        {"Last Played:", r.FormatLastPlay()},
        {"Format:", r.GetFormat()},
        {"Channels:", r.FormatChannels()},
        {"ID3 Tag:", r.GetID3Tag()},
        {"Encoded With:", r.GetEncoder()},
        {"Where:", r.GetFilePath()},
    };
    // The facts continue from row 3, one per row: the bold label right-aligned in column 1 and the
    // wrapping value in column 2.
    for (const auto& [label, text] : facts) {
        auto* name = new QLabel(tr(label), page);
        name->setFont(bold);
        grid->addWidget(name, row, 1, Qt::AlignRight | Qt::AlignTop);
        QLabel* value = SummaryText(text, page);
        value->setWordWrap(true);
        grid->addWidget(value, row++, 2);
    }
    grid->setColumnStretch(2, 1);
    // The empty row after the last fact takes the spare height, so the facts stay at the top.
    grid->setRowStretch(row, 1);
    return page;
}

QWidget* InfoDialog::MakeInfoPage() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    const auto text = [&](EditField field) { return FieldQText(shown_.text[Index(field)]); };
    // Each call records its editor in edits_ under its field; a width of 0 leaves the editor free
    // to stretch.
    const auto edit = [&](EditField field, int width = 0) {
        auto* e = new QLineEdit(text(field), page);
        if (width > 0) e->setFixedWidth(width);
        edits_[Index(field)] = e;
        return e;
    };
    const auto label = [&](const char* caption) { return new QLabel(tr(caption), page); };
    // The number and its total share one grid cell as "N of M", each editor 40 pixels wide.
    const auto numberPair = [&](EditField number, EditField total) {
        auto* row = new QHBoxLayout;
        row->addWidget(edit(number, 40));
        row->addWidget(label("of"));
        row->addWidget(edit(total, 40));
        row->addStretch(1);
        return row;
    };

    grid->addWidget(label("Name"), 0, 0, 1, 4);
    grid->addWidget(edit(EditField::kName), 1, 0, 1, 4);
    grid->addWidget(label("Artist"), 2, 0, 1, 3);
    grid->addWidget(label("Year"), 2, 3);
    grid->addWidget(edit(EditField::kArtist), 3, 0, 1, 3);
    grid->addWidget(edit(EditField::kYear, 60), 3, 3);
    grid->addWidget(label("Album"), 4, 0, 1, 3);
    grid->addWidget(label("Track Number"), 4, 3);
    grid->addWidget(edit(EditField::kAlbum), 5, 0, 1, 3);
    grid->addLayout(numberPair(EditField::kTrackNumber, EditField::kTrackTotal), 5, 3);
    grid->addWidget(label("Grouping"), 6, 0, 1, 3);
    grid->addWidget(label("Disc Number"), 6, 3);
    grid->addWidget(edit(EditField::kGrouping), 7, 0, 1, 3);
    grid->addLayout(numberPair(EditField::kDiscNumber, EditField::kDiscTotal), 7, 3);
    grid->addWidget(label("Composer"), 8, 0, 1, 3);
    grid->addWidget(label("BPM"), 8, 3);
    grid->addWidget(edit(EditField::kComposer), 9, 0, 1, 3);

    // The box offers the alternatives of the record's BPM, but with no item selected and the edit
    // text taken from shown_, so the sheet opens with the stored field text, not the first
    // alternative; NoInsert keeps typed values out of the list.
    bpm_ = new QComboBox(page);
    bpmEdit_ = new EditNumber(bpm_);
    bpm_->setLineEdit(bpmEdit_);
    bpm_->setInsertPolicy(QComboBox::NoInsert);
    for (const std::string& value : library::BpmAlternatives(record_->GetBpm())) bpm_->addItem(FieldQText(value));
    bpm_->setCurrentIndex(-1);
    bpm_->setEditText(text(EditField::kBpm));
    grid->addWidget(bpm_, 9, 3);

    grid->addWidget(label("Comments"), 10, 0, 1, 4);
    comment_ = new QPlainTextEdit(text(EditField::kComment), page);
    comment_->setFixedHeight(48);
    grid->addWidget(comment_, 11, 0, 1, 4);
    grid->addWidget(label("Genre"), 12, 0, 1, 2);
    genre_ = new QComboBox(page);
    // A null genres_ is passed on as it is.
    FillGenreBox(*genre_, text(EditField::kGenre), genres_);
    grid->addWidget(genre_, 13, 0, 1, 2);
    compilation_ = new QCheckBox(tr("Part of a compilation"), page);
    // Checked only when the stored text equals kCompilationYes. Unchecked reads back as
    // kCompilationNo, so a stored text that is neither counts as changed on OK.
    compilation_->setChecked(shown_.text[Index(EditField::kCompilation)] == library::kCompilationYes);
    grid->addWidget(compilation_, 13, 2, 1, 2);
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(14, 1);
    return page;
}

// Null for any field that MakeInfoPage gave no line edit, such as BPM, genre, comment and
// compilation, since edits_ starts all null.
QLineEdit* InfoDialog::Edit(EditField field) const { return edits_[Index(field)]; }

QWidget* InfoDialog::FieldWidget(EditField field) const {
    switch (field) {
        case EditField::kBpm: return bpm_;
        case EditField::kGenre: return genre_;
        case EditField::kComment: return comment_;
        case EditField::kCompilation: return compilation_;
        // Every other field is one of the line edits.
        default: return edits_[Index(field)];
    }
}

QString InfoDialog::CurrentText(EditField field) const {
    switch (field) {
        case EditField::kBpm: return bpm_->currentText();
        case EditField::kGenre: return genre_->currentText();
        case EditField::kComment: return comment_->toPlainText();
        case EditField::kCompilation:
            // The box is turned back into the stored texts so it compares with shown_ like any
            // other field.
            return FieldQText(std::string(compilation_->isChecked() ? library::kCompilationYes : library::kCompilationNo));
        default: return edits_[Index(field)]->text();
    }
}

void InfoDialog::accept() {
    // Fields are checked in the order the page shows them, so the first refusal is the top one.
    std::vector<library::TrackEdit> edits;
    for (std::size_t i = 0; i < library::kEditFieldCount; ++i) {
        const auto field = static_cast<EditField>(i);
        std::string text = FieldStdText(CurrentText(field));
        // An unchanged field is neither validated nor written, so a stored value that ValidateEdit
        // would refuse does not block OK unless the user edits it.
        if (text == shown_.text[i]) continue;
        // At the first refusal the Info tab (index 1) is shown, the field gets the focus, and the
        // method returns before ApplyEdits, so no edit is written, not even the ones that passed.
        if (auto error = library::ValidateEdit(field, text)) {
            QWidget* widget = FieldWidget(field);
            tabs_->setCurrentIndex(1);
            widget->setFocus();
            // With no reporter set, the dialog just stays open with the focus on the refused
            // field.
            if (reportError) reportError(this, QString::fromStdString(error->message));
            return;
        }
        edits.push_back({field, std::move(text)});
    }
    // Runs only after every changed field has passed, and also with an empty list when nothing
    // changed; QDialog::accept then closes the dialog as accepted.
    library::ApplyEdits(*record_, edits, library::kInfoWriteBackOrder);
    QDialog::accept();
}

}  // namespace tavu::gui
