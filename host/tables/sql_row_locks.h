// The row-lock bookkeeping of an SQL connection (sql_connection.h): which
// rows and tables its work areas hold, and the rows locked ahead of a pass.
// The engines hold the locks themselves; this is what the connection knows
// of them, so that a lock it already holds costs no call to the engine.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "host/runtime/probe_table.h"

namespace tables {

// Who holds row locks and write groups: one per work area.
using SqlLockOwner = const void*;

namespace detail {

// A row of a table as the lock bookkeeping knows it; table 0 is no table.
struct SqlRowKey {
  std::uint32_t table = 0;
  std::int64_t key = 0;
  bool operator==(const SqlRowKey& o) const { return table == o.table && key == o.key; }
};

// The rows a connection holds, by key. A pass locks the rows of one table
// in key order, so rows of one table that come one after another go into a
// run: an array indexed by key, where a lookup is one subtraction and
// neighbouring rows share cache lines. Any other row goes to a flat array
// probed in line. Neither allocates per row once it has grown; a pass of
// thousands of rows keeps its run in a few hundred KiB read in order, where
// probed slots spread over megabytes would miss the cache on every row.
template <class V>
class SqlRowMap {
 public:
  SqlRowMap() = default;
  SqlRowMap(SqlRowMap&& o) noexcept { *this = std::move(o); }
  SqlRowMap& operator=(SqlRowMap&& o) noexcept {
    m_table = std::move(o.m_table);
    m_run = std::exchange(o.m_run, {});
    m_runTable = std::exchange(o.m_runTable, 0);
    m_runFirst = std::exchange(o.m_runFirst, 0);
    m_runSize = std::exchange(o.m_runSize, 0);
    m_keyBound = std::exchange(o.m_keyBound, kNoKey);
    return *this;
  }
  std::size_t size() const { return m_table.size() + m_runSize; }
  V* find(const SqlRowKey& k) {
    if (RunEntry* e = inRun(k)) return e->held ? &e->value : nullptr;
    if (m_table.size() == 0) return nullptr;
    Slot* s = m_table.find(home(k), same(k));
    return s ? &s->value : nullptr;
  }
  const V* find(const SqlRowKey& k) const { return const_cast<SqlRowMap*>(this)->find(k); }
  bool contains(const SqlRowKey& k) const { return find(k) != nullptr; }
  // Adds the row with `v`; a row already there keeps its value (false).
  bool insert(const SqlRowKey& k, const V& v) {
    if (find(k)) return false;
    add(k, v);
    return true;
  }
  V& operator[](const SqlRowKey& k) {
    if (V* v = find(k)) return *v;
    return add(k, V{});
  }
  bool erase(const SqlRowKey& k) {
    if (RunEntry* e = inRun(k)) {
      if (!e->held) return false;
      e->held = false;
      if (--m_runSize == 0) {
        clearRun();
      } else {
        while (!m_run.back().held) m_run.pop_back();
      }
    } else if (m_table.size() == 0 || !m_table.erase(home(k), same(k), homeOf)) {
      return false;
    }
    if (size() == 0) m_keyBound = kNoKey;
    return true;
  }
  void clear() {
    m_table.clear();
    m_run = {};
    clearRun();
    m_keyBound = kNoKey;
  }
  // Empties the map and keeps its arrays for the next round of as many rows.
  void clearKeepingRoom() {
    m_table.clearKeepingRoom();
    clearRun();
    m_keyBound = kNoKey;
  }
  // No row of any table in the map has a key above this (exact until a row
  // is removed, then possibly higher), so a pass can tell at once that none
  // of the rows ahead of it is held.
  std::int64_t keyBound() const { return m_keyBound; }
  // The rows of the run in key order, then the others.
  template <class F>
  void forEach(F f) const {
    for (std::size_t i = 0; i < m_run.size(); ++i) {
      if (m_run[i].held)
        f(SqlRowKey{m_runTable, m_runFirst + static_cast<std::int64_t>(i)}, m_run[i].value);
    }
    if (m_table.size() == 0) return;
    m_table.forEach([&](const Slot& s) { f(SqlRowKey{s.table, s.key}, s.value); });
  }

 private:
  // The key's two parts first, so that a small value fills the room the
  // table's number leaves: a slot of the group's rows (V = bool) takes 16
  // bytes, not 24.
  struct Slot {
    std::int64_t key = 0;
    std::uint32_t table = 0;  // 0: an empty slot
    V value{};
  };
  struct Traits {
    static bool empty(const Slot& s) { return s.table == 0; }
    static Slot vacant() { return Slot{}; }
  };
  struct RunEntry {
    V value{};
    bool held = false;
  };
  // A row may open a gap of at most this many keys after the run's last
  // (rows others removed, rows of other years), as long as the run stays
  // mostly filled.
  static constexpr std::uint64_t kRunGap = 64;

  RunEntry* inRun(const SqlRowKey& k) {
    if (k.table != m_runTable) return nullptr;
    const std::uint64_t i =
        static_cast<std::uint64_t>(k.key) - static_cast<std::uint64_t>(m_runFirst);
    return i < m_run.size() ? &m_run[static_cast<std::size_t>(i)] : nullptr;
  }
  void clearRun() {
    m_run.clear();
    m_runTable = 0;
    m_runSize = 0;
  }
  // Adds a row the map does not hold.
  V& add(const SqlRowKey& k, const V& v) {
    m_keyBound = std::max(m_keyBound, k.key);
    if (RunEntry* e = inRun(k)) {
      // A gap of the run.
      *e = RunEntry{v, true};
      ++m_runSize;
      return e->value;
    }
    if (m_runTable == 0) {
      m_runTable = k.table;
      m_runFirst = k.key;
    } else if (k.table == m_runTable && k.key > m_runFirst) {
      const std::uint64_t i =
          static_cast<std::uint64_t>(k.key) - static_cast<std::uint64_t>(m_runFirst);
      const std::uint64_t gap = i - m_run.size();
      if (!(gap <= kRunGap && i < 2 * (m_runSize + kRunGap))) return addProbed(k, v);
      // Rows of the keys the run now covers move into it from the probed
      // slots, so that each row has one place.
      const std::size_t from = m_run.size();
      m_run.resize(static_cast<std::size_t>(i));
      if (m_table.size() != 0) {
        for (std::size_t j = from; j < m_run.size(); ++j) {
          const SqlRowKey moved{m_runTable, m_runFirst + static_cast<std::int64_t>(j)};
          if (Slot* s = m_table.find(home(moved), same(moved))) {
            m_run[j] = RunEntry{s->value, true};
            ++m_runSize;
            m_table.erase(home(moved), same(moved), homeOf);
          }
        }
      }
    } else {
      return addProbed(k, v);
    }
    m_run.push_back(RunEntry{v, true});
    ++m_runSize;
    return m_run.back().value;
  }
  V& addProbed(const SqlRowKey& k, const V& v) {
    Slot& s = m_table.slotFor(home(k), same(k), homeOf);
    s = Slot{k.key, k.table, v};
    m_table.added();
    return s.value;
  }
  static constexpr unsigned kRunBits = 3;
  static std::size_t home(const SqlRowKey& k) {
    // Eight rows next to each other in a table share neighbouring slots;
    // those groups of eight are spread over the array, which keeps runs of
    // filled slots short.
    auto key = static_cast<std::uint64_t>(k.key);
    std::uint64_t h = (key >> kRunBits) * 0x9E3779B97F4A7C15ull ^
                      static_cast<std::uint64_t>(k.table) * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 29;
    return static_cast<std::size_t>((h << kRunBits) | (key & ((1u << kRunBits) - 1)));
  }
  static std::size_t homeOf(const Slot& s) { return home(SqlRowKey{s.table, s.key}); }
  static auto same(const SqlRowKey& k) {
    return [&k](const Slot& s) { return s.key == k.key && s.table == k.table; };
  }

  static constexpr std::int64_t kNoKey = std::numeric_limits<std::int64_t>::min();
  rt::ProbeTable<Slot, Traits> m_table;
  // The run: rows of table m_runTable (0: none) with the keys m_runFirst,
  // m_runFirst + 1 ...; it ends with a held row.
  std::vector<RunEntry> m_run;
  std::uint32_t m_runTable = 0;
  std::int64_t m_runFirst = 0;
  std::size_t m_runSize = 0;  // rows held in it
  std::int64_t m_keyBound = kNoKey;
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

// Rows ahead of a group owner's pass, locked in one call and handed to it
// one by one: [lo, hi] of one table, held by the connection for nobody yet.
struct SqlRowReserve {
  bool active = false;
  SqlLockOwner owner = nullptr;
  std::uint32_t table = 0;
  std::int64_t lo = 0, hi = 0;
  std::uint64_t takenAt = 0;  // the connection's mark when they were locked
};

}  // namespace detail

// The key under which rows of `table` are locked (letter case ignored).
std::uint32_t sqlTableKey(std::string_view table);

}  // namespace tables
