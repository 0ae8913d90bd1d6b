// Statements and results of the SQL storage (sql_connection.h runs them):
// result rows as values or kept flat in blocks, the text of a bound number,
// and the one scan of a statement's text that tells code from quoted texts
// ('...') and quoted names ("..."), which placeholders are rewritten by.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/runtime/value.h"

namespace tables {

// The kind of a result column, from the engine's declared type.
enum class SqlType { Text, Number, Logical, Null };

struct SqlResult {
  std::vector<std::string> columns;
  std::vector<SqlType> types;
  std::vector<std::vector<rt::Value>> rows;
  int columnIndex(std::string_view name) const;  // without regard to case; -1
};

// Rows of a result kept flat: one cell per column and row, texts in one
// buffer, converted to values only when read. Reading the next block into
// the same SqlBlock reuses its storage, so a walk allocates nothing per row.
class SqlBlock {
 public:
  std::size_t columns() const { return m_columns; }
  std::size_t rows() const { return m_columns ? m_cells.size() / m_columns : 0; }
  // Empties the block for rows of `columns` columns, keeping its storage.
  void reset(std::size_t columns) {
    ++m_resets;
    m_columns = columns;
    m_cells.clear();
    m_text.clear();
  }
  // Adds a row of null cells and returns its number.
  std::size_t addRow() {
    m_cells.resize(m_cells.size() + m_columns);
    return rows() - 1;
  }
  void setNull(std::size_t row, std::size_t col) { at(row, col) = Cell{}; }
  void setNumber(std::size_t row, std::size_t col, double n) {
    Cell& c = at(row, col);
    c.kind = Kind::Number;
    c.length = 0;
    c.number = n;
  }
  void setLogical(std::size_t row, std::size_t col, bool b) {
    Cell& c = at(row, col);
    c.kind = Kind::Logical;
    c.length = 0;
    c.number = b ? 1.0 : 0.0;
  }
  void setText(std::size_t row, std::size_t col, std::string_view s);
  void set(std::size_t row, std::size_t col, const rt::Value& v);
  rt::Value value(std::size_t row, std::size_t col) const;
  bool isNumber(std::size_t row, std::size_t col) const {
    return at(row, col).kind == Kind::Number;
  }
  double number(std::size_t row, std::size_t col) const { return at(row, col).number; }
  // A text cell as stored; only valid until the block changes.
  bool isText(std::size_t row, std::size_t col) const { return at(row, col).kind == Kind::Text; }
  std::string_view text(std::size_t row, std::size_t col) const {
    const Cell& c = at(row, col);
    return std::string_view(m_text).substr(static_cast<std::size_t>(c.offset), c.length);
  }
  // Counts the resets: tells whether a failed read touched the block.
  std::uint64_t resets() const { return m_resets; }
  // Moves rows out of a result with the block's columns into the block.
  void append(std::vector<std::vector<rt::Value>>&& rows);

 private:
  enum class Kind : std::uint8_t { Null, Number, Logical, Text };
  // Plain data, so that a row of null cells is made by zeroing memory; 16
  // bytes, so that a block of a pass over a few columns stays small in the
  // cache between the database's calls.
  struct Cell {
    Kind kind;             // Kind::Null is 0
    std::uint32_t length;  // of a text
    union {
      double number;         // a number; a logical as 0 or 1
      std::uint64_t offset;  // of a text, in m_text
    };
  };
  static_assert(sizeof(Cell) == 16);
  Cell& at(std::size_t row, std::size_t col) { return m_cells[row * m_columns + col]; }
  const Cell& at(std::size_t row, std::size_t col) const { return m_cells[row * m_columns + col]; }

  std::size_t m_columns = 0;
  std::uint64_t m_resets = 0;
  std::vector<Cell> m_cells;
  std::string m_text;
};

// The text of a number as bound to a statement: integral values without a
// fraction, others in shortest exact form.
std::string sqlNumberText(double n);
// The same into `out`, which keeps its room.
void sqlNumberText(double n, std::string& out);

// Copies `sql`, letting `rewrite(sql, i, out)` replace what starts at `i`
// outside quoted texts and names: it appends its replacement to `out` and
// returns how many characters it stands for, or 0 to keep the character.
// A quote that is not closed runs to the end of the text.
template <class Rewrite>
std::string rewriteOutsideQuotes(std::string_view sql, Rewrite&& rewrite) {
  std::string out;
  out.reserve(sql.size());
  char quote = 0;
  for (std::size_t i = 0; i < sql.size();) {
    const char c = sql[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (const std::size_t n = rewrite(sql, i, out)) {
      i += n;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

// A statement written with $1, $2 ... with its placeholders as `mark` (the
// engine's own, e.g. '?'); '$' leaves it as it is.
std::string sqlPlaceholders(std::string_view sql, char mark);

}  // namespace tables
