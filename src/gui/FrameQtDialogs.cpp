/*
 * Implements the frame's dialogs with Qt's boxes. Plain messages open without blocking and free
 * themselves when closed. The fatal message, the Yes/No question, the About box and the file and
 * folder pickers run modally and return the user's answer. The file picker builds its name filters
 * from AddFileFilters and selects the first of them.
 */
#include "gui/FrameQtDialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>

#include "gui/FrameFileFilters.h"

namespace tavu::gui {

void FrameQtDialogs::ShowMessage(QWidget* parent, const QString& text, bool error) {
    // The box lives on the heap because open() returns at once; WA_DeleteOnClose frees it when the
    // user dismisses it, so no caller keeps or deletes it.
    auto* box = new QMessageBox(error ? QMessageBox::Critical : QMessageBox::Information, QStringLiteral("TAVU"), text,
                                QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void FrameQtDialogs::ShowFatal(QWidget* parent, const QString& text) {
    QMessageBox::critical(parent, QStringLiteral("TAVU"), text);
}

bool FrameQtDialogs::AskYesNo(QWidget* parent, const QString& text) {
    // Any answer other than Yes, including closing the box, gives false.
    return QMessageBox::question(parent, QStringLiteral("TAVU"), text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

QStringList FrameQtDialogs::ChooseFiles(QWidget* parent) {
    QStringList filters;
    for (const NameFilter& filter : AddFileFilters()) filters << DialogFilterText(filter);
    QFileDialog dialog(parent, QStringLiteral("Add File To Library"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    // Only each filter's label is shown; the any-case glob list that DialogFilterText appends
    // after the label stays hidden.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters.front());
    // A cancelled dialog gives an empty list, never the files picked so far.
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles();
}

QString FrameQtDialogs::ChooseFolder(QWidget* parent) {
    return QFileDialog::getExistingDirectory(parent, QStringLiteral("Add To Library"));
}

void FrameQtDialogs::ShowAbout(QWidget* parent) {
    QMessageBox::about(parent, QStringLiteral("About TAVU"),
                       QStringLiteral("TAVU\n\nDJ software for the ZUB controller."));
}

bool FrameQtDialogs::OpenUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

}  // namespace tavu::gui
