// The input focus of the host: which widget has it. One per host (a service
// of rt::Host), reached with Focus::of(host) or core::focus().
//
// setFocus is the program's way (the runtime's set-focus facility a page uses
// to point at a bad field): it records the widget and tells observers; no
// callback runs. The user's way is Widget::userFocus / userLeave, which also
// run bOpusc of the widget that loses the focus.
//
// The focus is held weakly: a destroyed widget gives up the focus, and
// focused() never returns a widget that is gone.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "host/runtime/host.h"

namespace core {

class Widget;

class Focus {
 public:
  // Told after the focus moved: the widget that lost it (may be null) and the
  // one that has it now (may be null).
  using Observer = std::function<void(Widget* lost, Widget* gained)>;

  static Focus& of(rt::Host& host);

  // The focused widget, or null.
  Widget* focused() const;
  // Records `w` as focused (null clears the focus). Both widgets are told
  // Change::Focus, then the focus observers. Setting the focused widget again
  // does nothing.
  void setFocus(Widget* w);
  void clear() { setFocus(nullptr); }

  int observe(Observer fn);
  void unobserve(int id);

 private:
  std::weak_ptr<Widget> m_focused;
  struct Entry {
    int id;
    Observer fn;
  };
  std::vector<Entry> m_observers;
  int m_nextId = 1;
};

inline Focus& focus() {
  return Focus::of(rt::host());
}

}  // namespace core
