/*
 * Checks that a count gets the Polish noun form it calls for.
 */
#include "host/runtime/plural.h"

#include <gtest/gtest.h>

namespace {

TEST(Plural, CountsTakeThePolishFormAndGroupedDigits) {
  struct Case {
    std::int64_t n;
    const char* text;
  };
  // Endings 2 to 4 take "rekordy" except 12 to 14: 22 does, 112 does not. "rekord" goes with 1,
  // not with 21.
  const Case cases[] = {
      {0, "0 rekordów"},
      {1, "1 rekord"},
      {2, "2 rekordy"},
      {4, "4 rekordy"},
      {5, "5 rekordów"},
      {11, "11 rekordów"},
      {12, "12 rekordów"},
      {14, "14 rekordów"},
      {21, "21 rekordów"},
      {22, "22 rekordy"},
      {101, "101 rekordów"},
      {112, "112 rekordów"},
      {1000, "1000 rekordów"},
      {1002, "1002 rekordy"},
      {10000, "10\u00a0000 rekordów"},
      {12344, "12\u00a0344 rekordy"},
      {1000000, "1\u00a0000\u00a0000 rekordów"},
      {-12345, "-12\u00a0345 rekordów"},
  };
  for (const Case& c : cases) {
    // Grouping starts at five digits: 1000 stays whole.
    EXPECT_EQ(rt::counted(c.n, rt::kRekordy), c.text) << c.n;
  }
}

}  // namespace
