// A connection to the SQL storage of the company tables: an SQLite database
// file (one machine) or a PostgreSQL server (several workstations). The work
// areas over SQL (sql_table.h) and the query function Xql run through it.
//
// Statements are written with numbered placeholders $1, $2 ...; the values
// are always bound as parameters of a prepared statement, never pasted into
// the text. One call runs one statement; a text with a second statement after
// the first is refused.
//
// Row locks. A row is locked by an owner (a work area) under the key (table
// name, row key). The lock is seen by other connections and other processes:
// PostgreSQL takes session advisory locks keyed by table and row, SQLite
// byte-range locks on a side file beside the database ("<file>-blokady"),
// keyed the same way. Within one connection two owners exclude each other
// too, as two work areas over one DBF file do. A whole-table lock excludes
// every row lock of other owners and the other way round.
//
// Write groups. Row-by-row writes are gathered into one transaction (a write
// group) owned by one work area, because a commit per row costs far more than
// the write itself. A row that area unlocks while its group is open stays
// locked until the group is committed, so nobody else can read a written row
// in the state before the write and then overwrite it: the locks promise no
// less than with a commit per row, they are only held a little longer. A
// group is committed when it reaches kGroupRows rows or kGroupAge in age, when
// another owner or a statement of Xql uses the connection, before waiting for
// a lock, when its owner closes, and by the connection's own timer, which
// looks every groupIdle: it commits a group that no call has touched since
// its last look, or one past kGroupAge; so what a work area wrote is visible
// to others at most about that long after its last call, and nothing waits
// on a group that nobody is adding to. A row locked again before the commit
// of the group it was unlocked in stays locked by that commit. A failed commit is reported by the
// next call on the connection; a process that dies loses at most its open
// group. While a group's owner locks rows in key order, the engine may lock
// the next kReserveRows rows for it in one call; others meet those locked
// until the group is committed.
//
// Errors are run-time errors naming the database (file, or database and
// server); the password never appears in them.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "host/runtime/value.h"

namespace tables {

enum class SqlKind { Sqlite, Postgres };

struct SqlSettings {
  SqlKind kind = SqlKind::Sqlite;
  std::string file;  // SQLite: the database file
  // SQLite: make the file when it is not there (otherwise a missing file is
  // an error naming it).
  bool create = false;
  // PostgreSQL: host name, or the folder of the server's Unix socket.
  std::string server = "localhost";
  int port = 5432;
  std::string database;
  std::string user;
  std::string password;
  // How long a forced row lock, and a write that meets another group, waits.
  std::chrono::milliseconds lockWait{10000};
  // How long an open write group may sit without a call before the
  // connection commits it by itself.
  std::chrono::milliseconds groupIdle{20};
};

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
    at(row, col) = Cell{Kind::Number, n, 0, 0};
  }
  void setLogical(std::size_t row, std::size_t col, bool b) {
    at(row, col) = Cell{Kind::Logical, b ? 1.0 : 0.0, 0, 0};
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
    return std::string_view(m_text).substr(c.offset, c.length);
  }
  // Counts the resets: tells whether a failed read touched the block.
  std::uint64_t resets() const { return m_resets; }
  // Moves rows out of a result into the block: the same columns, or result
  // column i into block column into[i].
  void append(std::vector<std::vector<rt::Value>>&& rows,
              const std::vector<std::size_t>& into = {});

 private:
  enum class Kind : std::uint8_t { Null, Number, Logical, Text };
  // Plain data, so that a row of null cells is made by zeroing memory.
  struct Cell {
    Kind kind;  // Kind::Null is 0
    double number;
    std::uint32_t offset;
    std::uint32_t length;
  };
  Cell& at(std::size_t row, std::size_t col) { return m_cells[row * m_columns + col]; }
  const Cell& at(std::size_t row, std::size_t col) const { return m_cells[row * m_columns + col]; }

  std::size_t m_columns = 0;
  std::uint64_t m_resets = 0;
  std::vector<Cell> m_cells;
  std::string m_text;
};

// Who holds row locks and write groups: one per work area.
using SqlLockOwner = const void*;

namespace detail {

// A row of a table as the lock bookkeeping knows it; table 0 is no table.
struct SqlRowKey {
  std::uint32_t table = 0;
  std::int64_t key = 0;
  bool operator==(const SqlRowKey& o) const { return table == o.table && key == o.key; }
};

// The rows a connection holds, by key: one flat array probed in line, so a
// pass that locks and releases a row at a time allocates nothing per row.
template <class V>
class SqlRowMap {
 public:
  SqlRowMap() = default;
  SqlRowMap(SqlRowMap&& o) noexcept : m_slots(std::move(o.m_slots)), m_size(o.m_size) {
    o.m_slots.clear();
    o.m_size = 0;
  }
  SqlRowMap& operator=(SqlRowMap&& o) noexcept {
    m_slots = std::move(o.m_slots);
    m_size = o.m_size;
    o.m_slots.clear();
    o.m_size = 0;
    return *this;
  }

  std::size_t size() const { return m_size; }
  V* find(const SqlRowKey& k) {
    if (m_slots.empty()) return nullptr;
    Slot& s = m_slots[locate(k)];
    return s.key.table == 0 ? nullptr : &s.value;
  }
  const V* find(const SqlRowKey& k) const { return const_cast<SqlRowMap*>(this)->find(k); }
  bool contains(const SqlRowKey& k) const { return find(k) != nullptr; }
  // Adds the row with `v`; a row already there keeps its value (false).
  bool insert(const SqlRowKey& k, const V& v) {
    bool added = false;
    slot(k, v, added);
    return added;
  }
  V& operator[](const SqlRowKey& k) {
    bool added = false;
    return slot(k, V{}, added).value;
  }
  bool erase(const SqlRowKey& k) {
    if (m_slots.empty()) return false;
    std::size_t i = home(k);
    while (!(m_slots[i].key == k)) {
      if (m_slots[i].key.table == 0) return false;
      i = next(i);
    }
    // Later rows of the same run move back into the gap, so that every row
    // stays reachable from its home slot without markers for removed ones.
    for (std::size_t j = next(i);; j = next(j)) {
      if (m_slots[j].key.table == 0) break;
      std::size_t h = home(m_slots[j].key);
      bool stays = i <= j ? (i < h && h <= j) : (i < h || h <= j);
      if (!stays) {
        m_slots[i] = m_slots[j];
        i = j;
      }
    }
    m_slots[i] = Slot{};
    --m_size;
    return true;
  }
  void clear() {
    m_slots.clear();
    m_size = 0;
  }
  // Empties the map and keeps its array for the next round of as many rows.
  void clearKeepingRoom() {
    if (m_size == 0) return;  // every slot is empty already
    std::fill(m_slots.begin(), m_slots.end(), Slot{});
    m_size = 0;
  }
  template <class F>
  void forEach(F f) const {
    for (const Slot& s : m_slots) {
      if (s.key.table != 0) f(s.key, s.value);
    }
  }

 private:
  struct Slot {
    SqlRowKey key;
    V value{};
  };
  static constexpr unsigned kRunBits = 3;
  std::size_t home(const SqlRowKey& k) const {
    // Eight rows next to each other in a table share neighbouring slots (a
    // pass in key order meets one new cache line every few rows); those
    // groups of eight are spread over the array, which keeps runs of filled
    // slots short.
    auto key = static_cast<std::uint64_t>(k.key);
    std::uint64_t h = (key >> kRunBits) * 0x9E3779B97F4A7C15ull ^
                      static_cast<std::uint64_t>(k.table) * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 29;
    h = (h << kRunBits) | (key & ((1u << kRunBits) - 1));
    return static_cast<std::size_t>(h) & (m_slots.size() - 1);
  }
  // The slot holding `k`, or the empty one where it would go.
  std::size_t locate(const SqlRowKey& k) const {
    std::size_t i = home(k);
    while (m_slots[i].key.table != 0 && !(m_slots[i].key == k)) i = next(i);
    return i;
  }
  Slot& slot(const SqlRowKey& k, const V& v, bool& added) {
    if ((m_size + 1) * 2 > m_slots.size()) grow();
    Slot& s = m_slots[locate(k)];
    if (s.key.table == 0) {
      s = Slot{k, v};
      ++m_size;
      added = true;
    }
    return s;
  }
  std::size_t next(std::size_t i) const { return (i + 1) & (m_slots.size() - 1); }
  void place(const SqlRowKey& k, const V& v) {
    std::size_t i = home(k);
    while (m_slots[i].key.table != 0) i = next(i);
    m_slots[i] = Slot{k, v};
    ++m_size;
  }
  void grow() {
    std::vector<Slot> old = std::move(m_slots);
    m_slots.assign(old.empty() ? 64 : old.size() * 2, Slot{});
    m_size = 0;
    for (const Slot& s : old) {
      if (s.key.table != 0) place(s.key, s.value);
    }
  }

  std::vector<Slot> m_slots;  // a power of two in size, at most half full
  std::size_t m_size = 0;
};

// Per-table state of a connection: a handful of tables, so a short list
// searched in order beats hashing on every row lock.
template <class V>
class SqlTableMap {
 public:
  using Entry = std::pair<std::uint32_t, V>;
  using iterator = typename std::vector<Entry>::iterator;
  iterator begin() { return m_entries.begin(); }
  iterator end() { return m_entries.end(); }
  iterator find(std::uint32_t table) {
    return std::find_if(m_entries.begin(), m_entries.end(),
                        [table](const Entry& e) { return e.first == table; });
  }
  const Entry* get(std::uint32_t table) const {
    for (const Entry& e : m_entries) {
      if (e.first == table) return &e;
    }
    return nullptr;
  }
  bool contains(std::uint32_t table) const { return get(table) != nullptr; }
  V& operator[](std::uint32_t table) {
    auto it = find(table);
    if (it != end()) return it->second;
    m_entries.emplace_back(table, V{});
    return m_entries.back().second;
  }
  void emplace(std::uint32_t table, const V& v) {
    if (!contains(table)) m_entries.emplace_back(table, v);
  }
  iterator erase(iterator it) { return m_entries.erase(it); }
  void clear() { m_entries.clear(); }

 private:
  std::vector<Entry> m_entries;
};

}  // namespace detail

class SqlConnection : public std::enable_shared_from_this<SqlConnection> {
 public:
  static constexpr std::size_t kGroupRows = 20000;
  static constexpr std::chrono::milliseconds kGroupAge{250};
  // Rows locked ahead of a pass that walks a table in key order.
  static constexpr std::int64_t kReserveRows = 512;

  // Connects; an unreachable server, a refused login or a missing SQLite file
  // is a run-time error naming the database.
  static std::shared_ptr<SqlConnection> open(const SqlSettings& settings);
  virtual ~SqlConnection();
  SqlConnection(const SqlConnection&) = delete;
  SqlConnection& operator=(const SqlConnection&) = delete;

  SqlKind kind() const { return m_kind; }
  // The database for messages: "baza danych SQLite /path/firma.db" or
  // "baza danych PostgreSQL firma, serwer localhost:5432".
  const std::string& where() const { return m_where; }
  std::chrono::milliseconds lockWait() const { return m_lockWait; }

  // Runs one statement with `params` bound to $1, $2 ...; rows for a
  // statement that returns some. Commits any open write group first unless
  // `owner` owns it (the group's own statements).
  SqlResult query(const std::string& sql, const std::vector<rt::Value>& params = {},
                  SqlLockOwner owner = nullptr);
  // As query, with the rows put into `block` (emptied first); returns the
  // result's column names and types without rows. With `into`, the block has
  // `width` columns and result column i goes into block column into[i] (the
  // others stay null).
  SqlResult queryBlock(const std::string& sql, const std::vector<rt::Value>& params,
                       SqlLockOwner owner, SqlBlock& block,
                       const std::vector<std::size_t>& into = {}, std::size_t width = 0);
  void execute(const std::string& sql, const std::vector<rt::Value>& params = {}) {
    query(sql, params);
  }
  bool tableExists(std::string_view table);

  // The key that stands for `table` in the row-lock calls below (letter
  // case ignored; fixed for the connection, so a work area asks once).
  std::uint32_t lockKey(std::string_view table) const {
    auto g = guard();
    return tableKey(table);
  }
  // Row locks (see above). tryLockRow does not wait; forceLockRow commits
  // any open group, then waits up to lockWait and returns false when the row
  // is still held by someone else.
  bool tryLockRow(SqlLockOwner owner, std::uint32_t table, std::int64_t key);
  bool forceLockRow(SqlLockOwner owner, std::uint32_t table, std::int64_t key);
  // Releases the lock now, or at the commit of the owner's group when the
  // row was written in it.
  void unlockRow(SqlLockOwner owner, std::uint32_t table, std::int64_t key);
  bool holdsRow(SqlLockOwner owner, std::uint32_t table, std::int64_t key) const;
  bool tryLockTable(SqlLockOwner owner, std::string_view table);
  void unlockTable(SqlLockOwner owner, std::string_view table);

  // Write groups. beginWrite joins the owner's open group or starts one
  // (committing another owner's group first); markWritten records a row whose
  // lock must outlive the group. endWrite is called after the owner's unlock
  // and commits when the group is full or old.
  void beginWrite(SqlLockOwner owner);
  void markWritten(SqlLockOwner owner, std::uint32_t table, std::int64_t key);
  void endWrite(SqlLockOwner owner);
  // Commits the open group (of anyone); nothing open: no-op.
  void commit();
  // The owner is going away: commits its group and releases all its locks.
  void release(SqlLockOwner owner);
  // Counts up every time a write group starts; 0 while none is open. A row
  // read while the same generation is open and the engine keeps other
  // writers out during a group (SQLite) needs no re-reading after a lock.
  std::uint64_t openGeneration() const;
  bool groupExcludesWriters() const { return m_kind == SqlKind::Sqlite; }
  SqlLockOwner groupOwner() const;
  // openGeneration() when `owner` owns the open group, otherwise 0.
  std::uint64_t ownGeneration(SqlLockOwner owner) const;

  // The guard every caller takes around a sequence of calls (the timer
  // commits from its own thread). Taken again by the thread that holds it, it
  // costs nothing; unlock/lock let go of it only when this guard took it.
  class Guard {
   public:
    explicit Guard(const SqlConnection& c) : m_c(c) { lock(); }
    ~Guard() { unlock(); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    void lock() {
      if (m_took || m_c.m_holder.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
        return;
      }
      m_c.m_mutex.lock();
      m_c.m_holder.store(std::this_thread::get_id(), std::memory_order_relaxed);
      m_took = true;
    }
    void unlock() {
      if (!m_took) return;
      m_c.m_holder.store(std::thread::id(), std::memory_order_relaxed);
      m_c.m_mutex.unlock();
      m_took = false;
    }

   private:
    const SqlConnection& m_c;
    bool m_took = false;
  };
  Guard guard() const { return Guard(*this); }

  // Adapts a statement written with $1, $2 ... to the engine's placeholders
  // (outside quoted texts and names).
  std::string placeholders(std::string_view sql) const;

 protected:
  SqlConnection(SqlKind kind, std::string where, const SqlSettings& settings);
  // Starts the timer; engines call it once they are connected.
  void startTimer();
  void stopTimer();

  // Engine hooks. Statements arrive written with $1, $2 ... (see placeholders).
  virtual SqlResult run(const std::string& sql, const std::vector<rt::Value>& params) = 0;
  // Runs a statement and puts its rows into `block` (see queryBlock); by
  // default through run.
  virtual SqlResult runBlock(const std::string& sql, const std::vector<rt::Value>& params,
                             SqlBlock& block, const std::vector<std::size_t>& into,
                             std::size_t width);
  virtual bool engineTableExists(std::string_view table) = 0;
  virtual void engineBegin() = 0;
  virtual void engineCommit() = 0;
  virtual void engineRollback() = 0;
  // Engine row locks: `slot` 0 is the table's own slot (shared by row
  // holders, exclusive for the whole-table lock).
  virtual bool engineTryLock(std::uint32_t table, std::int64_t slot, bool shared) = 0;
  virtual void engineUnlock(std::uint32_t table, std::int64_t slot, bool shared) = 0;
  virtual void engineUnlockMany(std::uint32_t table, const std::vector<std::int64_t>& slots);
  // Lets go of the rows `slots` of a committed group; `lastOfTable`: the
  // connection then holds no other row of the table (so an engine may let
  // go of the table's whole row range at once). May reorder `slots`.
  virtual void engineUnlockRows(std::uint32_t table, std::vector<std::int64_t>& slots,
                                bool lastOfTable);
  // Locks the slots [first, first + count) at once; false when any of them
  // is held elsewhere (then none is taken). Engines without it: false.
  virtual bool engineTryLockRun(std::uint32_t table, std::int64_t first, std::int64_t count) {
    return false;
  }
  virtual void engineUnlockRun(std::uint32_t table, std::int64_t first, std::int64_t count) {}
  virtual char placeholderMark() const = 0;  // '$' or '?'
  // True when a failed statement has spoilt the open transaction, so that
  // the group can only be rolled back.
  virtual bool engineGroupBroken() { return false; }

  // Raises "message" naming the database, with the password removed.
  [[noreturn]] void fail(const std::string& message) const;
  // The server dropped the session, and every lock and open group with it.
  void locksLost();
  // Where the names of tables are unique for the locks: a server's locks are
  // shared by all schemas of a database, so there it is the schema.
  std::string m_lockSpace;
  std::string m_secret;  // removed from every message

 private:
  using RowKey = detail::SqlRowKey;
  struct Group {
    SqlLockOwner owner = nullptr;
    std::chrono::steady_clock::time_point started;
    unsigned ends = 0;                // endWrite calls, for reading the clock now and then
    detail::SqlRowMap<bool> written;  // true: unlocked, release at commit
  };
  void raisePendingError();
  bool tryLockRowLocked(SqlLockOwner owner, std::uint32_t table, std::int64_t key);
  bool holdsAnyRow(std::uint32_t table, std::int64_t first, std::int64_t count) const;
  void touch();
  void releaseNow(const RowKey& k);
  void commitLocked();
  void abandonGroup();
  void dropReserve();
  void timerLoop();
  bool tableLockedByOther(SqlLockOwner owner, std::uint32_t table) const;
  std::uint32_t tableKey(std::string_view table) const;

  // The table whose key was asked for last (under the guard).
  mutable std::string m_lastTable;
  mutable std::uint32_t m_lastTableKey = 0;
  SqlKind m_kind;
  std::string m_where;
  std::chrono::milliseconds m_lockWait;
  std::chrono::milliseconds m_groupIdle;
  mutable std::mutex m_mutex;
  mutable std::atomic<std::thread::id> m_holder{};
  detail::SqlRowMap<SqlLockOwner> m_rows;
  detail::SqlTableMap<int> m_rowCount;  // row locks held per table
  detail::SqlTableMap<SqlLockOwner> m_tableLocks;
  // Rows a commit lets go of, per table (kept for their room).
  detail::SqlTableMap<std::vector<std::int64_t>> m_release;
  Group m_group;
  // Rows ahead of a group owner's pass, locked in one call and handed to it
  // one by one: [lo, hi] of one table, held by this connection for nobody yet.
  struct Reserve {
    bool active = false;
    SqlLockOwner owner = nullptr;
    std::uint32_t table = 0;
    std::int64_t lo = 0, hi = 0;
  } m_reserve;
  bool m_groupOpen = false;
  std::uint64_t m_generation = 0;
  std::uint64_t m_calls = 0;  // calls so far, for the timer to tell idleness
  std::string m_pendingError;
  std::thread m_timer;
  std::condition_variable m_wake;
  bool m_stop = false;
};

// The key under which rows of `table` are locked (letter case ignored).
std::uint32_t sqlTableKey(std::string_view table);

// The text of a number as bound to a statement: integral values without a
// fraction, others in shortest exact form.
std::string sqlNumberText(double n);

namespace detail {
std::shared_ptr<SqlConnection> openSqlite(const SqlSettings& settings);
std::shared_ptr<SqlConnection> openPostgres(const SqlSettings& settings);
}  // namespace detail

}  // namespace tables
