// The pure format layer: number text with decimal rounding, decoding of every
// field kind, and the header parser on damaged headers.
#include "host/tables/dbf_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>

#include "host/runtime/error.h"
#include "tests/fixtures/xorshift.h"

namespace tables::dbf {
namespace {

TEST(DbfNumberText, RoundsHalfAwayFromZeroAndRefusesOverflow) {
  struct Case {
    double value;
    int length, decimals;
    const char* stored;  // nullptr: does not fit
  } cases[] = {
      {100.00 * 1.23, 12, 2, "      123.00"},
      {92.585, 8, 2, "   92.59"},
      {-92.585, 8, 2, "  -92.59"},
      {1.005, 6, 2, "  1.01"},
      {2.5, 3, 0, "  3"},
      {-2.5, 3, 0, " -3"},
      {0.004, 5, 2, " 0.00"},
      {-0.004, 5, 2, " 0.00"},
      {99.995, 6, 2, "100.00"},
      {99.995, 5, 2, nullptr},
      {123456789012.0, 12, 0, "123456789012"},
      {1234567890123.0, 12, 0, nullptr},
      {2026, 4, 0, "2026"},
      {-1, 1, 0, nullptr},
      {0.1 + 0.2, 5, 1, "  0.3"},
      {1e21, 25, 0, "   1000000000000000000000"},
  };
  // The double nearest 1.005 lies slightly below it, yet 1.01 is expected, so rounding must follow
  // the decimal digits and not the binary value. Width is judged after rounding: 99.995 becomes
  // 100.00, which fits 6 characters but not 5. A sign takes a place too, so -1 does not fit a
  // length of 1, and -0.004 loses its sign when it rounds to zero.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    auto got = formatNumber(c.value, c.length, c.decimals);
    if (c.stored) {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(*got, c.stored);
    } else {
      EXPECT_FALSE(got.has_value()) << *got;
    }
  }
  // NaN has no digits to store, so it gives an empty result like a number that is too wide.
  EXPECT_FALSE(formatNumber(std::numeric_limits<double>::quiet_NaN(), 10, 2));
}

// Numbers written with up to 15 digits read back as what was written, so the
// text rounded by hand on its digits is what the field must hold; many such
// numbers near and far from halves, against the digit arithmetic below.
TEST(DbfNumberText, AgreesWithRoundingTheWrittenDigits) {
  // The seed is fixed, so a failing number turns up again on the next run.
  test_fixtures::XorShift rnd(0x9E3779B97F4A7C15ull);
  for (int i = 0; i < 200000; ++i) {
    const int fracDigits = static_cast<int>(rnd() % 6);
    const int decimals = static_cast<int>(rnd() % 4);
    const std::uint64_t whole = rnd() % 10000000;
    std::uint64_t frac = fracDigits ? rnd() % 100000 : 0;
    // Leading zeros are restored and the text is then cut to fracDigits. With 3 digits, 7 becomes
    // "007"; with 2 digits, 98765 becomes "98"; with none, the text ends up empty.
    std::string fracText = std::to_string(frac);
    fracText =
        std::string(
            static_cast<std::size_t>(std::max(0, fracDigits - static_cast<int>(fracText.size()))),
            '0') +
        fracText;
    fracText = fracText.substr(0, static_cast<std::size_t>(fracDigits));
    // Every fifth number ends in a 5 just past the field's decimals.
    if (rnd() % 5 == 0)
      fracText =
          fracText.substr(
              0, std::min<std::size_t>(fracText.size(), static_cast<std::size_t>(decimals))) +
          std::string(
              static_cast<std::size_t>(std::max(0, decimals - static_cast<int>(fracText.size()))),
              '0') +
          "5";
    const bool negative = rnd() % 2 == 0;
    const std::string written =
        (negative ? "-" : "") + std::to_string(whole) + (fracText.empty() ? "" : "." + fracText);
    double value = 0;
    std::from_chars(written.data(), written.data() + written.size(), value);

    // Holds the number as a whole count of its last kept decimal. For 12.345 and 2 decimals it
    // goes 12, 123, 1234; the dropped 5 then makes it 1235, which is printed as 12.35.
    std::uint64_t scaled = whole;
    for (int d = 0; d < decimals; ++d) {
      scaled =
          scaled * 10 + (static_cast<std::size_t>(d) < fracText.size()
                             ? static_cast<unsigned>(fracText[static_cast<std::size_t>(d)] - '0')
                             : 0);
    }
    // The first dropped digit decides alone, since later digits cannot bring a value below the
    // half. The sign is added afterwards, so halves move away from zero for negative numbers as
    // well.
    if (static_cast<std::size_t>(decimals) < fracText.size() &&
        fracText[static_cast<std::size_t>(decimals)] >= '5')
      ++scaled;
    std::string digits = std::to_string(scaled);
    // Keeps at least one digit before the point: 7 with 2 decimals becomes "007" and then "0.07".
    if (digits.size() < static_cast<std::size_t>(decimals) + 1)
      digits.insert(0, static_cast<std::size_t>(decimals) + 1 - digits.size(), '0');
    std::string expected = digits;
    if (decimals > 0) expected.insert(expected.size() - static_cast<std::size_t>(decimals), ".");
    // A negative number that rounds to zero is expected without its minus.
    if (negative && scaled != 0) expected.insert(0, "-");
    // The subtraction cannot go below zero: 9999999 rounded up has 8 digits, and with 3 decimals,
    // a point and a minus it makes 13 characters.
    expected.insert(0, 14 - expected.size(), ' ');

    auto got = formatNumber(value, 14, decimals);
    ASSERT_TRUE(got.has_value()) << written;
    ASSERT_EQ(*got, expected) << written << " to " << decimals << " decimals";
  }
}

// Stored number texts read as the correctly rounded double of what they say,
// the same value a general decimal reader gives, blanks and signs included.
TEST(DbfFieldDecode, NumberTextsReadExactly) {
  test_fixtures::XorShift rnd(0x2545F4914F6CDD1Dull);
  const char* const fixed[] = {
      "0.1", "-0.0", "9007199254740993", "123456789012345678", "0.30000000000000004", "1.",
      ".5",  "-.25", "00012.340"};
  Field f;
  f.info = {"CENA", 'N', 20, 4};
  auto check = [&](const std::string& text) {
    double want = 0;
    std::string_view t(text);
    // std::from_chars does not accept a leading plus, so the reference reader has to be given the
    // text without it.
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    std::from_chars(t.data(), t.data() + t.size(), want, std::chars_format::fixed);
    // Turns a negative zero into a positive one, because "-0.0" is expected to decode as plain
    // zero and the comparison below looks at the bits.
    if (want == 0) want = 0.0;
    // Right-aligned to the field's 20 characters, the way numbers are stored. The texts used here
    // are all shorter than that.
    std::string raw = std::string(20 - std::min<std::size_t>(20, text.size()), ' ') + text;
    const double got = decodeField(f, raw, rt::CodePage::Cp852).asNumber();
    // Compares bytes because == would let -0.0 pass for 0.0.
    ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << text;
  };
  // Among these, 9007199254740993 is 2^53 + 1, which no double can hold, so the correct reading is
  // the even neighbour 9007199254740992.
  for (const char* t : fixed) check(t);
  for (int i = 0; i < 100000; ++i) {
    std::string text = std::to_string(rnd() % 100000000000ull);
    // The number of digits left after the point. For 12345, 2 gives 123.45, 0 gives "12345." with
    // nothing after the point, and the full length 5 leaves the text without one.
    const std::size_t dot = rnd() % (text.size() + 1);
    if (dot < text.size()) text.insert(text.size() - dot, ".");
    if (rnd() % 3 == 0) text.insert(0, "-");
    check(text);
  }
}

Field field(const char* name, char type, int length, int decimals = 0) {
  Field f;
  f.info = {name, type, length, decimals};
  return f;
}

TEST(DbfFieldDecode, EveryKindReadsAsItsValue) {
  struct Case {
    Field f;
    std::string raw;
    rt::Value want;
  } cases[] = {
      {field("C", 'C', 5), "ab   ", "ab   "},
      {field("C", 'C', 3), "\xA5\xE4\x9D", "ąńŁ"},  // cp852
      {field("N", 'N', 8, 2), "  123.45", 123.45},
      {field("N", 'N', 8, 2), "        ", 0.0},
      {field("N", 'N', 5, 0), "  -17", -17.0},
      {field("F", 'F', 6, 1), " +2.5 ", 2.5},
      {field("L", 'L', 1), "T", true},
      {field("L", 'L', 1), "y", true},
      {field("L", 'L', 1), "F", false},
      {field("L", 'L', 1), "n", false},
      {field("L", 'L', 1), "?", rt::Value()},
      {field("L", 'L', 1), " ", rt::Value()},
      {field("D", 'D', 8), "20260131", "20260131"},
      {field("D", 'D', 8), "        ", ""},
      {field("M", 'M', 10), "        17", 17.0},
      {field("M", 'M', 4), std::string("\x05\x01\0\0", 4), 261.0},
      {field("I", 'I', 4), std::string("\xFE\xFF\xFF\xFF", 4), -2.0},
      {field("Y", 'Y', 8), std::string("\x10\x27\0\0\0\0\0\0", 8), 1.0},
      {field("T", 'T', 8), std::string("\x72\x8D\x25\x00\x00\x74\xB7\x01", 8), "20260101080000"},
  };
  // A blank number reads as 0, but a logical field holding a blank or "?" reads as an empty value,
  // neither true nor false. The length selects the memo form: 10 characters are text, 4 bytes a
  // binary number with the low byte first, so 05 01 gives 5 + 256 = 261. Currency is counted in
  // ten-thousandths, so 10000 reads as 1.0.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(1, c.f.info.type) + " " + c.raw);
    EXPECT_EQ(decodeField(c.f, c.raw, rt::CodePage::Cp852), c.want);
  }
  // The bytes are copied in the order of the machine running the test. The value is exact in
  // binary, so comparing for equality is sound.
  double d = -1234.5;
  std::string b(8, '\0');
  std::memcpy(b.data(), &d, 8);
  EXPECT_EQ(decodeField(field("B", 'B', 8), b, rt::CodePage::Cp852), rt::Value(-1234.5));
  // Code page 1250 tables read with their own letters.
  EXPECT_EQ(decodeField(field("C", 'C', 2), "\xB9\xA3", rt::CodePage::Cp1250), rt::Value("ąŁ"));
}

TEST(DbfFieldDecode, ANumericFieldWithoutANumberIsAnErrorNamingTheField) {
  try {
    // xBase programs fill a numeric field with asterisks when a number does not fit. Reading that
    // as 0 would hide the lost value, so it has to raise an error.
    decodeField(field("CENA", 'N', 6, 2), "******", rt::CodePage::Cp852);
    FAIL() << "no error";
  } catch (const rt::RuntimeError& e) {
    EXPECT_NE(std::string(e.what()).find("CENA"), std::string::npos) << e.what();
  }
}

TEST(DbfFieldEncode, ValuesThatDoNotFitNameTheFieldAndTable) {
  struct Case {
    Field f;
    rt::Value v;
    const char* message;
  } cases[] = {
      {field("CENA", 'N', 6, 2), 1000.0,
       "Liczba 1000 nie mieści się w polu CENA (N 6,2) tabeli TOWAR"},
      {field("NAZWA", 'C', 3), "ąbcd",
       "Tekst \"ąbcd\" nie mieści się w polu NAZWA (C 3) tabeli TOWAR"},
      {field("SP_BRUTTO", 'L', 1), 1.0,
       "Wartość typu liczba nie pasuje do pola SP_BRUTTO (L 1) tabeli TOWAR"},
      {field("DATA", 'D', 8), "2026-01-01", nullptr},
      {field("NAZWA", 'C', 20), "Cena 5 €?",
       "Tekst \"Cena 5 €?\" zawiera znaki, których nie można zapisać w polu NAZWA tabeli TOWAR "
       "(strona kodowa 852)"},
      {field("OPIS", 'M', 10), "tekst", nullptr},
  };
  // Where message is null only the field's name is looked for; elsewhere the whole text must
  // match. 1000 fails because "1000.00" needs 7 characters and CENA has 6. The euro sign has no
  // place in code page 852 and must be refused, not swapped for a question mark.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.f.info.name);
    try {
      encodeField(c.f, c.v, rt::CodePage::Cp852, "TOWAR");
      FAIL() << "no error";
    } catch (const rt::RuntimeError& e) {
      if (c.message) {
        EXPECT_EQ(std::string(e.what()), c.message);
      } else {
        EXPECT_NE(std::string(e.what()).find(c.f.info.name), std::string::npos) << e.what();
      }
    }
  }
  // Trailing blanks beyond the field lose nothing and are accepted.
  EXPECT_EQ(encodeField(field("C", 'C', 3), "abc   ", rt::CodePage::Cp852, "T"), "abc");
  // The width counts bytes of the code page, not of UTF-8: the two letters take four bytes in the
  // source but two in the field, and blanks fill the rest.
  EXPECT_EQ(encodeField(field("C", 'C', 4), "Łą", rt::CodePage::Cp852, "T"), "\x9D\xA5  ");
  // A question mark that is really in the text is stored, so it must not be taken for a sign of a
  // failed conversion.
  EXPECT_EQ(encodeField(field("C", 'C', 4), "Co?", rt::CodePage::Cp852, "T"), "Co? ");
  // An empty logical value is stored as a blank, which decodes to an empty value again.
  EXPECT_EQ(encodeField(field("L", 'L', 1), rt::Value(), rt::CodePage::Cp852, "T"), " ");
  EXPECT_EQ(encodeField(field("I", 'I', 4), -2.0, rt::CodePage::Cp852, "T"),
            std::string("\xFE\xFF\xFF\xFF", 4));
}

// Gives the header tests a valid header for two fields and 3 records, without the records
// themselves.
std::string goodHeader() {
  Layout l;
  l.version = kDbase3;
  l.languageDriver = kDriverCp852;
  for (auto [n, t, len] : {std::tuple{"NAZWA", 'C', 10}, {"CENA", 'N', 8}}) {
    Field f;
    f.info = {n, t, len, t == 'N' ? 2 : 0};
    l.fields.push_back(f);
  }
  std::tm tm{};
  // std::tm counts years from 1900 and months from 0, so this is 31 January 2026.
  tm.tm_year = 126;
  tm.tm_mon = 0;
  tm.tm_mday = 31;
  return buildHeader(l, 3, tm);
}

TEST(DbfHeader, BuildsAndParsesBack) {
  std::string h = goodHeader();
  std::string why;
  auto l = parseHeader(h, &why);
  ASSERT_TRUE(l) << why;
  // 32 bytes of fixed header, 32 for each of the two fields and 1 closing byte, 97 in all.
  EXPECT_EQ(l->headerLength, 32 + 2 * 32 + 1);
  // The extra byte is the deletion mark that stands before the fields of a record.
  EXPECT_EQ(l->recordLength, 1 + 10 + 8);
  EXPECT_EQ(l->headerCount, 3u);
  EXPECT_EQ(l->updateYear, 2026);
  EXPECT_EQ(l->updateMonth, 1);
  EXPECT_EQ(l->updateDay, 31);
  ASSERT_EQ(l->fields.size(), 2u);
  EXPECT_EQ(l->fields[1].info.name, "CENA");
  // Offsets leave out the deletion mark: CENA comes after the 10 bytes of NAZWA, so it is at 10
  // and not 11.
  EXPECT_EQ(l->fields[1].offset, 10u);
  EXPECT_EQ(l->fields[1].info.decimals, 2);
  EXPECT_EQ(l->codePage(), rt::CodePage::Cp852);
}

TEST(DbfHeader, DamagedHeadersAreRefusedWithAReason) {
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
    const char* reason;
  } cases[] = {
      {"short", [](std::string& h) { h.resize(20); }, "krótszy niż nagłówek"},
      {"version", [](std::string& h) { h[0] = 0x07; }, "nieznany rodzaj tabeli (bajt 0x07)"},
      {"header past file", [](std::string& h) { h[8] = static_cast<char>(0xFF); },
       "dłuższy niż plik"},
      {"tiny header",
       [](std::string& h) {
         // Bytes 8 and 9 hold the header length, low byte first. A length of 10 is less than the
         // 32 bytes of the fixed part.
         h[8] = 10;
         h[9] = 0;
       },
       "za mała"},
      {"record length", [](std::string& h) { h[10] = 5; }, "dłuższe (19) niż rekord (5)"},
      {"descriptor past header",
       [](std::string& h) {
         // The second descriptor takes bytes 64 to 95, so a header said to end at 80 cuts it in
         // two.
         h[8] = 80;
         h[64] = 'X';
       },
       "wychodzi poza nagłówek"},
      {"no fields", [](std::string& h) { h[32] = 0x0D; }, "nie ma pól"},
      {"zero length", [](std::string& h) { h[32 + 16] = 0; }, "długość 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh header for each case, so that one kind of damage cannot hide behind another.
    std::string h = goodHeader();
    c.damage(h);
    std::string why;
    EXPECT_FALSE(parseHeader(h, &why));
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
}

TEST(DbfLocks, OffsetsOfBothEngines) {
  auto ntx = lockScheme(Engine::Dbfntx);
  // Records count up from the header byte at 1000000000. The whole-file range starts one byte
  // later, so it covers the record locks but not the header lock.
  EXPECT_EQ(ntx.recordOffset(7), 1000000007u);
  EXPECT_EQ(ntx.header, 1000000000u);
  EXPECT_EQ(ntx.fileStart, 1000000001u);
  EXPECT_EQ(ntx.fileLength, 1000000000u);
  auto cdx = lockScheme(Engine::Foxcdx);
  // Here records count down from the header byte. The file range starts at 0x77FFFFFF and its last
  // byte is 0x7FFFFFFD, the place of record 1, so the header byte just above stays outside.
  EXPECT_EQ(cdx.recordOffset(7), 0x7FFFFFFEu - 7);
  EXPECT_EQ(cdx.header, 0x7FFFFFFEu);
  EXPECT_EQ(cdx.fileStart, 0x77FFFFFFu);
  EXPECT_EQ(cdx.fileLength, 0x07FFFFFFu);
}

TEST(DbfIndexExpressions, NamesOutsideStrings) {
  // Function names and the alias before the arrow are returned along with the fields, in upper
  // case and in order of appearance. A caller has to pick out the fields itself.
  EXPECT_EQ(expressionNames("UPPER(nazwa)+STR(TOWAR->Cena,12,2)"),
            (std::vector<std::string>{"UPPER", "NAZWA", "STR", "TOWAR", "CENA"}));
  // CENA stands in quotes and must not be reported, while .AND. comes back as a name without its
  // dots.
  EXPECT_EQ(expressionNames("ROK = 2026 .AND. SYMBOL <> 'CENA'"),
            (std::vector<std::string>{"ROK", "AND", "SYMBOL"}));
}

}  // namespace
}  // namespace tables::dbf
