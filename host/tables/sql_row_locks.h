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

// The rows a connection holds, by key: one flat array probed in line, so a
// pass that locks and releases a row at a time allocates nothing per row.
template <class V>
class SqlRowMap {
 public:
  std::size_t size() const { return m_table.size(); }
  V* find(const SqlRowKey& k) {
    Slot* s = m_table.find(home(k), same(k));
    return s ? &s->value : nullptr;
  }
  const V* find(const SqlRowKey& k) const { return const_cast<SqlRowMap*>(this)->find(k); }
  bool contains(const SqlRowKey& k) const { return find(k) != nullptr; }
  // Adds the row with `v`; a row already there keeps its value (false).
  bool insert(const SqlRowKey& k, const V& v) {
    Slot& s = m_table.slotFor(home(k), same(k), homeOf);
    if (!Traits::empty(s)) return false;
    s = Slot{k.key, k.table, v};
    m_table.added();
    m_keyBound = std::max(m_keyBound, k.key);
    return true;
  }
  V& operator[](const SqlRowKey& k) {
    Slot& s = m_table.slotFor(home(k), same(k), homeOf);
    if (Traits::empty(s)) {
      s = Slot{k.key, k.table, V{}};
      m_table.added();
      m_keyBound = std::max(m_keyBound, k.key);
    }
    return s.value;
  }
  bool erase(const SqlRowKey& k) {
    if (!m_table.erase(home(k), same(k), homeOf)) return false;
    if (m_table.size() == 0) m_keyBound = kNoKey;
    return true;
  }
  void clear() {
    m_table.clear();
    m_keyBound = kNoKey;
  }
  // Empties the map and keeps its array for the next round of as many rows.
  void clearKeepingRoom() {
    m_table.clearKeepingRoom();
    m_keyBound = kNoKey;
  }
  // No row of any table in the map has a key above this (exact until a row
  // is removed, then possibly higher), so a pass can tell at once that none
  // of the rows ahead of it is held.
  std::int64_t keyBound() const { return m_keyBound; }
  template <class F>
  void forEach(F f) const {
    m_table.forEach([&](const Slot& s) { f(SqlRowKey{s.table, s.key}, s.value); });
  }

 private:
  // The key's two parts first, so that a small value fills the room the
  // table's number leaves: a slot of the group's rows (V = bool) takes 16
  // bytes, not 24, and a pass's maps fit in fewer cache lines.
  struct Slot {
    std::int64_t key = 0;
    std::uint32_t table = 0;  // 0: an empty slot
    V value{};
  };
  struct Traits {
    static bool empty(const Slot& s) { return s.table == 0; }
    static Slot vacant() { return Slot{}; }
  };
  static constexpr unsigned kRunBits = 3;
  static std::size_t home(const SqlRowKey& k) {
    // Eight rows next to each other in a table share neighbouring slots (a
    // pass in key order meets one new cache line every few rows); those
    // groups of eight are spread over the array, which keeps runs of filled
    // slots short.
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
