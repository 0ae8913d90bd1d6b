/*
 * Checks the table that turns a VAT rate code into its percentage and its printed symbol, and the
 * error for a code outside that table.
 */
#include "host/foundation/funkcje_magazynu.h"

#include <gtest/gtest.h>

#include "host/runtime/error.h"

namespace {

using foundation::FunkcjeMagazynu;

TEST(FunkcjeMagazynu, GivesEveryPolishRateByItsCode) {
  struct Case {
    double code;
    double rate;
    const char* symbol;
  };
  // Codes 4, 5 and 6 share the value 0 and differ only in their symbols. Codes 0 and -1 are
  // accepted too and give 0 with an empty symbol.
  const Case cases[] = {
      {1, 23, "23"}, {2, 8, "8"},  {3, 5, "5"}, {4, 0, "0"},
      {5, 0, "zw"},  {6, 0, "np"}, {0, 0, ""},  {-1, 0, ""},
  };
  rt::ObjectPtr f = FUNKCJEMAGAZYNU()->newObject();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(FunkcjeMagazynu::stawkaVATwartosc(c.code), c.rate);
    EXPECT_EQ(FunkcjeMagazynu::stawkaVATsymbol(c.code), c.symbol);
    EXPECT_EQ(f->call("stawkaVATwartosc", c.code).asNumber(), c.rate);
  }
  // Six, not eight: 0 and -1 are answered but are not in the list of rates.
  EXPECT_EQ(FunkcjeMagazynu::stawki().size(), 6u);
}

TEST(FunkcjeMagazynu, RefusesACodeItDoesNotKnow) {
  // 1.5 lies next to the valid code 1 and must be refused, not rounded to it.
  for (double code : {7.0, 99.0, 1.5}) {
    SCOPED_TRACE(code);
    try {
      FunkcjeMagazynu::stawkaVATwartosc(code);
      ADD_FAILURE() << "no error";
    } catch (const rt::RuntimeError& e) {
      EXPECT_NE(std::string(e.what()).find("Nieznany kod stawki VAT"), std::string::npos);
    }
  }
}

}  // namespace
