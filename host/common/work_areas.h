// Work areas and the table functions of the common-functions library.
//
// A work area is a numbered slot (1, 2, ...) holding one open table: a DBF
// file or an SQL result set, anything that is a tables::Table. One area is
// selected at a time (0 when none is); field reads and writes go to the
// current record of the selected area. Opening puts the table into the lowest
// free slot, selects it and returns its number. The areas are a service of the
// host, so each host (each test) starts with none open.
//
// Every function below that works on "the selected area" raises a run-time
// error when no table is open there.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/runtime/host.h"
#include "host/runtime/value.h"
#include "host/tables/table.h"

namespace common {

class WorkAreas {
 public:
  WorkAreas();
  ~WorkAreas();
  WorkAreas(const WorkAreas&) = delete;
  WorkAreas& operator=(const WorkAreas&) = delete;

  // Puts the table into the lowest free area, selects it, returns its number.
  int open(std::unique_ptr<tables::Table> table);
  // Closes the table of the area (pending changes are written, locks released);
  // an empty area is left alone. Selection is not changed.
  void close(int area);
  void closeAll();
  // Selects an area (0 or an empty one is allowed: nothing is current then).
  void select(int area);
  int selected() const { return m_selected; }
  // The table of the selected area / of an area; nullptr when empty.
  tables::Table* table(int area) const {
    if (area < 1 || static_cast<std::size_t>(area) > m_areas.size()) return nullptr;
    return m_areas[static_cast<std::size_t>(area) - 1].get();
  }
  tables::Table* selectedTable() const { return table(m_selected); }
  // The table of the selected area, or a run-time error. Every table function
  // starts here, so it is in line and its error out of line.
  tables::Table& current() const {
    tables::Table* t = selectedTable();
    if (!t) noTable();
    return *t;
  }

  // Where OtworzZbior looks before the DBF files; by default the company's SQL
  // storage (which leaves every name to the DBF files while the company keeps
  // DBF tables). It gets the name or path as OtworzZbior got it and returns
  // the table, or nullptr to leave the name to the DBF files.
  using Opener = std::function<std::unique_ptr<tables::Table>(const std::string& table)>;
  void setOpener(Opener opener) { m_opener = std::move(opener); }
  const Opener& opener() const { return m_opener; }

 private:
  [[noreturn]] void noTable() const;
  std::vector<std::unique_ptr<tables::Table>> m_areas;  // index = area - 1
  int m_selected = 0;
  Opener m_opener;
};

WorkAreas& workAreas(rt::Host& host);
inline WorkAreas& workAreas() {
  return workAreas(rt::host());
}

// Remembers the selected work area and selects it again when it goes out of
// scope, whatever way the scope is left.
class SelectionGuard {
 public:
  SelectionGuard() : m_saved(workAreas().selected()) {}
  ~SelectionGuard() { workAreas().select(m_saved); }
  SelectionGuard(const SelectionGuard&) = delete;
  SelectionGuard& operator=(const SelectionGuard&) = delete;
  int saved() const { return m_saved; }

 private:
  int m_saved;
};

// Opens a table in a new work area, selects it and returns the area number.
// `table` is a table name ("FIRMA", "ObrotyD"), found without regard to letter
// case in the data folder (host public variable `KatalogDanych`), or a full
// path without extension (either separator). A missing table is a run-time
// error naming it.
int OtworzZbior(const std::string& table);
// Closes the table of the selected area; the area stays selected and empty.
void ZamknijZbior();
// Locks the current record of the selected area without waiting; true on success.
bool RecLock();
// Releases the record lock of the selected area (a changed record is written).
void RecUnlock();
// Locks the current record, waiting up to the engine's bound; a record still
// locked by another user then is a run-time error naming the table and record.
void ForceRecLock();
// Marks the current record deleted.
void UsunRekord();
// True when "FOXCDX" may be chosen: the engine has it built in, so this is
// true unless the host's engine settings say otherwise (foxcdxLibraries).
bool CzyBibliotekiSystemu19355();

// Moving and reading in the selected area.
void Select(int area);
int Select();
void GoTop();
void Skip(long n = 1);
bool Eof();
std::uint32_t RecNo();
std::uint32_t RecCount();
void Goto(std::uint32_t recno);
bool Deleted();
rt::Value FieldGet(std::string_view field);
void FieldPut(std::string_view field, const rt::Value& value);
// Adds a blank record, current and locked.
void Append();
// Whole-table lock of the selected area without waiting; true on success.
bool FLock();
void FUnlock();
// From the current record on, moves to the first live record whose field holds
// `value`; false and end of file when none does. DBF tables test the stored
// bytes without decoding each record.
bool LocateValue(std::string_view field, const rt::Value& value);

}  // namespace common
