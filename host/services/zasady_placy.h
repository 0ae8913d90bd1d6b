// Payroll rules of the host platform, reached by the options object by name
// at run time: the host function "ZasadyPlacy" gives the rules class, the
// host function "ZasadyPlacyZestaw" the class of the rules set.
//
// A rules object (ZasadyPlacy) holds named payroll parameters, each a number:
// the tax-free amount, the tax thresholds and rates, the costs of earning
// income and the social-insurance contribution rates (percent). Its XML form:
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <ZasadyPlacy>
//     <Parametr nazwa="KwotaWolnaOdPodatku" wartosc="30000"/>
//     ...
//   </ZasadyPlacy>
//
// Its Base64 form, kept in the settings file, is the standard Base64 of that
// XML text; an object without parameters has the empty text as its Base64
// form, and the empty text makes an object without parameters.
//
// Class messages of the rules class: new; WczytajZB64(text) -> rules object;
// ZapiszDoB64(rules object) -> text; WczytajZPliku(path) -> rules object.
// Broken Base64 or XML, a missing root element, a parameter without a name
// or with a value that is not a number, and a file that cannot be read are
// run-time errors naming what is wrong.
//
// The rules set (ZasadyPlacyZestaw) holds three rules objects: oFirmy (the
// company's own), oGlowne (office-wide) and oDomyslne (shipped in the core
// folder, "Place/ZasadyPlacy.xml"), and oAktualne, the rules in force, made by
// uaktualnij.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/runtime/host.h"
#include "host/runtime/object.h"

extern "C" rt::ClassObject* ZASADYPLACY();
extern "C" rt::ClassObject* ZASADYPLACYZESTAW();

namespace services {

class ZasadyPlacy : public rt::Object {
 public:
  RT_CLASS(ZASADYPLACY)

  using Parametr = std::pair<std::string, double>;

  // Parameters in the order they were set or read; names are matched without
  // regard to letter case.
  const std::vector<Parametr>& parametry() const { return m_parametry; }
  std::optional<double> parametr(std::string_view nazwa) const;
  // Sets the parameter; a new name is appended.
  void ustawParametr(std::string_view nazwa, double wartosc);
  bool pusta() const { return m_parametry.empty(); }

  std::string doXml() const;
  // `zrodlo` names the source in error messages.
  static std::shared_ptr<ZasadyPlacy> zXml(std::string_view xml, const std::string& zrodlo);

  static std::shared_ptr<ZasadyPlacy> WczytajZB64(std::string_view text);
  static std::string ZapiszDoB64(const ZasadyPlacy* rules);
  static std::shared_ptr<ZasadyPlacy> WczytajZPliku(const std::filesystem::path& path);

 private:
  std::vector<Parametr> m_parametry;
};

class ZasadyPlacyZestaw : public rt::Object {
 public:
  RT_CLASS(ZASADYPLACYZESTAW)

  std::shared_ptr<ZasadyPlacy> oFirmy;
  std::shared_ptr<ZasadyPlacy> oGlowne;
  std::shared_ptr<ZasadyPlacy> oDomyslne;
  std::shared_ptr<ZasadyPlacy> oAktualne;

  // Three empty rules objects; oAktualne empty too.
  void init();
  // Brings the set up to date after loading: a member holding nothing gets an
  // empty rules object, and oAktualne becomes the rules in force, each
  // parameter taken from the company's rules, else the office-wide ones, else
  // the defaults (in the order of the defaults, then of the others). Returns
  // oAktualne.
  std::shared_ptr<ZasadyPlacy> uaktualnij();
};

// The default rules shipped with the program (the content of
// "Place/ZasadyPlacy.xml" in the core folder).
std::string_view domyslneZasadyPlacyXml();
// Writes the default rules to `coreFolder` / "Place" / "ZasadyPlacy.xml",
// making the folder; a file that cannot be written is a run-time error.
void zapiszDomyslneZasadyPlacy(const std::filesystem::path& coreFolder);

}  // namespace services
