// The SQLite engine of the SQL storage: one database file on this machine,
// row locks as byte-range locks on a side file.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <unordered_map>

#include "host/runtime/error.h"
#include "host/runtime/names.h"
#include "host/runtime/system_error.h"
#include "host/tables/sql_connection.h"

namespace tables {
namespace {

namespace fs = std::filesystem;

// The type is found by a piece of the declared name, in any letter case, as in TINYINT or
// DECIMAL(10,2). No declaration, as for COUNT(*), gives Null; a name without a match, such as
// DATE, gives Text. Integers are later read as true or false only in Logical columns.
SqlType declaredType(const char* decl) {
  if (!decl) return SqlType::Null;
  std::string d;
  for (const char* p = decl; *p; ++p)
    d += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  if (d.find("BOOL") != std::string::npos) return SqlType::Logical;
  if (d.find("INT") != std::string::npos || d.find("REAL") != std::string::npos ||
      d.find("NUM") != std::string::npos || d.find("DEC") != std::string::npos ||
      d.find("FLOA") != std::string::npos || d.find("DOUB") != std::string::npos) {
    return SqlType::Number;
  }
  return SqlType::Text;
}

// statement() uses this to refuse a second command in one text. "SELECT 1; ;" leaves only blanks
// and a separator and passes; a trailing comment counts as more text and does not.
bool blankTail(const char* tail) {
  if (!tail) return true;
  for (const char* p = tail; *p; ++p) {
    if (*p == ';' || std::isspace(static_cast<unsigned char>(*p))) continue;
    return false;
  }
  return true;
}

// Resets a statement when its run ends, however it ends.
struct StatementReset {
  sqlite3_stmt* s;
  // The statement is cached for later runs. Left in mid-run it would keep its read transaction
  // open and refuse new bindings.
  ~StatementReset() { sqlite3_reset(s); }
};

// Runs statements through one SQLite handle and keeps row locks apart from it, as locked bytes of
// a side file. A run goes from prepared(), which finds the cached statement and binds the values,
// through sqlite3_step() to the reading of each cell, and ends with a reset.
class SqliteConnection : public SqlConnection {
 public:
  SqliteConnection(const SqlSettings& s)
      : SqlConnection(SqlKind::Sqlite, "baza danych SQLite " + s.file, s) {
    if (s.file.empty()) fail("Nie podano pliku bazy danych SQLite");
    std::error_code ec;
    if (!s.create && !fs::exists(s.file, ec)) fail("Nie ma pliku bazy danych");
    // The connection's own guard keeps its calls in one thread at a time, so
    // the library's per-call mutex is not needed.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (s.create ? SQLITE_OPEN_CREATE : 0);
    // SQLite usually hands back a handle even when opening fails. Its message has to be copied
    // before the handle is closed, and the handle closed here, since a constructor that throws
    // gets no destructor call.
    if (sqlite3_open_v2(s.file.c_str(), &m_db, flags, nullptr) != SQLITE_OK) {
      std::string e = m_db ? sqlite3_errmsg(m_db) : "brak pamięci";
      sqlite3_close(m_db);
      m_db = nullptr;
      fail("Nie można otworzyć bazy danych: " + e);
    }
    sqlite3_extended_result_codes(m_db, 1);
    // This wait covers SQLite's own locks only; the row locks below are tried once, without
    // waiting.
    sqlite3_busy_timeout(m_db, static_cast<int>(s.lockWait.count()));
    // Readers go on while one writer works, and a commit does not wait for
    // the disk each time.
    plain("PRAGMA journal_mode=WAL");
    plain("PRAGMA synchronous=NORMAL");
    std::string lockFile = s.file + "-blokady";
    // Row locks get a file of their own because SQLite puts byte-range locks on the database file
    // itself. Shared locks need it open for reading, exclusive ones for writing.
    m_lockFd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (m_lockFd < 0) {
      std::string e = rt::systemErrorText(errno);
      closeDb();
      fail("Nie można otworzyć pliku blokad " + lockFile + ": " + e);
    }
    startTimer();
  }

  ~SqliteConnection() override {
    stopTimer();
    closeDb();
    if (m_lockFd >= 0) ::close(m_lockFd);
  }

 protected:
  char placeholderMark() const override { return '?'; }

  SqlResult run(const std::string& sql, const std::vector<rt::Value>& params) override {
    sqlite3_stmt* st = prepared(sql, params);
    const StatementReset reset{st};
    SqlResult r = header(st);
    int n = static_cast<int>(r.columns.size());
    for (;;) {
      int rc = sqlite3_step(st);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) stepError(rc);
      std::vector<rt::Value> row(static_cast<std::size_t>(n));
      for (int c = 0; c < n; ++c)
        row[static_cast<std::size_t>(c)] = column(st, c, r.types[static_cast<std::size_t>(c)]);
      r.rows.push_back(std::move(row));
    }
    return r;
  }

  void runWrite(const std::string& sql, const std::vector<rt::Value>& params) override {
    sqlite3_stmt* st = prepared(sql, params);
    const StatementReset reset{st};
    for (;;) {
      int rc = sqlite3_step(st);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) stepError(rc);
    }
  }

  // Reads like run(), but the cells go into `block`; the returned result carries column names and
  // types and no rows.
  SqlResult runBlock(const std::string& sql, const std::vector<rt::Value>& params,
                     SqlBlock& block) override {
    sqlite3_stmt* st = prepared(sql, params);
    const StatementReset reset{st};
    SqlResult r = header(st);
    const std::size_t n = r.columns.size();
    block.reset(n);
    for (;;) {
      int rc = sqlite3_step(st);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) stepError(rc);
      std::size_t row = block.addRow();
      for (std::size_t c = 0; c < n; ++c) {
        // One call into the statement per cell: its value is read at once,
        // while the row is current. The library keeps the value unguarded,
        // which the connection's own guard makes safe (one thread at a time).
        sqlite3_value* v = sqlite3_column_value(st, static_cast<int>(c));
        switch (sqlite3_value_type(v)) {
          case SQLITE_NULL:
            break;
          case SQLITE_INTEGER: {
            const sqlite3_int64 whole = sqlite3_value_int64(v);
            if (r.types[c] == SqlType::Logical) {
              block.setLogical(row, c, whole != 0);
            } else {
              // Whole numbers beyond 2^53 may be rounded: 9007199254740993 is read as
              // 9007199254740992.
              block.setNumber(row, c, static_cast<double>(whole));
            }
            break;
          }
          case SQLITE_FLOAT:
            block.setNumber(row, c, sqlite3_value_double(v));
            break;
          default: {
            // Blobs come here too, their bytes taken as text. The text is asked for before its
            // length, since that call may convert the value and change the byte count.
            const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
            int len = sqlite3_value_bytes(v);
            block.setText(row, c, std::string_view(p ? p : "", static_cast<std::size_t>(len)));
          }
        }
      }
    }
    return r;
  }

  bool engineTableExists(std::string_view table) override {
    SqlResult r = run(
        "SELECT 1 FROM sqlite_master WHERE type IN ('table','view') AND name = ?1 COLLATE NOCASE",
        {rt::Value(table)});
    return !r.rows.empty();
  }

  std::unique_ptr<Loader> engineLoad(const std::string& table,
                                     const std::vector<std::string>& columns) override {
    return std::make_unique<InsertLoader>(*this, table, columns);
  }

  // IMMEDIATE takes the write lock at once, so another writer is met here and not halfway through
  // the group, at its first write.
  void engineBegin() override { plain("BEGIN IMMEDIATE"); }
  void engineCommit() override { plain("COMMIT"); }
  void engineRollback() override {
    // SQLite ends the transaction by itself after some errors, such as a full disk; a ROLLBACK
    // would then fail in turn.
    if (!sqlite3_get_autocommit(m_db)) plain("ROLLBACK");
  }
  // Autocommit is off while a transaction is open, so finding it on within a group means the
  // transaction has already ended.
  bool engineGroupBroken() override { return sqlite3_get_autocommit(m_db) != 0; }

  std::uint64_t engineOthersCommits() override {
    // The data version changes with every commit of another connection, in
    // this process or another, and never with this connection's own.
    if (!m_dataVersion &&
        sqlite3_prepare_v3(m_db, "PRAGMA data_version", -1, SQLITE_PREPARE_PERSISTENT,
                           &m_dataVersion, nullptr) != SQLITE_OK) {
      sqlite3_finalize(m_dataVersion);
      m_dataVersion = nullptr;
      return 0;
    }
    std::uint64_t v = 0;
    if (sqlite3_step(m_dataVersion) == SQLITE_ROW) {
      // The added 1 keeps 0 free for a version that could not be read.
      v = static_cast<std::uint64_t>(sqlite3_column_int64(m_dataVersion, 0)) + 1;
    }
    sqlite3_reset(m_dataVersion);
    return v;
  }

  // True means the byte is locked, false that another holder is in the way; other errors go to
  // fail(). The lock belongs to the open file description, not to the process, so two connections
  // in one program exclude each other. A shared request for a byte held exclusively here would
  // weaken that lock.
  bool engineTryLock(std::uint32_t table, std::int64_t slot, bool shared) override {
    struct flock fl {};
    fl.l_type = shared ? F_RDLCK : F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = offset(table, slot);
    fl.l_len = 1;
    if (::fcntl(m_lockFd, F_OFD_SETLK, &fl) == 0) return true;
    if (errno == EAGAIN || errno == EACCES) return false;
    fail(std::string("Nie można założyć blokady rekordu: ") + rt::systemErrorText(errno));
  }

  // The range is taken whole or not at all, and errors give false too, unlike in engineTryLock().
  // `count` must be at least 1, because a length of 0 means everything from the start onward.
  bool engineTryLockRun(std::uint32_t table, std::int64_t first, std::int64_t count) override {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = offset(table, first);
    fl.l_len = static_cast<off_t>(count);
    return ::fcntl(m_lockFd, F_OFD_SETLK, &fl) == 0;
  }

  void engineUnlockRun(std::uint32_t table, std::int64_t first, std::int64_t count) override {
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = offset(table, first);
    fl.l_len = static_cast<off_t>(count);
    ::fcntl(m_lockFd, F_OFD_SETLK, &fl);
  }

  // `slots` is read only when other rows of the table stay held. Otherwise 4294967295 bytes from
  // slot 1 are released, which ends just before slot 0 of the next table.
  void engineUnlockRows(std::uint32_t table, std::vector<std::int64_t>& slots,
                        bool lastOfTable) override {
    if (!lastOfTable) {
      engineUnlockMany(table, slots);
      return;
    }
    // Nothing else of the table is held here: its whole row range goes in
    // one call (the table's own slot 0 stays).
    engineUnlockRun(table, 1, 0xFFFFFFFF);
  }

  void engineUnlockMany(std::uint32_t table, const std::vector<std::int64_t>& slots) override {
    // A group's rows are mostly one run of keys; each run goes in one call.
    std::vector<std::int64_t> keys(slots);
    std::sort(keys.begin(), keys.end());
    std::size_t i = 0;
    while (i < keys.size()) {
      std::size_t j = i + 1;
      // Keys 5, 6, 7 and 9 give one call for three bytes and one for a single byte. A run also
      // ends before a multiple of 2^32, where offset() wraps back to the table's slot 0. A
      // repeated key starts a run of its own, and unlocking it twice does no harm.
      while (j < keys.size() && keys[j] == keys[j - 1] + 1 &&
             (static_cast<std::uint64_t>(keys[j]) & 0xFFFFFFFFu) != 0) {
        ++j;
      }
      struct flock fl {};
      fl.l_type = F_UNLCK;
      fl.l_whence = SEEK_SET;
      fl.l_start = offset(table, keys[i]);
      fl.l_len = static_cast<off_t>(j - i);
      ::fcntl(m_lockFd, F_OFD_SETLK, &fl);
      i = j;
    }
  }

  void engineUnlock(std::uint32_t table, std::int64_t slot, bool) override {
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = offset(table, slot);
    fl.l_len = 1;
    ::fcntl(m_lockFd, F_OFD_SETLK, &fl);
  }

 private:
  // One prepared insert bound row after row; texts are bound without a copy,
  // since each row is written before add() returns.
  class InsertLoader : public Loader {
   public:
    // Table T with columns a and b gives "INSERT INTO T (a, b) VALUES (?, ?)"; the names must
    // already be valid SQL. m_guard is taken before the statement is prepared and kept until the
    // loader is destroyed, after the statement is finalized.
    InsertLoader(SqliteConnection& c, const std::string& table,
                 const std::vector<std::string>& columns)
        : m_c(c), m_guard(c), m_columns(columns.size()) {
      std::string sql = "INSERT INTO " + table + " (";
      std::string values;
      for (std::size_t i = 0; i < columns.size(); ++i) {
        sql += (i ? ", " : "") + columns[i];
        values += (i ? ", ?" : "?");
      }
      sql += ") VALUES (" + values + ")";
      if (sqlite3_prepare_v2(m_c.m_db, sql.c_str(), static_cast<int>(sql.size()), &m_st, nullptr) !=
          SQLITE_OK) {
        std::string e = sqlite3_errmsg(m_c.m_db);
        sqlite3_finalize(m_st);
        m_st = nullptr;
        m_c.fail("Błąd polecenia SQL: " + e);
      }
    }
    ~InsertLoader() override { sqlite3_finalize(m_st); }

    void add(const std::vector<rt::Value>& row) override {
      if (!m_st) m_c.fail("Kopiowanie do bazy danych zostało już zakończone");
      if (row.size() != m_columns) {
        m_c.fail("Wiersz ma " + std::to_string(row.size()) + " wartości, a kopiowanie " +
                 std::to_string(m_columns) + " kolumn");
      }
      // Runs on success and on error, while `row` is still alive: clearing the bindings drops the
      // statement's pointers into the row's texts.
      struct Reset {
        sqlite3_stmt* s;
        ~Reset() {
          sqlite3_reset(s);
          sqlite3_clear_bindings(s);
        }
      } reset{m_st};
      for (std::size_t i = 0; i < row.size(); ++i) {
        m_c.bind(m_st, static_cast<int>(i + 1), row[i], SQLITE_STATIC);
      }
      int rc = sqlite3_step(m_st);
      if (rc != SQLITE_DONE) m_c.stepError(rc);
    }

    // Commits nothing. add() refuses rows from here on, and finalizing the null statement again
    // does nothing.
    void finish() override {
      sqlite3_finalize(m_st);
      m_st = nullptr;
    }

   private:
    SqliteConnection& m_c;
    Guard m_guard;
    std::size_t m_columns;
    sqlite3_stmt* m_st = nullptr;
  };

  // The table number fills the upper 32 bits and the slot the lower ones: table 3, slot 5 is byte
  // 12884901893, and so is its slot 4294967301.
  static off_t offset(std::uint32_t table, std::int64_t slot) {
    // Rows beyond 2^32 share slots with lower ones: a false conflict at
    // worst, never a missed one.
    return static_cast<off_t>((static_cast<std::uint64_t>(table) << 32) |
                              (static_cast<std::uint64_t>(slot) & 0xFFFFFFFFu));
  }

  // The statement with `params` bound. Every parameter is bound on every
  // run, so a reset is enough between runs.
  sqlite3_stmt* prepared(const std::string& sql, const std::vector<rt::Value>& params) {
    sqlite3_stmt* st = statement(sql);
    // "?N" is parameter number N, so the count is the highest number used.
    int wanted = sqlite3_bind_parameter_count(st);
    // A text that uses only parameter 3 still wants three values; values beyond `wanted` are
    // ignored.
    if (static_cast<std::size_t>(wanted) > params.size()) {
      sqlite3_reset(st);
      fail("Polecenie SQL ma więcej parametrów (" + std::to_string(wanted) +
           ") niż podano wartości (" + std::to_string(params.size()) + ")");
    }
    try {
      for (int i = 1; i <= wanted; ++i) bind(st, i, params[static_cast<std::size_t>(i - 1)]);
    } catch (...) {
      sqlite3_reset(st);
      throw;
    }
    return st;
  }

  // The names and declared types of the statement's columns.
  static SqlResult header(sqlite3_stmt* st) {
    SqlResult r;
    int n = sqlite3_column_count(st);
    for (int c = 0; c < n; ++c) {
      r.columns.emplace_back(sqlite3_column_name(st, c));
      r.types.push_back(declaredType(sqlite3_column_decltype(st, c)));
    }
    return r;
  }

  void closeDb() {
    // Statements go first because sqlite3_close() refuses to close a database that still has some.
    // Nulling the pointers lets a repeated call do nothing.
    for (auto& [sql, st] : m_statements) sqlite3_finalize(st);
    m_statements.clear();
    m_last = nullptr;
    sqlite3_finalize(m_dataVersion);
    m_dataVersion = nullptr;
    if (m_db) sqlite3_close(m_db);
    m_db = nullptr;
  }

  void plain(const char* sql) {
    char* err = nullptr;
    int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
      std::string e = err ? err : sqlite3_errstr(rc);
      sqlite3_free(err);
      if ((rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED) {
        fail("Baza danych jest zajęta przez innego użytkownika; spróbuj ponownie");
      }
      fail("Błąd bazy danych: " + e);
    }
  }

  // The map owns the returned statement, so callers reset it and do not finalize it. Its key is
  // the text as passed in, before placeholders() is applied.
  sqlite3_stmt* statement(const std::string& sql) {
    // A pass runs one statement row after row: no hashing for that one.
    if (m_last && sql == m_lastSql) return m_last;
    auto it = m_statements.find(sql);
    if (it != m_statements.end()) {
      m_lastSql = sql;
      m_last = it->second;
      return m_last;
    }
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    // `tail` will point into this string, which must live until blankTail() has read it.
    std::string text = placeholders(sql);
    int rc = sqlite3_prepare_v3(m_db, text.c_str(), static_cast<int>(text.size()),
                                SQLITE_PREPARE_PERSISTENT, &st, &tail);
    if (rc != SQLITE_OK) {
      std::string e = sqlite3_errmsg(m_db);
      sqlite3_finalize(st);
      fail("Błąd polecenia SQL: " + e);
    }
    // SQLite accepts a text of only blanks or comments and gives no statement for it.
    if (!st) fail("Puste polecenie SQL");
    if (!blankTail(tail)) {
      sqlite3_finalize(st);
      fail("Tekst SQL może zawierać tylko jedno polecenie");
    }
    // The cache is emptied whole once it holds 257 statements. The new one is not in it yet and
    // survives; m_last may be stale until it is set below.
    if (m_statements.size() > 256) {
      for (auto& [q, s] : m_statements) sqlite3_finalize(s);
      m_statements.clear();
    }
    m_statements.emplace(sql, st);
    m_lastSql = sql;
    m_last = st;
    return st;
  }

  // By default SQLite copies the text, so the value may go away before the step. A caller passing
  // SQLITE_STATIC must keep it alive until the bindings are cleared.
  void bind(sqlite3_stmt* st, int i, const rt::Value& v,
            sqlite3_destructor_type text = SQLITE_TRANSIENT) {
    int rc = SQLITE_OK;
    switch (v.type()) {
      case rt::Value::Type::Nothing:
        rc = sqlite3_bind_null(st, i);
        break;
      case rt::Value::Type::Logical:
        rc = sqlite3_bind_int(st, i, v.asLogical() ? 1 : 0);
        break;
      case rt::Value::Type::Number: {
        double d = v.asNumber();
        // Whole numbers go in as integers, so that 5 put into a text column is stored as "5" and
        // not "5.0". Below 9e15 a double holds whole numbers exactly; 0.5, infinities and NaN take
        // the other branch.
        if (d == std::trunc(d) && std::fabs(d) < 9e15) {
          rc = sqlite3_bind_int64(st, i, static_cast<sqlite3_int64>(d));
        } else {
          rc = sqlite3_bind_double(st, i, d);
        }
        break;
      }
      case rt::Value::Type::Text:
        rc = sqlite3_bind_text(st, i, v.asText().data(), static_cast<int>(v.asText().size()), text);
        break;
      default:
        fail("Parametr " + std::to_string(i) +
             " polecenia SQL ma typ, którego nie można przekazać (" +
             rt::Value::typeName(v.type()) + ")");
    }
    if (rc != SQLITE_OK) fail(std::string("Nie można przekazać parametru: ") + sqlite3_errstr(rc));
  }

  static rt::Value column(sqlite3_stmt* st, int c, SqlType declared) {
    switch (sqlite3_column_type(st, c)) {
      case SQLITE_NULL:
        return rt::Value();
      case SQLITE_INTEGER: {
        sqlite3_int64 n = sqlite3_column_int64(st, c);
        if (declared == SqlType::Logical) return rt::Value(n != 0);
        return rt::Value(static_cast<double>(n));
      }
      case SQLITE_FLOAT:
        return rt::Value(sqlite3_column_double(st, c));
      default: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
        // Asked for after the text, since reading that may convert the value and change its
        // length.
        int len = sqlite3_column_bytes(st, c);
        return rt::Value(std::string(p ? p : "", static_cast<std::size_t>(len)));
      }
    }
  }

  [[noreturn]] void stepError(int rc) {
    // Extended codes keep the basic one in their low byte: SQLITE_BUSY_SNAPSHOT is 517, and 517 &
    // 0xFF is 5, SQLITE_BUSY.
    int base = rc & 0xFF;
    if (base == SQLITE_BUSY || base == SQLITE_LOCKED) {
      fail("Baza danych jest zajęta przez innego użytkownika; spróbuj ponownie");
    }
    fail("Błąd polecenia SQL: " + std::string(sqlite3_errmsg(m_db)));
  }

  sqlite3* m_db = nullptr;
  int m_lockFd = -1;
  std::unordered_map<std::string, sqlite3_stmt*> m_statements;
  std::string m_lastSql;  // the text of m_last
  sqlite3_stmt* m_last = nullptr;
  sqlite3_stmt* m_dataVersion = nullptr;  // engineOthersCommits
};

}  // namespace

namespace detail {
// The class is local to this file, so callers see only the base type.
std::shared_ptr<SqlConnection> openSqlite(const SqlSettings& settings) {
  return std::make_shared<SqliteConnection>(settings);
}
}  // namespace detail

}  // namespace tables
