/*
 * Runs the options page for posting documents and entering settlements, and the editor of the
 * automatic posting rules. The table in pola ties the lists and boxes to fields of FIRMA, and
 * wczytaj and zapisz move the values through it. Four Zmiana handlers keep the choices compatible
 * by enabling, disabling and clearing one another's widgets; they call each other, so each changes
 * a selection before it passes control on. They also run after loading and restoring, since stored
 * values may not fit together. The editor is a window over the table REGKS, held in m_oknoRegul,
 * whose callbacks use the page and so must end before it does.
 */
#include "pages/bookkeeping/opcje_ksiegowania.h"

#include "host/common/dialogs.h"
#include "host/common/text.h"
#include "host/common/work_areas.h"
#include "host/runtime/args.h"
#include "pages/framework/rows.h"

namespace pages {

namespace {

const char* const kTytulEdytora = "Reguły księgowania automatycznego przy użyciu konta księgowego";
const char* const kPytanieUsun = "Czy chcesz usunąć regułę automatycznego księgowania?";
const char* const kRegulaZajeta =
    "Ta reguła jest w tej chwili edytowana na innym stanowisku, dlatego nie została usunięta. "
    "Spróbuj ponownie za chwilę.";

// Disables a check box and clears it; a disabled box that is not cleared
// keeps its value and is saved with it.
void disableAndClear(core::PoleZaznaczenia& box) {
  box.disable();
  box.ustawDana(false);
}

int itemOf(const core::PoleZwijane& list) {
  return list.selectedItem();
}

// The field is read anew at each call, from the work area and record selected at that moment,
// which lets one callback serve every row of a column. Trimming touches text only; other values
// pass unchanged.
rt::Value fieldCallback(std::string field, bool trimmed) {
  return rt::Value(rt::Callback([field = std::move(field), trimmed](rt::Args&) {
    rt::Value v = common::FieldGet(field);
    if (trimmed && v.isText()) return rt::Value(common::trim(v.asText()));
    return v;
  }));
}

}  // namespace

const PageInfo OpcjeKsiegowania::kInfo = {"OpcjeKsiegowania", "Księgowanie", 10, "UNKNOWN"};

const std::vector<Pole>& OpcjeKsiegowania::pola() {
  using P = OpcjeKsiegowania;
  // The two lists are stored by position, the boxes as logical values. The button is listed
  // without a field of FIRMA, having no value to keep.
  static const std::vector<Pole> p = {
      pole("oSposobKsiegowania", &P::oSposobKsiegowania, firma("MAG_KS"), Kod::Pozycja),
      pole("oRozrachunki", &P::oRozrachunki, firma("MAG_ROZ"), Kod::Pozycja),
      pole("oRozrachunkiAutomatycznie", &P::oRozrachunkiAutomatycznie, firma("MAG_ROZA"),
           Kod::Logiczna),
      pole("oKsiegujAutomatycznie", &P::oKsiegujAutomatycznie, firma("MAG_KSA"), Kod::Logiczna),
      pole("oRegulyKsiegowaniaWazniejszeOdUstawienKontrahenta",
           &P::oRegulyKsiegowaniaWazniejszeOdUstawienKontrahenta, firma("MAG_KSAW"), Kod::Logiczna),
      pole("oPrzyciskRegulyKsiegowania", &P::oPrzyciskRegulyKsiegowania),
      pole("oKsiegujDokumentyWDacieWystawienia", &P::oKsiegujDokumentyWDacieWystawienia,
           firma("MAG_KSDF"), Kod::Logiczna),
      pole("oKsiegujSchematy", &P::oKsiegujSchematy, firma("SCHEMATKS"), Kod::Logiczna),
  };
  return p;
}

rt::ObjectPtr OpcjeKsiegowania::tworzPola(double& nY) {
  Rows rows(*this, nY, 110);
  rows.header("Księgowanie");
  oSposobKsiegowania =
      rows.list("Księgowanie",
                {"Księguj w tym samym programie", "Eksportuj dokumenty księgowe do innego programu",
                 "Nie księguj dokumentów"},
                460, 1324);
  // The handlers reach widgets that are created further down, so none of them may run until
  // tworzPola has finished.
  oSposobKsiegowania->onItemSelected([this] { ZmianaSposobuKsiegowania(); });
  oRozrachunki =
      rows.list("Rozrachunki",
                {"Wprowadzaj rozrachunki razem z dokumentem księgowym",
                 "Wprowadzaj rozrachunki jako oddzielny dokument", "Nie wprowadzaj rozrachunków"},
                460, 1325);
  oRozrachunki->onItemSelected([this] { ZmianaRozrachunkow(); });
  oKsiegujDokumentyWDacieWystawienia =
      rows.checkBox("Księguj dokumenty w dacie wystawienia faktury", 1348);

  rows.header("Reguły księgowania");
  oKsiegujAutomatycznie =
      rows.checkBox("Księguj dokumenty automatycznie według reguł księgowania", 1326);
  // Starts disabled, like the other boxes that depend on a choice; the handlers open those that
  // the loaded settings allow.
  oKsiegujAutomatycznie->disable();
  oKsiegujAutomatycznie->onSelected([this] { ZmianaRegulKsiegowania(); });
  oRozrachunkiAutomatycznie =
      rows.checkBox("Wprowadzaj rozrachunki automatycznie według reguł księgowania", 1327);
  oRozrachunkiAutomatycznie->disable();
  oRozrachunkiAutomatycznie->onSelected([this] { ZmianaRegulKsiegowania(); });
  // The button spans the two automatic rows, to the right of their boxes.
  oPrzyciskRegulyKsiegowania =
      core::PrzyciskZIkona::make(this, {370, nY + 15}, {200, 35}, "Reguły księgowania", 117);
  oPrzyciskRegulyKsiegowania->onActivate([this] { ksiegowanieAutomatyczne(); });
  oPrzyciskRegulyKsiegowania->setHelpLink(1328);
  oRegulyKsiegowaniaWazniejszeOdUstawienKontrahenta =
      rows.checkBox("Reguły księgowania ważniejsze od ustawień kontrahenta");
  oRegulyKsiegowaniaWazniejszeOdUstawienKontrahenta->disable();

  rows.header("Schematy księgowań");
  oKsiegujSchematy = rows.checkBox(
      "Księguj dokumenty przy użyciu schematów księgowych (rozbij księgowane dokumenty na konta "
      "księgowe)");
  oKsiegujSchematy->disable();
  oKsiegujSchematy->onSelected([this] { ZmianaSchematowKsiegowych(); });
  return self();
}

void OpcjeKsiegowania::wczytaj() {
  wczytajPola(*this, pola());
  // Must follow the loading, as the handlers judge the values now in the widgets. They may also
  // change them: settlements together with the document, combined with export, become separate
  // settlements.
  runHandlers();
}

void OpcjeKsiegowania::zapisz() {
  zapiszPola(*this, pola(), kInfo.title);
}

void OpcjeKsiegowania::destroy() {
  // The editor's callbacks hold a plain pointer to this page, so the window is closed before the
  // page goes. The local copy keeps the window alive during the call even if its close callback
  // clears m_oknoRegul.
  if (auto okno = m_oknoRegul; okno && !okno->isDestroyed()) okno->userClose();
  m_oknoRegul.reset();
  OpcjeCustom::destroy();
}

rt::Value OpcjeKsiegowania::store(const rt::Value& x) {
  if (!x.isNothing()) return OpcjeCustom::store(x);
  // The state asked for without an argument is wrapped in an array of one element, the form that
  // restore unwraps below.
  return rt::makeArray({OpcjeCustom::store()});
}

void OpcjeKsiegowania::restore(const rt::Value& x, const rt::Value& y) {
  // Two arguments go to the base class as they are. A single one must be an array with at least
  // one element, whose first element is restored; anything else restores nothing, but the handlers
  // still run.
  if (!y.isNothing()) {
    OpcjeCustom::restore(x, y);
  } else if (x.isArray() && !x.asArray()->empty()) {
    OpcjeCustom::restore(x.asArray()->front());
  }
  runHandlers();
}

void OpcjeKsiegowania::runHandlers() {
  // The order decides conflicts. If automatic posting and schemes are both ticked with posting
  // done here, ZmianaRegulKsiegowania comes first and clears the schemes, so
  // ZmianaSchematowKsiegowych finds nothing to clear and the rules win.
  ZmianaSposobuKsiegowania();
  ZmianaRozrachunkow();
  ZmianaRegulKsiegowania();
  ZmianaSchematowKsiegowych();
}

void OpcjeKsiegowania::ZmianaSposobuKsiegowania() {
  const int sposob = itemOf(*oSposobKsiegowania);
  if ((sposob == kNieKsieguj || sposob == kEksportuj) &&
      itemOf(*oRozrachunki) == kRazemZDokumentem) {
    // Settlements cannot go with a posting document that is not made here.
    oRozrachunki->selectItem(kOddzielnie);
    // The list must already show separate settlements at this call. Were it still on the joint
    // choice, ZmianaRozrachunkow would switch posting back to this program and undo what the user
    // just picked.
    ZmianaRozrachunkow();
    oRozrachunkiAutomatycznie->enable();
  }
  switch (sposob) {
    case kKsiegujTutaj:
      oKsiegujAutomatycznie->enable();
      oKsiegujDokumentyWDacieWystawienia->enable();
      oKsiegujSchematy->enable();
      break;
    case kEksportuj:
      // Exported documents can still follow the rules and the invoice date, but schemes are open
      // only when posting is done here.
      oKsiegujAutomatycznie->enable();
      oKsiegujDokumentyWDacieWystawienia->enable();
      disableAndClear(*oKsiegujSchematy);
      break;
    case kNieKsieguj:
      disableAndClear(*oKsiegujAutomatycznie);
      disableAndClear(*oKsiegujDokumentyWDacieWystawienia);
      disableAndClear(*oKsiegujSchematy);
      break;
    default:
      break;
  }
}

void OpcjeKsiegowania::ZmianaRozrachunkow() {
  const int rozrachunki = itemOf(*oRozrachunki);
  if (rozrachunki == kRazemZDokumentem) {
    // Settlements together with the posting document need posting here.
    oSposobKsiegowania->selectItem(kKsiegujTutaj);
    // Posting is now set to this program, so the called handler skips its own correction of
    // settlements and the two do not call each other endlessly.
    ZmianaSposobuKsiegowania();
  }
  if (rozrachunki == kOddzielnie) {
    oRozrachunkiAutomatycznie->enable();
  } else {
    // Automatic settlements exist only for separate ones. Joint settlements and no settlements
    // both clear the box, so no leftover tick is saved.
    disableAndClear(*oRozrachunkiAutomatycznie);
  }
}

void OpcjeKsiegowania::ZmianaRegulKsiegowania() {
  if (oKsiegujAutomatycznie->checked() || oRozrachunkiAutomatycznie->checked()) {
    oPrzyciskRegulyKsiegowania->enable();
    oRegulyKsiegowaniaWazniejszeOdUstawienKontrahenta->enable();
    // Rules and schemes exclude each other: one ticked automatic box is enough to clear the
    // schemes.
    disableAndClear(*oKsiegujSchematy);
  } else {
    oPrzyciskRegulyKsiegowania->disable();
    // Only disabled, not cleared: the box keeps its tick, which is still saved and shows again
    // when rules are switched back on.
    oRegulyKsiegowaniaWazniejszeOdUstawienKontrahenta->disable();
    // With no rule in use, the schemes box may open again, but only if the posting choice permits
    // it; with export it stays disabled and cleared.
    ZmianaSposobuKsiegowania();
  }
}

void OpcjeKsiegowania::ZmianaSchematowKsiegowych() {
  // The same exclusion seen from the other side: ticking the schemes clears both automatic boxes.
  // Once unticked, the posting choice decides again which boxes are open.
  if (oKsiegujSchematy->checked()) {
    disableAndClear(*oKsiegujAutomatycznie);
    disableAndClear(*oRozrachunkiAutomatycznie);
  } else {
    ZmianaSposobuKsiegowania();
  }
}

rt::ObjectPtr OpcjeKsiegowania::ksiegowanieAutomatyczne() {
  rt::host().callFunction("KsiegowanieAutomatyczne");
  // A second press while the editor is open shows the same editor.
  if (m_oknoRegul && !m_oknoRegul->isDestroyed()) return self();

  auto okno = core::OknoModalne::make({580, 360}, kTytulEdytora);
  okno->create();
  auto b = common::ProstaPrzegladarka::make(okno->drawingArea().get(), {}, {10, 45}, {560, 305},
                                            "REGKS");
  b->Wiersze = 2;
  b->create();
  b->addColumn(fieldCallback("SYMBOL", false), 10, "Symbol\rdokumentu", "C", {}, 1);
  b->addColumn(fieldCallback("WARUNEK", true), 25, "Warunek", "C", {}, 1);
  // The account and settlement columns appear only for the boxes ticked at the moment the window
  // is built; an editor that is already open keeps its columns.
  if (oKsiegujAutomatycznie->checked()) {
    b->addColumn(fieldCallback("KONTO", false), 10, "Księgowanie", "N");
  }
  if (oRozrachunkiAutomatycznie->checked()) {
    b->addColumn(fieldCallback("ROZRACH", false), 10, "Rozrachunki", "N");
  }
  b->addColumn(fieldCallback("OPIS", false), 30, "Opis zdarzenia\rgospodarczego", "C");
  b->setLeftFrozen({1});

  // The callbacks hold the browser weakly: the window owns it.
  std::weak_ptr<common::ProstaPrzegladarka> weakB = b;
  std::weak_ptr<core::OknoModalne> weakOkno = okno;
  // Turns an action on the browser into a callback for a widget. If the browser is already gone
  // the callback does nothing, so a late event is harmless.
  auto withBrowser = [weakB](auto action) {
    return rt::Value(rt::Callback([weakB, action](rt::Args&) {
      if (auto browser = weakB.lock()) action(browser);
      return rt::Value();
    }));
  };
  b->itemSelected =
      withBrowser([this](const auto& browser) { edytujKsiegowanieAutomatyczne(browser); });

  // Four buttons of 100 with three gaps of 10 take 430, and the row is centred. In an area 580
  // wide x0 is 75, the buttons start at 75, 185, 295 and 405, and 75 remains on the right.
  const double x0 = (okno->drawingAreaCurrentSize().w - 430) / 2;
  core::Widget* area = okno->drawingArea().get();
  auto nowy = core::PrzyciskZIkona::make(area, {x0, 10}, {100, 25}, "Nowy", 6);
  nowy->activate =
      withBrowser([this](const auto& browser) { noweKsiegowanieAutomatyczne(browser); });
  auto edytuj = core::PrzyciskZIkona::make(area, {x0 + 110, 10}, {100, 25}, "Edytuj", 8);
  // Shares the callback of choosing a row, so it has to be assigned after itemSelected is set
  // above.
  edytuj->activate = b->itemSelected;
  edytuj->setHelpLink(1330);
  auto usun = core::PrzyciskZIkona::make(area, {x0 + 220, 10}, {100, 25}, "Usuń", 12);
  usun->activate =
      withBrowser([this](const auto& browser) { usunKsiegowanieAutomatyczne(browser); });
  usun->setHelpLink(1331);
  auto zamknij = core::PrzyciskZIkona::make(area, {x0 + 330, 10}, {100, 25}, "Zamknij", 9);
  zamknij->activate = okno->close;
  zamknij->setHelpLink(1329);

  // The table is closed first, while the browser still exists to tell its work area; the window
  // that owns it is destroyed after that. m_oknoRegul is cleared only if it still refers to this
  // window.
  okno->close = rt::Value(rt::Callback([this, weakB, weakOkno](rt::Args&) {
    if (auto browser = weakB.lock()) {
      common::workAreas().select(browser->workSpace());
      common::ZamknijZbior();
    }
    if (auto w = weakOkno.lock()) w->destroy();
    if (m_oknoRegul == weakOkno.lock()) m_oknoRegul.reset();
    return rt::Value();
  }));
  m_oknoRegul = okno;
  okno->showWindow();
  b->refreshAll();
  return self();
}

void OpcjeKsiegowania::otworzEdycjeReguly(const std::shared_ptr<common::ProstaPrzegladarka>& b,
                                          const std::string& title, const rt::Value& recno) {
  // The dialog class is looked up by name at run time, so this file needs no header of it; a
  // missing class is raised as an error.
  rt::ClassObject* cls = rt::findClass("EdycjaRegulyKsiegowan");
  if (!cls) rt::raise("Brak klasy EdycjaRegulyKsiegowan");
  // Select() hands over the area selected now, so callers must select the browser's area first. An
  // empty recno stands for a new rule, a number for the record to edit.
  rt::Args args{title, common::Select(), recno, rt::Value(b)};
  std::shared_ptr<core::Widget> dialog = core::Widget::newWithArgs(*cls, args);
  dialog->call("ksiegujAutomatycznie", oKsiegujAutomatycznie->checked());
  dialog->call("rozrachunkiAutomatycznie", oRozrachunkiAutomatycznie->checked());
  std::weak_ptr<common::ProstaPrzegladarka> weakB = b;
  // The list is redrawn after the dialog is accepted. The browser is held weakly because the
  // editor may have been closed by then.
  dialog->set("bNaOk", rt::Value(rt::Callback([weakB](rt::Args&) {
                if (auto browser = weakB.lock()) browser->refreshAll();
                return rt::Value();
              })));
}

rt::ObjectPtr OpcjeKsiegowania::noweKsiegowanieAutomatyczne(
    const std::shared_ptr<common::ProstaPrzegladarka>& b) {
  // No check for the end of the table here, unlike in editing and deleting: a rule can be added to
  // an empty table.
  common::workAreas().select(b->workSpace());
  otworzEdycjeReguly(b, "Nowa reguła księgowania automatycznego", {});
  return self();
}

rt::ObjectPtr OpcjeKsiegowania::edytujKsiegowanieAutomatyczne(
    const std::shared_ptr<common::ProstaPrzegladarka>& b) {
  common::workAreas().select(b->workSpace());
  // At the end of the table, as when it is empty, there is no rule to open.
  if (common::Eof()) return self();
  otworzEdycjeReguly(b, "Edycja reguły księgowania automatycznego", common::RecNo());
  return self();
}

rt::ObjectPtr OpcjeKsiegowania::usunKsiegowanieAutomatyczne(
    const std::shared_ptr<common::ProstaPrzegladarka>& b) {
  common::workAreas().select(b->workSpace());
  if (common::Eof()) return self();
  // The question comes before the lock, so the record is not kept from other workstations while
  // the user thinks.
  if (!common::Pytanie(kPytanieUsun)) return self();
  // Another workstation editing the rule holds its lock: deleting under it
  // would clash with the record being written there.
  if (!common::RecLock()) {
    common::Niepowodzenie(kRegulaZajeta);
    return self();
  }
  // The deletion happens under the lock, which is released only afterwards; the list is then
  // redrawn without the rule.
  common::UsunRekord();
  common::RecUnlock();
  b->refreshAll();
  return self();
}

}  // namespace pages

extern "C" rt::ClassObject* OPCJEKSIEGOWANIA() {
  using pages::OpcjeKsiegowania;
  static rt::ClassSlot slot;
  return pages::definePage<OpcjeKsiegowania>(slot, OpcjeKsiegowania::kInfo, [](auto& b) {
    // Takes the browser from the first argument for the three rule methods below. Each of them
    // selects that browser's work area itself, so the caller may have another area selected.
    auto browserArg = [](rt::Args& a) {
      return a.empty() ? nullptr : a[0].as<common::ProstaPrzegladarka>();
    };
    b.method("ZmianaSposobuKsiegowania", &OpcjeKsiegowania::ZmianaSposobuKsiegowania)
        .method("ZmianaRozrachunkow", &OpcjeKsiegowania::ZmianaRozrachunkow)
        .method("ZmianaRegulKsiegowania", &OpcjeKsiegowania::ZmianaRegulKsiegowania)
        .method("ZmianaSchematowKsiegowych", &OpcjeKsiegowania::ZmianaSchematowKsiegowych)
        .method("ksiegowanieAutomatyczne", &OpcjeKsiegowania::ksiegowanieAutomatyczne)
        .method("noweKsiegowanieAutomatyczne",
                [=](OpcjeKsiegowania& p, rt::Args& a) {
                  return rt::Value(p.noweKsiegowanieAutomatyczne(browserArg(a)));
                })
        .method("edytujKsiegowanieAutomatyczne",
                [=](OpcjeKsiegowania& p, rt::Args& a) {
                  return rt::Value(p.edytujKsiegowanieAutomatyczne(browserArg(a)));
                })
        .method("usunKsiegowanieAutomatyczne", [=](OpcjeKsiegowania& p, rt::Args& a) {
          return rt::Value(p.usunKsiegowanieAutomatyczne(browserArg(a)));
        });
  });
}
