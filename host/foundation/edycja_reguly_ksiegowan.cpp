/*
 * A self-owning modal dialog that edits or appends one posting rule in a given work area. Both
 * make and initArgs end in build, which lays out the fields, loads an existing record and opens
 * the window. From then on the buttons drive it: zatwierdz runs check, then write, then the
 * caller's callback, then destroy, while anuluj goes straight to destroy. The two visibility flags
 * are shared state: they decide what the user sees, what check looks at and what write stores.
 */
#include "host/foundation/edycja_reguly_ksiegowan.h"

#include <cmath>

#include "host/common/dialogs.h"
#include "host/common/text.h"
#include "host/common/work_areas.h"
#include "host/foundation/storable_text.h"
#include "host/runtime/args.h"

namespace foundation {

namespace {

using rt::arg;

// Counts UTF-8 code points by skipping continuation bytes (binary 10xxxxxx): "ść" is four bytes
// but counts as 2. Field limits are compared with this count, so Polish letters don't use up the
// limit twice.
std::size_t characterCount(std::string_view utf8) {
  std::size_t n = 0;
  for (unsigned char c : utf8) {
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

// The stored text without the blanks that pad it to the field's width.
std::string fieldText(std::string_view field) {
  const rt::Value v = common::FieldGet(field);
  return v.isText() ? common::trim(v.asText()) : std::string();
}

double fieldNumber(std::string_view field) {
  return rt::numberOr(common::FieldGet(field));
}

constexpr core::Size kWindowSize{470, 250};
constexpr double kLabelX = 10;
constexpr double kFieldX = 160;

}  // namespace

std::shared_ptr<EdycjaRegulyKsiegowan> EdycjaRegulyKsiegowan::make(
    const std::string& title, int workArea, std::optional<std::uint32_t> recno,
    const rt::Value& browser) {
  auto d = std::dynamic_pointer_cast<EdycjaRegulyKsiegowan>(EDYCJAREGULYKSIEGOWAN()->newObject());
  d->build(title, workArea, recno, browser);
  return d;
}

void EdycjaRegulyKsiegowan::initArgs(rt::Args& args) {
  const rt::Value& title = arg(args, 0);
  const rt::Value& area = arg(args, 1);
  const rt::Value& recno = arg(args, 2);
  if (!area.isNumber()) rt::raise("EdycjaRegulyKsiegowan: brak numeru obszaru roboczego z REGKS");
  std::optional<std::uint32_t> record;
  // An empty optional is what marks a new rule from here on: build then loads nothing and write
  // appends.
  if (!recno.isNothing()) record = static_cast<std::uint32_t>(recno.asNumber());
  build(title.isText() ? title.asText() : std::string(), static_cast<int>(area.asNumber()), record,
        arg(args, 3));
}

void EdycjaRegulyKsiegowan::build(const std::string& title, int workArea,
                                  std::optional<std::uint32_t> recno, const rt::Value& browser) {
  m_area = workArea;
  m_recno = recno;
  m_browser = browser;
  setSize(kWindowSize);
  setCaption(title);
  // Has to come before the fields are made, since they take the drawing area as their parent.
  create();

  // The table is needed while building because the limits of the inputs come from its field
  // lengths. An empty work area raises here, before the window is opened or m_self is set.
  tables::Table* table = common::workAreas().table(m_area);
  if (!table)
    rt::raise("EdycjaRegulyKsiegowan: obszar roboczy " + std::to_string(m_area) + " jest pusty");
  auto width = [&](std::string_view field) {
    return static_cast<std::size_t>(table->fields()[table->requireField(field)].length);
  };

  Widget* area = drawingArea().get();
  // y is the height above the lower edge, so rows go down by subtracting: 250 - 50 = 200, then
  // 170, 140, 110 and 80. The buttons take 10 to 35, which leaves room for one more row at 50.
  double y = kWindowSize.h - 50;
  // Captures y by reference, so each label lands at the height of the row being built; call it
  // after y has been lowered.
  auto row = [&](const std::string& label) {
    auto l = core::Napis::make(area, {kLabelX, y}, label);
    return l;
  };
  row("Symbol dokumentu");
  m_symbol = core::PoleTekstowe::make(area, {kFieldX, y}, {120, 20}, width("SYMBOL"));
  m_symbol->create();
  y -= 30;
  row("Warunek");
  m_warunek = core::PoleTekstowe::make(area, {kFieldX, y}, {300, 20}, width("WARUNEK"));
  m_warunek->create();
  y -= 30;
  m_kontoLabel = row("Księgowanie");
  m_konto = core::PoleLiczby::make(area, {kFieldX, y}, {120, 20});
  m_konto->Ustaw(static_cast<int>(width("KONTO")), 0, false);
  m_konto->create();
  y -= 30;
  m_rozrachLabel = row("Rozrachunki");
  m_rozrach = core::PoleLiczby::make(area, {kFieldX, y}, {120, 20});
  m_rozrach->Ustaw(static_cast<int>(width("ROZRACH")), 0, false);
  m_rozrach->create();
  y -= 30;
  row("Opis zdarzenia");
  m_opis = core::PoleTekstowe::make(area, {kFieldX, y}, {300, 20}, width("OPIS"));
  m_opis->create();

  m_zapisz = core::ProstyPrzycisk::make(area, {kWindowSize.w - 220, 10}, {100, 25}, "Zapisz");
  // The handlers hold a bare this, so they don't keep the dialog alive. That is the job of m_self
  // until destroy.
  m_zapisz->onActivate([this] { zatwierdz(); });
  m_anuluj = core::ProstyPrzycisk::make(area, {kWindowSize.w - 110, 10}, {100, 25}, "Anuluj");
  m_anuluj->onActivate([this] { anuluj(); });

  // Until the caller says otherwise, neither automatic posting nor automatic
  // settlement is on, so their fields are hidden.
  ksiegujAutomatycznie(false);
  rozrachunkiAutomatycznie(false);

  if (m_recno) {
    // FieldGet and Goto work on the selected area. The guard's scope ends before the window opens,
    // so the caller's selection is back by then.
    common::SelectionGuard selection;
    common::workAreas().select(m_area);
    common::Goto(*m_recno);
    m_symbol->ustawDana(fieldText("SYMBOL"));
    m_warunek->ustawDana(fieldText("WARUNEK"));
    m_konto->ustawDana(fieldNumber("KONTO"));
    m_rozrach->ustawDana(fieldNumber("ROZRACH"));
    m_opis->ustawDana(fieldText("OPIS"));
  }

  // From here the dialog owns itself, a cycle that only destroy breaks. It is set after the table
  // checks and the loading, so an error raised there leaves no object holding itself.
  m_self = std::dynamic_pointer_cast<EdycjaRegulyKsiegowan>(sharedWidget());
  showWindow();
  m_symbol->setFocus();
}

// The flag does more than hide the field: check skips KONTO and write leaves its stored value
// alone while it is off.
void EdycjaRegulyKsiegowan::ksiegujAutomatycznie(bool on) {
  m_ksieguj = on;
  m_kontoLabel->setVisible(on);
  m_konto->setVisible(on);
}

void EdycjaRegulyKsiegowan::rozrachunkiAutomatycznie(bool on) {
  m_rozrachunki = on;
  m_rozrachLabel->setVisible(on);
  m_rozrach->setVisible(on);
}

bool EdycjaRegulyKsiegowan::refuse(core::Widget& field, const std::string& message) {
  common::Niepowodzenie(message);
  field.setFocus();
  return false;
}

// Stops at the first bad field, so the user sees one message at a time and the focus matches it.
// Nothing is written to the table here.
bool EdycjaRegulyKsiegowan::check() {
  struct TextField {
    core::PoleTekstowe* field;
    const char* name;
  };
  if (common::isBlank(m_symbol->text())) {
    return refuse(*m_symbol, "Podaj symbol dokumentu, którego dotyczy reguła.");
  }
  for (const TextField& t :
       {TextField{m_symbol.get(), "Symbol dokumentu"}, TextField{m_warunek.get(), "Warunek"},
        TextField{m_opis.get(), "Opis zdarzenia"}}) {
    const std::string text = common::trim(t.field->text());
    const std::size_t n = characterCount(text);
    // The trimmed text is measured because write stores it trimmed; blanks at the ends don't count
    // against the limit. A maxLength of 0 means no limit.
    if (t.field->maxLength() != 0 && n > t.field->maxLength()) {
      return refuse(*t.field, std::string(t.name) + " może mieć najwyżej " +
                                  std::to_string(t.field->maxLength()) + " znaków.");
    }
    if (const std::string bad = firstUnstorableCharacter(text); !bad.empty()) {
      return refuse(*t.field, std::string("W polu „") + t.name + "” jest znak „" + bad +
                                  "”, którego nie można zapisać w regułach księgowania.");
    }
  }
  struct NumberField {
    core::PoleLiczby* field;
    bool shown;
    const char* name;
  };
  for (const NumberField& f : {NumberField{m_konto.get(), m_ksieguj, "Księgowanie"},
                               NumberField{m_rozrach.get(), m_rozrachunki, "Rozrachunki"}}) {
    // The user could not see or correct a hidden field, so its content must not block saving.
    if (!f.shown) continue;
    const double v = f.field->number();
    // 12.5 fails because its floor is 12. Infinity equals its own floor, so it needs the isfinite
    // test.
    if (!std::isfinite(v) || v < 0 || v != std::floor(v)) {
      return refuse(*f.field, std::string("W polu „") + f.name +
                                  "” podaj liczbę całkowitą, nie mniejszą od zera.");
    }
    // With digits() at 4 the bound is 10000: 9999 passes and 10000 is refused.
    if (v >= std::pow(10.0, f.field->digits())) {
      return refuse(*f.field, std::string("W polu „") + f.name + "” można podać najwyżej " +
                                  std::to_string(f.field->digits()) + " cyfr.");
    }
  }
  return true;
}

bool EdycjaRegulyKsiegowan::write() {
  common::SelectionGuard selection;
  common::workAreas().select(m_area);
  if (m_recno) {
    common::Goto(*m_recno);
    // The lock is taken before the first FieldPut, so a refusal leaves the record as it was and
    // the typed input stays in the dialog.
    if (!common::RecLock()) {
      common::Niepowodzenie(
          "Ta reguła jest w tej chwili edytowana na innym stanowisku, dlatego zmiany nie "
          "zostały zapisane. Spróbuj zapisać je ponownie za chwilę.");
      return false;
    }
  } else {
    common::Append();
  }
  common::FieldPut("SYMBOL", common::trim(m_symbol->text()));
  common::FieldPut("WARUNEK", common::trim(m_warunek->text()));
  if (m_ksieguj) common::FieldPut("KONTO", m_konto->number());
  if (m_rozrachunki) common::FieldPut("ROZRACH", m_rozrach->number());
  common::FieldPut("OPIS", common::trim(m_opis->text()));
  common::RecUnlock();
  // Read while the guard still keeps m_area selected. With the number kept, recno() already names
  // the new record when bNaOk runs, and another write would edit that record instead of appending
  // a second one.
  if (!m_recno) m_recno = common::RecNo();
  return true;
}

bool EdycjaRegulyKsiegowan::zatwierdz() {
  if (!check() || !write()) return false;
  // destroy gives up m_self, and bNaOk may itself close the dialog, so this reference keeps the
  // object valid until the return.
  std::shared_ptr<Widget> keep = sharedWidget();
  if (bNaOk.isCallback()) bNaOk.call();
  destroy();
  return true;
}

void EdycjaRegulyKsiegowan::anuluj() {
  destroy();
}

void EdycjaRegulyKsiegowan::destroy() {
  // Makes a second call harmless, for instance when bNaOk has already closed the dialog before
  // zatwierdz gets to its own destroy.
  if (isDestroyed()) return;
  // Released only after the window is gone; the caller may be one of its buttons.
  std::shared_ptr<EdycjaRegulyKsiegowan> keep = std::move(m_self);
  // Dropping the callback also lets go of whatever it captured; one that holds the dialog would
  // otherwise keep it in memory.
  bNaOk = rt::Value();
  core::OknoModalne::destroy();
}

}  // namespace foundation

using foundation::EdycjaRegulyKsiegowan;
using foundation::KsiegowanieAutomatyczne;

extern "C" rt::ClassObject* EDYCJAREGULYKSIEGOWAN() {
  static rt::ClassSlot slot;
  return rt::defineClassOnce(slot, [] {
    return rt::ClassBuilder<EdycjaRegulyKsiegowan>("EdycjaRegulyKsiegowan", OKNOMODALNE())
        .member("bNaOk", &EdycjaRegulyKsiegowan::bNaOk)
        .method("ksiegujAutomatycznie", &EdycjaRegulyKsiegowan::ksiegujAutomatycznie)
        .method("rozrachunkiAutomatycznie", &EdycjaRegulyKsiegowan::rozrachunkiAutomatycznie)
        .method("zatwierdz", &EdycjaRegulyKsiegowan::zatwierdz)
        .method("anuluj", &EdycjaRegulyKsiegowan::anuluj)
        .finish();
  });
}

extern "C" rt::ClassObject* KSIEGOWANIEAUTOMATYCZNE() {
  static rt::ClassSlot slot;
  return rt::defineClassOnce(slot, [] {
    // Called for its effect alone: it defines the dialog class, so that it can be found by name
    // afterwards.
    EDYCJAREGULYKSIEGOWAN();
    return rt::ClassBuilder<KsiegowanieAutomatyczne>("KsiegowanieAutomatyczne", nullptr).finish();
  });
}
