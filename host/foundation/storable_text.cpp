#include "host/foundation/storable_text.h"

#include "host/runtime/codepage.h"

namespace foundation {

std::string firstUnstorableCharacter(std::string_view utf8) {
  std::size_t i = 0;
  while (i < utf8.size()) {
    std::size_t next = i + 1;
    while (next < utf8.size() && (static_cast<unsigned char>(utf8[next]) & 0xC0) == 0x80) ++next;
    const std::string_view ch = utf8.substr(i, next - i);
    // The conversion gives '?' for a character the code page lacks.
    if (ch != "?" && rt::utf8ToCp852(ch) == "?") return std::string(ch);
    i = next;
  }
  return {};
}

}  // namespace foundation
