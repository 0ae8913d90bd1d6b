/*
 * Lets the user switch between gross and net sales prices and, on request, has the item prices
 * converted along with the switch. Loading goes through the field table, while saving is written
 * by hand because the setting and the price correction must succeed or fail together. For that,
 * zapisz passes korygujCeny a callback that stores the setting, and gets back an error text or
 * nothing.
 */
#include "pages/bookkeeping/opcje_sprzedazy.h"

#include <optional>

#include "host/common/change_history.h"
#include "host/common/dialogs.h"
#include "host/common/work_areas.h"
#include "pages/bookkeeping/korekta_cen.h"
#include "pages/framework/firma_zapis.h"
#include "pages/framework/layout.h"

namespace pages {

const PageInfo OpcjeSprzedazy::kInfo = {"OpcjeSprzedazy", "Sprzedaż", 1, "FIRMA"};

const std::vector<Pole>& OpcjeSprzedazy::pola() {
  using P = OpcjeSprzedazy;
  static const std::vector<Pole> p = {
      pole("oSprzedazWCenachBrutto", &P::oSprzedazWCenachBrutto, firma("SP_BRUTTO"), Kod::Logiczna),
  };
  return p;
}

const std::string& OpcjeSprzedazy::pytanieOKorekte() {
  static const std::string text =
      "Ponieważ zdecydowałeś się na zmianę cen sprzedaży z brutto na netto (bądź odwrotnie) "
      "ulegną zmianie ceny sprzedaży. Czy chcesz dokonać automatycznej, orientacyjnej korekty cen "
      "w kartotece towarów według obowiązujących stawek VAT ?"
      "\r"
      "Uwaga! zalecamy przeglądnięcie sugerowanych cen przed dokonaniem sprzedaży.";
  return text;
}

rt::ObjectPtr OpcjeSprzedazy::tworzPola(double& nY) {
  oSprzedazWCenachBrutto =
      core::PoleZaznaczenia::make(this, {layout::kLabelX, nY}, "Sprzedaż w cenach brutto");
  oSprzedazWCenachBrutto->create(937);
  return self();
}

void OpcjeSprzedazy::wczytaj() {
  wczytajPola(*this, pola());
  // Must follow wczytajPola, since the check is given the setting just loaded into the check box.
  sprawdzPrzerwanaKorekte(oSprzedazWCenachBrutto->checked());
}

void OpcjeSprzedazy::zapisz() {
  const bool brutto = oSprzedazWCenachBrutto->checked();
  // Lives outside the callback so that the error text outlasts it and can be shown at the end.
  std::optional<std::string> failed;
  zapiszFirme(kInfo.title, [&] {
    const int firma = common::Select();
    const rt::Value stored = common::FieldGet("SP_BRUTTO");
    // A stored value that is not logical counts as net, so an unchecked box then writes nothing.
    if ((stored.isLogical() && stored.asLogical()) == brutto) return;
    auto store = [&] {
      // The correction may leave another work area selected when it calls this, and FieldPut
      // writes to the selected one.
      common::workAreas().select(firma);
      common::FieldPut("SP_BRUTTO", brutto);
      // Written now, so that on SQL storage it is part of the correction's
      // transaction.
      common::workAreas().current().flush();
    };
    if (common::Pytanie(pytanieOKorekte())) {
      failed = korygujCeny(brutto, store);
    } else {
      store();
    }
    // Recorded once the setting is there for good, while the record is held.
    if (!failed) {
      // The old value can be derived from the new one: an unchanged setting has already returned
      // above, so true means "nie" to "tak".
      common::recordChanges({{std::string(kInfo.title), oSprzedazWCenachBrutto->caption(),
                              brutto ? "nie" : "tak", brutto ? "tak" : "nie"}});
    }
    common::workAreas().select(firma);
  });
  // Told once the company record is free again.
  if (failed) common::Niepowodzenie(*failed);
}

}  // namespace pages

extern "C" rt::ClassObject* OPCJESPRZEDAZY() {
  using pages::OpcjeSprzedazy;
  static rt::ClassSlot slot;
  return pages::definePage<OpcjeSprzedazy>(slot, OpcjeSprzedazy::kInfo);
}
