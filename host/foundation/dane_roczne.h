// The accounting years of the open company (foundation library).
//
// `DaneRoczne():DostepneLata()` lists the years the company has data for, in
// ascending order, as numbers; StrTrim of an element is the name of the
// year's folder.
//
// - DBF storage: the folders directly under the root folder (host public
//   variable `KatalogKorzenia`) whose names are four-digit years and which hold
//   a company table FIRMA (any letter case of name and extension). Other
//   folders (the core and office folders, backups, a year folder without its
//   FIRMA) are not years. A root that is not set or not there gives no years.
// - SQL storage (XdlIsSqlTable("FIRMA")): the years the company table holds
//   rows for.
#pragma once

#include <vector>

#include "host/runtime/object.h"

extern "C" rt::ClassObject* DANEROCZNE();

namespace foundation {

class DaneRoczne : public rt::Object {
 public:
  RT_CLASS(DANEROCZNE)

  static std::vector<int> DostepneLata();
};

}  // namespace foundation
