// The layouts of the company tables, in one place: FIRMA (the one company
// record of an accounting year), TOWAR (goods), REGKS (automatic posting
// rules), ObrotyD (documents) and KONTAB (the company's bank accounts). The
// sample company, the tests and the SQL storage make their tables from these.
#pragma once

#include <string_view>
#include <vector>

#include "host/tables/table.h"

namespace tables {

struct TableLayout {
  const char* name;  // the table name as the program opens it ("ObrotyD")
  std::vector<FieldInfo> fields;
};

const TableLayout& firmaLayout();
const TableLayout& towarLayout();
const TableLayout& regksLayout();
const TableLayout& obrotyDLayout();
const TableLayout& kontabLayout();
// All five, in the order above.
const std::vector<const TableLayout*>& companyLayouts();
// The layout of the named table without regard to letter case, or nullptr.
const TableLayout* companyLayout(std::string_view name);

}  // namespace tables
