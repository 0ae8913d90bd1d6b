/*
 * Checks invoice number patterns and builds invoice numbers from them. Both jobs trim the pattern
 * and pass it through the same tokenizer, so checking and building agree on what is a placeholder.
 * Checking counts the number runs and looks for a month among the tokens; building appends one
 * piece of text per token. Building does not run the check, so it also accepts patterns the check
 * refuses. The class function at the end opens both to by-name callers and reads missing arguments
 * as empty text or zero.
 */
#include "host/foundation/numer_faktury.h"

#include <cmath>
#include <vector>

#include "host/common/dialogs.h"
#include "host/common/text.h"
#include "host/foundation/storable_text.h"
#include "host/runtime/error.h"

namespace foundation {

namespace {

enum class Kind { Literal, NumberZeros, NumberPlain, Month2, MonthPlain, Year4, Year2, Third };

// For a number run the length of `text` matters: it is the padding width when building and the
// length tested when checking.
struct Token {
  Kind kind;
  std::string text;  // literal text, or the placeholder as written
};

std::string_view trimBlanks(std::string_view s) {
  std::size_t first = 0;
  std::size_t last = s.size();
  while (first < last && common::isBlankChar(s[first])) ++first;
  while (last > first && common::isBlankChar(s[last - 1])) --last;
  return s.substr(first, last - first);
}

// Counts every byte except UTF-8 continuation bytes (10xxxxxx), so "zł", three bytes long, counts
// as 2.
std::size_t characterCount(std::string_view utf8) {
  std::size_t n = 0;
  for (unsigned char c : utf8) {
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

// Near the end of `s` the substring comes out shorter than `what` and compares unequal. `at` must
// not exceed the size of `s`, or substr throws.
bool startsWith(std::string_view s, std::size_t at, std::string_view what) {
  return s.substr(at, what.size()) == what;
}

// Splits a pattern into placeholders and literal text. Letters that do not
// complete a placeholder ("M" alone, "RRR" after "RR" is taken) are literal.
std::vector<Token> tokenize(std::string_view p) {
  std::vector<Token> out;
  auto literal = [&](char c) {
    // Neighbouring literal characters are gathered in one token; a new one starts only at the
    // beginning or after a placeholder.
    if (out.empty() || out.back().kind != Kind::Literal) out.push_back({Kind::Literal, ""});
    out.back().text += c;
  };
  std::size_t i = 0;
  while (i < p.size()) {
    const char c = p[i];
    if (c == 'N' || c == 'n') {
      // The run takes only the same letter in the same case, so "NNnn" becomes two number tokens
      // and formatError refuses it as a repeated number.
      std::size_t j = i;
      while (j < p.size() && p[j] == c) ++j;
      out.push_back(
          {c == 'N' ? Kind::NumberZeros : Kind::NumberPlain, std::string(p.substr(i, j - i))});
      i = j;
    } else if (startsWith(p, i, "MM")) {
      out.push_back({Kind::Month2, "MM"});
      i += 2;
    } else if (startsWith(p, i, "mm")) {
      out.push_back({Kind::MonthPlain, "mm"});
      i += 2;
    } else if (startsWith(p, i, "RRRR")) {
      // Tested before "RR", which would otherwise split a four-digit year into two short ones.
      // "RRRRR" gives the long year and a literal "R".
      out.push_back({Kind::Year4, "RRRR"});
      i += 4;
    } else if (startsWith(p, i, "RR")) {
      out.push_back({Kind::Year2, "RR"});
      i += 2;
    } else if (startsWith(p, i, "CCCCCCCCC")) {
      out.push_back({Kind::Third, "CCCCCCCCC"});
      i += 9;
    } else {
      literal(c);
      ++i;
    }
  }
  return out;
}

bool isNumber(Kind k) {
  return k == Kind::NumberZeros || k == Kind::NumberPlain;
}

// Pads but never cuts: 7 at width 3 gives "007", 12345 at width 3 stays "12345". The value must
// not be negative, since the zeros would go before the minus sign.
std::string zeroPadded(long long value, std::size_t width) {
  std::string digits = std::to_string(value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

// Range and wholeness are tested before the cast, because casting a NaN or an out-of-range double
// to an integer is undefined. The limit of 1e15 passed by zrob lies below 2^53, where a double
// still holds every whole number exactly.
long long wholeNumber(double v, double lowest, double highest, const char* what) {
  if (!std::isfinite(v) || v != std::floor(v) || v < lowest || v > highest) {
    rt::raise(std::string("Numer faktury: niepoprawny ") + what + " " + rt::Value(v).toDisplay());
  }
  return static_cast<long long>(v);
}

}  // namespace

std::string NumerFaktury::format() {
  return "nnnnn/RRRR/CCCCCCCCC";
}

std::optional<std::string> NumerFaktury::formatError(std::string_view pattern, int numberingType) {
  if (numberingType != kWholeYear && numberingType != kEachMonth) {
    rt::raise("Numer faktury: nieznany rodzaj numeracji " + std::to_string(numberingType));
  }
  const std::string_view p = trimBlanks(pattern);
  // The limit is in characters, not bytes: a Polish letter takes two bytes in UTF-8 but one in the
  // code page of the stored form.
  if (characterCount(p) > kMaxLength) {
    return "Format numeru faktury może mieć najwyżej 45 znaków.";
  }
  if (const std::string bad = firstUnstorableCharacter(p); !bad.empty()) {
    return "Format numeru faktury zawiera znak „" + bad +
           "”, którego nie można zapisać w danych firmy.";
  }
  int numbers = 0;
  bool month = false;
  // Holds the first run of a wrong length. It is reported only after the count checks, so "N/NNN"
  // is refused for having two numbers, not for the short "N".
  std::string badRun;
  for (const Token& t : tokenize(p)) {
    if (isNumber(t.kind)) {
      ++numbers;
      if ((t.text.size() < 2 || t.text.size() > 5) && badRun.empty()) badRun = t.text;
    }
    if (t.kind == Kind::Month2 || t.kind == Kind::MonthPlain) month = true;
  }
  if (numbers == 0) {
    return "Format numeru faktury musi zawierać numer faktury: od 2 do 5 znaków N (numer z "
           "zerami) albo n (numer bez zer), np. NNNNN.";
  }
  if (numbers > 1) {
    return "Format numeru faktury może zawierać numer faktury tylko raz (jeden ciąg znaków N "
           "albo n).";
  }
  if (!badRun.empty()) {
    return "Numer faktury w formacie musi mieć od 2 do 5 znaków N albo n (jest: „" + badRun + "”).";
  }
  // With "NNNNN/RRRR" the first invoices of January and of February would both be 00001 of the
  // same year.
  if (numberingType == kEachMonth && !month) {
    return "Przy numeracji odrębnej dla każdego z miesięcy format numeru faktury musi zawierać "
           "miesiąc (MM albo mm), inaczej numery faktur powtarzałyby się co miesiąc.";
  }
  return std::nullopt;
}

bool NumerFaktury::walidujFormat(std::string_view pattern, int numberingType) {
  if (auto error = formatError(pattern, numberingType)) {
    common::Niepowodzenie(*error);
    return false;
  }
  return true;
}

// The third part is trimmed as the pattern is, but blanks inside the pattern are copied as
// literals. For year 2025, month 3, number 7 and third part "A", the pattern "NNN/MM/RR/CCCCCCCCC"
// gives "007/03/25/A".
std::string NumerFaktury::zrob(int year, int month, double number, std::string_view thirdPart,
                               std::string_view pattern) {
  if (year < 0 || year > 9999) rt::raise("Numer faktury: niepoprawny rok " + std::to_string(year));
  if (month < 0 || month > 12) {
    rt::raise("Numer faktury: niepoprawny miesiąc " + std::to_string(month));
  }
  const long long seq = wholeNumber(number, 0, 1e15, "numer");
  std::string_view p = trimBlanks(pattern);
  // Kept in a named variable because `p` is only a view; a view of the temporary returned by
  // format() would dangle in the loop below.
  const std::string fallback = format();
  if (p.empty()) p = fallback;
  std::string out;
  for (const Token& t : tokenize(p)) {
    switch (t.kind) {
      case Kind::Literal:
        out += t.text;
        break;
      case Kind::NumberZeros:
        out += zeroPadded(seq, t.text.size());
        break;
      case Kind::NumberPlain:
        out += std::to_string(seq);
        break;
      case Kind::Month2:
        out += zeroPadded(month, 2);
        break;
      case Kind::MonthPlain:
        out += std::to_string(month);
        break;
      case Kind::Year4:
        out += zeroPadded(year, 4);
        break;
      case Kind::Year2:
        // The remainder needs padding too: 2005 % 100 is 5, printed as "05".
        out += zeroPadded(year % 100, 2);
        break;
      case Kind::Third:
        out += trimBlanks(thirdPart);
        break;
    }
  }
  return out;
}

}  // namespace foundation

extern "C" rt::ClassObject* NUMERFAKTURY() {
  using foundation::NumerFaktury;
  static rt::ClassSlot slot;
  return rt::defineClassOnce(slot, [] {
    // A value that is not text also reads as empty, so for `zrob` a missing or non-text pattern
    // selects the default one.
    auto text = [](const rt::Args& a, std::size_t i) {
      return i < a.size() && a[i].isText() ? a[i].asText() : std::string();
    };
    auto number = [](const rt::Args& a, std::size_t i) {
      return i < a.size() && !a[i].isNothing() ? a[i].asNumber() : 0.0;
    };
    return rt::ClassBuilder<NumerFaktury>("NumerFaktury", nullptr)
        .classMethod("format",
                     [](rt::ClassObject&, rt::Args&) { return rt::Value(NumerFaktury::format()); })
        .classMethod("walidujFormat",
                     [=](rt::ClassObject&, rt::Args& a) {
                       return rt::Value(
                           NumerFaktury::walidujFormat(text(a, 0), static_cast<int>(number(a, 1))));
                     })
        .classMethod("zrob",
                     [=](rt::ClassObject&, rt::Args& a) {
                       return rt::Value(NumerFaktury::zrob(static_cast<int>(number(a, 0)),
                                                           static_cast<int>(number(a, 1)),
                                                           number(a, 2), text(a, 3), text(a, 4)));
                     })
        .finish();
  });
}
