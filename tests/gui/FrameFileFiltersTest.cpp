// The Add File dialog's filters: one pattern per extension, each matching any letter case, and
// together every extension the library adds.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "gui/FrameFileFilters.h"
#include "sources/SourceKind.h"

namespace tavu::gui {
namespace {

bool FilterMatches(const NameFilter& filter, const QString& name) {
    // The dialog's own reading: patterns in the last parentheses, separated by spaces, compared
    // case-sensitively as file dialogs on Linux do.
    const QString text = DialogFilterText(filter);
    // Takes the text after the last opening parenthesis and chops the closing one, leaving only
    // the space-separated patterns.
    const QString inner = text.mid(text.lastIndexOf(QLatin1Char('(')) + 1).chopped(1);
    for (const QString& pattern : inner.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // wildcardToRegularExpression anchors the pattern to the whole name, so "set.mp3.txt"
        // cannot match "*.mp3"; the match is case-sensitive, so any letter case has to come from
        // the patterns themselves.
        const QRegularExpression regex(QRegularExpression::wildcardToRegularExpression(pattern));
        if (regex.match(name).hasMatch()) return true;
    }
    return false;
}

// Returns the first filter whose label starts with the given text; with none, it records a failure
// and returns the last filter so the caller still gets a reference.
const NameFilter& FilterNamed(const QString& start) {
    for (const NameFilter& filter : AddFileFilters())
        if (filter.label.startsWith(start)) return filter;
    ADD_FAILURE() << "no filter " << start.toStdString();
    return AddFileFilters().back();
}

TEST(FrameFileFiltersTest, PatternsMatchTheirExtensionsInAnyCaseAndNothingElse) {
    struct Case {
        const char* filter;
        const char* name;
        bool matches;
    };
    const Case cases[] = {
        {"MP3", "set.mp3", true},      {"MP3", "SET.MP3", true},     {"MP3", "Set.Mp3", true},
        {"MP3", "set.mp3.txt", false}, {"MP3", "set.flac", false},   {"ROR", "mix.OTS", true},
        {"Wave", "a.wav", true},       {"Wave", "a.WAVE", true},     {"Wave", "a.wv", false},
        {"AIFF", "loop.aif", true},    {"AIFF", "LOOP.AIF", true},   {"AIFF", "loop.aiff", true},
        {"AIFF", "loop.AiFf", true},   {"AIFF", "loop.aifc", false}, {"All", "notes.txt", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.filter) + " " + c.name);
        EXPECT_EQ(FilterMatches(FilterNamed(QString::fromLatin1(c.filter)), QString::fromLatin1(c.name)), c.matches);
    }
}

TEST(FrameFileFiltersTest, ListsEveryExtensionTheLibraryAddsMp3First) {
    ASSERT_FALSE(AddFileFilters().empty());
    EXPECT_EQ(AddFileFilters().front().label, QStringLiteral("MP3 Files (*.mp3)"));
    EXPECT_EQ(AddFileFilters().back().label, QStringLiteral("All Files"));
    for (const FormatFamily& family : FormatFamilies()) {
        // Only the PCM-file and MPEG families are looked at.
        if (family.kind != SourceKind::PcmFile && family.kind != SourceKind::Mpeg) continue;
        for (const FormatEntry& entry : family.entries) {
            // Upper-casing the extension checks that every listed extension matches in a case
            // other than the one it is stored in.
            const QString name = QStringLiteral("TRACK.") + QString::fromLatin1(entry.extension).toUpper();
            bool listed = false;
            // The last filter, All Files, is left out because it would match any name and prove
            // nothing.
            for (std::size_t i = 0; i + 1 < AddFileFilters().size(); ++i)
                listed = listed || FilterMatches(AddFileFilters()[i], name);
            EXPECT_TRUE(listed) << entry.extension;
        }
    }
}

}  // namespace
}  // namespace tavu::gui
