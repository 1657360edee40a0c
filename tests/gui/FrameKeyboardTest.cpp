// Shortcuts go to the focused widget: Del in the filter box edits its text and never reaches the
// record case's list; Del in the list is the list's Delete command.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include "FrameFixture.h"
#include "gui/FrameMessages.h"

namespace tavu::gui {
namespace {

// Claims every command may run, records each one it runs and owns the focus only while the list
// itself has it, so any command seen here came through the list.
class ListCommands final : public FrameCaseCommands {
public:
    explicit ListCommands(QWidget* list) : list_(list) {}
    bool CanRun(int) const override { return true; }
    void Run(int command) override { runs.push_back(command); }
    bool OwnsFocus(const QWidget* focus) const override { return focus == list_; }
    std::vector<int> runs;

private:
    QWidget* list_;
};

class FrameKeyboardTest : public test::FrameFixture {};

TEST_F(FrameKeyboardTest, DeleteActsOnTheFocusedWidgetOnly) {
    // Both widgets are children of the record case, which owns and deletes them.
    auto* filter = new QLineEdit(QStringLiteral("abc"), frame->Views().recordCase);
    auto* list = new QListWidget(frame->Views().recordCase);
    list->addItem(QStringLiteral("track"));
    ListCommands commands(list);
    frame->SetCaseCommands(&commands);
    frame->show();
    frame->activateWindow();
    // The focus checks below need an active window, so a platform that never activates one skips
    // instead of failing.
    if (!QTest::qWaitForWindowActive(frame.get())) GTEST_SKIP() << "this platform does not activate windows";

    filter->setFocus();
    filter->setCursorPosition(0);
    QTest::keyClick(filter, Qt::Key_Delete);
    EXPECT_EQ(filter->text(), QStringLiteral("bc"));
    // Ctrl+A stays with the line edit and selects its remaining text.
    QTest::keyClick(filter, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(filter->selectedText(), QStringLiteral("bc"));
    EXPECT_TRUE(commands.runs.empty()) << "the list got a command while the filter box had the focus";

    list->setFocus();
    QTest::keyClick(list, Qt::Key_Delete);
    // With the list focused, Ctrl+Shift+A reaches the case commands as Select None.
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(commands.runs, (std::vector<int>{frame::kDelete, frame::kSelectNone}));
}

}  // namespace
}  // namespace tavu::gui
