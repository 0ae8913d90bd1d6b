// Opcje: the application options object. One object of this class, kept by
// the host in its public variable `Opcje`, holds the program-wide options;
// it loads them (wczytaj) from the settings file Ustawienia.ini of the root
// folder, from the footers of the data folder, from the office-wide settings
// file and the default payroll rules, and saves them back (zapisz). It also
// loads and saves the host public variables listed in the catalogue
// (katalog.h), hands the settings objects to the printing, forms and mail
// components so that they keep their own keys, and sets the translation
// library's languages.
//
// By name (class function OPCJE): the 46 members below (the three internal
// ones, then those of WartosciOpcji), in declaration order,
// internal ones (lMaksymalizujOkna, oOpcjeSQL, oAes) refused to the host; the
// messages wczytajOpcjeKtoreBylyKiedysWFirmie, aes, encrypt, decrypt
// (internal), MaksymalizujOkna, init, wczytaj, zapisz, Sql,
// uaktualnijZasadyPlacy and the class message initClass. Names are matched
// without regard to letter case.
//
// Credentials (ECommerceHaslo, OcrHaslo, PortalKlucz) are stored encrypted
// with the credential cipher (host/core/aes.h). A stored value that cannot
// be decrypted (or a Base64 text that cannot be decoded) leaves its target as
// it was and loading goes on; nieodczytaneKlucze() names it, and saving
// leaves the stored text in the file as long as the target still holds the
// value it kept.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/aes.h"
#include "host/core/change_journal.h"
#include "host/core/ini_file.h"
#include "host/core/opcje_rdzenia.h"
#include "host/core/opcje_sql.h"
#include "host/core/wczytane_klucze.h"
#include "host/runtime/object.h"

extern "C" rt::ClassObject* OPCJE();

namespace options {

// A key of the settings file whose stored value could not be decoded (Base64)
// or decrypted (credentials) by the last load.
struct NieodczytanyKlucz {
  std::string sekcja;
  std::string klucz;
  friend bool operator==(const NieodczytanyKlucz&, const NieodczytanyKlucz&) = default;
};

// The options visible to the host (members 4-46 of Opcje), each with its
// default: init puts every one of them back to these values.
struct WartosciOpcji {
  std::string Nowosci;
  bool ZapobiegajZmianomVAT = false;
  bool WyroznijCenyIndywidualne = false;
  bool ZapamietajPozycjeWyboruTowaru = true;
  bool UkryjCeneZakupu = false;
  std::string StopkaFaktury;
  std::string StopkaWZ;
  double MaxIloscIkonPaskaNarzedzi = 100;
  double TrybMenu = 1;
  std::optional<double> kolorMenu;
  std::string PortalKlucz;
  std::string ECommerceSklep;
  std::string ECommerceUri;
  std::string ECommerceLogin;
  std::string ECommerceHaslo;
  std::string OcrDostawca;
  std::string OcrLogin;
  std::string OcrHaslo;
  double OcrKompresja = 50;
  bool MagazynPozycjePokazujPKWiU = true;
  bool MagazynPozycjePokazujEAN13 = true;
  bool MagazynPozycjePokazujOpis = false;
  bool MagazynPozwalajZmieniacCenyWCzasieInwentaryzacji = false;
  std::string MagazynPrzyWystawianiuDokumentuDrukujWZ = "pytaj";
  std::string MagazynPrzyWystawianiuDokumentuDrukujPZ = "pytaj";
  bool KsiegowoscWprowadzanieDokumentowZmieniajPKPiR = false;
  bool KsiegowoscWprowadzanieDokumentowZmieniajRejestrVAT = true;
  bool KsiegowoscWprowadzanieDokumentowOstrzegajPrzyRoznejDacieIMiesiacaVAT = false;
  std::string KsiegowoscWprowadzanieDokumentowDataKsiegowaniaWg = "daty dokumentu";
  std::string KsiegowoscWprowadzanieDokumentowDataZdarzeniaGospodarczegoWg = "daty księgowania";
  std::string KsiegowoscWprowadzanieDokumentowDataSprzedazyWg = "daty zdarzenia gospodarczego";
  std::string KsiegowoscWprowadzanieDokumentowDataWplywuWg = "daty dokumentu";
  bool RozrachunkiPokazTylkoNiezaplacone = true;
  bool RozrachunkiZKontrahentamiWszystkieLata = false;
  rt::ObjectPtr oZasadyPlacy;  // made by init
  bool lPrzyEksporcieKEDUUwzgledniajWspolnikow = true;
  bool lPrzyEksporcieKEDUGrupujPracownikowPoPESELLubImieniuINazwisku = true;
  double nLiczbaMiesiecyZaliczaniaPlacWprzod = 1;
  bool lPlaceKartaPrzychodowScalajPracownikow = false;
  bool WystawiajacFaktureNaPodstawieParagonuDodajInformacjeNaTematZrodlowegoParagonu = true;
  std::string cEMailDoKontakuPomocyTechnicznej;
  std::string cTelefonDoKontakuPomocyTechnicznej;
  // The tax authority's production gateway for JPK submissions.
  std::string cBramkaMikroJpk = "https://e-dokumenty.mf.gov.pl";
};

// One key a save wrote: what a later change history needs to know.
struct ZapisanaZmiana {
  std::string plik;                  // the file written
  std::string sekcja;                // "" for a footer file
  std::string klucz;                 // key of the settings file, or the option of a footer file
  std::optional<std::string> stara;  // as this process loaded it; nothing: absent
  std::optional<std::string> nowa;   // as written; nothing: removed
  // A credential: its values are left out (both nothing), a secret never
  // leaves the options object; `usuniete` tells whether it was removed.
  bool poswiadczenie = false;
  bool usuniete = false;
  // Written only because the file lacked the key: the value is what loading
  // gave the option, so nobody changed it.
  bool uzupelnienie = false;
};

// The history entry of a written key: where it is, the option's name, and
// its old and new value as the user reads them (long texts decoded, a
// credential only as "zmieniono" or "usunięto").
core::JournalChange wpisHistorii(const ZapisanaZmiana& z);

// True for a key of the settings file that holds a credential: "Hasło" of
// any section (mail account, SQL server, e-commerce, OCR) and every
// encrypted key of the catalogue (the portal key).
bool czyPoswiadczenie(std::string_view sekcja, std::string_view klucz);

class Opcje : public core::OpcjeRdzenia, public WartosciOpcji {
 public:
  RT_CLASS(OPCJE)

  // 1-3: internal.
  bool lMaksymalizujOkna = false;
  std::shared_ptr<core::OpcjeSQL> oOpcjeSQL;
  std::shared_ptr<core::Aes> oAes;
  // 4-46: visible to the host, in WartosciOpcji.

  // Runs the base class's init, sets every default of WartosciOpcji and
  // MaksymalizujOkna to false, makes the payroll rules
  // set through the host function "ZasadyPlacyZestaw" (a missing function is
  // a run-time error) and, last, a new OpcjeSQL. oAes stays empty.
  void init() override;

  // Loads the options; `rok` a number sets the accounting year, `pominRok`
  // true leaves the year-dependent state alone (nothing counts as false).
  void wczytaj(const rt::Value& rok, const rt::Value& pominRok);
  void wczytaj() override { wczytaj(rt::Value(), rt::Value()); }
  // Saves the options. The settings file of the office folder that cannot be
  // written is reported to the user (Niepowodzenie) naming the file; saving
  // still completes.
  //
  // Several workstations share one settings file, so a save writes a key
  // only when this process changed it: when the value it would write differs
  // (decoded: numbers as numbers, credentials as clear text) from what the
  // last load gave it. Every other key stays as the file has it now, whatever
  // another workstation wrote since. A key the file lacked at the load is
  // written unless another program has added it meanwhile; an unchanged
  // credential keeps its stored bytes. Every value is checked before the
  // first byte is written: one the file cannot hold (a line break in a text
  // option) is a run-time error naming the option, and nothing is saved.
  //
  // Returns what it wrote, in the order written.
  std::vector<ZapisanaZmiana> zapiszZmiany();
  void zapisz() override { zapiszZmiany(); }

  // Sets the value when given a logical (and the normal windows' default
  // frame state: 2 for true, nothing for false); any other argument changes
  // nothing. Returns the value held.
  bool MaksymalizujOkna(const rt::Value& value = rt::Value());
  std::shared_ptr<core::OpcjeSQL> Sql() const { return oOpcjeSQL; }
  // Sends uaktualnij to the payroll rules set and returns its result.
  rt::Value uaktualnijZasadyPlacy();
  // "Drukarka"/"MaksEgzemplarzyNaRaz" into DrukarkaMaksEgzemplarzyNaRaz when
  // its numeric value is not 0.
  void wczytajOpcjeKtoreBylyKiedysWFirmie(const core::IniFile& ini);

  // The credential cipher, made on first use over the passphrase settings.
  const core::Aes& aes();
  std::string encrypt(std::string_view clear);
  // Nothing when the stored form cannot be decrypted.
  std::optional<std::string> decrypt(std::string_view stored);

  // Keys whose stored value the last load could not decode or decrypt, in
  // the order met; the targets kept their values.
  const std::vector<NieodczytanyKlucz>& nieodczytaneKlucze() const { return m_nieodczytane; }

 protected:
  void wczytajDodatkowe(core::IniFile& ini) override;
  void zapiszDodatkowe(core::IniFile& ini) override;
  void zapisaneDodatkowe() override;

 private:
  friend struct CatalogAccess;
  std::vector<NieodczytanyKlucz> m_nieodczytane;
  // The value each of those targets kept; while it still holds it, saving
  // leaves the stored text alone, so nothing unreadable is overwritten.
  std::vector<rt::Value> m_zachowane;
  // The stored form of the main payroll rules when loading could not read
  // them from the office file (missing, unreadable or damaged); while they
  // are unchanged, saving leaves that file alone.
  std::optional<std::string> m_glowneZachowane;

  // What the last load gave each catalogue row (by its place in katalog()).
  struct Wczytany {
    core::Wczytanie stan = core::Wczytanie::NieCzytany;
    rt::Value wartosc;  // what the target held then (rules by their stored form)
    double rok = 0;     // the accounting year then (for the keys of the year section)
  };
  std::vector<Wczytany> m_wczytane;
  // The bytes of the settings file the last load read, with what the last
  // save wrote through its second object: the base against which a save
  // tells what this process changed.
  std::optional<std::string> m_baza;
  // The last load found the settings file in UTF-8: the next save writes it
  // back in code page 852.
  bool m_plikUtf8 = false;
};

}  // namespace options
