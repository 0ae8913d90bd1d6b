#include "gui/qt/focus_order.h"

#include <QLabel>
#include <algorithm>
#include <cmath>

#include "gui/qt/widget_views.h"
#include "host/core/widgets.h"

namespace gui {

namespace {

// What a widget takes of its row: a drop-down list only its closed box.
struct Box {
  double left, bottom, top;
};

Box boxOf(const core::Widget& w) {
  core::Point p = w.currentPos();
  core::Size s = w.currentSize();
  if (const auto* list = dynamic_cast<const core::PoleZwijane*>(&w)) {
    p = list->closedPos();
    s = list->closedSize();
  }
  return {p.x, p.y, p.y + s.h};
}

bool takesTab(const QWidget* q) {
  return q && (q->focusPolicy() & Qt::TabFocus);
}

// The children of a container in layout order.
std::vector<core::Widget*> inLayoutOrder(const core::Widget& parent) {
  std::vector<core::Widget*> kids;
  for (const auto& c : parent.children()) {
    if (!c->isDestroyed()) kids.push_back(c.get());
  }
  std::stable_sort(kids.begin(), kids.end(), [](core::Widget* a, core::Widget* b) {
    const Box x = boxOf(*a), y = boxOf(*b);
    // Rows are compared by their top edges, whole units: a field and its
    // label stand on one row even when their heights differ a little.
    const double ta = std::round(x.top), tb = std::round(y.top);
    if (ta != tb) return ta > tb;
    return x.left < y.left;
  });
  return kids;
}

void nameFields(const ViewTree& tree, const std::vector<core::Widget*>& kids) {
  for (core::Widget* w : kids) {
    auto* label = dynamic_cast<core::Napis*>(w);
    if (!label || label->heading() || label->caption().empty()) continue;
    const Box lb = boxOf(*label);
    core::Widget* field = nullptr;
    double nearest = 0;
    for (core::Widget* other : kids) {
      if (other == w || dynamic_cast<core::Napis*>(other)) continue;
      const Box ob = boxOf(*other);
      const bool sameRow = ob.bottom < lb.top && ob.top > lb.bottom;
      if (!sameRow || ob.left <= lb.left || !takesTab(tree.viewOf(other))) continue;
      if (!field || ob.left < nearest) {
        field = other;
        nearest = ob.left;
      }
    }
    if (!field) continue;
    QWidget* view = tree.viewOf(field);
    view->setAccessibleName(QString::fromStdString(label->caption()));
    if (auto* q = qobject_cast<QLabel*>(tree.outerViewOf(label))) q->setBuddy(view);
  }
}

void collect(const ViewTree& tree, const core::Widget& parent, std::vector<QWidget*>& out) {
  const std::vector<core::Widget*> kids = inLayoutOrder(parent);
  nameFields(tree, kids);
  for (core::Widget* w : kids) {
    QWidget* view = tree.viewOf(w);
    if (!w->children().empty() && !takesTab(view)) {
      collect(tree, *w, out);
      continue;
    }
    if (!takesTab(view)) continue;
    if (view->accessibleName().isEmpty() && !w->caption().empty()) {
      view->setAccessibleName(QString::fromStdString(w->caption()));
    }
    out.push_back(view);
    // A composite field (a file field and its browse button) keeps its other
    // parts right after the part that takes the input.
    if (QWidget* outer = tree.outerViewOf(w); outer && outer != view) {
      for (QWidget* part : outer->findChildren<QWidget*>()) {
        if (part != view && takesTab(part)) out.push_back(part);
      }
    }
  }
}

}  // namespace

std::vector<QWidget*> arrangePageFocus(const ViewTree& tree) {
  std::vector<QWidget*> order;
  collect(tree, tree.root(), order);
  return order;
}

}  // namespace gui
