// What "blank" means everywhere in the host platform and the library: a space,
// a tab, a carriage return or a line feed. A text is blank when it is empty or
// holds only those. Every layer that trims or tests for blank text uses these,
// so a value that one component calls blank is blank for all the others.
#pragma once

#include <string_view>

namespace rt {

constexpr bool isBlankChar(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

constexpr bool isBlank(std::string_view text) {
  for (char c : text) {
    if (!isBlankChar(c)) return false;
  }
  return true;
}

// The text without leading and trailing blank characters (a view into it).
constexpr std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && isBlankChar(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlankChar(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace rt
