/*
 * Keeps one table of limits for option values and tests a value against it. sprawdzWartosc() finds
 * the rule by name, checks the value and, on refusal, words the reason through opisDozwolonych(),
 * so the check and its message come from the same row. A name without a rule passes.
 */
#include "options/dozwolone.h"

#include <cmath>

#include "host/runtime/names.h"

namespace options {

namespace {

// rules() copies this vector on its first call, so that call must not come before this file's
// static objects are initialised.
const std::vector<const char*> kZrodlaDat = {"daty dokumentu", "daty księgowania",
                                             "daty zdarzenia gospodarczego", "obecnej daty"};

const std::vector<Dozwolone>& rules() {
  static const std::vector<Dozwolone> list = {
      {"compoundDBE", {"DBFNTX", "FOXCDX"}, std::nullopt, std::nullopt},
      {"KsiegowoscWprowadzanieDokumentowDataKsiegowaniaWg", kZrodlaDat, std::nullopt, std::nullopt},
      {"KsiegowoscWprowadzanieDokumentowDataZdarzeniaGospodarczegoWg", kZrodlaDat, std::nullopt,
       std::nullopt},
      {"KsiegowoscWprowadzanieDokumentowDataSprzedazyWg", kZrodlaDat, std::nullopt, std::nullopt},
      {"KsiegowoscWprowadzanieDokumentowDataWplywuWg", kZrodlaDat, std::nullopt, std::nullopt},
      {"OcrKompresja", {}, 0, 100, true},
      // The menu modes are the host's; a mode is a whole number from 1 on.
      {"TrybMenu", {}, 1, std::nullopt, true},
      {"kolorMenu", {}, 0, std::nullopt, true},
      {"nLiczbaMiesiecyZaliczaniaPlacWprzod", {}, 1, std::nullopt, true},
      {"DsvSkipHeaderRows", {}, 0, std::nullopt, true},
      {"RokKsiegowy", {}, std::nullopt, std::nullopt, true, true},
  };
  return list;
}

std::string number(double d) {
  return rt::Value(d).toDisplay();
}

}  // namespace

const Dozwolone* dozwolone(std::string_view nazwa) {
  for (const Dozwolone& d : rules()) {
    // The pointer leads into the static list and stays valid for the whole run.
    if (rt::sameName(d.nazwa, nazwa)) return &d;
  }
  return nullptr;
}

std::string opisDozwolonych(const Dozwolone& d) {
  if (!d.wybor.empty()) {
    std::string s;
    for (std::size_t i = 0; i < d.wybor.size(); ++i) {
      // The last text is joined with "albo", earlier ones with a comma: two texts give "DBFNTX"
      // albo "FOXCDX", four give three separators of which only the third is "albo".
      if (i) s += i + 1 == d.wybor.size() ? " albo " : ", ";
      s += "\"" + std::string(d.wybor[i]) + "\"";
    }
    return s;
  }
  // Comes before the number wording, because the year rule is also marked as whole and would
  // otherwise read as a plain whole number.
  if (d.rokZFolderem) return "rok, dla którego firma ma folder roku";
  std::string s = d.calkowita ? "liczba całkowita" : "liczba";
  if (d.od) s += " od " + number(*d.od);
  if (d.doN) s += " do " + number(*d.doN);
  return s;
}

std::optional<std::string> sprawdzWartosc(std::string_view nazwa, const rt::Value& v,
                                          const std::filesystem::path& firma) {
  const Dozwolone* d = dozwolone(nazwa);
  if (!d) return std::nullopt;
  auto refused = [&] { return "dozwolone: " + opisDozwolonych(*d); };
  if (!d->wybor.empty()) {
    // An empty value is refused here too; only the number rules below let it pass.
    if (!v.isText()) return refused();
    for (const char* w : d->wybor) {
      if (v.asText() == w) return std::nullopt;
    }
    return refused();
  }
  if (v.isNothing()) return std::nullopt;  // "no value" where the type allows it
  if (!v.isNumber()) return refused();
  const double n = v.asNumber();
  // 12.5 truncates to 12 and is refused, while 12 equals its truncation and goes on to the limits.
  if (d->calkowita && n != std::trunc(n)) return refused();
  if (d->od && n < *d->od) return refused();
  if (d->doN && n > *d->doN) return refused();
  if (d->rokZFolderem) {
    std::error_code ec;
    // The range test must come first: it keeps the cast to int within bounds. For 2024 the folder
    // looked for is "2024" inside firma; with ec a file system error counts as no folder instead
    // of throwing.
    if (n < 1 || n > 9999 ||
        !std::filesystem::is_directory(firma / std::to_string(static_cast<int>(n)), ec)) {
      return "firma nie ma folderu roku " + number(n) + "; " + refused();
    }
  }
  return std::nullopt;
}

}  // namespace options
