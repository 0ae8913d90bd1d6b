/*
 * Checks the macro pick lists of the invoice and bill pages through the calls a page itself would
 * make. The fixture builds a page, and byName() creates a list on it from a class name, so class
 * lookup, argument passing and parenting are exercised together. Choosing a row sends its macro to
 * the field held in oPole. That target follows the focus, because a field's leave handler stores
 * the field there before the choice is carried out. Rows are counted from 1 throughout.
 */
#include "host/services/pole_makr.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "host/core/opcje_custom.h"
#include "host/core/widgets.h"
#include "tests/fixtures/host_fixture.h"

namespace {

using services::Makro;

class PoleMakrTest : public testing_host::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    page = std::make_shared<core::OpcjeCustom>();
    page->init();
  }
  // The list as a page builds it: the class by name, `new` with the page,
  // a position and a size.
  std::shared_ptr<services::PoleMakr> byName(const char* className) {
    // An unknown name and a class that is not a PoleMakr both end as a null pointer, so the caller
    // has to check the result before using it.
    rt::ClassObject* cls = rt::findClass(className);
    if (!cls) return nullptr;
    rt::Args args{rt::Value(page), core::toValue(core::Point{10, 20}),
                  core::toValue(core::Size{560, 180})};
    return std::dynamic_pointer_cast<services::PoleMakr>(core::Widget::newWithArgs(*cls, args));
  }
  // Finds the row by the stored macro, not the displayed text, and turns the zero-based index into
  // the one-based row that userChoose() takes. A missing macro fails the test and gives 0, a row
  // userChoose() refuses.
  int row(const services::PoleMakr& list, const std::string& macro) {
    for (std::size_t i = 0; i < list.items().size(); ++i) {
      if (list.items()[i].value == rt::Value(macro)) return static_cast<int>(i) + 1;
    }
    ADD_FAILURE() << macro << " is not in the list";
    return 0;
  }
  std::shared_ptr<core::OpcjeCustom> page;
};

TEST_F(PoleMakrTest, ListsAreFoundByNameAndBuiltOnThePage) {
  struct Case {
    const char* className;
    std::set<std::string> required;
  };
  const Case cases[] = {
      {"PoleMakrFaktury",
       {"%numerFaktury%", "%dataWystawieniaFaktury%", "%terminPlatnosciFaktury%", "%kwotaBrutto%",
        "%kwotaDoZaplaty%", "%nazwaNabywcy%", "%nazwaSprzedawcy%", "%numerKonta%", "%podpis%"}},
      {"PoleMakrRachunku",
       {"%numerRachunku%", "%kwotaDoZaplaty%", "%nazwaNabywcy%", "%nazwaSprzedawcy%",
        "%numerKonta%", "%podpis%"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.className);
    auto list = byName(c.className);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->parent(), page.get());
    EXPECT_EQ(list->currentPos(), (core::Point{10, 20}));
    EXPECT_EQ(list->currentSize(), (core::Size{560, 180}));
    EXPECT_EQ(page->children().back(), list);
    std::set<std::string> seen;
    for (const auto& item : list->items()) {
      const std::string macro = item.value.asText();
      // insert() reports false for a macro already in the set, so a duplicate row is caught here
      // while the set is being filled for the required check below.
      EXPECT_TRUE(seen.insert(macro).second) << macro << " twice";
      EXPECT_EQ(macro.front(), '%');
      EXPECT_EQ(macro.back(), '%');
      // The row shows a description before the macro itself.
      EXPECT_GT(item.text.size(), macro.size() + 3) << item.text;
      EXPECT_EQ(item.text.substr(item.text.size() - macro.size()), macro);
    }
    for (const std::string& r : c.required) EXPECT_TRUE(seen.count(r)) << r;
  }
  EXPECT_EQ(byName("PoleMakrFaktury")->items().front().text, "Numer faktury — %numerFaktury%");
}

TEST_F(PoleMakrTest, ChoiceGoesIntoTheTargetAtTheCursorOrOverTheSelection) {
  auto list = byName("PoleMakrFaktury");
  auto subject = core::PoleOpisu::make(page.get(), {100, 300}, {470, 20}, false, false, false);
  auto body = core::PoleOpisu::make(page.get(), {100, 160}, {470, 130}, false, true, true);
  // The page keeps the target on the field left last, by name as a page does.
  subject->onLeave([&] { list->set("oPole", rt::Value(subject)); });
  body->onLeave([&] { list->set("oPole", rt::Value(body)); });
  // No field has been left yet, so neither handler has run and the first target has to be set by
  // hand.
  list->set("oPole", rt::Value(subject));

  // Before either field was touched: into the first one.
  EXPECT_TRUE(list->userChoose(row(*list, "%numerFaktury%")));
  EXPECT_EQ(subject->text(), "%numerFaktury%");
  EXPECT_EQ(list->currentItem(), row(*list, "%numerFaktury%"));
  EXPECT_TRUE(subject->hasFocus()) << "the field takes the focus back";

  // Typed in the body, then a double click in the list: the body loses the
  // focus first, becomes the target and gets the macro at its cursor.
  body->userType("Dzień dobry, faktura  w załączeniu.");
  // Positions count characters, not bytes: "Dzień dobry, faktura " is 21 characters although ń
  // takes two bytes. The macro adds 14, which puts the cursor at 35.
  body->userSetInsertionPoint(21);
  list->userChoose(row(*list, "%numerFaktury%"));
  EXPECT_EQ(body->text(), "Dzień dobry, faktura %numerFaktury% w załączeniu.");
  EXPECT_EQ(body->insertionPoint(), 35u);

  // A selection is replaced.
  body->userSelect(36, 49);
  list->userChoose(row(*list, "%podpis%"));
  EXPECT_EQ(body->text(), "Dzień dobry, faktura %numerFaktury% %podpis%");

  // Back in the subject.
  subject->userSetInsertionPoint(0);
  list->userChoose(row(*list, "%dataWystawieniaFaktury%"));
  EXPECT_EQ(subject->text(), "%dataWystawieniaFaktury%%numerFaktury%");
}

TEST_F(PoleMakrTest, ChoiceWithoutTargetOrOnADisabledListDoesNothing) {
  auto list = byName("PoleMakrRachunku");
  auto footer = core::PoleOpisu::make(page.get(), {100, 160}, {470, 130}, false, true, true);
  int selected = 0;
  list->onItemSelected([&] { ++selected; });
  // Success here means that the row was selected, not that text was inserted, so the selection
  // event still fires.
  EXPECT_TRUE(list->userChoose(1)) << "no target: the choice inserts nothing";
  EXPECT_EQ(selected, 1);
  EXPECT_FALSE(list->userChoose(0));
  EXPECT_FALSE(list->userChoose(static_cast<int>(list->items().size()) + 1));

  list->oPole = footer;
  list->disable();
  EXPECT_FALSE(list->userChoose(1));
  EXPECT_EQ(footer->text(), "");
  // The count is still 1: the two rows out of range and the choice on the disabled list raised no
  // event.
  EXPECT_EQ(selected, 1);

  list->enable();
  // An empty value clears the target, and reading it back gives nothing rather than the former
  // field.
  list->set("oPole", rt::Value());
  EXPECT_TRUE(list->get("oPole").isNothing());
}

}  // namespace
