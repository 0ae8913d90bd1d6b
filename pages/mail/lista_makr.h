// The host's macro list on a text page: a list box of another host library
// (PoleMakrFaktury, PoleMakrRachunku), found by class name when the page is
// built, that puts the placeholder the user picks into its target field,
// held in its member oPole.
#pragma once

#include <memory>

#include "host/core/widget.h"

namespace pages {

// Builds the macro list of class `className` on `page` at `pos` with `size`
// (the class's `new` with parent, position and size). A host without that
// class is a run-time error naming it.
std::shared_ptr<core::Widget> listaMakr(core::Widget& page, const char* className, core::Point pos,
                                        core::Size size);

// Makes `field` the list's target (its member oPole).
void ustawCelMakr(core::Widget& lista, const std::shared_ptr<core::Widget>& field);

}  // namespace pages
