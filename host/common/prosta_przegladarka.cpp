/*
 * Browses a table through a snapshot of rows whose cells come from column callbacks. make or
 * initArgs sets the table name, create opens the table, and refreshAll fills the snapshot, which
 * later column or record changes do not touch until the next refresh. The current row is not
 * stored: it is looked up from the table's record number, so user moves reposition the table and
 * tell observers with a Value change.
 */
#include "host/common/prosta_przegladarka.h"

#include <algorithm>

#include "host/common/text.h"
#include "host/common/work_areas.h"
#include "host/runtime/args.h"
#include "host/runtime/names.h"

namespace common {

namespace {

using rt::arg;

// A column is searchable only for the number 1 or logical true; 2 or a text counts as no.
bool isOne(const rt::Value& v) {
  return (v.isNumber() && v.asNumber() == 1) || (v.isLogical() && v.asLogical());
}

}  // namespace

std::shared_ptr<ProstaPrzegladarka> ProstaPrzegladarka::make(Widget* parent, const rt::Value& owner,
                                                             core::Point pos, core::Size size,
                                                             const std::string& table) {
  auto b = core::makeWidget<ProstaPrzegladarka>(parent, pos, size);
  b->m_owner = owner;
  b->m_tableName = table;
  return b;
}

// Does for a scripted construction what make does for C++ code, with the arguments in the order
// parent, owner, position, size, table name. A parent of nothing leaves the browser without one.
void ProstaPrzegladarka::initArgs(rt::Args& args) {
  const rt::Value& parent = arg(args, 0);
  attachTo(parent.isNothing() ? nullptr : parent.as<Widget>().get());
  m_owner = arg(args, 1);
  setPos(core::pointFrom(arg(args, 2)));
  setSize(core::sizeFrom(arg(args, 3)));
  m_tableName = rt::textArg(args, 4);
}

void ProstaPrzegladarka::create(const rt::Value& help) {
  // Area 0 means the table is not open yet, so a repeated create does not open it a second time.
  if (m_area == 0) {
    SelectionGuard selection;
    m_area = OtworzZbior(m_tableName);
    m_table = workAreas().table(m_area);
    m_table->goTop();
  }
  Widget::create(help);
}

tables::Table* ProstaPrzegladarka::table() const {
  // Once seen closed, the table is gone for good: a table opened later in
  // the same area is not this browser's, even if it happens to reuse the
  // address.
  if (m_table && workAreas().table(m_area) != m_table) m_table = nullptr;
  return m_table;
}

// Returns the new column's number counted from 1. Rows already in the snapshot have no cell for
// it, so cellText gives an empty text there until refreshAll runs.
int ProstaPrzegladarka::addColumn(const rt::Value& value, double width, const std::string& heading,
                                  const std::string& type, const rt::Value& picture,
                                  const rt::Value& searchable) {
  m_columns.push_back(Column{value, width, heading, type, picture, isOne(searchable)});
  notify(core::Change::Items);
  return static_cast<int>(m_columns.size());
}

void ProstaPrzegladarka::setLeftFrozen(const std::vector<int>& columns) {
  m_leftFrozen = columns;
  notify(core::Change::Property);
}

void ProstaPrzegladarka::refreshAll() {
  tables::Table* t = table();
  if (!t) {
    m_rows.clear();
    notify(core::Change::Items);
    return;
  }
  SelectionGuard selection;
  workAreas().select(m_area);
  // 0 marks a table standing at its end; such a table goes to the first row below.
  const std::uint32_t was = t->eof() ? 0 : t->recno();
  // Built aside and moved in when complete, so a callback that throws leaves the old snapshot
  // whole.
  std::vector<Row> rows;
  for (t->goTop(); !t->eof(); t->skip()) {
    Row row{t->recno(), {}};
    row.cells.reserve(m_columns.size());
    for (const Column& c : m_columns) {
      row.cells.push_back(c.value.isCallback() ? c.value.call() : rt::Value());
      // A callback may have moved the area; the row's record is current again.
      if (t->recno() != row.recno) t->goTo(row.recno);
    }
    rows.push_back(std::move(row));
  }
  m_rows = std::move(rows);
  // The current record stays current; a record gone meanwhile (deleted)
  // gives its place to the next row, or the last one when it was the last.
  auto next =
      std::find_if(m_rows.begin(), m_rows.end(), [&](const Row& r) { return r.recno >= was; });
  // For example, if record 5 was current and rows 3 and 8 remain, 8 becomes current; if 8 was
  // current and rows 3 and 5 remain, the last one, 5, does.
  if (m_rows.empty()) {
    // No row to stand on, so the table goes one past its last record, such as 7 when it holds 6.
    t->goTo(t->recordCount() + 1);
  } else if (was == 0) {
    t->goTo(m_rows.front().recno);
  } else if (next == m_rows.end()) {
    t->goTo(m_rows.back().recno);
  } else {
    t->goTo(next->recno);
  }
  // Told only once the snapshot and the record position agree, so an observer calling currentRow
  // gets an index into the new rows.
  notify(core::Change::Items);
  notify(core::Change::Value);
}

// Gives a row counted from 0, or -1 when the table is closed, stands at its end, or is on a record
// the snapshot lacks, such as one added since the last refresh.
int ProstaPrzegladarka::currentRow() const {
  tables::Table* t = table();
  if (!t || t->eof()) return -1;
  const std::uint32_t recno = t->recno();
  for (std::size_t i = 0; i < m_rows.size(); ++i) {
    if (m_rows[i].recno == recno) return static_cast<int>(i);
  }
  return -1;
}

std::string ProstaPrzegladarka::cellText(std::size_t row, std::size_t column) const {
  if (row >= m_rows.size() || column >= m_rows[row].cells.size()) return {};
  const rt::Value& v = m_rows[row].cells[column];
  switch (v.type()) {
    case rt::Value::Type::Text:
      return v.asText();
    case rt::Value::Type::Number:
      return StrTrim(v.asNumber());
    case rt::Value::Type::Logical:
      return v.asLogical() ? "Tak" : "Nie";
    default:
      return {};
  }
}

void ProstaPrzegladarka::goToRecord(std::uint32_t recno) {
  if (tables::Table* t = table()) {
    t->goTo(recno);
    notify(core::Change::Value);
  }
}

// Refuses a row outside the snapshot before taking the focus, so a rejected move changes nothing.
bool ProstaPrzegladarka::userMoveTo(int row) {
  if (!userMayAct() || !table() || row < 0 || row >= static_cast<int>(m_rows.size())) return false;
  userFocus();
  goToRecord(m_rows[static_cast<std::size_t>(row)].recno);
  return true;
}

bool ProstaPrzegladarka::userMove(int delta) {
  // Without rows the clamp below would get an upper bound of -1, under its lower bound of 0.
  if (m_rows.empty()) return false;
  const int from = std::max(currentRow(), 0);
  // With 5 rows, a delta of 10 from row 3 stops at row 4 and a delta of -10 at row 0. Without a
  // current row the count starts at row 0.
  const int to = std::clamp(from + delta, 0, static_cast<int>(m_rows.size()) - 1);
  return userMoveTo(to);
}

bool ProstaPrzegladarka::userChoose(int row) {
  if (!userMoveTo(row)) return false;
  // The table is already on the chosen record when the callback runs. Rows count from 0 here but
  // from 1 for the callback, so row 0 is passed as 1.
  fire(core::Slot::ItemSelected, {row + 1});
  return true;
}

// Looks from the top row, not from the current one, and the first row with a match in a searchable
// column wins. It compares the displayed text with case folded, so a logical cell is found by
// "tak" or "nie".
bool ProstaPrzegladarka::userSearch(const std::string& prefix) {
  const std::string wanted = rt::foldCase(prefix);
  for (std::size_t r = 0; r < m_rows.size(); ++r) {
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
      if (!m_columns[c].searchable) continue;
      if (rt::foldCase(cellText(r, c)).starts_with(wanted)) return userMoveTo(static_cast<int>(r));
    }
  }
  return false;
}

}  // namespace common

extern "C" rt::ClassObject* PROSTAPRZEGLADARKA() {
  using common::ProstaPrzegladarka;
  static rt::ClassSlot slot;
  return rt::defineClassOnce(slot, [] {
    return rt::ClassBuilder<ProstaPrzegladarka>("ProstaPrzegladarka", WIDGET())
        .member("Wiersze", &ProstaPrzegladarka::Wiersze)
        .method(
            "workSpace", [](ProstaPrzegladarka& b, rt::Args&) { return rt::Value(b.workSpace()); },
            rt::Visibility::Host, rt::MessageKind::ReadAccessor)
        .method("addColumn",
                [](ProstaPrzegladarka& b, rt::Args& a) {
                  return rt::Value(b.addColumn(
                      rt::arg(a, 0), rt::numberArg(a, 1), rt::textArg(a, 2),
                      rt::optionalText(rt::arg(a, 3), "C"), rt::arg(a, 4), rt::arg(a, 5)));
                })
        .method("setLeftFrozen",
                [](ProstaPrzegladarka& b, rt::Args& a) {
                  std::vector<int> cols;
                  // An argument that is not an array leaves the list empty, which unfreezes the
                  // columns.
                  if (const rt::Value& v = rt::arg(a, 0); v.isArray()) {
                    for (const rt::Value& c : *v.asArray())
                      cols.push_back(static_cast<int>(c.asNumber()));
                  }
                  b.setLeftFrozen(cols);
                  return rt::Value();
                })
        .method("refreshAll",
                [](ProstaPrzegladarka& b, rt::Args&) {
                  b.refreshAll();
                  return rt::Value(b.self());
                })
        .finish();
  });
}
