/*
 * Describes the two classes to the runtime by name and implements their few actions. A restart
 * request is only counted here: the host polls the count and clears it with takeRestartRequest, so
 * nothing restarts inside the call.
 */
#include "host/services/application.h"

extern "C" rt::ClassObject* APLIKACJA() {
  static rt::ClassSlot slot;
  return rt::defineClassOnce(slot, [] {
    return rt::ClassBuilder<services::Aplikacja>("Aplikacja", nullptr)
        .member("biuroRachunkowe", &services::Aplikacja::biuroRachunkowe)
        .method("restart", &services::Aplikacja::restart)
        .method(
            "restartRequested",
            [](services::Aplikacja& a, rt::Args&) { return rt::Value(a.restartRequested()); },
            rt::Visibility::Host, rt::MessageKind::ReadAccessor)
        .method(
            "restartCount",
            [](services::Aplikacja& a, rt::Args&) { return rt::Value(a.restartCount()); },
            rt::Visibility::Host, rt::MessageKind::ReadAccessor)
        .finish();
  });
}

extern "C" rt::ClassObject* INSTRUKCJA() {
  static rt::ClassSlot slot;
  return rt::defineClassOnce(slot, [] {
    return rt::ClassBuilder<services::Instrukcja>("Instrukcja", nullptr)
        .method("show", &services::Instrukcja::show)
        .finish();
  });
}

namespace services {

void Aplikacja::restart() {
  ++m_restartCount;
}

bool Aplikacja::takeRestartRequest() {
  // Read before the reset: after three restart calls the first take returns true and the next one
  // false.
  const bool pending = m_restartCount > 0;
  m_restartCount = 0;
  return pending;
}

void Instrukcja::show(const rt::Value& topic) {
  // Recorded before the viewer runs, so the topic is kept even if the viewer throws.
  m_topics.push_back(topic);
  if (m_viewer) m_viewer(topic);
}

}  // namespace services
