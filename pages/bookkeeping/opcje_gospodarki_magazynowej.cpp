/*
 * Loads, edits and stores the two settings of the warehouse mode, one check box for the catalogue
 * and one for warehouse management. wczytaj reads FIRMA into the boxes and remembers what it
 * found; zapisz compares the boxes with that and calls zapiszDoBazyDanych only on a difference.
 * That function carries the mode into every year: one open table per year folder on DBF, one
 * cursor over the rows on SQL, with zapiszTryb doing the write and the history entry in both
 * cases. A year that fails does not stop the others; its name is collected for a single message at
 * the end.
 */
#include "pages/bookkeeping/opcje_gospodarki_magazynowej.h"

#include <algorithm>

#include "host/common/change_history.h"
#include "host/common/dialogs.h"
#include "host/common/text.h"
#include "host/common/work_areas.h"
#include "host/common/xql.h"
#include "host/foundation/dane_roczne.h"
#include "host/runtime/error.h"
#include "pages/framework/layout.h"

namespace pages {

namespace {

// A field that holds no number counts as 0. For GOSP_MAG that is neither 1 nor 2, so wczytaj
// treats it like a company that has not chosen yet.
double numberOf(const rt::Value& v) {
  return v.isNumber() ? v.asNumber() : 0;
}

std::string takNie(bool on) {
  return on ? "tak" : "nie";
}

// Writes the two fields into the current record of the selected area, and
// the company's history of changes gets what they change, named by the
// page, the year and the check box it is set with.
void zapiszTryb(double tryb, bool bezKartoteki, const std::string& year) {
  // The old values must be read before the two FieldPut calls overwrite them, as they decide what
  // goes into the history. The caller has already selected the area and stands on the record to
  // change.
  const double trybBefore = numberOf(common::FieldGet("GOSP_MAG"));
  const rt::Value bez = common::FieldGet("BEZ_KT");
  const bool bezBefore = bez.isLogical() && bez.asLogical();
  common::FieldPut("GOSP_MAG", tryb);
  common::FieldPut("BEZ_KT", bezKartoteki);
  const std::string where = std::string(OpcjeGospodarkiMagazynowej::kInfo.title) + ", rok " + year;
  std::vector<core::JournalChange> changes;
  // BEZ_KT is stored as the opposite of the check box, so both values are negated to show the
  // history what the user saw. Going from BEZ_KT false to true is recorded as "tak" to "nie".
  if (bezBefore != bezKartoteki) {
    changes.push_back({where, "Kartoteka towarów", takNie(!bezBefore), takNie(!bezKartoteki)});
  }
  // A GOSP_MAG of 0 that becomes 2 is recorded as "nie wybrano" to "nie"; 1 that becomes 1 records
  // nothing.
  if (trybBefore != tryb) {
    const std::string before = trybBefore == 1 ? "tak" : trybBefore == 2 ? "nie" : "nie wybrano";
    changes.push_back({where, "Gospodarka magazynowa", before, takNie(tryb == 1)});
  }
  common::recordChanges(changes);
}

// Opens a company table, writes the mode under its record lock and closes it.
// False when the table cannot be opened or its record is locked elsewhere.
bool zapiszRok(const std::string& table, double tryb, bool bezKartoteki, const std::string& year) {
  int area = 0;
  try {
    area = common::OtworzZbior(table);
  } catch (const rt::RuntimeError&) {
    return false;
  }
  bool written = false;
  try {
    if (common::RecLock()) {
      zapiszTryb(tryb, bezKartoteki, year);
      common::RecUnlock();
      written = true;
    }
  } catch (...) {
    // The area is closed on this path too, so a failed write does not leave the year's FIRMA open;
    // the error then goes on to the caller.
    common::workAreas().close(area);
    throw;
  }
  common::workAreas().close(area);
  return written;
}

// The year is appended directly to this text, so a root folder must end with its separator:
// "D:/dane/" and 2024 give "D:/dane/2024/FIRMA".
std::string rootFolder() {
  rt::Value root = rt::host().get("KatalogKorzenia");
  return root.isText() ? root.asText() : std::string();
}

}  // namespace

const PageInfo OpcjeGospodarkiMagazynowej::kInfo = {"OpcjeGospodarkiMagazynowej",
                                                    "Gospodarka magazynowa", 2, "USTAW"};

const std::vector<Pole>& OpcjeGospodarkiMagazynowej::pola() {
  // Loaded and saved by the page itself: the mode is written into every year.
  using P = OpcjeGospodarkiMagazynowej;
  static const std::vector<Pole> p = {
      pole("oKartotekaTowarow", &P::oKartotekaTowarow),
      pole("oGospodarkaMagazynowa", &P::oGospodarkaMagazynowa),
  };
  return p;
}

const std::string& OpcjeGospodarkiMagazynowej::pytanieOTryb() {
  static const std::string text = [] {
    const char* const lines[] = {
        "Program może działać w dwóch trybach:",
        "",
        "1) bez gospodarki magazynowej",
        "   Jeżeli chcesz wystawiać tylko faktury, sprzedajesz tylko usługi lub nie chcesz śledzić "
        "stanów magazynowych - wybierz ten tryb. Jeżeli handlujesz towarami, a nie chcesz "
        "prowadzić gospodarki magazynowej - dokumenty zakupowe wprowadzaj tylko w module "
        "księgowym.",
        "   Uwaga! Jest to tryb uproszczony działania programu, w trybie tym nie są dostępne "
        "wszystkie funkcje programu w tym wystawianie paragonów oraz produkcja.",
        "",
        "2) z gospodarką magazynową",
        "   Jeżeli chcesz śledzić stany magazynowe, mieć informacje na temat dostępnego stanu "
        "magazynowego. Ten tryb wymaga wprowadzania większej ilości dokumentów i umożliwia w "
        "pełni korzystanie z modułu magazynu.",
        "",
        "   Będziesz w każdym momencie mógł zmienić to ustawienie w opcjach programu.",
        "",
        "Czy chcesz prowadzić gospodarkę magazynową?",
    };
    std::string out;
    bool first = true;
    // The separator goes in front of each line except the first. An empty entry therefore becomes
    // a blank line, and nothing follows the last one.
    for (const char* line : lines) {
      if (!first) out += "\r\n";
      out += line;
      first = false;
    }
    return out;
  }();
  return text;
}

std::string OpcjeGospodarkiMagazynowej::komunikatLatNiezmienionych(
    const std::vector<std::string>& years) {
  // {"2023", "2024"} gives "latach 2023, 2024", a single year "roku 2023". The caller passes a
  // list with at least one year.
  std::string list;
  for (const std::string& y : years) list += (list.empty() ? "" : ", ") + y;
  return "Trybu pracy (gospodarka magazynowa, kartoteka towarów) nie zmieniono w " +
         std::string(years.size() == 1 ? "roku " : "latach ") + list +
         ", ponieważ dane firmy są w tej chwili edytowane na innym stanowisku albo nie można ich "
         "otworzyć. W pozostałych latach zmiana została zapisana. Zapisz ustawienia ponownie "
         "później, aby tryb był ten sam w każdym roku.";
}

void OpcjeGospodarkiMagazynowej::zapiszDoBazyDanych(bool gospodarka,
                                                    std::optional<bool> kartoteka) {
  common::SelectionGuard keep;
  const double tryb = gospodarka ? 1 : 2;
  // The field says "without catalogue", hence the negation: kartoteka true or absent writes false,
  // kartoteka false writes true.
  const bool bezKartoteki = !kartoteka.value_or(true);
  std::vector<std::string> failed;
  auto yearText = [](const rt::Value& y) { return common::StrTrim(y); };

  const std::string open = yearText(rt::host().get("RokKsiegowy"));
  // The open year goes first, through the plain table name. The loops below meet it again; after a
  // successful first write the values already match, so the second pass adds no history entry.
  if (!zapiszRok("FIRMA", tryb, bezKartoteki, open)) failed.push_back(open);

  if (common::XdlIsSqlTable("FIRMA")) {
    common::Xql("#SELECT * FROM FIRMA");
    // Closes the query result however the block is left. Nothing may escape the destructor: it is
    // implicitly noexcept, so an exception leaving it would end the program.
    struct Close {
      ~Close() {
        try {
          common::XqlClose();
        } catch (...) {
        }
      }
    } close;
    for (; !common::Eof(); common::Skip()) {
      // Each row is written by itself: a row another workstation holds past
      // the lock bound is named afterwards, the others are still written.
      try {
        zapiszTryb(tryb, bezKartoteki, yearText(common::FieldGet("ROKKS")));
      } catch (const rt::RuntimeError&) {
        // The cursor still stands on the row that failed, so its year can be read here before the
        // loop skips on.
        failed.push_back(yearText(common::FieldGet("ROKKS")));
      }
    }
  } else {
    std::string root = rootFolder();
    for (int year : foundation::DaneRoczne::DostepneLata()) {
      const std::string y = common::StrTrim(static_cast<double>(year));
      if (!zapiszRok(root + y + "/FIRMA", tryb, bezKartoteki, y)) failed.push_back(y);
    }
  }
  // A year met twice (the open one) is named once.
  std::vector<std::string> years;
  // The comparison is on text, which is why years from every source pass through StrTrim. Failures
  // 2024, 2023, 2024 are reported as 2024, 2023, in the order first met.
  for (const std::string& y : failed) {
    if (std::find(years.begin(), years.end(), y) == years.end()) years.push_back(y);
  }
  if (!years.empty()) common::Niepowodzenie(komunikatLatNiezmienionych(years));
}

rt::ObjectPtr OpcjeGospodarkiMagazynowej::tworzPola(double& nY) {
  oKartotekaTowarow = core::PoleZaznaczenia::make(this, {layout::kLabelX, nY}, "Kartoteka towarów");
  oKartotekaTowarow->create();
  // Set before the handler is attached, because zmianaKartotekiTowarow uses the warehouse box,
  // which is created only further down.
  oKartotekaTowarow->ustawDana(true);
  oKartotekaTowarow->onSelected([this] { zmianaKartotekiTowarow(); });
  layout::nextRow(nY);
  oGospodarkaMagazynowa =
      core::PoleZaznaczenia::make(this, {layout::kLabelX, nY}, "Gospodarka magazynowa");
  oGospodarkaMagazynowa->create();
  layout::nextRow(nY);
  return self();
}

rt::ObjectPtr OpcjeGospodarkiMagazynowej::zmianaKartotekiTowarow() {
  if (!oKartotekaTowarow->checked()) {
    oGospodarkaMagazynowa->ustawDana(false);
    oGospodarkaMagazynowa->disable();
  } else {
    oGospodarkaMagazynowa->enable();
  }
  return self();
}

void OpcjeGospodarkiMagazynowej::wczytaj() {
  common::SelectionGuard keep;
  {
    // The inner block ends the life of firma once both fields are read, before the question is
    // asked and zapiszDoBazyDanych opens FIRMA for writing.
    FirmaDoOdczytu firma;
    nGospodarkaMagazynowa = numberOf(common::FieldGet("GOSP_MAG"));
    const rt::Value bez = common::FieldGet("BEZ_KT");
    lKartotekaTowarow = !(bez.isLogical() && bez.asLogical());
  }
  oKartotekaTowarow->ustawDana(lKartotekaTowarow);
  if (nGospodarkaMagazynowa == 1) {
    oGospodarkaMagazynowa->ustawDana(true);
  } else if (nGospodarkaMagazynowa == 2) {
    oGospodarkaMagazynowa->ustawDana(false);
  } else {
    if (common::Pytanie(pytanieOTryb())) oGospodarkaMagazynowa->ustawDana(true);
    // Stored whatever the answer was: a ticked box writes 1, an unticked one 2, so either way the
    // mode counts as chosen at the next load.
    zapiszDoBazyDanych(oGospodarkaMagazynowa->checked());
    if (rt::host().hasFunction("WybierzTaFirme")) rt::host().callFunction("WybierzTaFirme");
  }
  // Without a catalogue no warehouse management, as the user's own change
  // of the catalogue box would have it.
  zmianaKartotekiTowarow();
}

void OpcjeGospodarkiMagazynowej::zapisz() {
  const double tryb = oGospodarkaMagazynowa->checked() ? 1 : 2;
  // Loaded 2 and a box now ticked gives 1, which differs, so every year is rewritten. With both
  // boxes as loaded no table is touched.
  if (tryb != nGospodarkaMagazynowa || oKartotekaTowarow->checked() != lKartotekaTowarow) {
    zapiszDoBazyDanych(oGospodarkaMagazynowa->checked(), oKartotekaTowarow->checked());
  }
}

}  // namespace pages

extern "C" rt::ClassObject* OPCJEGOSPODARKIMAGAZYNOWEJ() {
  using pages::OpcjeGospodarkiMagazynowej;
  static rt::ClassSlot slot;
  return pages::definePage<OpcjeGospodarkiMagazynowej>(
      slot, OpcjeGospodarkiMagazynowej::kInfo, [](auto& b) {
        b.method("zmianaKartotekiTowarow", &OpcjeGospodarkiMagazynowej::zmianaKartotekiTowarow)
            .member("lKartotekaTowarow", &OpcjeGospodarkiMagazynowej::lKartotekaTowarow,
                    rt::Visibility::Internal)
            .member("nGospodarkaMagazynowa", &OpcjeGospodarkiMagazynowej::nGospodarkaMagazynowa,
                    rt::Visibility::Internal)
            .classMethod("zapiszDoBazyDanych", [](rt::ClassObject& cls, rt::Args& a) {
              const bool gospodarka = !a.empty() && a[0].isLogical() && a[0].asLogical();
              std::optional<bool> kartoteka;
              // An omitted or empty second argument stays absent and means that the catalogue is
              // kept. A value that is present but not logical counts as false.
              if (a.size() > 1 && !a[1].isNothing()) {
                kartoteka = a[1].isLogical() && a[1].asLogical();
              }
              OpcjeGospodarkiMagazynowej::zapiszDoBazyDanych(gospodarka, kartoteka);
              return rt::Value(cls.self());
            });
      });
}
