/*
 * Moves values between the widgets of a page and the places they are stored in, driven by the
 * page's table of Pole entries. A Miejsce hides whether a place is a FIRMA field, a host variable
 * or a member of an object, and the Kod of an entry selects the conversion. Loading reads the
 * place and passes the value to ustawZZapisu; saving collects values with wartoscDoZapisu, then
 * writes them. FIRMA places use whatever work area is selected, so the caller must have FIRMA
 * selected.
 */
#include "pages/framework/bindings.h"

#include "host/common/change_history.h"
#include "host/common/text.h"
#include "host/common/work_areas.h"
#include "host/core/widgets.h"
#include "host/runtime/args.h"
#include "host/runtime/error.h"
#include "host/runtime/host.h"
#include "pages/framework/firma_zapis.h"

namespace pages {

namespace {

core::PoleZwijane& listOf(core::Widget* w, const Pole& p) {
  // A null widget fails the cast as well, so this raises an error for a missing list too.
  auto* list = dynamic_cast<core::PoleZwijane*>(w);
  if (!list) rt::raise("Pole " + p.name + " nie jest listą.");
  return *list;
}

core::Widget& widgetOf(rt::Object& page, const Pole& p) {
  core::Widget* w = p.widget(page);
  if (!w) rt::raise("Pole " + p.name + " nie zostało utworzone.");
  return *w;
}

std::string storedText(const rt::Value& v) {
  return v.isText() ? v.asText() : std::string();
}

rt::ObjectPtr objectOf(const std::string& variable) {
  const rt::Value v = rt::host().get(variable);
  if (!v.isObject()) rt::raise("Brak obiektu " + variable + ".");
  return v.asObject();
}

}  // namespace

Miejsce::Miejsce(std::string name, Read read, Write write)
    : m_name(std::move(name)), m_read(std::move(read)), m_write(std::move(write)) {}

Miejsce Miejsce::poleFirmy(std::string field) {
  Miejsce m;
  m.m_name = std::move(field);
  m.m_firma = true;
  return m;
}

// A FIRMA place has no m_read or m_write function; the m_firma flag must be tested before either
// is called.
rt::Value Miejsce::read() const {
  if (m_firma) return common::FieldGet(m_name);
  return m_read();
}

void Miejsce::write(const rt::Value& v) const {
  if (m_firma) {
    common::FieldPut(m_name, v);
  } else {
    m_write(v);
  }
}

Miejsce firma(std::string field) {
  return Miejsce::poleFirmy(std::move(field));
}

Miejsce publiczna(std::string name) {
  return Miejsce(
      name, [name] { return rt::host().get(name); },
      [name](const rt::Value& v) { rt::host().set(name, v); });
}

Miejsce opcja(std::string member) {
  return czlonek([] { return objectOf("Opcje"); }, std::move(member));
}

Miejsce czlonek(std::function<rt::ObjectPtr()> object, std::string member) {
  return Miejsce(
      member,
      [object, member] {
        // The object is looked up on each read and write instead of being kept, so an object
        // replaced in the meantime is followed.
        rt::ObjectPtr o = object();
        if (!o) rt::raise("Brak obiektu z polem " + member + ".");
        return o->get(member);
      },
      [object, member](const rt::Value& v) {
        rt::ObjectPtr o = object();
        if (!o) rt::raise("Brak obiektu z polem " + member + ".");
        o->set(member, v);
      });
}

// The counterpart of ustawZZapisu: the two must stay in step for each Kod. For Pozycja, item 3 is
// stored as 2 and loads as 2 + 1 = 3.
rt::Value wartoscDoZapisu(rt::Object& page, const Pole& p) {
  core::Widget& w = widgetOf(page, p);
  switch (p.kod) {
    case Kod::Logiczna: {
      const rt::Value v = w.pobierzDana();
      // A widget may give a number instead of a logical value; anything but 0 is then true.
      return rt::Value(v.isLogical() ? v.asLogical() : rt::numberOr(v) != 0);
    }
    case Kod::Pozycja:
      return rt::Value(listOf(&w, p).selectedItem() - 1);
    case Kod::TekstPozycji:
      return rt::Value(listOf(&w, p).pobierzZawartosc());
    case Kod::Tekst:
      return rt::Value(common::trim(storedText(w.pobierzDana())));
    case Kod::TekstDokladny:
      return rt::Value(storedText(w.pobierzDana()));
    case Kod::Liczba:
      return rt::Value(rt::numberOr(w.pobierzDana()));
    case Kod::Wartosc:
      break;
  }
  return w.pobierzDana();
}

void ustawZZapisu(rt::Object& page, const Pole& p, const rt::Value& stored) {
  core::Widget& w = widgetOf(page, p);
  switch (p.kod) {
    case Kod::Pozycja:
      w.ustawDana(rt::numberOr(stored) + 1);
      return;
    case Kod::TekstPozycji:
      listOf(&w, p).ustawZawartosc(storedText(stored));
      return;
    case Kod::Liczba:
      w.ustawDana(rt::numberOr(stored));
      return;
    // These kinds reach the widget exactly as stored; trimming for Tekst takes place only on
    // saving.
    case Kod::Logiczna:
    case Kod::Tekst:
    case Kod::TekstDokladny:
    case Kod::Wartosc:
      break;
  }
  w.ustawDana(stored);
}

FirmaDoOdczytu::FirmaDoOdczytu()
    : m_saved(common::workAreas().selected()), m_area(common::OtworzZbior("FIRMA")) {}

FirmaDoOdczytu::~FirmaDoOdczytu() {
  // Closing is tidying up: a failure here must not hide the error that may
  // be on its way out of the scope.
  try {
    common::workAreas().select(m_area);
    common::ZamknijZbior();
  } catch (...) {
  }
  // Outside the try block, so the previous selection is restored even when closing failed.
  common::workAreas().select(m_saved);
}

void wczytajPola(rt::Object& page, const std::vector<Pole>& pola) {
  // Stays empty until the first FIRMA field, so a page without one never opens the file. Leaving
  // the function closes it, also after an error.
  std::optional<FirmaDoOdczytu> firma;
  for (const Pole& p : pola) {
    if (!p.where) continue;
    if (p.where->wFirmie() && !firma) firma.emplace();
    // Selected again for each field, because reading another place or setting a widget may have
    // changed the selection.
    if (p.where->wFirmie()) common::workAreas().select(firma->area());
    ustawZZapisu(page, p, p.where->read());
  }
}

// Gives the text used in the change record. zapiszPola puts the old and the new value through it
// and compares the results, so a difference the user would not see, such as trailing blanks in a
// Tekst field, is not recorded.
std::string wartoscDlaUzytkownika(rt::Object& page, const Pole& p, const rt::Value& stored) {
  switch (p.kod) {
    case Kod::Logiczna: {
      const bool on = stored.isLogical() ? stored.asLogical() : rt::numberOr(stored) != 0;
      return on ? "tak" : "nie";
    }
    case Kod::Pozycja: {
      const auto& list = listOf(p.widget(page), p);
      const int item = static_cast<int>(rt::numberOr(stored)) + 1;
      // A stored 1 becomes item 2 and reads items()[1]. A number outside the list is shown as the
      // number itself.
      if (item >= 1 && item <= static_cast<int>(list.itemCount())) {
        return list.items()[static_cast<std::size_t>(item - 1)].text;
      }
      return common::StrTrim(rt::numberOr(stored));
    }
    case Kod::Tekst:
    case Kod::TekstPozycji:
      return common::trim(storedText(stored));
    case Kod::TekstDokladny:
      return storedText(stored);
    case Kod::Liczba:
      return common::StrTrim(rt::numberOr(stored));
    case Kod::Wartosc:
      break;
  }
  return stored.isText() ? stored.asText() : stored.toDisplay();
}

bool zapiszPola(rt::Object& page, const std::vector<Pole>& pola, std::string_view title,
                const std::function<void()>& also) {
  struct Out {
    const Pole* pole;
    rt::Value value;
  };
  // Values are collected before the record is locked, so a missing widget raises an error before
  // anything is written. The pointers refer into pola, which outlives them.
  std::vector<Out> firmaOut, otherOut;
  for (const Pole& p : pola) {
    if (!p.where) continue;
    (p.where->wFirmie() ? firmaOut : otherOut).push_back({&p, wartoscDoZapisu(page, p)});
  }
  bool written = true;
  // With no FIRMA field the record is still taken when also is given, since that callback runs
  // under the same lock.
  if (!firmaOut.empty() || also) {
    written = zapiszFirme(title, [&] {
      // The record is locked: what it holds now is what this save changes.
      std::vector<core::JournalChange> changes;
      for (const Out& o : firmaOut) {
        const std::string before = wartoscDlaUzytkownika(page, *o.pole, o.pole->where->read());
        const std::string after = wartoscDlaUzytkownika(page, *o.pole, o.value);
        if (before != after) {
          core::Widget* w = o.pole->widget(page);
          std::string label = w ? core::rowLabel(*w) : std::string();
          if (label.empty()) label = o.pole->where->nazwa();
          changes.push_back({std::string(title), std::move(label), before, after});
        }
      }
      // A separate loop after the comparison, so that each old value is read before any field is
      // overwritten.
      for (const Out& o : firmaOut) o.pole->where->write(o.value);
      if (also) also();
      common::recordChanges(changes);
    });
  }
  // Public variables and members of the options object reach the disk with
  // the options object's save, which records what it changes.
  for (const Out& o : otherOut) o.pole->where->write(o.value);
  return written;
}

}  // namespace pages
