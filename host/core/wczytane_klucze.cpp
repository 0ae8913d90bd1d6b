#include "host/core/wczytane_klucze.h"

namespace core {

std::string WczytaneKlucze::nazwa(std::string_view section, std::string_view key) {
  std::string n(section);
  n += '\n';
  n += key;
  return n;
}

void WczytaneKlucze::wczytany(const IniFile& ini, std::string_view section, std::string_view key,
                              std::string stored, bool read) {
  const Stan stan = !ini.hasKey(section, key) ? Stan::Brak : read ? Stan::ZPliku : Stan::Pominiety;
  m_wczytane[nazwa(section, key)] = {stan, std::move(stored)};
  m_doZatwierdzenia.erase(nazwa(section, key));
}

bool WczytaneKlucze::zapisz(IniFile& ini, std::string_view section, std::string_view key,
                            const std::string& stored) {
  const std::string n = nazwa(section, key);
  const auto it = m_wczytane.find(n);
  const bool unchanged =
      it != m_wczytane.end() && it->second.stan != Stan::Pominiety && it->second.wartosc == stored;
  if (unchanged && it->second.stan == Stan::ZPliku) {
    m_doZatwierdzenia.erase(n);
    return false;
  }
  if (unchanged) {
    ini.updateIfAbsent(section, key, stored);
  } else {
    ini.update(section, key, stored);
  }
  m_doZatwierdzenia[n] = stored;
  return true;
}

void WczytaneKlucze::zapisane() {
  for (auto& [n, stored] : m_doZatwierdzenia) m_wczytane[n] = {Stan::ZPliku, std::move(stored)};
  m_doZatwierdzenia.clear();
}

}  // namespace core
