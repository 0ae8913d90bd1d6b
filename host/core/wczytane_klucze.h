// Several workstations save the same settings file, so a component's save
// writes only the keys this process changed: a key whose value is still the
// one this process loaded is left as the file has it now (another workstation
// may have changed it since), and a key the file lacked goes in only while it
// is still absent. The rule stands here once; each component keeps what its
// load found in its own storage and asks zapisanie() what to do with a key.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "host/core/ini_file.h"

namespace core {

// What a load found for one key.
enum class Wczytanie : std::uint8_t {
  NieCzytany,  // the load did not visit the key
  Brak,        // the file lacked it
  WPliku,      // the file had it: its value was read, or its read rule passed it over
};

// What a save does with one key.
enum class Zapisanie : std::uint8_t {
  Pomin,    // leave it as the file has it now
  GdyBrak,  // updateIfAbsent: put it in only while the file still lacks it
  Zapisz,   // update (or remove, where the component removes an empty value)
};

// What the load found for `key`; `found` is the text `ini.get` gave, when
// the caller has it (a non-empty one spares the look-up).
inline Wczytanie wczytanie(const IniFile& ini, std::string_view section, std::string_view key,
                           std::string_view found = {}) {
  return !found.empty() || ini.hasKey(section, key) ? Wczytanie::WPliku : Wczytanie::Brak;
}

// The decision for a key the load found as `stan`; `asLoaded()` tells
// whether its value is still the one loaded, compared in the form the
// component keeps both in (asked only when it matters). A key its read rule
// passed over (empty, say) counts as found: the next load passes it over
// again, and writing it would put this value over whatever another
// workstation stored there since. Once a save has written the file, each key
// it put counts as found in the file with the value put.
template <class AsLoaded>
Zapisanie zapisanie(Wczytanie stan, AsLoaded&& asLoaded) {
  if (stan == Wczytanie::NieCzytany || !asLoaded()) return Zapisanie::Zapisz;
  return stan == Wczytanie::Brak ? Zapisanie::GdyBrak : Zapisanie::Pomin;
}

// The keys of a component with a few of them, by section and key, with the
// value in the form the component writes it, made from the member: "TAK"
// read as "no" and written back as "nie" counts as unchanged.
class WczytaneKlucze {
 public:
  // What the load found for the key; `stored` is the member's value, as a
  // save would write it, right after reading.
  void wczytany(const IniFile& ini, std::string_view section, std::string_view key,
                std::string stored);
  // Puts the key into `ini` as zapisanie() decides. True when it put it.
  bool zapisz(IniFile& ini, std::string_view section, std::string_view key,
              const std::string& stored);
  // The keys zapisz put count as loaded with those values: called once the
  // settings file was saved.
  void zapisane();

 private:
  struct Wczytany {
    Wczytanie stan;
    std::string wartosc;
  };
  static std::string nazwa(std::string_view section, std::string_view key);
  std::map<std::string, Wczytany> m_wczytane;
  std::map<std::string, std::string> m_doZatwierdzenia;
};

}  // namespace core
