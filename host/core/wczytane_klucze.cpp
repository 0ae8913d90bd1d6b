/*
 * Remembers by section and key what a load found, and decides from it what a save puts into the
 * ini. zapisz only parks the values it put; zapisane, called after the file is written, makes them
 * the new loaded state.
 */
#include "host/core/wczytane_klucze.h"

#include <utility>

namespace core {

std::string WczytaneKlucze::nazwa(std::string_view section, std::string_view key) {
  std::string n(section);
  n += '\n';
  n += key;
  return n;
}

void WczytaneKlucze::wczytany(const IniFile& ini, std::string_view section, std::string_view key,
                              std::string stored) {
  // The line break keeps "ab" + "c" apart from "a" + "bc".
  const std::string n = nazwa(section, key);
  m_wczytane[n] = {wczytanie(ini, section, key), std::move(stored)};
  m_doZatwierdzenia.erase(n);
}

bool WczytaneKlucze::zapisz(IniFile& ini, std::string_view section, std::string_view key,
                            const std::string& stored) {
  const std::string n = nazwa(section, key);
  const auto it = m_wczytane.find(n);
  const Zapisanie jak =
      it == m_wczytane.end()
          ? Zapisanie::Zapisz
          : zapisanie(it->second.stan, [&] { return it->second.wartosc == stored; });
  switch (jak) {
    case Zapisanie::Pomin:
      m_doZatwierdzenia.erase(n);
      return false;
    case Zapisanie::GdyBrak:
      ini.updateIfAbsent(section, key, stored);
      break;
    case Zapisanie::Zapisz:
      ini.update(section, key, stored);
      break;
  }
  // Parked, not yet counted as loaded: if writing the file fails, the next zapisz still sees the
  // key as changed.
  m_doZatwierdzenia[n] = stored;
  return true;
}

void WczytaneKlucze::zapisane() {
  for (auto& [n, stored] : m_doZatwierdzenia)
    m_wczytane[n] = {Wczytanie::WPliku, std::move(stored)};
  m_doZatwierdzenia.clear();
}

}  // namespace core
