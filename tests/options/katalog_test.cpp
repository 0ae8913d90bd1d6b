// Every catalogue row that saving writes goes through a save and a load into a
// fresh options object, and its stored text is checked for its encoding.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "host/core/base64.h"
#include "host/services/tlumaczenie.h"
#include "host/services/zasady_placy.h"
#include "options/katalog.h"
#include "tests/options/opcje_helpers.h"

namespace {

using options::Cel;
using options::Wiersz;

struct Case {
  const char* section;  // nullptr: the year section
  const char* key;
  rt::Value value;
  // The stored text; empty for values stored in a form of their own
  // (credentials, payroll rules), checked separately.
  std::string stored;
  rt::Value loaded = {};  // nothing: the value itself
};

const Wiersz* rowOf(const char* section, const char* key) {
  for (const Wiersz& w : options::katalog()) {
    const bool sameSection = section ? (w.sekcja && std::string(w.sekcja) == section) : !w.sekcja;
    if (sameSection && options::kluczWiersza(w) == key) return &w;
  }
  return nullptr;
}

class CatalogRoundTrip : public opcje_test::OpcjeFixture {
 protected:
  void put(options::Opcje& o, const Wiersz& w, const rt::Value& v) {
    switch (w.cel) {
      case Cel::Pole:
      case Cel::Akcesor:
        o.set(w.nazwa, v, rt::Access::Self);
        break;
      case Cel::Publiczna:
        host().set(w.nazwa, v);
        break;
      case Cel::Zasady:
        o.oZasadyPlacy->set(w.nazwa, v);
        break;
      case Cel::Jezyk:
        services::TxtLanguage(v.asText());
        break;
      case Cel::JezykUi:
        services::TxtUiLanguage(v.asText());
        break;
      case Cel::NumeracjaMiesiaca: {
        rt::Value a = host().get("NumeracjaMiesiaca");
        if (!a.isArray()) {
          a = rt::Value(rt::makeArray(12));
          host().set("NumeracjaMiesiaca", a);
        }
        (*a.asArray())[static_cast<std::size_t>(w.miesiac - 1)] = v;
        break;
      }
    }
  }
  rt::Value take(options::Opcje& o, const Wiersz& w) {
    switch (w.cel) {
      case Cel::Pole:
      case Cel::Akcesor:
        return o.get(w.nazwa, rt::Access::Self);
      case Cel::Publiczna:
        return host().get(w.nazwa);
      case Cel::Zasady:
        return o.oZasadyPlacy->get(w.nazwa);
      case Cel::Jezyk:
        return services::TxtLanguage();
      case Cel::JezykUi:
        return services::TxtUiLanguage();
      case Cel::NumeracjaMiesiaca:
        return (
            *host().get("NumeracjaMiesiaca").asArray())[static_cast<std::size_t>(w.miesiac - 1)];
    }
    return {};
  }
};

std::shared_ptr<services::ZasadyPlacy> rules(const char* name, double value) {
  auto r = std::make_shared<services::ZasadyPlacy>();
  r->ustawParametr(name, value);
  return r;
}

TEST_F(CatalogRoundTrip, EveryWrittenRowSurvivesSaveAndLoadWithItsEncoding) {
  host().set("KatalogBiura", "");  // the main payroll rules live in the root file
  const std::string body = "Dzień dobry,\r\nw załączeniu faktura.\r\nŻółć";
  auto firmy = rules("KwotaWolnaOdPodatku", 31000);
  auto glowne = rules("SkladkaZdrowotna", 9.5);
  const Case cases[] = {
      {"Inne", "Nowosci", "wersja 7.2", "wersja 7.2"},
      {"Magazyn", "DomyslnaIloscTowaruNaDokumencie", 2.5, "2.5"},
      {"Magazyn", "UsunLaczoneWZ", false, "nie"},
      {"Magazyn", "PolaczPozycjeWZ", true, "tak"},
      {"Magazyn", "DomyslnyTypDokumentuDlaWZ", "FV", "FV"},
      {"Magazyn", "PreferowanyTypDokumentuDlaWZ", 3, "3"},
      {"Magazyn", "PoziomWiecejMniejOknaWprowadzaniaDokumentu", -1, "-1"},
      {"Magazyn", "PozycjePokazujPKWiU", false, "nie"},
      {"Magazyn", "PozycjePokazujEAN13", false, "nie"},
      {"Magazyn", "PozycjePokazujOpis", true, "tak"},
      {"Magazyn", "PozwalajZmieniacCenyWCzasieInwentaryzacji", true, "tak"},
      {"Magazyn", "WystawiajacFaktureNaPodstawieParagonuDodajInformacjeNaTematZrodlowegoParagonu",
       false, "nie"},
      {"Magazyn", "MagazynPrzyWystawianiuDokumentuDrukujPZ", "zawsze", "zawsze"},
      {"Magazyn", "MagazynPrzyWystawianiuDokumentuDrukujWZ", "nigdy", "nigdy"},
      {"Ksiegowosc", "KsiegowoscWprowadzanieDokumentowZmieniajPKPiR", true, "tak"},
      {"Ksiegowosc", "KsiegowoscWprowadzanieDokumentowZmieniajRejestrVAT", false, "nie"},
      {"Ksiegowosc", "KsiegowoscWprowadzanieDokumentowOstrzegajPrzyRoznejDacieIMiesiacaVAT", true,
       "tak"},
      {"Ksiegowosc", "KsiegowoscWprowadzanieDokumentowDataSprzedazyWg", "obecnej daty",
       "obecnej daty"},
      {"Ksiegowosc", "KsiegowoscWprowadzanieDokumentowDataWplywuWg", "daty księgowania",
       "daty księgowania"},
      {"Ksiegowosc", "KsiegowoscWprowadzanieDokumentowDataKsiegowaniaWg", "obecnej daty",
       "obecnej daty"},
      {"Ksiegowosc", "KsiegowoscWprowadzanieDokumentowDataZdarzeniaGospodarczegoWg",
       "daty dokumentu", "daty dokumentu"},
      {"Rozrachunki", "RozrachunkiPokazTylkoNiezaplacone", false, "nie"},
      {"Rozrachunki", "RozrachunkiZKontrahentamiWszystkieLata", true, "tak"},
      {"JPK", "BramkaMikroJPK", "https://bramka.example/api", "https://bramka.example/api"},
      {"ECommerce", "Sklep", "Sklep Ala", "Sklep Ala"},
      {"ECommerce", "Uri", "https://sklep.example", "https://sklep.example"},
      {"ECommerce", "Login", "ala", "ala"},
      {"ECommerce", "Hasło", "tajne Hasło 1", ""},
      {"Ocr", "Dostawca", "ocr.example", "ocr.example"},
      {"Ocr", "Login", "jan", "jan"},
      {"Ocr", "Hasło", "pssst", ""},
      {"Ocr", "Kompresja", 75, "75"},
      {"Ustawienia", "ZapobiegajZmianomVAT", true, "tak"},
      {"Ustawienia", "WyroznijCenyIndywidualne", true, "tak"},
      {"Ustawienia", "ZapamietajPozycjeWyboruTowaru", false, "nie"},
      {"Ustawienia", "TrybMenu", 2, "2"},
      {"Ustawienia", "KolorMenu", 16711680, "16711680"},
      {"Ustawienia", "UkryjCeneZakupu", true, "tak"},
      {"Ustawienia", "MaksymalizujOkna", true, "tak"},
      {"Tłumaczenie", "Język", "en", "en"},
      {"PomocTechniczna", "EMailDoKontakuPomocyTechnicznej", "  pomoc@biuro.example ",
       "pomoc@biuro.example", "pomoc@biuro.example"},
      {"PomocTechniczna", "TelefonDoKontakuPomocyTechnicznej", " 22 123 45 67", "22 123 45 67",
       "22 123 45 67"},
      {"Dsv", "Kodowanie", "CP1250", "CP1250"},
      {"Dsv", "Separator", "\t", "TAB"},
      {"Dsv", "PosiadaNaglowek", false, "nie"},
      {"Dsv", "PominWierszeNaglowka", 2, "2"},
      {"Dsv", "WymusKwalifikatorPola", true, "tak"},
      {"MT940", "Kodowanie", "CP852", "CP852"},
      {"Ustawienia", "DomyślnyMagazyn", " 12", "12", " 12"},
      {"Ustawienia", "RokKsiegowy", 2025, "2025"},
      {"Ustawienia", "MiesiącKsiegowy", 11, "11"},
      {nullptr, "TypNumeracji", 2, "2"},
      {nullptr, "Styczeń", 1, "1"},
      {nullptr, "Luty", 2, "2"},
      {nullptr, "Marzec", 3, "3"},
      {nullptr, "Kwiecień", 4, "4"},
      {nullptr, "Maj", 5, "5"},
      {nullptr, "Czerwiec", 6, "6"},
      {nullptr, "Lipiec", 7, "7"},
      {nullptr, "Sierpień", 8, "8"},
      {nullptr, "Wrzesień", 9, "9"},
      {nullptr, "Październik", 10, "10"},
      {nullptr, "Listopad", 11, "11"},
      {nullptr, "Grudzień", 12, "12"},
      {"FakturaMailem", "Temat", "Faktura nr 1/2025", core::base64EncodeText("Faktura nr 1/2025")},
      {"FakturaMailem", "Tresc", body, core::base64EncodeText(body)},
      {"WezwanieDoZaplatyMailem", "Temat", "Wezwanie", core::base64EncodeText("Wezwanie")},
      {"WezwanieDoZaplatyMailem", "Tresc", "Proszę zapłacić.",
       core::base64EncodeText("Proszę zapłacić.")},
      {"NotaOdsetkowaMailem", "Temat", "Nota", core::base64EncodeText("Nota")},
      {"NotaOdsetkowaMailem", "Tresc", "Odsetki:\r\n12,00 zł",
       core::base64EncodeText("Odsetki:\r\n12,00 zł")},
      {"Place", "ZasadyPlacy", rt::Value(firmy), ""},
      {"Place", "ZasadyPlacyGlowne", rt::Value(glowne), ""},
      {"Place", "PrzyEksporcieKEDUUwzgledniajWspolnikow", false, "nie"},
      {"Place", "PrzyEksporcieKEDUGrupujPracownikowPoPESELLubImieniuINazwisku", false, "nie"},
      {"Place", "LiczbaMiesiecyZaliczaniaPlacWprzod", 3, "3"},
      {"Place", "KartaPrzychodowScalajPracownikow", true, "tak"},
      {"Rachunek", "Stopka", "Dziękujemy!\r\nZapraszamy ponownie",
       core::base64EncodeText("Dziękujemy!\r\nZapraszamy ponownie")},
      {"Portal", "Klucz", "klucz-portalu-ąę", ""},
  };

  // Every row that saving writes has a case here.
  std::set<const Wiersz*> covered;
  for (const Case& c : cases) {
    const Wiersz* w = rowOf(c.section, c.key);
    ASSERT_NE(w, nullptr) << c.key;
    covered.insert(w);
  }
  for (const Wiersz& w : options::katalog()) {
    if (w.zapis != options::Zapis::Nigdy) {
      EXPECT_TRUE(covered.count(&w)) << "no case for " << options::kluczWiersza(w);
    }
  }

  auto first = nowe();
  for (const Case& c : cases) put(*first, *rowOf(c.section, c.key), c.value);
  first->zapisz();

  auto disk = naDysku();
  const std::string yearSection = options::sekcjaRoku(2025);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const std::string stored = disk->get(c.section ? c.section : yearSection, c.key);
    if (!c.stored.empty()) {
      EXPECT_EQ(stored, c.stored);
    } else {
      EXPECT_FALSE(stored.empty());
      EXPECT_EQ(stored.find_first_of("\r\n"), std::string::npos);
    }
  }
  for (const char* section : {"ECommerce", "Ocr", "Portal"}) {
    const std::string stored =
        disk->get(section, section == std::string("Portal") ? "Klucz" : "Hasło");
    auto raw = core::base64Decode(stored);
    ASSERT_TRUE(raw) << section;
    EXPECT_EQ(raw->size() % 16, 0u) << section;
  }
  EXPECT_EQ(disk->get("Ocr", "Hasło").find("pssst"), std::string::npos);
  EXPECT_EQ(disk->get("Place", "ZasadyPlacy"), services::ZasadyPlacy::ZapiszDoB64(firmy.get()));
  EXPECT_EQ(disk->get("Place", "ZasadyPlacyGlowne"),
            services::ZasadyPlacy::ZapiszDoB64(glowne.get()));

  // Public variables and the languages change before the load, so that what
  // comes back can only come from the file.
  for (const Case& c : cases) {
    const Wiersz& w = *rowOf(c.section, c.key);
    if (w.cel == Cel::Publiczna && std::string(w.nazwa) != "RokKsiegowy") {
      host().set(w.nazwa, rt::Value("zmienione"));
    }
  }
  host().set("NumeracjaMiesiaca", rt::Value());
  services::TxtLanguage("pl");

  auto second = nowe();
  second->wczytaj(rt::Value(), rt::Value());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const Wiersz& w = *rowOf(c.section, c.key);
    const rt::Value got = take(*second, w);
    if (w.kod == options::Kod::Rul) {
      auto want = c.value.as<services::ZasadyPlacy>();
      auto have = got.as<services::ZasadyPlacy>();
      EXPECT_EQ(have->parametry(), want->parametry());
      continue;
    }
    EXPECT_EQ(got, c.loaded.isNothing() ? c.value : c.loaded);
  }
  EXPECT_TRUE(second->nieodczytaneKlucze().empty());

  // Read rules: with every key gone, only the rows read "always" change.
  std::filesystem::remove(ustawieniaPath());
  second->wczytaj(rt::Value(), rt::Value());
  const std::set<std::string> always = {"Nowosci", "KolorMenu", "Język"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const Wiersz& w = *rowOf(c.section, c.key);
    const rt::Value got = take(*second, w);
    if (w.kod == options::Kod::Rul) {
      EXPECT_TRUE(got.as<services::ZasadyPlacy>()->pusta());
    } else if (!c.section && std::string(c.key) != "TypNumeracji") {
      EXPECT_EQ(got, rt::Value(0)) << "an absent month key gives 0";
    } else if (always.count(c.key)) {
      EXPECT_NE(got, c.loaded.isNothing() ? c.value : c.loaded);
    } else {
      EXPECT_EQ(got, c.loaded.isNothing() ? c.value : c.loaded);
    }
  }

  // Logicals: any other text than "tak"/"nie" is false, except for the two
  // keys that are true unless "nie".
  auto other = core::IniFile::create();
  for (const Case& c : cases) {
    if (c.value.isLogical()) other->update(c.section, c.key, "x");
  }
  writeFile(ustawieniaPath(), other->serialize());
  second->wczytaj(rt::Value(), rt::Value());
  const std::set<std::string> trueUnlessNie = {"UsunLaczoneWZ",
                                               "PrzyEksporcieKEDUUwzgledniajWspolnikow"};
  for (const Case& c : cases) {
    if (!c.value.isLogical()) continue;
    EXPECT_EQ(take(*second, *rowOf(c.section, c.key)), rt::Value(trueUnlessNie.count(c.key) > 0))
        << c.key;
  }
}

TEST_F(CatalogRoundTrip, SavingWritesTheKeysOfEachSectionInItsOrder) {
  host().set("KatalogBiura", "");
  host().set("RokKsiegowy", 2026);
  auto o = nowe();
  o->ECommerceHaslo = "e";
  o->OcrHaslo = "o";
  o->zapisz();
  const std::string k = "KsiegowoscWprowadzanieDokumentow";
  const std::pair<const char*, std::vector<std::string>> sections[] = {
      {"Magazyn",
       {"DomyslnaIloscTowaruNaDokumencie", "DomyslnyTypDokumentuDlaWZ",
        "PreferowanyTypDokumentuDlaWZ", "PoziomWiecejMniejOknaWprowadzaniaDokumentu",
        "PozycjePokazujPKWiU", "PozycjePokazujEAN13", "PozycjePokazujOpis",
        "PozwalajZmieniacCenyWCzasieInwentaryzacji", "UsunLaczoneWZ", "PolaczPozycjeWZ",
        "WystawiajacFaktureNaPodstawieParagonuDodajInformacjeNaTematZrodlowegoParagonu",
        "MagazynPrzyWystawianiuDokumentuDrukujPZ", "MagazynPrzyWystawianiuDokumentuDrukujWZ"}},
      {"Ksiegowosc",
       {k + "ZmieniajPKPiR", k + "ZmieniajRejestrVAT", k + "OstrzegajPrzyRoznejDacieIMiesiacaVAT",
        k + "DataKsiegowaniaWg", k + "DataZdarzeniaGospodarczegoWg", k + "DataSprzedazyWg",
        k + "DataWplywuWg"}},
      {"Ocr", {"Dostawca", "Login", "Hasło", "Kompresja"}},
      {"Ustawienia",
       {"ZapobiegajZmianomVAT", "WyroznijCenyIndywidualne", "ZapamietajPozycjeWyboruTowaru",
        "TrybMenu", "KolorMenu", "UkryjCeneZakupu", "MaksymalizujOkna", "DomyślnyMagazyn",
        "RokKsiegowy", "MiesiącKsiegowy"}},
      {"Dsv",
       {"Kodowanie", "Separator", "PosiadaNaglowek", "PominWierszeNaglowka",
        "WymusKwalifikatorPola"}},
      {"RokKsięgowy2026",
       {"TypNumeracji", "Styczeń", "Luty", "Marzec", "Kwiecień", "Maj", "Czerwiec", "Lipiec",
        "Sierpień", "Wrzesień", "Październik", "Listopad", "Grudzień"}},
      {"Place",
       {"PrzyEksporcieKEDUUwzgledniajWspolnikow",
        "PrzyEksporcieKEDUGrupujPracownikowPoPESELLubImieniuINazwisku",
        "LiczbaMiesiecyZaliczaniaPlacWprzod", "KartaPrzychodowScalajPracownikow", "ZasadyPlacy",
        "ZasadyPlacyGlowne"}},
      {"ECommerce", {"Sklep", "Uri", "Login", "Hasło"}},
  };
  auto disk = naDysku();
  for (const auto& [section, expected] : sections) {
    // Keys of other components in the same section do not count.
    std::vector<std::string> written;
    for (const std::string& key : disk->keys(section)) {
      if (std::find(expected.begin(), expected.end(), key) != expected.end()) {
        written.push_back(key);
      }
    }
    EXPECT_EQ(written, expected) << section;
  }
}

}  // namespace
