// Invoice numbers built from a company's number pattern.
//
// A pattern is text with placeholders; everything that is not a placeholder
// is copied into the number as it stands:
//   NN .. NNNNN   the sequence number padded with leading zeros to the run's length
//   nn .. nnnnn   the sequence number without leading zeros
//   MM            the month in two digits (month 0 gives "00")
//   mm            the month without a leading zero (month 0 gives "0")
//   RRRR          the four-digit year
//   RR            the last two digits of the year
//   CCCCCCCCC     the third part of the number (the invoice series' own text)
// A sequence number longer than its run is written whole, never cut. A run of
// N or n is one placeholder whatever its length; only validation limits it to
// 2-5. Blanks before and after the pattern (its 45-character stored form in
// FIRMA) never reach the number.
//
// The class NumerFaktury answers three class messages: `format`,
// `walidujFormat` and `zrob`; C++ callers use the static functions directly.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/runtime/object.h"

extern "C" rt::ClassObject* NUMERFAKTURY();

namespace foundation {

class NumerFaktury : public rt::Object {
 public:
  RT_CLASS(NUMERFAKTURY)

  // Numbering types as FIRMA stores them in TYP_NUMER.
  static constexpr int kWholeYear = 0;
  static constexpr int kEachMonth = 1;
  // Longest pattern the stored form can hold.
  static constexpr std::size_t kMaxLength = 45;

  // The pattern used while a company has none stored: "nnnnn/RRRR/CCCCCCCCC",
  // one sequence for the whole year, the number without leading zeros.
  static std::string format();

  // Why `pattern` (blanks around it are ignored) cannot number invoices of the
  // given numbering type, as a Polish sentence for the user; nothing when it
  // can. Refused: more than 45 characters, a character the company record
  // cannot store (code page 852), no run of N or n, more than one, a run
  // shorter than 2 or longer than 5, and numbering that starts again every
  // month with a pattern that shows no month. A numbering type other than 0
  // or 1 is a run-time error.
  static std::optional<std::string> formatError(std::string_view pattern, int numberingType);

  // True when the pattern is acceptable; otherwise tells the user why with
  // Niepowodzenie and returns false.
  static bool walidujFormat(std::string_view pattern, int numberingType);

  // The invoice number for the given year, month (0-12; 0 when the number has
  // no month), sequence number (whole, not negative) and third part, built from
  // `pattern` (stored or entered form; empty means the default pattern). A
  // month, year or number out of range is a run-time error.
  static std::string zrob(int year, int month, double number, std::string_view thirdPart,
                          std::string_view pattern);
};

}  // namespace foundation
