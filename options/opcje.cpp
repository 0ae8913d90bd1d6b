#include "options/opcje.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "host/common/dialogs.h"
#include "host/common/text.h"
#include "host/core/base64.h"
#include "host/core/plik.h"
#include "host/core/windows.h"
#include "host/runtime/host.h"
#include "host/runtime/names.h"
#include "options/katalog.h"

namespace options {

namespace {

// The tax authority's production gateway for JPK submissions.
constexpr const char* kBramkaMikroJpk = "https://e-dokumenty.mf.gov.pl";

std::string textOf(const rt::Value& v) {
  if (v.isText()) return v.asText();
  if (v.isNumber()) return common::StrTrim(v.asNumber());
  return {};
}

std::string folderVar(std::string_view name) {
  return textOf(rt::host().get(name));
}

std::filesystem::path settingsPath() {
  return std::filesystem::path(folderVar("KatalogKorzenia") + "Ustawienia.ini");
}

// The office folder counts only when it is a real folder: empty, or an FTP
// location in any letter case, means there is none.
bool officeIsFolder() {
  const std::string biuro = folderVar("KatalogBiura");
  if (biuro.empty()) return false;
  std::string head = biuro.substr(0, 3);
  for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return head != "ftp";
}

std::filesystem::path officeSettingsPath() {
  return std::filesystem::path(folderVar("KatalogBiura")) / "Ustawienia.ini";
}

rt::ClassObject& classByFunction(std::string_view function) {
  rt::Value v = rt::host().callFunction(function);
  auto* cls = v.isObject() ? dynamic_cast<rt::ClassObject*>(v.asObject().get()) : nullptr;
  if (!cls) rt::raise("Funkcja " + std::string(function) + " nie zwróciła klasy");
  return *cls;
}

rt::Value rulesFromB64(const std::string& text) {
  rt::Args args{text};
  return classByFunction("ZasadyPlacy").sendClass("WczytajZB64", args);
}

std::string rulesToB64(const rt::Value& rules) {
  rt::Args args{rules};
  return textOf(classByFunction("ZasadyPlacy").sendClass("ZapiszDoB64", args));
}

void callWithSettings(std::string_view function, const std::shared_ptr<core::IniFile>& ini) {
  rt::Args args{rt::Value(ini)};
  rt::host().callFunction(function, args);
}

std::shared_ptr<rt::Object> mailRecord() {
  rt::Value record = classByFunction("SendMail").sendClass("oUstawienia");
  if (!record.isObject()) rt::raise("SendMail:oUstawienia nie jest obiektem");
  return record.asObject();
}

// Pads a warehouse code on the left to three characters (code points); a
// longer code stays as it is.
std::string padWarehouse(const std::string& stored) {
  std::string t = common::trim(stored);
  std::size_t points = 0;
  for (unsigned char c : t) points += (c & 0xC0) != 0x80;
  return points >= 3 ? t : std::string(3 - points, ' ') + t;
}

}  // namespace

// Reads and writes the targets of catalogue rows.
struct CatalogAccess {
  Opcje& o;

  const rt::MemberInfo& member(const Wiersz& w) {
    // Class descriptors live for the whole run; resolve each name once.
    static std::vector<const rt::MemberInfo*> cache(katalog().size(), nullptr);
    const auto i = static_cast<std::size_t>(&w - katalog().data());
    if (!cache[i]) {
      cache[i] = o.classObject().findMember(w.nazwa);
      if (!cache[i]) rt::raise(std::string("Opcje: brak składowej ") + w.nazwa);
    }
    return *cache[i];
  }

  rt::Object& rulesSet() {
    if (!o.oZasadyPlacy) rt::raise("Opcje: brak zestawu zasad płacy");
    return *o.oZasadyPlacy;
  }

  rt::Value get(const Wiersz& w) {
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
        if (!a.isArray() || a.asArray()->size() < static_cast<std::size_t>(w.miesiac)) return {};
        return (*a.asArray())[static_cast<std::size_t>(w.miesiac - 1)];
      }
    }
    return {};
  }

  void set(const Wiersz& w, const rt::Value& v) {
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
        if (arr.size() < 12) arr.resize(12);
        arr[static_cast<std::size_t>(w.miesiac - 1)] = v;
        return;
      }
    }
  }

  // The value a stored text gives under the row's encoding; nothing when it
  // cannot be decoded.
  std::optional<rt::Value> decode(const Wiersz& w, const std::string& stored) {
    switch (w.kod) {
      case Kod::Tak:
        return rt::Value(stored == "tak");
      case Kod::Nie:
        return rt::Value(stored != "nie");
      case Kod::Num:
        return rt::Value(common::Val(stored));
      case Kod::NumMin1:
        return rt::Value(std::max(1.0, common::Val(stored)));
      case Kod::NumLubNic:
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
          if (!rt::host().hasFunction("ZasadyPlacy")) throw;
          return std::nullopt;
        }
      case Kod::Starszy:
        return rt::Value(stored == "tak" ? w.gdyTak : w.gdyInny);
    }
    return std::nullopt;
  }

  std::string encode(const Wiersz& w, const rt::Value& v) {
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
        return {};
    }
    return {};
  }

  void read(const core::IniFile& ini, const Wiersz& w, double rok) {
    const std::string section = sekcjaWiersza(w, rok);
    const std::string key = kluczWiersza(w);
    const std::string stored = ini.get(section, key);
    switch (w.odczyt) {
      case Odczyt::Zawsze:
        break;
      case Odczyt::GdyJest:
        if (stored.empty()) return;
        break;
      case Odczyt::GdyNiePusty:
        if (common::isBlank(stored)) return;
        break;
      case Odczyt::GdyNieZero:
        if (common::Val(stored) == 0) return;
        break;
    }
    if (auto v = decode(w, stored)) {
      set(w, *v);
    } else {
      o.m_nieodczytane.push_back({section, key});
      o.m_zachowane.push_back(kept(w));
    }
  }

  // What a target holds, to tell later whether it changed. A rules object
  // can be changed in place, so it counts by its stored form.
  rt::Value kept(const Wiersz& w) {
    const rt::Value v = get(w);
    return w.kod == Kod::Rul ? rt::Value(rulesToB64(v)) : v;
  }

  // True when the last load could not read this key and its target still
  // holds the value it kept then.
  bool keepsUnreadable(const Wiersz& w, const std::string& section, const std::string& key) {
    for (std::size_t i = 0; i < o.m_nieodczytane.size(); ++i) {
      const auto& k = o.m_nieodczytane[i];
      if (rt::sameName(k.sekcja, section) && rt::sameName(k.klucz, key)) {
        return kept(w) == o.m_zachowane[i];
      }
    }
    return false;
  }

  void write(core::IniFile& ini, const Wiersz& w, double rok) {
    const std::string section = sekcjaWiersza(w, rok);
    const std::string key = kluczWiersza(w);
    if (!o.m_nieodczytane.empty() && keepsUnreadable(w, section, key)) return;
    switch (w.zapis) {
      case Zapis::Zawsze:
        ini.update(section, key, encode(w, get(w)));
        return;
      case Zapis::ZawszeBezOdstepow:
        ini.update(section, key, common::trim(encode(w, get(w))));
        return;
      case Zapis::GdyNiePustyZostaw:
      case Zapis::GdyNiePustyUsun: {
        const rt::Value v = get(w);
        if (!common::isBlank(textOf(v))) {
          ini.update(section, key, encode(w, v));
        } else if (w.zapis == Zapis::GdyNiePustyUsun) {
          ini.remove(section, key);
        }
        return;
      }
      case Zapis::Nigdy:
        return;
    }
  }

  void readStep(const core::IniFile& ini, KrokOdczytu step) {
    const double rok = year();
    for (const Wiersz& w : katalog()) {
      if (w.krokOdczytu == step) read(ini, w, rok);
    }
  }

  void writeStep(core::IniFile& ini, KrokZapisu step) {
    std::vector<const Wiersz*> rows;
    for (const Wiersz& w : katalog()) {
      if (w.krokZapisu == step) rows.push_back(&w);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Wiersz* a, const Wiersz* b) {
      return a->kolejnoscZapisu < b->kolejnoscZapisu;
    });
    const double rok = year();
    for (const Wiersz* w : rows) write(ini, *w, rok);
  }

  static double year() {
    const rt::Value r = rt::host().get("RokKsiegowy");
    return r.isNumber() ? r.asNumber() : common::Val(textOf(r));
  }

  const Wiersz& row(std::string_view section, std::string_view key) {
    for (const Wiersz& w : katalog()) {
      if (w.sekcja && w.klucz && section == w.sekcja && key == w.klucz) return w;
    }
    rt::raise("Opcje: klucza " + std::string(section) + "/" + std::string(key) +
              " nie ma w katalogu");
  }
};

void Opcje::init() {
  core::OpcjeRdzenia::init();
  Nowosci.clear();
  ZapobiegajZmianomVAT = false;
  WyroznijCenyIndywidualne = false;
  ZapamietajPozycjeWyboruTowaru = true;
  UkryjCeneZakupu = false;
  StopkaFaktury.clear();
  StopkaWZ.clear();
  MaxIloscIkonPaskaNarzedzi = 100;
  TrybMenu = 1;
  kolorMenu.reset();
  PortalKlucz.clear();
  ECommerceSklep.clear();
  ECommerceUri.clear();
  ECommerceLogin.clear();
  ECommerceHaslo.clear();
  OcrDostawca.clear();
  OcrLogin.clear();
  OcrHaslo.clear();
  OcrKompresja = 50;
  MagazynPozycjePokazujPKWiU = true;
  MagazynPozycjePokazujEAN13 = true;
  MagazynPozycjePokazujOpis = false;
  MagazynPozwalajZmieniacCenyWCzasieInwentaryzacji = false;
  MagazynPrzyWystawianiuDokumentuDrukujWZ = "pytaj";
  MagazynPrzyWystawianiuDokumentuDrukujPZ = "pytaj";
  KsiegowoscWprowadzanieDokumentowZmieniajPKPiR = false;
  KsiegowoscWprowadzanieDokumentowZmieniajRejestrVAT = true;
  KsiegowoscWprowadzanieDokumentowOstrzegajPrzyRoznejDacieIMiesiacaVAT = false;
  KsiegowoscWprowadzanieDokumentowDataKsiegowaniaWg = "daty dokumentu";
  KsiegowoscWprowadzanieDokumentowDataZdarzeniaGospodarczegoWg = "daty księgowania";
  KsiegowoscWprowadzanieDokumentowDataSprzedazyWg = "daty zdarzenia gospodarczego";
  KsiegowoscWprowadzanieDokumentowDataWplywuWg = "daty dokumentu";
  RozrachunkiPokazTylkoNiezaplacone = true;
  RozrachunkiZKontrahentamiWszystkieLata = false;
  MaksymalizujOkna(rt::Value(false));
  oZasadyPlacy = classByFunction("ZasadyPlacyZestaw").newObject();
  lPrzyEksporcieKEDUUwzgledniajWspolnikow = true;
  lPrzyEksporcieKEDUGrupujPracownikowPoPESELLubImieniuINazwisku = true;
  nLiczbaMiesiecyZaliczaniaPlacWprzod = 1;
  lPlaceKartaPrzychodowScalajPracownikow = false;
  WystawiajacFaktureNaPodstawieParagonuDodajInformacjeNaTematZrodlowegoParagonu = true;
  cEMailDoKontakuPomocyTechnicznej.clear();
  cTelefonDoKontakuPomocyTechnicznej.clear();
  cBramkaMikroJpk = kBramkaMikroJpk;
  oOpcjeSQL = std::dynamic_pointer_cast<core::OpcjeSQL>(OPCJESQL()->newObject());
}

bool Opcje::MaksymalizujOkna(const rt::Value& value) {
  if (value.isLogical()) {
    lMaksymalizujOkna = value.asLogical();
    core::OknoNormalne::setDefaultFrameState(lMaksymalizujOkna ? rt::Value(2) : rt::Value());
  }
  return lMaksymalizujOkna;
}

rt::Value Opcje::uaktualnijZasadyPlacy() {
  if (!oZasadyPlacy) rt::raise("Opcje: brak zestawu zasad płacy");
  return oZasadyPlacy->call("uaktualnij");
}

void Opcje::wczytajOpcjeKtoreBylyKiedysWFirmie(const core::IniFile& ini) {
  CatalogAccess{*this}.readStep(ini, KrokOdczytu::Drukarka);
}

const core::Aes& Opcje::aes() {
  if (!oAes) oAes = core::Aes::fromSettings();
  return *oAes;
}

std::string Opcje::encrypt(std::string_view clear) {
  return aes().encrypt(clear);
}

std::optional<std::string> Opcje::decrypt(std::string_view stored) {
  return aes().decrypt(stored);
}

void Opcje::wczytajDodatkowe(core::IniFile& ini) {
  if (oOpcjeSQL) oOpcjeSQL->wczytaj(ini);
}

void Opcje::zapiszDodatkowe(core::IniFile& ini) {
  if (oOpcjeSQL) oOpcjeSQL->zapisz(ini);
}

void Opcje::wczytaj(const rt::Value& rok, const rt::Value& pominRok) {
  rt::Host& h = rt::host();
  CatalogAccess access{*this};
  m_nieodczytane.clear();
  m_zachowane.clear();
  const bool pomin = pominRok.isLogical() && pominRok.asLogical();

  core::OpcjeRdzenia::wczytaj();
  // The base class has just loaded the shared object from this same file;
  // load it only when that did not happen.
  std::shared_ptr<core::IniFile> ini = ustawienia();
  const auto path = settingsPath();
  if (ini->path() != path || ini->modified()) ini->load(path);

  wczytajOpcjeKtoreBylyKiedysWFirmie(*ini);
  access.readStep(*ini, KrokOdczytu::Inne);
  if (rok.isNumber()) h.set("RokKsiegowy", rok);
  callWithSettings("WczytajOpcjeDrukarkiOgolne", ini);
  callWithSettings("WczytajOpcjeFormularzyOgolne", ini);
  access.readStep(*ini, KrokOdczytu::Magazyn);
  access.readStep(*ini, KrokOdczytu::Ksiegowosc);
  access.readStep(*ini, KrokOdczytu::RozrachunkiDoUstawien);
  access.readStep(*ini, KrokOdczytu::Tlumaczenie);
  access.readStep(*ini, KrokOdczytu::PomocTechniczna);

  ini->load(path);
  access.readStep(*ini, KrokOdczytu::Import);

  if (!pomin) {
    for (const Wiersz& w : katalog()) {
      if (w.krokOdczytu != KrokOdczytu::Rok) continue;
      if (w.sekcja && std::string_view(w.nazwa) == "RokKsiegowy") {
        if (!rok.isNumber()) {
          access.read(*ini, w, CatalogAccess::year());
        } else {
          h.set("RokKsiegowy", rok);
        }
        h.set("KatalogDanych", folderVar("KatalogKorzenia") +
                                   common::StrTrim(CatalogAccess::year()) +
                                   static_cast<char>(std::filesystem::path::preferred_separator));
      } else {
        access.read(*ini, w, CatalogAccess::year());
      }
    }
  }

  // Without a data folder there are no footer files: the bare names would
  // be looked up in the working directory.
  const std::string dane = folderVar("KatalogDanych");
  auto footer = [&](const char* name) {
    if (dane.empty()) return std::string();
    return common::TrimEx(core::Plik::wczytaj(dane + name).value_or(std::string()));
  };
  StopkaFaktury = footer("StopkaFaktury.txt");
  StopkaWZ = footer("StopkaWZ.txt");

  h.set("NumeracjaMiesiaca", rt::Value(rt::makeArray(12)));
  access.readStep(*ini, KrokOdczytu::Miesiace);

  mailRecord()->call("Wczytaj", rt::Value(ini));
  access.readStep(*ini, KrokOdczytu::TekstyMaili);
  access.readStep(*ini, KrokOdczytu::ZasadyFirmy);
  if (!officeIsFolder()) access.readStep(*ini, KrokOdczytu::ZasadyGlowne);
  callWithSettings("WczytajOpcjeDrukarkiDlaFirmy", ini);
  callWithSettings("WczytajOpcjeFormularzyDlaFirmy", ini);
  access.readStep(*ini, KrokOdczytu::Place);
  access.readStep(*ini, KrokOdczytu::RachunekIPortal);

  m_glowneZachowane.reset();
  if (officeIsFolder()) {
    bool fromFile = false;
    const bool read = rt::protect([&] {
      const auto path = officeSettingsPath();
      std::optional<std::string> bytes = core::readWholeFile(path);
      fromFile = bytes.has_value();
      auto office = core::IniFile::create();
      office->loadBytes(std::move(bytes).value_or(std::string()), path);
      access.rulesSet().set("oGlowne", rulesFromB64(office->get("Place", "ZasadyPlacy")));
    });
    // Main rules that did not come from the office file (it could not be
    // read, or its rules were damaged) must not replace what that file
    // holds, e.g. once an office share is reachable again.
    if (!read || !fromFile) {
      rt::protect([&] { m_glowneZachowane = rulesToB64(access.rulesSet().get("oGlowne")); });
    }
  }
  rt::protect([&] {
    rt::Args args{folderVar("KatalogRdzenia") + "Place" +
                  static_cast<char>(std::filesystem::path::preferred_separator) +
                  "ZasadyPlacy.xml"};
    access.rulesSet().set("oDomyslne",
                          classByFunction("ZasadyPlacy").sendClass("WczytajZPliku", args));
  });

  aktualizuj();
  uaktualnijZasadyPlacy();
}

void Opcje::zapisz() {
  CatalogAccess access{*this};
  // Without a root folder every settings file would land in the working
  // directory; nothing is written then.
  if (folderVar("KatalogKorzenia").empty()) {
    rt::raise("Nie ustawiono katalogu firmy (KatalogKorzenia): opcje nie zostały zapisane");
  }
  core::OpcjeRdzenia::zapisz();

  const std::string dane = folderVar("KatalogDanych");
  for (const auto& [text, name] :
       {std::pair{&StopkaFaktury, "StopkaFaktury.txt"}, std::pair{&StopkaWZ, "StopkaWZ.txt"}}) {
    // Without a data folder there is no footer file to delete, and one to
    // write would land in the working directory.
    if (dane.empty()) {
      if (common::isBlank(*text)) continue;
      rt::raise(std::string("Nie ustawiono katalogu danych (KatalogDanych): nie można zapisać "
                            "pliku ") +
                name);
    }
    const std::filesystem::path file(dane + name);
    if (!common::isBlank(*text)) {
      // A footer already stored as it is needs no new durable write.
      if (core::Plik::wczytaj(file) == *text) continue;
      if (!core::Plik::zapiszPlik(file, *text)) {
        rt::raise("Nie można zapisać pliku " + file.string());
      }
    } else {
      std::error_code ec;
      if (std::filesystem::exists(file, ec) && !std::filesystem::remove(file, ec)) {
        rt::raise("Nie można usunąć pliku " + file.string());
      }
    }
  }

  std::shared_ptr<core::IniFile> ini = ustawienia();
  if (ini->path().empty()) ini->load(settingsPath());
  access.writeStep(*ini, KrokZapisu::Inne);
  callWithSettings("ZapiszOpcjeDrukarkiOgolne", ini);
  callWithSettings("ZapiszOpcjeFormularzyOgolne", ini);
  access.writeStep(*ini, KrokZapisu::Magazyn);
  access.writeStep(*ini, KrokZapisu::Ksiegowosc);
  access.writeStep(*ini, KrokZapisu::RozrachunkiIJpk);
  access.writeStep(*ini, KrokZapisu::Ocr);
  access.writeStep(*ini, KrokZapisu::Ustawienia);
  access.writeStep(*ini, KrokZapisu::Tlumaczenie);
  access.writeStep(*ini, KrokZapisu::PomocTechniczna);
  ini->save();

  auto second = core::IniFile::create();
  second->load(settingsPath());
  access.writeStep(*second, KrokZapisu::Import);
  access.writeStep(*second, KrokZapisu::Rok);
  mailRecord()->call("Zapisz", rt::Value(second));
  access.writeStep(*second, KrokZapisu::TekstyMaili);
  callWithSettings("ZapiszOpcjeDrukarkiDlaFirmy", second);
  callWithSettings("ZapiszOpcjeFormularzyDlaFirmy", second);
  access.writeStep(*second, KrokZapisu::Place);
  if (!officeIsFolder()) access.writeStep(*second, KrokZapisu::ZasadyGlowne);
  access.writeStep(*second, KrokZapisu::Portal);
  access.writeStep(*second, KrokZapisu::ECommerce);
  second->save();

  if (officeIsFolder()) {
    const auto officePath = officeSettingsPath();
    const bool stored = rt::protect([&] {
      const std::string rules = rulesToB64(access.rulesSet().get("oGlowne"));
      // Unchanged since loading could not read the office file: leave it.
      if (m_glowneZachowane && rules == *m_glowneZachowane) return;
      auto office = core::IniFile::create();
      office->load(officePath);
      office->update("Place", "ZasadyPlacy", rules);
      office->save();
      m_glowneZachowane.reset();
    });
    // The user must know that the office-wide payroll rules were not stored.
    if (!stored) {
      common::Niepowodzenie("Nie można zapisać pliku ustawień biura:\r\n" + officePath.string() +
                            "\r\nGłówne zasady płacy nie zostały w nim zapisane.");
    }
  }

  common::GetTempFolder(true);
}

}  // namespace options

extern "C" rt::ClassObject* OPCJE() {
  using options::Opcje;
  static rt::ClassSlot slot;
  return rt::defineClassOnce(slot, [] {
    const rt::ClassObject* base = OPCJERDZENIA();
    constexpr auto internal = rt::Visibility::Internal;
    constexpr auto hostVis = rt::Visibility::Host;
    return rt::ClassBuilder<Opcje>("Opcje", base)
        .member("lMaksymalizujOkna", &Opcje::lMaksymalizujOkna, internal)
        .member("oOpcjeSQL", &Opcje::oOpcjeSQL, internal)
        .member("oAes", &Opcje::oAes, internal)
        .member("Nowosci", &Opcje::Nowosci)
        .member("ZapobiegajZmianomVAT", &Opcje::ZapobiegajZmianomVAT)
        .member("WyroznijCenyIndywidualne", &Opcje::WyroznijCenyIndywidualne)
        .member("ZapamietajPozycjeWyboruTowaru", &Opcje::ZapamietajPozycjeWyboruTowaru)
        .member("UkryjCeneZakupu", &Opcje::UkryjCeneZakupu)
        .member("StopkaFaktury", &Opcje::StopkaFaktury)
        .member("StopkaWZ", &Opcje::StopkaWZ)
        .member("MaxIloscIkonPaskaNarzedzi", &Opcje::MaxIloscIkonPaskaNarzedzi)
        .member("TrybMenu", &Opcje::TrybMenu)
        .member("kolorMenu", &Opcje::kolorMenu)
        .member("PortalKlucz", &Opcje::PortalKlucz)
        .member("ECommerceSklep", &Opcje::ECommerceSklep)
        .member("ECommerceUri", &Opcje::ECommerceUri)
        .member("ECommerceLogin", &Opcje::ECommerceLogin)
        .member("ECommerceHaslo", &Opcje::ECommerceHaslo)
        .member("OcrDostawca", &Opcje::OcrDostawca)
        .member("OcrLogin", &Opcje::OcrLogin)
        .member("OcrHaslo", &Opcje::OcrHaslo)
        .member("OcrKompresja", &Opcje::OcrKompresja)
        .member("MagazynPozycjePokazujPKWiU", &Opcje::MagazynPozycjePokazujPKWiU)
        .member("MagazynPozycjePokazujEAN13", &Opcje::MagazynPozycjePokazujEAN13)
        .member("MagazynPozycjePokazujOpis", &Opcje::MagazynPozycjePokazujOpis)
        .member("MagazynPozwalajZmieniacCenyWCzasieInwentaryzacji",
                &Opcje::MagazynPozwalajZmieniacCenyWCzasieInwentaryzacji)
        .member("MagazynPrzyWystawianiuDokumentuDrukujWZ",
                &Opcje::MagazynPrzyWystawianiuDokumentuDrukujWZ)
        .member("MagazynPrzyWystawianiuDokumentuDrukujPZ",
                &Opcje::MagazynPrzyWystawianiuDokumentuDrukujPZ)
        .member("KsiegowoscWprowadzanieDokumentowZmieniajPKPiR",
                &Opcje::KsiegowoscWprowadzanieDokumentowZmieniajPKPiR)
        .member("KsiegowoscWprowadzanieDokumentowZmieniajRejestrVAT",
                &Opcje::KsiegowoscWprowadzanieDokumentowZmieniajRejestrVAT)
        .member("KsiegowoscWprowadzanieDokumentowOstrzegajPrzyRoznejDacieIMiesiacaVAT",
                &Opcje::KsiegowoscWprowadzanieDokumentowOstrzegajPrzyRoznejDacieIMiesiacaVAT)
        .member("KsiegowoscWprowadzanieDokumentowDataKsiegowaniaWg",
                &Opcje::KsiegowoscWprowadzanieDokumentowDataKsiegowaniaWg)
        .member("KsiegowoscWprowadzanieDokumentowDataZdarzeniaGospodarczegoWg",
                &Opcje::KsiegowoscWprowadzanieDokumentowDataZdarzeniaGospodarczegoWg)
        .member("KsiegowoscWprowadzanieDokumentowDataSprzedazyWg",
                &Opcje::KsiegowoscWprowadzanieDokumentowDataSprzedazyWg)
        .member("KsiegowoscWprowadzanieDokumentowDataWplywuWg",
                &Opcje::KsiegowoscWprowadzanieDokumentowDataWplywuWg)
        .member("RozrachunkiPokazTylkoNiezaplacone", &Opcje::RozrachunkiPokazTylkoNiezaplacone)
        .member("RozrachunkiZKontrahentamiWszystkieLata",
                &Opcje::RozrachunkiZKontrahentamiWszystkieLata)
        .member(
            "oZasadyPlacy", [](const Opcje& o) { return rt::Value(o.oZasadyPlacy); },
            [](Opcje& o, const rt::Value& v) {
              o.oZasadyPlacy = v.isNothing() ? nullptr : v.asObject();
            })
        .member("lPrzyEksporcieKEDUUwzgledniajWspolnikow",
                &Opcje::lPrzyEksporcieKEDUUwzgledniajWspolnikow)
        .member("lPrzyEksporcieKEDUGrupujPracownikowPoPESELLubImieniuINazwisku",
                &Opcje::lPrzyEksporcieKEDUGrupujPracownikowPoPESELLubImieniuINazwisku)
        .member("nLiczbaMiesiecyZaliczaniaPlacWprzod", &Opcje::nLiczbaMiesiecyZaliczaniaPlacWprzod)
        .member("lPlaceKartaPrzychodowScalajPracownikow",
                &Opcje::lPlaceKartaPrzychodowScalajPracownikow)
        .member(
            "WystawiajacFaktureNaPodstawieParagonuDodajInformacjeNaTematZrodlowegoParagonu",
            &Opcje::WystawiajacFaktureNaPodstawieParagonuDodajInformacjeNaTematZrodlowegoParagonu)
        .member("cEMailDoKontakuPomocyTechnicznej", &Opcje::cEMailDoKontakuPomocyTechnicznej)
        .member("cTelefonDoKontakuPomocyTechnicznej", &Opcje::cTelefonDoKontakuPomocyTechnicznej)
        .member("cBramkaMikroJpk", &Opcje::cBramkaMikroJpk)
        .method(
            "wczytajOpcjeKtoreBylyKiedysWFirmie",
            [](Opcje& o, rt::Args& a) {
              if (a.empty()) rt::raise("wczytajOpcjeKtoreBylyKiedysWFirmie: brak obiektu ustawień");
              o.wczytajOpcjeKtoreBylyKiedysWFirmie(*a[0].as<core::IniFile>());
              return rt::Value();
            },
            internal)
        .method(
            "aes", [](Opcje& o, rt::Args&) { return (o.aes(), rt::Value(o.oAes)); }, internal,
            rt::MessageKind::ReadAccessor)
        .method(
            "encrypt",
            [](Opcje& o, rt::Args& a) {
              return rt::Value(o.encrypt(a.empty() ? std::string() : a[0].asText()));
            },
            internal)
        .method(
            "decrypt",
            [](Opcje& o, rt::Args& a) {
              auto clear = o.decrypt(a.empty() ? std::string() : a[0].asText());
              return clear ? rt::Value(*clear) : rt::Value();
            },
            internal)
        .method(
            "MaksymalizujOkna",
            [](Opcje& o, rt::Args& a) {
              return rt::Value(o.MaksymalizujOkna(a.empty() ? rt::Value() : a[0]));
            },
            hostVis, rt::MessageKind::ReadWriteAccessor)
        .method("init", [](Opcje& o, rt::Args&) { return (o.init(), rt::Value()); })
        .method("wczytaj",
                [](Opcje& o, rt::Args& a) {
                  o.wczytaj(a.size() > 0 ? a[0] : rt::Value(), a.size() > 1 ? a[1] : rt::Value());
                  return rt::Value();
                })
        .method("zapisz", [](Opcje& o, rt::Args&) { return (o.zapisz(), rt::Value()); })
        .method(
            "Sql", [](Opcje& o, rt::Args&) { return rt::Value(o.Sql()); }, hostVis,
            rt::MessageKind::ReadAccessor)
        .method("uaktualnijZasadyPlacy", &Opcje::uaktualnijZasadyPlacy)
        .classMethod("initClass",
                     [base](rt::ClassObject& cls, rt::Args& a) {
                       const_cast<rt::ClassObject*>(base)->sendClass("initClass", a);
                       return rt::Value(cls.self());
                     })
        .finish();
  });
}
