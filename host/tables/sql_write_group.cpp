// The write groups of an SQL connection: one transaction for many rows of
// one work area, and the row locks it holds until the commit.
#include <exception>
#include <string>

#include "host/runtime/error.h"
#include "host/tables/sql_connection.h"

namespace tables {

void SqlConnection::abandonGroup() {
  m_groupOpen = false;
  ++m_turns;  // rows read before hold what the rollback undid
  // Writes still waiting for their answers go with the group, whatever the
  // answers say.
  try {
    (void)engineSettle();
  } catch (...) {
    // A lost session has dropped the group by itself.
  }
  Group group = std::move(m_group);
  m_group = Group{};
  try {
    engineRollback();
  } catch (...) {
  }
  // After the rollback: a spoilt transaction takes no statement, not even
  // the one that lets go of locks.
  dropReserve();
  group.written.forEach([&](const RowKey& k, bool unlocked) {
    if (unlocked) releaseNow(k);
  });
}

void SqlConnection::beginWrite(SqlLockOwner owner) {
  auto g = guard();
  raisePendingError();
  if (inGroupOf(owner)) return;
  if (m_held) fail("Transakcja została przerwana; zmiany nie zostały zapisane");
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
  if (!inGroupOf(owner)) return;
  m_group.written.insert(RowKey{table, key}, false);
}

void SqlConnection::endWrite(SqlLockOwner owner) {
  auto g = guard();
  touch();
  if (!m_groupOpen || m_group.owner != owner) return;
  // The clock is read every few rows only: a row takes microseconds, the
  // age limit is a quarter of a second.
  const std::size_t rows = m_kind == SqlKind::Postgres ? kServerGroupRows : kGroupRows;
  if (m_group.written.size() >= rows ||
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

void SqlConnection::settle() {
  auto g = guard();
  raisePendingError();
  settleQueued();
}

void SqlConnection::beginTransaction() {
  auto g = guard();
  raisePendingError();
  if (m_held) fail("Transakcja jest już otwarta");
  commitLocked();
  touch();
  engineBegin();
  m_groupOpen = true;
  m_held = true;
  m_group.owner = nullptr;
  m_group.started = std::chrono::steady_clock::now();
  m_group.ends = 0;
  m_group.written.clearKeepingRoom();
  ++m_generation;
}

void SqlConnection::endTransaction(bool commit) {
  auto g = guard();
  if (!m_held) return;
  m_held = false;
  // Whole-table locks given up inside the transaction go once it has ended,
  // whichever way it ends.
  struct ReleaseTables {
    SqlConnection& c;
    ~ReleaseTables() {
      for (auto it = c.m_tableLocks.begin(); it != c.m_tableLocks.end();) {
        if (it->second != c.heldOwner()) {
          ++it;
          continue;
        }
        std::uint32_t t = it->first;
        it = c.m_tableLocks.erase(it);
        try {
          c.engineUnlock(t, 0, false);
          if (c.m_rowCount[t] > 0) c.engineTryLock(t, 0, true);
        } catch (...) {
          // A lost session has let go of its locks already.
        }
      }
    }
  } releaseTables{*this};
  if (!commit) {
    if (m_groupOpen) abandonGroup();
    return;
  }
  if (!m_groupOpen) fail("Transakcja została przerwana; zmiany nie zostały zapisane");
  commitLocked();
  raisePendingError();
}

bool SqlConnection::inTransaction() const {
  auto g = guard();
  return m_held;
}

void SqlConnection::commitLocked() {
  // A transaction of its own ends only through endTransaction.
  if (m_held || !m_groupOpen) return;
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

void SqlConnection::release(SqlLockOwner owner) {
  auto g = guard();
  std::string error;
  if (inGroupOf(owner)) {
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
    // A row written inside a transaction of its own stays locked to its end.
    if (m_held && m_groupOpen) {
      if (bool* release = m_group.written.find(k)) {
        *release = true;
        continue;
      }
    }
    try {
      releaseNow(k);
    } catch (const std::exception& e) {
      if (error.empty()) error = e.what();
    }
  }
  for (auto it = m_tableLocks.begin(); it != m_tableLocks.end();) {
    if (it->second == owner && m_held) {
      it->second = heldOwner();  // let go of when the transaction ends
      ++it;
    } else if (it->second == owner) {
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

}  // namespace tables
