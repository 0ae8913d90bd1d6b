// What a component's load gave each of its keys of a settings file, so that
// its save writes only what this process changed. Other workstations save
// the same file: a key whose value is still the one this process loaded is
// left as the file has it now (another workstation may have changed it since),
// and a key the file lacked goes in only while it is still absent. The value
// is compared in the form the component writes it, made from the member, so
// "TAK" read as "no" and written back as "nie" counts as unchanged.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "host/core/ini_file.h"

namespace core {

class WczytaneKlucze {
 public:
  // What the load found for the key: `stored` is the member's value, as a
  // save would write it, right after reading; `read` is false when the
  // key was there but its read rule passed it over (empty), which a save
  // writes as before.
  void wczytany(const IniFile& ini, std::string_view section, std::string_view key,
                std::string stored, bool read = true);
  // Writes the key into `ini` when its value differs from the one loaded (or
  // the key was never loaded, or was passed over); an unchanged key absent at
  // loading goes in only while still absent. True when it put the key.
  bool zapisz(IniFile& ini, std::string_view section, std::string_view key,
              const std::string& stored);
  // The keys zapisz put count as loaded with those values: called once the
  // settings file was saved.
  void zapisane();

 private:
  enum class Stan { Brak, ZPliku, Pominiety };
  struct Wczytany {
    Stan stan;
    std::string wartosc;
  };
  static std::string nazwa(std::string_view section, std::string_view key);
  std::map<std::string, Wczytany> m_wczytane;
  std::map<std::string, std::string> m_doZatwierdzenia;
};

}  // namespace core
