#include "host/tables/sql_table.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "host/runtime/error.h"
#include "host/runtime/names.h"
#include "host/tables/dbf_format.h"

namespace tables {
namespace {

// Rows read per round trip while an area walks a table.
constexpr std::size_t kBlockRows = 2000;

bool isIdentifier(std::string_view s) {
  if (s.empty() || s.size() > 63) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    bool ok = c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
              (i > 0 && c >= '0' && c <= '9');
    if (!ok) return false;
  }
  return true;
}

std::string quoted(std::string_view column) {
  std::string out = "\"";
  for (char c : column) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + '"';
}

std::size_t codePoints(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) {
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

// Field types read as numbers.
bool numericType(char type) {
  return type == 'N' || type == 'F' || type == 'I' || type == 'B' || type == 'Y';
}

std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

std::optional<double> sqlFieldNumber(double value, int length, int decimals) {
  if (length <= 0) return std::nullopt;
  const std::optional<dbf::RoundedNumber> r = dbf::roundedNumber(value, decimals);
  if (!r || r->width > length) return std::nullopt;
  if (r->units == 0) return 0.0;
  // Both exact, so the quotient is the double nearest the decimal text.
  const double q = static_cast<double>(r->units) / r->scale;
  return value < 0 ? -q : q;
}

std::string sqlColumnType(SqlKind kind, const FieldInfo& f) {
  bool pg = kind == SqlKind::Postgres;
  switch (f.type) {
    case 'N':
    case 'F':
      if (pg) {
        return "NUMERIC(" + std::to_string(f.length) + "," + std::to_string(f.decimals) +
               ") NOT NULL DEFAULT 0";
      }
      return f.decimals > 0 ? "REAL NOT NULL DEFAULT 0" : "INTEGER NOT NULL DEFAULT 0";
    case 'I':
    case 'B':
    case 'Y':
      return pg ? "DOUBLE PRECISION NOT NULL DEFAULT 0" : "REAL NOT NULL DEFAULT 0";
    case 'L':
      return "BOOLEAN";
    case 'D':
      return pg ? "VARCHAR(8) NOT NULL DEFAULT ''" : "TEXT NOT NULL DEFAULT ''";
    case 'C':
      if (pg) return "VARCHAR(" + std::to_string(f.length) + ") NOT NULL DEFAULT ''";
      return "TEXT NOT NULL DEFAULT ''";
    default:
      return pg ? "TEXT NOT NULL DEFAULT ''" : "TEXT NOT NULL DEFAULT ''";
  }
}

void createSqlCompanyTables(SqlConnection& db) {
  for (const TableLayout* l : companyLayouts()) {
    if (db.tableExists(l->name)) continue;
    std::string sql = std::string("CREATE TABLE ") + l->name + " (" + kSqlKeyColumn +
                      (db.kind() == SqlKind::Postgres ? " BIGSERIAL PRIMARY KEY"
                                                      : " INTEGER PRIMARY KEY AUTOINCREMENT") +
                      ", " + kSqlYearColumn + " INTEGER NOT NULL";
    for (const FieldInfo& f : l->fields) sql += ", " + f.name + " " + sqlColumnType(db.kind(), f);
    sql += ")";
    db.execute(sql);
    db.execute(std::string("CREATE INDEX ") + l->name + "_ROK ON " + l->name + " (" +
               kSqlYearColumn + ", " + kSqlKeyColumn + ")");
  }
}

SqlTable::~SqlTable() {
  try {
    close();
  } catch (...) {
    // A failed commit cannot be reported from a destructor; close() and
    // flush() report it to callers that ask.
  }
}

void SqlTable::error(const std::string& message) const {
  rt::raise(message + " (" + m_db->where() + ")");
}

std::unique_ptr<SqlTable> SqlTable::openYear(std::shared_ptr<SqlConnection> db,
                                             std::string_view name, int year) {
  if (!isIdentifier(name)) rt::raise("Niepoprawna nazwa tabeli: " + std::string(name));
  auto g = db->guard();
  if (!db->tableExists(name)) {
    rt::raise("Nie ma tabeli " + std::string(name) + " (" + db->where() + ")");
  }
  std::unique_ptr<SqlTable> t(new SqlTable());
  t->m_db = std::move(db);
  t->m_name = std::string(name);
  t->m_table = std::string(name);
  t->m_streamed = true;
  t->m_year = year;
  t->m_lockTable = t->m_db->lockKey(t->m_table);
  SqlResult first =
      t->m_db->query("SELECT * FROM " + t->m_table + " WHERE " + kSqlYearColumn + " = $1 AND " +
                         kSqlKeyColumn + " >= $2 ORDER BY " + kSqlKeyColumn + " LIMIT 1",
                     {rt::Value(year), rt::Value(0)}, t.get());
  t->setColumns(first, companyLayout(name));
  if (t->m_keyColumn < 0) {
    rt::raise("Tabela " + t->m_name + " nie ma kolumny " + kSqlKeyColumn + " (" + t->m_db->where() +
              ")");
  }
  t->goTop();
  return t;
}

std::unique_ptr<SqlTable> SqlTable::fromQuery(std::shared_ptr<SqlConnection> db,
                                              std::string_view sql,
                                              const std::vector<rt::Value>& params,
                                              std::string_view table) {
  auto g = db->guard();
  std::unique_ptr<SqlTable> t(new SqlTable());
  t->m_db = std::move(db);
  SqlResult r = t->m_db->query(std::string(sql), params);
  t->m_name = table.empty() ? std::string("SQL") : std::string(table);
  if (!table.empty() && isIdentifier(table)) {
    t->m_table = std::string(table);
    t->m_lockTable = t->m_db->lockKey(t->m_table);
  }
  t->setColumns(r, companyLayout(table));
  for (const auto& row : r.rows) {
    std::int64_t key = 0;
    if (t->m_keyColumn >= 0) {
      const rt::Value& k = row[static_cast<std::size_t>(t->m_keyColumn)];
      if (k.isNumber()) key = static_cast<std::int64_t>(k.asNumber());
    }
    t->m_blockRows.push_back(static_cast<std::int32_t>(t->m_keys.size()));
    t->m_keys.push_back(key);
    t->m_gone.push_back(0);
  }
  t->m_block.reset(t->m_columnCount);
  t->m_block.append(std::move(r.rows));
  t->wholeBlockColumns();
  t->m_complete = true;
  t->m_blockFirst = 0;
  t->goTop();
  return t;
}

void SqlTable::setColumns(const SqlResult& r, const TableLayout* layout) {
  m_fields.clear();
  m_columnOfField.clear();
  m_columnCount = r.columns.size();
  m_keyColumn = r.columnIndex(kSqlKeyColumn);
  for (std::size_t c = 0; c < r.columns.size(); ++c) {
    if (static_cast<int>(c) == m_keyColumn) continue;
    if (m_streamed && rt::sameName(r.columns[c], kSqlYearColumn)) continue;
    FieldInfo info;
    info.name = r.columns[c];
    bool known = false;
    if (layout) {
      for (const FieldInfo& f : layout->fields) {
        if (rt::sameName(f.name, r.columns[c])) {
          info = f;
          known = true;
          break;
        }
      }
    }
    if (!known) {
      // A column the company layouts do not describe: kept as the database
      // gives it, no padding and no width check. An expression column has no
      // declared type; its values tell.
      SqlType type = r.types[c];
      for (std::size_t i = 0; type == SqlType::Null && i < r.rows.size(); ++i) {
        const rt::Value& v = r.rows[i][c];
        if (v.isNumber()) type = SqlType::Number;
        if (v.isLogical()) type = SqlType::Logical;
        if (v.isText()) type = SqlType::Text;
      }
      switch (type) {
        case SqlType::Number:
          info.type = 'N';
          break;
        case SqlType::Logical:
          info.type = 'L';
          break;
        default:
          info.type = 'C';
      }
      info.length = 0;
    }
    m_fields.push_back(info);
    m_columnOfField.push_back(static_cast<int>(c));
  }
  m_sqlColumns.clear();
  for (int c : m_columnOfField)
    m_sqlColumns.push_back(quoted(r.columns[static_cast<std::size_t>(c)]));
  m_dirty.assign(m_fields.size(), 0);
  m_dirtyCount = 0;
  // The statements a walk repeats, made once.
  m_sqlFetch = "SELECT * FROM " + m_table + " WHERE " + kSqlYearColumn + " = $1 AND " +
               kSqlKeyColumn + " >= $2 ORDER BY " + kSqlKeyColumn + " LIMIT $3";
  m_used.assign(m_columnCount, 0);
  m_usedCount = 0;
  wholeBlockColumns();
  m_fetchUsedOf.clear();
  m_sqlReread = "SELECT * FROM " + m_table + " WHERE " + kSqlKeyColumn + " = $1";
  m_sqlUpdateOne.clear();
  for (const std::string& c : m_sqlColumns) {
    m_sqlUpdateOne.push_back("UPDATE " + m_table + " SET " + c + " = $1 WHERE " + kSqlKeyColumn +
                             " = $2");
  }
}

void SqlTable::notWritable() const {
  error("Wyniku zapytania " + m_name +
        " nie można zmieniać: nie pochodzi z jednej tabeli z kolumną " + kSqlKeyColumn);
}

void SqlTable::notInBlock(int field) const {
  error("Pole " + m_fields[static_cast<std::size_t>(field)].name + " tabeli " + m_name +
        " nie zostało odczytane z bazy danych");
}

void SqlTable::wholeBlockColumns() {
  m_blockColumn.resize(m_columnCount);
  for (std::size_t c = 0; c < m_columnCount; ++c) m_blockColumn[c] = static_cast<std::int32_t>(c);
}

void SqlTable::atEof() const {
  error("Tabela " + m_name + " jest na końcu pliku: nie ma bieżącego rekordu");
}

bool SqlTable::fetchFrom(std::size_t pos, bool whole) {
  // Reads the block of rows starting at `pos` (a known row, or the first row
  // after the last known one); false when there is none.
  std::int64_t from = pos < m_keys.size() ? m_keys[pos] : (m_keys.empty() ? 0 : m_keys.back() + 1);
  whole = whole || m_usedCount == 0;
  if (!whole && m_fetchUsedOf != m_used) {
    // The key first, then the used columns in the order of the fields.
    std::string columns = kSqlKeyColumn;
    m_fetchUsedColumn.assign(m_columnCount, kNotInBlock);
    m_fetchUsedColumn[static_cast<std::size_t>(m_keyColumn)] = 0;
    std::int32_t n = 1;
    for (std::size_t f = 0; f < m_fields.size(); ++f) {
      auto c = static_cast<std::size_t>(m_columnOfField[f]);
      if (!m_used[c]) continue;
      columns += ", " + m_sqlColumns[f];
      m_fetchUsedColumn[c] = n++;
    }
    m_sqlFetchUsed = "SELECT " + columns + m_sqlFetch.substr(std::string_view("SELECT *").size());
    m_fetchUsedOf = m_used;
  }
  const std::uint64_t resets = m_block.resets();
  const std::uint64_t mark = m_db->nextMark();
  const SqlConnection::ChangeMark changes = m_db->changeMark(this);
  try {
    m_db->queryBlock(
        whole ? m_sqlFetch : m_sqlFetchUsed,
        {rt::Value(m_year), rt::Value(static_cast<double>(from)), rt::Value(kBlockRows)}, this,
        m_block);
  } catch (...) {
    // A read that failed on the way holds part of the new rows: none of
    // them is used. One that failed before reading left the block alone.
    if (m_block.resets() != resets) m_blockRows.clear();
    throw;
  }
  if (m_block.columns() < (whole ? m_columnCount : 1 + m_usedCount)) {
    m_blockRows.clear();
    error("Tabela " + m_name + " ma mniej kolumn niż przy otwarciu");
  }
  if (whole) {
    wholeBlockColumns();
  } else {
    m_blockColumn = m_fetchUsedColumn;
  }
  m_blockGeneration = m_db->openGeneration();
  m_blockMark = mark;
  m_blockChanges = changes;
  m_blockRows.clear();
  m_blockFirst = pos;
  std::size_t j = pos;
  const std::size_t fetched = m_block.rows();
  const auto keyColumn =
      static_cast<std::size_t>(m_blockColumn[static_cast<std::size_t>(m_keyColumn)]);
  for (std::size_t row = 0; row < fetched; ++row) {
    std::int64_t k = m_block.isNumber(row, keyColumn)
                         ? static_cast<std::int64_t>(m_block.number(row, keyColumn))
                         : 0;
    while (j < m_keys.size() && m_keys[j] < k) {
      // Removed by another user since this area met it.
      m_gone[j] = 1;
      m_blockRows.push_back(-1);
      ++j;
    }
    if (j < m_keys.size() && m_keys[j] != k) continue;
    if (j == m_keys.size()) {
      m_keys.push_back(k);
      m_gone.push_back(0);
    }
    m_blockRows.push_back(static_cast<std::int32_t>(row));
    ++j;
  }
  if (fetched < kBlockRows) {
    for (std::size_t i = j; i < m_keys.size(); ++i) m_gone[i] = 1;
    m_complete = true;
  }
  return pos < m_keys.size();
}

bool SqlTable::load(std::size_t pos) {
  if (pos < m_keys.size() && inBlock(pos)) return true;
  if (!m_streamed) return pos < m_keys.size();
  if (pos < m_keys.size()) return fetchFrom(pos);
  while (!m_complete && m_keys.size() <= pos) {
    std::size_t before = m_keys.size();
    fetchFrom(m_keys.size());
    if (m_keys.size() == before) break;
  }
  if (pos >= m_keys.size()) return false;
  return inBlock(pos) || fetchFrom(pos);
}

void SqlTable::loadAll() {
  while (!m_complete) {
    std::size_t before = m_keys.size();
    fetchFrom(m_keys.size());
    if (m_keys.size() == before && !m_complete) break;
  }
}

std::uint32_t SqlTable::recordCount() {
  auto g = m_db->guard();
  if (m_complete) return static_cast<std::uint32_t>(m_keys.size());
  std::int64_t last = m_keys.empty() ? 0 : m_keys.back();
  SqlResult r = m_db->query("SELECT COUNT(*) FROM " + m_table + " WHERE " + kSqlYearColumn +
                                " = $1 AND " + kSqlKeyColumn + " > $2",
                            {rt::Value(m_year), rt::Value(static_cast<double>(last))}, this);
  double more = r.rows.empty() || !r.rows[0][0].isNumber() ? 0 : r.rows[0][0].asNumber();
  return static_cast<std::uint32_t>(m_keys.size() + static_cast<std::size_t>(more));
}

void SqlTable::toEof() {
  loadAll();
  m_pos = m_keys.size();
  m_eof = true;
}

void SqlTable::moveToLive(std::size_t from) {
  // From `from` on, to the first row not deleted; past the last: end of file.
  for (std::size_t p = from;; ++p) {
    if (!load(p)) {
      toEof();
      return;
    }
    if (!m_gone[p]) {
      m_pos = p;
      m_eof = false;
      return;
    }
  }
}

void SqlTable::goTop() {
  auto g = m_db->guard();
  leave();
  moveToLive(0);
}

void SqlTable::goTo(std::uint32_t recno) {
  auto g = m_db->guard();
  leave();
  if (recno == 0 || !load(recno - 1)) {
    toEof();
    return;
  }
  m_pos = recno - 1;
  m_eof = false;
}

void SqlTable::skip(long n) {
  if (n > 0) {
    // Forward: only writing the row left needs the guard; rows at hand need
    // none, and a block read takes it by itself.
    if (m_rowDirty) {
      auto g = m_db->guard();
      leave();
    }
    for (long i = 0; i < n && !m_eof; ++i) moveToLive(m_pos + 1);
    return;
  }
  auto g = m_db->guard();
  leave();
  if (n == 0) {
    if (!m_eof) reread(m_pos);
    return;
  }
  for (long i = 0; i < -n; ++i) {
    std::size_t p = m_eof ? m_keys.size() : m_pos;
    // Back from the top stays on the first live row.
    std::size_t q = p;
    bool found = false;
    while (q > 0) {
      --q;
      load(q);
      if (!m_gone[q]) {
        found = true;
        break;
      }
    }
    if (!found) {
      moveToLive(0);
      return;
    }
    load(q);
    m_pos = q;
    m_eof = false;
  }
}

std::size_t SqlTable::blockRow(std::size_t pos) {
  if (!load(pos)) {
    error("Rekord nr " + std::to_string(pos + 1) + " tabeli " + m_name + " nie istnieje");
  }
  std::int32_t& row = m_blockRows[pos - m_blockFirst];
  if (row < 0) row = static_cast<std::int32_t>(m_block.addRow());
  return static_cast<std::size_t>(row);
}

void SqlTable::clearDirty() {
  if (m_dirtyCount == 0) return;
  if (m_dirtyCount == 1) {
    m_dirty[m_firstDirty] = 0;
  } else {
    std::fill(m_dirty.begin(), m_dirty.end(), 0);
  }
  m_dirtyCount = 0;
}

void SqlTable::needColumn(int field) {
  const auto c = static_cast<std::size_t>(m_columnOfField[static_cast<std::size_t>(field)]);
  if (!m_used[c]) {
    m_used[c] = 1;
    ++m_usedCount;
  }
  if (m_blockColumn[c] != kNotInBlock) return;
  // The block was read without this column: read again, whole, from the
  // current row. Changes to the locked row go to the database first, so the
  // new read holds them.
  auto g = m_db->guard();
  if (m_rowDirty) writeBack();
  fetchFrom(m_pos, true);
}

rt::Value SqlTable::cellValue(std::size_t pos, int field) {
  std::size_t row = blockRow(pos);
  return m_block.value(row, blockColumnOf(field));
}

void SqlTable::setCell(std::size_t pos, int field, const rt::Value& value) {
  std::size_t row = blockRow(pos);
  m_block.set(row, blockColumnOf(field), value);
}

rt::Value SqlTable::fromStored(int field, const rt::Value& v) const {
  const FieldInfo& f = m_fields[static_cast<std::size_t>(field)];
  if (numericType(f.type)) {
    if (v.isNothing()) return rt::Value(0);
    if (v.isText()) return rt::Value(std::strtod(v.asText().c_str(), nullptr));
    return v;
  }
  switch (f.type) {
    case 'C': {
      std::string s = v.isText() ? v.asText() : (v.isNothing() ? std::string() : v.toDisplay());
      if (f.length > 0) {
        std::size_t n = codePoints(s);
        if (n < static_cast<std::size_t>(f.length))
          s.append(static_cast<std::size_t>(f.length) - n, ' ');
      }
      return rt::Value(std::move(s));
    }
    case 'L':
      if (v.isNumber()) return rt::Value(v.asNumber() != 0);
      return v;
    case 'D':
      return v.isNothing() ? rt::Value("") : v;
    default:
      return v;
  }
}

rt::Value SqlTable::toStored(int field, const rt::Value& v) const {
  const FieldInfo& f = m_fields[static_cast<std::size_t>(field)];
  auto wrongType = [&]() {
    error("Wartość typu " + std::string(rt::Value::typeName(v.type())) + " nie pasuje do pola " +
          f.name + " tabeli " + m_name);
  };
  switch (f.type) {
    case 'C': {
      if (v.isNothing()) return rt::Value("");
      if (!v.isText()) wrongType();
      std::string s = rtrim(v.asText());
      if (f.length > 0 && codePoints(s) > static_cast<std::size_t>(f.length)) {
        error("Tekst nie mieści się w polu " + f.name + " (" + std::to_string(f.length) +
              " znaków) tabeli " + m_name);
      }
      return rt::Value(std::move(s));
    }
    case 'N':
    case 'F': {
      if (v.isNothing()) return rt::Value(0);
      if (!v.isNumber()) wrongType();
      if (f.length <= 0) return v;
      if (auto n = sqlFieldNumber(v.asNumber(), f.length, f.decimals)) return rt::Value(*n);
      auto text = dbf::formatNumber(v.asNumber(), f.length, f.decimals);
      if (!text) {
        error("Liczba " + v.toDisplay() + " nie mieści się w polu " + f.name + " (" +
              std::to_string(f.length) + "," + std::to_string(f.decimals) + ") tabeli " + m_name);
      }
      return rt::Value(std::strtod(text->c_str(), nullptr));
    }
    case 'L':
      if (!v.isNothing() && !v.isLogical()) wrongType();
      return v;
    case 'D': {
      if (v.isNothing()) return rt::Value("");
      if (!v.isText()) wrongType();
      std::string s = rtrim(v.asText());
      bool ok = s.empty() || s.size() == 8;
      for (char c : s) ok = ok && c >= '0' && c <= '9';
      if (!ok) error("Niepoprawna data \"" + s + "\" dla pola " + f.name + " tabeli " + m_name);
      return rt::Value(std::move(s));
    }
    default:
      if (v.isArray() || v.isObject() || v.isCallback()) wrongType();
      return v;
  }
}

bool SqlTable::eof() const {
  return m_eof;
}

rt::Value SqlTable::get(int field) {
  // The area's own state is its thread's; a read that needs the database
  // takes the connection's guard in the calls it makes.
  if (field < 0 || static_cast<std::size_t>(field) >= m_fields.size()) {
    error("Tabela " + m_name + " nie ma pola nr " + std::to_string(field + 1));
  }
  if (m_eof || m_gone[m_pos]) {
    return fromStored(field, rt::Value());
  }
  const auto f = static_cast<std::size_t>(field);
  const auto c = static_cast<std::size_t>(m_columnOfField[f]);
  const std::int32_t b = m_blockColumn[c];
  if (m_used[c] && b != kNotInBlock && inBlock(m_pos)) {
    // The common case of a walk: a number of the row at hand.
    const std::int32_t row = m_blockRows[m_pos - m_blockFirst];
    const auto bc = static_cast<std::size_t>(b);
    if (row >= 0 && m_block.isNumber(static_cast<std::size_t>(row), bc) &&
        numericType(m_fields[f].type)) {
      return rt::Value(m_block.number(static_cast<std::size_t>(row), bc));
    }
  }
  needColumn(field);
  return fromStored(field, cellValue(m_pos, field));
}

void SqlTable::put(int field, const rt::Value& value) {
  if (field < 0 || static_cast<std::size_t>(field) >= m_fields.size()) {
    error("Tabela " + m_name + " nie ma pola nr " + std::to_string(field + 1));
  }
  requireRow();
  requireWritable();
  if (m_gone[m_pos])
    error("Rekord nr " + std::to_string(m_pos + 1) + " tabeli " + m_name + " został usunięty");
  rt::Value stored = toStored(field, value);
  needColumn(field);
  std::int64_t key = m_keys[m_pos];
  if (m_lockedKey == key) {
    setCell(m_pos, field, stored);
    std::uint8_t& mark = m_dirty[static_cast<std::size_t>(field)];
    if (mark == 0 && m_dirtyCount++ == 0) m_firstDirty = static_cast<std::size_t>(field);
    mark = 1;
    m_rowDirty = true;
    return;
  }
  // Written in place: the row is locked for this one write, so it does not
  // overwrite a row that another user is changing.
  auto g = m_db->guard();
  bool heldBefore = m_fileLocked;
  if (!heldBefore && !m_db->forceLockRow(this, m_lockTable, key)) {
    error("Rekord nr " + std::to_string(m_pos + 1) + " tabeli " + m_name +
          " jest zablokowany przez innego użytkownika");
  }
  try {
    m_db->beginWrite(this);
    m_db->query(m_sqlUpdateOne[static_cast<std::size_t>(field)],
                {stored, rt::Value(static_cast<double>(key))}, this);
    m_db->markWritten(this, m_lockTable, key);
  } catch (...) {
    if (!heldBefore) m_db->unlockRow(this, m_lockTable, key);
    throw;
  }
  setCell(m_pos, field, stored);
  if (!heldBefore) m_db->unlockRow(this, m_lockTable, key);
  m_db->endWrite(this);
}

void SqlTable::writeBack(bool thenUnlock) {
  if (!m_rowDirty || m_lockedKey == 0) return;
  m_rowDirty = false;
  try {
    writeRow(thenUnlock);
  } catch (...) {
    // The block holds changes the database did not take: it no longer
    // stands for what the database holds.
    m_blockChanges = {};
    throw;
  }
}

void SqlTable::writeRow(bool thenUnlock) {
  std::size_t pos = m_pos;
  // The locked row is the current one, or the one just left.
  if (pos >= m_keys.size() || m_keys[pos] != m_lockedKey) {
    for (std::size_t i = m_blockFirst; i < m_blockFirst + m_blockRows.size(); ++i) {
      if (m_keys[i] == m_lockedKey) pos = i;
    }
  }
  if (!inBlock(pos) || m_keys[pos] != m_lockedKey) {
    error("Zmieniony rekord tabeli " + m_name + " nie jest już dostępny do zapisu");
  }
  if (!m_db->holdsRow(this, m_lockTable, m_lockedKey)) {
    // The session that held the lock is gone; writing now could overwrite
    // another user's change.
    error("Blokada rekordu nr " + std::to_string(pos + 1) + " tabeli " + m_name +
          " została utracona; zmiany nie zapisano");
  }
  std::vector<rt::Value>& params = m_params;
  params.clear();
  const std::size_t row = blockRow(pos);
  if (m_dirtyCount == 0) return;
  // A pass mostly changes one field: its mark is the only one set.
  if (m_dirtyCount == 1) {
    params.push_back(m_block.value(row, blockColumnOf(static_cast<int>(m_firstDirty))));
  } else {
    for (std::size_t f = 0; f < m_fields.size(); ++f) {
      if (m_dirty[f]) params.push_back(m_block.value(row, blockColumnOf(static_cast<int>(f))));
    }
  }
  std::string many;
  if (m_dirtyCount > 1) {
    many = "UPDATE " + m_table + " SET ";
    std::size_t n = 0;
    for (std::size_t f = 0; f < m_fields.size(); ++f) {
      if (!m_dirty[f]) continue;
      if (n) many += ", ";
      many += m_sqlColumns[f] + " = $" + std::to_string(++n);
    }
    many += std::string(" WHERE ") + kSqlKeyColumn + " = $" + std::to_string(n + 1);
  }
  const std::string& sql = m_dirtyCount > 1 ? many : m_sqlUpdateOne[m_firstDirty];
  clearDirty();
  params.push_back(rt::Value(static_cast<double>(m_lockedKey)));
  m_db->beginWrite(this);
  // Sent without waiting for the answer where the engine can: a refusal
  // rolls the group back and is reported naming this record.
  m_db->write(sql, params, this, m_lockTable, pos + 1);
  // A row unlocked next is recorded in the group by the unlock itself.
  if (!thenUnlock) m_db->markWritten(this, m_lockTable, m_lockedKey);
}

void SqlTable::leave() {
  // A changed row is written when the area moves off it; the lock stays.
  if (m_rowDirty) writeBack();
}

void SqlTable::reread(std::size_t pos) {
  if (!m_streamed && m_table.empty()) return;
  if (m_table.empty() || m_keyColumn < 0) return;
  load(pos);
  applyReread(pos, m_db->query(m_sqlReread, {rt::Value(static_cast<double>(m_keys[pos]))}, this));
}

void SqlTable::applyReread(std::size_t pos, const SqlResult& r) {
  if (r.rows.empty()) {
    m_gone[pos] = 1;
    return;
  }
  const std::size_t row = blockRow(pos);
  if (m_streamed) {
    // Read by the same SELECT * as the blocks: the same columns, of which
    // the block holds those it was read with.
    for (std::size_t c = 0; c < m_columnCount && c < r.rows[0].size(); ++c) {
      const std::int32_t b = m_blockColumn[c];
      if (b != kNotInBlock) m_block.set(row, static_cast<std::size_t>(b), r.rows[0][c]);
    }
    return;
  }
  for (std::size_t f = 0; f < m_fields.size(); ++f) {
    int c = r.columnIndex(m_fields[f].name);
    const std::int32_t b = m_blockColumn[static_cast<std::size_t>(m_columnOfField[f])];
    if (c >= 0 && b != kNotInBlock) {
      m_block.set(row, static_cast<std::size_t>(b), r.rows[0][static_cast<std::size_t>(c)]);
    }
  }
}

bool SqlTable::freshInGroup() const {
  // While a group of this area is open on SQLite nobody else can commit, and
  // while this area holds the whole table nobody else may write its rows, so
  // a block read inside the group is what the database holds.
  return (m_db->groupExcludesWriters() || m_fileLocked) && m_blockGeneration != 0 &&
         m_blockGeneration == m_db->ownGeneration(this);
}

bool SqlTable::takeLock(bool wait) {
  requireWritable();
  std::int64_t key = m_keys[m_pos];
  if (m_lockedKey == key) return true;
  if (m_lockedKey != 0) unlockRecord();
  // A row that must be read again once locked goes with the lock: where the
  // engine takes the lock itself, both cost one round trip.
  SqlRowRead* read = nullptr;
  if (!freshInGroup()) {
    m_lockRead.sql = &m_sqlReread;
    m_lockRead.params.assign(1, rt::Value(static_cast<double>(key)));
    read = &m_lockRead;
  }
  bool ok = wait ? m_db->forceLockRow(this, m_lockTable, key, read)
                 : m_db->tryLockRow(this, m_lockTable, key, read);
  if (!ok) return false;
  m_lockedKey = key;
  clearDirty();
  m_rowDirty = false;
  if (freshInGroup()) return true;
  if (read && read->done) {
    load(m_pos);
    applyReread(m_pos, read->rows);
    return true;
  }
  if (m_streamed && inBlock(m_pos)) {
    // Nothing has changed the database since the block was read (a new
    // group of a pass, say): its rows are as they stand now that this one
    // is locked, as if read now. Inside this area's own group nobody else
    // can commit until it ends, so the block then serves the group's next
    // rows as one read in it does.
    const std::uint64_t mark = m_db->nextMark();
    if (m_db->unchangedSince(m_blockChanges, this)) {
      m_blockMark = mark;
      if (const std::uint64_t own = m_db->ownGeneration(this); own != 0) m_blockGeneration = own;
      return true;
    }
  }
  if (m_streamed && read && read->heldSince != SqlRowRead::kNoMark) {
    // One of the rows locked ahead of a pass: a block read since they were
    // locked holds it as it stands, and otherwise one read of the block from
    // here makes the rows ahead fresh too.
    if (!inBlock(m_pos) || m_blockMark <= read->heldSince) fetchFrom(m_pos);
    return true;
  }
  // Inside this area's own group one read of the block from here makes the
  // rows ahead fresh too; otherwise only this row is read again.
  if (m_streamed && (m_db->groupExcludesWriters() || m_fileLocked) &&
      m_db->ownGeneration(this) != 0) {
    fetchFrom(m_pos);
  } else {
    reread(m_pos);
  }
  return true;
}

bool SqlTable::lockRecord() {
  auto g = m_db->guard();
  if (m_eof || m_gone[m_pos]) return false;
  return takeLock(false);
}

void SqlTable::forceLockRecord() {
  auto g = m_db->guard();
  requireRow();
  if (m_gone[m_pos])
    error("Rekord nr " + std::to_string(m_pos + 1) + " tabeli " + m_name + " został usunięty");
  if (!takeLock(true)) {
    error("Rekord nr " + std::to_string(m_pos + 1) + " tabeli " + m_name +
          " jest zablokowany przez innego użytkownika (czekano " +
          std::to_string(m_db->lockWait().count() / 1000.0).substr(0, 4) + " s)");
  }
}

void SqlTable::unlockRecord() {
  auto g = m_db->guard();
  if (m_lockedKey == 0) return;
  std::int64_t key = m_lockedKey;
  try {
    writeBack(true);
  } catch (...) {
    m_lockedKey = 0;
    m_rowDirty = false;
    m_db->unlockRow(this, m_lockTable, key);
    throw;
  }
  m_lockedKey = 0;
  m_db->unlockRow(this, m_lockTable, key);
  m_db->endWrite(this);
}

void SqlTable::append() {
  auto g = m_db->guard();
  if (!m_streamed) {
    error("Do wyniku zapytania " + m_name + " nie można dopisywać rekordów");
  }
  leave();
  unlockRecord();
  loadAll();
  m_db->beginWrite(this);
  SqlResult r = m_db->query(
      "INSERT INTO " + m_table + " (" + kSqlYearColumn + ") VALUES ($1) RETURNING " + kSqlKeyColumn,
      {rt::Value(m_year)}, this);
  if (r.rows.empty() || !r.rows[0][0].isNumber())
    error("Nie udało się dopisać rekordu do tabeli " + m_name);
  std::int64_t key = static_cast<std::int64_t>(r.rows[0][0].asNumber());
  // The new row is this area's; nobody else can know its key yet.
  if (!m_db->tryLockRow(this, m_lockTable, key)) {
    error("Nie można zablokować dopisanego rekordu tabeli " + m_name);
  }
  m_db->markWritten(this, m_lockTable, key);
  m_keys.push_back(key);
  m_gone.push_back(0);
  m_pos = m_keys.size() - 1;
  m_eof = false;
  m_lockedKey = key;
  m_blockFirst = m_pos;
  m_block.reset(m_columnCount);
  wholeBlockColumns();  // reread gives the new row whole
  m_blockRows.assign(1, static_cast<std::int32_t>(m_block.addRow()));
  m_blockGeneration = m_db->openGeneration();
  m_blockChanges = {};
  reread(m_pos);
  clearDirty();
  m_rowDirty = false;
}

void SqlTable::deleteRecord() {
  auto g = m_db->guard();
  requireRow();
  requireWritable();
  if (m_gone[m_pos]) return;
  std::int64_t key = m_keys[m_pos];
  bool held = m_lockedKey == key || m_fileLocked;
  if (!held && !m_db->forceLockRow(this, m_lockTable, key)) {
    error("Rekord nr " + std::to_string(m_pos + 1) + " tabeli " + m_name +
          " jest zablokowany przez innego użytkownika");
  }
  m_db->beginWrite(this);
  m_db->query("DELETE FROM " + m_table + " WHERE " + kSqlKeyColumn + " = $1",
              {rt::Value(static_cast<double>(key))}, this);
  m_db->markWritten(this, m_lockTable, key);
  m_gone[m_pos] = 1;
  if (m_lockedKey == key) {
    m_rowDirty = false;
    clearDirty();
  }
  if (!held) {
    m_db->unlockRow(this, m_lockTable, key);
    m_db->endWrite(this);
  }
}

bool SqlTable::deleted() {
  auto g = m_db->guard();
  return !m_eof && m_gone[m_pos];
}

bool SqlTable::lockFile() {
  auto g = m_db->guard();
  requireWritable();
  if (m_fileLocked) return true;
  m_fileLocked = m_db->tryLockTable(this, m_table);
  // Rows read before the lock may have changed before it was taken.
  if (m_fileLocked) m_blockGeneration = 0;
  return m_fileLocked;
}

void SqlTable::unlockFile() {
  auto g = m_db->guard();
  if (!m_fileLocked) return;
  leave();
  m_fileLocked = false;
  m_db->unlockTable(this, m_table);
}

void SqlTable::flush() {
  auto g = m_db->guard();
  leave();
  if (m_db->groupOwner() == this) {
    m_db->commit();
  } else if (m_db->ownGeneration(this) != 0) {
    // Inside a transaction of its own nothing is committed yet, but what
    // the area wrote has been taken by the database once this returns.
    m_db->settle();
  }
}

void SqlTable::close() {
  if (!m_db) return;
  auto g = m_db->guard();
  std::string error;
  try {
    unlockRecord();
  } catch (const std::exception& e) {
    error = e.what();
  }
  m_fileLocked = false;
  m_lockedKey = 0;
  m_db->release(this);
  if (!error.empty()) rt::raise(error);
}

}  // namespace tables
