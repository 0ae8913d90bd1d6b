/*
 * Holds the macro tables, fills a list box from them and puts the chosen macro into an edit field.
 * init makes one row per table entry: the visible text joins description and macro, while the
 * row's value is the bare macro. chosen reads only that value, so the wording of a row can change
 * without affecting what is inserted. The functions at the end define the runtime classes and
 * expose the target field as a member.
 */
#include "host/services/pole_makr.h"

#include "host/core/widgets.h"
#include "host/runtime/args.h"

namespace services {

// Built on the first call and shared by all lists of this class; the reference stays valid until
// the program ends. Table order is row order.
const std::vector<Makro>& PoleMakrFaktury::lista() {
  static const std::vector<Makro> l{
      {"%numerFaktury%", "Numer faktury"},
      {"%dataWystawieniaFaktury%", "Data wystawienia faktury"},
      {"%dataSprzedazy%", "Data sprzedaży"},
      {"%terminPlatnosciFaktury%", "Termin płatności"},
      {"%formaPlatnosci%", "Forma płatności"},
      {"%kwotaBrutto%", "Kwota brutto faktury"},
      {"%kwotaDoZaplaty%", "Kwota pozostała do zapłaty"},
      {"%nazwaNabywcy%", "Nazwa nabywcy"},
      {"%nipNabywcy%", "NIP nabywcy"},
      {"%nazwaSprzedawcy%", "Nazwa sprzedawcy"},
      {"%nipSprzedawcy%", "NIP sprzedawcy"},
      {"%adresSprzedawcy%", "Adres sprzedawcy"},
      {"%numerKonta%", "Numer konta bankowego sprzedawcy"},
      {"%podpis%", "Podpis"},
  };
  return l;
}

const std::vector<Makro>& PoleMakrRachunku::lista() {
  static const std::vector<Makro> l{
      {"%numerRachunku%", "Numer rachunku"},
      {"%dataWystawieniaRachunku%", "Data wystawienia rachunku"},
      {"%terminPlatnosciRachunku%", "Termin płatności"},
      {"%formaPlatnosci%", "Forma płatności"},
      {"%kwotaDoZaplaty%", "Kwota do zapłaty"},
      {"%kwotaSlownie%", "Kwota do zapłaty słownie"},
      {"%nazwaNabywcy%", "Nazwa nabywcy"},
      {"%nazwaSprzedawcy%", "Nazwa sprzedawcy"},
      {"%nipSprzedawcy%", "NIP sprzedawcy"},
      {"%adresSprzedawcy%", "Adres sprzedawcy"},
      {"%nazwaBanku%", "Nazwa banku sprzedawcy"},
      {"%numerKonta%", "Numer konta bankowego sprzedawcy"},
      {"%podpis%", "Podpis"},
  };
  return l;
}

std::string PoleMakr::wiersz(const Makro& m) {
  return std::string(m.opis) + " — " + m.tekst;
}

void PoleMakr::init() {
  // Makes a repeated init rebuild the rows instead of doubling them.
  clear();
  for (const Makro& m : makra()) addItem(wiersz(m), std::string(m.tekst));
}

// n counts rows from 1, so row 1 is items()[0]. The range is not checked here: n must lie between
// 1 and the number of rows.
void PoleMakr::chosen(int n) {
  auto* field = dynamic_cast<core::EditField*>(oPole.get());
  // The cast gives null both for an unset oPole and for a widget that is not an edit field. The
  // shared pointer can outlast the field's own destruction, hence the second test.
  if (!field || field->isDestroyed()) return;
  field->insertText(items()[static_cast<std::size_t>(n) - 1].value.asText());
  field->setFocus();
}

}  // namespace services

namespace {

// Each caller passes a slot of its own, because the slot is what ties the one-time definition to a
// class; the two classes differ here only in T and name.
template <class T>
rt::ClassObject* macroListClass(rt::ClassSlot& slot, const char* name) {
  return rt::defineClassOnce(slot, [name] {
    const rt::ClassObject* base = POLELISTY();
    return rt::ClassBuilder<T>(name, base)
        .member(
            "oPole", [](const T& w) { return w.oPole ? rt::Value(w.oPole) : rt::Value(); },
            [](T& w, const rt::Value& v) {
              // Takes any widget; whether it is an edit field is tested only in chosen.
              w.oPole = v.isNothing() ? nullptr : v.as<core::Widget>();
            })
        .finish();
  });
}

}  // namespace

extern "C" rt::ClassObject* POLEMAKRFAKTURY() {
  static rt::ClassSlot slot;
  return macroListClass<services::PoleMakrFaktury>(slot, "PoleMakrFaktury");
}

extern "C" rt::ClassObject* POLEMAKRRACHUNKU() {
  static rt::ClassSlot slot;
  return macroListClass<services::PoleMakrRachunku>(slot, "PoleMakrRachunku");
}
