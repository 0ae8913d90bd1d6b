// A replacement of a company's tables interrupted by a crash: finished when
// its journal was written whole, undone when it was not, before the library
// opens a table of the company; a journal pointing outside the company is
// refused.
#include "host/tables/table_replace.h"

#include <gtest/gtest.h>

#include "host/common/work_areas.h"
#include "host/runtime/error.h"
#include "host/services/sample_company.h"
#include "host/tables/dbf_table.h"
#include "tests/fixtures/host_fixture.h"

namespace {

namespace fs = std::filesystem;

// Plays out a table replacement that stopped halfway and checks how it is settled. SetUp leaves
// the 2026 folder with its current tables and, beside them, the new files waiting to take their
// place, and keeps the bytes of both. A test then writes a journal, triggers the recovery by
// opening a table or by a direct call, and compares the tables with the bytes kept in made or
// before.
class TableReplaceTest : public testing_host::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    company = root() / "firma";
    services::makeSampleCompany(company, {{2025, 2026}, 5});
    host().set("KatalogDanych", (company / "2026").string() + "/");
    // The new files a replacement made: copies of the other year's tables.
    for (const char* t : {"FIRMA", "TOWAR", "KONTAB"}) {
      fs::copy_file(tables::findTableFile(company / "2025", t),
                    company / "2026" / (std::string(t) + ".nowy.dbf"));
      before[t] = readFile(tables::findTableFile(company / "2026", t));
      made[t] = readFile(company / "2026" / (std::string(t) + ".nowy.dbf"));
    }
  }
  void writeJournal(const std::string& lines) {
    // Adds the opening line that the journals here share; callers pass what follows it, including
    // the closing "koniec" when the journal is to count as whole.
    writeFile(company / tables::kReplaceJournalName, "opcje z-sql --zastap\n" + lines);
  }
  std::string table(const char* t) { return readFile(tables::findTableFile(company / "2026", t)); }
  bool leftovers() {
    // The search is recursive because the new files lie in a year folder, while the journal lies
    // in the company folder itself.
    for (const auto& e : fs::recursive_directory_iterator(company)) {
      if (e.path().string().find(".nowy.") != std::string::npos) return true;
    }
    return fs::exists(company / tables::kReplaceJournalName);
  }

  fs::path company;
  std::map<std::string, std::string> before, made;
};

// One replacement per line: the new file, a tab, then the table it replaces, both relative to the
// company folder.
const char* kLines =
    "2026/FIRMA.nowy.dbf\t2026/FIRMA.dbf\n"
    "2026/TOWAR.nowy.dbf\t2026/TOWAR.dbf\n"
    "2026/KONTAB.nowy.dbf\t2026/KONTAB.dbf\n";

TEST_F(TableReplaceTest, AWholeJournalIsFinishedBeforeTheLibraryOpensATable) {
  // The crash came after FIRMA was put in place.
  fs::rename(company / "2026" / "FIRMA.nowy.dbf", company / "2026" / "FIRMA.dbf");
  writeJournal(std::string(kLines) + "koniec\n");
  // Opening TOWAR alone must settle the whole journal, so FIRMA and KONTAB are compared below too.
  const int area = common::OtworzZbior("TOWAR");
  common::workAreas().close(area);
  for (const char* t : {"FIRMA", "TOWAR", "KONTAB"}) EXPECT_EQ(table(t), made[t]) << t;
  EXPECT_FALSE(leftovers());
  ASSERT_EQ(dialogs().messages().size(), 1u);
  EXPECT_NE(dialogs().messages()[0].find("Dokończono zastępowanie tabel"), std::string::npos);
  // The journal lists three tables, but FIRMA was already in place, which leaves two to move.
  EXPECT_NE(dialogs().messages()[0].find("2 z 3 tabel"), std::string::npos)
      << dialogs().messages()[0];
}

TEST_F(TableReplaceTest, AJournalNotWrittenWholeIsUndoneAndTheTablesStay) {
  // Cut off in the middle of the second line, with no "koniec".
  writeJournal("2026/FIRMA.nowy.dbf\t2026/FIRMA.dbf\n2026/TOW");
  const std::string said = tables::finishInterruptedReplacement(company);
  EXPECT_NE(said.find("Wycofano"), std::string::npos) << said;
  for (const char* t : {"FIRMA", "TOWAR", "KONTAB"}) EXPECT_EQ(table(t), before[t]) << t;
  // Checks just the new file that a complete line names. leftovers() would also count those of
  // TOWAR and KONTAB, which this journal does not name in full.
  EXPECT_FALSE(fs::exists(company / "2026" / "FIRMA.nowy.dbf"));
  EXPECT_FALSE(fs::exists(company / tables::kReplaceJournalName));
  EXPECT_EQ(tables::finishInterruptedReplacement(company), "") << "nothing left to do";
}

TEST_F(TableReplaceTest, AJournalNamingFilesOutsideTheYearFoldersIsRefused) {
  // In turn: a target outside the company, both paths outside it, a target in another year than
  // its new file, and a source that is not a ".nowy." file.
  for (const char* line :
       {"2026/FIRMA.nowy.dbf\t../FIRMA.dbf\n", "../x.nowy.dbf\t../x.dbf\n",
        "2026/FIRMA.nowy.dbf\t2025/FIRMA.dbf\n", "2026/Szablony.ini\t2026/FIRMA.dbf\n"}) {
    SCOPED_TRACE(line);
    // The closing line makes the journal whole, so the refusal comes from the paths and not from a
    // cut-off journal.
    writeJournal(std::string(line) + "koniec\n");
    EXPECT_THROW(tables::finishInterruptedReplacement(company), rt::RuntimeError);
    for (const char* t : {"FIRMA", "TOWAR", "KONTAB"}) EXPECT_EQ(table(t), before[t]) << t;
  }
}

}  // namespace
