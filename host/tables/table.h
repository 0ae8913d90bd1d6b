// The table engine's face towards work areas: one open table (a DBF file or an
// SQL result set) with a current record. Work areas (host/common/work_areas.h)
// hold a Table each; pages and the common functions move through it and read
// and write fields of its current record by name.
//
// Positioning follows the xBase habits: record numbers start at 1; moving past
// the last record leaves the table at end of file, where recno() is
// recordCount() + 1 and every field reads as its blank value. Records marked
// deleted are skipped by goTop() and skip(); goTo() reaches them.
//
// Field values cross as rt::Value: character and memo fields as text (UTF-8,
// padding kept as stored), numeric kinds as number, logical as logical or
// nothing (unset), dates as text "YYYYMMDD" ("" when blank). A failure (a
// field that is not there, a value that does not fit, a write without a lock
// in a shared table) is a run-time error whose message names the table and the
// field or record.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/runtime/value.h"

namespace tables {

struct FieldInfo {
  std::string name;  // as stored; matched without regard to letter case
  char type = 'C';   // 'C', 'N', 'F', 'L', 'D', 'M', 'I', 'B', 'Y', 'T' ...
  int length = 0;
  int decimals = 0;
};

class Table {
 public:
  virtual ~Table();

  // The name used in messages (the table name the program opened, e.g. "TOWAR").
  virtual const std::string& name() const = 0;
  virtual const std::vector<FieldInfo>& fields() const = 0;
  // Index of the field without regard to letter case, or -1.
  int fieldIndex(std::string_view field) const;
  // Index of the field; a field that is not there is a run-time error naming it.
  int requireField(std::string_view field) const;

  // Number of records, deleted ones included, as the file holds them now.
  virtual std::uint32_t recordCount() = 0;
  virtual std::uint32_t recno() const = 0;
  virtual bool eof() const = 0;
  // First live record, or end of file when there is none.
  virtual void goTop() = 0;
  // Record `recno` (deleted or not); a number past the end goes to end of file.
  virtual void goTo(std::uint32_t recno) = 0;
  // Moves `n` live records forward (negative: back; before the first live
  // record stays on it). Past the last live record: end of file.
  virtual void skip(long n = 1) = 0;

  virtual rt::Value get(int field) = 0;
  virtual void put(int field, const rt::Value& value) = 0;
  rt::Value get(std::string_view field) { return get(requireField(field)); }
  void put(std::string_view field, const rt::Value& value) { put(requireField(field), value); }

  // Adds a blank record at the end and makes it current (and locked, in a
  // shared table).
  virtual void append() = 0;
  // Marks the current record deleted; it stays in the file.
  virtual void deleteRecord() = 0;
  virtual bool deleted() = 0;

  // Locks the current record without waiting; true on success, false when
  // another user holds it. Taking a lock releases the lock on another record
  // and re-reads the record from the file.
  virtual bool lockRecord() = 0;
  // Locks the current record, waiting up to the engine's bound; a record still
  // locked then is a run-time error naming the table and the record.
  virtual void forceLockRecord() = 0;
  // Writes a changed record back and releases the record lock (none held: no-op).
  virtual void unlockRecord() = 0;
  // The whole-table lock, without waiting; true on success.
  virtual bool lockFile() = 0;
  virtual void unlockFile() = 0;

  // Writes back what is pending; called by close and by the destructor.
  virtual void flush() = 0;

 private:
  // The last names asked for by requireField, as written, with their fields:
  // a pass asks for the same few names on every record. A table keeps its
  // fields from opening to closing.
  struct NameHit {
    std::string name;
    int index = -1;
  };
  static constexpr std::size_t kNameHits = 4;
  mutable NameHit m_nameHits[kNameHits];
  mutable std::size_t m_nextNameHit = 0;
};

}  // namespace tables
