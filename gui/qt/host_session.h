// The host's side of opening a company folder, without any window: the
// public variables the pages and the options object read, the options object
// itself and the company object.
//
//   KatalogKorzenia   the root folder, with a trailing separator
//   KatalogRdzenia    root + "Rdzen/"
//   KatalogBiura      root + "Biuro" when that folder exists, else ""
//   KatalogProgramu   the program's folder, with a trailing separator
//   RokKsiegowy       the year asked for; without one, the year the settings
//                     file names, else the current year
//   KatalogDanych     root + year + "/" (set again by loading the options)
//   Opcje             the options object: new, then wczytaj(year, false);
//                     the tables of the run are then opened with the engine
//                     its compoundDBE names: "FOXCDX", else "DBFNTX"
//   oFirma            the company object made from the FIRMA record of the
//                     year's folder (class "Firma", members below)
//   FirmaPelna        the company's full name (NAZWA_PEL, else NAZWA)
//   WybierzTaFirme    host function: takes the open company anew after a
//                     page changed what it depends on (the first choice of
//                     the warehouse mode): reads the company again (oFirma,
//                     FirmaPelna), loads the options object again and then
//                     runs the handler an open options dialog set, which
//                     loads its pages again
//
// oApp and oInstrukcja come from installPlatform, which runs first; oApp's
// biuroRachunkowe is set to the accounting-office mode asked for.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "host/runtime/host.h"
#include "host/runtime/object.h"

namespace gui {

// The company object the host keeps in oFirma. By name: the members nazwa,
// NazwaPelna, adres, kod, miasto, NIP, email, bank and Konto (texts without
// trailing blanks).
class Firma : public rt::Object {
 public:
  static rt::ClassObject* classFunction();
  const rt::ClassObject& classObject() const override { return *classFunction(); }

  std::string nazwa;
  std::string NazwaPelna;
  std::string adres;
  std::string kod;
  std::string miasto;
  std::string NIP;
  std::string email;
  std::string bank;
  std::string Konto;
};

struct CompanyFolder {
  std::filesystem::path root;
  std::optional<int> year;  // none: from the settings file, else this year
  std::filesystem::path programFolder;
  bool diagnostics = false;
  bool accountingOffice = false;
};

// Sets the folder variables and the year, the diagnostics and
// accounting-office modes, makes the options object with `optionsClass` and
// loads it, takes its table engine, then reads the company.
// A root that is not a folder, a year without its folder and a folder
// without FIRMA are run-time errors with a message for the user; the
// options object is made only when the folders are there.
void openCompany(rt::Host& host, const CompanyFolder& folder, rt::ClassObject* optionsClass);

// What the last load of the settings file could not read, as a message for
// the user ("" when everything was read): lines that are no settings and
// values that could not be decoded, all of them kept in the file unchanged.
std::string unreadableSettings(rt::Host& host);

// Reads the FIRMA record of the current data folder into oFirma and
// FirmaPelna. The selected work area is the same afterwards.
void readCompany(rt::Host& host);

// What WybierzTaFirme runs last, once the company and the options are taken
// anew (an empty function: nothing). An options dialog sets it while open.
void setCompanyReloaded(rt::Host& host, std::function<void()> handler);

}  // namespace gui
