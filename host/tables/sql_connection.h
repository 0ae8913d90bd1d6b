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
// group is committed when it reaches kGroupRows rows (kServerGroupRows on a
// server: its lock table, shared by every session, holds only a few
// thousand locks, and each row of a group keeps its lock to the commit) or
// kGroupAge in age, when another owner or a statement of Xql uses the
// connection, before waiting for a lock, when its owner closes, and by the connection's own timer,
// which looks every groupIdle: it commits a group that no call has touched since its last look, or
// one past kGroupAge; so what a work area wrote is visible to others at most about that long after
// its last call, and nothing waits on a group that nobody is adding to. A row locked again before
// the commit of the group it was unlocked in stays locked by that commit. A failed commit is
// reported by the next call on the connection; a process that dies loses at most its open group.
// While a group's owner locks rows in key order, the engine may lock the next kReserveRows rows for
// it in one call; others meet those locked until the group is committed.
//
// Writes of a group (write) go to a server without waiting for each answer:
// PostgreSQL takes them in its pipeline and the answers are read as they
// come, and all of them before any statement that must see their outcome
// (a read, a lock, the commit). A refused write rolls its group back and is
// reported, naming its record, by the call that meets its answer; the commit
// is only sent once every write of the group has been answered.
//
// Errors are run-time errors naming the database (file, or database and
// server); the password never appears in them.
//
// Statements and their results are in sql_statement.h, the row-lock
// bookkeeping in sql_row_locks.h (sql_row_locks.cpp), write groups in
// sql_write_group.h (sql_write_group.cpp); this file is the connection
// itself, its engine hooks and its timer.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "host/runtime/value.h"
#include "host/tables/sql_row_locks.h"
#include "host/tables/sql_statement.h"
#include "host/tables/sql_write_group.h"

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

// A statement that reads a row again once its lock is taken (tryLockRow).
struct SqlRowRead {
  static constexpr std::uint64_t kNoMark = ~std::uint64_t{0};
  const std::string* sql = nullptr;  // the row by its key, $1 ...
  std::vector<rt::Value> params;
  // Set by the lock: `rows` holds what the statement read right after the
  // engine took the lock, in the same round trip.
  bool done = false;
  SqlResult rows;
  // A row handed over from those locked ahead of a pass: the connection's
  // mark (SqlConnection::nextMark) when they were locked; kNoMark otherwise.
  std::uint64_t heldSince = kNoMark;
  std::string failure;  // for the engine: a read that failed after the lock
};

class SqlConnection : public std::enable_shared_from_this<SqlConnection> {
 public:
  static constexpr std::size_t kGroupRows = 20000;
  static constexpr std::size_t kServerGroupRows = 1024;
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
  // As query, with the rows put into `block` (emptied first, one block
  // column per result column); returns the result's column names and types
  // without rows.
  SqlResult queryBlock(const std::string& sql, const std::vector<rt::Value>& params,
                       SqlLockOwner owner, SqlBlock& block);
  void execute(const std::string& sql, const std::vector<rt::Value>& params = {}) {
    query(sql, params);
  }
  // A write of record `recno` of the table keyed `table` (lockKey) into the
  // open group of `owner`, which returns no rows: sent without waiting for
  // its answer where the engine can (see above), otherwise run as query.
  void write(const std::string& sql, const std::vector<rt::Value>& params, SqlLockOwner owner,
             std::uint32_t table, std::size_t recno);
  bool tableExists(std::string_view table);

  // Loads many rows into one table inside the transaction the caller opened
  // (BEGIN ... COMMIT), far faster than an INSERT per row: PostgreSQL streams
  // them to the server with COPY ... FROM STDIN, SQLite runs one prepared
  // insert. Every row gives a value (nothing, logical, number or text) for
  // each of `columns`, in order; `table` and `columns` are names the caller
  // has checked. Any open write group is committed first, and nobody else
  // uses the connection while the loader lives. A refused row is a run-time
  // error naming the database, from add() or at the latest from finish();
  // after one, or when the loader is dropped before finish(), the caller
  // rolls the transaction back.
  class Loader {
   public:
    virtual ~Loader() = default;
    virtual void add(const std::vector<rt::Value>& row) = 0;
    // Sends what is left and ends the load.
    virtual void finish() = 0;
  };
  std::unique_ptr<Loader> load(const std::string& table, const std::vector<std::string>& columns);

  // The key that stands for `table` in the row-lock calls below (letter
  // case ignored; fixed for the connection, so a work area asks once).
  std::uint32_t lockKey(std::string_view table) const {
    auto g = guard();
    return tableKey(table);
  }
  // Row locks (see above). tryLockRow does not wait; forceLockRow commits
  // any open group, then waits up to lockWait and returns false when the row
  // is still held by someone else. With `read`, a lock the engine has to
  // take is followed by read->sql in the same round trip where the engine
  // can (PostgreSQL: the two statements one after the other in its pipeline,
  // so that the read sees what was committed before the lock was taken);
  // read->done tells whether it ran.
  bool tryLockRow(SqlLockOwner owner, std::uint32_t table, std::int64_t key,
                  SqlRowRead* read = nullptr);
  bool forceLockRow(SqlLockOwner owner, std::uint32_t table, std::int64_t key,
                    SqlRowRead* read = nullptr);
  // A mark of this moment, growing: a block read after nextMark() gave m
  // holds as they stand the rows whose read->heldSince is below m (they
  // have been locked since before the read).
  std::uint64_t nextMark() {
    auto g = guard();
    return ++m_marks;
  }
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
  // Waits for the answers to the writes sent so far (write); a refused one
  // is reported here, and its group rolled back.
  void settle();

  // A transaction of its own, for a change that must reach the database
  // whole or not at all. beginTransaction commits any open group and starts
  // one transaction that every owner's writes and every statement join and
  // that nothing else commits: not its size or age, the timer, another owner,
  // a wait for a lock or an owner going away. Rows written or unlocked inside
  // it stay locked until it ends, and so does a whole table locked inside
  // it (tryLockTable: while its owner holds it, its rows need no lock of
  // their own). endTransaction(true) commits it (a failed
  // commit is a run-time error, and nothing of it is kept); (false) rolls it
  // back. A transaction that the engine lost on the way (a broken statement,
  // a dropped session) refuses further writes and its commit with an error,
  // so that no part of it can be committed on its own. One at a time.
  void beginTransaction();
  void endTransaction(bool commit);
  bool inTransaction() const;
  // The owner is going away: commits its group and releases all its locks.
  void release(SqlLockOwner owner);
  // Counts up every time a write group starts; 0 while none is open. A row
  // read while the same generation is open and the engine keeps other
  // writers out during a group (SQLite) needs no re-reading after a lock.
  std::uint64_t openGeneration() const {
    auto g = guard();
    return m_groupOpen ? m_generation : 0;
  }
  bool groupExcludesWriters() const { return m_kind == SqlKind::Sqlite; }
  SqlLockOwner groupOwner() const {
    auto g = guard();
    return m_groupOpen ? m_group.owner : nullptr;
  }
  // openGeneration() when `owner` owns the open group, otherwise 0 (asked on
  // every row a work area locks, so in line).
  std::uint64_t ownGeneration(SqlLockOwner owner) const {
    auto g = guard();
    return inGroupOf(owner) ? m_generation : 0;
  }

  // What a work area notes just before it reads rows, to tell later, once it
  // has locked one of them, whether they may have changed since: nobody else
  // has committed to the database (SQLite's data version, which this
  // connection's own commits leave alone), no other owner has run a
  // statement on this connection, and no statement or group of this one has
  // failed or been rolled back. Engines that cannot tell give a mark that
  // never holds.
  struct ChangeMark {
    std::uint64_t others = 0;  // 0: the engine cannot tell
    std::uint64_t turns = 0;
  };
  ChangeMark changeMark(SqlLockOwner owner) {
    auto g = guard();
    noteCaller(owner);
    return ChangeMark{engineOthersCommits(), m_turns};
  }
  bool unchangedSince(const ChangeMark& mark, SqlLockOwner owner) {
    auto g = guard();
    return mark.others != 0 && mark.turns == m_turns && m_lastCaller == owner &&
           engineOthersCommits() == mark.others;
  }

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
  // What every statement's call does under the guard before it runs: the
  // pending error, the idle clock and the turn of its owner.
  void beginCall(SqlLockOwner owner);
  // Runs `statement` for `owner`: commits another owner's group first, and
  // after a failure counts a turn and abandons a group the failure spoilt.
  template <class Run>
  auto runFor(SqlLockOwner owner, Run&& statement);
  // Starts the timer; engines call it once they are connected.
  void startTimer();
  void stopTimer();

  // Engine hooks. Statements arrive written with $1, $2 ... (see placeholders).
  virtual SqlResult run(const std::string& sql, const std::vector<rt::Value>& params) = 0;
  // Runs a statement and puts its rows into `block` (see queryBlock); by
  // default through run.
  virtual SqlResult runBlock(const std::string& sql, const std::vector<rt::Value>& params,
                             SqlBlock& block);
  // Runs a statement that returns no rows; by default through run.
  virtual void runWrite(const std::string& sql, const std::vector<rt::Value>& params) {
    (void)run(sql, params);
  }
  virtual bool engineTableExists(std::string_view table) = 0;
  // The engine's loader (see load); called under the guard with no group open.
  virtual std::unique_ptr<Loader> engineLoad(const std::string& table,
                                             const std::vector<std::string>& columns) = 0;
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
  // Takes the row's lock as engineTryLock(table, slot, false) does and, when
  // it is taken, may run read.sql right after it in the same round trip
  // (read.done; a read that failed leaves the lock taken and its error in
  // read.failure). By default the lock alone.
  virtual bool engineTryLockThenRead(std::uint32_t table, std::int64_t slot, SqlRowRead& read) {
    return engineTryLock(table, slot, false);
  }
  virtual char placeholderMark() const = 0;  // '$' or '?'
  // A number that changes whenever another connection commits to the
  // database and never for this one's commits; 0: the engine cannot tell.
  virtual std::uint64_t engineOthersCommits() { return 0; }
  // True when a failed statement has spoilt the open transaction, so that
  // the group can only be rolled back.
  virtual bool engineGroupBroken() { return false; }
  // A write sent without waiting for its answer, as the engine knows it.
  struct QueuedWrite {
    std::uint32_t table = 0;  // lockKey of its table
    std::size_t recno = 0;
  };
  struct QueueFailure {
    QueuedWrite write;
    std::string reason;  // the server's
  };
  // Sends a write without waiting for its answer; false when the engine
  // cannot (nothing was sent then). Called under the guard with the
  // owner's group open.
  virtual bool engineQueue(const std::string& sql, const std::vector<rt::Value>& params,
                           QueuedWrite write) {
    return false;
  }
  // Waits for the answers of every write sent by engineQueue; returns the
  // first refused one. Afterwards nothing is waiting, and after a refusal the
  // engine's transaction is spoilt.
  virtual std::optional<QueueFailure> engineSettle() { return std::nullopt; }
  // Engines call it before a statement of their own while writes may be
  // waiting: reads their answers, and for a refused one rolls the group back
  // and raises naming the record.
  void settleQueued();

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
  using Group = detail::SqlWriteGroup;
  void raisePendingError();
  bool tryLockRowLocked(SqlLockOwner owner, std::uint32_t table, std::int64_t key,
                        SqlRowRead* read);
  // Hands the owner the next row of its reserve (m_reserve.lo).
  bool takeReserved(const RowKey& k, SqlLockOwner owner, SqlRowRead* read);
  bool holdsAnyRow(std::uint32_t table, std::int64_t first, std::int64_t count) const;
  void touch();
  // Counts a turn when a statement runs for another owner than the last
  // (or for none); see changeMark.
  void noteCaller(SqlLockOwner owner) {
    if (owner == nullptr || owner != m_lastCaller) {
      ++m_turns;
      m_lastCaller = owner;
    }
  }
  void releaseNow(const RowKey& k);
  void commitLocked();
  void abandonGroup();
  void dropReserve();
  void timerLoop();
  bool tableLockedByOther(SqlLockOwner owner, std::uint32_t table) const;
  std::uint32_t tableKey(std::string_view table) const;

  // The table whose key was asked for last (under the guard).
  mutable std::string m_lastTable;
  // The names of the tables keys were asked for, for messages.
  mutable detail::SqlTableMap<std::string> m_tableNames;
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
  detail::SqlRowReserve m_reserve;
  bool m_groupOpen = false;
  bool m_held = false;  // the open group is a transaction of its own
  // Holds the whole-table locks its owners gave up inside that transaction.
  SqlLockOwner heldOwner() const { return &m_held; }
  // True when `owner`'s writes go into the open group.
  bool inGroupOf(SqlLockOwner owner) const {
    return m_groupOpen && (m_held || m_group.owner == owner);
  }
  std::uint64_t m_generation = 0;
  std::uint64_t m_marks = 0;  // nextMark
  std::uint64_t m_turns = 0;  // noteCaller, failures and rollbacks
  SqlLockOwner m_lastCaller = nullptr;
  std::atomic<std::uint64_t> m_calls{0};  // calls so far, for the timer to tell idleness
  std::string m_pendingError;
  std::thread m_timer;
  std::mutex m_timerMutex;  // the timer's sleep and m_stop
  std::condition_variable m_wake;
  bool m_stop = false;
};

namespace detail {
std::shared_ptr<SqlConnection> openSqlite(const SqlSettings& settings);
std::shared_ptr<SqlConnection> openPostgres(const SqlSettings& settings);
}  // namespace detail

}  // namespace tables
