/*
 * Lets the user choose one candidate of a CDDB lookup and posts the choice to the Library. accept
 * copies the selected candidate, completes it from the service when online lookups are allowed,
 * wraps it in a new CddbDisc and posts it with the drive or the list. reject posts only when a
 * drive is held.
 */
#include "gui/CdMatchesDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "library/LibraryRequests.h"

namespace tavu::gui {

namespace {

// Each part is cut to kPartLimit characters before the parts are joined.
QString Part(const std::string& text) { return QString::fromStdString(text).left(CdMatchesDialog::kPartLimit); }

}  // namespace

QString CdMatchesDialog::LineFor(const cd::CddbDiscInfo& disc, const cd::CddbService& service) {
    return Part(disc.title) + QLatin1Char('\\') + Part(disc.artist) + QLatin1Char('\\') +
           Part(service.GenreName(disc.genreId));
}

CdMatchesDialog::CdMatchesDialog(CddbMatchList& matches, cd::CdDrive* drive, library::DiscList* list,
                                 cd::CddbService& service, Notifier& library, QWidget* parent)
    : QDialog(parent), matches_(Ref<CddbMatchList>::Share(&matches)), drive_(Ref<cd::CdDrive>::Share(drive)),
      list_(Ref<library::DiscList>::Share(list)), service_(service), library_(library) {
    setWindowTitle(QStringLiteral("Multiple CD Matches"));
    auto* text = new QLabel(QStringLiteral("We found the following possible matches for this CD. Please select the item "
                                           "that is the closest match for the CD you have inserted."),
                            this);
    text->setWordWrap(true);
    listBox_ = new QListWidget(this);
    for (const auto& disc : matches.discs) listBox_->addItem(LineFor(disc, service));
    // With no candidates nothing is selected, and OK keeps the dialog open.
    if (listBox_->count() > 0) listBox_->setCurrentRow(0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CdMatchesDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CdMatchesDialog::reject);
    connect(listBox_, &QListWidget::itemDoubleClicked, this, &CdMatchesDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(listBox_);
    layout->addWidget(buttons);
}

void CdMatchesDialog::accept() {
    const int row = listBox_->currentRow();
    if (row < 0 || row >= matches_->Count()) return;  // nothing selected: the dialog stays
    cd::CddbDiscInfo candidate = matches_->discs[static_cast<std::size_t>(row)];
    if (service_.IsOnlineAllowed()) {
        // The fetch works on a copy, so a failed fetch leaves the listed candidate as it was; its
        // error text is dropped.
        cd::CddbDiscInfo full = candidate;
        std::string error;
        if (service_.FetchFullDisc(full, &error)) candidate = std::move(full);
    }
    auto* disc = new CddbDisc(std::move(candidate));
    if (drive_) {
        // The drive is tested first, so with both given only StoreDisc is posted.
        library_.Post(kRequestStoreDisc, PointerToWord(disc), PointerToWord(drive_.Detach()));
    } else if (list_) {
        library_.Post(kRequestApplyDisc, PointerToWord(disc), PointerToWord(static_cast<RefObject*>(list_.Detach())));
    } else {
        // With neither a drive nor a list, no request takes the disc, so it is released here.
        disc->Release();
    }
    QDialog::accept();
}

void CdMatchesDialog::reject() {
    // The disc is catalogued all the same, without names.
    if (drive_) library_.Post(kRequestStoreDisc, 0, PointerToWord(drive_.Detach()));
    QDialog::reject();
}

}  // namespace tavu::gui
