// CdInfoDialog ("CD Info"): the album fields of the disc list on show: artist, composer, album,
// disc number "of" disc total, genre (a combo box holding the genre list, editable), year and
// "CD Compilation".
//
// It opens with the list's values (disc number and total only when not 0, the year only above 0).
// On OK every text is checked against its limit (253 characters; 3 digits for the disc numbers, 4
// for the year, digits only); a refused value is reported, its field gets the focus and the
// dialog stays open. Then the values are written into the list and its SaveList request is posted
// to the Library, whose job stores the album fields and copies them to every track of the disc.
// Cancel changes nothing.
//
// The frame opens it with command 185 ("Get C&D Info...\tCtrl+Shift+I") for the current DiscList.
//
// Threads: GUI thread only. Ownership: the dialog holds a reference on the list.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "core/Notifier.h"
#include "core/RefObject.h"
#include "gui/InfoDialogFields.h"
#include "library/DiscList.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace tavu::gui {

class CdInfoDialog : public QDialog {
public:
    static constexpr int kTextLimit = 253;
    // genres: the genre list's names in order (the CDDB service's list; empty when unavailable).
    CdInfoDialog(library::DiscList& list, const std::vector<std::string>& genres, Notifier& library,
                 QWidget* parent = nullptr);

    QLineEdit* ArtistEdit() const { return artist_; }
    QLineEdit* ComposerEdit() const { return composer_; }
    QLineEdit* AlbumEdit() const { return album_; }
    QLineEdit* DiscNumberEdit() const { return discNumber_; }
    QLineEdit* DiscTotalEdit() const { return discTotal_; }
    QComboBox* GenreBox() const { return genre_; }
    QLineEdit* YearEdit() const { return year_; }
    QCheckBox* CompilationBox() const { return compilation_; }

    ErrorReporter reportError = DefaultErrorReporter();

    void accept() override;

private:
    Ref<library::DiscList> list_;
    Notifier& library_;
    QLineEdit* artist_;
    QLineEdit* composer_;
    QLineEdit* album_;
    QLineEdit* discNumber_;
    QLineEdit* discTotal_;
    QComboBox* genre_;
    QLineEdit* year_;
    QCheckBox* compilation_;
};

}  // namespace tavu::gui
