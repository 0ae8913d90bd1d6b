// The view of one model widget inside a ViewTree (widget_views.h): the
// Qt widget that shows it and what keeps the two in step. Each model class
// has its binding; widget_views.cpp picks it, and bindings of their own
// file (list_views.cpp) are made by the functions declared here.
#pragma once

#include <QRect>
#include <QWidget>
#include <functional>
#include <memory>

#include "gui/qt/guarded.h"
#include "host/core/widget.h"

namespace gui {

// What a view class does for one model class.
class Binding {
 public:
  explicit Binding(std::shared_ptr<core::Widget> model) : m_model(model) {}
  virtual ~Binding() = default;
  // The outer widget, placed in the parent.
  virtual QWidget* widget() const = 0;
  // The part that takes the input focus.
  virtual QWidget* focusTarget() const { return widget(); }
  // Where children go, for containers.
  virtual QWidget* childArea() const { return nullptr; }
  virtual void refreshValue() {}
  virtual void refreshCaption() {}
  virtual void refreshItems() {}
  // Tooltip, pointer and focus policy from the model.
  virtual void refreshProperties();
  // The Qt rectangle for the model rectangle (labels and check boxes fit
  // their text; drop-down lists show only their closed box).
  virtual QRect geometryFor(QRect modelRect) const { return modelRect; }
  // True for widgets sized to their text: they are kept clear of the
  // widgets to their right on the same row.
  virtual bool fitsText() const { return false; }
  // For widgets sized to their text: the whole caption again, before its
  // room is measured; then, when the room is short, the caption cut with an
  // ellipsis to `width` pixels.
  virtual void showWholeCaption() {}
  virtual void shortenCaption(int width) { (void)width; }
  void refreshAll() {
    refreshCaption();
    refreshItems();
    refreshValue();
    refreshProperties();
  }

 protected:
  core::Widget* model() const { return m_model.lock().get(); }
  template <class T>
  T* modelAs() const {
    return dynamic_cast<T*>(model());
  }
  // Runs a user action on the model, if it is still there, then shows the
  // model's state again (a refused action puts the Qt widget back).
  void act(const std::function<void(core::Widget&)>& fn) {
    std::shared_ptr<core::Widget> m = m_model.lock();
    if (!m) return;
    guarded([&] { fn(*m); });
    if (!m->isDestroyed()) refreshValue();
  }
  std::weak_ptr<core::Widget> m_model;
};

// The view of a list box (core::PoleListy and the host's classes on it).
std::unique_ptr<Binding> makeListBinding(const std::shared_ptr<core::Widget>& m, QWidget* parent);

}  // namespace gui
