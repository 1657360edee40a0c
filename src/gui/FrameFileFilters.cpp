/*
 * Supplies the name filters for the add-file dialog: a fixed table of labels and their extensions,
 * and a conversion of each entry into filter text whose patterns match the extensions in any
 * letter case.
 */
#include "gui/FrameFileFilters.h"

#include <vector>

namespace tavu::gui {

const std::vector<NameFilter>& AddFileFilters() {
    // Built once on the first call; the returned reference stays valid for the rest of the run. An
    // empty extension list marks the entry that accepts every file.
    static const std::vector<NameFilter> filters = {
        {QStringLiteral("MP3 Files (*.mp3)"), {QStringLiteral("mp3")}},
        {QStringLiteral("ROR Edivoda Files (*.ots)"), {QStringLiteral("ots")}},
        {QStringLiteral("Wave Files (*.wav, *.wave)"), {QStringLiteral("wav"), QStringLiteral("wave")}},
        {QStringLiteral("AIFF Files (*.aif, *.aiff)"), {QStringLiteral("aif"), QStringLiteral("aiff")}},
        {QStringLiteral("All Files"), {}},
    };
    return filters;
}

// Each letter becomes a bracket of its lower and upper case; characters with no case are kept as
// they are. For "mp3": m gives "[mM]", p gives "[pP]", 3 stays "3", so the result is
// "*.[mM][pP]3".
QString AnyCasePattern(const QString& extension) {
    QString pattern = QStringLiteral("*.");
    for (const QChar c : extension) {
        const QChar lower = c.toLower();
        const QChar upper = c.toUpper();
        if (lower == upper) {
            pattern += c;
        } else {
            pattern += QLatin1Char('[') + lower + upper + QLatin1Char(']');
        }
    }
    return pattern;
}

QString DialogFilterText(const NameFilter& filter) {
    // The dialog reads the patterns from the last parentheses of the text.
    if (filter.extensions.isEmpty()) return filter.label + QStringLiteral(" (*)");
    QStringList patterns;
    for (const QString& extension : filter.extensions) patterns << AnyCasePattern(extension);
    // For the Wave entry this gives "Wave Files (*.wav, *.wave) (*.[wW][aA][vV]
    // *.[wW][aA][vV][eE])"; the patterns are joined by single spaces.
    return filter.label + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

}  // namespace tavu::gui
