/*
 * Exercises the host's variables, functions and services, all reached through the fixture's
 * host(), and the protected blocks run by rt::protect. A block raises the protected depth while it
 * runs; rt::raise ends it and makes protect return false. The error block set before it is in
 * force again afterwards.
 */
#include "host/runtime/host.h"

#include <gtest/gtest.h>

#include "tests/fixtures/host_fixture.h"

namespace {

using HostTest = testing_host::HostFixture;

TEST_F(HostTest, PublicVariablesByNameWithoutRegardToCase) {
  EXPECT_FALSE(host().exists("FirmaPelna"));
  EXPECT_TRUE(host().get("FirmaPelna").isNothing());
  host().set("FirmaPelna", "Dziękujemy");
  EXPECT_TRUE(host().exists("FIRMAPELNA"));
  EXPECT_EQ(host().get("firmapelna"), rt::Value("Dziękujemy"));
}

TEST_F(HostTest, EachTestHasAFreshHost) {
  // The test above sets this same name, so finding it here would mean that state leaks between
  // tests.
  EXPECT_FALSE(host().exists("FirmaPelna"));
  EXPECT_EQ(host().get("RokKsiegowy"), rt::Value(2026));
}

TEST_F(HostTest, FunctionsByName) {
  EXPECT_THROW(host().callFunction("WybierzTaFirme"), rt::RuntimeError);
  // The lambda returns its argument count, so the call without arguments gives 0.
  host().defineFunction("WybierzTaFirme", [](rt::Args& a) { return rt::Value(a.size()); });
  EXPECT_EQ(host().callFunction("wybierztafirme"), rt::Value(0));
  host().removeFunction("WYBIERZTAFIRME");
  EXPECT_FALSE(host().hasFunction("WybierzTaFirme"));
}

TEST_F(HostTest, ProtectedBlockEndsSilentlyAndRestoresErrorHandling) {
  std::vector<std::string> seen;
  // Must stay unused while the protected block fails; otherwise `seen` would also hold the text
  // raised inside it.
  host().setErrorBlock([&](const rt::RuntimeError& e) { seen.push_back(e.what()); });
  bool reachedEnd = false;
  bool completed = rt::protect([&] {
    EXPECT_EQ(host().protectedDepth(), 1);
    rt::raise("błąd w bloku");
    reachedEnd = true;
  });
  EXPECT_FALSE(completed);
  EXPECT_FALSE(reachedEnd);
  EXPECT_EQ(host().protectedDepth(), 0);
  ASSERT_TRUE(host().errorBlock());
  // Called by hand to prove that the restored block is the one set above.
  host().errorBlock()(rt::RuntimeError("po bloku"));
  EXPECT_EQ(seen, std::vector<std::string>{"po bloku"});
  EXPECT_TRUE(rt::protect([] {}));
}

TEST_F(HostTest, OtherExceptionsPassThroughAProtectedBlock) {
  int handled = 0;
  host().setErrorBlock([&](const rt::RuntimeError&) { ++handled; });
  // A logic_error is no RuntimeError, so protect lets it out instead of returning false, yet still
  // brings the depth back to 0.
  EXPECT_THROW(rt::protect([] { throw std::logic_error("bug"); }), std::logic_error);
  EXPECT_EQ(host().protectedDepth(), 0);
  host().errorBlock()(rt::RuntimeError("po bloku"));
  EXPECT_EQ(handled, 1) << "the host's own error handling is back";
}

TEST_F(HostTest, AnInnerProtectedBlockEndsAloneAndTheOuterGoesOn) {
  std::vector<std::string> steps;
  EXPECT_TRUE(rt::protect([&] {
    EXPECT_FALSE(rt::protect([&] {
      EXPECT_EQ(host().protectedDepth(), 2);
      rt::raise("plik biura");
      steps.push_back("after the error");
    }));
    steps.push_back("outer goes on");
    EXPECT_EQ(host().protectedDepth(), 1);
  }));
  EXPECT_EQ(steps, std::vector<std::string>{"outer goes on"});
  EXPECT_EQ(host().protectedDepth(), 0);
}

TEST_F(HostTest, ServicesLiveWithTheirHost) {
  struct Counter {
    int n = 0;
  };
  host().service<Counter>().n = 3;
  // The second call must find the same Counter; a new one would read 0.
  EXPECT_EQ(host().service<Counter>().n, 3);
}

}  // namespace
