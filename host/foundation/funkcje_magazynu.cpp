/*
 * Turns the VAT code stored with goods into a percentage or a printed symbol. Both lookups go
 * through find over one constant table, so they agree on which codes exist. The class registered
 * at the end offers them to by-name callers.
 */
#include "host/foundation/funkcje_magazynu.h"

#include <cmath>

#include "host/common/text.h"
#include "host/runtime/error.h"

namespace foundation {

namespace {

// The Polish VAT rates. A new rate is one more row with a new code; codes
// already stored in goods tables never change their meaning.
constexpr StawkaVat kStawki[] = {
    {1, "23", 23}, {2, "8", 8}, {3, "5", 5}, {4, "0", 0}, {5, "zw", 0}, {6, "np", 0},
};

// Null means no rate was set (zero or negative); a positive code missing from the table raises.
// The match is exact, so 1.5 is unknown rather than 1.
const StawkaVat* find(double code) {
  if (code <= 0) return nullptr;
  for (const StawkaVat& s : kStawki) {
    if (s.kod == code) return &s;
  }
  rt::raise("Nieznany kod stawki VAT: " + common::StrTrim(code) +
            " (znane kody: 1 - 23%, 2 - 8%, 3 - 5%, 4 - 0%, 5 - zw, 6 - np)");
}

}  // namespace

std::span<const StawkaVat> FunkcjeMagazynu::stawki() {
  return kStawki;
}

double FunkcjeMagazynu::stawkaVATwartosc(double code) {
  const StawkaVat* s = find(code);
  // Codes 4, 5 and 6 all give 0 here, as does no code; only the symbol tells them apart.
  return s ? s->procent : 0;
}

std::string FunkcjeMagazynu::stawkaVATsymbol(double code) {
  const StawkaVat* s = find(code);
  return s ? s->symbol : "";
}

}  // namespace foundation

extern "C" rt::ClassObject* FUNKCJEMAGAZYNU() {
  using foundation::FunkcjeMagazynu;
  static rt::ClassSlot slot;
  return rt::defineClassOnce(slot, [] {
    auto code = [](const rt::Args& a) {
      // A missing or non-numeric argument counts as code 0, giving 0 or an empty symbol instead of
      // an error.
      return !a.empty() && a[0].isNumber() ? a[0].asNumber() : 0.0;
    };
    return rt::ClassBuilder<FunkcjeMagazynu>("FunkcjeMagazynu", nullptr)
        .method("stawkaVATwartosc",
                [=](FunkcjeMagazynu&, rt::Args& a) {
                  return rt::Value(FunkcjeMagazynu::stawkaVATwartosc(code(a)));
                })
        .method("stawkaVATsymbol",
                [=](FunkcjeMagazynu&, rt::Args& a) {
                  return rt::Value(FunkcjeMagazynu::stawkaVATsymbol(code(a)));
                })
        .finish();
  });
}
