// Fuzz target for the number helpers of the common functions: Val reads any
// text without crashing, StrTrim and Val round-trip every finite double
// exactly, and Zaokraglij gives a number that rounds to itself again.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "host/common/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const double read = common::Val(text);
  if (std::isnan(read)) std::abort();

  if (size >= sizeof(double) + 1) {
    double number = 0;
    std::memcpy(&number, data, sizeof number);
    const int decimals = static_cast<int>(static_cast<std::int8_t>(data[sizeof number]));
    if (std::isfinite(number)) {
      if (common::Val(common::StrTrim(number)) != number) std::abort();
      const double rounded = common::Zaokraglij(number, decimals);
      if (std::isnan(rounded)) std::abort();
      if (std::isfinite(rounded) && common::Zaokraglij(rounded, decimals) != rounded) std::abort();
      if (rounded != 0 && std::signbit(rounded) != std::signbit(number)) std::abort();
    }
  }
  common::Fill(text, static_cast<int>(size % 64));
  common::Path(text);
  common::DirectoryName(text);
  return 0;
}
