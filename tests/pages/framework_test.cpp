#include <gtest/gtest.h>

#include "host/services/platform.h"
#include "pages/framework/layout.h"
#include "pages/framework/restart.h"
#include "tests/fixtures/host_fixture.h"

namespace {

using FrameworkTest = testing_host::HostFixture;
namespace layout = pages::layout;

TEST(Layout, RunningLineOfAPage) {
  // A page starting at 400: a labelled text row, a drop-down row, a 130-high
  // text box and a 70-high one.
  double nY = 400;
  EXPECT_EQ(layout::rowY(nY), 400);
  layout::nextRow(nY);
  EXPECT_EQ(nY, 370);
  EXPECT_EQ(layout::dropDownY(nY), 190);
  EXPECT_EQ(layout::dropDownY(nY) + layout::kDropDownHeight, nY + layout::kRowHeight)
      << "the closed box of the list fills the row";
  layout::nextRow(nY);
  EXPECT_EQ(layout::tallY(nY, 130), nY - 110);
  layout::belowTall(nY, 130);
  EXPECT_EQ(nY, 200);
  EXPECT_EQ(layout::tallY(nY, 70) + 70, nY + layout::kRowHeight) << "top edge on the row's top";
  layout::belowTall(nY, 70);
  EXPECT_EQ(nY, 120);
}

TEST(ContinueQuestion, ReasonAndClosingSentence) {
  EXPECT_EQ(
      pages::continueQuestion("Zmiana numeracji faktur wymaga ponownego uruchomienia programu.",
                              pages::Break::Space),
      "Zmiana numeracji faktur wymaga ponownego uruchomienia programu. Czy chcesz kontynuować?");
  EXPECT_EQ(
      pages::continueQuestion("Zmiana silnika bazy danych wymaga ponownego uruchomienia programu.",
                              pages::Break::BlankLine),
      "Zmiana silnika bazy danych wymaga ponownego uruchomienia programu.\r\n\r\n"
      "Czy chcesz kontynuować?");
}

TEST_F(FrameworkTest, AskToContinueAsksOnceAndReturnsTheAnswer) {
  dialogs().yes().no();
  EXPECT_TRUE(pages::askToContinue("Powód.", pages::Break::Space));
  EXPECT_FALSE(pages::askToContinue("Powód.", pages::Break::BlankLine));
  EXPECT_EQ(dialogs().questions(),
            (std::vector<std::string>{"Powód. Czy chcesz kontynuować?",
                                      "Powód.\r\n\r\nCzy chcesz kontynuować?"}));
  EXPECT_FALSE(app().restartRequested()) << "asking alone requests nothing";
}

TEST_F(FrameworkTest, RestartRequestReachesTheApplicationObject) {
  EXPECT_FALSE(app().restartRequested());
  pages::requestRestart();
  pages::requestRestart();
  EXPECT_TRUE(app().restartRequested());
  EXPECT_EQ(app().restartCount(), 2);
  EXPECT_EQ(host().get("oApp").asObject()->get("restartCount"), rt::Value(2));
  EXPECT_TRUE(app().takeRestartRequest());
  EXPECT_FALSE(app().restartRequested());
  EXPECT_FALSE(app().takeRestartRequest());
}

TEST_F(FrameworkTest, RestartByNameOnOApp) {
  rt::Args none;
  host().get("OAPP").asObject()->send("Restart", none);
  EXPECT_EQ(host().get("oApp").asObject()->get("restartRequested"), rt::Value(true));
}

TEST_F(FrameworkTest, RestartWithoutApplicationObjectIsARuntimeError) {
  host().release("oApp");
  EXPECT_THROW(pages::requestRestart(), rt::RuntimeError);
}

TEST_F(FrameworkTest, ManualRecordsTopicsAndHandsThemToTheViewer) {
  std::vector<rt::Value> opened;
  manual().setViewer([&](const rt::Value& topic) { opened.push_back(topic); });
  rt::Args gmail{"Gmail"};
  host().get("oInstrukcja").asObject()->send("show", gmail);
  manual().show(1273);
  const std::vector<rt::Value> expected = {rt::Value("Gmail"), rt::Value(1273)};
  EXPECT_EQ(manual().shownTopics(), expected);
  EXPECT_EQ(opened, expected);
}

TEST_F(FrameworkTest, EveryHostHasItsOwnApplicationObject) {
  pages::requestRestart();
  auto other = std::make_unique<rt::Host>();
  services::installPlatform(*other);
  EXPECT_NE(other->get("oApp"), host().get("oApp"));
  EXPECT_EQ(other->get("oApp").asObject()->get("restartCount"), rt::Value(0));
}

}  // namespace
