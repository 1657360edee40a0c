#pragma once
// Offscreen pictures of the preferences and song information dialogs compared with goldens that
// a person has looked at (tests/gui/golden/NAME.png). On a difference, or when the golden is
// missing, the picture is written beside it as NAME.actual.png for a person to look at.

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <filesystem>
#include <string>

namespace tavu::gui::test {

inline std::string GoldenPath(const std::string& name) {
  // The tests folder is the parent of the shared data folder (which need not exist).
  return (std::filesystem::path(TAVU_TEST_DATA_DIR).parent_path() / "gui" / "golden" / (name + ".png")).string();
}

inline void ExpectWidgetMatchesGolden(QWidget& widget, const std::string& name) {
  const QImage actual = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
  const std::string golden = GoldenPath(name);
  const std::string actualPath = golden.substr(0, golden.size() - 4) + ".actual.png";
  const QImage expected = QImage(QString::fromStdString(golden)).convertToFormat(QImage::Format_RGB32);
  if (!expected.isNull() && expected == actual) {
    std::filesystem::remove(actualPath);
    return;
  }
  actual.save(QString::fromStdString(actualPath));
  ADD_FAILURE() << (expected.isNull() ? "no readable golden " : "the picture differs from ") << golden
                << "; the actual picture is " << actualPath;
}

}  // namespace tavu::gui::test
