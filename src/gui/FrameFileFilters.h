// FrameFileFilters: the name filters of the Add File dialog.
//
// One filter per kind of file the library adds (MP3, ROR Edivoda, Wave, AIFF) and "All Files",
// the first selected. Each extension is its own pattern, and each pattern matches the extension in
// any letter case ("*.[mM][pP]3"): file dialogs on Linux compare names case-sensitively, so a
// plain "*.mp3" would hide "SET.MP3", and a pattern list written with "; " would make the space
// part of the next pattern and hide every .aif file.
//
// Pure functions; any thread.
#pragma once

#include <QString>
#include <QStringList>

namespace tavu::gui {

struct NameFilter {
    QString label;            // what the dialog shows: "AIFF Files (*.aif, *.aiff)"
    QStringList extensions;   // without the dot, lower case
};

// The filters in the dialog's order.
const std::vector<NameFilter>& AddFileFilters();

// "*.[aA][iI][fF]": the glob that matches the extension in any letter case.
QString AnyCasePattern(const QString& extension);

// The filter as the dialog takes it: "AIFF Files (*.aif, *.aiff) (*.[aA][iI][fF] *.[aA]...)".
// An empty extension list stands for every file ("*").
QString DialogFilterText(const NameFilter& filter);

}  // namespace tavu::gui
