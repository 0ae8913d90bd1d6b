// Open addressing with linear probing: the lookup behind the tables that sit
// on hot paths (section and key names of a settings file, the row locks of an
// SQL connection). Slots are plain values kept in one array, so a lookup is a
// short walk over neighbouring memory and adding or removing an entry
// allocates nothing once the array is big enough.
//
// ProbeSpan works on a power-of-two run of slots the caller owns (a vector,
// or a run inside a larger arena); ProbeTable owns its array and grows it,
// keeping it at most half full. `Traits` says what an empty slot is:
//   static bool empty(const Slot&);   static Slot vacant();
// Callers hash; a slot's home is any number, taken modulo the run's size.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace rt {

template <class Slot, class Traits>
class ProbeSpan {
 public:
  ProbeSpan(Slot* base, std::size_t capacity) : m_base(base), m_mask(capacity - 1) {}

  std::size_t next(std::size_t i) const { return (i + 1) & m_mask; }
  Slot& operator[](std::size_t i) const { return m_base[i]; }

  // The first slot from `home` on that `matches` or is empty. The run must
  // hold at least one empty slot.
  template <class Matches>
  std::size_t locate(std::size_t home, Matches&& matches) const {
    std::size_t i = home & m_mask;
    while (!Traits::empty(m_base[i]) && !matches(m_base[i])) i = next(i);
    return i;
  }
  // The slot that `matches`, or nullptr.
  template <class Matches>
  Slot* find(std::size_t home, Matches&& matches) const {
    Slot& s = m_base[locate(home, matches)];
    return Traits::empty(s) ? nullptr : &s;
  }
  // Puts `slot` into the first empty slot from `home` (the caller knows it
  // is not there yet and that there is room).
  void place(std::size_t home, const Slot& slot) const {
    m_base[locate(home, [](const Slot&) { return false; })] = slot;
  }
  // Empties slot `i`. Later slots of the same run move back into the gap, so
  // that every entry stays reachable from its home without markers for
  // removed ones; `homeOf(slot)` gives an entry's home.
  template <class HomeOf>
  void eraseAt(std::size_t i, HomeOf&& homeOf) const {
    for (std::size_t j = next(i); !Traits::empty(m_base[j]); j = next(j)) {
      const std::size_t h = homeOf(m_base[j]) & m_mask;
      const bool stays = i <= j ? (i < h && h <= j) : (i < h || h <= j);
      if (!stays) {
        m_base[i] = m_base[j];
        i = j;
      }
    }
    m_base[i] = Traits::vacant();
  }

 private:
  Slot* m_base;
  std::size_t m_mask;
};

template <class Slot, class Traits>
class ProbeTable {
 public:
  using Span = ProbeSpan<Slot, Traits>;

  ProbeTable() = default;
  ProbeTable(ProbeTable&& o) noexcept
      : m_slots(std::exchange(o.m_slots, {})), m_size(std::exchange(o.m_size, 0)) {}
  ProbeTable& operator=(ProbeTable&& o) noexcept {
    m_slots = std::exchange(o.m_slots, {});
    m_size = std::exchange(o.m_size, 0);
    return *this;
  }

  std::size_t size() const { return m_size; }
  std::size_t capacity() const { return m_slots.size(); }
  Span span() { return Span(m_slots.data(), m_slots.size()); }

  template <class Matches>
  Slot* find(std::size_t home, Matches&& matches) {
    return m_slots.empty() ? nullptr : span().find(home, matches);
  }
  template <class Matches>
  const Slot* find(std::size_t home, Matches&& matches) const {
    return const_cast<ProbeTable*>(this)->find(home, matches);
  }
  // The slot that `matches`, or the empty one where it would go, made room
  // for first (growing rehashes by `homeOf`). Filling an empty slot is the
  // caller's, followed by added().
  template <class Matches, class HomeOf>
  Slot& slotFor(std::size_t home, Matches&& matches, HomeOf&& homeOf) {
    if ((m_size + 1) * 2 > m_slots.size())
      grow(m_slots.empty() ? kFirst : m_slots.size() * 2, homeOf);
    return m_slots[span().locate(home, matches)];
  }
  void added() { ++m_size; }
  // Adds an entry the caller knows is not there yet.
  template <class HomeOf>
  void insertNew(std::size_t home, const Slot& slot, HomeOf&& homeOf) {
    if ((m_size + 1) * 2 > m_slots.size())
      grow(m_slots.empty() ? kFirst : m_slots.size() * 2, homeOf);
    span().place(home, slot);
    ++m_size;
  }
  // Removes the entry that `matches`; false when there is none.
  template <class Matches, class HomeOf>
  bool erase(std::size_t home, Matches&& matches, HomeOf&& homeOf) {
    if (m_slots.empty()) return false;
    Span s = span();
    const std::size_t i = s.locate(home, matches);
    if (Traits::empty(s[i])) return false;
    s.eraseAt(i, homeOf);
    --m_size;
    return true;
  }
  // Room for `n` entries without growing.
  template <class HomeOf>
  void reserve(std::size_t n, HomeOf&& homeOf) {
    std::size_t cap = kFirst;
    while (cap < n * 2) cap <<= 1;
    if (cap > m_slots.size()) grow(cap, homeOf);
  }
  void clear() {
    m_slots.clear();
    m_size = 0;
  }
  // Empties the table and keeps its array for as many entries again.
  void clearKeepingRoom() {
    if (m_size == 0) return;  // every slot is empty already
    std::fill(m_slots.begin(), m_slots.end(), Traits::vacant());
    m_size = 0;
  }
  template <class F>
  void forEach(F&& f) const {
    for (const Slot& s : m_slots) {
      if (!Traits::empty(s)) f(s);
    }
  }

 private:
  static constexpr std::size_t kFirst = 16;
  template <class HomeOf>
  void grow(std::size_t cap, HomeOf&& homeOf) {
    std::vector<Slot> old = std::move(m_slots);
    m_slots.assign(cap, Traits::vacant());
    Span s = span();
    for (const Slot& e : old) {
      if (!Traits::empty(e)) s.place(homeOf(e), e);
    }
  }

  std::vector<Slot> m_slots;  // a power of two in size, at most half full
  std::size_t m_size = 0;
};

}  // namespace rt
