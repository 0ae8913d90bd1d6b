// Bindings of a page's widgets to where their values are stored, so that a
// page lists each stored field once and the framework loads and saves them.
//
//   static const std::vector<pages::Pole>& pola() {
//     static const std::vector<pages::Pole> p = {
//         pages::pole("oSprzedazWCenachBrutto", &OpcjeSprzedazy::oSprzedazWCenachBrutto,
//                     pages::firma("SP_BRUTTO"), pages::Kod::Logiczna),
//     };
//     return p;
//   }
//
// A binding names the widget member once: definePage declares it as an
// internal member of the class, wczytajPola fills the widget, zapiszPola
// stores its value. A binding without a place only declares the member.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/widget.h"
#include "host/runtime/object.h"

namespace pages {

// Where a bound value lives.
class Miejsce {
 public:
  using Read = std::function<rt::Value()>;
  using Write = std::function<void(const rt::Value&)>;
  // A place of the company record FIRMA (read and written with FIRMA open).
  static Miejsce poleFirmy(std::string field);
  Miejsce(std::string name, Read read, Write write);

  bool wFirmie() const { return m_firma; }
  const std::string& nazwa() const { return m_name; }
  // For a FIRMA place: the field of the selected work area.
  rt::Value read() const;
  void write(const rt::Value& v) const;

 private:
  Miejsce() = default;
  std::string m_name;
  bool m_firma = false;
  Read m_read;
  Write m_write;
};

// A field of the company record FIRMA.
Miejsce firma(std::string field);
// A host public variable.
Miejsce publiczna(std::string name);
// A member of the options object (the host public variable Opcje).
Miejsce opcja(std::string member);
// A member of another object, found when the value is read or written (a
// missing object is a run-time error).
Miejsce czlonek(std::function<rt::ObjectPtr()> object, std::string member);

// How a widget's value and the stored value convert into each other.
enum class Kod {
  Logiczna,       // check box <-> logical
  Pozycja,        // list item number <-> stored code: item = code + 1
  TekstPozycji,   // list item text <-> text
  Tekst,          // text as stored <-> text without leading and trailing blanks
  TekstDokladny,  // text <-> text as typed
  Liczba,         // number field <-> number
  Wartosc,        // the widget's value as it is (a list with stored values)
};

struct Pole {
  std::string name;  // the member's name on the by-name face
  std::function<core::Widget*(rt::Object&)> widget;
  std::function<rt::Value(const rt::Object&)> get;
  std::function<void(rt::Object&, const rt::Value&)> set;
  std::optional<Miejsce> where;
  Kod kod = Kod::Wartosc;
  // Internal unless the page makes the member visible to the host (widoczne).
  rt::Visibility visibility = rt::Visibility::Internal;

  // Declares the member on the class being built.
  template <class P>
  void declare(rt::ClassBuilder<P>& b) const {
    b.member(
        name, [get = get](const P& o) { return get(o); },
        [set = set](P& o, const rt::Value& v) { set(o, v); }, visibility);
  }
};

// The same binding with its member visible to the host.
inline Pole widoczne(Pole p) {
  p.visibility = rt::Visibility::Host;
  return p;
}

// A widget member bound to a place with a conversion.
template <class C, class W>
Pole pole(std::string name, std::shared_ptr<W> C::*member, Miejsce where, Kod kod) {
  Pole p;
  p.name = std::move(name);
  p.widget = [member](rt::Object& o) -> core::Widget* {
    return (dynamic_cast<C&>(o).*member).get();
  };
  p.get = [member](const rt::Object& o) {
    return rt::ValueConv<std::shared_ptr<W>>::to(dynamic_cast<const C&>(o).*member);
  };
  p.set = [member](rt::Object& o, const rt::Value& v) {
    dynamic_cast<C&>(o).*member = rt::ValueConv<std::shared_ptr<W>>::from(v);
  };
  p.where = std::move(where);
  p.kod = kod;
  return p;
}

// A widget member the page handles itself: only declared.
template <class C, class W>
Pole pole(std::string name, std::shared_ptr<W> C::*member) {
  Pole p = pole(std::move(name), member, firma(""), Kod::Wartosc);
  p.where.reset();
  return p;
}

// The value a bound widget would store, converted for its place.
rt::Value wartoscDoZapisu(rt::Object& page, const Pole& p);
// A stored value as the user reads it: "tak"/"nie", a list's item text, a
// trimmed text, a number.
std::string wartoscDlaUzytkownika(rt::Object& page, const Pole& p, const rt::Value& stored);
// Fills a bound widget from a stored value (no callback runs).
void ustawZZapisu(rt::Object& page, const Pole& p, const rt::Value& stored);

// Fills every bound widget from its place. FIRMA is opened once when a
// binding needs it and closed again, also when a read raises; the selected
// work area is selected again. No change callback runs: a page with
// dependent fields calls its handlers afterwards.
void wczytajPola(rt::Object& page, const std::vector<Pole>& pola);

// Stores every bound widget's value. The values are taken from the widgets
// first; FIRMA places are written inside zapiszFirme (nothing is written
// there when the record is locked elsewhere, and the user is told, naming
// the page by `title`), the other places after it. The FIRMA fields whose
// value changes are recorded in the company's history of changes under the
// page's title and the field's label, while the record is still locked. `also` runs inside the
// same FIRMA write, after the bound fields, for what the page stores itself.
// False when the company record could not be locked.
bool zapiszPola(rt::Object& page, const std::vector<Pole>& pola, std::string_view title,
                const std::function<void()>& also = {});

// FIRMA open for reading within a scope: opened in a new work area and
// selected on construction, closed and the earlier area selected again on
// destruction, also when a read raised.
class FirmaDoOdczytu {
 public:
  FirmaDoOdczytu();
  ~FirmaDoOdczytu();
  FirmaDoOdczytu(const FirmaDoOdczytu&) = delete;
  FirmaDoOdczytu& operator=(const FirmaDoOdczytu&) = delete;
  int area() const { return m_area; }

 private:
  int m_saved;
  int m_area;
};

}  // namespace pages
