/*
 * Covers the dynamic value type and the comparison of names. Equality looks at the type as well as
 * the content, and a typed read of another type throws. Arrays and callback arguments are shared
 * with their holder, so a change made in one place shows in the other.
 */
#include "host/runtime/value.h"

#include <gtest/gtest.h>

#include "host/runtime/error.h"
#include "host/runtime/names.h"

namespace {

TEST(Value, NothingIsDistinctFromZeroFalseAndEmpty) {
  const rt::Value nothing;
  EXPECT_TRUE(nothing.isNothing());
  EXPECT_FALSE(nothing == rt::Value(0));
  EXPECT_FALSE(nothing == rt::Value(false));
  EXPECT_FALSE(nothing == rt::Value(""));
  EXPECT_TRUE(nothing == rt::Value());
  EXPECT_FALSE(rt::Value(0) == rt::Value(false));
  EXPECT_FALSE(rt::Value(0) == rt::Value("0"));
}

TEST(Value, TypedReadsOfAnotherTypeAreRuntimeErrors) {
  EXPECT_THROW(rt::Value("tak").asLogical(), rt::RuntimeError);
  EXPECT_THROW(rt::Value().asNumber(), rt::RuntimeError);
  EXPECT_THROW(rt::Value(1).asText(), rt::RuntimeError);
  EXPECT_EQ(rt::Value(3).asNumber(), 3.0);
  EXPECT_EQ(rt::Value("x").asText(), "x");
  EXPECT_TRUE(rt::Value(true).asLogical());
}

TEST(Value, ArraysAreSharedByReference) {
  rt::Value a(rt::makeArray({1, 2}));
  // Copies the reference, not the elements, so the write through b is seen through a.
  rt::Value b = a;
  (*b.asArray())[0] = 5;
  EXPECT_EQ((*a.asArray())[0], rt::Value(5));
  EXPECT_TRUE(a == b);
  // Both arrays now hold 5 and 2, yet they differ: arrays are equal when they are the same array.
  EXPECT_FALSE(a == rt::Value(rt::makeArray({5, 2})));
}

TEST(Value, CallbacksSeeArgumentsByReference) {
  rt::Value cb(rt::Callback([](rt::Args& args) {
    args[0] = args[0].asNumber() - 30;
    return rt::Value("done");
  }));
  rt::Args args{100};
  EXPECT_EQ(cb.call(args), rt::Value("done"));
  EXPECT_EQ(args[0], rt::Value(70));
}

TEST(Value, Display) {
  EXPECT_EQ(rt::Value().toDisplay(), "NIL");
  EXPECT_EQ(rt::Value(42).toDisplay(), "42");
  EXPECT_EQ(rt::Value(7.41).toDisplay(), "7.41");
  EXPECT_EQ(rt::Value(true).toDisplay(), ".T.");
}

TEST(Names, CaseInsensitiveWithPolishLetters) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } const cases[] = {
      {"HASŁO", "Hasło", true},
      {"kolorMenu", "KolorMenu", true},
      {"MiesiącKsiegowy", "MIESIĄCKSIEGOWY", true},
      {"Tłumaczenie", "tŁUMACZENIE", true},
      {"ŻÓŁĆ", "żółć", true},
      {"Hasło", "Haslo", false},
      {"abc", "abcd", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(rt::sameName(c.a, c.b), c.same);
    if (c.same) {
      // Names that compare equal must hash alike, or a NameMap would miss the entry. Different
      // names may collide, so their hashes are not compared.
      EXPECT_EQ(rt::NameHash{}(c.a), rt::NameHash{}(c.b));
    }
  }
  rt::NameMap<int> m;
  m["Hasło"] = 1;
  EXPECT_EQ(m.count("HASŁO"), 1u);
}

}  // namespace
