// Work areas and the table functions pages call: opening by name or path,
// selection, the guard, locks and the error for a missing table.
#include "host/common/work_areas.h"

#include <gtest/gtest.h>

#include "host/runtime/error.h"
#include "host/tables/company_tables.h"
#include "host/tables/dbf_table.h"
#include "tests/fixtures/host_fixture.h"

namespace common {
namespace {

namespace fs = std::filesystem;

// Exercises the work areas against small tables made for each test: a one-record firma.dbf in 2025
// and in 2026, and an empty ObrotyD.DBF in 2026. The page functions take no table argument and act
// on the selected area, so the tests follow which area is selected after opening, closing, a
// failed open and the end of a guard. Values written under a lock are read back after closing and
// reopening the table.
class WorkAreasTest : public testing_host::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    for (int year : {2025, 2026}) {
      tables::DbfTable::create(yearFolder(year) / "firma.dbf", tables::firmaLayout().fields);
      auto t = tables::DbfTable::open(yearFolder(year) / "firma.dbf", tables::Engine::Dbfntx);
      t->append();
      // Gives 1 for 2025 and 2 for 2026, so reading this field tells which year's table was
      // opened.
      t->put("GOSP_MAG", static_cast<double>(year - 2024));
      t->unlockRecord();
    }
    tables::DbfTable::create(yearFolder(2026) / "ObrotyD.DBF", tables::obrotyDLayout().fields);
  }
};

TEST_F(WorkAreasTest, OpeningSelectsTheLowestFreeAreaAndClosingFreesIt) {
  EXPECT_EQ(Select(), 0);
  EXPECT_EQ(OtworzZbior("FIRMA"), 1);
  // The file is ObrotyD.DBF, so neither the case of the name nor that of the extension may matter.
  EXPECT_EQ(OtworzZbior("obrotyd"), 2);
  EXPECT_EQ(Select(), 2);
  EXPECT_EQ(RecCount(), 0u);
  EXPECT_TRUE(Eof());
  Select(1);
  EXPECT_EQ(FieldGet("gosp_mag"), rt::Value(2.0));
  ZamknijZbior();
  // Closing empties the area but leaves it selected, which is why the read below throws instead of
  // reaching the table in area 2.
  EXPECT_EQ(Select(), 1);
  EXPECT_THROW(FieldGet("GOSP_MAG"), rt::RuntimeError);
  // A full path without extension, with either separator.
  EXPECT_EQ(OtworzZbior(yearFolder(2025).string() + "\\FIRMA"), 1);
  EXPECT_EQ(FieldGet("GOSP_MAG"), rt::Value(1.0));
  workAreas().closeAll();
  EXPECT_EQ(workAreas().table(1), nullptr);
  EXPECT_EQ(workAreas().table(2), nullptr);
}

TEST_F(WorkAreasTest, AMissingTableIsAnErrorNamingIt) {
  try {
    OtworzZbior("KONTAB");
    // Reached when nothing was thrown: records the failure and leaves the test.
    FAIL() << "opened";
  } catch (const rt::RuntimeError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Nie ma tabeli KONTAB w katalogu " + yearFolder(2026).string() + "/");
  }
  EXPECT_EQ(Select(), 0);
}

TEST_F(WorkAreasTest, TheGuardSelectsTheRememberedAreaAgainOnEveryExit) {
  int firma = OtworzZbior("FIRMA");
  try {
    // Lives inside the try block, so the exception for BRAK destroys it before the handler runs,
    // and that selects FIRMA's area again although area 2 was selected last.
    SelectionGuard guard;
    OtworzZbior("ObrotyD");
    EXPECT_EQ(Select(), 2);
    OtworzZbior("BRAK");
  } catch (const rt::RuntimeError&) {
  }
  EXPECT_EQ(Select(), firma);
}

TEST_F(WorkAreasTest, ChangesUnderALockReachTheFileAndDeletedRecordsAreSkipped) {
  OtworzZbior("FIRMA");
  EXPECT_THROW(FieldPut("MAG_KS", 1.0), rt::RuntimeError);  // no lock
  ASSERT_TRUE(RecLock());
  FieldPut("MAG_KS", 2.0);
  FieldPut("SP_BRUTTO", true);
  FieldPut("FORMAT_FA", "FV/{NR}/{RRRR}");
  RecUnlock();
  // A new record can be written without RecLock; it is released by the RecUnlock after the
  // deletion.
  Append();
  FieldPut("NAZWA", "Druga");
  UsunRekord();
  RecUnlock();
  ZamknijZbior();

  OtworzZbior("FIRMA");
  // The count includes the deleted record, although Skip below passes over it to the end.
  EXPECT_EQ(RecCount(), 2u);
  EXPECT_EQ(FieldGet("MAG_KS"), rt::Value(2.0));
  EXPECT_EQ(FieldGet("SP_BRUTTO"), rt::Value(true));
  // 14 characters and 31 spaces fill the field's 45.
  EXPECT_EQ(FieldGet("FORMAT_FA"), rt::Value("FV/{NR}/{RRRR}" + std::string(31, ' ')));
  Skip();
  EXPECT_TRUE(Eof());
  // Going to a record by number does reach a deleted one.
  Goto(2);
  EXPECT_TRUE(Deleted());
  GoTop();
  EXPECT_EQ(RecNo(), 1u);
  EXPECT_TRUE(LocateValue("GOSP_MAG", 2.0));
  EXPECT_FALSE(LocateValue("GOSP_MAG", 7.0));
  // A failed search leaves the position at the end of the table.
  EXPECT_TRUE(Eof());
}

TEST_F(WorkAreasTest, AnOpenerIsAskedFirstAndMayLeaveANameToTheFiles) {
  std::vector<std::string> asked;
  // The return type is spelled out because the two returns, nullptr and a table pointer, would not
  // deduce to one type. A null result passes the name on to the files.
  workAreas().setOpener([&](const std::string& name) -> std::unique_ptr<tables::Table> {
    asked.push_back(name);
    if (name != "ZDALNA") return nullptr;
    return tables::DbfTable::open(yearFolder(2025) / "firma.dbf", tables::Engine::Dbfntx);
  });
  EXPECT_EQ(OtworzZbior("ZDALNA"), 1);
  EXPECT_EQ(FieldGet("GOSP_MAG"), rt::Value(1.0));
  EXPECT_EQ(OtworzZbior("FIRMA"), 2);
  EXPECT_EQ(FieldGet("GOSP_MAG"), rt::Value(2.0));
  // FIRMA is listed too: the opener was asked before the file was used.
  EXPECT_EQ(asked, (std::vector<std::string>{"ZDALNA", "FIRMA"}));
}

TEST_F(WorkAreasTest, TheFoxProEngineCheckFollowsTheHostSetting) {
  EXPECT_TRUE(CzyBibliotekiSystemu19355());
  // Changed between two calls, so the check must read the setting each time and not keep its first
  // answer.
  tables::engineSettings().foxcdxLibraries = false;
  EXPECT_FALSE(CzyBibliotekiSystemu19355());
}

}  // namespace
}  // namespace common
