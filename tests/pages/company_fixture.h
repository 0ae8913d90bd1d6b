// The pages' tests start from a company whose tables of the year 2026 they
// fill record by record. CompanyFixture is the host fixture plus that: a
// table made in the year folder and filled through the work areas (as the
// program fills it, so padding and field types are the program's own), and
// every work area closed at the end of the test.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host/common/work_areas.h"
#include "host/tables/company_tables.h"
#include "host/tables/dbf_table.h"
#include "tests/fixtures/host_fixture.h"

namespace testing_pages {

// One record: field name to value; fields left out stay empty.
using Record = std::map<std::string, rt::Value>;

class CompanyFixture : public testing_host::HostFixture {
 protected:
  void TearDown() override {
    common::workAreas().closeAll();
    HostFixture::TearDown();
  }

  // The file of the named table in the folder of 2026.
  std::filesystem::path path(const char* table) const {
    return yearFolder(2026) / (std::string(table) + ".dbf");
  }

  // Creates the table of `layout` (an existing file is an error)
  // and appends `records` in order; the current selection is kept.
  void makeTable(const tables::TableLayout& layout, const std::vector<Record>& records) {
    tables::DbfTable::create(path(layout.name), layout.fields);
    common::SelectionGuard keep;
    common::OtworzZbior(layout.name);
    for (const Record& r : records) {
      common::Append();
      for (const auto& [field, value] : r) common::FieldPut(field, value);
      common::RecUnlock();
    }
    common::ZamknijZbior();
  }
};

}  // namespace testing_pages
