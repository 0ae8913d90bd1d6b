/*
 * Edits the signature of settlement documents and supplies the parts from which the note and
 * demand pages are built. Texts of the template store travel in whole: a page loads the store,
 * overwrites its own members and hands it to zapiszSzablony, which saves it and journals what
 * changed. The template picker runs apart from that: szablon reads the ini file, prepares caption
 * and text for each template and shows a menu, and the choice is put into the field later by a
 * callback. Nothing chosen there is stored until the page is saved.
 */
#include "pages/settlements/opcje_rozrachunkow.h"

#include <filesystem>

#include "host/common/change_history.h"
#include "host/common/text.h"
#include "host/common/work_areas.h"
#include "host/common/xql.h"
#include "host/core/ini_file.h"
#include "host/core/windows.h"
#include "host/foundation/szablony.h"
#include "host/runtime/args.h"
#include "host/runtime/names.h"

namespace pages {

namespace {

constexpr const char* kSzablonPlik = "Szablon.ini";
constexpr const char* kSzablonKatalog = "Szablon";

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again and the loop ends. The searched text must not be empty, because an empty one
// is found at every position and the loop would not stop.
void replaceAll(std::string& text, std::string_view what, std::string_view with) {
  for (std::size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}

// The text between the first double quote and the next one; "" without a
// closing quote.
std::string betweenQuotes(const std::string& value) {
  const std::size_t p = value.find('"');
  if (p == std::string::npos) return {};
  const std::size_t q = value.find('"', p + 1);
  if (q == std::string::npos) return {};
  return value.substr(p + 1, q - p - 1);
}

// Gives an empty string when there is no company object or it has no Konto member; fillBankMacros
// then leaves the macros alone without running a query.
std::string accountNumber() {
  const rt::Value firma = rt::host().get("oFirma");
  if (!firma.isObject() || !firma.asObject()->hasMember("Konto")) return {};
  return common::StrTrim(firma.asObject()->get("Konto"));
}

// Fills in the bank macros from the company's KONTAB row, when there is one.
// The query's work area is closed whether it found the row or not, and when
// a read fails, so no template leaves a work area behind.
void fillBankMacros(std::string& text, const std::string& konto) {
  if (konto.empty()) return;
  struct Close {
    ~Close() { common::XqlClose(); }
  };
  const bool found = common::Xql("FROM KONTAB WHERE KONTO={1}", rt::Value(konto));
  Close close;
  if (!found) return;
  replaceAll(text, "$BANK$", common::StrTrim(common::FieldGet("BANK")));
  replaceAll(text, "$KONTO$", common::StrTrim(common::FieldGet("KONTO")));
  replaceAll(text, "$SWIFT$", common::StrTrim(common::FieldGet("SWIFT")));
}

// Tells from the first byte how many bytes a UTF-8 character takes. For "ł", whose first byte is
// 0xC5, the shift by 5 gives 6, so 2. A byte that can't begin a character counts as 1, which keeps
// the caller's loop moving.
std::size_t utf8Length(unsigned char c) {
  if (c < 0x80) return 1;
  if ((c >> 5) == 0x6) return 2;
  if ((c >> 4) == 0xE) return 3;
  if ((c >> 3) == 0x1E) return 4;
  return 1;
}

// An edit field is set through its own setText; another kind of widget gets the text through the
// dynamic call setData.
void setWholeText(core::Widget& field, const std::string& text) {
  if (auto* f = dynamic_cast<core::EditField*>(&field)) {
    f->setText(text);
  } else {
    field.call("setData", text);
  }
}

}  // namespace

const PageInfo OpcjeRozrachunkow::kInfo = {"OpcjeRozrachunkow", "Podpis rozrachunków", 1, "USTAW"};

const std::vector<Pole>& OpcjeRozrachunkow::pola() {
  static const std::vector<Pole> p = {
      widoczne(pole("oPodpis", &OpcjeRozrachunkow::oPodpis)),
  };
  return p;
}

const std::vector<OpcjeRozrachunkow::Makro>& OpcjeRozrachunkow::makra() {
  static const std::vector<Makro> m = {
      {"Kwota", "%kwota%"},
      {"Nazwa nadawcy", "%nazwaNadawcy%"},
      {"NIP nadawcy", "%nipNadawcy%"},
      {"Adres nadawcy", "%adresNadawcy%"},
      {"Podpis", "%podpis%"},
      {"Nazwa odbiorcy", "%nazwaOdbiorcy%"},
      {"NIP odbiorcy", "%nipOdbiorcy%"},
      {"Adres odbiorcy", "%adresOdbiorcy%"},
      {"Numer konta", "%numerKonta%"},
  };
  return m;
}

const std::vector<OpcjeRozrachunkow::Makro>& OpcjeRozrachunkow::makraFaktury() {
  static const std::vector<Makro> m = {
      {"Numer faktury", "%numerFaktury%"},
      {"Data wystawienia faktury", "%dataWystawieniaFaktury%"},
      {"Termin płatności", "%terminPlatnosciFaktury%"},
      {"Dni zwłoki płatności", "%dniZwlokiPlatnosciFaktury%"},
  };
  return m;
}

rt::ObjectPtr OpcjeRozrachunkow::tworzPola(double& nY) {
  core::Napis::make(this, {10, nY}, "Podpis");
  oPodpis = core::PoleTekstowe::make(this, {110, nY}, {460, 20}, 100);
  oPodpis->create(1279);
  return self();
}

void OpcjeRozrachunkow::wczytaj() {
  foundation::Szablony store;
  store.load();
  oPodpis->ustawDana(store.RPodpis);
}

void OpcjeRozrachunkow::zapisz() {
  foundation::Szablony store;
  // Loaded first so that the note and demand texts in the same store are saved back with their
  // stored values.
  store.load();
  store.RPodpis = oPodpis->text();
  zapiszSzablony(store, kInfo.title, {{"RPodpis", oPodpis.get()}});
}

void OpcjeRozrachunkow::zapiszSzablony(
    foundation::Szablony& store, std::string_view title,
    std::initializer_list<std::pair<const char*, const core::Widget*>> fields) {
  const std::vector<std::pair<const char*, const core::Widget*>> byMember(fields);
  // The callback holds changes of this call by reference, so it may run only while this function
  // is active. Save hands it the texts it wrote, and those whose text stayed the same are left out
  // of the history.
  store.Save([&](const std::vector<foundation::Szablony::ZapisanyTekst>& written) {
    std::vector<core::JournalChange> changes;
    for (const auto& t : written) {
      if (t.before == t.after) continue;
      // The member's name serves as the label unless the page named a field for it.
      std::string label = t.member;
      for (const auto& [member, field] : byMember) {
        if (rt::sameName(member, t.member) && field) label = core::rowLabel(*field);
      }
      changes.push_back({std::string(title), label, t.before, t.after});
    }
    common::recordChanges(changes);
  });
}

// Counts characters, not bytes, so a Polish letter is not cut in half. A text of 80 characters is
// shown whole; one of 81 gives its first 80 and "...".
std::string OpcjeRozrachunkow::opisSzablonu(const std::string& text) {
  std::string caption;
  std::size_t chars = 0, i = 0;
  for (; i < text.size() && chars < kDlugoscOpisu; ++chars) {
    // Limited to the bytes that are left, in case the text ends in the middle of a character.
    const std::size_t n =
        std::min(utf8Length(static_cast<unsigned char>(text[i])), text.size() - i);
    // A menu item is one line: a line break or another control character
    // read from the file shows as a blank.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    caption += (c == ';' || c < 0x20 || c == 0x7F) ? std::string(" ") : text.substr(i, n);
    i += n;
  }
  if (i < text.size()) caption += "...";
  return caption;
}

rt::ObjectPtr OpcjeRozrachunkow::szablon(const std::string& cSekcja,
                                         const std::shared_ptr<core::Widget>& oPole,
                                         const std::shared_ptr<core::Widget>& oPrzycisk) {
  // Shared with the menu's callback, which needs the texts after this method has returned.
  auto texts = std::make_shared<std::vector<std::string>>();
  auto ini = core::IniFile::create();
  const std::string core = rt::textOf(rt::host().get("KatalogRdzenia"));
  if (!core.empty()) ini->load(std::filesystem::path(core) / kSzablonKatalog / kSzablonPlik);
  auto menu = core::PopupMenu::make(oPrzycisk.get());
  const std::string konto = accountNumber();
  // Keys are tried as "1", "2" and so on, so a gap ends the list: with 1, 2 and 4 present, two
  // templates are offered.
  for (double i = 1; !ini->get(cSekcja, common::StrTrim(i)).empty(); ++i) {
    std::string text = betweenQuotes(ini->get(cSekcja, common::StrTrim(i)));
    fillBankMacros(text, konto);
    // The caption is made while ";" is still one character. "A;B" shows as "A B" and goes into the
    // field as two lines; after the replacement the line break would show as two blanks. A value
    // without quotes still adds an item and a text, which keeps menu positions and texts in step.
    menu->addItem(opisSzablonu(text));
    replaceAll(text, ";", "\r\n");
    texts->push_back(std::move(text));
  }
  // Held weakly, so a choice made after the field is gone does nothing and the menu doesn't keep
  // the field alive.
  std::weak_ptr<core::Widget> target = oPole;
  menu->itemSelected = rt::Value(rt::Callback([texts, target](rt::Args& a) {
    const int n = rt::toInt(rt::numberOr(rt::arg(a, 0)));
    auto field = target.lock();
    // Menu items count from 1 and the vector from 0; a number outside the list is ignored.
    if (field && n >= 1 && n <= static_cast<int>(texts->size())) {
      setWholeText(*field, (*texts)[static_cast<std::size_t>(n) - 1]);
    }
    return rt::Value();
  }));
  menu->popup(oPrzycisk.get(), {0, 0});
  return self();
}

OpcjeRozrachunkow::PolaTytulu OpcjeRozrachunkow::ramkaTytulu(double Y, int help,
                                                             const char* sekcjaNaglowka,
                                                             const char* sekcjaStopki) {
  // The frame spans Y - 120 to Y + 20, and the callers place their second frame by that lower
  // edge. The positions below are the frame's own.
  auto frame = core::Ramka::make(this, {10, Y - 120}, {560, 140});
  PolaTytulu p;
  core::Napis::make(frame.get(), {10, 110}, "Tytuł");
  p.tytul = core::PoleTekstowe::make(frame.get(), {100, 110}, {450, 20}, 100);
  p.tytul->create(help);
  core::Napis::make(frame.get(), {10, 80}, "Nagłówek");
  p.naglowek = core::PoleOpisu::make(frame.get(), {100, 60}, {340, 40}, {}, true, true);
  p.naglowek->create(help + 1);
  auto przykladNaglowka =
      core::PrzyciskZIkona::make(frame.get(), {450, 75}, {100, 25}, "Przykład", 117);
  core::Napis::make(frame.get(), {10, 40}, "Stopka");
  p.stopka = core::PoleOpisu::make(frame.get(), {100, 10}, {340, 40}, {}, true, true);
  p.stopka->create(help + 2);
  auto przykladStopki =
      core::PrzyciskZIkona::make(frame.get(), {450, 25}, {100, 25}, "Przykład", 117);
  // The buttons are owned by their frame; the callbacks hold them weakly.
  auto bind = [this](core::PrzyciskZIkona& button, std::string section,
                     const std::shared_ptr<core::PoleOpisu>& field) {
    std::weak_ptr<core::Widget> b = button.sharedWidget();
    std::weak_ptr<core::PoleOpisu> f = field;
    button.onActivate([this, section, b, f] {
      auto button = b.lock();
      auto field = f.lock();
      if (button && field) szablon(section, field, button);
    });
  };
  bind(*przykladNaglowka, sekcjaNaglowka, p.naglowek);
  bind(*przykladStopki, sekcjaStopki, p.stopka);
  return p;
}

void OpcjeRozrachunkow::przyciskiMakr(core::Widget& frame, const std::vector<Makro>& list,
                                      const std::vector<double>& rows,
                                      std::function<std::shared_ptr<core::PoleOpisu>()> cel) {
  static const double kX[] = {10, 147, 286, 420};
  // Entry 5 gets column 5 % 4 = 1 (x = 147) and row 5 / 4 = 1. Nine macros thus need three rows;
  // entries beyond the rows given get no button.
  for (std::size_t i = 0; i < list.size() && i / 4 < rows.size(); ++i) {
    auto button =
        core::ProstyPrzycisk::make(&frame, {kX[i % 4], rows[i / 4]}, {130, 20}, list[i].caption);
    const std::string text = list[i].text;
    // The target is asked for at the press, not here, since it changes as the user moves between
    // fields. The lambda owns copies of cel and the placeholder, so it doesn't depend on the
    // arguments of this call.
    button->onActivate([cel, text] {
      if (auto field = cel()) field->WstawDana(text);
    });
  }
}

}  // namespace pages

extern "C" rt::ClassObject* OPCJEROZRACHUNKOW() {
  using pages::OpcjeRozrachunkow;
  static rt::ClassSlot slot;
  return pages::definePage<OpcjeRozrachunkow>(slot, OpcjeRozrachunkow::kInfo, [](auto& b) {
    // Arguments by position: section, field, button. Nothing for the field becomes a null pointer,
    // and a template chosen then goes nowhere.
    b.method("szablon", [](OpcjeRozrachunkow& p, rt::Args& a) {
      const rt::Value field = rt::arg(a, 1);
      const rt::Value button = rt::arg(a, 2);
      return rt::Value(p.szablon(rt::textOf(rt::arg(a, 0)),
                                 field.isNothing() ? nullptr : field.as<core::Widget>(),
                                 button.isNothing() ? nullptr : button.as<core::Widget>()));
    });
  });
}
