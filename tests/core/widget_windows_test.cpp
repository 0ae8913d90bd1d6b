/*
 * Opens windows, a progress window and popup menus on the test's host, then closes them as a
 * program or a user would. What is shown is tracked per host by core::Windows, which tells
 * observers of each opening and closing and keeps a shown menu alive. Class-wide settings, the
 * default frame state and the diagnostics mode, belong to the current host too, so tests swap in a
 * second host to prove the separation. A swapped-out host must be put back before the test goes
 * on, since the fixture's settings and windows live there.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/core/diagnostyka.h"
#include "host/core/widgets.h"
#include "host/core/windows.h"
#include "tests/fixtures/host_fixture.h"

namespace {

class WindowsTest : public testing_host::HostFixture {};

TEST_F(WindowsTest, NormalWindowsTakeTheClassWideFrameStateOfTheirHost) {
  auto before = core::OknoNormalne::make({800, 600}, "Ustawienia");
  EXPECT_TRUE(before->frameState().isNothing());
  EXPECT_FALSE(before->maximised());

  // The value 2 is the state that maximised() reports as true.
  rt::Args maximised{2};
  OKNONORMALNE()->sendClass("defaultFrameState", maximised);
  // The default is read while the window is being made, so changing it affects later windows and
  // leaves existing ones alone.
  auto after = core::OknoNormalne::make({800, 600}, "Ustawienia");
  EXPECT_TRUE(after->maximised());
  EXPECT_FALSE(before->maximised()) << "a window made before keeps its state";
  auto modal = core::OknoModalne::make({580, 360}, "Reguły");
  EXPECT_FALSE(modal->maximised()) << "modal windows keep their size";

  // An empty value removes the default, and new windows are back to having no frame state.
  core::OknoNormalne::setDefaultFrameState({});
  EXPECT_TRUE(core::OknoNormalne::make({1, 1}, "")->frameState().isNothing());

  core::OknoNormalne::setDefaultFrameState(2);
  // replace installs the new host and hands back the former one. Keeping it in saved preserves its
  // setting, which is still 2 once it is restored.
  auto saved = rt::Host::replace(std::make_unique<rt::Host>());
  EXPECT_TRUE(core::OknoNormalne::defaultFrameState().isNothing()) << "per host";
  rt::Host::replace(std::move(saved));
  EXPECT_EQ(core::OknoNormalne::defaultFrameState(), rt::Value(2));
}

TEST_F(WindowsTest, ModalWindowCloseDefaultPassesThroughTheReplacedCallback) {
  std::vector<std::pair<std::string, bool>> events;
  // Registered before the window is shown, so that the opening is recorded as well as the closing.
  core::Windows::of(host()).observe([&](core::Widget& w, bool opened) {
    events.push_back({w.caption(), opened});
  });

  auto window = core::OknoModalne::make(
      {580, 360}, "Reguły księgowania automatycznego przy użyciu konta księgowego");
  window->create();
  auto area = window->drawingArea();
  EXPECT_EQ(area->parent(), window.get());
  EXPECT_EQ(window->drawingAreaCurrentSize(), (core::Size{580, 360}));
  // Centres a row 430 wide in the area and goes 330 into it: (580 - 430) / 2 + 330 = 405.
  double x = (window->drawingAreaCurrentSize().w - 430) / 2 + 330;
  auto closeButton = core::PrzyciskZIkona::make(area.get(), {x, 10}, {100, 25}, "Zamknij", 9);
  // The order matters: taken after the replacement below, this would be the new callback itself,
  // and the path through the default action would go untested.
  closeButton->activate = window->close;  // the close action held at this step
  int tableClosed = 0;
  // The callback is stored in the window. Capturing a shared pointer to that window would form a
  // cycle and keep it from being released.
  std::weak_ptr<core::OknoModalne> weak = window;
  window->close = rt::Value(rt::Callback([&tableClosed, weak](rt::Args& a) {
    ++tableClosed;
    if (auto w = weak.lock()) w->destroy();
    return rt::Value();
  }));
  window->call("show");
  EXPECT_TRUE(window->isOpen());
  EXPECT_EQ(core::Windows::of(host()).top<core::OknoModalne>(), window);

  EXPECT_TRUE(closeButton->userPress());
  // The button holds the old default action, which looks up the window's current close callback
  // when it runs. Exactly one run shows that the two do not call each other in a loop.
  EXPECT_EQ(tableClosed, 1) << "the default close went through the replaced one";
  EXPECT_TRUE(window->isDestroyed());
  EXPECT_TRUE(core::Windows::of(host()).shown().empty());
  // A destroyed window refuses a further close, and the two events counted below show that the
  // refusal reports nothing.
  EXPECT_FALSE(window->userClose());
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(events[0].second);
  EXPECT_FALSE(events[1].second);

  // By its frame: the replaced callback runs; with none replaced the window goes.
  auto second = core::OknoModalne::make({300, 200}, "Drugie");
  int closedByFrame = 0;
  second->close = rt::Value(rt::Callback([&](rt::Args& a) {
    ++closedByFrame;
    // The window comes last in the arguments, so the callback can reach it without capturing a
    // pointer.
    a.back().as<core::OknoModalne>()->destroy();
    return rt::Value();
  }));
  second->showWindow();
  EXPECT_TRUE(second->userClose());
  EXPECT_EQ(closedByFrame, 1);
  EXPECT_TRUE(second->isDestroyed());

  auto plain = core::OknoModalne::make({300, 200}, "Trzecie");
  plain->show();
  EXPECT_TRUE(plain->isOpen());
  // With close left as it was made, the default action destroys the window by itself.
  EXPECT_TRUE(plain->userClose());
  EXPECT_TRUE(plain->isDestroyed());
}

TEST_F(WindowsTest, ProgressWindowCountsStepsWithinItsRange) {
  rt::Args args{3};
  auto w =
      std::dynamic_pointer_cast<core::OknoPostepu>(core::Widget::newWithArgs(*OKNOPOSTEPU(), args));
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->isOpen()) << "new shows the progress window";
  // Five steps against a range of 3: the last two leave the position at 3 and raise no error.
  for (int i = 0; i < 5; ++i) w->call("zrob");
  EXPECT_EQ(w->position(), 3) << "never past the range";
  EXPECT_FALSE(w->przerwano());
  // A refused cancel must leave no trace, so przerwano is read again afterwards; code polling it
  // would otherwise stop work that nobody interrupted.
  EXPECT_FALSE(w->userCancel()) << "not cancellable unless made so";
  EXPECT_FALSE(w->przerwano());
  w->set("przerywalne", true);
  EXPECT_TRUE(w->userCancel());
  EXPECT_EQ(w->call("przerwano"), rt::Value(true));
  w->call("destroy");
  EXPECT_FALSE(w->isOpen());
  EXPECT_TRUE(core::Windows::of(host()).shown().empty());

  // A range of zero is accepted, and a step then has nowhere to go.
  auto empty = core::OknoPostepu::make(0);
  empty->zrob();
  EXPECT_EQ(empty->position(), 0);
  empty->destroy();
}

TEST_F(WindowsTest, PopupMenuRunsItemSelectedWithTheItemNumberAndCloses) {
  auto page = std::make_shared<core::Ramka>();
  auto button = core::PrzyciskZIkona::make(page.get(), {450, 75}, {100, 25}, "Przykład", 117);
  auto menu = core::PopupMenu::make(button.get());
  int ownAction = 0;
  menu->addItem("Szanowni Państwo, ...");
  // This item carries its own action while the first has none; both kinds still report through
  // itemSelected.
  menu->addItem("Bank: $BANK$", rt::Value(rt::Callback([&](rt::Args&) {
                  ++ownAction;
                  return rt::Value();
                })));
  std::vector<double> picked;
  menu->itemSelected = rt::Value(rt::Callback([&](rt::Args& a) {
    picked.push_back(a[0].asNumber());
    return rt::Value();
  }));
  EXPECT_FALSE(menu->userPick(1)) << "not shown yet";
  menu->popup(button.get(), {0, 0});
  EXPECT_TRUE(menu->isOpen());
  // The owner is remembered apart from the tree of children, so a menu does not appear when the
  // button's children are walked.
  EXPECT_EQ(menu->owner(), button.get());
  EXPECT_EQ(button->children().size(), 0u) << "the menu is no child of its owner";
  EXPECT_EQ(core::Windows::of(host()).top<core::PopupMenu>(), menu);
  // The menu has two items. A pick of 3 is refused without closing it, which is why the next pick
  // still works.
  EXPECT_FALSE(menu->userPick(3));
  // One pick runs both the item's own action and itemSelected, which receives the number 2, and
  // then closes the menu.
  EXPECT_TRUE(menu->userPick(2));
  EXPECT_EQ(picked, (std::vector<double>{2}));
  EXPECT_EQ(ownAction, 1);
  EXPECT_FALSE(menu->isOpen());

  // A closed menu can be shown again, and it needs no owner to do so.
  menu->popup(nullptr, {0, 0});
  EXPECT_TRUE(menu->userDismiss());
  EXPECT_EQ(picked.size(), 1u) << "dismissing chooses nothing";

  // A menu made in a local variable lives while it is shown.
  std::weak_ptr<core::PopupMenu> local;
  {
    auto m = core::PopupMenu::make(button.get());
    m->addItem("Stopka");
    m->popup(button.get(), {0, 0});
    // A weak pointer watches the menu without prolonging its life, so after the block only the
    // record of shown windows can be keeping it.
    local = m;
  }
  ASSERT_FALSE(local.expired());
  // The temporary from lock() holds the menu through the pick and ends with this statement. Stored
  // in a variable, it would keep the next check from seeing the release.
  EXPECT_TRUE(local.lock()->userPick(1));
  EXPECT_TRUE(local.expired()) << "released once closed";
}

TEST_F(WindowsTest, DiagnosticsModeIsPerHostAndReachedByName) {
  EXPECT_FALSE(core::Diagnostyka::wlaczona());
  EXPECT_EQ(DIAGNOSTYKA()->sendClass("WLACZONA"), rt::Value(false));
  rt::Args on{true};
  // The one name serves both ways: without an argument it reads the mode, with one it sets the
  // mode and returns the new value.
  EXPECT_EQ(DIAGNOSTYKA()->sendClass("wlaczona", on), rt::Value(true));
  EXPECT_TRUE(core::Diagnostyka::wlaczona());
  auto saved = rt::Host::replace(std::make_unique<rt::Host>());
  // A new host starts with the mode off, although it is on in the host just set aside.
  EXPECT_FALSE(core::Diagnostyka::wlaczona());
  rt::Host::replace(std::move(saved));
  EXPECT_TRUE(core::Diagnostyka::wlaczona());
  // Diagnostyka():wlaczona as a host reads and sets it, like a member.
  DIAGNOSTYKA()->set("wlaczona", false);
  // Member names ignore case too, so this reads what was just set under "wlaczona".
  EXPECT_EQ(DIAGNOSTYKA()->get("Wlaczona"), rt::Value(false));
}

}  // namespace
