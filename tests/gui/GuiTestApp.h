#pragma once
// The one QApplication of the GUI test program. Tests call EnsureGuiApp() before they make a
// widget; it selects the offscreen platform unless the caller chose one (so the suite runs on a
// machine without a display) and keeps the application until every test has run.
//
// The application is destroyed by a test environment, after the last test and before the exit
// handlers: Qt makes some of its globals (the input devices) only when a window is first shown,
// so they would be destroyed before an application kept in a static, whose destructor then
// crashes the program after its tests have passed.

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

namespace tavu::gui::test {

class GuiAppEnvironment final : public ::testing::Environment {
public:
  explicit GuiAppEnvironment(QApplication* app) : app_(app) {}
  void TearDown() override {
    delete app_;
    app_ = nullptr;
  }

private:
  QApplication* app_;
};

inline QApplication& EnsureGuiApp() {
  static int argc = 1;
  static char name[] = "tests_gui";
  static char* argv[] = {name, nullptr};
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
  }
  static QApplication* app = [] {
    auto* made = new QApplication(argc, argv);
    ::testing::AddGlobalTestEnvironment(new GuiAppEnvironment(made));
    return made;
  }();
  return *app;
}

}  // namespace tavu::gui::test
