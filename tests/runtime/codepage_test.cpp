/*
 * Checks the conversions between UTF-8 and the code pages 852 and 1250, including input that has
 * no equivalent.
 */
#include "host/runtime/codepage.h"

#include <gtest/gtest.h>

namespace {

TEST(CodePage, PolishLettersOf852) {
  // ą ć ę ł ń ó ś ź ż and their capitals in code page 852.
  const std::string bytes =
      "\xA5\x86\xA9\x88\xE4\xA2\x98\xAB\xBE\xA4\x8F\xA8\x9D\xE3\xE0\x97\x8D\xBD";
  EXPECT_EQ(rt::cp852ToUtf8(bytes), "ąćęłńóśźżĄĆĘŁŃÓŚŹŻ");
  EXPECT_EQ(rt::utf8ToCp852("ąćęłńóśźżĄĆĘŁŃÓŚŹŻ"), bytes);
}

TEST(CodePage, EveryByteRoundTrips) {
  for (auto cp : {rt::CodePage::Cp852, rt::CodePage::Cp1250}) {
    // All 256 byte values must come back, so no two bytes of a page may share a character.
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    EXPECT_EQ(rt::fromUtf8(cp, rt::toUtf8(cp, all)), all);
  }
}

TEST(CodePage, MissingCharactersAndBrokenUtf8BecomeQuestionMarks) {
  EXPECT_EQ(rt::utf8ToCp852("a€b"), "a?b");
  // The byte C3 opens a two-byte sequence that never completes.
  EXPECT_EQ(rt::utf8ToCp852("a\xC3"), "a?");
  EXPECT_EQ(rt::fromUtf8(rt::CodePage::Cp1250, "Łódź"), "\xA3\xF3\x64\x9F");
}

}  // namespace
