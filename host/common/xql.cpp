/*
 * Runs Xql queries and decides whether the company's tables are read from an SQL database or from
 * DBF files. Xql makes a statement from its text, numbers the parameters and runs it on the
 * connection of SqlStorage, or through dbfQuery, which understands one simple SELECT form and
 * wraps the matching records in a DbfQueryTable. The result goes into a new work area, and the
 * area is noted in SqlStorage::opened together with the selection before it. XqlClose takes the
 * latest note off that stack, so queries may be nested. openSqlCompanyTable is the opener that
 * WorkAreas starts with.
 */
#include "host/common/xql.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>

#include "host/common/work_areas.h"
#include "host/runtime/error.h"
#include "host/runtime/names.h"
#include "host/tables/company_tables.h"
#include "host/tables/dbf_table.h"
#include "host/tables/engine.h"
#include "host/tables/sql_statement.h"
#include "host/tables/sql_table.h"

namespace common {

namespace fs = std::filesystem;

namespace {

// A digit may not come first: "REGKS1" passes, "1REG", "a b" and an empty text do not.
bool isIdentifier(std::string_view s) {
  if (s.empty()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (!(c == '_' || std::isalpha(c) || (i > 0 && std::isdigit(c)))) return false;
  }
  return true;
}

// Removes spaces only; tabs and line ends stay. Parameters and text fields both go through it, so
// padding never decides a comparison.
std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The SQL statement the text of Xql stands for.
std::string statementOf(const std::string& text) {
  std::size_t at = text.find_first_not_of(" \t\r\n");
  if (at == std::string::npos) rt::raise("Puste zapytanie Xql");
  // After a leading # the rest is taken as it stands, without the "from" shorthand; its {n}
  // parameters are still numbered later.
  if (text[at] == '#') return text.substr(at + 1);
  // The word has to end after four letters: "from REGKS" becomes "SELECT * from REGKS", while
  // "fromage" is passed on unchanged.
  if (text.size() - at >= 4 && lower(text.substr(at, 4)) == "from" &&
      (text.size() - at == 4 || std::isspace(static_cast<unsigned char>(text[at + 4])))) {
    return "SELECT * " + text.substr(at);
  }
  return text.substr(at);
}

// {1}, {2} ... outside quoted texts and names become $1, $2 ...; returns the
// highest number met.
int numberParameters(std::string& sql) {
  int highest = 0;
  // The callback returns how many characters of the source it has replaced; 0 means that it wrote
  // nothing and the character stays as it is.
  sql = tables::rewriteOutsideQuotes(sql, [&](std::string_view s, std::size_t i, std::string& out) {
    if (s[i] != '{') return std::size_t{0};
    std::size_t j = i + 1;
    while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
    // Empty braces, a brace not closed right after the digits and numbers of more than six digits
    // are left in the text; the length limit also keeps the conversion below within int.
    if (j == i + 1 || j >= s.size() || s[j] != '}' || j - i >= 8) return std::size_t{0};
    const int n = std::atoi(std::string(s.substr(i + 1, j - i - 1)).c_str());
    if (n < 1) rt::raise("Niepoprawny numer parametru zapytania: {" + std::to_string(n) + "}");
    highest = std::max(highest, n);
    out += "$" + std::to_string(n);
    // The count covers both braces: for {12}, j - i is 3 and four characters are replaced.
    return j - i + 1;
  });
  return highest;
}

std::vector<rt::Value> boundValues(const std::vector<rt::Value>& params, int highest) {
  // The message names the first number that has no value: with two values and {5} in the text it
  // reports {3}.
  if (static_cast<std::size_t>(highest) > params.size()) {
    rt::raise("Brak wartości parametru {" + std::to_string(params.size() + 1) +
              "} zapytania (podano " + std::to_string(params.size()) + ")");
  }
  std::vector<rt::Value> out;
  // Values beyond the highest number used are dropped, while a number the text skips still takes
  // its place, so $n always means the n-th value given.
  for (int i = 0; i < highest; ++i) {
    const rt::Value& v = params[static_cast<std::size_t>(i)];
    out.push_back(v.isText() ? rt::Value(rtrim(v.asText())) : v);
  }
  return out;
}

// The one table a SELECT reads from, or "" when it reads from several or is
// no SELECT at all.
std::string sourceTable(const std::string& sql) {
  // The table name must be followed by the end, a semicolon, WHERE, ORDER, LIMIT or FOR, so "FROM
  // a, b" and a query with GROUP BY give "".
  static const std::regex single(
      R"(^\s*SELECT\s[\s\S]*?\bFROM\s+([A-Za-z_][A-Za-z0-9_]*)\s*(?:$|;|WHERE\b|ORDER\b|LIMIT\b|FOR\b)[\s\S]*$)",
      std::regex::icase);
  std::smatch m;
  if (!std::regex_match(sql, m, single)) return "";
  // The pattern above accepts anything after WHERE, so "FROM a WHERE x = 1 UNION SELECT ..." gets
  // this far and is turned down here.
  static const std::regex several(R"(\b(?:JOIN|UNION|INTERSECT|EXCEPT)\b)", std::regex::icase);
  if (std::regex_search(sql, several)) return "";
  return m[1].str();
}

fs::path dataFolder() {
  rt::Value dir = rt::host().get("KatalogDanych");
  if (!dir.isText() || dir.asText().empty()) {
    rt::raise("Nie ustalono katalogu danych (KatalogDanych)");
  }
  std::string d = dir.asText();
  for (char& c : d) {
    if (c == '\\') c = '/';
  }
  return fs::path(d);
}

// Equality of a field's value and a query parameter, as the DBF forms of Xql
// compare: texts without trailing blanks, numbers by value; nothing matches
// no value.
bool sameValue(const rt::Value& field, const rt::Value& param) {
  if (param.isNothing() || field.isNothing()) return false;
  if (field.isText()) {
    // A parameter of another type is compared by its text, so a number can match a text field that
    // holds its digits.
    std::string p = param.isText()     ? param.asText()
                    : param.isNumber() ? tables::sqlNumberText(param.asNumber())
                                       : param.toDisplay();
    return rtrim(field.asText()) == rtrim(p);
  }
  if (field.isNumber()) {
    if (param.isNumber()) return field.asNumber() == param.asNumber();
    if (!param.isText()) return false;
    std::string t = param.asText();
    // Blanks around the number are allowed but nothing else: " 12 " equals 12, while "12a" and a
    // blank text match no number.
    std::size_t a = t.find_first_not_of(' ');
    if (a == std::string::npos) return false;
    char* end = nullptr;
    double d = std::strtod(t.c_str() + a, &end);
    while (end && *end == ' ') ++end;
    return end && *end == '\0' && d == field.asNumber();
  }
  if (field.isLogical()) return param.isLogical() && param.asLogical() == field.asLogical();
  return false;
}

// The rows of a DBF table that a query of the DBF forms selects, as a table:
// moving goes through the selected records only, and a write goes to the
// record under its lock.
class DbfQueryTable : public tables::Table {
 public:
  DbfQueryTable(std::unique_ptr<tables::DbfTable> table, std::vector<std::uint32_t> records)
      : m_t(std::move(table)), m_recs(std::move(records)) {
    goTop();
  }
  ~DbfQueryTable() override = default;

  const std::string& name() const override { return m_t->name(); }
  const std::vector<tables::FieldInfo>& fields() const override { return m_t->fields(); }
  std::uint32_t recordCount() override { return static_cast<std::uint32_t>(m_recs.size()); }
  std::uint32_t recno() const override { return static_cast<std::uint32_t>(m_pos + 1); }
  bool eof() const override { return m_pos >= m_recs.size(); }
  void goTop() override { m_pos = 0; }
  // Takes a place in the result, counted from 1; 0 or a place past the last row leads to end of
  // file.
  void goTo(std::uint32_t recno) override {
    m_pos = recno == 0 || recno > m_recs.size() ? m_recs.size() : recno - 1;
  }
  // Stops at both ends: forward at end of file, backward on the first row, so skip(-5) from the
  // second row gives the first. The file itself is not moved until sync().
  void skip(long n) override {
    if (n >= 0) {
      m_pos = std::min(m_recs.size(), m_pos + static_cast<std::size_t>(n));
    } else {
      std::size_t back = static_cast<std::size_t>(-n);
      m_pos = back > m_pos ? 0 : m_pos - back;
    }
  }
  rt::Value get(int field) override {
    sync();
    return m_t->get(field);
  }
  // A row that the caller has locked, or a locked file, is written at once and the lock stays.
  // Otherwise the record is locked just for this write and released again, also when the write
  // fails.
  void put(int field, const rt::Value& value) override {
    requireRow();
    sync();
    if (m_locked == m_recs[m_pos] || m_fileLocked) {
      m_t->put(field, value);
      return;
    }
    m_t->forceLockRecord();
    try {
      m_t->put(field, value);
    } catch (...) {
      m_t->unlockRecord();
      throw;
    }
    m_t->unlockRecord();
    if (m_locked) {
      // Locking this record let go of the one held before.
      m_locked = 0;
    }
  }
  using Table::get;
  using Table::put;
  void append() override {
    rt::raise("Do wyniku zapytania na tabeli " + name() + " nie można dopisywać rekordów");
  }
  // Takes its lock in the same way as put. The row stays in the list of records, so recordCount()
  // and the places of the other rows do not change; deleted() tells the difference.
  void deleteRecord() override {
    requireRow();
    sync();
    if (m_locked == m_recs[m_pos] || m_fileLocked) {
      m_t->deleteRecord();
      return;
    }
    m_t->forceLockRecord();
    m_t->deleteRecord();
    m_t->unlockRecord();
    m_locked = 0;
  }
  bool deleted() override {
    sync();
    return !eof() && m_t->deleted();
  }
  bool lockRecord() override {
    // At the end this only reports failure, while forceLockRecord raises an error there.
    if (eof()) return false;
    sync();
    if (!m_t->lockRecord()) return false;
    // Noted only after success; put and deleteRecord compare it with the current row to see
    // whether they need a lock of their own.
    m_locked = m_recs[m_pos];
    return true;
  }
  void forceLockRecord() override {
    requireRow();
    sync();
    m_t->forceLockRecord();
    m_locked = m_recs[m_pos];
  }
  void unlockRecord() override {
    if (!m_locked) return;
    // The user may have moved to another row since locking, so the file is first put back on the
    // locked record. The place in the result is not touched, and the next sync() returns to it.
    if (m_t->recno() != m_locked) m_t->goTo(m_locked);
    m_t->unlockRecord();
    m_locked = 0;
  }
  bool lockFile() override { return m_fileLocked = m_t->lockFile(); }
  void unlockFile() override {
    m_t->unlockFile();
    m_fileLocked = false;
  }
  void flush() override { m_t->flush(); }

 private:
  void requireRow() const {
    if (eof())
      rt::raise("Wynik zapytania na tabeli " + m_t->name() +
                " jest na końcu: nie ma bieżącego rekordu");
  }
  // Brings the DBF table to the row that m_pos stands for. The moving methods change m_pos alone,
  // so whatever touches the current record has to call this first.
  void sync() {
    // At the end of the result the file is sent past its last record, so that a read does not
    // return a leftover row.
    std::uint32_t want = eof() ? m_t->recordCount() + 1 : m_recs[m_pos];
    if (m_t->recno() != want || eof()) m_t->goTo(want);
  }

  std::unique_ptr<tables::DbfTable> m_t;
  // Record numbers in the file, collected when the query ran and not changed afterwards, so a
  // later write neither adds nor removes rows. With records 4 and 9 here, goTo(2) leads to record
  // 9 while recno() gives 2.
  std::vector<std::uint32_t> m_recs;
  // Index into m_recs; a value equal to its size means end of file.
  std::size_t m_pos = 0;
  // The file's number of the record locked through this object, 0 when there is none; it is not a
  // place in the result.
  std::uint32_t m_locked = 0;
  bool m_fileLocked = false;
};

std::unique_ptr<tables::Table> dbfQuery(const std::string& sql,
                                        const std::vector<rt::Value>& params) {
  // The WHERE group takes as little as it can, so a closing semicolon and blanks stay outside it:
  // "WHERE KOD = $1 ;" gives "KOD = $1".
  static const std::regex form(
      R"(^\s*SELECT\s+\*\s+FROM\s+([A-Za-z_][A-Za-z0-9_]*)(?:\s+WHERE\s+([\s\S]*?))?\s*;?\s*$)",
      std::regex::icase);
  std::smatch m;
  if (!std::regex_match(sql, m, form)) {
    rt::raise("Zapytanie \"" + sql +
              "\" nie jest obsługiwane na tabelach DBF (obsługiwane: SELECT * FROM tabela "
              "[WHERE pole = {n} [AND pole = {m}] ...])");
  }
  std::string table = m[1].str();
  struct Condition {
    std::string field;
    int param;
  };
  std::vector<Condition> conditions;
  if (m[2].matched) {
    static const std::regex andSplit(R"(\s+AND\s+)", std::regex::icase);
    static const std::regex condition(R"(^\s*([A-Za-z_][A-Za-z0-9_]*)\s*=\s*\$([0-9]+)\s*$)");
    std::string where = m[2].str();
    // The -1 asks for the pieces between the matches: "A = $1 AND B = $2" gives two conditions. "A
    // = $1 OR B = $2" stays one piece, fails the pattern and is reported.
    for (std::sregex_token_iterator it(where.begin(), where.end(), andSplit, -1), end; it != end;
         ++it) {
      std::string part = *it;
      std::smatch c;
      if (!std::regex_match(part, c, condition)) {
        rt::raise("Warunek \"" + part +
                  "\" nie jest obsługiwany na tabelach DBF (obsługiwany: pole = {n})");
      }
      conditions.push_back({c[1].str(), std::atoi(c[2].str().c_str())});
    }
  }
  fs::path folder = dataFolder();
  fs::path file = tables::findTableFile(folder, table);
  if (file.empty()) rt::raise("Nie ma tabeli " + table + " w katalogu " + folder.string());
  auto t = tables::DbfTable::open(file, tables::engineSettings().engine, table);
  std::vector<int> fieldIndex;
  // The fields are looked up once, so the scan compares by index instead of searching for names at
  // each record.
  for (const auto& c : conditions) fieldIndex.push_back(t->requireField(c.field));
  std::vector<std::uint32_t> records;
  for (t->goTop(); !t->eof(); t->skip()) {
    // Without conditions this stays true and every record visited is selected; otherwise the first
    // condition that fails ends the comparison.
    bool all = true;
    for (std::size_t i = 0; i < conditions.size() && all; ++i) {
      all = sameValue(t->get(fieldIndex[i]),
                      params[static_cast<std::size_t>(conditions[i].param - 1)]);
    }
    if (all) records.push_back(t->recno());
  }
  return std::make_unique<DbfQueryTable>(std::move(t), std::move(records));
}

}  // namespace

// Options given here take precedence over those of the host's Opcje, and a null pointer goes back
// to them. Dropping the connection makes the next connection() open a new one.
void SqlStorage::use(std::shared_ptr<core::OpcjeSQL> options) {
  m_options = std::move(options);
  m_connection.reset();
}

std::shared_ptr<core::OpcjeSQL> SqlStorage::options() const {
  if (m_options) return m_options;
  rt::Value opcje = rt::host().get("Opcje");
  if (!opcje.isObject()) return nullptr;
  try {
    rt::Value sql = opcje.asObject()->get("Sql");
    if (!sql.isObject()) return nullptr;
    // An Sql object of another class gives a null pointer here, which active() treats like having
    // no SQL options.
    return std::dynamic_pointer_cast<core::OpcjeSQL>(sql.asObject());
  } catch (const rt::RuntimeError&) {
    // An options object without SQL options: the tables are files.
    return nullptr;
  }
}

bool SqlStorage::active() const {
  auto o = options();
  if (!o) return false;
  std::string kind = lower(o->cRodzaj);
  // An unknown kind counts as active, so a mistyped setting ends in the error of settingsFrom
  // instead of quietly using the DBF files.
  return !(kind.empty() || kind == "dbf");
}

tables::SqlSettings SqlStorage::settingsFrom(const core::OpcjeSQL& o) {
  tables::SqlSettings s;
  std::string kind = lower(o.cRodzaj);
  if (kind == "sqlite") {
    s.kind = tables::SqlKind::Sqlite;
    s.file = o.cPlikSQLite;
    for (char& c : s.file) {
      if (c == '\\') c = '/';
    }
    rt::Value root = rt::host().get("KatalogKorzenia");
    // A relative path is taken from KatalogKorzenia: "dane\firma.db" under "/opt/fk" becomes
    // "/opt/fk/dane/firma.db". Without that variable it stays relative.
    if (!s.file.empty() && fs::path(s.file).is_relative() && root.isText() &&
        !root.asText().empty()) {
      std::string r = root.asText();
      for (char& c : r) {
        if (c == '\\') c = '/';
      }
      s.file = (fs::path(r) / s.file).string();
    }
  } else if (kind == "postgresql") {
    s.kind = tables::SqlKind::Postgres;
    s.server = o.cSerwer;
    s.port = static_cast<int>(o.nPort);
    s.database = o.cBaza;
    s.user = o.cUzytkownik;
    // Asked before decoding, so that an unreadable password is reported as such and not as a
    // refused login.
    if (o.hasloNieczytelne()) {
      rt::raise("Nie można odczytać zapisanego hasła do bazy danych " + o.cBaza +
                " (zmieniono klucz szyfrowania?); wpisz hasło ponownie w opcjach");
    }
    s.password = o.ZdekodujHaslo();
  } else {
    rt::raise("Nieznany rodzaj bazy danych: " + o.cRodzaj +
              " (dozwolone: dbf, sqlite, postgresql)");
  }
  s.lockWait = tables::engineSettings().lockWait;
  return s;
}

std::shared_ptr<tables::SqlConnection> SqlStorage::connection() {
  auto o = options();
  if (!o || !active()) rt::raise("Tabele firmy nie są przechowywane w bazie SQL");
  tables::SqlSettings s = settingsFrom(*o);
  // What the connection is for, to notice changed options; the password
  // enters only as a hash.
  std::string as = std::to_string(static_cast<int>(s.kind)) + "\n" + s.file + "\n" + s.server +
                   "\n" + std::to_string(s.port) + "\n" + s.database + "\n" + s.user + "\n" +
                   std::to_string(std::hash<std::string>()(s.password));
  if (!m_connection || as != m_connectedAs) {
    // The old connection is let go first, and the description is stored only after a successful
    // open. When open raises an error m_connection stays empty, so the next call tries again.
    m_connection.reset();
    m_connection = tables::SqlConnection::open(s);
    m_connectedAs = as;
  }
  return m_connection;
}

SqlStorage& sqlStorage(rt::Host& host) {
  return host.service<SqlStorage>();
}

bool XdlIsSqlTable(const std::string& table) {
  SqlStorage& st = sqlStorage();
  if (!st.active()) return false;
  // A table with a known layout is answered without connecting; only other names, once they pass
  // as identifiers, are looked up in the database.
  if (tables::companyLayout(table)) return true;
  if (!isIdentifier(table)) return false;
  return st.connection()->tableExists(table);
}

bool Xql(const std::string& text, const std::vector<rt::Value>& params) {
  std::string sql = statementOf(text);
  int highest = numberParameters(sql);
  std::vector<rt::Value> values = boundValues(params, highest);
  SqlStorage& st = sqlStorage();
  std::unique_ptr<tables::Table> result;
  if (st.active()) {
    result = tables::SqlTable::fromQuery(st.connection(), sql, values, sourceTable(sql));
  } else {
    result = dbfQuery(sql, values);
  }
  // Read before open, which changes the selection. The result already exists by now, so a query
  // that failed has left the work areas as they were.
  int before = workAreas().selected();
  int area = workAreas().open(std::move(result));
  st.opened.push_back({area, before});
  // False means no rows, not failure: the area is open and selected either way and needs its
  // XqlClose.
  return !workAreas().current().eof();
}

void XqlClose() {
  SqlStorage& st = sqlStorage();
  WorkAreas& wa = workAreas();
  // Closes one query only, the latest whose area still holds a table; notes of areas emptied in
  // the meantime are thrown away on the way there.
  while (!st.opened.empty()) {
    SqlStorage::Opened o = st.opened.back();
    // Taken off before closing, so an error while writing back does not leave a note that a later
    // call would act on again.
    st.opened.pop_back();
    if (!wa.table(o.area)) continue;  // closed some other way already
    wa.close(o.area);
    wa.select(o.before);
    return;
  }
}

std::unique_ptr<tables::Table> openSqlCompanyTable(const std::string& table) {
  SqlStorage& st = sqlStorage();
  if (!st.active()) return nullptr;
  // A path names a file, so it is left to the DBF search even while the company uses SQL.
  if (table.find('/') != std::string::npos || table.find('\\') != std::string::npos) return nullptr;
  if (!XdlIsSqlTable(table)) return nullptr;
  rt::Value year = rt::host().get("RokKsiegowy");
  if (!year.isNumber()) {
    rt::raise("Nie można otworzyć tabeli " + table +
              ": nie ustalono roku księgowego (RokKsiegowy)");
  }
  // The layout's own spelling of the name is used when there is one, whatever letter case the
  // caller wrote.
  const tables::TableLayout* layout = tables::companyLayout(table);
  return tables::SqlTable::openYear(st.connection(), layout ? layout->name : table,
                                    static_cast<int>(year.asNumber()));
}

}  // namespace common
