/*
 * Registers on a host the functions that callers reach by name, for payroll rules, mail, printing
 * and forms options and translation, and gives public variables their starting values. The option
 * loaders and savers share one wrapper, which takes the settings object from the first argument
 * and calls whichever function pointer its table row holds. The month array and the presets follow
 * once the functions are defined.
 */
#include "host/services/option_services.h"

#include <ctime>

#include "host/core/ini_file.h"
#include "host/services/opcje_wydrukow.h"
#include "host/services/send_mail.h"
#include "host/services/tlumaczenie.h"
#include "host/services/zasady_placy.h"

namespace services {

namespace {

const char* const kMiesiace[12] = {"Styczeń",  "Luty",        "Marzec",   "Kwiecień",
                                   "Maj",      "Czerwiec",    "Lipiec",   "Sierpień",
                                   "Wrzesień", "Październik", "Listopad", "Grudzień"};

rt::Value classValue(rt::ClassObject* cls) {
  return rt::Value(cls->self());
}

// Raises an error that names the called function when the first argument is missing or is not an
// object. The result refers to the object behind the argument, so what a saver writes lands in the
// caller's settings object.
core::IniFile& iniArg(rt::Args& a, const char* function) {
  if (a.empty() || !a[0].isObject()) rt::raise(std::string(function) + ": brak obiektu ustawień");
  return *a[0].as<core::IniFile>();
}

// A missing argument and one that holds nothing both become nullopt, which stays distinct from an
// empty text passed on purpose.
std::optional<std::string> languageArg(rt::Args& a) {
  if (a.empty() || a[0].isNothing()) return std::nullopt;
  return a[0].asText();
}

}  // namespace

const char* const* nazwyMiesiecy() {
  return kMiesiace;
}

void installOptionServices(rt::Host& host) {
  host.defineFunction("ZasadyPlacyZestaw",
                      [](rt::Args&) { return classValue(ZASADYPLACYZESTAW()); });
  host.defineFunction("ZasadyPlacy", [](rt::Args&) { return classValue(ZASADYPLACY()); });
  host.defineFunction("SendMail", [](rt::Args&) { return classValue(SENDMAIL()); });
  host.defineFunction("SendMailUstawienia",
                      [](rt::Args&) { return classValue(SENDMAILUSTAWIENIA()); });

  // Each row sets exactly one of the two pointers, and they differ in type because a loader takes
  // the settings as const. The wrapper tests load and otherwise calls save unchecked, so a new row
  // must fill one of them.
  struct Handler {
    const char* name;
    void (*load)(const core::IniFile&);
    void (*save)(core::IniFile&);
  };
  static const Handler kHandlers[] = {
      {"WczytajOpcjeDrukarkiOgolne", WczytajOpcjeDrukarkiOgolne, nullptr},
      {"ZapiszOpcjeDrukarkiOgolne", nullptr, ZapiszOpcjeDrukarkiOgolne},
      {"WczytajOpcjeDrukarkiDlaFirmy", WczytajOpcjeDrukarkiDlaFirmy, nullptr},
      {"ZapiszOpcjeDrukarkiDlaFirmy", nullptr, ZapiszOpcjeDrukarkiDlaFirmy},
      {"WczytajOpcjeFormularzyOgolne", WczytajOpcjeFormularzyOgolne, nullptr},
      {"ZapiszOpcjeFormularzyOgolne", nullptr, ZapiszOpcjeFormularzyOgolne},
      {"WczytajOpcjeFormularzyDlaFirmy", WczytajOpcjeFormularzyDlaFirmy, nullptr},
      {"ZapiszOpcjeFormularzyDlaFirmy", nullptr, ZapiszOpcjeFormularzyDlaFirmy},
  };
  for (const Handler& h : kHandlers) {
    // The row is captured by value, so the function does not depend on the loop variable; its name
    // points to a literal that lives as long as the program.
    host.defineFunction(h.name, [h](rt::Args& a) {
      core::IniFile& ini = iniArg(a, h.name);
      if (h.load) {
        h.load(ini);
      } else {
        h.save(ini);
      }
      return rt::Value();
    });
  }

  host.defineFunction("TxtLanguage",
                      [](rt::Args& a) { return rt::Value(TxtLanguage(languageArg(a))); });
  host.defineFunction("TxtUiLanguage",
                      [](rt::Args& a) { return rt::Value(TxtUiLanguage(languageArg(a))); });

  auto months = rt::makeArray();
  for (const char* m : kMiesiace) months->push_back(m);
  // Set outright on each installation, unlike the presets, which leave an existing value alone.
  host.set("MiesiacE", months);
  ustawDomyslneZmiennePubliczne(host);
}

void ustawDomyslneZmiennePubliczne(rt::Host& host) {
  // A variable that exists but holds nothing counts as unset. One that holds 0, false or an empty
  // text counts as set and is kept.
  auto preset = [&](const char* name, rt::Value value) {
    if (!host.exists(name) || host.get(name).isNothing()) host.set(name, std::move(value));
  };
  // Warehouse documents: one piece, linked WZ documents removed, their
  // lines not merged (the stored keys read "nie" as the exception and "tak"
  // as the exception respectively), no preferred document type.
  preset("MagazynDomyslnaIloscTowaruNaDokumencie", rt::Value(1));
  preset("MagazynUsunLaczoneWZ", rt::Value(true));
  preset("MagazynPolaczPozycjeWZ", rt::Value(false));
  preset("DomyslnyTypDokumentuDlaWZ", rt::Value(std::string()));
  preset("PreferowanyTypDokumentuDlaWZ", rt::Value(0));
  preset("PoziomWiecejMniejOknaWprowadzaniaDokumentu", rt::Value(0));
  preset("cDomyslnyMagazyn", rt::Value(std::string()));
  // The accounting month of a company that names none is the current one.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_mon runs from 0 to 11, so January gives 1 and December 12.
  preset("MiesiacKsiegowy", rt::Value(local.tm_mon + 1));
  preset("TypNumeracji", rt::Value(0));
  // Made anew on each call, so two hosts do not share one array; preset leaves it unused when the
  // host already has a value.
  auto numbering = rt::makeArray();
  for (int m = 0; m < 12; ++m) numbering->push_back(rt::Value(0));
  preset("NumeracjaMiesiaca", rt::Value(numbering));
  preset("DrukarkaMaksEgzemplarzyNaRaz", rt::Value(0));
  for (const char* text : {"cFakturaMailTemat", "cFakturaMailTresc", "cWezwanieDoZaplatyMailTemat",
                           "cWezwanieDoZaplatyMailTresc", "cNotaOdsetkowaMailTemat",
                           "cNotaOdsetkowaMailTresc", "cRachunekStopka"}) {
    preset(text, rt::Value(std::string()));
  }
}

}  // namespace services
