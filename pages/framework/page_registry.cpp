#include "pages/framework/page_registry.h"

#include "opcje/opcje.h"

namespace pages {

const std::vector<PageEntry>& pageRegistry() {
  // Dialog order. Each page class adds its line here when it is built.
  static const std::vector<PageEntry> entries = {
      {"OpcjeKsiegowania", OPCJEKSIEGOWANIA},
      {"OpcjeNumeracjiFaktur", OPCJENUMERACJIFAKTUR},
  };
  return entries;
}

}  // namespace pages
