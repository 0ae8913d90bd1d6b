// The one Qt application object of the GUI tests, made on first use (on the
// offscreen platform unless the environment names another one). All GUI
// tests run in one process, so they share it.
#pragma once

#include <QApplication>

namespace testing_gui {

inline QApplication& qtApp() {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (auto* running = qobject_cast<QApplication*>(QCoreApplication::instance())) return *running;
  static int argc = 1;
  static char name[] = "gui_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

}  // namespace testing_gui
