// The options pages of the library in the order of the options dialog: the
// one list of them. A page class joins the dialog by its line here; each page
// carries its own title, count and scope (pages/framework/page.h).
#pragma once

#include <vector>

#include "host/runtime/object.h"

namespace opcje {

using PageClassFunction = rt::ClassObject* (*)();

const std::vector<PageClassFunction>& pageClasses();

}  // namespace opcje
