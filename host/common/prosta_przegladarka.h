// ProstaPrzegladarka: a table browser widget. It opens a table in a work
// area of its own and shows the table's live records as rows, one column per
// addColumn, with a current row that is always the current record of its
// work area. Windows that list records (the posting-rules editor) put one
// into their drawing area; a view draws the headings and rows() and sends the
// user's moves and choices back through the user* entry points.
//
//   auto b = common::ProstaPrzegladarka::make(area, {}, {10, 45}, {560, 305}, "REGKS");
//   b->Wiersze = 2;
//   b->create();                              // opens REGKS
//   b->addColumn(valueCallback, 10, "Symbol\rdokumentu", "C", {}, 1);
//   b->refreshAll();                          // reads the rows
//
// Value callbacks get no arguments; they run with the browser's work area
// selected and positioned on the record whose cell is wanted, so they read
// fields with FieldGet. The selection of work areas is the same after every
// call as before it.
//
// The table stays open until the browser's owner closes it, selecting
// workSpace() and calling ZamknijZbior, typically when its window closes;
// destroying the browser leaves the work area alone, so a table that someone
// else opened in the area meanwhile is never closed by it. After its table is
// closed the browser lists nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/core/widget.h"
#include "host/runtime/value.h"

namespace tables {
class Table;
}

extern "C" rt::ClassObject* PROSTAPRZEGLADARKA();

namespace common {

class ProstaPrzegladarka : public core::Widget {
 public:
  RT_CLASS(PROSTAPRZEGLADARKA)

  struct Column {
    rt::Value value;      // the value callback
    double width = 0;     // in characters
    std::string heading;  // lines separated by CR
    std::string type;     // "C" character, "N" number, "L" logical, "D" date
    rt::Value picture;    // display picture for the view; nothing: as the value is
    bool searchable = false;
  };
  struct Row {
    std::uint32_t recno = 0;
    std::vector<rt::Value> cells;
  };

  // make(parent, owner, pos, size, table): `owner` is kept for the view;
  // `table` is a table name or a path as OtworzZbior takes it.
  static std::shared_ptr<ProstaPrzegladarka> make(Widget* parent, const rt::Value& owner,
                                                  core::Point pos, core::Size size,
                                                  const std::string& table);

  // Lines of text in the heading row (headings with fewer lines are padded).
  double Wiersze = 1;

  // Opens the table in a new work area (once); a missing table is a run-time
  // error naming it. The previously selected work area stays selected.
  void create(const rt::Value& help = {}) override;
  // The work area holding the table; 0 before create.
  int workSpace() const { return m_area; }
  const std::string& tableName() const { return m_tableName; }

  // Adds a column: value callback, width, heading, type, picture and 1 to
  // make the column one that userSearch looks in. Returns the column number.
  int addColumn(const rt::Value& value, double width, const std::string& heading,
                const std::string& type, const rt::Value& picture = {},
                const rt::Value& searchable = {});
  const std::vector<Column>& columns() const { return m_columns; }
  // The columns (1-based numbers) that stay in place when the view scrolls
  // sideways.
  void setLeftFrozen(const std::vector<int>& columns);
  const std::vector<int>& leftFrozen() const { return m_leftFrozen; }

  // Reads every live record of the table again from its first, evaluating
  // the value callbacks, and tells the view. The current record stays where
  // it was when it is still live; otherwise the row that took its place
  // becomes current (the last row when it was past the end), and with no
  // rows at all the area is at end of file.
  void refreshAll();
  const std::vector<Row>& rows() const { return m_rows; }
  // Index of the current row in rows(), or -1 when the area is at end of
  // file or on a record that is not listed (not yet refreshed, or deleted).
  int currentRow() const;
  // The display text of a cell, as a view shows it.
  std::string cellText(std::size_t row, std::size_t column) const;

  // User side: moves the current row to `row` (0-based). False when refused
  // or out of range.
  bool userMoveTo(int row);
  // User side: moves by `delta` rows, stopping at the first and last.
  bool userMove(int delta);
  // User side: chooses `row` (double click or Enter): it becomes current,
  // then itemSelected runs with {row number (1-based), browser}.
  bool userChoose(int row);
  // User side: typing in the list moves to the first row whose cell in a
  // searchable column starts with `prefix` (without regard to letter case).
  // False when no row matches.
  bool userSearch(const std::string& prefix);

  rt::Value snapshot() const override { return {}; }
  void restoreSnapshot(const rt::Value&) override {}
  void initArgs(rt::Args& args) override;

 private:
  tables::Table* table() const;
  void goToRecord(std::uint32_t recno);

  std::string m_tableName;
  rt::Value m_owner;
  int m_area = 0;
  mutable tables::Table* m_table = nullptr;  // the table the browser opened, not owned
  std::vector<Column> m_columns;
  std::vector<int> m_leftFrozen;
  std::vector<Row> m_rows;
};

}  // namespace common
