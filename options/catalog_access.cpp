/*
 * Carries option values between the ini file and their targets, one catalogue row at a time.
 * Loading decodes the stored text, sets the target and records what it then holds in o.m_wczytane;
 * saving compares the target with that record and touches only the keys that need it. Rows written
 * wait in m_written until commit() moves them into the records, so commit() belongs after a
 * successful save of the file. Records and the member cache are indexed by a row's position in
 * katalog().
 */
#include "options/catalog_access.h"

#include <algorithm>
#include <vector>

#include "host/common/text.h"
#include "host/core/base64.h"
#include "host/runtime/host.h"
#include "host/runtime/names.h"
#include "options/host_calls.h"

namespace options {

namespace {

// Pads a warehouse code on the left to three characters (code points); a
// longer code stays as it is.
std::string padWarehouse(const std::string& stored) {
  std::string t = common::trim(stored);
  std::size_t points = 0;
  // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx). "ł1" has three bytes but
  // two points, so it gets one space; an empty code becomes three spaces.
  for (unsigned char c : t) points += (c & 0xC0) != 0x80;
  return points >= 3 ? t : std::string(3 - points, ' ') + t;
}

}  // namespace

const rt::MemberInfo& CatalogAccess::member(const Wiersz& w) {
  // Class descriptors live for the whole run; resolve each name once.
  static std::vector<const rt::MemberInfo*> cache(katalog().size(), nullptr);
  // The row number comes from the address, so w must be a reference into katalog(); a copy of a
  // row would give a meaningless index.
  const auto i = static_cast<std::size_t>(&w - katalog().data());
  if (!cache[i]) {
    cache[i] = o.classObject().findMember(w.nazwa);
    if (!cache[i]) rt::raise(std::string("Opcje: brak składowej ") + w.nazwa);
  }
  return *cache[i];
}

rt::Object& CatalogAccess::rulesSet() {
  if (!o.oZasadyPlacy) rt::raise("Opcje: brak zestawu zasad płacy");
  return *o.oZasadyPlacy;
}

rt::Value CatalogAccess::get(const Wiersz& w) {
  switch (w.cel) {
    case Cel::Pole:
      return member(w).get(o);
    case Cel::Publiczna:
      return rt::host().get(w.nazwa);
    case Cel::Akcesor:
      return o.get(w.nazwa, rt::Access::Self);
    case Cel::Zasady:
      return rulesSet().get(w.nazwa);
    case Cel::Jezyk:
    case Cel::JezykUi:
      return rt::host().callFunction(w.nazwa);
    case Cel::NumeracjaMiesiaca: {
      rt::Value a = rt::host().get(w.nazwa);
      // Months count from 1, so month 12 needs at least 12 elements and reads index 11. A missing
      // or shorter array gives an empty value, not an error.
      if (!a.isArray() || a.asArray()->size() < static_cast<std::size_t>(w.miesiac)) return {};
      return (*a.asArray())[static_cast<std::size_t>(w.miesiac - 1)];
    }
  }
  return {};
}

void CatalogAccess::set(const Wiersz& w, const rt::Value& v) {
  switch (w.cel) {
    case Cel::Pole:
      member(w).set(o, v);
      return;
    case Cel::Publiczna:
      rt::host().set(w.nazwa, v);
      return;
    case Cel::Akcesor:
      o.set(w.nazwa, v, rt::Access::Self);
      return;
    case Cel::Zasady:
      rulesSet().set(w.nazwa, v);
      return;
    case Cel::Jezyk:
    case Cel::JezykUi: {
      // The same host function reads the language when called without arguments, as in get(), and
      // sets it with one.
      rt::Args args{v};
      rt::host().callFunction(w.nazwa, args);
      return;
    }
    case Cel::NumeracjaMiesiaca: {
      rt::Value a = rt::host().get(w.nazwa);
      if (!a.isArray()) {
        a = rt::Value(rt::makeArray(12));
        rt::host().set(w.nazwa, a);
      }
      auto& arr = *a.asArray();
      // A shorter array is grown first, so that index 11 exists for month 12; elements already
      // there keep their values.
      if (arr.size() < 12) arr.resize(12);
      arr[static_cast<std::size_t>(w.miesiac - 1)] = v;
      return;
    }
  }
}

std::optional<rt::Value> CatalogAccess::decode(const Wiersz& w, const std::string& stored) {
  switch (w.kod) {
    // Tak and Nie differ in what an unexpected text gives: "x" is false under Tak, which wants
    // exactly "tak", and true under Nie, which is false for "nie" alone.
    case Kod::Tak:
      return rt::Value(stored == "tak");
    case Kod::Nie:
      return rt::Value(stored != "nie");
    case Kod::Num:
      return rt::Value(common::Val(stored));
    case Kod::NumMin1:
      return rt::Value(std::max(1.0, common::Val(stored)));
    case Kod::NumLubNic:
      // Keeps "no number" apart from 0: an empty KolorMenu key leaves kolorMenu without a value.
      return stored.empty() ? rt::Value() : rt::Value(common::Val(stored));
    case Kod::Txt:
      return rt::Value(stored);
    case Kod::TxtTab:
      return rt::Value(stored == "TAB" ? std::string("\t") : stored);
    case Kod::TxtMagazyn:
      return rt::Value(padWarehouse(stored));
    case Kod::B64: {
      auto text = core::base64DecodeText(stored);
      if (!text) return std::nullopt;
      return rt::Value(*text);
    }
    case Kod::Enc: {
      auto clear = o.decrypt(stored);
      if (!clear) return std::nullopt;
      return rt::Value(*clear);
    }
    case Kod::Rul:
      // A damaged rules text must not end loading half way: the options
      // not yet read would then be saved over with their defaults.
      try {
        return rulesFromB64(stored);
      } catch (const rt::RuntimeError&) {
        // When the host has no ZasadyPlacy function, no rules text could be read at all, so the
        // error goes on instead of counting this one text as unreadable.
        if (!rt::host().hasFunction("ZasadyPlacy")) throw;
        return std::nullopt;
      }
    case Kod::Starszy:
      return rt::Value(stored == "tak" ? w.gdyTak : w.gdyInny);
  }
  return std::nullopt;
}

std::string CatalogAccess::encode(const Wiersz& w, const rt::Value& v) {
  switch (w.kod) {
    case Kod::Tak:
    case Kod::Nie:
      return v.isLogical() ? (v.asLogical() ? "tak" : "nie") : "";
    case Kod::Num:
    case Kod::NumMin1:
    case Kod::NumLubNic:
    case Kod::Txt:
    case Kod::TxtMagazyn:
      return textOf(v);
    case Kod::TxtTab: {
      std::string t = textOf(v);
      return t == "\t" ? std::string("TAB") : t;
    }
    case Kod::B64:
      return core::base64EncodeText(textOf(v));
    case Kod::Enc:
      return o.encrypt(textOf(v));
    case Kod::Rul:
      return rulesToB64(v);
    case Kod::Starszy:
      // The Starszy rows of the catalogue have Zapis::Nigdy, so write() returns before it would
      // ask for their text.
      return {};
  }
  return {};
}

void CatalogAccess::read(const core::IniFile& ini, const Wiersz& w, double rok) {
  const std::string section = sekcjaWiersza(w, rok);
  const std::string key = kluczWiersza(w);
  const std::string stored = ini.get(section, key);
  Opcje::Wczytany& loaded = record(w);
  loaded.rok = rok;
  // A key passed over still gets a record: the value the target holds now becomes the one that
  // write() compares with, so a default nobody changed counts as unchanged.
  auto passedOver = [&] {
    loaded.stan = core::wczytanie(ini, section, key, stored);
    loaded.wartosc = kept(w);
  };
  switch (w.odczyt) {
    case Odczyt::Zawsze:
      break;
    case Odczyt::GdyJest:
      // Only a truly empty text is passed over here; one of spaces is decoded. GdyNiePusty below
      // passes over both.
      if (stored.empty()) return passedOver();
      break;
    case Odczyt::GdyNiePusty:
      if (common::isBlank(stored)) return passedOver();
      break;
    case Odczyt::GdyNieZero:
      if (common::Val(stored) == 0) return passedOver();
      break;
  }
  if (auto v = decode(w, stored)) {
    set(w, *v);
    // Rules count by their stored form, and the value just set is what the
    // target holds; asking the target again would call into the host.
    loaded.wartosc = w.kod == Kod::Rul ? rt::Value(stored) : std::move(*v);
  } else {
    // m_nieodczytane and m_zachowane run in parallel: keepsUnreadable() uses one index for both,
    // so they must grow together.
    o.m_nieodczytane.push_back({section, key});
    o.m_zachowane.push_back(kept(w));
    loaded.wartosc = o.m_zachowane.back();
  }
  loaded.stan = core::wczytanie(ini, section, key, stored);
}

Opcje::Wczytany& CatalogAccess::record(const Wiersz& w) {
  // A size that differs, as before the first load, resets all the records together, so the index
  // below always exists.
  if (o.m_wczytane.size() != katalog().size()) o.m_wczytane.assign(katalog().size(), {});
  return o.m_wczytane[static_cast<std::size_t>(&w - katalog().data())];
}

rt::Value CatalogAccess::kept(const Wiersz& w) {
  const rt::Value v = get(w);
  return w.kod == Kod::Rul ? rt::Value(rulesToB64(v)) : v;
}

bool CatalogAccess::keepsUnreadable(const Wiersz& w, const std::string& section,
                                    const std::string& key) {
  for (std::size_t i = 0; i < o.m_nieodczytane.size(); ++i) {
    const auto& k = o.m_nieodczytane[i];
    if (rt::sameName(k.sekcja, section) && rt::sameName(k.klucz, key)) {
      // Once the target holds another value the answer is false, and write() may replace the
      // unreadable text.
      return kept(w) == o.m_zachowane[i];
    }
  }
  return false;
}

void CatalogAccess::write(core::IniFile& ini, const Wiersz& w, double rok) {
  // Comes before the key is worked out, since kluczWiersza() can raise.
  if (w.zapis == Zapis::Nigdy) return;
  const std::string section = sekcjaWiersza(w, rok);
  const std::string key = kluczWiersza(w);
  // Keeps a text that could not be decoded, such as a password, from being overwritten by the
  // value the target happened to hold.
  if (!o.m_nieodczytane.empty() && keepsUnreadable(w, section, key)) return;
  // Only a value this process changed is written (core::zapisanie). A key of
  // the year section is another key once the accounting year changed.
  Opcje::Wczytany& loaded = record(w);
  const rt::Value v = kept(w);
  // After a load for 2023 and a change to 2024, TypNumeracji counts as NieCzytany because its
  // section is now another one, while a row with a fixed section keeps its loaded state.
  const core::Zapisanie jak =
      core::zapisanie(w.sekcja || loaded.rok == rok ? loaded.stan : core::Wczytanie::NieCzytany,
                      [&] { return v == loaded.wartosc; });
  if (jak == core::Zapisanie::Pomin) return;
  const bool ifAbsent = jak == core::Zapisanie::GdyBrak;
  auto put = [&](const std::string& text) {
    // Checked before the ini object is touched for this row, as a line break would split the value
    // over two lines of the file.
    if (text.find_first_of("\r\n") != std::string::npos) {
      rt::raise(std::string("Opcja ") + w.nazwa + " (klucz \"" + key + "\" sekcji \"" + section +
                "\"): wartość zawiera koniec wiersza; opcje nie zostały zapisane");
    }
    if (ifAbsent) {
      ini.updateIfAbsent(section, key, text);
    } else {
      ini.update(section, key, text);
    }
  };
  // Rules are held in their stored form already.
  auto stored = [&] { return w.kod == Kod::Rul ? v.asText() : encode(w, v); };
  switch (w.zapis) {
    case Zapis::Zawsze:
      put(stored());
      break;
    case Zapis::ZawszeBezOdstepow:
      put(common::trim(stored()));
      break;
    case Zapis::GdyNiePustyZostaw:
    case Zapis::GdyNiePustyUsun:
      if (!common::isBlank(textOf(v))) {
        // A blank value is not stored. Clearing ECommerceHaslo leaves its old text in the file,
        // while clearing PortalKlucz removes the key, except when the row may only fill an absent
        // key.
        put(stored());
      } else if (w.zapis == Zapis::GdyNiePustyUsun && !ifAbsent) {
        ini.remove(section, key);
      }
      break;
    case Zapis::Nigdy:
      return;
  }
  // Held back from the records until commit(): if saving the file fails, the next attempt still
  // sees the value as changed.
  m_written.emplace_back(static_cast<std::size_t>(&w - katalog().data()),
                         Opcje::Wczytany{core::Wczytanie::WPliku, v, rok});
}

void CatalogAccess::commit() {
  for (auto& [row, now] : m_written) o.m_wczytane[row] = std::move(now);
  m_written.clear();
}

void CatalogAccess::readStep(const core::IniFile& ini, KrokOdczytu step) {
  // The year is taken once per step. A RokKsiegowy loaded within the step changes the year section
  // only for steps started afterwards, which is why the month numbers need a step of their own.
  const double rok = year();
  for (const Wiersz& w : katalog()) {
    if (w.krokOdczytu == step) read(ini, w, rok);
  }
}

void CatalogAccess::writeStep(core::IniFile& ini, KrokZapisu step) {
  std::vector<const Wiersz*> rows;
  for (const Wiersz& w : katalog()) {
    if (w.krokZapisu == step) rows.push_back(&w);
  }
  // Rows with equal order must stay in catalogue order, hence the stable sort: in the Rok step the
  // year (2) precedes TypNumeracji (4), and the twelve months, all with 5, follow from 1 to 12.
  std::stable_sort(rows.begin(), rows.end(), [](const Wiersz* a, const Wiersz* b) {
    return a->kolejnoscZapisu < b->kolejnoscZapisu;
  });
  const double rok = year();
  for (const Wiersz* w : rows) write(ini, *w, rok);
}

double CatalogAccess::year() {
  const rt::Value r = rt::host().get("RokKsiegowy");
  // A year held as text is converted; a value that is neither number nor text goes through Val as
  // an empty text.
  return r.isNumber() ? r.asNumber() : common::Val(textOf(r));
}

}  // namespace options
