/*
 * Checks how an invoice number is built from a pattern and how a pattern is judged before it is
 * stored. Building replaces runs of placeholder letters with the year, month, number and a third
 * part; validation returns either nothing or the Polish sentence that explains the fault. The last
 * tests reach the same functions by name, as scripts do, and there a rejected pattern also shows
 * its sentence in a dialog. Building and validation are separate steps: some patterns built here
 * have no place for a valid number format.
 */
#include "host/foundation/numer_faktury.h"

#include <gtest/gtest.h>

#include <string>

#include "host/common/dialogs.h"
#include "tests/fixtures/host_fixture.h"

namespace {

using foundation::NumerFaktury;

// Upper-case N pads the number with zeros to the length of its run and lower-case n does not: 7
// gives 00007 for NNNNN and 7 for nnnnn. MM and mm differ in the same way, so September is 09 or
// 9.
TEST(NumerFaktury, BuildsNumbersFromPatterns) {
  struct Case {
    std::string pattern;
    int year;
    int month;
    double number;
    const char* third;
    const char* expected;
  };
  // Placeholders are taken from the left and leftovers stay as text. In "RRR-RRRR" the first two
  // letters become 26 and the third stays, giving 26R-2026; of ten letters C nine are replaced by
  // "B" and the tenth remains, giving BC. Blanks around the pattern and around the third part are
  // dropped.
  const Case cases[] = {
      {"NNNNN/RRRR/CCCCCCCCC", 2026, 3, 7, "S", "00007/2026/S"},
      {"nnnnn/RRRR/CCCCCCCCC", 2026, 3, 7, "S", "7/2026/S"},
      {" NNNNN/MM/RRRR/CCCCCCCCC" + std::string(21, ' '), 2026, 3, 42, "S", "00042/03/2026/S"},
      {"    NNNNN/RRRR/CCCCCCCCC      ", 2026, 1, 1, "S", "00001/2026/S"},
      {"RR/MM/nnnnn", 2026, 11, 5, "S", "26/11/5"},
      {"RR/mm/nnnnn", 2005, 9, 5, "S", "05/9/5"},
      {"RR/nnnnn", 2026, 1, 123, "", "26/123"},
      // A number longer than its run is written whole.
      {"NNN/RRRR", 2026, 1, 123456, "", "123456/2026"},
      {"nn", 2026, 1, 123456, "", "123456"},
      // Month 0 (numbers that show no month are built with it).
      {"NN/MM", 2026, 0, 3, "", "03/00"},
      {"NN/mm", 2026, 0, 3, "", "03/0"},
      // Literal text, letters that complete no placeholder, blanks inside.
      {"FV NNNNN/M/RRR-RRRR", 2026, 2, 1, "", "FV 00001/M/26R-2026"},
      {"Faktura żółta nn", 2026, 2, 10, "", "Faktura żółta 10"},
      {"CCCCCCCCC/nnnnn", 2026, 2, 10, "  A1  ", "A1/10"},
      {"CCCCCCCCCC/nn", 2026, 2, 10, "B", "BC/10"},
      // The number zero and an empty stored pattern (the default pattern).
      {"NNNNN", 2026, 2, 0, "", "00000"},
      {"", 2026, 2, 8, "S", "8/2026/S"},
      {std::string(45, ' '), 2026, 2, 8, "S", "8/2026/S"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("pattern '" + c.pattern + "'");
    EXPECT_EQ(NumerFaktury::zrob(c.year, c.month, c.number, c.third, c.pattern), c.expected);
  }
}

// Month 0 is allowed, as the table above shows, so the bounds are tested just outside 0 to 12. A
// negative or fractional number, a five-digit year and an unknown numbering type must throw too,
// not give a wrong number.
TEST(NumerFaktury, OutOfRangeArgumentsAreRunTimeErrors) {
  EXPECT_THROW(NumerFaktury::zrob(2026, 13, 1, "", "nn/MM"), rt::RuntimeError);
  EXPECT_THROW(NumerFaktury::zrob(2026, -1, 1, "", "nn/MM"), rt::RuntimeError);
  EXPECT_THROW(NumerFaktury::zrob(2026, 1, -1, "", "nn"), rt::RuntimeError);
  EXPECT_THROW(NumerFaktury::zrob(2026, 1, 1.5, "", "nn"), rt::RuntimeError);
  EXPECT_THROW(NumerFaktury::zrob(10000, 1, 1, "", "nn"), rt::RuntimeError);
  EXPECT_THROW(NumerFaktury::formatError("nn", 2), rt::RuntimeError);
}

TEST(NumerFaktury, DefaultPatternIsAValidPreset) {
  // This is the pattern that an empty or blank stored one falls back to, which is why it must
  // itself pass validation.
  EXPECT_EQ(NumerFaktury::format(), "nnnnn/RRRR/CCCCCCCCC");
  EXPECT_EQ(NumerFaktury::formatError(NumerFaktury::format(), NumerFaktury::kWholeYear),
            std::nullopt);
}

// The type is 0 for numbering over the whole year and 1 for numbering by month; only the latter
// demands a month in the pattern. The number run may occur once and be 2 to 5 letters long.
TEST(NumerFaktury, ValidationNamesWhatIsWrong) {
  const std::string noNumber =
      "Format numeru faktury musi zawierać numer faktury: od 2 do 5 znaków N (numer z zerami) "
      "albo n (numer bez zer), np. NNNNN.";
  const std::string twoNumbers =
      "Format numeru faktury może zawierać numer faktury tylko raz (jeden ciąg znaków N albo n).";
  const std::string tooLong = "Format numeru faktury może mieć najwyżej 45 znaków.";
  const std::string noMonth =
      "Przy numeracji odrębnej dla każdego z miesięcy format numeru faktury musi zawierać "
      "miesiąc (MM albo mm), inaczej numery faktur powtarzałyby się co miesiąc.";

  struct Case {
    std::string pattern;
    int type;
    std::optional<std::string> error;
  };
  // "NNnn" is two runs because the letter case changes, and the N of "NOTA" counts as a run of its
  // own beside "nn". The length limit is met exactly by 40 dashes and 5 letters, and passed by 41
  // and 5. Nine Polish letters, 31 dashes and 5 letters are again 45 characters, though 54 bytes
  // in UTF-8.
  const Case cases[] = {
      {"NNNNN/RRRR/CCCCCCCCC", 0, std::nullopt},
      {"nnnnn/MM/RRRR/CCCCCCCCC", 1, std::nullopt},
      {"RR/mm/nn", 1, std::nullopt},
      {"   RR/nnnnn   ", 0, std::nullopt},
      {" NNNNN/MM/RRRR/CCCCCCCCC" + std::string(21, ' '), 1, std::nullopt},
      {"RRRR/MM", 0, noNumber},
      {"", 0, noNumber},
      {"NNNNN/nnnnn", 0, twoNumbers},
      {"NNnn", 0, twoNumbers},
      {"N/RRRR", 0, "Numer faktury w formacie musi mieć od 2 do 5 znaków N albo n (jest: „N”)."},
      {"nnnnnn/RRRR", 0,
       "Numer faktury w formacie musi mieć od 2 do 5 znaków N albo n (jest: „nnnnnn”)."},
      {"NOTA nn", 0, twoNumbers},
      {"RR/nnnnn", 1, noMonth},
      {"nnnnn/RRRR/CCCCCCCCC", 1, noMonth},
      {std::string(40, '-') + "nnnnn", 0, std::nullopt},
      {std::string(41, '-') + "nnnnn", 0, tooLong},
      // Characters are counted, not bytes.
      {std::string("ąęółśżźćń") + std::string(31, '-') + "nnnnn", 0, std::nullopt},
      // Only what the company record can store; a question mark is a character like any other.
      {"FV€/nnnnn", 0,
       "Format numeru faktury zawiera znak „€”, którego nie można zapisać w danych firmy."},
      {"nnnnn–RR", 0,
       "Format numeru faktury zawiera znak „–”, którego nie można zapisać w danych firmy."},
      {"?nnnnn/ŁĄ", 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("pattern '" + c.pattern + "' type " + std::to_string(c.type));
    // Comparing optionals checks both directions: a good pattern gives no text at all, and a bad
    // one gives its exact sentence.
    EXPECT_EQ(NumerFaktury::formatError(c.pattern, c.type), c.error);
  }
}

using NumerFakturyDialogs = testing_host::HostFixture;

TEST_F(NumerFakturyDialogs, RejectedPatternIsExplainedToTheUser) {
  // Monthly numbering without a month in the pattern, so the answer is false.
  rt::Args rejected{"RR/nnnnn", 1};
  EXPECT_EQ(NUMERFAKTURY()->sendClass("walidujFormat", rejected), rt::Value(false));
  ASSERT_EQ(dialogs().messages().size(), 1u);
  // The dialog must show the validator's own sentence, so the two cannot drift apart.
  EXPECT_EQ(dialogs().messages()[0], *NumerFaktury::formatError("RR/nnnnn", 1));
  EXPECT_TRUE(dialogs().questions().empty());

  // Emptied so that the last check sees only what the accepted pattern causes, which is nothing.
  dialogs().clear();
  rt::Args accepted{"RR/MM/nnnnn", 1};
  EXPECT_EQ(NUMERFAKTURY()->sendClass("walidujFormat", accepted), rt::Value(true));
  EXPECT_TRUE(dialogs().record().empty());
}

TEST(NumerFaktury, ClassAnswersByName) {
  rt::ClassObject* cls = NUMERFAKTURY();
  // The class and its methods are found whatever the letter case of the name.
  ASSERT_EQ(rt::findClass("numerfaktury"), cls);
  EXPECT_EQ(cls->sendClass("FORMAT"), rt::Value("nnnnn/RRRR/CCCCCCCCC"));
  // Arguments in order: year, month, number, third part, pattern. The pattern is 11 characters
  // plus 34 blanks, the full 45 of a stored field, and the blanks must not reach the result.
  rt::Args args{2026, 2, 4, "S", "RR/MM/nnnnn" + std::string(34, ' ')};
  EXPECT_EQ(cls->sendClass("zrob", args), rt::Value("26/02/4"));
}

}  // namespace
