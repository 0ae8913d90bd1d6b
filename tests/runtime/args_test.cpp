/*
 * Pins down how the helpers that read call arguments treat a missing, an empty and a wrongly typed
 * value. On a wrong type numberOr returns its fallback, while optionalText, optionalNumber,
 * textArg, numberArg and objectOf throw RuntimeError. A Nothing value gives the default, and for
 * textArg and numberArg so does a position past the end.
 */
#include "host/runtime/args.h"

#include <gtest/gtest.h>

#include "host/runtime/error.h"
#include "host/runtime/object.h"

namespace {

TEST(Args, PositionsPastTheEndAreNothing) {
  const rt::Args args{1, "dwa"};
  EXPECT_EQ(rt::arg(args, 0), rt::Value(1));
  EXPECT_EQ(rt::arg(args, 1), rt::Value("dwa"));
  EXPECT_TRUE(rt::arg(args, 2).isNothing());
  EXPECT_TRUE(rt::arg(rt::Args{}, 0).isNothing());
}

TEST(Args, TextOfShowsEveryValue) {
  struct Case {
    rt::Value value;
    const char* text;
  };
  const Case cases[] = {
      {rt::Value(), ""},         {rt::Value(""), ""},     {rt::Value(" zł "), " zł "},
      {rt::Value(12), "12"},     {rt::Value(0.5), "0.5"}, {rt::Value(true), ".T."},
      {rt::Value(false), ".F."},
  };
  for (const Case& c : cases) {
    // One loop checks all rows, so the expected text is added to a failure message to tell which
    // row broke.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(rt::textOf(c.value), c.text);
  }
}

TEST(Args, NumberOrFallsBackForAnythingButANumber) {
  EXPECT_EQ(rt::numberOr(rt::Value(-2.5)), -2.5);
  // Zero is a number, so the fallback 7 must not replace it.
  EXPECT_EQ(rt::numberOr(rt::Value(0), 7), 0);
  EXPECT_EQ(rt::numberOr(rt::Value()), 0);
  // Text is not parsed: "3" gives the fallback 7, not 3.
  EXPECT_EQ(rt::numberOr(rt::Value("3"), 7), 7);
  EXPECT_EQ(rt::numberOr(rt::Value(true), 7), 7);
}

TEST(Args, OptionalTextAndNumberTakeNothingButNoOtherType) {
  EXPECT_EQ(rt::optionalText(rt::Value()), "");
  EXPECT_EQ(rt::optionalText(rt::Value(), "C"), "C");
  EXPECT_EQ(rt::optionalText(rt::Value(" N "), "C"), " N ");
  EXPECT_THROW(rt::optionalText(rt::Value(1)), rt::RuntimeError);
  EXPECT_EQ(rt::optionalNumber(rt::Value(), 10), 10);
  EXPECT_EQ(rt::optionalNumber(rt::Value(0), 10), 0);
  EXPECT_THROW(rt::optionalNumber(rt::Value("1")), rt::RuntimeError);

  const rt::Args args{"tekst", 2.5, rt::Value()};
  EXPECT_EQ(rt::textArg(args, 0), "tekst");
  // Index 2 holds Nothing and index 3 lies past the end; both read as empty text.
  EXPECT_EQ(rt::textArg(args, 2), "");
  EXPECT_EQ(rt::textArg(args, 3), "");
  EXPECT_THROW(rt::textArg(args, 1), rt::RuntimeError);
  EXPECT_EQ(rt::numberArg(args, 1), 2.5);
  EXPECT_EQ(rt::numberArg(args, 2), 0);
  EXPECT_EQ(rt::numberArg(args, 9), 0);
  EXPECT_THROW(rt::numberArg(args, 0), rt::RuntimeError);
}

TEST(Args, ObjectOfNothingIsNullAndOfAnotherTypeAnError) {
  EXPECT_EQ(rt::objectOf<rt::Object>(rt::Value()), nullptr);
  EXPECT_THROW(rt::objectOf<rt::Object>(rt::Value(1)), rt::RuntimeError);
  EXPECT_THROW(rt::objectOf<rt::Object>(rt::Value("obiekt")), rt::RuntimeError);
}

}  // namespace
