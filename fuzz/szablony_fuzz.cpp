// The stored form of the settlement texts: any text comes back from its
// stored form unchanged, the stored form is one quoted line, and reading any
// value (a line written by hand) never fails.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/foundation/szablony.h"

using foundation::Szablony;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string stored = Szablony::postacZapisana(text);
  if (stored.find_first_of("\r\n") != std::string::npos) std::abort();
  if (stored.size() < 2 || stored.front() != '"' || stored.back() != '"') std::abort();
  if (Szablony::tekstZapisu(stored) != text) std::abort();
  // Any value as found in a file: read without failing, and never longer
  // than the value itself.
  if (Szablony::tekstZapisu(text).size() > text.size()) std::abort();
  return 0;
}
