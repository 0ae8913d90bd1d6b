/*
 * Checks the helpers for rounding, number and text conversion, padding and paths, mostly with
 * tables of inputs and exact expected results, and then the temporary folder on the real file
 * system. The table loops put the current case in a trace, so a failure names its input. Tests of
 * plain functions need no host, while those that touch files or call functions by name run on the
 * host fixture. The folder tests first ask for the path without creating it, then prepare what the
 * creating call is to find there.
 */
#include "host/common/text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <limits>

#include "tests/fixtures/host_fixture.h"

namespace {

using TextTest = testing_host::HostFixture;

// Rounding has to follow the decimal digits of the number, not its binary value. Scaling 1.005 by
// 100 gives 100.49999999999999, which would round down to 1.0 where 1.01 is expected.
TEST(Zaokraglij, RoundsDecimalValuesHalfAwayFromZero) {
  struct Case {
    double number;
    int decimals;
    double expected;
  };
  const Case cases[] = {
      {7.405, 2, 7.41},     // 7.40499999... in binary
      {92.585, 2, 92.59},   // 92.58499999... in binary
      {1.005, 2, 1.01},     // 1.00499999... in binary
      {2.675, 2, 2.68},     //
      {-1.005, 2, -1.01},   // negative half goes away from zero
      {-2.5, 0, -3},        //
      {2.5, 0, 3},          //
      {0.5, 0, 1},          // the first digit is the one that decides
      {0.49, 0, 0},         //
      {1.004, 2, 1.0},      //
      {9.995, 2, 10.0},     // carry through every digit
      {99.5, 0, 100},       //
      {123.456, 0, 123},    //
      {1234.5, -2, 1200},   // negative places round to hundreds
      {1250, -2, 1300},     //
      {0.001, 2, 0},        // below the last kept place
      {12.3, 2, 12.3},      // fewer digits than places: unchanged
      {100, 2, 100},        //
      {0.1 + 0.2, 2, 0.3},  // 0.30000000000000004
      {1e20, 2, 1e20},      //
      {-0.004, 2, 0},       //
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.number << " at " << c.decimals);
    const double got = common::Zaokraglij(c.number, c.decimals);
    // Compared exactly: 0.1 + 0.2 at two places has to be the same double as the literal 0.3, not
    // merely close to it.
    EXPECT_EQ(got, c.expected);
    // Minus zero equals plus zero in the comparison above, so the sign is checked apart. The case
    // -0.004 at two places is one that could leave a minus.
    EXPECT_FALSE(std::signbit(got) && got == 0) << "a zero result is +0";
  }
}

TEST(Zaokraglij, NonFiniteNumbersComeBackUnchanged) {
  const double inf = std::numeric_limits<double>::infinity();
  // At -308 places 1.7e308 rounds up to 2e308, above the largest double of about 1.797e308, so a
  // finite number gives infinity.
  EXPECT_EQ(common::Zaokraglij(1.7e308, -308), inf) << "carry past the largest double";
  EXPECT_EQ(common::Zaokraglij(5e-324, 2), 0);
  EXPECT_EQ(common::Zaokraglij(inf, 2), inf);
  EXPECT_EQ(common::Zaokraglij(-inf, 2), -inf);
  // NaN is unequal even to itself, so EXPECT_EQ could not check this.
  EXPECT_TRUE(std::isnan(common::Zaokraglij(std::nan(""), 2)));
}

// Numbers are written with the fewest digits that read back as the same double and without an
// exponent: 1e-7 becomes 0.0000001. Minus zero loses its sign.
TEST(StrTrim, NumbersWholeOrInShortestDecimalForm) {
  struct Case {
    double number;
    const char* expected;
  };
  const Case cases[] = {
      {3, "3"},
      {2026, "2026"},
      {-12, "-12"},
      {0, "0"},
      {-0.0, "0"},
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e-7, "0.0000001"},
      {1e20, "100000000000000000000"},
      {1234.5678, "1234.5678"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(common::StrTrim(c.number), c.expected);
    EXPECT_EQ(common::StrTrim(rt::Value(c.number)), c.expected);
  }
}

TEST(StrTrim, TextsLoseSurroundingBlanks) {
  EXPECT_EQ(common::StrTrim(rt::Value(" \t2026\r\n")), "2026");
  EXPECT_EQ(common::StrTrim(rt::Value("  a b  ")), "a b");
  EXPECT_EQ(common::StrTrim(rt::Value()), "");
  // Nothing counts as empty text, but a boolean is refused with an error instead of being turned
  // into a word.
  EXPECT_THROW(common::StrTrim(rt::Value(true)), rt::RuntimeError);
}

TEST(TrimEx, TrimsTextAndTurnsNothingIntoEmpty) {
  EXPECT_EQ(common::TrimEx(rt::Value("\r\n  Dziękujemy za zakupy\r\n\r\n")),
            "Dziękujemy za zakupy");
  EXPECT_EQ(common::TrimEx(rt::Value("a\r\nb")), "a\r\nb") << "inner line breaks stay";
  EXPECT_EQ(common::TrimEx(rt::Value(" \t\r\n")), "");
  EXPECT_EQ(common::TrimEx(rt::Value()), "");
  // Here TrimEx differs from StrTrim: a number is an error, not something to write out.
  EXPECT_THROW(common::TrimEx(rt::Value(5)), rt::RuntimeError);
}

TEST(IsBlank, EmptyOrOnlyBlankCharacters) {
  EXPECT_TRUE(common::isBlank(""));
  EXPECT_TRUE(common::isBlank(" \t\r\n"));
  EXPECT_FALSE(common::isBlank(" x "));
  EXPECT_FALSE(common::isBlank("\xC2\xA0")) << "a no-break space is a character, not a blank";
}

// Reading skips leading blanks, takes an optional sign, digits and one decimal point, and stops at
// the first character that does not fit. So "1.2.3" gives 1.2, "1e5" gives 1 because exponents are
// not read, "3,5" gives 3, and "- 3" gives 0 because the sign must touch the digits.
TEST(Val, LeadingNumberOfTheText) {
  struct Case {
    const char* text;
    double expected;
  };
  const Case cases[] = {
      {"12abc", 12}, {" 3.5", 3.5}, {"x", 0},       {"-7", -7}, {"", 0},        {"+4", 4},
      {".5", 0.5},   {"1.", 1},     {"1.2.3", 1.2}, {"- 3", 0}, {"\t\r\n8", 8}, {"1e5", 1},
      {"0.1", 0.1},  {"-0", 0},     {"12 34", 12},  {"007", 7}, {"-", 0},       {"3,5", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const double got = common::Val(c.text);
    EXPECT_EQ(got, c.expected);
    EXPECT_FALSE(std::signbit(got) && got == 0);
  }
}

TEST(Val, NumbersBeyondDoubleRange) {
  // Four hundred nines exceed the double range and give infinity with no error. The tiny fraction
  // further down underflows to zero.
  EXPECT_EQ(common::Val(std::string(400, '9')), std::numeric_limits<double>::infinity());
  EXPECT_EQ(common::Val("-" + std::string(400, '9')), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(common::Val("0." + std::string(400, '0') + "1"), 0);
}

// This pair depends on StrTrim writing no exponent: Val would stop at the "e" of "1e-07" and
// return 1.
TEST(Val, ReadsBackWhatStrTrimWrites) {
  for (double d : {0.1, -2.5, 1234.5678, 1e-7, 0.30000000000000004, 2026.0}) {
    EXPECT_EQ(common::Val(common::StrTrim(d)), d) << d;
  }
}

// The two Polish letters take four bytes in UTF-8, so padding by bytes would add nothing to reach
// 4, while counting characters adds two blanks. A length below that of the text, even a negative
// one, changes nothing.
TEST(Fill, PadsToTheLengthInCharacters) {
  struct Case {
    const char* text;
    int length;
    const char* expected;
  };
  const Case cases[] = {
      {"RR/nnnnn", 12, "RR/nnnnn    "},
      {"", 3, "   "},
      {"abc", 3, "abc"},
      {"abcdef", 3, "abcdef"},  // longer text is kept whole
      {"ąę", 4, "ąę  "},        // Polish letters count once
      {"abc", -1, "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(common::Fill(c.text, c.length), c.expected);
  }
  // The text has 24 characters with its leading blank, so 21 blanks bring it to 45.
  EXPECT_EQ(common::Fill(" NNNNN/MM/RRRR/CCCCCCCCC", 45),
            " NNNNN/MM/RRRR/CCCCCCCCC" + std::string(21, ' '));
}

// Empty text, zero and false are values in their own right and must not be replaced by the
// fallback.
TEST(Nvl, FallbackOnlyForNothing) {
  EXPECT_EQ(common::Nvl(rt::Value(), "nie zdefiniowano"), rt::Value("nie zdefiniowano"));
  EXPECT_EQ(common::Nvl("", "x"), rt::Value(""));
  EXPECT_EQ(common::Nvl(0, 5), rt::Value(0));
  EXPECT_EQ(common::Nvl(false, true), rt::Value(false));
}

// Letter case has to be ignored for Polish letters as well as ASCII ones. A suffix longer than the
// text does not match, and an empty one always does.
TEST(EndsWith, SuffixWithoutRegardToLetterCase) {
  struct Case {
    const char* text;
    const char* suffix;
    bool expected;
  };
  const Case cases[] = {
      {"jan@gmail.com", "@gmail.com", true},
      {"JAN@GMAIL.COM", "@gmail.com", true},
      {"jan@gmail.com.pl", "@gmail.com", false},
      {"gmail.com", "@gmail.com", false},
      {"łódź@ŻÓŁW.PL", "@żółw.pl", true},
      {"abc", "", true},
      {"", "a", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " / " << c.suffix);
    EXPECT_EQ(common::EndsWith(c.text, c.suffix), c.expected);
  }
}

// Path keeps everything up to and including the last separator, slash or backslash. DirectoryName
// then drops the separators at the end, both of them when doubled, but leaves a lone "/" because
// that is the root itself.
TEST(PathAndDirectoryName, FolderOfAFileAndFolderWithoutSeparator) {
  struct Case {
    const char* file;
    const char* path;
    const char* directory;
  };
  const Case cases[] = {
      {"/dane/OneDrive/Ov.zip", "/dane/OneDrive/", "/dane/OneDrive"},
      {"D:\\OneDrive\\Ov-%data%.zip", "D:\\OneDrive\\", "D:\\OneDrive"},
      {"/dane/folder/", "/dane/folder/", "/dane/folder"},
      {"Ov.zip", "", ""},
      {"", "", ""},
      {"/Ov.zip", "/", "/"},
      {"//serwer//udzial//Ov.zip", "//serwer//udzial//", "//serwer//udzial"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(common::Path(c.file), c.path);
    EXPECT_EQ(common::DirectoryName(common::Path(c.file)), c.directory);
  }
  // Without a separator at the end nothing is cut; the last name is not taken for a file.
  EXPECT_EQ(common::DirectoryName("/dane"), "/dane");
}

TEST_F(TextTest, TempFolderIsMadeOnceAndReturnedWithSeparator) {
  namespace fs = std::filesystem;
  // Passing false only works out the name, which lets the test see that the folder is not there
  // yet.
  const std::string withoutCreating = common::GetTempFolder(false);
  EXPECT_FALSE(fs::exists(withoutCreating));
  const std::string folder = common::GetTempFolder(true);
  EXPECT_EQ(folder, withoutCreating);
  EXPECT_EQ(folder.rfind((root() / "Temp").string(), 0), 0u) << folder;
  EXPECT_EQ(folder.back(), '/');
  ASSERT_TRUE(fs::is_directory(folder));
  struct stat st {};
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The file is a marker: it would be gone if the second call emptied or remade the folder.
  writeFile(fs::path(folder) / "a.txt", "x");
  EXPECT_EQ(common::GetTempFolder(true), folder) << "an existing folder is kept as it is";
  EXPECT_EQ(readFile(fs::path(folder) / "a.txt"), "x");
}

TEST_F(TextTest, TempFolderOfAnotherUserOrOpenToOthersIsNotTakenAsItIs) {
  namespace fs = std::filesystem;
  std::string folder = common::GetTempFolder(false);
  // The path ends with a slash, which has to go: a link cannot be created further down under a
  // name that ends in one.
  folder.pop_back();
  fs::create_directories(folder);
  // The mode is set explicitly because the umask may have narrowed the one given at creation.
  ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
  EXPECT_EQ(common::GetTempFolder(true), folder + "/");
  struct stat st {};
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "a folder open to others is closed first";

  // Only root may give a folder away, so this part is skipped for ordinary users.
  if (geteuid() == 0) {
    ASSERT_EQ(chown(folder.c_str(), 4321, 4321), 0);
    EXPECT_THROW(common::GetTempFolder(true), rt::RuntimeError) << "another user's folder";
  }
  fs::remove_all(folder);
  fs::create_directories(root() / "cudzy");
  // The link leads to a real folder of the same user, so a check that followed it would find
  // nothing wrong. The link itself has to be noticed.
  fs::create_directory_symlink(root() / "cudzy", folder);
  EXPECT_THROW(common::GetTempFolder(true), rt::RuntimeError) << "a link placed there";
}

// A plain file holds the name, so no folder can be made there. The failure must arrive as a
// RuntimeError, the same type as for a refused folder.
TEST_F(TextTest, TempFolderBlockedByAFileIsARuntimeError) {
  std::string folder = common::GetTempFolder(false);
  folder.pop_back();
  writeFile(folder, "not a folder");
  EXPECT_THROW(common::GetTempFolder(true), rt::RuntimeError);
}

TEST_F(TextTest, CommonFunctionsByName) {
  rt::Args round{7.405, 2};
  EXPECT_EQ(host().callFunction("zaokraglij", round), rt::Value(7.41));
  rt::Args fill{"ab", 4};
  EXPECT_EQ(host().callFunction("Fill", fill), rt::Value("ab  "));
  rt::Args year{2026};
  EXPECT_EQ(host().callFunction("StrTrim", year), rt::Value("2026"));
  // One argument holding nothing, which is not the same as an empty argument list.
  rt::Args none{rt::Value()};
  EXPECT_EQ(host().callFunction("TrimEx", none), rt::Value(""));
  rt::Args val{"12abc"};
  EXPECT_EQ(host().callFunction("Val", val), rt::Value(12));
}

}  // namespace
