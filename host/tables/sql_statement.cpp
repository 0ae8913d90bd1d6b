/*
 * Converts values to and from the forms a statement needs: cells of a result block, number text
 * and parameter marks. A block keeps its texts in one shared buffer, where a text cell holds just
 * an offset and a length. append() fills new rows through set(), which picks the setter by the
 * value's type, and value() turns a cell back into a value.
 */
#include "host/tables/sql_statement.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "host/runtime/names.h"

namespace tables {

// Of two columns with the same name the first wins; -1 means there is none.
int SqlResult::columnIndex(std::string_view name) const {
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (rt::sameName(columns[i], name)) return static_cast<int>(i);
  }
  return -1;
}

void SqlBlock::setText(std::size_t row, std::size_t col, std::string_view s) {
  Cell& c = at(row, col);
  // As many bytes are replaced as written, so other cells' offsets stay right. After 3 bytes
  // overwrite 6, a later 5-byte text is appended, since the length is now 3.
  if (c.kind == Kind::Text && s.size() <= c.length) {
    // A shorter text goes where the old one was, so that rewriting a cell
    // again and again does not grow the buffer.
    m_text.replace(static_cast<std::size_t>(c.offset), s.size(), s);
    c.length = static_cast<std::uint32_t>(s.size());
    return;
  }
  c.kind = Kind::Text;
  c.length = static_cast<std::uint32_t>(s.size());
  c.offset = m_text.size();
  m_text.append(s);
}

void SqlBlock::set(std::size_t row, std::size_t col, const rt::Value& v) {
  switch (v.type()) {
    case rt::Value::Type::Number:
      setNumber(row, col, v.asNumber());
      break;
    case rt::Value::Type::Logical:
      setLogical(row, col, v.asLogical());
      break;
    case rt::Value::Type::Text:
      setText(row, col, v.asText());
      break;
    default:
      // Nothing, and what a column cannot hold.
      setNull(row, col);
  }
}

rt::Value SqlBlock::value(std::size_t row, std::size_t col) const {
  const Cell& c = at(row, col);
  switch (c.kind) {
    case Kind::Number:
      return rt::Value(c.number);
    case Kind::Logical:
      return rt::Value(c.number != 0);
    case Kind::Text:
      return rt::Value(
          std::string_view(m_text).substr(static_cast<std::size_t>(c.offset), c.length));
    default:
      return rt::Value();
  }
}

void SqlBlock::append(std::vector<std::vector<rt::Value>>&& rows) {
  for (auto& row : rows) {
    std::size_t r = addRow();
    // Values beyond the block's columns are dropped; cells a short row does not reach stay as
    // addRow() made them.
    for (std::size_t c = 0; c < m_columns && c < row.size(); ++c) set(r, c, row[c]);
  }
  rows.clear();
}

void sqlNumberText(double n, std::string& out) {
  char buf[64];
  // 12.0 gives "12" and -0.0 gives "0"; 2.5, 1e15 and NaN go to the general form below.
  if (std::isfinite(n) && n == std::trunc(n) && std::fabs(n) < 1e15) {
    // Exact in 64 bits below 1e15.
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(n));
    out.assign(buf, r.ptr);
    return;
  }
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  out.assign(buf, r.ptr);
}

std::string sqlNumberText(double n) {
  std::string out;
  sqlNumberText(n, out);
  return out;
}

std::string sqlPlaceholders(std::string_view sql, char mark) {
  if (mark == '$') return std::string(sql);
  return rewriteOutsideQuotes(sql, [mark](std::string_view s, std::size_t i, std::string& out) {
    // Only the mark is swapped, so with '?' "$12" becomes "?12"; a '$' without a digit after it
    // stays.
    if (s[i] != '$' || i + 1 >= s.size() || s[i + 1] < '0' || s[i + 1] > '9') return std::size_t{0};
    out += mark;
    return std::size_t{1};
  });
}

}  // namespace tables
