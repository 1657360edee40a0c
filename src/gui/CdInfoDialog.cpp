/*
 * Shows a disc list's album fields for editing and writes them back. The constructor fills each
 * widget from the list. accept checks every text against its limit in a fixed order and stops at
 * the first refused one. Only when all pass does it write the fields into the list, post its save
 * request through RequestSaveList and close the dialog.
 */
#include "gui/CdInfoDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "library/LibraryRequests.h"

namespace tavu::gui {

namespace {

QLineEdit* DigitsEdit(int digits, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    // Digits only; the length is checked on OK so that a pasted longer number is reported.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    // The limit is one more than allowed, so an overlong entry is refused on OK rather than cut to
    // fit: a pasted 202456 in the year becomes 20245 and is reported.
    edit->setMaxLength(digits + 1);
    return edit;
}

// A hidden value gives an empty field, and on OK an empty field reads back as 0 through toInt, so
// a 0 disc number survives an unedited round trip.
QString NumberText(int value, bool shown) { return shown ? QString::number(value) : QString(); }

}  // namespace

CdInfoDialog::CdInfoDialog(library::DiscList& list, const std::vector<std::string>& genres, Notifier& library,
                           QWidget* parent)
    : QDialog(parent), list_(Ref<library::DiscList>::Share(&list)), library_(library) {
    setWindowTitle(QStringLiteral("CD Info"));
    auto* grid = new QGridLayout;
    artist_ = new QLineEdit(QString::fromStdString(list.GetArtist()), this);
    composer_ = new QLineEdit(QString::fromStdString(list.GetComposer()), this);
    album_ = new QLineEdit(QString::fromStdString(list.GetName()), this);
    discNumber_ = DigitsEdit(3, this);
    discTotal_ = DigitsEdit(3, this);
    year_ = DigitsEdit(4, this);
    discNumber_->setText(NumberText(list.GetDiscNumber(), list.GetDiscNumber() != 0));
    discTotal_->setText(NumberText(list.GetDiscTotal(), list.GetDiscTotal() != 0));
    year_->setText(NumberText(list.GetYear(), list.GetYear() > 0));
    genre_ = new QComboBox(this);
    genre_->setEditable(true);
    for (const auto& name : genres) genre_->addItem(QString::fromStdString(name));
    // The combo box is editable, so a genre missing from the given names still shows as its text.
    genre_->setCurrentText(QString::fromStdString(list.GetGenre()));
    compilation_ = new QCheckBox(QStringLiteral("CD Compilation"), this);
    compilation_->setChecked(list.GetCompilation() != 0);

    // The grid has four columns: the disc-number row uses all four for label, number, "of" and
    // total, while genre and year take two columns each.
    grid->addWidget(new QLabel(QStringLiteral("Artist"), this), 0, 0, 1, 4);
    grid->addWidget(artist_, 1, 0, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("Composer"), this), 2, 0, 1, 4);
    grid->addWidget(composer_, 3, 0, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("Album"), this), 4, 0, 1, 4);
    grid->addWidget(album_, 5, 0, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("Disc Number"), this), 6, 0);
    grid->addWidget(discNumber_, 6, 1);
    grid->addWidget(new QLabel(QStringLiteral("of"), this), 6, 2);
    grid->addWidget(discTotal_, 6, 3);
    grid->addWidget(new QLabel(QStringLiteral("Genre"), this), 7, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Year"), this), 7, 2, 1, 2);
    grid->addWidget(genre_, 8, 0, 1, 2);
    grid->addWidget(year_, 8, 2, 1, 2);
    grid->addWidget(compilation_, 9, 0, 1, 4);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CdInfoDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CdInfoDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);
}

void CdInfoDialog::accept() {
    struct Check {
        QWidget* widget;
        QString text;
        int limit;
        bool digits;
    };
    const Check checks[] = {
        {artist_, artist_->text(), kTextLimit, false},         {composer_, composer_->text(), kTextLimit, false},
        {album_, album_->text(), kTextLimit, false},           {discNumber_, discNumber_->text(), 3, true},
        {discTotal_, discTotal_->text(), 3, true},             {genre_, genre_->currentText(), kTextLimit, false},
        {year_, year_->text(), 4, true},
    };
    for (const auto& check : checks) {
        // Length is QString::size against the limit; e.g. a year of 20245 is 5 > 4 and is refused.
        bool bad = check.text.size() > check.limit;
        if (check.digits)
            for (const QChar c : check.text) bad = bad || c < QLatin1Char('0') || c > QLatin1Char('9');
        if (!bad) continue;
        check.widget->setFocus();
        // reportError may be empty; the field still gets the focus and the dialog stays open.
        if (reportError)
            reportError(this, check.digits ? QStringLiteral("Please enter a number of no more than %1 digits.").arg(check.limit)
                                           : QStringLiteral("Please enter no more than %1 characters.").arg(check.limit));
        return;
    }
    // Every field is written, changed or not, before the save request is posted.
    library::DiscList& list = *list_;
    list.SetArtist(artist_->text().toStdString());
    list.SetComposer(composer_->text().toStdString());
    list.SetName(album_->text().toStdString());
    // An empty field gives 0 through toInt.
    list.SetDiscNumber(discNumber_->text().toInt());
    list.SetDiscTotal(discTotal_->text().toInt());
    list.SetGenre(genre_->currentText().toStdString());
    list.SetYear(year_->text().toInt());
    list.SetCompilation(compilation_->isChecked() ? 1 : 0);
    RequestSaveList(library_, &list);
    // The dialog closes only after the request is posted; every refusal above returns first.
    QDialog::accept();
}

}  // namespace tavu::gui
