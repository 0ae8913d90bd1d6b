// The application object and the manual viewer of the host platform.
//
// `Aplikacja` is the object the host keeps in its public variable `oApp`.
// `biuroRachunkowe` (logical, visible to the host) is true when the program
// runs for an accounting office that keeps several companies; the host sets
// it when it starts. Pages call `oApp:restart()` when a change takes effect
// only after the program starts again; the object records the request, and the host acts on
// it once the options dialog has saved everything (the reference host then
// starts itself again). Nothing ends the program inside the call.
//
// `Instrukcja` is the manual viewer kept in `oInstrukcja`. `show` with a topic
// (a number or a name) records the request and hands it to the viewer the
// host installed, if any.
//
// installPlatform (platform.h) makes both objects and puts them in place.
#pragma once

#include <functional>
#include <vector>

#include "host/runtime/object.h"

extern "C" rt::ClassObject* APLIKACJA();
extern "C" rt::ClassObject* INSTRUKCJA();

namespace services {

class Aplikacja : public rt::Object {
 public:
  RT_CLASS(APLIKACJA)

  // Accounting-office mode: several companies kept by one office.
  bool biuroRachunkowe = false;

  // Records a request to restart the program; the host decides when.
  void restart();
  // True when a restart was requested since the last takeRestartRequest.
  bool restartRequested() const { return m_restartCount > 0; }
  // How many times restart was called since the last takeRestartRequest.
  int restartCount() const { return m_restartCount; }
  // For the host acting on the request: tells whether one was pending and
  // clears it.
  bool takeRestartRequest();

 private:
  int m_restartCount = 0;
};

class Instrukcja : public rt::Object {
 public:
  RT_CLASS(INSTRUKCJA)

  using Viewer = std::function<void(const rt::Value& topic)>;

  // Opens the manual at the topic (a topic number or name). The request is
  // recorded; the installed viewer, if any, shows it.
  void show(const rt::Value& topic);
  // Topics asked for, in order.
  const std::vector<rt::Value>& shownTopics() const { return m_topics; }
  // The reference host installs the viewer that really opens the manual.
  void setViewer(Viewer viewer) { m_viewer = std::move(viewer); }

 private:
  std::vector<rt::Value> m_topics;
  Viewer m_viewer;
};

}  // namespace services
