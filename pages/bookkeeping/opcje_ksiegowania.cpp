#include "pages/bookkeeping/opcje_ksiegowania.h"

#include "host/common/dialogs.h"
#include "host/common/text.h"
#include "host/common/work_areas.h"
#include "host/runtime/args.h"
#include "pages/framework/firma_zapis.h"
#include "pages/framework/layout.h"

namespace pages {

namespace {

namespace layout = pages::layout;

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

double numberField(std::string_view field) {
  return rt::numberOr(common::FieldGet(field));
}

rt::Value fieldCallback(std::string field, bool trimmed) {
  return rt::Value(rt::Callback([field = std::move(field), trimmed](rt::Args&) {
    rt::Value v = common::FieldGet(field);
    if (trimmed && v.isText()) return rt::Value(common::trim(v.asText()));
    return v;
  }));
}

}  // namespace

rt::ObjectPtr OpcjeKsiegowania::tworzPola(double& nY) {
  nY = header(nY, "Księgowanie");
  core::Napis::make(this, {layout::kLabelX, nY}, "Księgowanie");
  oSposobKsiegowania = core::PoleZwijane::make(this, {110, layout::dropDownY(nY)}, {460, 200});
  oSposobKsiegowania->addItem("Księguj w tym samym programie");
  oSposobKsiegowania->addItem("Eksportuj dokumenty księgowe do innego programu");
  oSposobKsiegowania->addItem("Nie księguj dokumentów");
  oSposobKsiegowania->create(1324);
  oSposobKsiegowania->ustawDana(1);
  oSposobKsiegowania->onItemSelected([this] { ZmianaSposobuKsiegowania(); });
  layout::nextRow(nY);

  core::Napis::make(this, {layout::kLabelX, nY}, "Rozrachunki");
  oRozrachunki = core::PoleZwijane::make(this, {110, layout::dropDownY(nY)}, {460, 200});
  oRozrachunki->addItem("Wprowadzaj rozrachunki razem z dokumentem księgowym");
  oRozrachunki->addItem("Wprowadzaj rozrachunki jako oddzielny dokument");
  oRozrachunki->addItem("Nie wprowadzaj rozrachunków");
  oRozrachunki->create(1325);
  oRozrachunki->ustawDana(1);
  oRozrachunki->onItemSelected([this] { ZmianaRozrachunkow(); });
  layout::nextRow(nY);

  oKsiegujDokumentyWDacieWystawienia = core::PoleZaznaczenia::make(
      this, {layout::kLabelX, nY}, "Księguj dokumenty w dacie wystawienia faktury");
  oKsiegujDokumentyWDacieWystawienia->create(1348);
  layout::nextRow(nY);

  nY = header(nY, "Reguły księgowania");
  oKsiegujAutomatycznie = core::PoleZaznaczenia::make(
      this, {layout::kLabelX, nY}, "Księguj dokumenty automatycznie według reguł księgowania");
  oKsiegujAutomatycznie->create(1326);
  oKsiegujAutomatycznie->disable();
  oKsiegujAutomatycznie->onSelected([this] { ZmianaRegulKsiegowania(); });
  layout::nextRow(nY);

  oRozrachunkiAutomatycznie = core::PoleZaznaczenia::make(
      this, {layout::kLabelX, nY}, "Wprowadzaj rozrachunki automatycznie według reguł księgowania");
  oRozrachunkiAutomatycznie->create(1327);
  oRozrachunkiAutomatycznie->disable();
  oRozrachunkiAutomatycznie->onSelected([this] { ZmianaRegulKsiegowania(); });
  // The button spans the two automatic rows, to the right of their boxes.
  oPrzyciskRegulyKsiegowania =
      core::PrzyciskZIkona::make(this, {370, nY + 15}, {200, 35}, "Reguły księgowania", 117);
  oPrzyciskRegulyKsiegowania->onActivate([this] { ksiegowanieAutomatyczne(); });
  oPrzyciskRegulyKsiegowania->setHelpLink(1328);
  layout::nextRow(nY);

  oRegulyKsiegowaniaWazniejszeOdUstawienKontrahenta = core::PoleZaznaczenia::make(
      this, {layout::kLabelX, nY}, "Reguły księgowania ważniejsze od ustawień kontrahenta");
  oRegulyKsiegowaniaWazniejszeOdUstawienKontrahenta->create();
  oRegulyKsiegowaniaWazniejszeOdUstawienKontrahenta->disable();
  layout::nextRow(nY);

  nY = header(nY, "Schematy księgowań");
  oKsiegujSchematy = core::PoleZaznaczenia::make(
      this, {layout::kLabelX, nY},
      "Księguj dokumenty przy użyciu schematów księgowych (rozbij księgowane dokumenty na konta "
      "księgowe)");
  oKsiegujSchematy->create();
  oKsiegujSchematy->disable();
  oKsiegujSchematy->onSelected([this] { ZmianaSchematowKsiegowych(); });
  return self();
}

void OpcjeKsiegowania::wczytaj() {
  common::SelectionGuard selection;
  common::OtworzZbior("FIRMA");
  oRozrachunki->ustawDana(numberField("MAG_ROZ") + 1);
  oSposobKsiegowania->ustawDana(numberField("MAG_KS") + 1);
  oRozrachunkiAutomatycznie->ustawDana(common::FieldGet("MAG_ROZA"));
  oKsiegujAutomatycznie->ustawDana(common::FieldGet("MAG_KSA"));
  oKsiegujDokumentyWDacieWystawienia->ustawDana(common::FieldGet("MAG_KSDF"));
  oKsiegujSchematy->ustawDana(common::FieldGet("SCHEMATKS"));
  oRegulyKsiegowaniaWazniejszeOdUstawienKontrahenta->ustawDana(common::FieldGet("MAG_KSAW"));
  common::ZamknijZbior();
  runHandlers();
}

void OpcjeKsiegowania::zapisz() {
  const int sposob = itemOf(*oSposobKsiegowania) - 1;
  const int rozrachunki = itemOf(*oRozrachunki) - 1;
  const bool rozrachunkiAuto = oRozrachunkiAutomatycznie->checked();
  const bool ksiegujAuto = oKsiegujAutomatycznie->checked();
  const bool wDacie = oKsiegujDokumentyWDacieWystawienia->checked();
  const bool schematy = oKsiegujSchematy->checked();
  const bool regulyWazniejsze = oRegulyKsiegowaniaWazniejszeOdUstawienKontrahenta->checked();
  zapiszFirme("Księgowanie", [&] {
    common::FieldPut("MAG_KS", sposob);
    common::FieldPut("MAG_ROZ", rozrachunki);
    common::FieldPut("MAG_ROZA", rozrachunkiAuto);
    common::FieldPut("MAG_KSA", ksiegujAuto);
    common::FieldPut("MAG_KSDF", wDacie);
    common::FieldPut("SCHEMATKS", schematy);
    common::FieldPut("MAG_KSAW", regulyWazniejsze);
  });
}

void OpcjeKsiegowania::destroy() {
  if (auto okno = m_oknoRegul; okno && !okno->isDestroyed()) okno->userClose();
  m_oknoRegul.reset();
  OpcjeCustom::destroy();
}

rt::Value OpcjeKsiegowania::store(const rt::Value& x) {
  if (!x.isNothing()) return OpcjeCustom::store(x);
  return rt::makeArray({OpcjeCustom::store()});
}

void OpcjeKsiegowania::restore(const rt::Value& x, const rt::Value& y) {
  if (!y.isNothing()) {
    OpcjeCustom::restore(x, y);
  } else if (x.isArray() && !x.asArray()->empty()) {
    OpcjeCustom::restore(x.asArray()->front());
  }
  runHandlers();
}

void OpcjeKsiegowania::runHandlers() {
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
    ZmianaSposobuKsiegowania();
  }
  if (rozrachunki == kOddzielnie) {
    oRozrachunkiAutomatycznie->enable();
  } else {
    disableAndClear(*oRozrachunkiAutomatycznie);
  }
}

void OpcjeKsiegowania::ZmianaRegulKsiegowania() {
  if (oKsiegujAutomatycznie->checked() || oRozrachunkiAutomatycznie->checked()) {
    oPrzyciskRegulyKsiegowania->enable();
    oRegulyKsiegowaniaWazniejszeOdUstawienKontrahenta->enable();
    disableAndClear(*oKsiegujSchematy);
  } else {
    oPrzyciskRegulyKsiegowania->disable();
    oRegulyKsiegowaniaWazniejszeOdUstawienKontrahenta->disable();
    ZmianaSposobuKsiegowania();
  }
}

void OpcjeKsiegowania::ZmianaSchematowKsiegowych() {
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
  auto withBrowser = [weakB](auto action) {
    return rt::Value(rt::Callback([weakB, action](rt::Args&) {
      if (auto browser = weakB.lock()) action(browser);
      return rt::Value();
    }));
  };
  b->itemSelected =
      withBrowser([this](const auto& browser) { edytujKsiegowanieAutomatyczne(browser); });

  const double x0 = (okno->drawingAreaCurrentSize().w - 430) / 2;
  core::Widget* area = okno->drawingArea().get();
  auto nowy = core::PrzyciskZIkona::make(area, {x0, 10}, {100, 25}, "Nowy", 6);
  nowy->activate =
      withBrowser([this](const auto& browser) { noweKsiegowanieAutomatyczne(browser); });
  auto edytuj = core::PrzyciskZIkona::make(area, {x0 + 110, 10}, {100, 25}, "Edytuj", 8);
  edytuj->activate = b->itemSelected;
  edytuj->setHelpLink(1330);
  auto usun = core::PrzyciskZIkona::make(area, {x0 + 220, 10}, {100, 25}, "Usuń", 12);
  usun->activate =
      withBrowser([this](const auto& browser) { usunKsiegowanieAutomatyczne(browser); });
  usun->setHelpLink(1331);
  auto zamknij = core::PrzyciskZIkona::make(area, {x0 + 330, 10}, {100, 25}, "Zamknij", 9);
  zamknij->activate = okno->close;
  zamknij->setHelpLink(1329);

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
  rt::ClassObject* cls = rt::findClass("EdycjaRegulyKsiegowan");
  if (!cls) rt::raise("Brak klasy EdycjaRegulyKsiegowan");
  rt::Args args{title, common::Select(), recno, rt::Value(b)};
  std::shared_ptr<core::Widget> dialog = core::Widget::newWithArgs(*cls, args);
  dialog->call("ksiegujAutomatycznie", oKsiegujAutomatycznie->checked());
  dialog->call("rozrachunkiAutomatycznie", oRozrachunkiAutomatycznie->checked());
  std::weak_ptr<common::ProstaPrzegladarka> weakB = b;
  dialog->set("bNaOk", rt::Value(rt::Callback([weakB](rt::Args&) {
                if (auto browser = weakB.lock()) browser->refreshAll();
                return rt::Value();
              })));
}

rt::ObjectPtr OpcjeKsiegowania::noweKsiegowanieAutomatyczne(
    const std::shared_ptr<common::ProstaPrzegladarka>& b) {
  common::workAreas().select(b->workSpace());
  otworzEdycjeReguly(b, "Nowa reguła księgowania automatycznego", {});
  return self();
}

rt::ObjectPtr OpcjeKsiegowania::edytujKsiegowanieAutomatyczne(
    const std::shared_ptr<common::ProstaPrzegladarka>& b) {
  common::workAreas().select(b->workSpace());
  if (common::Eof()) return self();
  otworzEdycjeReguly(b, "Edycja reguły księgowania automatycznego", common::RecNo());
  return self();
}

rt::ObjectPtr OpcjeKsiegowania::usunKsiegowanieAutomatyczne(
    const std::shared_ptr<common::ProstaPrzegladarka>& b) {
  common::workAreas().select(b->workSpace());
  if (common::Eof()) return self();
  if (!common::Pytanie(kPytanieUsun)) return self();
  // Another workstation editing the rule holds its lock: deleting under it
  // would clash with the record being written there.
  if (!common::RecLock()) {
    common::Niepowodzenie(kRegulaZajeta);
    return self();
  }
  common::UsunRekord();
  common::RecUnlock();
  b->refreshAll();
  return self();
}

}  // namespace pages

extern "C" rt::ClassObject* OPCJEKSIEGOWANIA() {
  using pages::OpcjeKsiegowania;
  static rt::ClassSlot slot;
  return rt::defineClassOnce(slot, [] {
    const rt::ClassObject* base = OPCJECUSTOM();
    constexpr auto internal = rt::Visibility::Internal;
    auto browserArg = [](rt::Args& a) {
      return a.empty() ? nullptr : a[0].as<common::ProstaPrzegladarka>();
    };
    return rt::ClassBuilder<OpcjeKsiegowania>("OpcjeKsiegowania", base)
        .member("oSposobKsiegowania", &OpcjeKsiegowania::oSposobKsiegowania, internal)
        .member("oRozrachunki", &OpcjeKsiegowania::oRozrachunki, internal)
        .member("oRozrachunkiAutomatycznie", &OpcjeKsiegowania::oRozrachunkiAutomatycznie, internal)
        .member("oKsiegujAutomatycznie", &OpcjeKsiegowania::oKsiegujAutomatycznie, internal)
        .member("oRegulyKsiegowaniaWazniejszeOdUstawienKontrahenta",
                &OpcjeKsiegowania::oRegulyKsiegowaniaWazniejszeOdUstawienKontrahenta, internal)
        .member("oPrzyciskRegulyKsiegowania", &OpcjeKsiegowania::oPrzyciskRegulyKsiegowania,
                internal)
        .member("oKsiegujDokumentyWDacieWystawienia",
                &OpcjeKsiegowania::oKsiegujDokumentyWDacieWystawienia, internal)
        .member("oKsiegujSchematy", &OpcjeKsiegowania::oKsiegujSchematy, internal)
        .method("ZmianaSposobuKsiegowania", &OpcjeKsiegowania::ZmianaSposobuKsiegowania)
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
        .method("usunKsiegowanieAutomatyczne",
                [=](OpcjeKsiegowania& p, rt::Args& a) {
                  return rt::Value(p.usunKsiegowanieAutomatyczne(browserArg(a)));
                })
        .classMethod("initClass",
                     [](rt::ClassObject& cls, rt::Args&) {
                       core::OpcjeCustom::initClass(cls);
                       return rt::Value();
                     })
        .classMethod("count", [](rt::ClassObject&, rt::Args&) { return rt::Value(10); })
        .classMethod("scope", [](rt::ClassObject&, rt::Args&) { return rt::Value("UNKNOWN"); })
        .finish();
  });
}
