/*
 * Resolves field names to indexes without regard to letter case, by a linear search behind a small
 * cache of names already found.
 */
#include "host/tables/table.h"

#include "host/runtime/error.h"
#include "host/runtime/names.h"

namespace tables {

Table::~Table() = default;

int Table::fieldIndex(std::string_view field) const {
  const auto& fs = fields();
  for (std::size_t i = 0; i < fs.size(); ++i) {
    if (rt::sameName(fs[i].name, field)) return static_cast<int>(i);
  }
  return -1;
}

int Table::requireField(std::string_view field) const {
  // Hits need the exact spelling, so "nazwa" and "NAZWA" take separate slots; a fifth spelling
  // replaces the first.
  for (const NameHit& h : m_nameHits) {
    if (h.index >= 0 && h.name == field) return h.index;
  }
  int i = fieldIndex(field);
  if (i < 0) rt::raise("Tabela " + name() + " nie ma pola " + std::string(field));
  NameHit& slot = m_nameHits[m_nextNameHit];
  m_nextNameHit = (m_nextNameHit + 1) % kNameHits;
  slot.name.assign(field);
  slot.index = i;
  return i;
}

}  // namespace tables
