/*
 * Drives the question and message calls, Pytanie and Niepowodzenie, against the scripted dialogs
 * of the host fixture. A test queues answers first, makes the calls, then reads the record that
 * the scripted dialogs kept. Other tests take those dialogs away or install different ones, and
 * then expect that record to stay empty. The last tests run a fixture by hand, from set-up through
 * a question or a queued answer to tear-down, to see which leftovers the tear-down reports.
 */
#include "host/common/dialogs.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "tests/fixtures/host_fixture.h"

namespace {

using DialogsTest = testing_host::HostFixture;
using Kind = common::ScriptedDialogs::Kind;
using Entry = common::ScriptedDialogs::Entry;

// The first question takes the yes and the second the no. The message between them uses up no
// answer and is recorded with false in the answer field.
TEST_F(DialogsTest, AnswersInOrderAndRecordsEveryTextVerbatim) {
  dialogs().yes().no();
  const std::string first =
      "Zmiana silnika bazy danych wymaga ponownego uruchomienia programu.\r\n\r\n"
      "Czy chcesz kontynuować?";
  const std::string message = "Proszę wypełnić pole pliku chmury";
  // A lone carriage return and a trailing blank: trimming or line-end conversion on the way to the
  // record would make the comparison fail.
  const std::string second = "Pierwsza linia\rdruga linia ";
  EXPECT_TRUE(common::Pytanie(first));
  common::Niepowodzenie(message);
  EXPECT_FALSE(common::Pytanie(second));
  const std::vector<Entry> expected = {{Kind::Question, first, true},
                                       {Kind::Message, message, false},
                                       {Kind::Question, second, false}};
  EXPECT_EQ(dialogs().record(), expected);
  EXPECT_EQ(dialogs().questions(), (std::vector<std::string>{first, second}));
  EXPECT_EQ(dialogs().messages(), std::vector<std::string>{message});
  EXPECT_EQ(dialogs().unusedAnswers(), 0u);
}

TEST_F(DialogsTest, UnscriptedQuestionFailsLoudlyAndPassesProtectedBlocks) {
  // Without this the tear-down would fail the test for the unanswered question, although the error
  // is caught below.
  allowUnscriptedQuestions();
  const std::string q = "Czy jesteś pewien, że chcesz kontynuować?";
  bool reachedEnd = false;
  try {
    // A protected block ends a run-time error and returns false, so UnscriptedQuestion has to be
    // an error it lets through. If it were swallowed, control would reach ADD_FAILURE.
    rt::protect([&] {
      common::Pytanie(q);
      reachedEnd = true;
    });
    ADD_FAILURE() << "the question was answered without a script";
  } catch (const common::UnscriptedQuestion& e) {
    EXPECT_EQ(e.question(), q);
  }
  EXPECT_FALSE(reachedEnd);
  // The exception leaves through the protected block, which must still lower its depth count on
  // the way out.
  EXPECT_EQ(host().protectedDepth(), 0);
  ASSERT_EQ(dialogs().questions(), std::vector<std::string>{q}) << "the question is still recorded";
  EXPECT_EQ(dialogs().unscriptedQuestions(), std::vector<std::string>{q});
}

// A message needs no queued answer, so nothing is scripted here. The block runs to its end and
// protect returns true.
TEST_F(DialogsTest, MessageInsideAProtectedBlockIsShownAndTheBlockGoesOn) {
  bool reachedEnd = false;
  EXPECT_TRUE(rt::protect([&] {
    common::Niepowodzenie("Nie można zapisać pliku");
    reachedEnd = true;
  }));
  EXPECT_TRUE(reachedEnd);
  EXPECT_EQ(dialogs().messages(), std::vector<std::string>{"Nie można zapisać pliku"});
}

TEST_F(DialogsTest, HostWithoutDialogsRaisesARuntimeErrorCarryingTheText) {
  // A null pointer leaves the host without dialogs. The fixture still holds its scripted ones, so
  // the last check can show that neither call reached them.
  common::installDialogs(host(), nullptr);
  try {
    common::Pytanie("Czy chcesz kontynuować?");
    FAIL() << "no dialogs, yet the question was answered";
  } catch (const rt::RuntimeError& e) {
    EXPECT_NE(std::string(e.what()).find("Czy chcesz kontynuować?"), std::string::npos);
  }
  EXPECT_FALSE(rt::protect([] { common::Niepowodzenie("komunikat"); }))
      << "the failure is a run-time error that a protected block ends silently";
  EXPECT_TRUE(dialogs().record().empty());
}

TEST_F(DialogsTest, InstalledDialogsReplaceTheScriptedOnes) {
  struct Always : common::Dialogs {
    bool ask(const std::string&) override { return true; }
    void fail(const std::string& text) override { shown.push_back(text); }
    std::vector<std::string> shown;
  };
  // The test keeps its own shared pointer so that it can read the shown texts after the host has
  // been given the dialogs.
  auto mine = std::make_shared<Always>();
  common::installDialogs(host(), mine);
  EXPECT_TRUE(common::Pytanie("?"));
  common::Niepowodzenie("x");
  EXPECT_EQ(mine->shown, std::vector<std::string>{"x"});
  EXPECT_EQ(&common::dialogsOf(host()), mine.get());
  EXPECT_TRUE(dialogs().record().empty());
}

TEST_F(DialogsTest, QuestionsByNameGoThroughTheSameDialogs) {
  dialogs().no();
  rt::Args q{"Czy na pewno?"};
  // The lower-case name must find the function too, and the call takes the queued no just as a
  // direct call would.
  EXPECT_EQ(host().callFunction("pytanie", q), rt::Value(false));
  rt::Args m{"Błąd"};
  EXPECT_TRUE(host().callFunction("Niepowodzenie", m).isNothing());
  EXPECT_EQ(dialogs().record().size(), 2u);
}

// The check at the end of every test that queued answers were used cannot be
// observed from inside the failing test itself, so it is exercised here on a
// fixture object driven by hand.
class LeftoverProbe : public testing_host::HostFixture {
 public:
  // Test declares TestBody pure virtual, so the probe needs a body to be created at all. It stays
  // empty because the tests call start and finish themselves.
  void TestBody() override {}
  void start() { SetUp(); }
  void finish() { TearDown(); }
  common::ScriptedDialogs& scripted() { return dialogs(); }
  void allow() { allowUnusedAnswers(); }
  void allowUnscripted() { allowUnscriptedQuestions(); }
};

TEST(FixtureLeftovers, UnusedAnswersFailTheTestUnlessAllowed) {
  {
    LeftoverProbe probe;
    probe.start();
    probe.scripted().yes();
    // The macro catches the failure, so it does not count against this test, and demands exactly
    // one failure containing this text.
    EXPECT_NONFATAL_FAILURE(probe.finish(), "no question asked for them");
  }
  {
    LeftoverProbe probe;
    probe.start();
    probe.scripted().yes();
    probe.allow();
    // Runs outside the failure-catching macro, so a failure reported here would fail this test
    // directly.
    probe.finish();
  }
}

TEST(FixtureLeftovers, AnUnscriptedQuestionFailsTheTestEvenWhenItsErrorWasCaught) {
  {
    LeftoverProbe probe;
    probe.start();
    // Code that catches everything (an event handler, a cleanup path) must
    // not turn a missing answer into a silent "no".
    try {
      // No answer is queued, so this throws and the handler swallows it. The tear-down can then
      // know of the question only from what was recorded.
      common::Pytanie("Czy zapisać zmiany?");
    } catch (...) {
    }
    EXPECT_NONFATAL_FAILURE(probe.finish(), "no scripted answer: Czy zapisać zmiany?");
  }
  {
    LeftoverProbe probe;
    probe.start();
    probe.allowUnscripted();
    // The permission lifts only the tear-down check; the question itself still throws.
    EXPECT_THROW(common::Pytanie("Czy zapisać zmiany?"), common::UnscriptedQuestion);
    probe.finish();
  }
}

}  // namespace
