/*
 * Edits the invoice number pattern and the numbering sequence, and shows sample numbers for the
 * current choice. wczytaj fills the two fields from FIRMA; zmianaNumercjiFaktur rebuilds the
 * sample from the widgets after loading, after an edit and after a preset. zapisz does its work in
 * the callback it hands to zapiszFirme, and there FIRMA has to be the selected work area whenever
 * a field is read or written. That selection is shared state, so a step that opens another file
 * must be followed by selecting FIRMA again.
 */
#include "pages/bookkeeping/opcje_numeracji_faktur.h"

#include "host/common/change_history.h"
#include "host/common/dialogs.h"
#include "host/common/text.h"
#include "host/common/work_areas.h"
#include "host/foundation/numer_faktury.h"
#include "pages/framework/bindings.h"
#include "pages/framework/firma_zapis.h"
#include "pages/framework/layout.h"
#include "pages/framework/restart.h"

namespace pages {

namespace {

namespace layout = pages::layout;
using foundation::NumerFaktury;

const char* const kPytanieDokumenty =
    "Ponieważ w obecnym roku księgowym zostały już wprowadzone dokumenty magazynowe, bądź "
    "faktury innej numeracji, zmiana numeracji może zakłócić pracę działania programu, łącznie z "
    "brakiem możliwości podglądu dokumentów. Czy jesteś pewien, że chcesz kontynuować?";
const char* const kPowodRestartu =
    "Zmiana numeracji faktur wymaga ponownego uruchomienia programu.";

// Accepts a number or its text form; a value of another kind counts as 0, so callers need no
// separate case for an unset field.
double numberOf(const rt::Value& v) {
  if (v.isNumber()) return v.asNumber();
  if (v.isText()) return common::Val(v.asText());
  return 0;
}

// A value that is not text becomes an empty string, which wczytaj then treats as a blank pattern.
std::string textField(std::string_view field) {
  const rt::Value v = common::FieldGet(field);
  return v.isText() ? v.asText() : std::string();
}

// Reads ObrotyD from its first record; at the first document of this
// accounting year asks whether to go on with the change and stops reading.
// True to go on (also when the year has no documents yet). The question is
// asked while the documents are being read, so ObrotyD is still open then.
bool zmianaMimoDokumentow() {
  // Declared before ObrotyD is opened, so it is destroyed only after close() has run.
  common::SelectionGuard selection;
  const int obroty = common::OtworzZbior("ObrotyD");
  // ZamknijZbior takes no argument, so ObrotyD is selected by its number first. The normal and the
  // exception path both go through here.
  auto close = [obroty] {
    common::workAreas().select(obroty);
    common::ZamknijZbior();
  };
  bool goOn = true;
  try {
    const double rok = numberOf(rt::host().get("RokKsiegowy"));
    // With no records Eof holds at once and goOn keeps its initial true. Otherwise the first
    // record of the current year settles the answer, and the break keeps the question from being
    // asked again for the next one.
    for (common::GoTop(); !common::Eof(); common::Skip()) {
      if (numberOf(common::FieldGet("ROK")) == rok) {
        goOn = common::Pytanie(kPytanieDokumenty);
        break;
      }
    }
  } catch (...) {
    close();
    throw;
  }
  close();
  return goOn;
}

}  // namespace

const PageInfo OpcjeNumeracjiFaktur::kInfo = {"OpcjeNumeracjiFaktur", "Numeracja faktur", 7,
                                              "FIRMA"};

const std::vector<Pole>& OpcjeNumeracjiFaktur::pola() {
  // Loaded and saved by the page itself: the pattern has its stored form and
  // a change asks questions before anything is written.
  using P = OpcjeNumeracjiFaktur;
  // These entries name no storage place, so wczytajPola and zapiszPola would pass over them.
  static const std::vector<Pole> p = {
      pole("oNumeracjaFaktur", &P::oNumeracjaFaktur),
      pole("oPreferowanaNumeracja", &P::oPreferowanaNumeracja),
      pole("oPrzyklad", &P::oPrzyklad),
  };
  return p;
}

const std::string& OpcjeNumeracjiFaktur::legenda() {
  static const std::string text =
      "N - numer z zerami, należy użyć od 2 do 5 znaków N np. NNNNN\r\n"
      "n - numer, należy użyć od 2 do 5 znaków n np. nnnnn\r\n"
      "MM - miesiąc \r\n"
      "mm - miesiąc numeryczny bez zera początkowego\r\n"
      "RRRR - rok czterocyfrowy\r\n"
      "RR - rok dwucyfrowy\r\n"
      "CCCCCCCCC - trzeci człon faktury, może być różny dla serii faktur";
  return text;
}

rt::ObjectPtr OpcjeNumeracjiFaktur::tworzPola(double& nY) {
  core::Napis::make(this, {layout::kLabelX, nY}, "Numeracja faktur");
  oNumeracjaFaktur = core::PoleTekstowe::make(this, {150, nY}, {200, 20}, 45);
  oNumeracjaFaktur->create();
  oNumeracjaFaktur->ustawDana("nnnnn/RRRR/CCCCCCCCC");
  // Attached after the initial text is set: the handler works with oPreferowanaNumeracja and
  // oPrzyklad, which are created further down.
  oNumeracjaFaktur->onChange([this] { zmianaNumercjiFaktur(); });
  layout::nextRow(nY);

  core::Napis::make(this, {layout::kLabelX, nY}, "Numeracja");
  oPreferowanaNumeracja = core::PoleZwijane::make(this, {150, layout::dropDownY(nY)}, {200, 200});
  oPreferowanaNumeracja->addItem("wspólna dla całego roku");
  oPreferowanaNumeracja->addItem("odrębna dla każdego z miesięcy");
  oPreferowanaNumeracja->create(975);
  oPreferowanaNumeracja->ustawDana(1);
  oPreferowanaNumeracja->onItemSelected([this] { zmianaNumercjiFaktur(); });
  layout::nextRow(nY);

  struct Preset {
    double x;
    const char* caption;
    const char* pattern;
  };
  for (const Preset& p :
       {Preset{10, "nnnnn/RRRR", "nnnnn/RRRR/CCCCCCCCC"},
        Preset{147, "nnnnn/MM/RRRR", "nnnnn/MM/RRRR/CCCCCCCCC"},
        Preset{286, "RR/MM/nnnnn", "RR/MM/nnnnn"}, Preset{420, "RR/nnnnn", "RR/nnnnn"}}) {
    auto button = core::ProstyPrzycisk::make(this, {p.x, nY}, {130, 20}, p.caption);
    // The pattern is copied into the handler because p no longer exists when the button is
    // pressed.
    button->onActivate([this, pattern = std::string(p.pattern)] { ustawNumeracjeFaktur(pattern); });
  }
  nY -= 20;

  core::Napis::make(this, {layout::kLabelX, nY}, "Legenda:");
  core::Napis::make(this, {390, nY}, "Przykład:");
  nY -= 110;

  auto legend = core::PoleOpisu::make(this, {10, nY}, {370, 100});
  legend->setEditable(false);
  legend->setBorder(false);
  legend->create();
  legend->ustawDana(legenda());

  oPrzyklad = core::PoleOpisu::make(this, {390, nY}, {180, 100});
  oPrzyklad->setEditable(false);
  oPrzyklad->setBorder(false);
  oPrzyklad->create();
  return self();
}

std::string OpcjeNumeracjiFaktur::formatFaktury() const {
  std::string pattern = common::trim(oNumeracjaFaktur->text());
  // Both prefixes bring the pattern to 24 characters: 20 + 4 here, 23 + 1 for the one with the
  // month. The match is exact and case-sensitive, so the lower-case presets of the buttons are
  // stored without a prefix.
  if (pattern == "NNNNN/RRRR/CCCCCCCCC") {
    pattern = "    " + pattern;
  } else if (pattern == "NNNNN/MM/RRRR/CCCCCCCCC") {
    pattern = " " + pattern;
  }
  return common::Fill(pattern, 45);
}

// Trimming both sides keeps the leading alignment blanks and the padding to 45 from counting as a
// change. An empty FORMAT_FA differs from any pattern shown in the field.
bool OpcjeNumeracjiFaktur::zmienionoFormatFaktury() const {
  return common::trim(formatFaktury()) != common::trim(textField("FORMAT_FA"));
}

// Works from the widgets alone, not from FIRMA, so the sample follows edits that are not saved
// yet. Only the accounting year comes from the host.
rt::ObjectPtr OpcjeNumeracjiFaktur::zmianaNumercjiFaktur() {
  const int rok = static_cast<int>(numberOf(rt::host().get("RokKsiegowy")));
  const std::string pattern = formatFaktury();
  auto z = [&](int month, int number) {
    return NumerFaktury::zrob(rok, month, number, "S", pattern);
  };
  struct Entry {
    int month;
    int number;
  };
  std::vector<Entry> entries;
  // Finds out whether the pattern shows the month by building the same number for January and
  // February. With RR/nnnnn the two are equal, so the month does not matter and 0 is passed with
  // numbers 1 to 6.
  if (z(1, 11) == z(2, 11)) {
    entries = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}};
  } else if (oPreferowanaNumeracja->selectedItem() == 1) {
    // One sequence for the year: the count runs on into the second month, 1 2 3 and then 4 5 6.
    entries = {{1, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}, {2, 6}};
  } else {
    // One sequence a month: the count starts again, 1 2 3 and then 1 2 3.
    entries = {{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}, {2, 3}};
  }
  std::string example;
  for (const Entry& e : entries) {
    if (!example.empty()) example += "\r\n";
    example += z(e.month, e.number);
  }
  oPrzyklad->ustawDana(example);
  return self();
}

rt::ObjectPtr OpcjeNumeracjiFaktur::ustawNumeracjeFaktur(const std::string& pattern) {
  if (oNumeracjaFaktur->isEnabled()) {
    oNumeracjaFaktur->ustawDana(pattern);
    zmianaNumercjiFaktur();
  }
  return self();
}

void OpcjeNumeracjiFaktur::wczytaj() {
  // Has to live until the last FieldGet below, since it keeps FIRMA open; its destructor selects
  // the previous work area again.
  FirmaDoOdczytu firma;
  const std::string stored = textField("FORMAT_FA");
  oNumeracjaFaktur->ustawDana(common::isBlank(stored) ? NumerFaktury::format() : stored);
  // TYP_NUMER counts from 0 and list items from 1, so a stored 1 selects item 2, the monthly
  // sequence.
  oPreferowanaNumeracja->ustawDana(numberOf(common::FieldGet("TYP_NUMER")) + 1);
  zmianaNumercjiFaktur();
}

// Checks the text as typed, before formatFaktury pads it, together with the 0-based type. On
// failure the focus goes to the pattern field.
bool OpcjeNumeracjiFaktur::poprawnie() {
  if (!NumerFaktury::walidujFormat(oNumeracjaFaktur->text(),
                                   oPreferowanaNumeracja->selectedItem() - 1)) {
    oNumeracjaFaktur->setFocus();
    return false;
  }
  return true;
}

void OpcjeNumeracjiFaktur::zapisz() {
  const int typ = oPreferowanaNumeracja->selectedItem() - 1;
  bool restart = false;
  zapiszFirme(kInfo.title, [&] {
    // Remembered because the document check opens and selects ObrotyD.
    const int firma = common::Select();
    if (typ != numberOf(common::FieldGet("TYP_NUMER")) || zmienionoFormatFaktury()) {
      const bool goOn = zmianaMimoDokumentow();
      common::workAreas().select(firma);
      // Leaves only the callback, before the first FieldPut, so declining keeps both settings as
      // they were.
      if (!goOn) return;
    }
    std::vector<core::JournalChange> changes;
    // Read before the FieldPut below overwrites it; the change record needs the old value.
    const int typBefore = static_cast<int>(numberOf(common::FieldGet("TYP_NUMER")));
    if (typBefore != typ) {
      // Turns a stored code into the list text, 0 giving the first item. A code outside the list,
      // such as 7, is recorded as its digits.
      auto itemText = [this](int code) {
        const auto& items = oPreferowanaNumeracja->items();
        return code >= 0 && code < static_cast<int>(items.size())
                   ? items[static_cast<std::size_t>(code)].text
                   : std::to_string(code);
      };
      changes.push_back({std::string(kInfo.title), core::rowLabel(*oPreferowanaNumeracja),
                         itemText(typBefore), itemText(typ)});
    }
    common::FieldPut("TYP_NUMER", typ);
    // The restart question comes up only for a changed pattern, because && stops at the first
    // false. Declining it leaves FORMAT_FA alone, while the type has already been put.
    if (zmienionoFormatFaktury() && askToContinue(kPowodRestartu, Break::Space)) {
      // The old pattern is read here, ahead of the FieldPut that replaces it.
      changes.push_back({std::string(kInfo.title), core::rowLabel(*oNumeracjaFaktur),
                         common::trim(textField("FORMAT_FA")), common::trim(formatFaktury())});
      common::FieldPut("FORMAT_FA", formatFaktury());
      restart = true;
    }
    common::recordChanges(changes);
  });
  // Requested only after zapiszFirme has returned, so the save and its change record are done
  // first.
  if (restart) requestRestart();
}

}  // namespace pages

extern "C" rt::ClassObject* OPCJENUMERACJIFAKTUR() {
  using pages::OpcjeNumeracjiFaktur;
  static rt::ClassSlot slot;
  return pages::definePage<OpcjeNumeracjiFaktur>(slot, OpcjeNumeracjiFaktur::kInfo, [](auto& b) {
    // The first two methods return objects and are bound directly; the other two return a string
    // and a bool, so lambdas wrap the results in rt::Value.
    b.method("zmianaNumercjiFaktur", &OpcjeNumeracjiFaktur::zmianaNumercjiFaktur)
        .method("ustawNumeracjeFaktur", &OpcjeNumeracjiFaktur::ustawNumeracjeFaktur)
        .method(
            "formatFaktury",
            [](OpcjeNumeracjiFaktur& p, rt::Args&) { return rt::Value(p.formatFaktury()); },
            rt::Visibility::Internal, rt::MessageKind::ReadAccessor)
        .method(
            "zmienionoFormatFaktury",
            [](OpcjeNumeracjiFaktur& p, rt::Args&) {
              return rt::Value(p.zmienionoFormatFaktury());
            },
            rt::Visibility::Host, rt::MessageKind::ReadAccessor);
  });
}
