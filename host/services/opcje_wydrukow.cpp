#include "host/services/opcje_wydrukow.h"

#include <span>

#include "host/common/text.h"
#include "host/runtime/args.h"
#include "host/runtime/host.h"

namespace services {

namespace {

enum class Kind { Text, Logical, Number };

struct Key {
  const char* section;
  const char* key;
  const char* variable;
  Kind kind;
  rt::Value byDefault;
};

const Key kDrukarkaOgolne[] = {
    {"Drukarka", "DomyslnaDrukarka", "DrukarkaDomyslna", Kind::Text, ""},
    {"Drukarka", "PodgladWydruku", "DrukarkaPodgladWydruku", Kind::Logical, true},
    {"Drukarka", "PDFPokazZalacznik", "DrukarkaPDFPokazZalacznik", Kind::Logical, true},
};
const Key kDrukarkaFirmy[] = {
    {"DrukarkaFirmy", "LiczbaKopiiFaktury", "DrukarkaLiczbaKopiiFaktury", Kind::Number, 1},
    {"DrukarkaFirmy", "DrukujLogo", "DrukarkaDrukujLogo", Kind::Logical, false},
};
const Key kFormularzeOgolne[] = {
    {"Formularze", "Czcionka", "FormularzeCzcionka", Kind::Text, "Arial"},
    {"Formularze", "RozmiarCzcionki", "FormularzeRozmiarCzcionki", Kind::Number, 9},
};
const Key kFormularzeFirmy[] = {
    {"FormularzeFirmy", "Logo", "FormularzeLogo", Kind::Text, ""},
    {"FormularzeFirmy", "DrukujStopke", "FormularzeDrukujStopke", Kind::Logical, true},
};

void load(const core::IniFile& ini, std::span<const Key> keys) {
  rt::Host& h = rt::host();
  for (const Key& k : keys) {
    const std::string stored = ini.get(k.section, k.key);
    if (stored.empty()) {
      if (!h.exists(k.variable)) h.set(k.variable, k.byDefault);
      continue;
    }
    switch (k.kind) {
      case Kind::Text:
        h.set(k.variable, stored);
        break;
      case Kind::Logical:
        h.set(k.variable, common::trim(stored) == "tak");
        break;
      case Kind::Number:
        h.set(k.variable, common::Val(stored));
        break;
    }
  }
}

void save(core::IniFile& ini, std::span<const Key> keys) {
  rt::Host& h = rt::host();
  for (const Key& k : keys) {
    rt::Value v = h.exists(k.variable) ? h.get(k.variable) : k.byDefault;
    std::string text;
    switch (k.kind) {
      case Kind::Text:
        text = v.isText() ? v.asText() : std::string();
        break;
      case Kind::Logical:
        text = v.isLogical() && v.asLogical() ? "tak" : "nie";
        break;
      case Kind::Number:
        text = common::StrTrim(rt::numberOr(v));
        break;
    }
    ini.update(k.section, k.key, text);
  }
}

}  // namespace

void WczytajOpcjeDrukarkiOgolne(const core::IniFile& ini) {
  load(ini, kDrukarkaOgolne);
}
void ZapiszOpcjeDrukarkiOgolne(core::IniFile& ini) {
  save(ini, kDrukarkaOgolne);
}
void WczytajOpcjeDrukarkiDlaFirmy(const core::IniFile& ini) {
  load(ini, kDrukarkaFirmy);
}
void ZapiszOpcjeDrukarkiDlaFirmy(core::IniFile& ini) {
  save(ini, kDrukarkaFirmy);
}
void WczytajOpcjeFormularzyOgolne(const core::IniFile& ini) {
  load(ini, kFormularzeOgolne);
}
void ZapiszOpcjeFormularzyOgolne(core::IniFile& ini) {
  save(ini, kFormularzeOgolne);
}
void WczytajOpcjeFormularzyDlaFirmy(const core::IniFile& ini) {
  load(ini, kFormularzeFirmy);
}
void ZapiszOpcjeFormularzyDlaFirmy(core::IniFile& ini) {
  save(ini, kFormularzeFirmy);
}

}  // namespace services
