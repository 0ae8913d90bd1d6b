/*
 * Holds the constant table that ties ini keys to the program's values, and works out the section
 * and key of a row. A row gives the kind and name of its target, the encoding, the rules for
 * reading and writing, and the steps in which both happen. CatalogAccess picks rows by step and
 * asks sekcjaWiersza() and kluczWiersza() where each is stored. A row without a section belongs to
 * the section of the accounting year, and a row without a key is a month, whose name comes from
 * the host at run time.
 */
#include "options/katalog.h"

#include <array>

#include "host/common/text.h"
#include "host/runtime/host.h"

namespace options {

namespace {

using C = Cel;
using K = Kod;
using O = Odczyt;
using Z = Zapis;
using KO = KrokOdczytu;
using KZ = KrokZapisu;

// Builds the row of one month's number. m must be from 1 to 12: it is used one-based, so
// miesiac(3) stands for element 2 of both NumeracjaMiesiaca and MiesiacE, 0 would turn into a huge
// index, and set() makes sure of 12 elements only. The rows are read in the Miesiace step but
// written in the Rok step, where order 5 puts them after TypNumeracji with 4.
constexpr Wiersz miesiac(int m) {
  // The first null sends the row to the year section, so each accounting year keeps its own twelve
  // numbers. The second makes kluczWiersza() take the key from MiesiacE, which a constant row
  // cannot do. Because the order of writing is the same for all months, their sequence in the file
  // follows that of the calls in the table.
  return {nullptr,
          nullptr,
          C::NumeracjaMiesiaca,
          "NumeracjaMiesiaca",
          K::Num,
          O::Zawsze,
          Z::Zawsze,
          KO::Miesiace,
          KZ::Rok,
          5,
          m};
}

// clang-format off
constexpr Wiersz kKatalog[] = {
  {"Drukarka", "MaksEgzemplarzyNaRaz", C::Publiczna, "DrukarkaMaksEgzemplarzyNaRaz", K::Num, O::GdyNieZero, Z::Nigdy, KO::Drukarka, KZ::Brak},
  {"Inne", "Nowosci", C::Pole, "Nowosci", K::Txt, O::Zawsze, Z::Zawsze, KO::Inne, KZ::Inne},

  {"Magazyn", "DomyslnaIloscTowaruNaDokumencie", C::Publiczna, "MagazynDomyslnaIloscTowaruNaDokumencie", K::Num, O::GdyJest, Z::Zawsze, KO::Magazyn, KZ::Magazyn, 1},
  {"Magazyn", "UsunLaczoneWZ", C::Publiczna, "MagazynUsunLaczoneWZ", K::Nie, O::GdyJest, Z::Zawsze, KO::Magazyn, KZ::Magazyn, 9},
  {"Magazyn", "PolaczPozycjeWZ", C::Publiczna, "MagazynPolaczPozycjeWZ", K::Tak, O::GdyJest, Z::Zawsze, KO::Magazyn, KZ::Magazyn, 10},
  {"Magazyn", "DomyslnyTypDokumentuDlaWZ", C::Publiczna, "DomyslnyTypDokumentuDlaWZ", K::Txt, O::GdyJest, Z::Zawsze, KO::Magazyn, KZ::Magazyn, 2},
  {"Magazyn", "PreferowanyTypDokumentuDlaWZ", C::Publiczna, "PreferowanyTypDokumentuDlaWZ", K::Num, O::GdyJest, Z::Zawsze, KO::Magazyn, KZ::Magazyn, 3},
  {"Magazyn", "PoziomWiecejMniejOknaWprowadzaniaDokumentu", C::Publiczna, "PoziomWiecejMniejOknaWprowadzaniaDokumentu", K::Num, O::GdyJest, Z::Zawsze, KO::Magazyn, KZ::Magazyn, 4},
  {"Magazyn", "PozycjePokazujPKWiU", C::Pole, "MagazynPozycjePokazujPKWiU", K::Tak, O::GdyJest, Z::Zawsze, KO::Magazyn, KZ::Magazyn, 5},
  {"Magazyn", "PozycjePokazujEAN13", C::Pole, "MagazynPozycjePokazujEAN13", K::Tak, O::GdyJest, Z::Zawsze, KO::Magazyn, KZ::Magazyn, 6},
  {"Magazyn", "PozycjePokazujOpis", C::Pole, "MagazynPozycjePokazujOpis", K::Tak, O::GdyJest, Z::Zawsze, KO::Magazyn, KZ::Magazyn, 7},
  {"Magazyn", "PozwalajZmieniacCenyWCzasieInwentaryzacji", C::Pole, "MagazynPozwalajZmieniacCenyWCzasieInwentaryzacji", K::Tak, O::GdyJest, Z::Zawsze, KO::Magazyn, KZ::Magazyn, 8},
  {"Magazyn", "WystawiajacFaktureNaPodstawieParagonuDodajInformacjeNaTematZrodlowegoParagonu", C::Pole, "WystawiajacFaktureNaPodstawieParagonuDodajInformacjeNaTematZrodlowegoParagonu", K::Tak, O::GdyJest, Z::Zawsze, KO::Magazyn, KZ::Magazyn, 11},
  {"Magazyn", "MagazynPrzyWystawianiuDokumentuDrukujPZ", C::Pole, "MagazynPrzyWystawianiuDokumentuDrukujPZ", K::Txt, O::GdyJest, Z::Zawsze, KO::Magazyn, KZ::Magazyn, 12},
  {"Magazyn", "MagazynPrzyWystawianiuDokumentuDrukujWZ", C::Pole, "MagazynPrzyWystawianiuDokumentuDrukujWZ", K::Txt, O::GdyJest, Z::Zawsze, KO::Magazyn, KZ::Magazyn, 13},

  {"Ksiegowosc", "KsiegowoscWprowadzanieDokumentowZmieniajPKPiR", C::Pole, "KsiegowoscWprowadzanieDokumentowZmieniajPKPiR", K::Tak, O::GdyJest, Z::Zawsze, KO::Ksiegowosc, KZ::Ksiegowosc},
  {"Ksiegowosc", "KsiegowoscWprowadzanieDokumentowZmieniajRejestrVAT", C::Pole, "KsiegowoscWprowadzanieDokumentowZmieniajRejestrVAT", K::Tak, O::GdyJest, Z::Zawsze, KO::Ksiegowosc, KZ::Ksiegowosc},
  {"Ksiegowosc", "KsiegowoscWprowadzanieDokumentowOstrzegajPrzyRoznejDacieIMiesiacaVAT", C::Pole, "KsiegowoscWprowadzanieDokumentowOstrzegajPrzyRoznejDacieIMiesiacaVAT", K::Tak, O::GdyJest, Z::Zawsze, KO::Ksiegowosc, KZ::Ksiegowosc},
  {"Ksiegowosc", "KsiegowoscWprowadzanieDokumentowDataSprzedazyWplywuWgDatyZdarzGosp", C::Pole, "KsiegowoscWprowadzanieDokumentowDataSprzedazyWg", K::Starszy, O::GdyJest, Z::Nigdy, KO::Ksiegowosc, KZ::Brak, 0, 0, "daty zdarzenia gospodarczego", "daty dokumentu"},
  {"Ksiegowosc", "KsiegowoscWprowadzanieDokumentowDataSprzedazyWg", C::Pole, "KsiegowoscWprowadzanieDokumentowDataSprzedazyWg", K::Txt, O::GdyJest, Z::Zawsze, KO::Ksiegowosc, KZ::Ksiegowosc, 3},
  {"Ksiegowosc", "KsiegowoscWprowadzanieDokumentowDataWplywuWg", C::Pole, "KsiegowoscWprowadzanieDokumentowDataWplywuWg", K::Txt, O::GdyJest, Z::Zawsze, KO::Ksiegowosc, KZ::Ksiegowosc, 4},
  {"Ksiegowosc", "KsiegowoscWprowadzanieDokumentowDataKsiegowaniaNaPodstawieDatyDokumentu", C::Pole, "KsiegowoscWprowadzanieDokumentowDataKsiegowaniaWg", K::Starszy, O::GdyJest, Z::Nigdy, KO::Ksiegowosc, KZ::Brak, 0, 0, "daty dokumentu", "obecnej daty"},
  {"Ksiegowosc", "KsiegowoscWprowadzanieDokumentowDataKsiegowaniaWg", C::Pole, "KsiegowoscWprowadzanieDokumentowDataKsiegowaniaWg", K::Txt, O::GdyJest, Z::Zawsze, KO::Ksiegowosc, KZ::Ksiegowosc, 1},
  {"Ksiegowosc", "KsiegowoscWprowadzanieDokumentowDataZdarzeniaGospodarczegoNaPodstawieDatyKsiegowania", C::Pole, "KsiegowoscWprowadzanieDokumentowDataZdarzeniaGospodarczegoWg", K::Starszy, O::GdyJest, Z::Nigdy, KO::Ksiegowosc, KZ::Brak, 0, 0, "daty księgowania", "daty dokumentu"},
  {"Ksiegowosc", "KsiegowoscWprowadzanieDokumentowDataZdarzeniaGospodarczegoWg", C::Pole, "KsiegowoscWprowadzanieDokumentowDataZdarzeniaGospodarczegoWg", K::Txt, O::GdyJest, Z::Zawsze, KO::Ksiegowosc, KZ::Ksiegowosc, 2},

  {"Rozrachunki", "RozrachunkiPokazTylkoNiezaplacone", C::Pole, "RozrachunkiPokazTylkoNiezaplacone", K::Tak, O::GdyJest, Z::Zawsze, KO::RozrachunkiDoUstawien, KZ::RozrachunkiIJpk},
  {"Rozrachunki", "RozrachunkiZKontrahentamiWszystkieLata", C::Pole, "RozrachunkiZKontrahentamiWszystkieLata", K::Tak, O::GdyJest, Z::Zawsze, KO::RozrachunkiDoUstawien, KZ::RozrachunkiIJpk},
  {"JPK", "BramkaMikroJPK", C::Pole, "cBramkaMikroJpk", K::Txt, O::GdyJest, Z::Zawsze, KO::RozrachunkiDoUstawien, KZ::RozrachunkiIJpk},
  {"ECommerce", "Sklep", C::Pole, "ECommerceSklep", K::Txt, O::GdyJest, Z::Zawsze, KO::RozrachunkiDoUstawien, KZ::ECommerce},
  {"ECommerce", "Uri", C::Pole, "ECommerceUri", K::Txt, O::GdyJest, Z::Zawsze, KO::RozrachunkiDoUstawien, KZ::ECommerce},
  {"ECommerce", "Login", C::Pole, "ECommerceLogin", K::Txt, O::GdyJest, Z::Zawsze, KO::RozrachunkiDoUstawien, KZ::ECommerce},
  {"ECommerce", "Hasło", C::Pole, "ECommerceHaslo", K::Enc, O::GdyNiePusty, Z::GdyNiePustyZostaw, KO::RozrachunkiDoUstawien, KZ::ECommerce},
  {"Ocr", "Dostawca", C::Pole, "OcrDostawca", K::Txt, O::GdyJest, Z::Zawsze, KO::RozrachunkiDoUstawien, KZ::Ocr},
  {"Ocr", "Login", C::Pole, "OcrLogin", K::Txt, O::GdyJest, Z::Zawsze, KO::RozrachunkiDoUstawien, KZ::Ocr},
  {"Ocr", "Hasło", C::Pole, "OcrHaslo", K::Enc, O::GdyNiePusty, Z::GdyNiePustyZostaw, KO::RozrachunkiDoUstawien, KZ::Ocr},
  {"Ocr", "Kompresja", C::Pole, "OcrKompresja", K::Num, O::GdyNiePusty, Z::Zawsze, KO::RozrachunkiDoUstawien, KZ::Ocr},
  {"Ustawienia", "ZapobiegajZmianomVAT", C::Pole, "ZapobiegajZmianomVAT", K::Tak, O::GdyJest, Z::Zawsze, KO::RozrachunkiDoUstawien, KZ::Ustawienia},
  {"Ustawienia", "WyroznijCenyIndywidualne", C::Pole, "WyroznijCenyIndywidualne", K::Tak, O::GdyJest, Z::Zawsze, KO::RozrachunkiDoUstawien, KZ::Ustawienia},
  {"Ustawienia", "ZapamietajPozycjeWyboruTowaru", C::Pole, "ZapamietajPozycjeWyboruTowaru", K::Tak, O::GdyJest, Z::Zawsze, KO::RozrachunkiDoUstawien, KZ::Ustawienia},
  {"Ustawienia", "TrybMenu", C::Pole, "TrybMenu", K::Num, O::GdyJest, Z::Zawsze, KO::RozrachunkiDoUstawien, KZ::Ustawienia},
  {"Ustawienia", "KolorMenu", C::Pole, "kolorMenu", K::NumLubNic, O::Zawsze, Z::Zawsze, KO::RozrachunkiDoUstawien, KZ::Ustawienia},
  {"Ustawienia", "UkryjCeneZakupu", C::Pole, "UkryjCeneZakupu", K::Tak, O::GdyJest, Z::Zawsze, KO::RozrachunkiDoUstawien, KZ::Ustawienia},
  {"Ustawienia", "MaksymalizujOkna", C::Akcesor, "MaksymalizujOkna", K::Tak, O::GdyJest, Z::Zawsze, KO::RozrachunkiDoUstawien, KZ::Ustawienia},
  {"Tłumaczenie", "Język", C::Jezyk, "TxtLanguage", K::Txt, O::Zawsze, Z::Zawsze, KO::Tlumaczenie, KZ::Tlumaczenie},
  {"Tłumaczenie", "Język-UI", C::JezykUi, "TxtUiLanguage", K::Txt, O::Zawsze, Z::Nigdy, KO::Tlumaczenie, KZ::Brak},
  {"PomocTechniczna", "EMailDoKontakuPomocyTechnicznej", C::Pole, "cEMailDoKontakuPomocyTechnicznej", K::Txt, O::GdyJest, Z::ZawszeBezOdstepow, KO::PomocTechniczna, KZ::PomocTechniczna},
  {"PomocTechniczna", "TelefonDoKontakuPomocyTechnicznej", C::Pole, "cTelefonDoKontakuPomocyTechnicznej", K::Txt, O::GdyJest, Z::ZawszeBezOdstepow, KO::PomocTechniczna, KZ::PomocTechniczna},

  {"Dsv", "Kodowanie", C::Pole, "DsvEncoding", K::Txt, O::GdyJest, Z::Zawsze, KO::Import, KZ::Import},
  {"Dsv", "Separator", C::Pole, "DsvSeparator", K::TxtTab, O::GdyJest, Z::Zawsze, KO::Import, KZ::Import},
  {"Dsv", "PosiadaNaglowek", C::Pole, "DsvHasHeader", K::Tak, O::GdyJest, Z::Zawsze, KO::Import, KZ::Import},
  {"Dsv", "PominWierszeNaglowka", C::Pole, "DsvSkipHeaderRows", K::Num, O::GdyJest, Z::Zawsze, KO::Import, KZ::Import},
  {"Dsv", "WymusKwalifikatorPola", C::Pole, "DsvForceQualifier", K::Tak, O::GdyJest, Z::Zawsze, KO::Import, KZ::Import},
  {"MT940", "Kodowanie", C::Pole, "MT940Encoding", K::Txt, O::GdyJest, Z::Zawsze, KO::Import, KZ::Import},

  {"Ustawienia", "DomyślnyMagazyn", C::Publiczna, "cDomyslnyMagazyn", K::TxtMagazyn, O::GdyJest, Z::Zawsze, KO::Rok, KZ::Rok, 1},
  {"Ustawienia", "RokKsiegowy", C::Publiczna, "RokKsiegowy", K::Num, O::GdyJest, Z::Zawsze, KO::Rok, KZ::Rok, 2},
  {"Ustawienia", "MiesiącKsiegowy", C::Publiczna, "MiesiacKsiegowy", K::Num, O::GdyJest, Z::Zawsze, KO::Rok, KZ::Rok, 3},
  {nullptr, "TypNumeracji", C::Publiczna, "TypNumeracji", K::Num, O::GdyJest, Z::Zawsze, KO::Rok, KZ::Rok, 4},
  miesiac(1), miesiac(2), miesiac(3), miesiac(4), miesiac(5), miesiac(6),
  miesiac(7), miesiac(8), miesiac(9), miesiac(10), miesiac(11), miesiac(12),

  {"FakturaMailem", "Temat", C::Publiczna, "cFakturaMailTemat", K::B64, O::GdyJest, Z::Zawsze, KO::TekstyMaili, KZ::TekstyMaili},
  {"FakturaMailem", "Tresc", C::Publiczna, "cFakturaMailTresc", K::B64, O::GdyJest, Z::Zawsze, KO::TekstyMaili, KZ::TekstyMaili},
  {"WezwanieDoZaplatyMailem", "Temat", C::Publiczna, "cWezwanieDoZaplatyMailTemat", K::B64, O::GdyJest, Z::Zawsze, KO::TekstyMaili, KZ::TekstyMaili},
  {"WezwanieDoZaplatyMailem", "Tresc", C::Publiczna, "cWezwanieDoZaplatyMailTresc", K::B64, O::GdyJest, Z::Zawsze, KO::TekstyMaili, KZ::TekstyMaili},
  {"NotaOdsetkowaMailem", "Temat", C::Publiczna, "cNotaOdsetkowaMailTemat", K::B64, O::GdyJest, Z::Zawsze, KO::TekstyMaili, KZ::TekstyMaili},
  {"NotaOdsetkowaMailem", "Tresc", C::Publiczna, "cNotaOdsetkowaMailTresc", K::B64, O::GdyJest, Z::Zawsze, KO::TekstyMaili, KZ::TekstyMaili},

  {"Place", "ZasadyPlacy", C::Zasady, "oFirmy", K::Rul, O::Zawsze, Z::Zawsze, KO::ZasadyFirmy, KZ::Place, 5},
  {"Place", "ZasadyPlacyGlowne", C::Zasady, "oGlowne", K::Rul, O::Zawsze, Z::Zawsze, KO::ZasadyGlowne, KZ::ZasadyGlowne},
  {"Place", "PrzyEksporcieKEDUUwzgledniajWspolnikow", C::Pole, "lPrzyEksporcieKEDUUwzgledniajWspolnikow", K::Nie, O::GdyJest, Z::Zawsze, KO::Place, KZ::Place, 1},
  {"Place", "PrzyEksporcieKEDUGrupujPracownikowPoPESELLubImieniuINazwisku", C::Pole, "lPrzyEksporcieKEDUGrupujPracownikowPoPESELLubImieniuINazwisku", K::Tak, O::GdyJest, Z::Zawsze, KO::Place, KZ::Place, 2},
  {"Place", "LiczbaMiesiecyZaliczaniaPlacWprzod", C::Pole, "nLiczbaMiesiecyZaliczaniaPlacWprzod", K::NumMin1, O::GdyJest, Z::Zawsze, KO::Place, KZ::Place, 3},
  {"Place", "KartaPrzychodowScalajPracownikow", C::Pole, "lPlaceKartaPrzychodowScalajPracownikow", K::Tak, O::GdyJest, Z::Zawsze, KO::Place, KZ::Place, 4},

  {"Rachunek", "Stopka", C::Publiczna, "cRachunekStopka", K::B64, O::GdyJest, Z::Zawsze, KO::RachunekIPortal, KZ::TekstyMaili},
  {"Portal", "Klucz", C::Pole, "PortalKlucz", K::Enc, O::GdyNiePusty, Z::GdyNiePustyUsun, KO::RachunekIPortal, KZ::Portal},
};
// clang-format on

}  // namespace

// The span covers static storage, so it and references to its rows stay valid for the whole run.
// CatalogAccess subtracts data() from a row's address to get its number, so rows must be handed on
// by reference. A new row needs no count changed elsewhere, as the sizes are taken from the span.
// Rows that are never written combine Zapis::Nigdy with KrokZapisu::Brak.
std::span<const Wiersz> katalog() {
  // Within a read step the table order decides when two keys fill one member. For
  // KsiegowoscWprowadzanieDokumentowDataSprzedazyWg the Starszy row stands first: "tak" there sets
  // "daty zdarzenia gospodarczego", and then the row with the member's own name replaces it if its
  // key has a text. If that key is empty, GdyJest passes it over and the first result stays. With
  // the two rows swapped, the Starszy key would win over the newer choice.
  return kKatalog;
}

// Loading and saving must arrive at the same name for a year, or the saved keys would not be found
// again, so both go through here. The year 2024 gives "RokKsięgowy2024", provided StrTrim writes a
// whole number without decimals. The prefix has "ę", unlike the variable and key RokKsiegowy.
std::string sekcjaRoku(double rok) {
  return "RokKsięgowy" + common::StrTrim(rok);
}

// rok matters only for rows without a section, which are TypNumeracji and the months. RokKsiegowy
// itself must keep a fixed section, because it has to be readable before the year that names the
// other section is known.
std::string sekcjaWiersza(const Wiersz& w, double rok) {
  return w.sekcja ? std::string(w.sekcja) : sekcjaRoku(rok);
}

// The month names are part of the stored format: with another text in MiesiacE the same month is
// looked for and written under another key. The host must therefore have set MiesiacE before the
// month rows are read or written, and with the same names each time.
std::string kluczWiersza(const Wiersz& w) {
  // Rows with a key return before the host is asked, so the other options work without MiesiacE.
  // TypNumeracji is one of them, although it has no section.
  if (w.klucz) return w.klucz;
  const rt::Value months = rt::host().get("MiesiacE");
  // With 11 names month 11 still passes and reads index 10, but month 12 raises. A missing name is
  // an error, unlike a missing number in CatalogAccess::get(), because months without a name would
  // have no keys to tell them apart.
  if (!months.isArray() || months.asArray()->size() < static_cast<std::size_t>(w.miesiac)) {
    rt::raise("Brak nazwy miesiąca " + std::to_string(w.miesiac) + " w zmiennej MiesiacE");
  }
  // Month 1 is element 0, the same shift as for NumeracjaMiesiaca, so a name and its number always
  // belong to the same month.
  return (*months.asArray())[static_cast<std::size_t>(w.miesiac - 1)].asText();
}

}  // namespace options
