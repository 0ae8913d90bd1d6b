// OpcjeRdzenia: the options base class of the core library. The options object
// `Opcje` derives from it. It holds the import-format options (loaded and
// saved by the derived options object in its sections "Dsv" and "MT940"), the
// cloud archive options and the table engine, which it loads and saves itself
// in the section "Rdzen" of the shared settings object "Ustawienia":
//
//   [Rdzen]
//   ArchiwumChmura=tak|nie
//   ArchiwumChmuraDostawca=<provider item text>
//   ArchiwumChmuraPlik=<archive file path>
//   CompoundDBE=DBFNTX|FOXCDX
//
// Each key is read only when present and not empty; an absent key keeps the
// member's current value. A save writes a key only when its value differs
// from the one the last load gave (or the key was absent or empty then):
// what another workstation changed since is left as the file has it.
//
// The class function OPCJERDZENIA defines the by-name class "OpcjeRdzenia":
// its members (all visible to the host) and the messages init, wczytaj,
// zapisz, aktualizuj and the class message initClass.
#pragma once

#include <string>

#include "host/core/ini_file.h"
#include "host/core/wczytane_klucze.h"
#include "host/runtime/object.h"

extern "C" rt::ClassObject* OPCJERDZENIA();

namespace core {

class OpcjeRdzenia : public rt::Object {
 public:
  RT_CLASS(OPCJERDZENIA)

  // Import of delimiter-separated text.
  std::string DsvEncoding = "UTF-8";
  std::string DsvSeparator = ";";
  bool DsvHasHeader = true;
  double DsvSkipHeaderRows = 0;
  bool DsvForceQualifier = false;
  // Import of MT940 bank statements.
  std::string MT940Encoding = "UTF-8";
  // Cloud copy of the daily archive (the archive page edits these).
  bool ArchiwumChmura = false;
  std::string ArchiwumChmuraDostawca;
  std::string ArchiwumChmuraPlik;
  // The cloud drive object of the chosen provider; nothing until a component
  // attaches one. Kept here because hosts read it as Opcje:oChmura.
  rt::Value oChmura;
  // Table engine of the company tables: "DBFNTX" or "FOXCDX".
  std::string compoundDBE = "DBFNTX";

  // Sets every default: "UTF-8" encodings, ";" separator with a header row and
  // no rows skipped, no forced qualifier, no cloud archive (provider and path
  // empty), oChmura nothing, engine "DBFNTX" (a C++ object starts with the
  // same values). Runs on `new`.
  virtual void init();
  // Loads the shared settings object "Ustawienia" from KatalogKorzenia +
  // "Ustawienia.ini" and reads the section "Rdzen" from it, then runs
  // wczytajDodatkowe. A missing file, or no KatalogKorzenia, leaves every
  // member as it is.
  virtual void wczytaj();
  // Writes the section "Rdzen" (and zapiszDodatkowe) into the shared settings
  // object and saves it; a file that cannot be written, or no KatalogKorzenia
  // (the file would land in the working directory), is a run-time error.
  virtual void zapisz();
  // Brings loaded values into range: an empty encoding becomes "UTF-8", an
  // empty separator ";", the number of skipped header rows a whole number not
  // below 0.
  virtual void aktualizuj();

  // The shared settings object all options use.
  static std::shared_ptr<IniFile> ustawienia() { return Ustawienia::ini("Ustawienia", true); }

 protected:
  // Further groups of options stored with the base options (the SQL
  // connection options belong here): loaded from and written into the same
  // shared settings object, right after the section "Rdzen", before it is
  // saved.
  // Writes the section "Rdzen" and zapiszDodatkowe into the settings object,
  // without saving it (zapisz saves it; a derived class may save it later
  // together with its own keys).
  void zapiszKlucze(IniFile& ini);
  // Once the settings object zapiszKlucze wrote into is saved: the keys
  // written count as loaded with those values (and zapisaneDodatkowe).
  void zapisaneKlucze();

  virtual void wczytajDodatkowe(IniFile& ini) {}
  virtual void zapiszDodatkowe(IniFile& ini) {}
  virtual void zapisaneDodatkowe() {}

 private:
  WczytaneKlucze m_wczytane;
};

}  // namespace core
