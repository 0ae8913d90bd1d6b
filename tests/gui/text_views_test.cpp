// The Qt view of multi-line text fields: a text the program sets shows from
// its first line, however long it is, while the model's insertion point stays
// where the program left it (at the end), so WstawDana still inserts there.
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

#include "gui/qt/widget_views.h"
#include "host/core/opcje_custom.h"
#include "host/core/widgets.h"
#include "tests/fixtures/host_fixture.h"
#include "tests/gui/qt_app.h"

namespace {

using testing_gui::qtApp;

std::string longText(const char* first) {
  std::string text = first;
  for (int i = 2; i <= 30; ++i) text += "\r\nwiersz " + std::to_string(i);
  return text;
}

class TextViewTest : public testing_host::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    qtApp();
    page = std::make_shared<core::OpcjeCustom>();
    page->init();
  }
  void TearDown() override {
    tree.reset();
    window.reset();
    HostFixture::TearDown();
  }
  void showPage() {
    window = std::make_unique<QWidget>();
    window->resize(600, 400);
    tree = std::make_unique<gui::ViewTree>(*page, window.get(), 340);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  // Shows the page and returns the Qt view of `field`.
  QPlainTextEdit* show(const core::Widget& field) {
    showPage();
    auto* edit = qobject_cast<QPlainTextEdit*>(tree->viewOf(&field));
    EXPECT_NE(edit, nullptr);
    QApplication::processEvents();
    return edit;
  }
  // The number of the first line the view shows.
  static int firstShownLine(QPlainTextEdit* edit) {
    return edit->cursorForPosition(QPoint(4, 4)).blockNumber();
  }

  std::shared_ptr<core::OpcjeCustom> page;
  std::unique_ptr<QWidget> window;
  std::unique_ptr<gui::ViewTree> tree;
};

TEST_F(TextViewTest, ATextSetBeforeTheViewIsShownShowsFromItsStart) {
  // The legend of the numbering page: read-only, borderless, set at creation.
  auto legend = core::PoleOpisu::make(page.get(), {10, 200}, {370, 60});
  legend->setEditable(false);
  legend->setBorder(false);
  legend->create();
  legend->setText(longText("pierwszy wiersz"));
  ASSERT_EQ(legend->insertionPoint(), legend->text().size()) << "the program leaves it at the end";
  QPlainTextEdit* edit = show(*legend);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(firstShownLine(edit), 0);
  EXPECT_EQ(edit->verticalScrollBar()->value(), 0);
}

TEST_F(TextViewTest, ATextSetWhileShownShowsFromItsStartAndKeepsTheInsertionPoint) {
  auto memo = core::PoleOpisu::make(page.get(), {10, 200}, {370, 60}, false, true, true);
  memo->create();
  QPlainTextEdit* edit = show(*memo);
  ASSERT_NE(edit, nullptr);
  memo->setText(longText("początek"));
  QApplication::processEvents();
  EXPECT_EQ(firstShownLine(edit), 0);
  EXPECT_EQ(edit->verticalScrollBar()->value(), 0);
  // The program's insertion point is kept: text inserted goes at the end.
  memo->insertText("!");
  QApplication::processEvents();
  EXPECT_EQ(edit->toPlainText().right(1), QStringLiteral("!"));
}

// One-line fields: a text longer than the field shows from its start, set
// before the view is shown or while it is, as the mail page's sender name.
TEST_F(TextViewTest, ALongOneLineTextShowsFromItsStart) {
  const std::string name = "Przedsiębiorstwo Handlowo-Usługowe Łąka Spółka z ograniczoną";
  auto before = core::PoleTekstowe::make(page.get(), {10, 200}, {120, 20}, 200);
  before->create();
  before->ustawDana(rt::Value(name));
  auto later = core::PoleTekstowe::make(page.get(), {10, 100}, {120, 20}, 200);
  later->create();
  later->ustawDana(rt::Value("krótki"));
  showPage();
  QApplication::processEvents();
  auto* first = qobject_cast<QLineEdit*>(tree->viewOf(before.get()));
  auto* second = qobject_cast<QLineEdit*>(tree->viewOf(later.get()));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  later->ustawDana(rt::Value(name));
  QApplication::processEvents();
  EXPECT_EQ(first->text(), QString::fromStdString(name));
  EXPECT_EQ(first->cursorPosition(), 0);
  EXPECT_EQ(second->text(), QString::fromStdString(name));
  EXPECT_EQ(second->cursorPosition(), 0);
}

}  // namespace
