/*
 * Builds the cloud archive page and works out the path of the archive file from a provider's
 * folder and a numbered name pattern. Control runs down a chain: the check box enables the fields
 * and calls the provider handler, which clears the path and asks ustawPlikChmury for a new one.
 * The pattern buttons enter the same chain at its last step. That step does nothing while the path
 * field is disabled, so enabling has to come first. Loading runs the same handlers and then puts
 * the stored path over their result.
 */
#include "pages/settlements/opcje_archiwum.h"

#include <filesystem>

#include "host/common/dialogs.h"
#include "host/common/text.h"
#include "host/core/cloud_drives.h"
#include "host/runtime/blank.h"
#include "host/runtime/host.h"
#include "pages/framework/layout.h"

namespace pages {

namespace {

namespace layout = pages::layout;

const char* const kPomocChmury =
    "Zaznacz jeżeli chcesz aby plik archiwum był umieszczany również w chmurze. Korzystanie z "
    "chmury może wiązać się z dodatkowymi opłatami transmisji danych oraz magazynowania";
const char* const kPomocDostawcy =
    "Wybierz dostawcę chmury. Korzystanie z chmury może wiązać się z dodatkowymi opłatami "
    "transmisji danych oraz magazynowania";
const char* const kPomocPliku = "Wybierz plik do którego ma zostać zapisane archiwum";
const char* const kBrakPliku = "Proszę wypełnić pole pliku chmury";

struct Dostawca {
  const char* item;
  rt::ClassObject* (*cls)();
};
// The table's order is the order of the drop-down list, and the item text is also the key by which
// dostawcaChmuryWybrany finds the provider again.
const Dostawca kDostawcy[] = {
    {OpcjeArchiwum::kOneDrive, ONEDRIVE},
    {OpcjeArchiwum::kDropbox, DROPBOX},
    {OpcjeArchiwum::kDyskGoogle, DYSKGOOGLE},
};

// The provider's folder for the current user, made afresh ("" when not set up).
std::string folderOf(const Dostawca& d) {
  return d.cls()->newObject()->get("userFolder").asText();
}

// What the host's "not empty" means for a public variable: nothing, a blank
// text, 0 and false are empty.
bool niepusta(const rt::Value& v) {
  switch (v.type()) {
    case rt::Value::Type::Nothing:
      return false;
    case rt::Value::Type::Logical:
      return v.asLogical();
    case rt::Value::Type::Number:
      return v.asNumber() != 0;
    case rt::Value::Type::Text:
      return !rt::isBlank(v.asText());
    case rt::Value::Type::Array:
      return !v.asArray()->empty();
    // A type not named above, such as an object, counts as filled.
    default:
      return true;
  }
}

// gFirmaZrodlo exists and is not empty: the host works on behalf of a
// company chosen from several.
bool firmaZrodlo() {
  return rt::host().exists("gFirmaZrodlo") && niepusta(rt::host().get("gFirmaZrodlo"));
}

// oApp:biuroRachunkowe; a host without the application object, or one that
// does not know the flag, is not an accounting office.
bool biuroRachunkowe() {
  const rt::Value app = rt::host().get("oApp");
  if (!app.isObject() || !app.asObject()->hasMember("biuroRachunkowe")) return false;
  const rt::Value flag = app.asObject()->get("biuroRachunkowe");
  return flag.isLogical() && flag.asLogical();
}

bool endsWithSeparator(const std::string& s) {
  return !s.empty() && (s.back() == '/' || s.back() == '\\');
}

}  // namespace

const PageInfo OpcjeArchiwum::kInfo = {"OpcjeArchiwum", "Archiwum w chmurze", 4, "CORE"};

const std::vector<Pole>& OpcjeArchiwum::pola() {
  using P = OpcjeArchiwum;
  static const std::vector<Pole> p = {
      pole("oChmura", &P::oChmura, opcja("ArchiwumChmura"), Kod::Logiczna),
      pole("oDostawcaChmury", &P::oDostawcaChmury, opcja("ArchiwumChmuraDostawca"),
           Kod::TekstPozycji),
      pole("oPlikChmury", &P::oPlikChmury, opcja("ArchiwumChmuraPlik"), Kod::TekstDokladny),
  };
  return p;
}

// Patterns are numbered from 1, and another number gives an empty text. The result starts with
// exactly one separator, which ustawPlikChmury relies on when it drops the first character. Kind
// 3, for example, is the separator followed by Ov-%id%.zip.
std::string OpcjeArchiwum::wzorzec(int nRodzaj) {
  static const char* const names[] = {"Ov.zip", "Ov-%data%.zip", "Ov-%id%.zip",
                                      "Ov-%id%-%data%.zip"};
  if (nRodzaj < 1 || nRodzaj > 4) return "";
  return std::string(1, static_cast<char>(std::filesystem::path::preferred_separator)) +
         names[nRodzaj - 1];
}

rt::ObjectPtr OpcjeArchiwum::tworzPola(double& nY) {
  oChmura = core::PoleZaznaczenia::make(
      this, {layout::kLabelX, nY}, "Umieszczaj ostatnie automatyczne codzienne archiwum w chmurze");
  oChmura->create(kPomocChmury);
  oChmura->onSelected([this] { chmuraWybrana(); });
  layout::nextRow(nY);

  core::Napis::make(this, {layout::kLabelX, nY}, "Dostawca chmury");
  oDostawcaChmury =
      core::PoleZwijane::make(this, {110, layout::dropDownY(nY)}, {320, layout::kDropDownHeight});
  oDostawcaChmury->create(kPomocDostawcy);
  for (const Dostawca& d : kDostawcy) {
    // Providers without a folder for this user are left out. kInny is added without a condition,
    // so the list is never empty.
    if (!folderOf(d).empty()) oDostawcaChmury->addItem(d.item);
  }
  oDostawcaChmury->addItem(kInny);
  oDostawcaChmury->ustawDana(1);
  // The provider list and the path field start disabled; chmuraWybrana enables them when the box
  // is checked.
  oDostawcaChmury->disable();
  oDostawcaChmury->onItemSelected([this] { dostawcaChmuryWybrany(); });
  layout::nextRow(nY);

  core::Napis::make(this, {layout::kLabelX, nY}, "Plik chmury");
  oPlikChmury = core::PoleWyboruPliku::make(this, {110, nY}, {290, layout::kRowHeight});
  oPlikChmury->create(kPomocPliku);
  oPlikChmury->domyslnyPlik = "Archiwum";
  oPlikChmury->domyslneRozszerzenie = "zip";
  oPlikChmury->Filtr = rt::makeArray({rt::Value(rt::makeArray({"Plik archiwum (*.zip)", "*.zip"})),
                                      rt::Value(rt::makeArray({"Wszystkie pliki", "*.*"}))});
  oPlikChmury->disable();
  layout::nextRow(nY);

  struct Przycisk {
    double x;
    const char* caption;
    int rodzaj;
  };
  const bool wieleFirm = biuroRachunkowe() || firmaZrodlo();
  for (const Przycisk& b : {Przycisk{10, "Pojedynczy plik", 1}, Przycisk{150, "Z datą", 2},
                            Przycisk{290, "Dla firm", 3}, Przycisk{430, "Dla firm z datą", 4}}) {
    // Leaving the loop is enough because the kinds for several companies, 3 and 4, stand last. A
    // host with a single company gets the first two buttons.
    if (b.rodzaj > 2 && !wieleFirm) break;
    auto button = core::ProstyPrzycisk::make(this, {b.x, nY}, {130, layout::kRowHeight}, b.caption);
    // The kind is copied into the handler because b is gone once the loop ends. The empty value
    // stands for "keep the folder now in the field".
    button->onActivate([this, rodzaj = b.rodzaj] { ustawPlikChmury(rt::Value(), rodzaj); });
  }
  layout::nextRow(nY);
  return self();
}

void OpcjeArchiwum::chmuraWybrana() {
  if (oChmura->checked()) {
    oDostawcaChmury->enable();
    oPlikChmury->enable();
    // Must follow the enabling of oPlikChmury, otherwise ustawPlikChmury returns early and the
    // path stays empty.
    dostawcaChmuryWybrany();
  } else {
    oDostawcaChmury->disable();
    oPlikChmury->disable();
    oPlikChmury->ustawDana("");
  }
}

// Replaces the path, including one typed by hand. For kInny no row matches, so the field stays
// empty for the user to fill in.
void OpcjeArchiwum::dostawcaChmuryWybrany() {
  oPlikChmury->ustawDana("");
  // The default name carries %id% only when gFirmaZrodlo is filled. An accounting office without
  // it gets the buttons for kinds 3 and 4 but starts with kind 1.
  const int rodzaj = firmaZrodlo() ? 3 : 1;
  const std::string item = oDostawcaChmury->pobierzZawartosc();
  for (const Dostawca& d : kDostawcy) {
    if (item != d.item) continue;
    const std::string folder = folderOf(d);
    // The folder is read afresh and may have become empty since the list was filled; the path then
    // stays blank.
    if (!folder.empty()) ustawPlikChmury(folder, rodzaj);
    return;
  }
}

// Takes untyped values because the method is also registered under its name for the host. A kind
// that is no number, not whole or outside 1 to 4 leaves the field as it was.
void OpcjeArchiwum::ustawPlikChmury(const rt::Value& cKatalog, const rt::Value& nRodzaj) {
  if (!oPlikChmury->isEnabled()) return;
  // Without a text folder the current path's folder is kept: D:\A\Ov.zip with kind 2 becomes
  // D:\A\Ov-%data%.zip.
  const std::string folder = cKatalog.isText()
                                 ? cKatalog.asText()
                                 : common::DirectoryName(common::Path(oPlikChmury->text()));
  if (!nRodzaj.isNumber()) return;
  const double n = nRodzaj.asNumber();
  // A fraction is refused rather than cut: 2.5 does not equal its whole part 2, so it gives no
  // pattern.
  const std::string pattern = rt::toInt(n) == n ? wzorzec(rt::toInt(n)) : "";
  if (pattern.empty()) return;
  // A folder that ends with a separator (the root folder) takes the file
  // name without a second one.
  oPlikChmury->ustawDana(endsWithSeparator(folder) ? folder + pattern.substr(1) : folder + pattern);
}

void OpcjeArchiwum::wczytaj() {
  const std::vector<Pole>& p = pola();
  // In three steps: each handler brings the dependent fields in line, and
  // the stored path has the last word, also when it is empty.
  ustawZZapisu(*this, p[0], p[0].where->read());
  chmuraWybrana();
  ustawZZapisu(*this, p[1], p[1].where->read());
  dostawcaChmuryWybrany();
  ustawZZapisu(*this, p[2], p[2].where->read());
}

// The path is required only while the box is checked. On failure the message comes first, then the
// focus moves to the field to be filled in.
bool OpcjeArchiwum::poprawnie() {
  // A path of blanks names no file either.
  if (oChmura->checked() && rt::isBlank(oPlikChmury->text())) {
    common::Niepowodzenie(kBrakPliku);
    oPlikChmury->setFocus();
    return false;
  }
  return true;
}

void OpcjeArchiwum::zapisz() {
  zapiszPola(*this, pola(), kInfo.title);
}

}  // namespace pages

extern "C" rt::ClassObject* OPCJEARCHIWUM() {
  using pages::OpcjeArchiwum;
  static rt::ClassSlot slot;
  // The three handlers are registered under their names, so they can be called on the page object
  // as well as from the widgets.
  return pages::definePage<OpcjeArchiwum>(slot, OpcjeArchiwum::kInfo, [](auto& b) {
    b.method("chmuraWybrana", &OpcjeArchiwum::chmuraWybrana)
        .method("dostawcaChmuryWybrany", &OpcjeArchiwum::dostawcaChmuryWybrany)
        .method("ustawPlikChmury", &OpcjeArchiwum::ustawPlikChmury);
  });
}
