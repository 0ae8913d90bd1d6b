/*
 * Checks which subfolders of the root folder count as accounting years. Each test shapes a folder
 * tree below the fixture's root, points the host variable KatalogKorzenia at it and compares the
 * list that comes back. The variable has to be set before the question is asked, because the
 * static call takes no folder of its own.
 */
#include "host/foundation/dane_roczne.h"

#include <gtest/gtest.h>

#include "host/tables/company_tables.h"
#include "host/tables/dbf_table.h"
#include "tests/fixtures/host_fixture.h"

namespace {

using foundation::DaneRoczne;

class DaneRoczneTest : public testing_host::HostFixture {
 protected:
  // The folder name is free, so the same helper also builds the folders that must be passed over.
  void yearWithFirma(const std::string& folder, const std::string& file) {
    std::filesystem::create_directories(root() / folder);
    tables::DbfTable::create(root() / folder / file, tables::firmaLayout().fields);
  }
};

TEST_F(DaneRoczneTest, YearFoldersWithACompanyTableInAscendingOrder) {
  yearWithFirma("2026", "FIRMA.dbf");
  // The three spellings of the table's name must all be found, also on a file system that tells
  // upper from lower case.
  yearWithFirma("2024", "firma.DBF");
  yearWithFirma("2025", "Firma.dbf");
  // Not years: the core and office folders, a year without FIRMA, a backup of
  // a year, a folder with a five-digit name, a file named like a year.
  yearWithFirma("Rdzen", "FIRMA.dbf");
  // An empty folder: its name is a year, but without the table it does not count.
  std::filesystem::create_directories(root() / "2023");
  yearWithFirma("2022-kopia", "FIRMA.dbf");
  yearWithFirma("20210", "FIRMA.dbf");
  writeFile(root() / "2020", "");
  host().set("KatalogKorzenia", rootText());

  EXPECT_EQ(DaneRoczne::DostepneLata(), (std::vector<int>{2024, 2025, 2026}));
  // The same list through the by-name face, as an array of numbers.
  rt::Value byName = DANEROCZNE()->newObject()->call("DostepneLata");
  ASSERT_TRUE(byName.isArray());
  ASSERT_EQ(byName.asArray()->size(), 3u);
  EXPECT_EQ((*byName.asArray())[0].asNumber(), 2024);
}

TEST_F(DaneRoczneTest, NoRootNoYears) {
  host().release("KatalogKorzenia");
  EXPECT_TRUE(DaneRoczne::DostepneLata().empty());
  // A root that is set but does not exist gives an empty list too, not an error.
  host().set("KatalogKorzenia", (root() / "nie-ma").string() + "/");
  EXPECT_TRUE(DaneRoczne::DostepneLata().empty());
}

}  // namespace
