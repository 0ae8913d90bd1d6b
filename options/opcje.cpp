#include "options/opcje.h"

#include <cctype>
#include <filesystem>
#include <system_error>
#include <tuple>
#include <vector>

#include "host/common/change_history.h"
#include "host/common/dialogs.h"
#include "host/common/text.h"
#include "host/core/base64.h"
#include "host/core/credential_key.h"
#include "host/core/plik.h"
#include "host/core/windows.h"
#include "host/runtime/codepage.h"
#include "host/runtime/host.h"
#include "host/runtime/names.h"
#include "options/catalog_access.h"
#include "options/host_calls.h"
#include "options/katalog.h"

namespace options {

namespace {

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

std::shared_ptr<rt::Object> mailRecord() {
  rt::Value record = classByFunction("SendMail").sendClass("oUstawienia");
  if (!record.isObject()) rt::raise("SendMail:oUstawienia nie jest obiektem");
  return record.asObject();
}

}  // namespace

void Opcje::init() {
  core::OpcjeRdzenia::init();
  static_cast<WartosciOpcji&>(*this) = WartosciOpcji{};
  MaksymalizujOkna(rt::Value(false));
  oZasadyPlacy = classByFunction("ZasadyPlacyZestaw").newObject();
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

void Opcje::zapisaneDodatkowe() {
  if (oOpcjeSQL) oOpcjeSQL->zapisane();
}

void Opcje::wczytaj(const rt::Value& rok, const rt::Value& pominRok) {
  rt::Host& h = rt::host();
  CatalogAccess access{*this};
  m_nieodczytane.clear();
  m_zachowane.clear();
  m_wczytane.assign(katalog().size(), {});
  const bool pomin = pominRok.isLogical() && pominRok.asLogical();

  core::OpcjeRdzenia::wczytaj();
  // The base class has just loaded the shared object from this same file;
  // load it only when that did not happen.
  std::shared_ptr<core::IniFile> ini = ustawienia();
  const auto path = settingsPath();
  if (ini->path() != path || ini->modified()) ini->load(path);
  // Every value of this load comes from these bytes, and saving tells what
  // this process changed against them.
  m_baza = ini->serialize();
  m_plikUtf8 = ini->readAsUtf8();
  if (m_plikUtf8) {
    common::Niepowodzenie("Plik ustawień " + path.string() +
                          " był zapisany w kodowaniu UTF-8 (np. przez edytor tekstu).\r\n"
                          "Odczytano go jako UTF-8; przy zapisie opcji zostanie zapisany "
                          "ponownie w kodzie 852.");
  }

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

  ini->loadBytes(*m_baza, path);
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

namespace {

bool isCredentialKey(std::string_view section, std::string_view key) {
  if (rt::sameName(key, "Hasło")) return true;
  for (const Wiersz& w : katalog()) {
    if (w.kod == Kod::Enc && w.sekcja && w.klucz && rt::sameName(section, w.sekcja) &&
        rt::sameName(key, w.klucz)) {
      return true;
    }
  }
  return false;
}

void addSaved(std::vector<ZapisanaZmiana>& out, const std::filesystem::path& file,
              std::vector<core::IniFile::SavedKey> saved) {
  for (auto& k : saved) {
    ZapisanaZmiana z{file.string(),       std::move(k.section), std::move(k.key),
                     std::move(k.before), std::move(k.after),   false};
    z.uzupelnienie = k.fillIn;
    if (isCredentialKey(z.sekcja, z.klucz)) {
      z.poswiadczenie = true;
      z.usuniete = !z.nowa || z.nowa->empty();
      z.stara.reset();
      z.nowa.reset();
    }
    out.push_back(std::move(z));
  }
}

const Wiersz* rowOfKey(const std::string& section, const std::string& key) {
  for (const Wiersz& w : katalog()) {
    if (w.sekcja && w.klucz && rt::sameName(section, w.sekcja) && rt::sameName(key, w.klucz)) {
      return &w;
    }
  }
  return nullptr;
}

// Saves a settings object; the keys it wrote go to the history of changes
// while the file is still locked, and to `zmiany`. A credential encrypted
// before the save is encrypted again under the lock when the passphrase
// changed meanwhile.
void saveAndRecord(core::IniFile& ini, const std::filesystem::path& file,
                   std::vector<ZapisanaZmiana>& zmiany) {
  auto recorded = [&](const std::vector<core::IniFile::SavedKey>& saved) {
    const std::size_t first = zmiany.size();
    addSaved(zmiany, file, saved);
    std::vector<core::JournalChange> entries;
    for (std::size_t i = first; i < zmiany.size(); ++i) {
      const ZapisanaZmiana& z = zmiany[i];
      // A key filled in with the value loading gave is no change anybody
      // made. The other components of the settings file (printing, forms,
      // mail, core options) write each of their keys a file lacks with the
      // value they loaded for it, so their keys new to the file are left
      // out too; a credential set for the first time is kept.
      if (z.uzupelnienie) continue;
      if (!z.stara && !z.poswiadczenie && !rowOfKey(z.sekcja, z.klucz)) continue;
      if (!z.stara && !z.poswiadczenie && z.nowa && z.nowa->empty()) continue;
      entries.push_back(wpisHistorii(z));
    }
    common::recordChanges(entries);
  };
  ini.save(recorded, core::sealCredentials(isCredentialKey));
}

}  // namespace

bool czyPoswiadczenie(std::string_view sekcja, std::string_view klucz) {
  return isCredentialKey(sekcja, klucz);
}

core::JournalChange wpisHistorii(const ZapisanaZmiana& z) {
  core::JournalChange c;
  const std::string file = std::filesystem::path(z.plik).filename().string();
  c.where = z.sekcja.empty() ? file : file + " [" + z.sekcja + "] " + z.klucz;
  const Wiersz* row = z.sekcja.empty() ? nullptr : rowOfKey(z.sekcja, z.klucz);
  c.name = row && row->nazwa ? row->nazwa : z.klucz;
  if (z.poswiadczenie) return core::credentialChange(c.where, c.name, z.usuniete);
  auto readable = [row](const std::optional<std::string>& stored) -> std::string {
    if (!stored) return {};
    if (row && row->kod == Kod::Rul) return "(zasady płacy)";
    if (row && row->kod == Kod::B64) {
      if (auto bytes = core::base64Decode(*stored)) return rt::cp852ToUtf8(*bytes);
    }
    return *stored;
  };
  c.oldValue = readable(z.stara);
  c.newValue = readable(z.nowa);
  if (row && row->kod == Kod::Rul && z.stara && z.nowa) c.newValue = "(zmienione zasady płacy)";
  return c;
}

std::vector<ZapisanaZmiana> Opcje::zapiszZmiany() {
  CatalogAccess access{*this};
  // Without a root folder every settings file would land in the working
  // directory; nothing is written then.
  if (folderVar("KatalogKorzenia").empty()) {
    rt::raise("Nie ustawiono katalogu firmy (KatalogKorzenia): opcje nie zostały zapisane");
  }
  const auto path = settingsPath();
  std::vector<ZapisanaZmiana> zmiany;

  // Footers first decided, then every value put into the settings objects:
  // a value the files cannot hold is refused before the first byte is
  // written, so a refused save changes nothing.
  const std::string dane = folderVar("KatalogDanych");
  struct Footer {
    const char* option;
    std::filesystem::path file;
    const std::string* text;
  };
  std::vector<Footer> footers;
  for (const auto& [text, option, name] :
       {std::tuple{&StopkaFaktury, "StopkaFaktury", "StopkaFaktury.txt"},
        std::tuple{&StopkaWZ, "StopkaWZ", "StopkaWZ.txt"}}) {
    // Without a data folder there is no footer file to delete, and one to
    // write would land in the working directory.
    if (dane.empty()) {
      if (common::isBlank(*text)) continue;
      rt::raise(std::string("Nie ustawiono katalogu danych (KatalogDanych): nie można zapisać "
                            "pliku ") +
                name);
    }
    footers.push_back({option, std::filesystem::path(dane + name), text});
  }

  std::shared_ptr<core::IniFile> ini = ustawienia();
  if (ini->path().empty()) ini->load(path);
  zapiszKlucze(*ini);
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

  // The second pass merges against what this process loaded, not against
  // the file as the first pass left it: a key another workstation changed
  // since the load is not this process's change.
  auto second = core::IniFile::create();
  if (m_baza) {
    second->loadBytes(*m_baza, path);
  } else {
    second->load(path);
  }
  // A file an editor saved in UTF-8 goes back in code page 852.
  if (m_plikUtf8) second->rewriteOnSave();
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

  for (const Footer& f : footers) {
    const std::optional<std::string> stored = core::Plik::wczytaj(f.file);
    if (!common::isBlank(*f.text)) {
      // A footer already stored as it is needs no new durable write.
      if (stored == *f.text) continue;
      if (!core::Plik::zapiszPlik(f.file, *f.text)) {
        rt::raise("Nie można zapisać pliku " + f.file.string());
      }
      zmiany.push_back({f.file.string(), "", f.option, stored, *f.text, false});
      common::recordChanges({wpisHistorii(zmiany.back())});
    } else {
      std::error_code ec;
      if (std::filesystem::exists(f.file, ec) && !std::filesystem::remove(f.file, ec)) {
        rt::raise("Nie można usunąć pliku " + f.file.string());
      }
      if (stored) {
        zmiany.push_back({f.file.string(), "", f.option, stored, std::nullopt, false});
        common::recordChanges({wpisHistorii(zmiany.back())});
      }
    }
  }
  saveAndRecord(*ini, path, zmiany);
  zapisaneKlucze();
  std::string nextBase = second->serialize();
  saveAndRecord(*second, path, zmiany);
  m_baza = std::move(nextBase);
  m_plikUtf8 = false;
  access.commit();

  if (officeIsFolder()) {
    const auto officePath = officeSettingsPath();
    const bool stored = rt::protect([&] {
      const std::string rules = rulesToB64(access.rulesSet().get("oGlowne"));
      // Unchanged since loading could not read the office file: leave it.
      if (m_glowneZachowane && rules == *m_glowneZachowane) return;
      auto office = core::IniFile::create();
      office->load(officePath);
      office->update("Place", "ZasadyPlacy", rules);
      saveAndRecord(*office, officePath, zmiany);
      m_glowneZachowane.reset();
    });
    // The user must know that the office-wide payroll rules were not stored.
    if (!stored) {
      common::Niepowodzenie("Nie można zapisać pliku ustawień biura:\r\n" + officePath.string() +
                            "\r\nGłówne zasady płacy nie zostały w nim zapisane.");
    }
  }

  common::GetTempFolder(true);
  return zmiany;
}

}  // namespace options
