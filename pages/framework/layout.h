// The running-line layout every options page follows in tworzPola.
//
// Positions are {x, y} in layout units with y growing upward from the bottom
// of the page; the running line nY is the lower edge of the next 20-unit row.
// A widget of height h on the row stands at y = nY + 20 - h so that its top
// edge lies at nY + 20; a drop-down list stands at nY - 180 with height 200,
// the 180 units below the row being the room of its opened list. After a row
// the page lowers nY by 30; after a taller widget by its height plus 10.
#pragma once

#include "host/core/page_driver.h"
#include "host/core/widgets.h"

namespace pages::layout {

constexpr double kRowHeight = core::kPageRowHeight;  // one-line field, label, check box
constexpr double kRowStep = core::kPageRowStep;      // from one row to the next
constexpr double kTallGap = 10;                      // below a widget taller than a row
constexpr double kDropDownRoom = 180;                // room of an opened drop-down list
constexpr double kDropDownHeight = core::PoleZwijane::kClosedHeight + kDropDownRoom;
constexpr double kLabelX = 10;      // labels and unlabelled check boxes
constexpr double kRightEdge = 580;  // where the usable width ends

// y of a one-line field, label or check box on the row.
constexpr double rowY(double nY) {
  return nY;
}
// y of a drop-down list whose closed box sits on the row.
constexpr double dropDownY(double nY) {
  return nY - kDropDownRoom;
}
// y of a widget of height h whose top edge lies at the row's top edge.
constexpr double tallY(double nY, double height) {
  return nY + kRowHeight - height;
}

// Lowers the running line below a row.
constexpr void nextRow(double& nY) {
  nY -= kRowStep;
}
// Lowers the running line below a widget of the given height.
constexpr void belowTall(double& nY, double height) {
  nY -= height + kTallGap;
}

}  // namespace pages::layout
