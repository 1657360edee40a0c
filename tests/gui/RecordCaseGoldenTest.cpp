// Offscreen pictures of the record case with rows, at the heights the frame allows, compared with
// goldens a person has looked at (golden/case_*.png; a differing picture is written beside its
// golden as *.actual.png).
#include "PreferencesGoldenImage.h"
#include "RecordCaseFixture.h"

namespace tavu::gui::test {
namespace {

class RecordCaseGolden : public RecordCaseFixture {};

TEST_F(RecordCaseGolden, WithRowsAtTheSmallestMiddleAndLargestHeights) {
    AddTracks(120);
    // No dates: their text follows the machine's time zone.
    Sql("UPDATE libtracks SET DateAdded = NULL");
    const struct {
        const char* name;
        int height;
    } sizes[] = {{"case_smallest", 300}, {"case_rows", 420}, {"case_largest", 1000}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.name);
        view_.reset();
        OpenView(1024, size.height);
        SelectRow(2);
        view_->SetStatus(QStringLiteral("Analyzing Song Tempo 3 of 120: Song 3"));
        ExpectWidgetMatchesGolden(*view_, size.name);
    }
}

}  // namespace
}  // namespace tavu::gui::test
