#pragma once
// The one QApplication of the GUI test program. Tests call EnsureGuiApp() before they make a
// widget; it selects the offscreen platform unless the caller chose one (so the suite runs on a
// machine without a display) and keeps the application for the life of the program.

#include <QApplication>
#include <cstdlib>

namespace tavu::gui::test {

inline QApplication& EnsureGuiApp() {
  static int argc = 1;
  static char name[] = "tests_gui";
  static char* argv[] = {name, nullptr};
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
  }
  // Never destroyed: a static application would be torn down among the exit handlers, after the
  // Qt globals its destructor still uses (input devices, the font cache), and crash the program.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

}  // namespace tavu::gui::test
