/*
 * Keeps a set of options with built-in defaults and carries four of them between its fields and
 * one section of Ustawienia.ini. wczytaj loads the settings object, fills the fields and records
 * in m_wczytane what was read; zapisz passes the current values through that record, saves the
 * object and then marks them as saved. Both end their work on the keys with a further step for
 * additional ones, run on the same settings object. aktualizuj tidies the import fields and is not
 * called by loading or saving here.
 */
#include "host/core/opcje_rdzenia.h"

#include <cmath>
#include <optional>
#include <utility>

#include "host/core/credential_key.h"
#include "host/runtime/host.h"
#include "host/runtime/names.h"

namespace core {

namespace {

constexpr std::string_view kSekcja = "Rdzen";

// Without a root folder the settings file would be the working directory's;
// there is no settings file then.
std::optional<std::filesystem::path> settingsPath() {
  const rt::Value root = rt::host().get("KatalogKorzenia");
  if (!root.isText() || root.asText().empty()) return std::nullopt;
  // The name is appended as plain text, so the root must end with its separator: "/firma/" gives
  // "/firma/Ustawienia.ini".
  return std::filesystem::path(root.asText() + "Ustawienia.ini");
}

}  // namespace

void OpcjeRdzenia::init() {
  DsvEncoding = "UTF-8";
  DsvSeparator = ";";
  DsvHasHeader = true;
  DsvSkipHeaderRows = 0;
  DsvForceQualifier = false;
  MT940Encoding = "UTF-8";
  ArchiwumChmura = false;
  ArchiwumChmuraDostawca.clear();
  ArchiwumChmuraPlik.clear();
  oChmura = rt::Value();
  compoundDBE = "DBFNTX";
}

void OpcjeRdzenia::wczytaj() {
  const std::optional<std::filesystem::path> path = settingsPath();
  if (!path) return;
  std::shared_ptr<IniFile> ini = ustawienia();
  // Loading forgets changes still pending in this object, so it must come before any value is set.
  ini->load(*path);
  auto read = [&](std::string_view key, std::string& target) {
    std::string v = ini->get(kSekcja, key);
    // get returns "" for an absent key as well as an empty one; either way the field keeps its
    // present value.
    if (!v.empty()) target = std::move(v);
  };
  const std::string chmura = ini->get(kSekcja, "ArchiwumChmura");
  // Only the exact text "tak" switches the option on; "nie" or "Tak" switches it off, and an empty
  // or absent value leaves it alone.
  if (!chmura.empty()) ArchiwumChmura = chmura == "tak";
  read("ArchiwumChmuraDostawca", ArchiwumChmuraDostawca);
  read("ArchiwumChmuraPlik", ArchiwumChmuraPlik);
  read("CompoundDBE", compoundDBE);
  // What each key gave, in the form a save writes it: a save writes only the
  // keys changed since.
  m_wczytane.wczytany(*ini, kSekcja, "ArchiwumChmura", ArchiwumChmura ? "tak" : "nie");
  for (const auto& [key, member] : {std::pair{"ArchiwumChmuraDostawca", &ArchiwumChmuraDostawca},
                                    std::pair{"ArchiwumChmuraPlik", &ArchiwumChmuraPlik},
                                    std::pair{"CompoundDBE", &compoundDBE}}) {
    m_wczytane.wczytany(*ini, kSekcja, key, *member);
  }
  // Runs last, when the file is loaded and the fields above are filled.
  wczytajDodatkowe(*ini);
}

void OpcjeRdzenia::zapisz() {
  const std::optional<std::filesystem::path> path = settingsPath();
  // Reading without a root folder just keeps the present values, but a save must not be lost
  // silently, so it raises.
  if (!path)
    rt::raise("Nie ustawiono katalogu firmy (KatalogKorzenia): opcje nie zostały zapisane");
  std::shared_ptr<IniFile> ini = ustawienia();
  // An object already tied to a file is not loaded again, since that would drop its pending
  // changes; save merges with the file on disk anyway.
  if (ini->path().empty()) ini->load(*path);
  zapiszKlucze(*ini);
  // The SQL password (and any other "Hasło" of the shared object) is
  // encrypted again under the lock when the passphrase changed meanwhile.
  ini->save({}, sealCredentials([](std::string_view, std::string_view key) {
              return rt::sameName(key, "Hasło");
            }));
  // Reached only when save did not raise, so after a failed save the values are not marked as
  // saved.
  zapisaneKlucze();
}

// Changes only the object in memory; the file is written by the save that follows. The logical
// must use the same "tak" and "nie" as wczytaj records, or an untouched option would look changed.
void OpcjeRdzenia::zapiszKlucze(IniFile& ini) {
  m_wczytane.zapisz(ini, kSekcja, "ArchiwumChmura", ArchiwumChmura ? "tak" : "nie");
  m_wczytane.zapisz(ini, kSekcja, "ArchiwumChmuraDostawca", ArchiwumChmuraDostawca);
  m_wczytane.zapisz(ini, kSekcja, "ArchiwumChmuraPlik", ArchiwumChmuraPlik);
  m_wczytane.zapisz(ini, kSekcja, "CompoundDBE", compoundDBE);
  zapiszDodatkowe(ini);
}

void OpcjeRdzenia::zapisaneKlucze() {
  m_wczytane.zapisane();
  zapisaneDodatkowe();
}

void OpcjeRdzenia::aktualizuj() {
  if (DsvEncoding.empty()) DsvEncoding = "UTF-8";
  if (MT940Encoding.empty()) MT940Encoding = "UTF-8";
  if (DsvSeparator.empty()) DsvSeparator = ";";
  // The finite test is needed for NaN, which is not below zero, and for infinity, which floor
  // would keep. So -1 and NaN become 0, and 2.7 becomes 2.
  if (!std::isfinite(DsvSkipHeaderRows) || DsvSkipHeaderRows < 0) {
    DsvSkipHeaderRows = 0;
  } else {
    DsvSkipHeaderRows = std::floor(DsvSkipHeaderRows);
  }
}

}  // namespace core

extern "C" rt::ClassObject* OPCJERDZENIA() {
  using core::OpcjeRdzenia;
  static rt::ClassSlot slot;
  return rt::defineClassOnce(slot, [] {
    return rt::ClassBuilder<OpcjeRdzenia>("OpcjeRdzenia", nullptr)
        .member("DsvEncoding", &OpcjeRdzenia::DsvEncoding)
        .member("DsvSeparator", &OpcjeRdzenia::DsvSeparator)
        .member("DsvHasHeader", &OpcjeRdzenia::DsvHasHeader)
        .member("DsvSkipHeaderRows", &OpcjeRdzenia::DsvSkipHeaderRows)
        .member("DsvForceQualifier", &OpcjeRdzenia::DsvForceQualifier)
        .member("MT940Encoding", &OpcjeRdzenia::MT940Encoding)
        .member("ArchiwumChmura", &OpcjeRdzenia::ArchiwumChmura)
        .member("ArchiwumChmuraDostawca", &OpcjeRdzenia::ArchiwumChmuraDostawca)
        .member("ArchiwumChmuraPlik", &OpcjeRdzenia::ArchiwumChmuraPlik)
        .member("oChmura", &OpcjeRdzenia::oChmura)
        .member("compoundDBE", &OpcjeRdzenia::compoundDBE)
        .method("init", &OpcjeRdzenia::init)
        .method("wczytaj", &OpcjeRdzenia::wczytaj)
        .method("zapisz", &OpcjeRdzenia::zapisz)
        .method("aktualizuj", &OpcjeRdzenia::aktualizuj)
        .classMethod("initClass",
                     [](rt::ClassObject& cls, rt::Args&) {
                       // Hands the class object itself back to the by-name caller.
                       return rt::Value(std::static_pointer_cast<rt::Object>(cls.self()));
                     })
        .finish();
  });
}
