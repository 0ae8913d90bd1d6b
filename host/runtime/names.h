// Names of classes, members, messages, public variables, INI sections and keys
// are matched without regard to letter case, Polish letters included
// ("HASŁO" is "Hasło"). Everything here works on UTF-8 text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

namespace rt {

// Upper-case fold of a UTF-8 text: ASCII, Latin-1 and Latin Extended-A letters
// are folded; everything else (and malformed bytes) is copied unchanged.
std::string foldCase(std::string_view utf8);

// Folds one Unicode code point the same way.
char32_t foldCodePoint(char32_t c);

// Appends the UTF-8 form of a code point (below 0x110000).
void appendUtf8(char32_t codePoint, std::string& out);

bool sameName(std::string_view a, std::string_view b);

struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const;
};

struct NameEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return sameName(a, b); }
};

template <class V>
using NameMap = std::unordered_map<std::string, V, NameHash, NameEqual>;

}  // namespace rt
