#include "gui/qt/focus_order.h"

#include <QLabel>
#include <algorithm>
#include <cmath>

#include "gui/qt/widget_views.h"
#include "host/core/widgets.h"

namespace gui {

namespace {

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
    const core::RowBox x = core::rowBox(*a), y = core::rowBox(*b);
    // Rows are compared by their top edges, whole units: a field and its
    // label stand on one row even when their heights differ a little.
    const double ta = std::round(x.top), tb = std::round(y.top);
    if (ta != tb) return ta > tb;
    return x.left < y.left;
  });
  return kids;
}

void nameField(const ViewTree& tree, const core::Widget& field, QWidget* view) {
  if (const core::Napis* label = core::labelOnRow(field)) {
    view->setAccessibleName(QString::fromStdString(label->caption()));
    if (auto* q = qobject_cast<QLabel*>(tree.outerViewOf(label))) q->setBuddy(view);
  } else if (view->accessibleName().isEmpty() && !field.caption().empty()) {
    view->setAccessibleName(QString::fromStdString(field.caption()));
  }
}

void collect(const ViewTree& tree, const core::Widget& parent, std::vector<QWidget*>& out) {
  const std::vector<core::Widget*> kids = inLayoutOrder(parent);
  for (core::Widget* w : kids) {
    QWidget* view = tree.viewOf(w);
    if (!w->children().empty() && !takesTab(view)) {
      collect(tree, *w, out);
      continue;
    }
    if (!takesTab(view)) continue;
    nameField(tree, *w, view);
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
