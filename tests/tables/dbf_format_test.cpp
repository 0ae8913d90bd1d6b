// The pure format layer: number text with decimal rounding, decoding of every
// field kind, and the header parser on damaged headers.
#include "host/tables/dbf_format.h"

#include <gtest/gtest.h>

#include <cstring>

#include "host/runtime/error.h"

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
  EXPECT_FALSE(formatNumber(std::numeric_limits<double>::quiet_NaN(), 10, 2));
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
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(1, c.f.info.type) + " " + c.raw);
    EXPECT_EQ(decodeField(c.f, c.raw, rt::CodePage::Cp852), c.want);
  }
  double d = -1234.5;
  std::string b(8, '\0');
  std::memcpy(b.data(), &d, 8);
  EXPECT_EQ(decodeField(field("B", 'B', 8), b, rt::CodePage::Cp852), rt::Value(-1234.5));
  // Code page 1250 tables read with their own letters.
  EXPECT_EQ(decodeField(field("C", 'C', 2), "\xB9\xA3", rt::CodePage::Cp1250), rt::Value("ąŁ"));
}

TEST(DbfFieldDecode, ANumericFieldWithoutANumberIsAnErrorNamingTheField) {
  try {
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
  EXPECT_EQ(encodeField(field("C", 'C', 4), "Łą", rt::CodePage::Cp852, "T"), "\x9D\xA5  ");
  EXPECT_EQ(encodeField(field("C", 'C', 4), "Co?", rt::CodePage::Cp852, "T"), "Co? ");
  EXPECT_EQ(encodeField(field("L", 'L', 1), rt::Value(), rt::CodePage::Cp852, "T"), " ");
  EXPECT_EQ(encodeField(field("I", 'I', 4), -2.0, rt::CodePage::Cp852, "T"),
            std::string("\xFE\xFF\xFF\xFF", 4));
}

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
  EXPECT_EQ(l->headerLength, 32 + 2 * 32 + 1);
  EXPECT_EQ(l->recordLength, 1 + 10 + 8);
  EXPECT_EQ(l->headerCount, 3u);
  EXPECT_EQ(l->updateYear, 2026);
  EXPECT_EQ(l->updateMonth, 1);
  EXPECT_EQ(l->updateDay, 31);
  ASSERT_EQ(l->fields.size(), 2u);
  EXPECT_EQ(l->fields[1].info.name, "CENA");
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
         h[8] = 10;
         h[9] = 0;
       },
       "za mała"},
      {"record length", [](std::string& h) { h[10] = 5; }, "dłuższe (19) niż rekord (5)"},
      {"descriptor past header",
       [](std::string& h) {
         h[8] = 80;
         h[64] = 'X';
       },
       "wychodzi poza nagłówek"},
      {"no fields", [](std::string& h) { h[32] = 0x0D; }, "nie ma pól"},
      {"zero length", [](std::string& h) { h[32 + 16] = 0; }, "długość 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string h = goodHeader();
    c.damage(h);
    std::string why;
    EXPECT_FALSE(parseHeader(h, &why));
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
}

TEST(DbfLocks, OffsetsOfBothEngines) {
  auto ntx = lockScheme(Engine::Dbfntx);
  EXPECT_EQ(ntx.recordOffset(7), 1000000007u);
  EXPECT_EQ(ntx.header, 1000000000u);
  EXPECT_EQ(ntx.fileStart, 1000000001u);
  EXPECT_EQ(ntx.fileLength, 1000000000u);
  auto cdx = lockScheme(Engine::Foxcdx);
  EXPECT_EQ(cdx.recordOffset(7), 0x7FFFFFFEu - 7);
  EXPECT_EQ(cdx.header, 0x7FFFFFFEu);
  EXPECT_EQ(cdx.fileStart, 0x77FFFFFFu);
  EXPECT_EQ(cdx.fileLength, 0x07FFFFFFu);
}

TEST(DbfIndexExpressions, NamesOutsideStrings) {
  EXPECT_EQ(expressionNames("UPPER(nazwa)+STR(TOWAR->Cena,12,2)"),
            (std::vector<std::string>{"UPPER", "NAZWA", "STR", "TOWAR", "CENA"}));
  EXPECT_EQ(expressionNames("ROK = 2026 .AND. SYMBOL <> 'CENA'"),
            (std::vector<std::string>{"ROK", "AND", "SYMBOL"}));
}

}  // namespace
}  // namespace tables::dbf
