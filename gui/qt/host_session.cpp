/*
 * Fills the host's public variables in the order they depend on each other: the folders, the year
 * with its data folder, the options object loaded for that year, the table engine those options
 * name, and last the company record. An error raised on the way leaves the earlier steps in place.
 * WybierzTaFirme, registered at the end, later repeats the company and options steps without
 * choosing folders or engine again.
 */
#include "gui/qt/host_session.h"

#include "host/common/text.h"
#include "host/common/work_areas.h"
#include "host/core/diagnostyka.h"
#include "host/core/ini_file.h"
#include "host/services/company_folder.h"
#include "host/services/sample_company.h"
#include "host/tables/engine.h"

namespace gui {

namespace {

// Callers append file names directly to these texts, so a separator is added unless one is there:
// "/firma" and "/firma/" both give "/firma/".
std::string folderText(const std::filesystem::path& p) {
  std::string s = p.string();
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

// A field that holds no text gives "". Blanks and zero bytes are cut from the end only, so leading
// blanks stay.
std::string fieldText(std::string_view field) {
  const rt::Value v = common::FieldGet(field);
  if (!v.isText()) return {};
  std::string s = v.asText();
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

// The handler WybierzTaFirme runs last (setCompanyReloaded).
struct CompanyReloaded {
  // Held as a host service so that setCompanyReloaded and the WybierzTaFirme function reach the
  // same handler. It starts empty, which means nothing to run.
  std::function<void()> handler;
};

}  // namespace

rt::ClassObject* Firma::classFunction() {
  static rt::ClassSlot slot;
  return rt::defineClassOnce(slot, [] {
    return rt::ClassBuilder<Firma>("Firma", nullptr)
        .member("nazwa", &Firma::nazwa)
        .member("NazwaPelna", &Firma::NazwaPelna)
        .member("adres", &Firma::adres)
        .member("kod", &Firma::kod)
        .member("miasto", &Firma::miasto)
        .member("NIP", &Firma::NIP)
        .member("email", &Firma::email)
        .member("bank", &Firma::bank)
        .member("Konto", &Firma::Konto)
        .finish();
  });
}

void openCompany(rt::Host& host, const CompanyFolder& folder, rt::ClassObject* optionsClass) {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder.root, ec)) {
    rt::raise("Folder firmy " + folder.root.string() + " nie istnieje.");
  }
  // Made absolute before any text is built from it, so a later change of the working directory
  // does not move the company's folders.
  const std::filesystem::path root = std::filesystem::absolute(folder.root, ec);
  host.set("KatalogKorzenia", folderText(root));
  host.set("KatalogRdzenia", folderText(root / services::kCoreFolderName));
  const std::filesystem::path office = root / services::kOfficeFolderName;
  // A missing office folder is no error. The variable is still set, to "", and a found folder gets
  // no trailing separator here.
  host.set("KatalogBiura", std::filesystem::is_directory(office, ec) ? office.string() : "");
  host.set("KatalogProgramu",
           folderText(folder.programFolder.empty() ? std::filesystem::current_path(ec)
                                                   : folder.programFolder));
  const int year = services::accountingYear(root, folder.year);
  // When this raises, the folder variables above are already set, but RokKsiegowy, KatalogDanych
  // and Opcje have not been touched.
  if (!std::filesystem::is_directory(root / std::to_string(year), ec)) {
    rt::raise("W folderze firmy " + root.string() + " nie ma roku księgowego " +
              std::to_string(year) + ".");
  }
  host.set("RokKsiegowy", year);
  host.set("KatalogDanych", folderText(root / std::to_string(year)));
  core::Diagnostyka::setWlaczona(folder.diagnostics);
  // Without an oApp object the accounting-office mode is passed over and the opening goes on.
  if (const rt::Value app = host.get("oApp"); app.isObject()) {
    app.asObject()->set("biuroRachunkowe", folder.accountingOffice);
  }

  if (!optionsClass) rt::raise("Biblioteka opcji nie udostępnia klasy Opcje.");
  rt::ObjectPtr options = optionsClass->newObject();
  // The object is put in Opcje before wczytaj runs, so code reached during the load already finds
  // it there.
  host.set("Opcje", options);
  rt::Args load{year, false};
  options->send("wczytaj", load);
  // The engine is chosen once, before the first table opens: tables of one
  // run never mix the two lock schemes, which is why changing it takes a
  // restart. Only the exact item text of the engine page names FOXCDX, so
  // the page always shows the engine in use.
  const rt::Value engine = options->get("compoundDBE");
  // The comparison is case-sensitive, and any other value, or one that is no text, selects Dbfntx.
  // This has to stand before readCompany, which opens FIRMA.
  tables::engineSettings(host).engine = engine.isText() && engine.asText() == "FOXCDX"
                                            ? tables::Engine::Foxcdx
                                            : tables::Engine::Dbfntx;
  readCompany(host);
  // Pages call it after a change that the company's data depends on (the
  // first choice of the warehouse mode): the host takes the company anew.
  host.defineFunction("WybierzTaFirme", [&host](rt::Args&) {
    // The company is read before the options are loaded again, and the handler comes last so that
    // it sees both renewed. An error in either step keeps the handler from running.
    readCompany(host);
    const rt::Value opcje = host.get("Opcje");
    if (opcje.isObject()) {
      // The year is read from the host at the time of the call, not remembered from the opening.
      rt::Args again{host.get("RokKsiegowy"), false};
      opcje.asObject()->send("wczytaj", again);
    }
    if (const auto& reloaded = host.service<CompanyReloaded>().handler) reloaded();
    return rt::Value();
  });
}

void setCompanyReloaded(rt::Host& host, std::function<void()> handler) {
  // A new handler replaces the previous one. A handler that captures an object has to be cleared
  // before that object goes, as the options dialog does in its destructor.
  host.service<CompanyReloaded>().handler = std::move(handler);
}

void readCompany(rt::Host& host) {
  auto firma = std::make_shared<Firma>();
  {
    // Declared before `close`, so it is destroyed after it: the table is closed first, then the
    // earlier selection comes back.
    common::SelectionGuard keep;
    const int area = common::OtworzZbior("FIRMA");
    // The table is closed however reading its record ends.
    struct Close {
      int area;
      ~Close() { common::workAreas().close(area); }
    } close{area};
    firma->nazwa = fieldText("NAZWA");
    firma->NazwaPelna = fieldText("NAZWA_PEL");
    firma->adres = fieldText("ADRES");
    firma->kod = fieldText("KOD");
    firma->miasto = fieldText("MIASTO");
    firma->NIP = fieldText("NIP");
    firma->email = fieldText("EMAIL");
    firma->bank = fieldText("BANK");
    firma->Konto = fieldText("KONTO");
  }
  // The variable is replaced only after the whole record has been read, so a failed read leaves
  // the previous company in place. Code still holding the old object keeps the old values.
  host.set("oFirma", rt::ObjectPtr(firma));
  host.set("FirmaPelna", firma->NazwaPelna.empty() ? firma->nazwa : firma->NazwaPelna);
}

// Gathers two kinds of trouble into one list: first the stray lines of the settings file, by
// number, then the keys the options object could not decode.
std::string unreadableSettings(rt::Host& host) {
  std::vector<std::string> items;
  const std::shared_ptr<core::IniFile> ini = core::Ustawienia::ini("Ustawienia");
  for (std::size_t line : ini->strayLines()) {
    items.push_back("wiersz " + std::to_string(line) + " nie jest ani sekcją, ani ustawieniem");
  }
  const rt::Value options = host.get("Opcje");
  // An options class without this member is accepted and simply adds no keys to the list.
  if (options.isObject() && options.asObject()->respondsTo("nieodczytaneKlucze")) {
    const rt::Value keys = options.asObject()->get("nieodczytaneKlucze");
    if (keys.isArray()) {
      for (const rt::Value& k : *keys.asArray()) {
        if (k.isText()) items.push_back(k.asText() + ": nie można odczytać wartości");
      }
    }
  }
  if (items.empty()) return {};
  std::string text = "Nie wszystko w pliku ustawień " + ini->path().string() +
                     " dało się odczytać. Te miejsca pozostały w pliku bez zmian:";
  for (const std::string& item : items) text += "\r\n- " + item;
  return text;
}

}  // namespace gui
