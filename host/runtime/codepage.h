// Conversion between the program's UTF-8 texts and the stored character sets:
// code page 852 (settings files, side files, DBF character fields) and code
// page 1250 (DBF tables whose language driver says so). Every byte of a code
// page has a character, so bytes -> UTF-8 -> bytes is lossless; a character
// that the code page lacks becomes '?' on the way back.
#pragma once

#include <string>
#include <string_view>

namespace rt {

// Utf8: tables whose side file (.CPG) names UTF-8; texts pass as they are
// (a byte that is not part of valid UTF-8 reads as U+FFFD).
enum class CodePage { Cp852, Cp1250, Utf8 };

// "852", "1250" or "UTF-8", for messages.
const char* codePageName(CodePage cp);

std::string toUtf8(CodePage cp, std::string_view bytes);
std::string fromUtf8(CodePage cp, std::string_view utf8);

inline std::string cp852ToUtf8(std::string_view bytes) {
  return toUtf8(CodePage::Cp852, bytes);
}
inline std::string utf8ToCp852(std::string_view utf8) {
  return fromUtf8(CodePage::Cp852, utf8);
}

// The Unicode character of one byte of the code page.
char32_t codePointOf(CodePage cp, unsigned char byte);

}  // namespace rt
