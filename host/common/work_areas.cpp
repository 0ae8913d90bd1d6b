/*
 * Keeps the open tables in numbered slots and implements the table functions as short calls on the
 * selected one. OtworzZbior turns a name or path into a table, asking the opener first and the DBF
 * files second, and hands it to WorkAreas::open, which also selects its area. The functions for
 * moving, reading, writing and locking then reach the table through current(). They all share that
 * one selection, so a table has to be opened or selected before they are called, and code that
 * must keep the caller's selection has to restore it after opening.
 */
#include "host/common/work_areas.h"

#include <filesystem>

#include "host/common/dialogs.h"
#include "host/common/xql.h"
#include "host/runtime/error.h"
#include "host/runtime/names.h"
#include "host/tables/dbf_table.h"
#include "host/tables/engine.h"
#include "host/tables/table_replace.h"

namespace common {

namespace fs = std::filesystem;

WorkAreas::WorkAreas() : m_opener(openSqlCompanyTable) {}

WorkAreas::~WorkAreas() {
  // Tables flush in their destructors; errors cannot be reported from here.
}

int WorkAreas::open(std::unique_ptr<tables::Table> table) {
  if (!table) rt::raise("Brak tabeli do otwarcia w obszarze roboczym");
  // With areas 1 and 3 in use the search stops at index 1 and the table gets area 2; the vector
  // grows only when no slot is empty.
  std::size_t i = 0;
  while (i < m_areas.size() && m_areas[i]) ++i;
  if (i == m_areas.size()) m_areas.emplace_back();
  m_areas[i] = std::move(table);
  m_selected = static_cast<int>(i) + 1;
  return m_selected;
}

void WorkAreas::close(int area) {
  if (area < 1 || static_cast<std::size_t>(area) > m_areas.size()) return;
  auto& slot = m_areas[static_cast<std::size_t>(area) - 1];
  if (!slot) return;
  // From here on the slot is empty and the local pointer owns the table, so an error thrown by the
  // steps below still destroys the table and leaves the area free for the next open.
  std::unique_ptr<tables::Table> t = std::move(slot);
  // Written back before the slot is given up, so a failed write is reported;
  // the table is closed either way.
  t->unlockRecord();
  t->unlockFile();
  t->flush();
}

void WorkAreas::closeAll() {
  for (std::size_t i = 0; i < m_areas.size(); ++i) close(static_cast<int>(i) + 1);
}

void WorkAreas::select(int area) {
  if (area < 0) rt::raise("Niepoprawny numer obszaru roboczego: " + std::to_string(area));
  m_selected = area;
}

WorkAreas& workAreas(rt::Host& host) {
  return host.service<WorkAreas>();
}

void WorkAreas::noTable() const {
  rt::raise("W wybranym obszarze roboczym (" + std::to_string(m_selected) +
            ") nie ma otwartej tabeli");
}

namespace {

std::string withSlashes(std::string s) {
  for (char& c : s) {
    if (c == '\\') c = '/';
  }
  return s;
}

}  // namespace

namespace {

// A replacement of the company's tables (opcje z-sql --zastap) that a crash
// interrupted is finished, or undone, before a table of the company's year
// folder `dataFolder` is opened; the user is told.
void finishReplacementOfCompany(fs::path dataFolder) {
  // A path that ends in a separator has no last part: "/dane/2024/" is cut to "/dane/2024" so that
  // the year can be read from it.
  if (!dataFolder.has_filename()) dataFolder = dataFolder.parent_path();
  const std::string year = dataFolder.filename().string();
  // Only a folder named with exactly four digits is taken for a year folder: "2024" goes on, "24"
  // and "dane" return here.
  if (year.size() != 4 || year.find_first_not_of("0123456789") != std::string::npos) return;
  const std::string done = tables::finishInterruptedReplacement(dataFolder.parent_path());
  if (done.empty()) return;
  try {
    Niepowodzenie(done);
  } catch (const rt::RuntimeError&) {
    // A host without a window to show it in: the tables are in order anyway.
  }
}

}  // namespace

int OtworzZbior(const std::string& table) {
  // The opener sees the name before its separators are changed. A table from it ends the search;
  // nullptr goes on to the files, and an error it raises reaches the caller.
  if (const auto& opener = workAreas().opener()) {
    if (auto t = opener(table)) return workAreas().open(std::move(t));
  }
  std::string given = withSlashes(table);
  fs::path folder;
  std::string name;
  // A name with a separator brings its own folder, so it opens without KatalogDanych being set and
  // without the check for an interrupted replacement.
  if (given.find('/') != std::string::npos) {
    fs::path p(given);
    folder = p.parent_path();
    name = p.filename().string();
    if (folder.empty()) folder = "/";
  } else {
    rt::Value dir = rt::host().get("KatalogDanych");
    if (!dir.isText() || dir.asText().empty()) {
      rt::raise("Nie można otworzyć tabeli " + table +
                ": nie ustalono katalogu danych (KatalogDanych)");
    }
    folder = fs::path(withSlashes(dir.asText()));
    name = given;
    finishReplacementOfCompany(folder);
  }
  // The extension's length includes the dot, so "FIRMA.DBF" is looked up as "FIRMA", while any
  // other extension stays part of the name.
  if (fs::path(name).extension().string().size() == 4 &&
      rt::sameName(fs::path(name).extension().string(), ".dbf")) {
    name = fs::path(name).stem().string();
  }
  fs::path file = tables::findTableFile(folder, name);
  if (file.empty()) {
    rt::raise("Nie ma tabeli " + name + " w katalogu " + folder.string());
  }
  auto t = tables::DbfTable::open(file, tables::engineSettings().engine, name);
  return workAreas().open(std::move(t));
}

void ZamknijZbior() {
  workAreas().close(workAreas().selected());
}

bool RecLock() {
  return workAreas().current().lockRecord();
}
void RecUnlock() {
  workAreas().current().unlockRecord();
}
void ForceRecLock() {
  workAreas().current().forceLockRecord();
}
void UsunRekord() {
  workAreas().current().deleteRecord();
}

bool CzyBibliotekiSystemu19355() {
  return tables::engineSettings().foxcdxLibraries;
}

void Select(int area) {
  workAreas().select(area);
}
int Select() {
  return workAreas().selected();
}
void GoTop() {
  workAreas().current().goTop();
}
void Skip(long n) {
  workAreas().current().skip(n);
}
bool Eof() {
  return workAreas().current().eof();
}
std::uint32_t RecNo() {
  return workAreas().current().recno();
}
std::uint32_t RecCount() {
  return workAreas().current().recordCount();
}
void Goto(std::uint32_t recno) {
  workAreas().current().goTo(recno);
}
bool Deleted() {
  return workAreas().current().deleted();
}
rt::Value FieldGet(std::string_view field) {
  return workAreas().current().get(field);
}
void FieldPut(std::string_view field, const rt::Value& value) {
  workAreas().current().put(field, value);
}
void Append() {
  workAreas().current().append();
}
bool FLock() {
  return workAreas().current().lockFile();
}
void FUnlock() {
  workAreas().current().unlockFile();
}

bool LocateValue(std::string_view field, const rt::Value& value) {
  tables::Table& t = workAreas().current();
  int i = t.requireField(field);
  // Only a DbfTable has the search by stored bytes; other tables, the DBF query results of Xql
  // among them, go through the loop below.
  if (auto* d = dynamic_cast<tables::DbfTable*>(&t)) return d->locateValue(i, value);
  const rt::Value want = value;
  while (!t.eof()) {
    // The current record is tested before the first move, so a caller looking for the next match
    // has to skip one record first.
    if (!t.deleted() && t.get(i) == want) return true;
    t.skip(1);
  }
  return false;
}

}  // namespace common
