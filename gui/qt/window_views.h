// Qt windows for the windows and menus of the model, and the input focus.
// A WindowBridge watches the host's Windows service: a modal window that
// opens gets a Qt dialog mirroring its drawing area (its close box runs the
// window's close slot), a progress window a progress dialog drawn ten
// times a second at most (a cancel button, which sets the window's
// cancel flag, only when the window is cancellable), a pop-up menu a Qt menu at its
// position (a choice runs the item's action and itemSelected). It also
// watches the host's focus: a widget that the program gives the focus gets
// the Qt focus in whatever view shows it.
//
// One bridge per host, made by the options dialog; it lives as long as the
// dialog.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <unordered_map>

#include "host/core/widget.h"
#include "host/runtime/host.h"

namespace gui {

class WindowBridge {
 public:
  // `owner` is the Qt window new windows and menus belong to.
  WindowBridge(rt::Host& host, QWidget* owner);
  ~WindowBridge();
  WindowBridge(const WindowBridge&) = delete;
  WindowBridge& operator=(const WindowBridge&) = delete;

  // The Qt window showing a model window or menu, or null.
  QWidget* windowOf(const core::Widget* w) const;

 private:
  struct Open;
  void opened(core::Widget& w);
  void closed(core::Widget& w);

  rt::Host& m_host;
  QPointer<QWidget> m_owner;
  int m_windowsObserver = 0;
  int m_focusObserver = 0;
  std::unordered_map<const core::Widget*, std::unique_ptr<Open>> m_open;
};

}  // namespace gui
