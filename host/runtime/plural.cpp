/*
 * Writes a count with its noun, picking the noun form from the last digits and grouping long
 * numbers by thousands.
 */
#include "host/runtime/plural.h"

namespace rt {

const char* pluralForm(std::int64_t n, const PluralForms& forms) {
  // Negating as unsigned keeps the lowest int64 value defined.
  const std::uint64_t a = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  if (a == 1) return forms.one;
  const std::uint64_t tens = a % 100, units = a % 10;
  // 22 takes few, while 12, 112 and 0 take many.
  if (units >= 2 && units <= 4 && !(tens >= 12 && tens <= 14)) return forms.few;
  return forms.many;
}

std::string groupedNumber(std::int64_t n) {
  const std::uint64_t a = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  const std::string digits = std::to_string(a);
  std::string out = n < 0 ? "-" : "";
  // Four-digit numbers stay whole, as the locale writes them.
  if (digits.size() < 5) return out + digits;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // 12345 breaks at i = 2, where three digits remain; the space is a no-break one.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += "\u00a0";
    out += digits[i];
  }
  return out;
}

std::string counted(std::int64_t n, const PluralForms& forms) {
  return groupedNumber(n) + " " + pluralForm(n, forms);
}

}  // namespace rt
