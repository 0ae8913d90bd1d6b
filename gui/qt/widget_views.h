// Qt views of the widget model. A ViewTree mirrors the children of one model
// widget (a page, the drawing area of a modal window) into a Qt container,
// one real Qt widget per model widget, and keeps them in step both ways:
//
// - every change the model tells (value, enabled, visible, position, size,
//   caption, items, properties, children added, destroyed) shows at once;
// - what the user does in Qt (typing, ticking, picking, leaving a field,
//   pressing, clicking, choosing a file or a row) goes to the model's user
//   entry points, so the callbacks the pages bound run; a run-time error
//   coming back is shown as a message (guarded.h).
//
// Positions in y-up layout units map to Qt's y-down pixels (geometry.h):
// the children of the tree's root are placed against `rootTop`, the y-up
// line of the container's top edge; children of frames against the frame's
// height. Masked fields (unReadable) never show their characters.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <unordered_map>
#include <vector>

#include "host/core/widget.h"

namespace gui {

class Binding;

class ViewTree {
 public:
  ViewTree(core::Widget& root, QWidget* container, double rootTop);
  ~ViewTree();
  ViewTree(const ViewTree&) = delete;
  ViewTree& operator=(const ViewTree&) = delete;

  core::Widget& root() const { return *m_root; }
  QWidget* container() const { return m_container; }
  double rootTop() const { return m_rootTop; }
  // Moves the container's top edge and places the root's children again.
  void setRootTop(double top);

  // The Qt widget showing `w` (for composite fields, the part that takes the
  // input focus), or null when this tree does not show it.
  QWidget* viewOf(const core::Widget* w) const;
  // The outer Qt widget of `w` (the one placed in its parent), or null.
  QWidget* outerViewOf(const core::Widget* w) const;
  // The Qt widget of `w` in any tree alive now, or null.
  static QWidget* findView(const core::Widget* w);
  // The outer Qt widget of `w` in any tree alive now, or null.
  static QWidget* findOuterView(const core::Widget* w);

 private:
  struct Entry;
  void build(core::Widget& w, QWidget* parentQt);
  void buildChildren(core::Widget& w, QWidget* area);
  void changed(core::Widget& w, core::Change c);
  void place(core::Widget& w);
  void placeChildren(core::Widget& w);
  // Places again the children of `parent` sized to their text, whose room
  // ends where a sibling of their row starts.
  void placeTexts(core::Widget& parent);
  double topOfParent(const core::Widget& w) const;
  void forget(const core::Widget* w);

  std::shared_ptr<core::Widget> m_root;
  QPointer<QWidget> m_container;
  double m_rootTop;
  int m_rootObserver = 0;
  std::unordered_map<const core::Widget*, std::unique_ptr<Entry>> m_entries;
};

// Texts of a model widget and its descendants that a search looks in: the
// captions of every widget and the texts of labels, in tree order.
std::vector<std::string> searchTexts(const core::Widget& w);

}  // namespace gui
