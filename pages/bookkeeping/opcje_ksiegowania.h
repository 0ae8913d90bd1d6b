// The bookkeeping page of the options dialog: how the company's documents
// reach bookkeeping (posted here, exported, not posted), how settlements are
// entered, posting on the invoice issue date, automatic posting and
// settlement by posting rules (with the rules editor behind a button) and
// posting schemes. Everything is stored in the company record FIRMA:
//
//   MAG_KS    posting method, list item - 1     MAG_KSA   automatic posting
//   MAG_ROZ   settlements, list item - 1        MAG_ROZA  automatic settlements
//   MAG_KSDF  posting on the issue date         SCHEMATKS posting schemes
//   MAG_KSAW  rules take precedence over the contractor's settings
//
// Four change handlers keep the fields consistent while the user edits; they
// run after loading and after restore too. Saving writes nothing when the
// company record is locked by another workstation, and says so.
//
// The rules editor (ksiegowanieAutomatyczne) lists REGKS in a modal window
// and opens the foundation library's rule-edit dialog, found by name, for a
// new or the current rule.
#pragma once

#include <memory>

#include "host/common/prosta_przegladarka.h"
#include "host/core/opcje_custom.h"
#include "host/core/widgets.h"
#include "host/core/windows.h"
#include "pages/framework/bindings.h"
#include "pages/framework/page.h"

extern "C" rt::ClassObject* OPCJEKSIEGOWANIA();

namespace pages {

class OpcjeKsiegowania : public core::OpcjeCustom {
 public:
  RT_CLASS(OPCJEKSIEGOWANIA)
  static const PageInfo kInfo;
  // The widgets and the FIRMA fields they are stored in.
  static const std::vector<Pole>& pola();

  // Item numbers of the two lists.
  enum Sposob { kKsiegujTutaj = 1, kEksportuj = 2, kNieKsieguj = 3 };
  enum Rozrachunki { kRazemZDokumentem = 1, kOddzielnie = 2, kBezRozrachunkow = 3 };

  rt::ObjectPtr tworzPola(double& nY) override;
  void wczytaj() override;
  void zapisz() override;
  // An editor still open is closed with the page, so REGKS does not stay open.
  void destroy() override;
  // With an argument: the base snapshot; without: a one-element array of it.
  rt::Value store(const rt::Value& x = {}) override;
  // With a second argument: the base restore; without: the base restore of
  // the first element of `x`. Then the change handlers run.
  void restore(const rt::Value& x, const rt::Value& y = {}) override;

  void ZmianaSposobuKsiegowania();
  void ZmianaRozrachunkow();
  void ZmianaRegulKsiegowania();
  void ZmianaSchematowKsiegowych();

  // The posting-rules editor. The three rule actions work on the browser of
  // the open editor; edit and delete do nothing when it has no current rule.
  rt::ObjectPtr ksiegowanieAutomatyczne();
  rt::ObjectPtr noweKsiegowanieAutomatyczne(const std::shared_ptr<common::ProstaPrzegladarka>& b);
  rt::ObjectPtr edytujKsiegowanieAutomatyczne(const std::shared_ptr<common::ProstaPrzegladarka>& b);
  rt::ObjectPtr usunKsiegowanieAutomatyczne(const std::shared_ptr<common::ProstaPrzegladarka>& b);
  // The editor window while it is open, else null.
  std::shared_ptr<core::OknoModalne> oknoRegul() const { return m_oknoRegul; }

  std::shared_ptr<core::PoleZwijane> oSposobKsiegowania;
  std::shared_ptr<core::PoleZwijane> oRozrachunki;
  std::shared_ptr<core::PoleZaznaczenia> oRozrachunkiAutomatycznie;
  std::shared_ptr<core::PoleZaznaczenia> oKsiegujAutomatycznie;
  std::shared_ptr<core::PoleZaznaczenia> oRegulyKsiegowaniaWazniejszeOdUstawienKontrahenta;
  std::shared_ptr<core::PrzyciskZIkona> oPrzyciskRegulyKsiegowania;
  std::shared_ptr<core::PoleZaznaczenia> oKsiegujDokumentyWDacieWystawienia;
  std::shared_ptr<core::PoleZaznaczenia> oKsiegujSchematy;

 private:
  void runHandlers();
  // Opens the rule-edit dialog for a new rule (no record) or the current one.
  void otworzEdycjeReguly(const std::shared_ptr<common::ProstaPrzegladarka>& b,
                          const std::string& title, const rt::Value& recno);

  std::shared_ptr<core::OknoModalne> m_oknoRegul;
};

}  // namespace pages
