// The connection itself: opening, running statements and the timer that
// commits idle write groups.
#include "host/tables/sql_connection.h"

#include "host/runtime/error.h"

namespace tables {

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
    std::lock_guard<std::mutex> sleep(m_timerMutex);
    m_stop = true;
  }
  m_wake.notify_all();
  m_timer.join();
}

void SqlConnection::timerLoop() {
  // The timer sleeps on a mutex of its own and never waits for the
  // connection's: the owner holds that one through each statement (a
  // network round trip on a server), and a timer queued on it would be woken
  // at every release only to lose the race again. A connection it cannot
  // take at once is at work, so its group is not idle; the owner commits an
  // old group itself (endWrite), and the next round looks again.
  std::unique_lock<std::mutex> sleep(m_timerMutex);
  // A group is idle when no call has come for one whole round of the timer.
  std::uint64_t seen = m_calls.load(std::memory_order_relaxed);
  while (!m_stop) {
    m_wake.wait_for(sleep, m_groupIdle);
    if (m_stop) break;
    const std::uint64_t calls = m_calls.load(std::memory_order_relaxed);
    const std::uint64_t previous = seen;
    seen = calls;
    if (!m_mutex.try_lock()) continue;
    m_holder.store(std::this_thread::get_id(), std::memory_order_relaxed);
    // Idle only when no call came in between the look at the counter and
    // the lock either.
    const bool idle = calls == previous && m_calls.load(std::memory_order_relaxed) == calls;
    if (m_groupOpen && (idle || std::chrono::steady_clock::now() - m_group.started >= kGroupAge)) {
      try {
        commitLocked();
      } catch (const std::exception& e) {
        // Nobody is calling right now; the next call reports it.
        m_pendingError = e.what();
      }
    }
    m_holder.store(std::thread::id(), std::memory_order_relaxed);
    m_mutex.unlock();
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
  // Only calls under the guard count up, so a plain store does; the timer
  // reads it without the guard.
  m_calls.store(m_calls.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

void SqlConnection::raisePendingError() {
  if (m_pendingError.empty()) return;
  std::string e = std::move(m_pendingError);
  m_pendingError.clear();
  rt::raise("Nie udało się zapisać zmian: " + e);
}

std::string SqlConnection::placeholders(std::string_view sql) const {
  return sqlPlaceholders(sql, placeholderMark());
}

void SqlConnection::beginCall(SqlLockOwner owner) {
  raisePendingError();
  touch();
  noteCaller(owner);
}

template <class Run>
auto SqlConnection::runFor(SqlLockOwner owner, Run&& statement) {
  if (m_groupOpen && (owner == nullptr || owner != m_group.owner)) commitLocked();
  try {
    return statement();
  } catch (...) {
    ++m_turns;
    if (m_groupOpen && engineGroupBroken()) abandonGroup();
    throw;
  }
}

SqlResult SqlConnection::query(const std::string& sql, const std::vector<rt::Value>& params,
                               SqlLockOwner owner) {
  auto g = guard();
  beginCall(owner);
  return runFor(owner, [&] { return run(sql, params); });
}

SqlResult SqlConnection::queryBlock(const std::string& sql, const std::vector<rt::Value>& params,
                                    SqlLockOwner owner, SqlBlock& block) {
  auto g = guard();
  beginCall(owner);
  return runFor(owner, [&] { return runBlock(sql, params, block); });
}

void SqlConnection::write(const std::string& sql, const std::vector<rt::Value>& params,
                          SqlLockOwner owner, std::uint32_t table, std::size_t recno) {
  auto g = guard();
  beginCall(owner);
  if (inGroupOf(owner) && engineQueue(sql, params, QueuedWrite{table, recno})) return;
  // No result is made for a write.
  runFor(owner, [&] { runWrite(sql, params); });
}

void SqlConnection::settleQueued() {
  std::optional<QueueFailure> f = engineSettle();
  if (!f) return;
  // The server has thrown away the group's transaction with the write.
  if (m_groupOpen) abandonGroup();
  const auto* name = m_tableNames.get(f->write.table);
  fail("Błąd polecenia SQL przy zapisie rekordu nr " + std::to_string(f->write.recno) +
       (name ? " tabeli " + name->second : std::string()) + ": " + f->reason);
}

SqlResult SqlConnection::runBlock(const std::string& sql, const std::vector<rt::Value>& params,
                                  SqlBlock& block) {
  SqlResult r = run(sql, params);
  block.reset(r.columns.size());
  block.append(std::move(r.rows));
  return r;
}

bool SqlConnection::tableExists(std::string_view table) {
  auto g = guard();
  raisePendingError();
  return engineTableExists(table);
}

std::unique_ptr<SqlConnection::Loader> SqlConnection::load(
    const std::string& table, const std::vector<std::string>& columns) {
  auto g = guard();
  beginCall(nullptr);
  if (m_groupOpen) commitLocked();
  return engineLoad(table, columns);
}

}  // namespace tables
