// Keyboard order and names of a page's views: Tab goes through the page's
// fields in layout order (top to bottom, then left to right; the fields of a
// frame where the frame stands), and every field is named after the label
// left of it on its row (the label's buddy, so its mnemonic reaches the
// field, and the field's accessible name, so a screen reader says it). Check
// boxes and buttons are named by their own captions.
#pragma once

#include <QWidget>
#include <vector>

namespace gui {

class ViewTree;

// Names the fields of the tree's page and returns the views that take the
// focus by Tab, in layout order. The caller chains them with its own widgets
// (QWidget::setTabOrder).
std::vector<QWidget*> arrangePageFocus(const ViewTree& tree);

}  // namespace gui
