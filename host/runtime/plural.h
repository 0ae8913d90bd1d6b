// Counts in Polish messages: the noun in the form the number asks for and
// the number's thousands grouped as the Polish locale groups them
// ("1 rekord", "2 rekordy", "5 rekordów", "12 345 rekordów"). Any component
// may use these for texts a user reads.
#pragma once

#include <cstdint>
#include <string>

namespace rt {

// The three forms of a Polish noun after a whole number: one (1), few (2-4,
// 22-24, ... but not 12-14) and many (0, 5-21, 25-31, ...).
struct PluralForms {
  const char* one;
  const char* few;
  const char* many;
};

inline constexpr PluralForms kRekordy{"rekord", "rekordy", "rekordów"};

// The form of `forms` that `n` takes (the sign does not matter).
const char* pluralForm(std::int64_t n, const PluralForms& forms);

// `n` with its digits grouped by threes with a non-breaking space (U+00A0),
// the locale's separator, from five digits on ("1000", "10 000",
// "1 000 000", "-12 345").
std::string groupedNumber(std::int64_t n);

// "N noun": groupedNumber(n), a space and pluralForm(n, forms).
std::string counted(std::int64_t n, const PluralForms& forms);

}  // namespace rt
