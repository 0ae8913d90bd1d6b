// Invoice number patterns as a user types them: validation and building never
// fail on any pattern, and a pattern that validation accepts numbers
// invoices without repeats.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/foundation/numer_faktury.h"

using foundation::NumerFaktury;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int type = data[0] & 1;
  const std::string pattern(reinterpret_cast<const char*>(data + 1), size - 1);
  const bool accepted = !NumerFaktury::formatError(pattern, type).has_value();
  const std::string a = NumerFaktury::zrob(2026, 1, 1, "S", pattern);
  const std::string b = NumerFaktury::zrob(2026, 1, 2, "S", pattern);
  const std::string c = NumerFaktury::zrob(2026, 2, 1, "S", pattern);
  if (accepted) {
    if (a == b) std::abort();               // two numbers of one month alike
    if (type == 1 && a == c) std::abort();  // monthly numbering repeating itself
  }
  return 0;
}
