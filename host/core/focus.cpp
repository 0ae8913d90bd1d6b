/*
 * Holds the focus as a weak pointer, replaced before anyone is told, so callbacks asking focused()
 * get the new state.
 */
#include "host/core/focus.h"

#include <algorithm>

#include "host/core/widget.h"

namespace core {

Focus& Focus::of(rt::Host& host) {
  return host.service<Focus>();
}

Widget* Focus::focused() const {
  std::shared_ptr<Widget> w = m_focused.lock();
  if (!w || w->isDestroyed()) return nullptr;
  return w.get();
}

void Focus::setFocus(Widget* w) {
  std::shared_ptr<Widget> old = m_focused.lock();
  // A destroyed widget counts as no focus: it is not notified, and observers get null for it.
  if (old && old->isDestroyed()) old.reset();
  if (old.get() == w) return;
  std::shared_ptr<Widget> now = w ? w->sharedWidget() : nullptr;
  m_focused = now;
  if (old) old->notify(Change::Focus);
  if (now) now->notify(Change::Focus);
  // Iterates over a copy, as an observer may observe or unobserve meanwhile; one removed then is
  // still called this time.
  std::vector<Entry> observers = m_observers;
  for (auto& e : observers) e.fn(old.get(), now.get());
}

int Focus::observe(Observer fn) {
  int id = m_nextId++;
  m_observers.push_back({id, std::move(fn)});
  return id;
}

void Focus::unobserve(int id) {
  std::erase_if(m_observers, [id](const Entry& e) { return e.id == id; });
}

}  // namespace core
