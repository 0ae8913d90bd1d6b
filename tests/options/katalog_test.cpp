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

using options::Wiersz;

// Where a key's value lives, stated here for every key rather than taken from
// the catalogue row under test, so that a row pointing at the wrong target
// fails the round trip.
enum class Gdzie { Pole, Publiczna, Zasady, Jezyk, Miesiac };
// gdzie decides which other field counts: nazwa is set for Pole, Publiczna and Zasady and stays
// null for Jezyk and Miesiac, while miesiac is used by Miesiac alone. Code must look at gdzie
// before it touches nazwa.
struct Target {
  Gdzie gdzie;
  const char* nazwa = nullptr;  // member, public variable or rules member
  int miesiac = 0;              // 1..12: element of NumeracjaMiesiaca
};
// A member of the options object or one of its accessors.
Target pole(const char* nazwa) {
  return {Gdzie::Pole, nazwa};
}
Target publiczna(const char* nazwa) {
  return {Gdzie::Publiczna, nazwa};
}
Target zasady(const char* nazwa) {
  return {Gdzie::Zasady, nazwa};
}
Target jezyk() {
  return {Gdzie::Jezyk};
}
Target miesiac(int m) {
  return {Gdzie::Miesiac, nullptr, m};
}

// The key in the file and the name in memory are given separately because they often differ:
// "Separator" in section Dsv lives in the member DsvSeparator, and "PozycjePokazujOpis" in
// MagazynPozycjePokazujOpis.
struct Case {
  const char* section;  // nullptr: the year section
  const char* key;
  Target target;
  rt::Value value;
  // The stored text; empty for values stored in a form of their own
  // (credentials, payroll rules), checked separately.
  std::string stored;
  // Needed where loading does not give back what was put in: the help telephone " 22 123 45 67" is
  // stored and loaded without its leading space. The separator needs no entry, since a tab is
  // stored as "TAB" and must come back as a tab.
  rt::Value loaded = {};  // nothing: the value itself
};

// Finds the row by section and key together, as keys repeat: "Login" stands in both ECommerce and
// Ocr. A null section matches only rows without one. The pointer outlives the loop and its address
// later identifies the row, so katalog() has to hand out the same lasting rows on every call.
const Wiersz* rowOf(const char* section, const char* key) {
  for (const Wiersz& w : options::katalog()) {
    const bool sameSection = section ? (w.sekcja && std::string(w.sekcja) == section) : !w.sekcja;
    if (sameSection && options::kluczWiersza(w) == key) return &w;
  }
  return nullptr;
}

// put and take are mirror images that reach a value by the route its Target names, without asking
// the catalogue. A new kind of Gdzie needs a branch in both.
class CatalogRoundTrip : public opcje_test::OpcjeFixture {
 protected:
  void put(options::Opcje& o, const Target& t, const rt::Value& v) {
    switch (t.gdzie) {
      case Gdzie::Pole:
        o.set(t.nazwa, v, rt::Access::Self);
        break;
      case Gdzie::Publiczna:
        host().set(t.nazwa, v);
        break;
      case Gdzie::Zasady:
        o.oZasadyPlacy->set(t.nazwa, v);
        break;
      case Gdzie::Jezyk:
        // The language belongs to the program, not to the options object: TxtLanguage with an
        // argument sets it and without one returns it. That is why the test has to switch it away
        // before loading.
        services::TxtLanguage(v.asText());
        break;
      case Gdzie::Miesiac: {
        rt::Value a = host().get("NumeracjaMiesiaca");
        // The first month put creates the array of twelve, and the later ones find it there and
        // fill in their own element.
        if (!a.isArray()) {
          a = rt::Value(rt::makeArray(12));
          host().set("NumeracjaMiesiaca", a);
        }
        (*a.asArray())[static_cast<std::size_t>(t.miesiac - 1)] = v;
        break;
      }
    }
  }
  rt::Value take(options::Opcje& o, const Target& t) {
    switch (t.gdzie) {
      case Gdzie::Pole:
        return o.get(t.nazwa, rt::Access::Self);
      case Gdzie::Publiczna:
        return host().get(t.nazwa);
      case Gdzie::Zasady:
        return o.oZasadyPlacy->get(t.nazwa);
      case Gdzie::Jezyk:
        return services::TxtLanguage();
      case Gdzie::Miesiac:
        // The variable must hold an array by now. The test clears it before loading, so it is the
        // load that has to build it again.
        return (
            *host().get("NumeracjaMiesiaca").asArray())[static_cast<std::size_t>(t.miesiac - 1)];
    }
    return {};
  }
};

// Makes payroll rules with a single parameter set. The test gives its two rule sets different
// parameters, so a mix-up between oFirmy and oGlowne shows when they are compared.
std::shared_ptr<services::ZasadyPlacy> rules(const char* name, double value) {
  auto r = std::make_shared<services::ZasadyPlacy>();
  r->ustawParametr(name, value);
  return r;
}

// Runs in stages that build on each other: check that the cases cover the catalogue, save from one
// object, inspect the file, load into a second object, load again with no file, then load a file
// of unreadable logicals. The last two stages reuse the second object and the host variables as
// the stage before left them, so the order matters.
TEST_F(CatalogRoundTrip, EveryWrittenRowSurvivesSaveAndLoadWithItsEncoding) {
  host().set("KatalogBiura", "");  // the main payroll rules live in the root file
  // Line breaks and Polish letters are both in the text, so the case shows that a multi-line value
  // fits on one line of the file as base64 and comes back unchanged.
  const std::string body = "Dzień dobry,\r\nw załączeniu faktura.\r\nŻółć";
  auto firmy = rules("KwotaWolnaOdPodatku", 31000);
  auto glowne = rules("SkladkaZdrowotna", 9.5);
  // Some values are bound by later stages. RokKsiegowy is 2025 because the year section is looked
  // up under that year. Months hold their own number, so swapped months show and none equals the 0
  // of an absent key. The values of Nowosci, KolorMenu and Język must differ from what a load
  // without a file gives them.
  const Case cases[] = {
      {"Inne", "Nowosci", pole("Nowosci"), "wersja 7.2", "wersja 7.2"},
      {"Magazyn", "DomyslnaIloscTowaruNaDokumencie",
       publiczna("MagazynDomyslnaIloscTowaruNaDokumencie"), 2.5, "2.5"},
      {"Magazyn", "UsunLaczoneWZ", publiczna("MagazynUsunLaczoneWZ"), false, "nie"},
      {"Magazyn", "PolaczPozycjeWZ", publiczna("MagazynPolaczPozycjeWZ"), true, "tak"},
      {"Magazyn", "DomyslnyTypDokumentuDlaWZ", publiczna("DomyslnyTypDokumentuDlaWZ"), "FV", "FV"},
      {"Magazyn", "PreferowanyTypDokumentuDlaWZ", publiczna("PreferowanyTypDokumentuDlaWZ"), 3,
       "3"},
      {"Magazyn", "PoziomWiecejMniejOknaWprowadzaniaDokumentu",
       publiczna("PoziomWiecejMniejOknaWprowadzaniaDokumentu"), -1, "-1"},
      {"Magazyn", "PozycjePokazujPKWiU", pole("MagazynPozycjePokazujPKWiU"), false, "nie"},
      {"Magazyn", "PozycjePokazujEAN13", pole("MagazynPozycjePokazujEAN13"), false, "nie"},
      {"Magazyn", "PozycjePokazujOpis", pole("MagazynPozycjePokazujOpis"), true, "tak"},
      {"Magazyn", "PozwalajZmieniacCenyWCzasieInwentaryzacji",
       pole("MagazynPozwalajZmieniacCenyWCzasieInwentaryzacji"), true, "tak"},
      {"Magazyn", "WystawiajacFaktureNaPodstawieParagonuDodajInformacjeNaTematZrodlowegoParagonu",
       pole("WystawiajacFaktureNaPodstawieParagonuDodajInformacjeNaTematZrodlowegoParagonu"), false,
       "nie"},
      {"Magazyn", "MagazynPrzyWystawianiuDokumentuDrukujPZ",
       pole("MagazynPrzyWystawianiuDokumentuDrukujPZ"), "zawsze", "zawsze"},
      {"Magazyn", "MagazynPrzyWystawianiuDokumentuDrukujWZ",
       pole("MagazynPrzyWystawianiuDokumentuDrukujWZ"), "nigdy", "nigdy"},
      {"Ksiegowosc", "KsiegowoscWprowadzanieDokumentowZmieniajPKPiR",
       pole("KsiegowoscWprowadzanieDokumentowZmieniajPKPiR"), true, "tak"},
      {"Ksiegowosc", "KsiegowoscWprowadzanieDokumentowZmieniajRejestrVAT",
       pole("KsiegowoscWprowadzanieDokumentowZmieniajRejestrVAT"), false, "nie"},
      {"Ksiegowosc", "KsiegowoscWprowadzanieDokumentowOstrzegajPrzyRoznejDacieIMiesiacaVAT",
       pole("KsiegowoscWprowadzanieDokumentowOstrzegajPrzyRoznejDacieIMiesiacaVAT"), true, "tak"},
      {"Ksiegowosc", "KsiegowoscWprowadzanieDokumentowDataSprzedazyWg",
       pole("KsiegowoscWprowadzanieDokumentowDataSprzedazyWg"), "obecnej daty", "obecnej daty"},
      {"Ksiegowosc", "KsiegowoscWprowadzanieDokumentowDataWplywuWg",
       pole("KsiegowoscWprowadzanieDokumentowDataWplywuWg"), "daty księgowania",
       "daty księgowania"},
      {"Ksiegowosc", "KsiegowoscWprowadzanieDokumentowDataKsiegowaniaWg",
       pole("KsiegowoscWprowadzanieDokumentowDataKsiegowaniaWg"), "obecnej daty", "obecnej daty"},
      {"Ksiegowosc", "KsiegowoscWprowadzanieDokumentowDataZdarzeniaGospodarczegoWg",
       pole("KsiegowoscWprowadzanieDokumentowDataZdarzeniaGospodarczegoWg"), "daty dokumentu",
       "daty dokumentu"},
      {"Rozrachunki", "RozrachunkiPokazTylkoNiezaplacone",
       pole("RozrachunkiPokazTylkoNiezaplacone"), false, "nie"},
      {"Rozrachunki", "RozrachunkiZKontrahentamiWszystkieLata",
       pole("RozrachunkiZKontrahentamiWszystkieLata"), true, "tak"},
      {"JPK", "BramkaMikroJPK", pole("cBramkaMikroJpk"), "https://bramka.example/api",
       "https://bramka.example/api"},
      {"ECommerce", "Sklep", pole("ECommerceSklep"), "Sklep Ala", "Sklep Ala"},
      {"ECommerce", "Uri", pole("ECommerceUri"), "https://sklep.example", "https://sklep.example"},
      {"ECommerce", "Login", pole("ECommerceLogin"), "ala", "ala"},
      {"ECommerce", "Hasło", pole("ECommerceHaslo"), "tajne Hasło 1", ""},
      {"Ocr", "Dostawca", pole("OcrDostawca"), "ocr.example", "ocr.example"},
      {"Ocr", "Login", pole("OcrLogin"), "jan", "jan"},
      {"Ocr", "Hasło", pole("OcrHaslo"), "pssst", ""},
      {"Ocr", "Kompresja", pole("OcrKompresja"), 75, "75"},
      {"Ustawienia", "ZapobiegajZmianomVAT", pole("ZapobiegajZmianomVAT"), true, "tak"},
      {"Ustawienia", "WyroznijCenyIndywidualne", pole("WyroznijCenyIndywidualne"), true, "tak"},
      {"Ustawienia", "ZapamietajPozycjeWyboruTowaru", pole("ZapamietajPozycjeWyboruTowaru"), false,
       "nie"},
      {"Ustawienia", "TrybMenu", pole("TrybMenu"), 2, "2"},
      {"Ustawienia", "KolorMenu", pole("kolorMenu"), 16711680, "16711680"},
      {"Ustawienia", "UkryjCeneZakupu", pole("UkryjCeneZakupu"), true, "tak"},
      {"Ustawienia", "MaksymalizujOkna", pole("MaksymalizujOkna"), true, "tak"},
      {"Tłumaczenie", "Język", jezyk(), "en", "en"},
      {"PomocTechniczna", "EMailDoKontakuPomocyTechnicznej",
       pole("cEMailDoKontakuPomocyTechnicznej"), "  pomoc@biuro.example ", "pomoc@biuro.example",
       "pomoc@biuro.example"},
      {"PomocTechniczna", "TelefonDoKontakuPomocyTechnicznej",
       pole("cTelefonDoKontakuPomocyTechnicznej"), " 22 123 45 67", "22 123 45 67", "22 123 45 67"},
      {"Dsv", "Kodowanie", pole("DsvEncoding"), "CP1250", "CP1250"},
      {"Dsv", "Separator", pole("DsvSeparator"), "\t", "TAB"},
      {"Dsv", "PosiadaNaglowek", pole("DsvHasHeader"), false, "nie"},
      {"Dsv", "PominWierszeNaglowka", pole("DsvSkipHeaderRows"), 2, "2"},
      {"Dsv", "WymusKwalifikatorPola", pole("DsvForceQualifier"), true, "tak"},
      {"MT940", "Kodowanie", pole("MT940Encoding"), "CP852", "CP852"},
      {"Ustawienia", "DomyślnyMagazyn", publiczna("cDomyslnyMagazyn"), " 12", "12", " 12"},
      {"Ustawienia", "RokKsiegowy", publiczna("RokKsiegowy"), 2025, "2025"},
      {"Ustawienia", "MiesiącKsiegowy", publiczna("MiesiacKsiegowy"), 11, "11"},
      {nullptr, "TypNumeracji", publiczna("TypNumeracji"), 2, "2"},
      {nullptr, "Styczeń", miesiac(1), 1, "1"},
      {nullptr, "Luty", miesiac(2), 2, "2"},
      {nullptr, "Marzec", miesiac(3), 3, "3"},
      {nullptr, "Kwiecień", miesiac(4), 4, "4"},
      {nullptr, "Maj", miesiac(5), 5, "5"},
      {nullptr, "Czerwiec", miesiac(6), 6, "6"},
      {nullptr, "Lipiec", miesiac(7), 7, "7"},
      {nullptr, "Sierpień", miesiac(8), 8, "8"},
      {nullptr, "Wrzesień", miesiac(9), 9, "9"},
      {nullptr, "Październik", miesiac(10), 10, "10"},
      {nullptr, "Listopad", miesiac(11), 11, "11"},
      {nullptr, "Grudzień", miesiac(12), 12, "12"},
      {"FakturaMailem", "Temat", publiczna("cFakturaMailTemat"), "Faktura nr 1/2025",
       core::base64EncodeText("Faktura nr 1/2025")},
      {"FakturaMailem", "Tresc", publiczna("cFakturaMailTresc"), body,
       core::base64EncodeText(body)},
      {"WezwanieDoZaplatyMailem", "Temat", publiczna("cWezwanieDoZaplatyMailTemat"), "Wezwanie",
       core::base64EncodeText("Wezwanie")},
      {"WezwanieDoZaplatyMailem", "Tresc", publiczna("cWezwanieDoZaplatyMailTresc"),
       "Proszę zapłacić.", core::base64EncodeText("Proszę zapłacić.")},
      {"NotaOdsetkowaMailem", "Temat", publiczna("cNotaOdsetkowaMailTemat"), "Nota",
       core::base64EncodeText("Nota")},
      {"NotaOdsetkowaMailem", "Tresc", publiczna("cNotaOdsetkowaMailTresc"), "Odsetki:\r\n12,00 zł",
       core::base64EncodeText("Odsetki:\r\n12,00 zł")},
      {"Place", "ZasadyPlacy", zasady("oFirmy"), rt::Value(firmy), ""},
      {"Place", "ZasadyPlacyGlowne", zasady("oGlowne"), rt::Value(glowne), ""},
      {"Place", "PrzyEksporcieKEDUUwzgledniajWspolnikow",
       pole("lPrzyEksporcieKEDUUwzgledniajWspolnikow"), false, "nie"},
      {"Place", "PrzyEksporcieKEDUGrupujPracownikowPoPESELLubImieniuINazwisku",
       pole("lPrzyEksporcieKEDUGrupujPracownikowPoPESELLubImieniuINazwisku"), false, "nie"},
      {"Place", "LiczbaMiesiecyZaliczaniaPlacWprzod", pole("nLiczbaMiesiecyZaliczaniaPlacWprzod"),
       3, "3"},
      {"Place", "KartaPrzychodowScalajPracownikow", pole("lPlaceKartaPrzychodowScalajPracownikow"),
       true, "tak"},
      {"Rachunek", "Stopka", publiczna("cRachunekStopka"), "Dziękujemy!\r\nZapraszamy ponownie",
       core::base64EncodeText("Dziękujemy!\r\nZapraszamy ponownie")},
      {"Portal", "Klucz", pole("PortalKlucz"), "klucz-portalu-ąę", ""},
  };

  // Every row that saving writes has a case here.
  std::set<const Wiersz*> covered;
  // A case whose section and key match no row stops the test here, so a mistyped key cannot pass
  // as covered. Rows are collected by address, which keeps equal keys of different sections apart.
  for (const Case& c : cases) {
    const Wiersz* w = rowOf(c.section, c.key);
    ASSERT_NE(w, nullptr) << c.key;
    covered.insert(w);
  }
  for (const Wiersz& w : options::katalog()) {
    // Rows that are never saved need no case. Any other row added to the catalogue fails here
    // until it gets one.
    if (w.zapis != options::Zapis::Nigdy) {
      EXPECT_TRUE(covered.count(&w)) << "no case for " << options::kluczWiersza(w);
    }
  }

  auto first = nowe();
  // All values are in place before the single save, so a row that writes into another row's key
  // spoils that key's stored text.
  for (const Case& c : cases) put(*first, c.target, c.value);
  first->zapisz();

  auto disk = naDysku();
  const std::string yearSection = options::sekcjaRoku(2025);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const std::string stored = disk->get(c.section ? c.section : yearSection, c.key);
    // Five cases leave the stored text empty: the two passwords, the portal key and the two sets
    // of payroll rules. For these only general properties are checked here, that something was
    // written and that it stays on one line; their own checks follow below.
    if (!c.stored.empty()) {
      EXPECT_EQ(stored, c.stored);
    } else {
      EXPECT_FALSE(stored.empty());
      EXPECT_EQ(stored.find_first_of("\r\n"), std::string::npos);
    }
  }
  for (const char* section : {"ECommerce", "Ocr", "Portal"}) {
    // Portal keeps its secret under "Klucz", the other two sections under "Hasło".
    const std::string stored =
        disk->get(section, section == std::string("Portal") ? "Klucz" : "Hasło");
    auto raw = core::base64Decode(stored);
    ASSERT_TRUE(raw) << section;
    // The decoded bytes must fill whole blocks of 16, whatever the length of the text: "pssst" has
    // 5 bytes, so it cannot have been stored as bare base64 of itself.
    EXPECT_EQ(raw->size() % 16, 0u) << section;
  }
  EXPECT_EQ(disk->get("Ocr", "Hasło").find("pssst"), std::string::npos);
  // The expected text comes from serialising the same rule objects that were put in, each checked
  // against its own key, so rules saved under the other key would fail.
  EXPECT_EQ(disk->get("Place", "ZasadyPlacy"), services::ZasadyPlacy::ZapiszDoB64(firmy.get()));
  EXPECT_EQ(disk->get("Place", "ZasadyPlacyGlowne"),
            services::ZasadyPlacy::ZapiszDoB64(glowne.get()));

  // Public variables and the languages change before the load, so that what
  // comes back can only come from the file.
  for (const Case& c : cases) {
    // The kind is tested first because nazwa is null for the months and the language, and a
    // std::string must not be built from null. RokKsiegowy keeps its 2025, the year whose section
    // holds the numbering keys.
    if (c.target.gdzie == Gdzie::Publiczna && std::string(c.target.nazwa) != "RokKsiegowy") {
      host().set(c.target.nazwa, rt::Value("zmienione"));
    }
  }
  host().set("NumeracjaMiesiaca", rt::Value());
  services::TxtLanguage("pl");

  // Members need no reset like the one above, since a new object does not carry the values put
  // into the first.
  auto second = nowe();
  second->wczytaj(rt::Value(), rt::Value());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const rt::Value got = take(*second, c.target);
    // Loaded rules are rebuilt from the stored text and are not the object that was put in, so
    // their parameters are compared and the general comparison below is skipped.
    if (c.target.gdzie == Gdzie::Zasady) {
      auto want = c.value.as<services::ZasadyPlacy>();
      auto have = got.as<services::ZasadyPlacy>();
      EXPECT_EQ(have->parametry(), want->parametry());
      continue;
    }
    // For the help e-mail this expects the trimmed address from loaded; for OcrKompresja, which
    // has no loaded value, it expects the 75 that was put in.
    EXPECT_EQ(got, c.loaded.isNothing() ? c.value : c.loaded);
  }
  EXPECT_TRUE(second->nieodczytaneKlucze().empty());

  // Read rules: with every key gone, only the rows read "always" change.
  std::filesystem::remove(ustawieniaPath());
  // The object still holds everything from the first load, so a row that leaves its target alone
  // when the key is absent shows the earlier value, and a row that reads regardless shows
  // something else.
  second->wczytaj(rt::Value(), rt::Value());
  const std::set<std::string> always = {"Nowosci", "KolorMenu", "Język"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const rt::Value got = take(*second, c.target);
    // The order of the branches matters. Rules come first, as they must turn empty rather than
    // equal a value. Months are then recognised by their null section, which TypNumeracji shares,
    // so it is named as the exception and falls through to the last branch, where it must still be
    // 2.
    if (c.target.gdzie == Gdzie::Zasady) {
      EXPECT_TRUE(got.as<services::ZasadyPlacy>()->pusta());
    } else if (!c.section && std::string(c.key) != "TypNumeracji") {
      EXPECT_EQ(got, rt::Value(0)) << "an absent month key gives 0";
    } else if (always.count(c.key)) {
      // Only the change is checked here, not the value that an absent key gives.
      EXPECT_NE(got, c.loaded.isNothing() ? c.value : c.loaded);
    } else {
      EXPECT_EQ(got, c.loaded.isNothing() ? c.value : c.loaded);
    }
  }

  // Logicals: any other text than "tak"/"nie" is false, except for the two
  // keys that are true unless "nie".
  auto other = core::IniFile::create();
  for (const Case& c : cases) {
    // The section is passed on as it stands, so a logical case must name one. The cases of the
    // year section, where it is null, all hold numbers and are skipped.
    if (c.value.isLogical()) other->update(c.section, c.key, "x");
  }
  writeFile(ustawieniaPath(), other->serialize());
  // The file now has "x" for each logical and no other key. PolaczPozycjeWZ was true and must turn
  // false, while UsunLaczoneWZ was false and must turn true, so both rules show as a change of
  // value.
  second->wczytaj(rt::Value(), rt::Value());
  const std::set<std::string> trueUnlessNie = {"UsunLaczoneWZ",
                                               "PrzyEksporcieKEDUUwzgledniajWspolnikow"};
  for (const Case& c : cases) {
    if (!c.value.isLogical()) continue;
    EXPECT_EQ(take(*second, c.target), rt::Value(trueUnlessNie.count(c.key) > 0)) << c.key;
  }
}

// Checks the order of the keys within each section after one save, with lists written out here
// instead of taken from the catalogue. The order of the sections themselves is not checked.
TEST_F(CatalogRoundTrip, SavingWritesTheKeysOfEachSectionInItsOrder) {
  host().set("KatalogBiura", "");
  // The year decides the name of the section with the numbering keys, so 2026 here goes with
  // "RokKsięgowy2026" in the list below.
  host().set("RokKsiegowy", 2026);
  auto o = nowe();
  // Both passwords get a text, so that the rows for "Hasło" expected in ECommerce and Ocr have
  // something to store.
  o->ECommerceHaslo = "e";
  o->OcrHaslo = "o";
  o->zapisz();
  const std::string k = "KsiegowoscWprowadzanieDokumentow";
  // The lists follow the order of writing, which is not that of the cases in the test above: in
  // Ksiegowosc DataKsiegowaniaWg comes before DataSprzedazyWg here. A key that is added or moved
  // in saving has to be added or moved here too.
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
    // Going through the file's keys, not the expected ones, keeps them in the order they stand in
    // the file. A missing, repeated or misplaced key then makes the two lists differ.
    for (const std::string& key : disk->keys(section)) {
      if (std::find(expected.begin(), expected.end(), key) != expected.end()) {
        written.push_back(key);
      }
    }
    EXPECT_EQ(written, expected) << section;
  }
}

}  // namespace
