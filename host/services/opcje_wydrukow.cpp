/*
 * Moves printing and forms options between a settings object and host public variables, driven by
 * constant key tables. Each exported function pairs one table with load or save and a flag telling
 * general keys from the company's. Loading fills the variables and then records, on the host, the
 * text that each one stands for. Saving turns the variables back into text and passes it to the
 * same record, so load and save of one table must use the same flag.
 */
#include "host/services/opcje_wydrukow.h"

#include <span>

#include "host/common/text.h"
#include "host/core/wczytane_klucze.h"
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
  // Must match kind: storedText gives "" for a Text key whose default is not text, and "nie" for a
  // Logical key whose default is not logical.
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

// What this host's last load gave each key, so that a save writes only what
// this process changed.
struct Wczytane {
  // Held apart because they end a save differently: save calls zapisane on ogolne alone.
  core::WczytaneKlucze ogolne, firmy;
  core::WczytaneKlucze& of(bool general) { return general ? ogolne : firmy; }
};

// Gives the variable's value as the settings file writes it. Both load and save use it, so a key
// stored as " tak " is loaded as true and recorded as "tak", the same text a save produces for an
// unchanged variable.
std::string storedText(const Key& k) {
  rt::Host& h = rt::host();
  rt::Value v = h.exists(k.variable) ? h.get(k.variable) : k.byDefault;
  switch (k.kind) {
    case Kind::Text:
      return v.isText() ? v.asText() : std::string();
    case Kind::Logical:
      return v.isLogical() && v.asLogical() ? "tak" : "nie";
    case Kind::Number:
      return common::StrTrim(rt::numberOr(v));
  }
  // Each enumerator returns above; this ends the path the compiler cannot rule out.
  return {};
}

void load(const core::IniFile& ini, std::span<const Key> keys, bool general) {
  rt::Host& h = rt::host();
  for (const Key& k : keys) {
    const std::string stored = ini.get(k.section, k.key);
    // A key stored with no value is handled like an absent one: an existing variable keeps its
    // value, and a missing one gets the default.
    if (stored.empty()) {
      if (!h.exists(k.variable)) h.set(k.variable, k.byDefault);
    } else {
      switch (k.kind) {
        case Kind::Text:
          h.set(k.variable, stored);
          break;
        case Kind::Logical:
          // The comparison is exact after trimming, so any other non-empty text, "TAK" or "1"
          // included, gives false.
          h.set(k.variable, common::trim(stored) == "tak");
          break;
        case Kind::Number:
          h.set(k.variable, common::Val(stored));
          break;
      }
    }
    // Comes after the variable is set, and for absent keys too, so the recorded text is that of
    // the variable as it now stands, default or kept value included.
    h.service<Wczytane>().of(general).wczytany(ini, k.section, k.key, storedText(k));
  }
}

// The general keys go into the shared settings object, which keeps what it
// was given until a save writes it, so they count as loaded at once; the
// company's keys go into an object made afresh from what this process loaded
// for each save, which then tells what changed.
void save(core::IniFile& ini, std::span<const Key> keys, bool general) {
  core::WczytaneKlucze& wczytane = rt::host().service<Wczytane>().of(general);
  for (const Key& k : keys) wczytane.zapisz(ini, k.section, k.key, storedText(k));
  if (general) wczytane.zapisane();
}

}  // namespace

void WczytajOpcjeDrukarkiOgolne(const core::IniFile& ini) {
  load(ini, kDrukarkaOgolne, true);
}
void ZapiszOpcjeDrukarkiOgolne(core::IniFile& ini) {
  save(ini, kDrukarkaOgolne, true);
}
void WczytajOpcjeDrukarkiDlaFirmy(const core::IniFile& ini) {
  load(ini, kDrukarkaFirmy, false);
}
void ZapiszOpcjeDrukarkiDlaFirmy(core::IniFile& ini) {
  save(ini, kDrukarkaFirmy, false);
}
void WczytajOpcjeFormularzyOgolne(const core::IniFile& ini) {
  load(ini, kFormularzeOgolne, true);
}
void ZapiszOpcjeFormularzyOgolne(core::IniFile& ini) {
  save(ini, kFormularzeOgolne, true);
}
void WczytajOpcjeFormularzyDlaFirmy(const core::IniFile& ini) {
  load(ini, kFormularzeFirmy, false);
}
void ZapiszOpcjeFormularzyDlaFirmy(core::IniFile& ini) {
  save(ini, kFormularzeFirmy, false);
}

}  // namespace services
