/*
 * Builds real widgets under a fresh page for each test and drives them from two sides: as the
 * program would, with setters such as ustawDana, and as a user would, with the user* calls. The
 * split matters because a program set must run no callback, while an accepted user action runs the
 * widget's slot. Tests then read back the value, the text, the recorded callback arguments, the
 * observers' changes or the focus. Later tests repeat the work through classes, messages and
 * members reached by name. The page owns its children, so widgets made earlier in a test stay
 * alive and can still react.
 */
#include "host/core/widget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/core/focus.h"
#include "host/core/opcje_custom.h"
#include "host/core/widgets.h"
#include "tests/fixtures/host_fixture.h"

namespace {

using core::Change;
using core::Slot;

class WidgetTest : public testing_host::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    page = std::make_shared<core::OpcjeCustom>();
    page->init();
  }

  // Binds every slot of `w` to a recorder: fired[slot name] counts the runs.
  void record(core::Widget& w) {
    // The names double as keys of fired and lastArgs, so a misspelt key in a test reads as zero
    // runs or empty arguments instead of failing to compile.
    const std::pair<Slot, const char*> slots[] = {
        {Slot::ItemSelected, "itemSelected"}, {Slot::Selected, "selected"},
        {Slot::BZmiana, "bZmiana"},           {Slot::BOpusc, "bOpusc"},
        {Slot::Activate, "activate"},         {Slot::LbClick, "lbClick"}};
    for (auto [s, name] : slots) {
      // The name is copied into a local because a structured binding cannot be captured by a
      // lambda before C++20. The lambda then holds its own string, while `this` ties the recorder
      // to the lifetime of the fixture.
      std::string n = name;
      w.slot(s) = rt::Value(rt::Callback([this, n](rt::Args& a) {
        // The entry appears with the first run, so an empty map proves that no recorded slot has
        // run at all.
        fired[n]++;
        lastArgs[n] = a;
        return rt::Value();
      }));
    }
  }

  std::shared_ptr<core::OpcjeCustom> page;
  std::map<std::string, int> fired;
  // Holds the arguments of the latest run for each slot name; an earlier run's arguments are
  // overwritten.
  std::map<std::string, rt::Args> lastArgs;
};

TEST_F(WidgetTest, ProgramSetRunsNoCallbackUserActionRunsItsOwnSlot) {
  // One row per kind of widget. userAct returns whether the widget accepted the action, slot names
  // the one callback expected to run, and a Nothing in valueAfter means the row has no value to
  // check.
  struct Case {
    const char* name;
    std::function<std::shared_ptr<core::Widget>(core::Widget*)> make;
    std::function<void(core::Widget&)> programSet;
    std::function<bool(core::Widget&)> userAct;
    const char* slot;
    rt::Value valueAfter;
  };
  const Case cases[] = {
      {"text field typing",
       [](core::Widget* p) {
         return core::PoleTekstowe::make(p, {150, 100}, {200, 20}, 45);
       },
       [](core::Widget& w) { w.ustawDana("nnnnn/RRRR"); },
       [](core::Widget& w) { return static_cast<core::EditField&>(w).userSetText("RR/nnnnn"); },
       "bZmiana", "RR/nnnnn"},
      {"check box tick",
       [](core::Widget* p) {
         return core::PoleZaznaczenia::make(p, {10, 100}, "Sprzedaż");
       },
       [](core::Widget& w) { w.ustawDana(true); },
       [](core::Widget& w) { return static_cast<core::PoleZaznaczenia&>(w).userTick(); },
       "selected", false},
      {"drop-down pick",
       [](core::Widget* p) {
         auto l = core::PoleZwijane::make(p, {110, -80}, {460, 200});
         l->addItem("wspólna dla całego roku");
         l->addItem("odrębna dla każdego z miesięcy");
         return l;
       },
       [](core::Widget& w) { w.ustawDana(1); },
       [](core::Widget& w) { return static_cast<core::PoleZwijane&>(w).userPick(2); },
       "itemSelected", 2},
      {"button press",
       [](core::Widget* p) {
         return core::ProstyPrzycisk::make(p, {10, 40}, {130, 20}, "Z datą");
       },
       [](core::Widget& w) { w.setCaption("Z datą"); },
       [](core::Widget& w) { return static_cast<core::ProstyPrzycisk&>(w).userPress(); },
       "activate", rt::Value()},
      {"picture click",
       [](core::Widget* p) {
         return core::Rysunek::make(p, {0, 60}, 11, {}, true);
       },
       [](core::Widget& w) {
         w.setPos({0, 0});
       },
       [](core::Widget& w) {
         return w.userClick({5, 7});
       },
       "lbClick", rt::Value()},
      {"file chosen",
       [](core::Widget* p) {
         return core::PoleWyboruPliku::make(p, {110, 10}, {290, 20});
       },
       [](core::Widget& w) { w.ustawDana("/tmp/a.zip"); },
       [](core::Widget& w) {
         return static_cast<core::PoleWyboruPliku&>(w).userChooseFile("/tmp/b.zip");
       },
       "bZmiana", "/tmp/b.zip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The recorders of all rows write into the same map, so counts of the previous row must go
    // before this one starts.
    fired.clear();
    // Widgets of earlier rows are still children of the page with their recorders installed.
    // Without this, focus left on one of them could move during this row's action and add a
    // callback to the count of other slots.
    core::focus().clear();
    auto w = c.make(page.get());
    // Recording has to start before the program set, or a callback wrongly run by it would go
    // unseen.
    record(*w);
    c.programSet(*w);
    EXPECT_TRUE(fired.empty()) << "a program set ran a callback";
    // A refusal must end the test here: with no callback run, lastArgs for this slot may be empty,
    // and back() on an empty list is undefined.
    ASSERT_TRUE(c.userAct(*w));
    EXPECT_EQ(fired[c.slot], 1);
    int others = 0;
    for (auto& [name, n] : fired) {
      if (name != c.slot) others += n;
    }
    EXPECT_EQ(others, 0) << "another slot ran too";
    // lastArgs is not cleared between rows, and two rows share bZmiana. Comparing with this very
    // widget tells the current row's arguments from those left by the text field.
    EXPECT_EQ(lastArgs[c.slot].back(), rt::Value(w)) << "the widget comes last";
    if (!c.valueAfter.isNothing()) {
      EXPECT_EQ(w->pobierzDana(), c.valueAfter);
    }
  }
}

TEST_F(WidgetTest, SlotArgumentsCarryTheItemTheStateAndThePosition) {
  auto list = core::PoleZwijane::make(page.get(), {110, 0}, {200, 200});
  list->addItem("DBFNTX");
  list->addItem("FOXCDX");
  auto box = core::PoleZaznaczenia::make(page.get(), {10, 0}, "Pokaż opcje zaawansowane");
  auto pic = core::Rysunek::make(page.get(), {0, 0}, 12);
  record(*list);
  record(*box);
  record(*pic);
  // Items are numbered from 1, so 2 is "FOXCDX" and the same number arrives as the first argument.
  list->userPick(2);
  EXPECT_EQ(lastArgs["itemSelected"][0], rt::Value(2));
  box->userTick();
  // A new check box holds false, so the first tick reports the state after the change, true.
  EXPECT_EQ(lastArgs["selected"][0], rt::Value(true));
  pic->userClick({3, 4});
  EXPECT_EQ(core::pointFrom(lastArgs["lbClick"][0]), (core::Point{3, 4}));
}

TEST_F(WidgetTest, UserActionsOnDisabledHiddenOrReadOnlyWidgetsAreRefused) {
  auto list = core::PoleZwijane::make(page.get(), {120, 0}, {275, 200});
  list->addItem("użytkownik i hasło", "haslo");
  list->addItem("Zaloguj się przez Google", "gmail-api");
  // Selecting by stored value while the list is still enabled gives the refused pick below
  // something to leave unchanged: item 2 would have made it "gmail-api".
  list->ustawDana("haslo");
  list->disable();
  record(*list);
  EXPECT_FALSE(list->userPick(2));
  EXPECT_EQ(list->pobierzDana(), rt::Value("haslo"));

  auto frame = core::Ramka::make(page.get(), {10, 0}, {560, 140});
  // The field sits two levels below the page, so hiding the frame tests its direct parent and
  // disabling the page tests an ancestor further up.
  auto inFrame = core::PoleTekstowe::make(frame.get(), {100, 100}, {340, 20}, 100);
  record(*inFrame);
  frame->hide();
  EXPECT_TRUE(inFrame->isVisible()) << "own flag unchanged";
  EXPECT_FALSE(inFrame->isShowing());
  EXPECT_FALSE(inFrame->userType("x"));
  frame->show();
  inFrame->setEditable(false);
  EXPECT_FALSE(inFrame->userType("x"));
  // Each obstacle is lifted before the next is set, so every refusal has a single cause.
  inFrame->setEditable(true);
  page->disable();
  EXPECT_FALSE(inFrame->userType("x")) << "a disabled ancestor refuses input";
  page->enable();
  EXPECT_TRUE(inFrame->userType("x"));
  EXPECT_EQ(fired["itemSelected"], 0);
  // Four attempts to type were made: three refused and the last accepted. A count of one shows
  // that a refused keystroke runs no callback.
  EXPECT_EQ(fired["bZmiana"], 1);
}

TEST_F(WidgetTest, TypingRunsBZmianaPerKeystrokeWithinTheFieldsLimits) {
  auto f = core::PoleTekstowe::make(page.get(), {150, 0}, {200, 20}, 5);
  std::vector<std::string> seen;
  // The callback reads the text back from the field, so the entries in seen prove that the text is
  // already updated when bZmiana runs.
  f->onChange([&] { seen.push_back(f->text()); });
  // Six characters are typed into a field of five. The call still returns true because part of the
  // input was taken, and the dropped sixth adds no entry to seen. Several of the letters take two
  // bytes in UTF-8, so the limit must count characters, not bytes.
  EXPECT_TRUE(f->userType("żółw!?"));
  EXPECT_EQ(f->text(), "żółw!") << "the sixth character is beyond the length";
  EXPECT_EQ(seen, (std::vector<std::string>{"ż", "żó", "żół", "żółw", "żółw!"}));

  // A length of 0 lifts the limit: the five characters present grow to seven below.
  f->setMaxLength(0);
  // Position 1 lies after the first letter, not inside its two bytes. The "a" and "b" go in there
  // and leave the insertion point at 3, so the backspace of 2 removes exactly those two.
  f->setInsertionPoint(1);
  seen.clear();
  f->userType("a\nb");
  EXPECT_EQ(f->text(), "żabółw!") << "a one-line field drops Enter";
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_TRUE(f->userBackspace(2));
  EXPECT_EQ(f->text(), "żółw!");

  f->ustawDana("a much longer text set by the program");
  EXPECT_EQ(f->pobierzDana(), rt::Value("a much longer text set by the program"))
      << "a program value is never cut";

  auto pattern = core::PoleTekstowe::make(page.get(), {150, 0}, {200, 20}, 45);
  pattern->ustawDana("RR/nnnnn");
  int edits = 0;
  pattern->onChange([&] { ++edits; });
  EXPECT_TRUE(pattern->userSetText("RR/nnnnn")) << "retyping the same text is still an edit";
  // The whole replacement counts as one edit, however many characters it holds, which is why edits
  // ends at 2 after two calls.
  EXPECT_TRUE(pattern->userSetText("RR/MM\r\nnnnnn"));
  EXPECT_EQ(pattern->text(), "RR/MM") << "a pasted line break ends a one-line text";
  EXPECT_EQ(edits, 2);

  auto pass = core::PoleTekstowe::make(page.get(), {120, 0}, {275, 20}, 200);
  pass->setUnReadable(true);
  pass->userType("tajne");
  // One bullet stands for each of the five characters; only the shown text is masked, the value
  // stays readable to the program.
  EXPECT_EQ(pass->shownText(), "•••••");
  EXPECT_EQ(pass->pobierzDana(), rt::Value("tajne"));
}

TEST_F(WidgetTest, NumberFieldsTakeOnlyNumbersOfTheirFormat) {
  auto port = core::PoleLiczby::make(page.get(), {120, 0}, {25, 20});
  // The checks below show the effect of this format: at most three digits, no decimals and no
  // minus sign.
  port->Ustaw(3, 0, false, 0);
  port->ustawDana(587);
  EXPECT_EQ(port->text(), "587");
  port->ustawDana(0);
  // An emptied number field reads as 0, not as Nothing, so callers can calculate with the value
  // without a check.
  port->userSetText("");
  EXPECT_EQ(port->pobierzDana(), rt::Value(0));
  // Filtering goes character by character: 4, 6 and 5 are kept, the letter, sign and point are
  // skipped, and the 9 is dropped because three digits are already there.
  port->userType("4a6-5.9");
  EXPECT_EQ(port->pobierzDana(), rt::Value(465)) << "letters, sign and point are dropped";
  port->userType("1");
  EXPECT_EQ(port->pobierzDana(), rt::Value(465)) << "no fourth digit";
  port->ustawDana(123456);
  EXPECT_EQ(port->pobierzDana(), rt::Value(123456)) << "a program value is kept whole";

  auto amount = core::PoleZlotowki::make(page.get(), {120, 0}, {80, 20}, "zł");
  // This format allows a sign and two decimals. Shorter values are padded, so -12.5 shows as
  // "-12,50", with a comma as the decimal sign.
  amount->Ustaw(6, 2, true);
  amount->ustawDana(-12.5);
  EXPECT_EQ(amount->text(), "-12,50");
  amount->ustawDana(-12.345);
  EXPECT_EQ(amount->text(), "-12,345") << "shown as held, not rounded";
  EXPECT_EQ(amount->pobierzDana(), rt::Value(-12.345));
  amount->userSetText("7,5");
  EXPECT_EQ(amount->pobierzDana(), rt::Value(7.5));
  // Three decimals are one too many. Unlike typing, which drops single characters, setting the
  // whole text is refused outright.
  EXPECT_FALSE(amount->userSetText("7,555"));
  // Program text is read with a decimal point although the field displays and accepts a comma.
  amount->ustawDana("3.25");
  EXPECT_EQ(amount->pobierzDana(), rt::Value(3.25));
  // Text that is no number clears the field, so the earlier 3.25 does not survive and the value
  // falls back to 0.
  amount->ustawDana("abc");
  EXPECT_EQ(amount->text(), "");
  EXPECT_EQ(amount->pobierzDana(), rt::Value(0));
}

TEST_F(WidgetTest, DropDownByItemNumberStoredValueAndText) {
  auto numbered = core::PoleZwijane::make(page.get(), {110, 0}, {460, 200});
  for (const char* t :
       {"Księguj w tym samym programie", "Eksportuj dokumenty księgowe do innego programu",
        "Nie księguj dokumentów"}) {
    numbered->addItem(t);
  }
  // No selection is reported as Nothing rather than 0, which keeps it apart from an item number.
  EXPECT_TRUE(numbered->pobierzDana().isNothing()) << "nothing selected yet";
  EXPECT_EQ(numbered->pobierzZawartosc(), "");
  numbered->ustawDana(3);
  EXPECT_EQ(numbered->pobierzDana(), rt::Value(3));
  EXPECT_EQ(numbered->pobierzZawartosc(), "Nie księguj dokumentów");
  // Valid numbers here are 1 to 3, so 4 and 0 test both edges.
  numbered->ustawDana(4);
  numbered->ustawDana(0);
  // Converting a double this large, or a NaN, to an integer is undefined in C++, so the range must
  // be checked on the double before it becomes an item number.
  numbered->ustawDana(1e300);
  numbered->ustawDana(-1e300);
  numbered->ustawDana(std::nan(""));
  numbered->ustawZawartosc("Nie ma takiej");
  EXPECT_EQ(numbered->pobierzDana(), rt::Value(3))
      << "out of range and unknown text change nothing";
  numbered->ustawZawartosc("Księguj w tym samym programie");
  EXPECT_EQ(numbered->pobierzDana(), rt::Value(1));

  auto valued = core::PoleZwijane::make(page.get(), {120, 0}, {275, 200});
  const std::pair<const char*, const char*> protocols[] = {
      {"domyślny", ""}, {"SSLv3", "ssl3"}, {"TLS 1.2", "tls12"}, {"żaden", "none"}};
  // Giving items a stored value changes what the list's data means: ustawDana and pobierzDana now
  // deal in stored values instead of item numbers.
  for (auto [shown, stored] : protocols) valued->addItem(shown, stored);
  valued->ustawDana("");
  EXPECT_EQ(valued->selectedItem(), 1) << "the empty text is a stored value like any other";
  valued->ustawDana("tls12");
  EXPECT_EQ(valued->pobierzDana(), rt::Value("tls12"));
  EXPECT_EQ(valued->pobierzZawartosc(), "TLS 1.2");
  // Read as an item number, 2 would select "SSLv3"; the selection has to stay on "TLS 1.2".
  valued->ustawDana(2);
  EXPECT_EQ(valued->pobierzDana(), rt::Value("tls12")) << "a number is not an item value here";
  valued->userPick(4);
  EXPECT_EQ(valued->pobierzDana(), rt::Value("none"));
  // The two readings differ for the same selection: the data is "none", while the snapshot is 4,
  // the item's place in the list.
  EXPECT_EQ(valued->snapshot(), rt::Value(4)) << "the snapshot keeps the item number";
}

TEST_F(WidgetTest, MultiLineInsertsAtTheInsertionPointAndSetDataReplaces) {
  // The three flags are horizontal scrolling, vertical scrolling and word wrap, in that order.
  auto body = core::PoleOpisu::make(page.get(), {100, 0}, {450, 130}, false, true, true);
  body->setData("Dzień dobry,\r\nw załączeniu nota.");
  body->WstawDana(" %kwota%");
  EXPECT_EQ(body->text(), "Dzień dobry,\r\nw załączeniu nota. %kwota%")
      << "after setData the insertion point is at the end";
  body->userSetInsertionPoint(5);
  // Insertion moves the insertion point past the new text: from 5 to 6 after "X" and to 7 after
  // "Y". Were it left in place, the result would read "YX".
  body->WstawDana("X");
  body->WstawDana("Y");
  EXPECT_EQ(body->text(), "DzieńXY dobry,\r\nw załączeniu nota. %kwota%");
  EXPECT_EQ(body->insertionPoint(), 7u);
  body->setInsertionPoint(1000);
  // The line break counts as two characters, CR and LF: 14 on the first line, 2 for the break and
  // 26 after it make 42.
  EXPECT_EQ(body->insertionPoint(), 42u) << "clamped to the characters of the text";
  body->setData("nowy");
  EXPECT_EQ(body->text(), "nowy");

  // A selection is replaced, counted in characters; any later change of the
  // text or of the insertion point drops it.
  body->setData("Zażółć gęślą jaźń");
  // The selection runs backwards, from 12 to 6, and covers the space and the word after it.
  // Replacing these six characters with the eight of "%podpis%" puts the insertion point at 6 + 8
  // = 14.
  body->userSelect(12, 6);
  EXPECT_TRUE(body->hasSelection());
  body->WstawDana("%podpis%");
  EXPECT_EQ(body->text(), "Zażółć%podpis% jaźń");
  EXPECT_EQ(body->insertionPoint(), 14u);
  EXPECT_FALSE(body->hasSelection());
  body->setSelection(0, 3);
  // Moving the insertion point must drop the selection just made; otherwise the ">" would replace
  // the first three letters instead of going in front of them.
  body->setInsertionPoint(0);
  body->WstawDana(">");
  EXPECT_EQ(body->text(), ">Zażółć%podpis% jaźń");
  body->setData("nowy");

  // A lone LF and an existing CR LF both end up as one CR LF, so the second break is not doubled.
  body->userSetText("x\ny\r\nz");
  EXPECT_EQ(body->text(), "x\r\ny\r\nz") << "pasted line breaks become CR LF";
  body->userSetText("");
  body->userType("a\nb");
  EXPECT_EQ(body->text(), "a\r\nb") << "Enter in a multi-line field is CR LF";
}

TEST_F(WidgetTest, MacroButtonPressLeavesTheEditedFieldBeforeItsAction) {
  auto subject = core::PoleOpisu::make(page.get(), {100, 240}, {450, 20}, false, false, false);
  auto body = core::PoleOpisu::make(page.get(), {100, 100}, {450, 130}, false, true, true);
  auto button = core::ProstyPrzycisk::make(page.get(), {10, 70}, {130, 20}, "Kwota");
  // Starts at a definite field, so a press made before any field has been left still has somewhere
  // to insert.
  std::shared_ptr<core::PoleOpisu> target = subject;
  subject->onLeave([&] { target = subject; });
  body->onLeave([&] { target = body; });
  button->onActivate([&] { target->WstawDana("%kwota%"); });

  button->userPress();
  EXPECT_EQ(subject->text(), "%kwota%");
  // Typing also gives body the focus. The press then runs body's leave callback first, which sets
  // target, and only afterwards the button's action. In the reverse order the macro would land in
  // subject, the previous target.
  body->userType("Do zapłaty: ");
  button->userPress();
  EXPECT_EQ(body->text(), "Do zapłaty: %kwota%");
  subject->userFocus();
  button->userPress();
  // The second macro follows the first because subject kept its insertion point while body was
  // being edited.
  EXPECT_EQ(subject->text(), "%kwota%%kwota%");
}

TEST_F(WidgetTest, ObserversAreToldEachChangeOnce) {
  auto box = core::PoleZaznaczenia::make(page.get(), {10, 0}, "Korzystaj z TLS/SSL");
  std::vector<Change> changes;
  int id = box->observe([&](core::Widget& w, Change c) {
    // The observer gets a reference to the widget itself, so one observer could serve several
    // widgets and tell them apart.
    EXPECT_EQ(&w, box.get());
    changes.push_back(c);
  });
  box->ustawDana(true);
  // Setting a value that is already held reports nothing, and neither does the second disable()
  // below; the expected list therefore has one Value and one Enabled.
  box->ustawDana(true);
  box->disable();
  box->disable();
  box->hide();
  box->setPos({10, -30});
  box->setSize({200, 20});
  box->setCaption("Sprawdzaj certyfikaty SSL");
  box->setCargo(false);
  box->setFocus();
  box->invalidateRect();
  EXPECT_EQ(changes, (std::vector<Change>{Change::Value, Change::Enabled, Change::Visible,
                                          Change::Position, Change::Size, Change::Caption,
                                          Change::Property, Change::Focus, Change::Repaint}));

  std::vector<Change> pageChanges;
  // Attached after the box was made, so the page reports just the arrival of the list.
  page->observe([&](core::Widget&, Change c) { pageChanges.push_back(c); });
  auto list = core::PoleZwijane::make(page.get(), {0, 0}, {100, 200});
  EXPECT_EQ(pageChanges, (std::vector<Change>{Change::Children}));
  changes.clear();
  // The id returned by observe is what removes the observer; the value change that follows must
  // not reach it.
  box->unobserve(id);
  box->ustawDana(false);
  EXPECT_TRUE(changes.empty());

  std::vector<Change> listChanges;
  list->observe([&](core::Widget&, Change c) { listChanges.push_back(c); });
  list->addItem("a");
  // The local pointer keeps the object alive after destroy(), so the observers' record and the
  // parent's child list can be checked safely afterwards.
  list->destroy();
  EXPECT_EQ(listChanges, (std::vector<Change>{Change::Items, Change::Destroyed}));
  EXPECT_EQ(page->children().size(), 1u) << "a destroyed widget leaves its parent";
}

TEST_F(WidgetTest, FocusIsRecordedProgramFocusRunsNoLeaveCallback) {
  auto a = core::PoleTekstowe::make(page.get(), {100, 0}, {200, 20});
  auto b = core::PoleTekstowe::make(page.get(), {100, -30}, {200, 20});
  int leftA = 0;
  a->onLeave([&] { ++leftA; });
  std::vector<std::pair<core::Widget*, core::Widget*>> moves;
  core::focus().observe([&](core::Widget* lost, core::Widget* gained) {
    moves.push_back({lost, gained});
  });

  a->setFocus();
  EXPECT_EQ(core::focus().focused(), a.get());
  EXPECT_TRUE(a->hasFocus());
  b->setFocus();
  // Both setFocus calls have moved the focus by now, yet a's callback has not run; it runs later,
  // when userFocus on b takes the focus from a.
  EXPECT_EQ(leftA, 0) << "the program moving the focus runs no callback";
  a->userFocus();
  b->userFocus();
  EXPECT_EQ(leftA, 1);
  EXPECT_EQ(core::focus().focused(), b.get());
  EXPECT_FALSE(a->userLeave()) << "a has no focus to leave";
  // The moves go to a, b, a and b. The refused userLeave adds none, and program moves are observed
  // just like the user's.
  ASSERT_EQ(moves.size(), 4u);
  EXPECT_EQ(moves[1].first, a.get());
  EXPECT_EQ(moves[1].second, b.get());

  // Focus is held as a plain pointer here, so destroying the focused widget has to clear it or it
  // would point at a widget no longer in use.
  b->destroy();
  EXPECT_EQ(core::focus().focused(), nullptr);
}

TEST_F(WidgetTest, ByNameFaceCreatesWidgetsAndReachesTheirMessages) {
  // The order is parent, position, size and then the class's own argument, here the maximum length
  // of 45.
  rt::Args args{rt::Value(page), core::toValue(core::Point{150, 70}),
                core::toValue(core::Size{200, 20}), 45};
  auto w = core::Widget::newWithArgs(*POLETEKSTOWE(), args);
  ASSERT_EQ(page->children().back(), w);
  EXPECT_EQ(w->currentPos(), (core::Point{150, 70}));
  EXPECT_EQ(static_cast<core::EditField&>(*w).maxLength(), 45u);
  // Message names are matched without regard to case, as "CREATE" and "pobierzdana" show. The
  // argument of this one becomes the widget's help value.
  w->call("CREATE", 975);
  EXPECT_EQ(w->help(), rt::Value(975));
  w->call("UstawDana", "nnnnn/RRRR/CCCCCCCCC");
  EXPECT_EQ(w->call("pobierzdana"), rt::Value("nnnnn/RRRR/CCCCCCCCC"));
  int runs = 0;
  // Setting the member by name fills the same slot that typing runs, so callbacks from either
  // route are interchangeable.
  w->set("bZmiana", rt::Value(rt::Callback([&](rt::Args&) {
           ++runs;
           return rt::Value();
         })));
  static_cast<core::EditField&>(*w).userType("x");
  EXPECT_EQ(runs, 1);
  w->set("cargo", true);
  EXPECT_EQ(w->cargo(), rt::Value(true));
  w->call("setPos", core::toValue(core::Point{10, 20}));
  EXPECT_EQ(core::pointFrom(w->call("currentPos")), (core::Point{10, 20}));
  EXPECT_TRUE(w->isKindOf("Widget"));

  // The same arguments serve the drop-down, whose creation goes through despite the trailing 45.
  auto list = core::Widget::newWithArgs(*POLEZWIJANE(), args);
  list->call("addItem", "Microsoft OneDrive");
  list->call("addItem", "Inny/własny/ścieżka sieciowa");
  list->call("ustawZawartosc", "Inny/własny/ścieżka sieciowa");
  EXPECT_EQ(list->call("pobierzZawartosc"), rt::Value("Inny/własny/ścieżka sieciowa"));
  EXPECT_EQ(page->call("childList").asArray()->size(), 2u);

  rt::Args frameArgs{rt::Value(page), core::toValue(core::Point{10, 280}),
                     core::toValue(core::Size{560, 140})};
  auto frame = core::Widget::newWithArgs(*RAMKA(), frameArgs);
  EXPECT_EQ(frame->currentSize(), (core::Size{560, 140}));

  // A text where the position belongs cannot be converted, and the error surfaces as an exception
  // from the creation.
  rt::Args bad{rt::Value(page), "nie położenie"};
  EXPECT_THROW(core::Widget::newWithArgs(*NAPIS(), bad), rt::RuntimeError);

  // The class's own `new`, as a host sends it by name, takes the same arguments.
  rt::Args labelArgs{rt::Value(page), core::toValue(core::Point{10, 40}), "Temat"};
  rt::Value label = NAPIS()->send("NEW", labelArgs);
  ASSERT_TRUE(label.isObject());
  EXPECT_EQ(rt::ObjectPtr(page->children().back()), label.asObject());
  EXPECT_EQ(label.asObject()->call("pobierzDana"), rt::Value("Temat"));
  EXPECT_EQ(core::pointFrom(label.asObject()->call("currentPos")), (core::Point{10, 40}));
}

// Every widget class of the core library made by its class's own `new`, as a
// host writes it: parent, position, then the class's arguments in their order.
TEST_F(WidgetTest, EachClassTakesItsNewArgumentsInOrder) {
  using core::Point;
  using core::Size;
  using core::toValue;
  const rt::Value at = toValue(Point{100, 70});
  // cls holds the function that yields the class object, so the class is looked up when the row
  // runs, not when the table is built. size and caption are the expected results, and check may be
  // empty.
  struct Case {
    const char* name;
    rt::ClassObject* (*cls)();
    rt::Args classArgs;
    Size size;
    std::string caption;
    std::function<void(core::Widget&)> check;
  };
  // Rows without a size argument expect one derived from the caption at 7 per character: "Temat:"
  // has 6, giving 42. The check box adds 20, so its 19 characters give 153.
  const Case cases[] = {
      {"Napis", NAPIS, {"Temat:"}, {42, 20}, "Temat:", nullptr},
      {"PoleTekstowe",
       POLETEKSTOWE,
       {toValue(Size{200, 20}), 45},
       {200, 20},
       "",
       [](core::Widget& w) { EXPECT_EQ(dynamic_cast<core::EditField&>(w).maxLength(), 45u); }},
      {"PoleEmail",
       POLEEMAIL,
       {toValue(Size{340, 20}), 100},
       {340, 20},
       "",
       [](core::Widget& w) { EXPECT_EQ(dynamic_cast<core::EditField&>(w).maxLength(), 100u); }},
      {"PoleLiczby", POLELICZBY, {toValue(Size{25, 20})}, {25, 20}, "", nullptr},
      {"PoleZlotowki",
       POLEZLOTOWKI,
       {toValue(Size{80, 20}), "s"},
       {80, 20},
       "",
       [](core::Widget& w) { EXPECT_EQ(dynamic_cast<core::PoleZlotowki&>(w).unit(), "s"); }},
      {"PoleZaznaczenia",
       POLEZAZNACZENIA,
       {"Korzystaj z TLS/SSL"},
       {20 + 7 * 19, 20},
       "Korzystaj z TLS/SSL",
       [](core::Widget& w) { EXPECT_EQ(w.pobierzDana(), rt::Value(false)); }},
      {"PoleZwijane", POLEZWIJANE, {toValue(Size{460, 200})}, {460, 200}, "", nullptr},
      {"PoleOpisu",
       POLEOPISU,
       {toValue(Size{450, 130}), false, true, true},
       {450, 130},
       "",
       [](core::Widget& w) {
         // A cast to a reference throws if the class made is of another type, so a wrong row
         // cannot pass unnoticed.
         auto& o = dynamic_cast<core::PoleOpisu&>(w);
         EXPECT_FALSE(o.horizontalScroll());
         EXPECT_TRUE(o.verticalScroll());
         EXPECT_TRUE(o.wordWrap());
       }},
      {"PoleWyboruPliku", POLEWYBORUPLIKU, {toValue(Size{290, 20})}, {290, 20}, "", nullptr},
      {"ProstyPrzycisk",
       PROSTYPRZYCISK,
       {toValue(Size{130, 20}), "Z datą"},
       {130, 20},
       "Z datą",
       nullptr},
      {"PrzyciskZIkona",
       PRZYCISKZIKONA,
       {toValue(Size{130, 20}), "Pomoc", 11},
       {130, 20},
       "Pomoc",
       [](core::Widget& w) { EXPECT_EQ(dynamic_cast<core::PrzyciskZIkona&>(w).icon(), 11); }},
      {"Ramka", RAMKA, {toValue(Size{560, 140})}, {560, 140}, "", nullptr},
      {"RamkaGrupujaca", RAMKAGRUPUJACA, {toValue(Size{560, 140})}, {560, 140}, "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rt::Args args{rt::Value(page), at};
    args.insert(args.end(), c.classArgs.begin(), c.classArgs.end());
    rt::Value made = c.cls()->send("new", args);
    ASSERT_TRUE(made.isObject());
    auto w = std::dynamic_pointer_cast<core::Widget>(made.asObject());
    ASSERT_TRUE(w);
    EXPECT_EQ(w->className(), c.name);
    EXPECT_EQ(w->parent(), page.get());
    // Widgets of earlier rows stay on the page, so the newest is the last child, not the sole one.
    EXPECT_EQ(page->children().back(), w);
    EXPECT_EQ(w->currentPos(), (Point{100, 70}));
    EXPECT_EQ(w->currentSize(), c.size);
    EXPECT_EQ(w->caption(), c.caption);
    // Calling an empty std::function throws, hence the test for rows that passed nullptr.
    if (c.check) c.check(*w);
  }
}

TEST_F(WidgetTest, AWidgetCannotBePlacedInsideItself) {
  auto frame = core::Ramka::make(page.get(), {10, 0}, {560, 140});
  auto inner = core::RamkaGrupujaca::make(frame.get(), {10, 10}, {500, 100}, "Serwer");
  // Two cycles are tried: a frame as its own parent, and the page beneath its own grandchild.
  // Either would make a walk up the parents endless.
  EXPECT_THROW(frame->attachTo(frame.get()), rt::RuntimeError);
  EXPECT_THROW(page->attachTo(inner.get()), rt::RuntimeError);
  EXPECT_EQ(page->parent(), nullptr) << "a refused move changes nothing";
  EXPECT_EQ(frame->parent(), page.get());
  // Moving takes the widget out of its old parent's list as well as appending it to the new one,
  // so it never has two parents.
  inner->attachTo(page.get());
  EXPECT_EQ(page->children().back(), inner) << "moving a child up is fine";
  EXPECT_TRUE(frame->children().empty());
}

}  // namespace
