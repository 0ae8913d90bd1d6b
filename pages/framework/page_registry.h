// The options pages in the order of the options dialog. The list is written
// out in page_registry.cpp, one line per page class; a page that is not built
// is not listed.
#pragma once

#include <vector>

#include "host/runtime/object.h"

namespace pages {

using ClassFunction = rt::ClassObject* (*)();

struct PageEntry {
  const char* className;
  ClassFunction classFunction;
};

const std::vector<PageEntry>& pageRegistry();

}  // namespace pages
