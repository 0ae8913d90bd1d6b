// The catalogue of the settings file: every key the options object keeps in
// Ustawienia.ini, once, with its section, target, encoding, read rule, write
// rule and the step of loading and of saving that visits it. Loading and
// saving (opcje.cpp) walk these rows step by step; nothing about a key is
// written anywhere else.
//
// Section and key names are those of the file, Polish letters included. The
// year section is "RokKsięgowy" followed by the accounting year; its month
// keys are the texts of the host public array MiesiacE.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace options {

// Value encodings.
enum class Kod {
  Tak,         // logical, true exactly for "tak"; written "tak"/"nie"
  Nie,         // logical, false exactly for "nie"; written "tak"/"nie"
  Num,         // leading number of the text; written as StrTrim gives it
  NumMin1,     // as Num, but at least 1 after reading
  NumLubNic,   // as Num; absent or empty reads as nothing, nothing writes ""
  Txt,         // text as stored
  TxtTab,      // text, the word "TAB" standing for the tab character
  TxtMagazyn,  // text, read trimmed and padded on the left to 3 characters
  B64,         // one-line Base64 of the code page 852 bytes
  Enc,         // credential, encrypted with the credential cipher
  Rul,         // payroll rules object in the rules class's Base64 form
  Starszy,     // older bookkeeping key: "tak" gives one text, anything else another
};

// Read rules.
enum class Odczyt {
  Zawsze,       // set even when the key is absent
  GdyJest,      // set only when the stored text is not empty
  GdyNiePusty,  // set only when the stored text is not blank
  GdyNieZero,   // set only when the numeric value is not 0
};

// Write rules.
enum class Zapis {
  Zawsze,
  ZawszeBezOdstepow,  // always, without leading and trailing blanks
  GdyNiePustyZostaw,  // when the target is not blank; otherwise the stored value stays
  GdyNiePustyUsun,    // when the target is not blank; otherwise the key is deleted
  Nigdy,
};

// Where a value comes from and goes to.
enum class Cel {
  Pole,               // a member of the options object (or its base), by name
  Publiczna,          // a host public variable, by name
  Akcesor,            // an accessor message of the options object
  Zasady,             // a member of the payroll rules set oZasadyPlacy, by name
  Jezyk,              // the translation library's language (TxtLanguage)
  JezykUi,            // the translation library's interface language (TxtUiLanguage)
  NumeracjaMiesiaca,  // element i of the public array NumeracjaMiesiaca
};

// The steps of loading that read rows, in the order loading runs them.
enum class KrokOdczytu {
  Drukarka,
  Inne,
  Magazyn,
  Ksiegowosc,
  RozrachunkiDoUstawien,
  Tlumaczenie,
  PomocTechniczna,
  Import,
  Rok,
  Miesiace,
  TekstyMaili,
  ZasadyFirmy,
  ZasadyGlowne,
  Place,
  RachunekIPortal,
};

// The steps of saving that write rows, in the order saving runs them.
enum class KrokZapisu {
  Inne,
  Magazyn,
  Ksiegowosc,
  RozrachunkiIJpk,
  Ocr,
  Ustawienia,
  Tlumaczenie,
  PomocTechniczna,
  Import,
  Rok,
  TekstyMaili,
  Place,
  ZasadyGlowne,
  Portal,
  ECommerce,
  Brak,
};

struct Wiersz {
  const char* sekcja;  // nullptr: the year section
  const char* klucz;   // nullptr: month key MiesiacE[miesiac]
  Cel cel;
  const char* nazwa;  // member, public variable, accessor or rules member
  Kod kod;
  Odczyt odczyt;
  Zapis zapis;
  KrokOdczytu krokOdczytu;
  KrokZapisu krokZapisu;
  int kolejnoscZapisu = 0;        // order of writing inside the save step
  int miesiac = 0;                // 1..12 for the month keys
  const char* gdyTak = nullptr;   // older keys: the text for a stored "tak"
  const char* gdyInny = nullptr;  // older keys: the text for any other stored text
};

// Every row, in the order loading visits them.
std::span<const Wiersz> katalog();

// The section of a row for the accounting year `rok`.
std::string sekcjaWiersza(const Wiersz& w, double rok);
// The key of a row (the month name of MiesiacE for the month keys).
std::string kluczWiersza(const Wiersz& w);

// "RokKsięgowy" + the year as decimal text without blanks.
std::string sekcjaRoku(double rok);

}  // namespace options
