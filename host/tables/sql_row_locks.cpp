// The row locks of an SQL connection: what it holds, asked of the engine
// only when it does not hold it yet.
#include <chrono>
#include <string>
#include <thread>

#include "host/runtime/error.h"
#include "host/tables/sql_connection.h"

namespace tables {

std::uint32_t SqlConnection::tableKey(std::string_view table) const {
  // A pass asks for the same table's key on every row.
  if (m_lastTableKey != 0 && table == m_lastTable) return m_lastTableKey;
  std::uint32_t key = m_lockSpace.empty() ? sqlTableKey(table)
                                          : sqlTableKey(m_lockSpace + "." + std::string(table));
  m_lastTable.assign(table);
  m_lastTableKey = key;
  std::string& name = m_tableNames[key];
  if (name.empty()) name.assign(table);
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

bool SqlConnection::tableLockedByOther(SqlLockOwner owner, std::uint32_t table) const {
  const auto* lock = m_tableLocks.get(table);
  return lock && lock->second != owner;
}

bool SqlConnection::tryLockRow(SqlLockOwner owner, std::uint32_t table, std::int64_t key,
                               SqlRowRead* read) {
  auto g = guard();
  return tryLockRowLocked(owner, table, key, read);
}

bool SqlConnection::tryLockRowLocked(SqlLockOwner owner, std::uint32_t table, std::int64_t key,
                                     SqlRowRead* read) {
  raisePendingError();
  if (read) {
    read->done = false;
    read->heldSince = SqlRowRead::kNoMark;
  }
  RowKey k{table, key};
  // The next of the rows locked ahead of this owner's pass: while they are
  // reserved no other owner holds any of them or the whole table, so none
  // of the checks below can refuse it.
  if (m_reserve.active && key == m_reserve.lo && owner == m_reserve.owner &&
      table == m_reserve.table) {
    return takeReserved(k, owner, read);
  }
  if (const SqlLockOwner* held = m_rows.find(k)) {
    if (*held != owner) return false;
    // Locked again before the commit of the group it was unlocked in: the
    // commit must not let go of it now.
    if (inGroupOf(owner)) {
      if (bool* release = m_group.written.find(k)) *release = false;
    }
    return true;
  }
  if (tableLockedByOther(owner, k.table)) return false;
  // The whole table held by this owner covers each of its rows: no engine
  // lock per row, so a pass under the table lock holds one lock however
  // many rows it writes (a server's lock table has room for only so many).
  if (const auto* whole = m_tableLocks.get(k.table); whole && whole->second == owner) return true;
  // Any other row of the reserved run ends the reserve (the owner has left
  // key order, or another owner wants a row of it).
  if (m_reserve.active && m_reserve.table == k.table && key >= m_reserve.lo &&
      key <= m_reserve.hi) {
    dropReserve();
  }
  int& count = m_rowCount[k.table];
  // Row holders share the table's slot, so a whole-table lock elsewhere
  // excludes them; taken once per table for this connection.
  if (count == 0 && !m_tableLocks.contains(k.table) && !engineTryLock(k.table, 0, true)) {
    return false;
  }
  if (!(read ? engineTryLockThenRead(k.table, key, *read) : engineTryLock(k.table, key, false))) {
    if (count == 0 && !m_tableLocks.contains(k.table)) {
      engineUnlock(k.table, 0, true);
    }
    return false;
  }
  ++count;
  m_rows.insert(k, owner);
  if (read && !read->failure.empty()) {
    // Locked, but the row could not be read: the lock is let go of again
    // (after the group, when the failure spoilt its transaction).
    std::string why = std::move(read->failure);
    read->failure.clear();
    if (m_groupOpen && engineGroupBroken()) abandonGroup();
    try {
      releaseNow(k);
    } catch (...) {
      // The failure below is what the caller must see.
    }
    rt::raise(why);
  }
  // A group owner going through the rows in key order gets the next ones
  // locked in one call.
  if (inGroupOf(owner) && !m_reserve.active && m_group.written.contains(RowKey{k.table, key - 1}) &&
      (static_cast<std::uint64_t>(key) & 0xFFFFFFFFu) + kReserveRows < 0xFFFFFFFFu &&
      !holdsAnyRow(k.table, key + 1, kReserveRows) &&
      engineTryLockRun(k.table, key + 1, kReserveRows)) {
    m_reserve = detail::SqlRowReserve{true, owner, k.table, key + 1, key + kReserveRows, ++m_marks};
  }
  return true;
}

bool SqlConnection::takeReserved(const RowKey& k, SqlLockOwner owner, SqlRowRead* read) {
  if (++m_reserve.lo > m_reserve.hi) m_reserve.active = false;
  int& count = m_rowCount[k.table];
  if (count == 0 && !m_tableLocks.contains(k.table) && !engineTryLock(k.table, 0, true)) {
    engineUnlock(k.table, k.key, false);
    return false;
  }
  ++count;
  m_rows.insert(k, owner);
  if (read) read->heldSince = m_reserve.takenAt;
  return true;
}

bool SqlConnection::holdsAnyRow(std::uint32_t table, std::int64_t first, std::int64_t count) const {
  // The engine's run lock would take in, and its release let go of, a row
  // another work area of this connection holds in the run.
  // A pass in key order holds rows behind it only: no row lookups then.
  if (m_rows.size() == 0 || first > m_rows.keyBound()) return false;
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

bool SqlConnection::forceLockRow(SqlLockOwner owner, std::uint32_t table, std::int64_t key,
                                 SqlRowRead* read) {
  auto g = guard();
  if (tryLockRowLocked(owner, table, key, read)) return true;
  // Never wait while holding a group: its rows would stay locked and the
  // holder of this row might be waiting for them.
  commitLocked();
  auto until = std::chrono::steady_clock::now() + m_lockWait;
  while (std::chrono::steady_clock::now() < until) {
    g.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    g.lock();
    if (tryLockRowLocked(owner, table, key, read)) return true;
  }
  return false;
}

bool SqlConnection::holdsRow(SqlLockOwner owner, std::uint32_t table, std::int64_t key) const {
  auto g = guard();
  const SqlLockOwner* held = m_rows.find(RowKey{table, key});
  if (held) return *held == owner;
  const auto* whole = m_tableLocks.get(table);
  return whole && whole->second == owner;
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
  if (inGroupOf(owner)) {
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
  if (m_held) {
    // Rows written under it are locked by nothing else: the table stays
    // locked until the transaction of its own ends.
    it->second = heldOwner();
    return;
  }
  if (m_groupOpen) commitLocked();
  m_tableLocks.erase(it);
  engineUnlock(t, 0, false);
  if (m_rowCount[t] > 0) engineTryLock(t, 0, true);
}

void SqlConnection::engineUnlockMany(std::uint32_t table, const std::vector<std::int64_t>& slots) {
  for (std::int64_t s : slots) engineUnlock(table, s, false);
}

void SqlConnection::engineUnlockRows(std::uint32_t table, std::vector<std::int64_t>& slots,
                                     bool lastOfTable) {
  (void)lastOfTable;
  engineUnlockMany(table, slots);
}

}  // namespace tables
