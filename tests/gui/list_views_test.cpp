// The Qt views of the text pages' pickers, shown through a view tree over a
// page: a double click or Enter in the macro list puts the macro into the
// field the user left, at its cursor or over its selection; the "Przykład"
// button opens the template menu under itself, and a chosen template
// replaces its field.
#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "gui/qt/widget_views.h"
#include "gui/qt/window_views.h"
#include "host/core/opcje_custom.h"
#include "host/core/page_driver.h"
#include "host/core/widgets.h"
#include "host/runtime/codepage.h"
#include "host/services/pole_makr.h"
#include "opcje/opcje.h"
#include "tests/fixtures/host_fixture.h"
#include "tests/gui/qt_app.h"

namespace {

using testing_gui::qtApp;

// Drives real Qt widgets with simulated mouse and key events and checks that the page's model
// objects and their views stay in step in both directions. Each fixture builds the model page
// first, then a window, a ViewTree that makes the views inside it, and a WindowBridge between
// window and host; teardown runs the other way. The first fixture assembles a page by hand from
// one memo and one macro list. The second takes a registered page from a PageDriver, with a
// template file written to disk beforehand.
class ListViewTest : public testing_host::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    qtApp();
    page = std::make_shared<core::OpcjeCustom>();
    page->init();
    body = core::PoleOpisu::make(page.get(), {100, 200}, {470, 130}, false, true, true);
    body->create();
    rt::Args args{rt::Value(page), core::toValue(core::Point{10, 10}),
                  core::toValue(core::Size{560, 180})};
    list = std::dynamic_pointer_cast<services::PoleMakr>(
        core::Widget::newWithArgs(*rt::findClass("PoleMakrFaktury"), args));
    ASSERT_NE(list, nullptr);
    // The list inserts into whatever oPole holds, and this callback is what sets it. Without it a
    // chosen macro would have no target field.
    body->onLeave([this] { list->oPole = body; });
    window = std::make_unique<QWidget>();
    window->resize(600, 400);
    tree = std::make_unique<gui::ViewTree>(*page, window.get(), 340);
    bridge = std::make_unique<gui::WindowBridge>(host(), window.get());
    window->show();
    window->activateWindow();
    // Qt delivers keyboard focus only in an active window, and both the leave callback and the
    // later focus check depend on it, so the setup stops here if activation fails.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    memo = qobject_cast<QPlainTextEdit*>(tree->viewOf(body.get()));
    qtList = qobject_cast<QListWidget*>(tree->viewOf(list.get()));
    ASSERT_NE(memo, nullptr);
    ASSERT_NE(qtList, nullptr);
  }
  void TearDown() override {
    // The bridge and the tree were built on the window, so they go before it, and all three go
    // while the host still exists.
    bridge.reset();
    tree.reset();
    window.reset();
    HostFixture::TearDown();
  }
  // The rectangle is in viewport coordinates, which is why the tests send their clicks to
  // qtList->viewport() and not to the list itself.
  QRect rowRect(int row) { return qtList->visualItemRect(qtList->item(row)); }

  std::shared_ptr<core::OpcjeCustom> page;
  std::shared_ptr<core::PoleOpisu> body;
  std::shared_ptr<services::PoleMakr> list;
  std::unique_ptr<QWidget> window;
  std::unique_ptr<gui::ViewTree> tree;
  std::unique_ptr<gui::WindowBridge> bridge;
  QPlainTextEdit* memo = nullptr;
  QListWidget* qtList = nullptr;
};

TEST_F(ListViewTest, TheListShowsEveryMacroWithItsDescription) {
  ASSERT_EQ(qtList->count(), static_cast<int>(list->items().size()));
  EXPECT_EQ(qtList->item(0)->text(), QStringLiteral("Numer faktury — %numerFaktury%"));
  EXPECT_EQ(qtList->currentRow(), -1);
  // The model counts items from 1 and Qt counts rows from 0, so item 3 is row 2. Qt's -1 above
  // means that no row is current.
  list->setCurrentItem(3);
  EXPECT_EQ(qtList->currentRow(), 2);
}

TEST_F(ListViewTest, ADoubleClickedMacroLandsAtTheCursorOfTheFieldLeft) {
  body->ustawDana("Faktura  w załączniku.");
  // The click gives the memo its focus but also moves the cursor, so position 8 has to be set
  // afterwards. That position lies between the two spaces after "Faktura", which leaves one space
  // on each side of the macro.
  QTest::mouseClick(memo->viewport(), Qt::LeftButton);
  QTextCursor c = memo->textCursor();
  c.setPosition(8);
  memo->setTextCursor(c);
  // The model must have followed the cursor set in Qt, because the insertion is made at the
  // model's position.
  ASSERT_EQ(body->insertionPoint(), 8u);

  QTest::mouseClick(qtList->viewport(), Qt::LeftButton, {}, rowRect(0).center());
  EXPECT_EQ(list->oPole, body) << "clicking into the list left the field";
  QTest::mouseDClick(qtList->viewport(), Qt::LeftButton, {}, rowRect(0).center());
  EXPECT_EQ(body->text(), "Faktura %numerFaktury% w załączniku.");
  EXPECT_EQ(memo->toPlainText(), QStringLiteral("Faktura %numerFaktury% w załączniku."));
  EXPECT_TRUE(memo->hasFocus()) << "the field takes the focus back to go on typing";
}

TEST_F(ListViewTest, EnterReplacesTheSelectionMadeInQt) {
  body->ustawDana("Faktura XXX w załączniku.");
  memo->setFocus();
  QTextCursor c = memo->textCursor();
  c.setPosition(8);
  // KeepAnchor leaves the anchor at 8 while the cursor goes to 11, so exactly the three letters
  // "XXX" are selected.
  c.setPosition(11, QTextCursor::KeepAnchor);
  memo->setTextCursor(c);
  EXPECT_TRUE(body->hasSelection());

  // Moving the focus makes the memo the field that was left. Its selection has to outlast the
  // change, or Enter would insert beside "XXX" instead of replacing it.
  qtList->setFocus();
  qtList->setCurrentRow(13);  // "%podpis%"
  EXPECT_EQ(list->currentItem(), 14);
  QTest::keyClick(qtList, Qt::Key_Return);
  EXPECT_EQ(body->text(), "Faktura %podpis% w załączniku.");
  EXPECT_EQ(memo->toPlainText(), QStringLiteral("Faktura %podpis% w załączniku."));
}

// Shares the build and teardown order of the fixture above, but waits only until the window is
// exposed; a test that needs keyboard focus must activate the window itself.
class TemplatePickerViewTest : public testing_host::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    qtApp();
    // The semicolon in the second template stands for a line break: the menu shows it as a space,
    // the model field gets CR LF and the Qt memo a single newline. The ampersand in the first one
    // is there to test menu texts.
    writeFile(coreFolder() / "Szablon" / "Szablon.ini",
              rt::utf8ToCp852("[RNNaglowek]\r\n1=\"Kowalski & Syn\"\r\n2=\"Drugi;nagłówek\"\r\n"));
    ASSERT_TRUE(driver.add(*OPCJEROZRACHUNKOWNOTA()));
    // The library's classes are reached by name, as the host reaches them.
    page = std::dynamic_pointer_cast<core::Widget>(driver.pages()[0].page);
    header = page->get("oNotaNaglowek").as<core::PoleOpisu>();
    window = std::make_unique<QWidget>();
    window->resize(600, 500);
    tree = std::make_unique<gui::ViewTree>(*page, window.get(), driver.pages()[0].startLine + 25);
    bridge = std::make_unique<gui::WindowBridge>(host(), window.get());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  void TearDown() override {
    bridge.reset();
    tree.reset();
    window.reset();
    HostFixture::TearDown();
  }
  // Searches the window's whole object tree and gives the first visible menu, or null when none is
  // open, which the caller must check.
  QMenu* shownMenu() {
    for (QMenu* m : window->findChildren<QMenu*>()) {
      if (m->isVisible()) return m;
    }
    return nullptr;
  }

  core::PageDriver driver;
  std::shared_ptr<core::Widget> page;
  std::shared_ptr<core::PoleOpisu> header;
  std::unique_ptr<QWidget> window;
  std::unique_ptr<gui::ViewTree> tree;
  std::unique_ptr<gui::WindowBridge> bridge;
};

TEST_F(TemplatePickerViewTest, TheMenuOpensUnderItsButtonAndTheChoiceReplacesTheField) {
  header->ustawDana("stary nagłówek");
  // The button is reached by position, as the fifth child of the page's first child. If the page's
  // order changes, this index must follow; the cast below notices only a widget that is not a
  // button.
  core::Widget& buttonModel = *page->children()[0]->children()[4];
  auto* button = qobject_cast<QPushButton*>(tree->viewOf(&buttonModel));
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
  QMenu* menu = shownMenu();
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->actions().size(), 2);
  EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("Drugi nagłówek"));
  // Qt derives iconText() from the action's text with the mnemonic marks taken out, so a single
  // ampersand would vanish here. It survives only if the menu text holds it doubled.
  EXPECT_EQ(menu->actions()[0]->iconText(), QStringLiteral("Kowalski & Syn")) << "no mnemonic";
  const QPoint under = button->mapToGlobal(QPoint(0, button->height()));
  EXPECT_LE(std::abs(menu->pos().x() - under.x()), 2) << "at the button's left edge";
  EXPECT_LE(std::abs(menu->pos().y() - under.y()), 2) << "right under the button";

  // Qt hides a menu before it reports the chosen item.
  menu->hide();
  menu->actions()[1]->trigger();
  QApplication::processEvents();
  EXPECT_EQ(header->text(), "Drugi\r\nnagłówek");
  auto* memo = qobject_cast<QPlainTextEdit*>(tree->viewOf(header.get()));
  ASSERT_NE(memo, nullptr);
  EXPECT_EQ(memo->toPlainText(), QStringLiteral("Drugi\nnagłówek"));
}

TEST_F(TemplatePickerViewTest, AMacroButtonClickedAfterTypingInsertsIntoThatField) {
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  auto body = page->get("oNotaTresc").as<core::PoleOpisu>();
  auto* memo = qobject_cast<QPlainTextEdit*>(tree->viewOf(body.get()));
  ASSERT_NE(memo, nullptr);
  QTest::mouseClick(memo->viewport(), Qt::LeftButton);
  QTest::keyClicks(memo, "Kwota: ");
  core::Widget* kwota = nullptr;
  // The button is looked up by caption among the children of the page's second child; with several
  // matches the last one would win.
  for (const auto& w : page->children()[1]->children()) {
    if (w->caption() == "Kwota") kwota = w.get();
  }
  ASSERT_NE(kwota, nullptr);
  auto* button = qobject_cast<QPushButton*>(tree->viewOf(kwota));
  ASSERT_NE(button, nullptr);
  // Typing left the cursor after "Kwota: ", so the macro is expected at the end of that text. The
  // empty subject field checked below shows that it did not go to another field.
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(body->text(), "Kwota: %kwota%");
  EXPECT_EQ(memo->toPlainText(), QStringLiteral("Kwota: %kwota%"));
  EXPECT_EQ(page->get("oNotaTemat").as<core::PoleOpisu>()->text(), "");
}

}  // namespace
