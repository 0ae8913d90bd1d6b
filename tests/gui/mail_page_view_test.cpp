// The mail account page in the Qt dialog: the drawn sign-in pictures react
// to a click, the panel gives way to the account fields, the password never
// shows, and the advanced switch shows its rows and moves the ones below.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "gui/qt/geometry.h"
#include "gui/qt/options_dialog.h"
#include "gui/qt/polish.h"
#include "gui/qt/widget_views.h"
#include "host/core/widgets.h"
#include "host/services/send_mail.h"
#include "opcje/opcje.h"
#include "tests/fixtures/host_fixture.h"
#include "tests/gui/qt_app.h"
#include "tests/gui/test_pages.h"

namespace {

using testing_gui::qtApp;

// Opens the mail account page in the Qt options dialog and checks how clicks on its views change
// what is visible and where it stands. The fixture loads an options object and gives it to the
// host, then openPage() builds the dialog on the same object and returns the model page. Tests
// find model widgets with child(), reach their Qt counterparts through view(), and compare both
// sides after each click.
class MailPageView : public testing_host::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    qtApp();
    gui::useLayoutFont(gui::kLayoutFontPixels);
    m_options = OPCJE()->newObject();
    rt::Args load{2026, false};
    m_options->send("wczytaj", load);
    host().set("Opcje", m_options);
    host().set("FirmaPelna", "Biuro Łąka");
  }
  void TearDown() override {
    // The dialog works on the host's objects, so it goes before the host is torn down.
    m_dialog.reset();
    HostFixture::TearDown();
  }
  // The returned page belongs to the dialog, so the reference holds only while m_dialog lives; a
  // second call replaces the dialog and ends it.
  core::Widget& openPage() {
    m_dialog = std::make_unique<gui::OptionsDialog>(std::vector<rt::ClassObject*>{OPCJEPOCZTY()},
                                                    m_options);
    m_dialog->show();
    return *m_dialog->driver().pages().at(0).widget();
  }
  // The page's child with this class, the n-th of those with this caption
  // (any caption when empty).
  static core::Widget* child(core::Widget& page, const std::string& cls,
                             const std::string& caption = "", int n = 0) {
    for (const auto& c : page.children()) {
      // The countdown stands last in the condition, so only children that match class and caption
      // use it up: with n = 1 the first match lowers it to 0 and the second is returned. Nested
      // children are not searched.
      if (c->className() == cls && (caption.empty() || c->caption() == caption) && n-- == 0) {
        return c.get();
      }
    }
    return nullptr;
  }
  // Passes a null widget on as a null view, so a check of the view also catches a child that was
  // not found.
  QWidget* view(core::Widget* w) { return w ? m_dialog->viewOf(w) : nullptr; }

  rt::ObjectPtr m_options;
  std::unique_ptr<gui::OptionsDialog> m_dialog;
};

TEST_F(MailPageView, PicturesPanelSwapAndRowMoves) {
  services::SendMail::oUstawienia()->cLogin = "";
  core::Widget& page = openPage();
  core::Widget* panel = child(page, "XbpStaticScalable");
  ASSERT_NE(panel, nullptr);
  ASSERT_EQ(panel->children().size(), 2u);
  QWidget* panelView = view(panel);
  ASSERT_NE(panelView, nullptr);
  EXPECT_TRUE(panelView->isVisible());
  for (const auto& picture : panel->children()) {
    auto* label = qobject_cast<QLabel*>(view(picture.get()));
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(label->pixmap().isNull()) << "a drawn picture, not a placeholder";
  }
  core::Widget* address = child(page, "PoleTekstowe", "", 0);
  ASSERT_NE(view(address), nullptr);
  EXPECT_FALSE(view(address)->isVisible());

  // "Another account": the account fields come instead of the panel.
  QTest::mouseClick(view(panel->children()[1].get()), Qt::LeftButton);
  EXPECT_FALSE(panel->isVisible());
  EXPECT_FALSE(panelView->isVisible());
  EXPECT_TRUE(view(address)->isVisible());
  // The text fields are told apart by order alone: index 0 was taken as the address, index 1 is
  // the password. A field added before them would shift both.
  auto* password = qobject_cast<QLineEdit*>(view(child(page, "PoleTekstowe", "", 1)));
  ASSERT_NE(password, nullptr);
  EXPECT_EQ(password->echoMode(), QLineEdit::Password);

  core::Widget* port = child(page, "PoleLiczby");
  core::Widget* nadawca = child(page, "Napis", "Nadawca");
  ASSERT_TRUE(port && nadawca);
  EXPECT_FALSE(view(port)->isVisible());
  const int before = view(nadawca)->y();
  auto* advanced =
      qobject_cast<QCheckBox*>(view(child(page, "PoleZaznaczenia", "Pokaż opcje zaawansowane")));
  ASSERT_NE(advanced, nullptr);
  // A check box reacts only on its indicator and label, not across its full width, so the click
  // goes near the left edge at half height.
  QTest::mouseClick(advanced, Qt::LeftButton, {}, QPoint(5, advanced->height() / 2));
  EXPECT_TRUE(view(port)->isVisible());
  // Five rows making 150 means 30 per row. The second click must bring back the exact starting
  // position, so a move that adds up over repeated switching would fail below.
  EXPECT_EQ(view(nadawca)->y(), before + 150) << "the rows below move down by five rows";
  QTest::mouseClick(advanced, Qt::LeftButton, {}, QPoint(5, advanced->height() / 2));
  EXPECT_FALSE(view(port)->isVisible());
  EXPECT_EQ(view(nadawca)->y(), before);
}

}  // namespace
