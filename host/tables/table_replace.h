// Putting new table files in the places of a company's tables, all or
// nothing, as `opcje z-sql --zastap` does.
//
// The tables to be replaced are locked first (the whole-file and the header
// lock of the engine, as a copy takes them), and a table that another program
// holds a lock of, or has open on this machine, is refused before anything is
// written. The new files are flushed to disk; then a journal in the company
// folder lists every new file with its place, and only then are the new
// files renamed in. A crash before the journal is whole leaves every table as
// it was; a crash after it is finished by the next opening of the company
// (finishInterruptedReplacement), so no company is left with some tables
// replaced and others not.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "host/tables/engine.h"

namespace tables {

// The journal's name in the company folder.
inline constexpr const char* kReplaceJournalName = "ZastepowanieTabel.dziennik";

class TableReplacement {
 public:
  TableReplacement(std::filesystem::path root, Engine engine);
  // Closes the locks; new files not put in place are removed.
  ~TableReplacement();
  TableReplacement(const TableReplacement&) = delete;
  TableReplacement& operator=(const TableReplacement&) = delete;

  // Locks the existing table at `place` until the replacement ends; a
  // run-time error naming it when another program holds one of its locks or
  // has it open.
  void lockExisting(const std::filesystem::path& place);
  // The complete new file `made` goes to `place` (both inside a year folder
  // of the company).
  void add(std::filesystem::path made, std::filesystem::path place);
  // Flushes the new files, writes the journal, renames every new file in and
  // removes the journal.
  void commit();

 private:
  std::filesystem::path m_root;
  Engine m_engine;
  std::vector<int> m_lockFds;
  std::vector<std::pair<std::filesystem::path, std::filesystem::path>> m_files;
  bool m_committed = false;
};

// Finishes a replacement a crash interrupted after its journal was written,
// or undoes one interrupted while it was being written (the new files go,
// the tables stay). Returns what was done, for the user ("" when there was no
// journal). A journal naming files outside the company's year folders is
// refused.
std::string finishInterruptedReplacement(const std::filesystem::path& root);

}  // namespace tables
