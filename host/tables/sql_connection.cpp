#include "host/tables/sql_connection.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "host/runtime/error.h"
#include "host/runtime/names.h"

namespace tables {

int SqlResult::columnIndex(std::string_view name) const {
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (rt::sameName(columns[i], name)) return static_cast<int>(i);
  }
  return -1;
}

void SqlBlock::setText(std::size_t row, std::size_t col, std::string_view s) {
  Cell& c = at(row, col);
  if (c.kind == Kind::Text && s.size() <= c.length) {
    // A shorter text goes where the old one was, so that rewriting a cell
    // again and again does not grow the buffer.
    m_text.replace(c.offset, s.size(), s);
    c.length = static_cast<std::uint32_t>(s.size());
    return;
  }
  c = Cell{Kind::Text, 0, static_cast<std::uint32_t>(m_text.size()),
           static_cast<std::uint32_t>(s.size())};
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
      return rt::Value(std::string_view(m_text).substr(c.offset, c.length));
    default:
      return rt::Value();
  }
}

void SqlBlock::append(std::vector<std::vector<rt::Value>>&& rows,
                      const std::vector<std::size_t>& into) {
  for (auto& row : rows) {
    std::size_t r = addRow();
    if (into.empty()) {
      for (std::size_t c = 0; c < m_columns && c < row.size(); ++c) set(r, c, row[c]);
      continue;
    }
    for (std::size_t i = 0; i < into.size() && i < row.size(); ++i) {
      if (into[i] < m_columns) set(r, into[i], row[i]);
    }
  }
  rows.clear();
}

std::uint32_t SqlConnection::tableKey(std::string_view table) const {
  // A pass asks for the same table's key on every row.
  if (m_lastTableKey != 0 && table == m_lastTable) return m_lastTableKey;
  std::uint32_t key = m_lockSpace.empty() ? sqlTableKey(table)
                                          : sqlTableKey(m_lockSpace + "." + std::string(table));
  m_lastTable.assign(table);
  m_lastTableKey = key;
  return key;
}

std::uint32_t sqlTableKey(std::string_view table) {
  // FNV-1a over the upper-case name; kept below 2^20 so that SQLite's lock
  // offsets (table << 32 | row) stay inside a 64-bit file offset, and away
  // from 0 so no table shares a key with "no table".
  std::uint32_t h = 2166136261u;
  for (char c : table) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 'a' && u <= 'z') u = static_cast<unsigned char>(u - 'a' + 'A');
    h = (h ^ u) * 16777619u;
  }
  return (h % 0xFFFFFu) + 1;
}

std::string sqlNumberText(double n) {
  if (std::isfinite(n) && n == std::trunc(n) && std::fabs(n) < 1e15) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", n);
    return buf;
  }
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  return std::string(buf, r.ptr);
}

std::shared_ptr<SqlConnection> SqlConnection::open(const SqlSettings& settings) {
  if (settings.kind == SqlKind::Sqlite) return detail::openSqlite(settings);
  return detail::openPostgres(settings);
}

SqlConnection::SqlConnection(SqlKind kind, std::string where, const SqlSettings& settings)
    : m_kind(kind),
      m_where(std::move(where)),
      m_lockWait(settings.lockWait),
      m_groupIdle(settings.groupIdle) {}

SqlConnection::~SqlConnection() {
  stopTimer();
}

void SqlConnection::startTimer() {
  m_timer = std::thread([this] { timerLoop(); });
}

void SqlConnection::stopTimer() {
  if (!m_timer.joinable()) return;
  {
    auto g = guard();
    m_stop = true;
  }
  m_wake.notify_all();
  m_timer.join();
}

void SqlConnection::timerLoop() {
  std::unique_lock<std::mutex> g(m_mutex);
  // A group is idle when no call has come for one whole round of the timer.
  std::uint64_t seen = m_calls;
  while (!m_stop) {
    m_wake.wait_for(g, m_groupIdle);
    if (m_stop) break;
    m_holder.store(std::this_thread::get_id(), std::memory_order_relaxed);
    const bool idle = m_calls == seen;
    seen = m_calls;
    if (m_groupOpen && (idle || std::chrono::steady_clock::now() - m_group.started >= kGroupAge)) {
      try {
        commitLocked();
      } catch (const std::exception& e) {
        // Nobody is calling right now; the next call reports it.
        m_pendingError = e.what();
      }
    }
    m_holder.store(std::thread::id(), std::memory_order_relaxed);
  }
}

void SqlConnection::fail(const std::string& message) const {
  std::string text = message;
  if (!m_secret.empty()) {
    for (std::size_t at = text.find(m_secret); at != std::string::npos;
         at = text.find(m_secret, at)) {
      text.replace(at, m_secret.size(), "***");
    }
  }
  rt::raise(text + " (" + m_where + ")");
}

void SqlConnection::locksLost() {
  m_rows.clear();
  m_rowCount.clear();
  m_tableLocks.clear();
  m_reserve.active = false;
  m_groupOpen = false;
  m_group = Group{};
}

void SqlConnection::touch() {
  ++m_calls;
}

void SqlConnection::raisePendingError() {
  if (m_pendingError.empty()) return;
  std::string e = std::move(m_pendingError);
  m_pendingError.clear();
  rt::raise("Nie udało się zapisać zmian: " + e);
}

std::string SqlConnection::placeholders(std::string_view sql) const {
  char mark = placeholderMark();
  if (mark == '$') return std::string(sql);
  std::string out;
  out.reserve(sql.size());
  char quote = 0;
  for (std::size_t i = 0; i < sql.size(); ++i) {
    char c = sql[i];
    if (quote) {
      if (c == quote) quote = 0;
      out += c;
    } else if (c == '\'' || c == '"') {
      quote = c;
      out += c;
    } else if (c == '$' && i + 1 < sql.size() && sql[i + 1] >= '0' && sql[i + 1] <= '9') {
      out += mark;
    } else {
      out += c;
    }
  }
  return out;
}

SqlResult SqlConnection::query(const std::string& sql, const std::vector<rt::Value>& params,
                               SqlLockOwner owner) {
  auto g = guard();
  raisePendingError();
  touch();
  if (m_groupOpen && (owner == nullptr || owner != m_group.owner)) commitLocked();
  try {
    return run(sql, params);
  } catch (...) {
    if (m_groupOpen && engineGroupBroken()) abandonGroup();
    throw;
  }
}

SqlResult SqlConnection::queryBlock(const std::string& sql, const std::vector<rt::Value>& params,
                                    SqlLockOwner owner, SqlBlock& block,
                                    const std::vector<std::size_t>& into, std::size_t width) {
  auto g = guard();
  raisePendingError();
  touch();
  if (m_groupOpen && (owner == nullptr || owner != m_group.owner)) commitLocked();
  try {
    return runBlock(sql, params, block, into, width);
  } catch (...) {
    if (m_groupOpen && engineGroupBroken()) abandonGroup();
    throw;
  }
}

SqlResult SqlConnection::runBlock(const std::string& sql, const std::vector<rt::Value>& params,
                                  SqlBlock& block, const std::vector<std::size_t>& into,
                                  std::size_t width) {
  SqlResult r = run(sql, params);
  block.reset(into.empty() ? r.columns.size() : width);
  block.append(std::move(r.rows), into);
  return r;
}

void SqlConnection::abandonGroup() {
  m_groupOpen = false;
  dropReserve();
  Group group = std::move(m_group);
  m_group = Group{};
  try {
    engineRollback();
  } catch (...) {
  }
  group.written.forEach([&](const RowKey& k, bool unlocked) {
    if (unlocked) releaseNow(k);
  });
}

bool SqlConnection::tableExists(std::string_view table) {
  auto g = guard();
  raisePendingError();
  return engineTableExists(table);
}

bool SqlConnection::tableLockedByOther(SqlLockOwner owner, std::uint32_t table) const {
  const auto* lock = m_tableLocks.get(table);
  return lock && lock->second != owner;
}

bool SqlConnection::tryLockRow(SqlLockOwner owner, std::uint32_t table, std::int64_t key) {
  auto g = guard();
  return tryLockRowLocked(owner, table, key);
}

bool SqlConnection::tryLockRowLocked(SqlLockOwner owner, std::uint32_t table, std::int64_t key) {
  raisePendingError();
  RowKey k{table, key};
  if (const SqlLockOwner* held = m_rows.find(k)) {
    if (*held != owner) return false;
    // Locked again before the commit of the group it was unlocked in: the
    // commit must not let go of it now.
    if (m_groupOpen && m_group.owner == owner) {
      if (bool* release = m_group.written.find(k)) *release = false;
    }
    return true;
  }
  if (tableLockedByOther(owner, k.table)) return false;
  int& count = m_rowCount[k.table];
  bool reserved = false;
  if (m_reserve.active && m_reserve.table == k.table && key >= m_reserve.lo &&
      key <= m_reserve.hi) {
    if (owner == m_reserve.owner && key == m_reserve.lo) {
      reserved = true;
      if (++m_reserve.lo > m_reserve.hi) m_reserve.active = false;
    } else {
      dropReserve();
    }
  }
  if (reserved) {
    if (count == 0 && !m_tableLocks.contains(k.table) && !engineTryLock(k.table, 0, true)) {
      engineUnlock(k.table, key, false);
      return false;
    }
    ++count;
    m_rows.insert(k, owner);
    return true;
  }
  // Row holders share the table's slot, so a whole-table lock elsewhere
  // excludes them; taken once per table for this connection.
  if (count == 0 && !m_tableLocks.contains(k.table) && !engineTryLock(k.table, 0, true)) {
    return false;
  }
  if (!engineTryLock(k.table, key, false)) {
    if (count == 0 && !m_tableLocks.contains(k.table)) {
      engineUnlock(k.table, 0, true);
    }
    return false;
  }
  ++count;
  m_rows.insert(k, owner);
  // A group owner going through the rows in key order gets the next ones
  // locked in one call.
  if (m_groupOpen && m_group.owner == owner && !m_reserve.active &&
      m_group.written.contains(RowKey{k.table, key - 1}) &&
      (static_cast<std::uint64_t>(key) & 0xFFFFFFFFu) + kReserveRows < 0xFFFFFFFFu &&
      !holdsAnyRow(k.table, key + 1, kReserveRows) &&
      engineTryLockRun(k.table, key + 1, kReserveRows)) {
    m_reserve = Reserve{true, owner, k.table, key + 1, key + kReserveRows};
  }
  return true;
}

bool SqlConnection::holdsAnyRow(std::uint32_t table, std::int64_t first, std::int64_t count) const {
  // The engine's run lock would take in, and its release let go of, a row
  // another work area of this connection holds in the run.
  if (m_rows.size() == 0) return false;
  for (std::int64_t key = first; key < first + count; ++key) {
    if (m_rows.contains(RowKey{table, key})) return true;
  }
  return false;
}

void SqlConnection::dropReserve() {
  if (!m_reserve.active) return;
  m_reserve.active = false;
  engineUnlockRun(m_reserve.table, m_reserve.lo, m_reserve.hi - m_reserve.lo + 1);
}

bool SqlConnection::forceLockRow(SqlLockOwner owner, std::uint32_t table, std::int64_t key) {
  auto g = guard();
  if (tryLockRowLocked(owner, table, key)) return true;
  // Never wait while holding a group: its rows would stay locked and the
  // holder of this row might be waiting for them.
  commitLocked();
  auto until = std::chrono::steady_clock::now() + m_lockWait;
  while (std::chrono::steady_clock::now() < until) {
    g.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    g.lock();
    if (tryLockRow(owner, table, key)) return true;
  }
  return false;
}

bool SqlConnection::holdsRow(SqlLockOwner owner, std::uint32_t table, std::int64_t key) const {
  auto g = guard();
  const SqlLockOwner* held = m_rows.find(RowKey{table, key});
  return held && *held == owner;
}

void SqlConnection::releaseNow(const RowKey& k) {
  if (!m_rows.erase(k)) return;
  engineUnlock(k.table, k.key, false);
  int& count = m_rowCount[k.table];
  if (--count == 0 && !m_tableLocks.contains(k.table)) {
    engineUnlock(k.table, 0, true);
  }
}

void SqlConnection::unlockRow(SqlLockOwner owner, std::uint32_t table, std::int64_t key) {
  auto g = guard();
  raisePendingError();
  RowKey k{table, key};
  const SqlLockOwner* held = m_rows.find(k);
  if (!held || *held != owner) return;
  if (m_groupOpen && m_group.owner == owner) {
    // Held to the commit, written or not: a pass then holds one run of
    // rows, which the engines keep as one lock.
    m_group.written[k] = true;
    return;
  }
  releaseNow(k);
}

bool SqlConnection::tryLockTable(SqlLockOwner owner, std::string_view table) {
  auto g = guard();
  raisePendingError();
  std::uint32_t t = tableKey(table);
  auto it = m_tableLocks.find(t);
  if (it != m_tableLocks.end()) return it->second == owner;
  bool others = false;
  m_rows.forEach([&](const RowKey& k, SqlLockOwner o) {
    if (k.table == t && o != owner) others = true;
  });
  if (others) return false;
  if (m_reserve.active && m_reserve.table == t) dropReserve();
  // This connection's own row holders share the slot; the exclusive lock is
  // taken over it, so they are let go of first.
  bool sharedHeld = m_rowCount[t] > 0;
  if (sharedHeld) engineUnlock(t, 0, true);
  if (!engineTryLock(t, 0, false)) {
    // Back to sharing the slot with the others; they hold it shared too, so
    // this cannot fail on their account.
    if (sharedHeld) (void)engineTryLock(t, 0, true);
    return false;
  }
  m_tableLocks.emplace(t, owner);
  return true;
}

void SqlConnection::unlockTable(SqlLockOwner owner, std::string_view table) {
  auto g = guard();
  std::uint32_t t = tableKey(table);
  auto it = m_tableLocks.find(t);
  if (it == m_tableLocks.end() || it->second != owner) return;
  if (m_groupOpen) commitLocked();
  m_tableLocks.erase(it);
  engineUnlock(t, 0, false);
  if (m_rowCount[t] > 0) engineTryLock(t, 0, true);
}

void SqlConnection::beginWrite(SqlLockOwner owner) {
  auto g = guard();
  raisePendingError();
  if (m_groupOpen && m_group.owner == owner) return;
  if (m_groupOpen) commitLocked();
  touch();
  engineBegin();
  m_groupOpen = true;
  m_group.owner = owner;
  m_group.started = std::chrono::steady_clock::now();
  m_group.ends = 0;
  m_group.written.clearKeepingRoom();
  ++m_generation;
}

void SqlConnection::markWritten(SqlLockOwner owner, std::uint32_t table, std::int64_t key) {
  auto g = guard();
  if (!m_groupOpen || m_group.owner != owner) return;
  m_group.written.insert(RowKey{table, key}, false);
}

void SqlConnection::endWrite(SqlLockOwner owner) {
  auto g = guard();
  touch();
  if (!m_groupOpen || m_group.owner != owner) return;
  // The clock is read every few rows only: a row takes microseconds, the
  // age limit is a quarter of a second.
  if (m_group.written.size() >= kGroupRows ||
      ((++m_group.ends & 63) == 0 &&
       std::chrono::steady_clock::now() - m_group.started >= kGroupAge)) {
    commitLocked();
  }
}

void SqlConnection::commit() {
  auto g = guard();
  commitLocked();
  raisePendingError();
}

void SqlConnection::commitLocked() {
  if (!m_groupOpen) return;
  dropReserve();
  m_groupOpen = false;
  Group group = std::move(m_group);
  m_group = Group{};
  try {
    engineCommit();
  } catch (...) {
    // What the group wrote is gone and the error says so; its unlocked rows
    // are let go.
    m_group = std::move(group);
    m_groupOpen = true;
    abandonGroup();
    throw;
  }
  // The rows unlocked during the group are let go now, per table.
  for (auto& [t, keys] : m_release) keys.clear();
  std::size_t released = 0;
  group.written.forEach([&](const RowKey& k, bool unlocked) {
    if (unlocked && m_rows.contains(k)) {
      m_release[k.table].push_back(k.key);
      ++released;
    }
  });
  // A pass that holds no other row lets go of its whole map at once.
  const bool everyRow = released == m_rows.size();
  for (auto& [t, keys] : m_release) {
    if (keys.empty()) continue;
    int& count = m_rowCount[t];
    engineUnlockRows(t, keys, count == static_cast<int>(keys.size()));
    count -= static_cast<int>(keys.size());
    if (!everyRow) {
      for (std::int64_t key : keys) m_rows.erase(RowKey{t, key});
    }
    if (count == 0 && !m_tableLocks.contains(t)) engineUnlock(t, 0, true);
  }
  if (everyRow) m_rows.clearKeepingRoom();
  // The next group of a pass holds as many rows: its map need not grow again.
  group.written.clearKeepingRoom();
  if (!m_groupOpen) m_group.written = std::move(group.written);
}

void SqlConnection::engineUnlockMany(std::uint32_t table, const std::vector<std::int64_t>& slots) {
  for (std::int64_t s : slots) engineUnlock(table, s, false);
}

void SqlConnection::engineUnlockRows(std::uint32_t table, std::vector<std::int64_t>& slots,
                                     bool lastOfTable) {
  (void)lastOfTable;
  engineUnlockMany(table, slots);
}

void SqlConnection::release(SqlLockOwner owner) {
  auto g = guard();
  std::string error;
  if (m_groupOpen && m_group.owner == owner) {
    try {
      commitLocked();
    } catch (const std::exception& e) {
      error = e.what();
    }
  }
  if (m_reserve.owner == owner) dropReserve();
  std::vector<RowKey> mine;
  m_rows.forEach([&](const RowKey& k, SqlLockOwner o) {
    if (o == owner) mine.push_back(k);
  });
  for (const auto& k : mine) {
    try {
      releaseNow(k);
    } catch (const std::exception& e) {
      if (error.empty()) error = e.what();
    }
  }
  for (auto it = m_tableLocks.begin(); it != m_tableLocks.end();) {
    if (it->second == owner) {
      std::uint32_t t = it->first;
      it = m_tableLocks.erase(it);
      engineUnlock(t, 0, false);
      if (m_rowCount[t] > 0) engineTryLock(t, 0, true);
    } else {
      ++it;
    }
  }
  if (!error.empty()) rt::raise("Nie udało się zapisać zmian: " + error);
}

std::uint64_t SqlConnection::openGeneration() const {
  auto g = guard();
  return m_groupOpen ? m_generation : 0;
}

std::uint64_t SqlConnection::ownGeneration(SqlLockOwner owner) const {
  auto g = guard();
  return m_groupOpen && m_group.owner == owner ? m_generation : 0;
}

SqlLockOwner SqlConnection::groupOwner() const {
  auto g = guard();
  return m_groupOpen ? m_group.owner : nullptr;
}

}  // namespace tables
