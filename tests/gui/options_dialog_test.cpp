/*
 * Drives the Qt options dialog from both ends: a test acts on the Qt widgets and checks the page's
 * model objects, or changes the model and checks what Qt shows. The fixture loads an options
 * object, publishes it and a receipt footer through the host, and open() builds and shows a dialog
 * over the test page classes. testPage(), pageAs() and view() look into that dialog, so open() has
 * to come first. Saving is observed through the host's values, the settings file and a restart
 * counter, while questions get answers queued beforehand. One test apart from the fixture covers
 * the host's command line parsing.
 */
#include "gui/qt/options_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include "gui/qt/command_line.h"
#include "gui/qt/geometry.h"
#include "gui/qt/polish.h"
#include "gui/qt/qt_dialogs.h"
#include "gui/qt/screenshots.h"
#include "gui/qt/widget_views.h"
#include "host/core/base64.h"
#include "host/core/ini_file.h"
#include "host/core/windows.h"
#include "opcje/opcje.h"
#include "tests/fixtures/host_fixture.h"
#include "tests/gui/qt_app.h"
#include "tests/gui/test_pages.h"

namespace {

using testing_gui::qtApp;
using testing_gui::StronaFirmy;
using testing_gui::StronaTestowa;

// Holds one options object and at most one dialog per test. The model side is reached through the
// dialog's driver, the Qt side through viewOf(), and both belong to the dialog currently in
// m_dialog.
class OptionsDialogTest : public testing_host::HostFixture {
 protected:
  // The order matters: host() belongs to the base fixture, a QApplication has to exist before
  // fonts are set, and the options and footer must be in the host before open() builds pages that
  // read them. Setting the font here also undoes a larger one left by a test that stopped at a
  // failed assertion.
  void SetUp() override {
    HostFixture::SetUp();
    qtApp();
    gui::useLayoutFont(gui::kLayoutFontPixels);
    m_options = OPCJE()->newObject();
    rt::Args load{2026, false};
    m_options->send("wczytaj", load);
    host().set("Opcje", m_options);
    host().set("cRachunekStopka", "Dziękujemy za zakupy");
  }
  // The dialog goes first, while the host and the options object it was built with still exist.
  void TearDown() override {
    m_dialog.reset();
    HostFixture::TearDown();
  }

  // With the default classes the empty page is dropped, so index 0 is StronaTestowa and index 1 is
  // StronaFirmy. A second call replaces the dialog, which ends the life of references and widget
  // pointers taken from the earlier one.
  gui::OptionsDialog& open(std::vector<rt::ClassObject*> classes = {STRONATESTOWA(), STRONAPUSTA(),
                                                                    STRONAFIRMY()}) {
    m_dialog = std::make_unique<gui::OptionsDialog>(classes, m_options, [this] { ++m_restarts; });
    m_dialog->show();
    return *m_dialog;
  }
  StronaTestowa& testPage() { return pageAs<StronaTestowa>(0); }
  template <class T>
  T& pageAs(int i) {
    // A wrong index throws from at() and a wrong page type throws std::bad_cast, so a mistaken
    // test fails here instead of working on a bad reference.
    return dynamic_cast<T&>(*m_dialog->driver().pages().at(i).page);
  }
  template <class Q>
  Q* view(const core::Widget& w) {
    // Gives null when the widget has no view or its view is of another Qt class; tests check the
    // pointer before relying on it.
    return dynamic_cast<Q*>(m_dialog->viewOf(&w));
  }
  std::filesystem::path settingsFile() const { return root() / "Ustawienia.ini"; }

  rt::ObjectPtr m_options;
  std::unique_ptr<gui::OptionsDialog> m_dialog;
  // Counts calls of the restart callback that open() hands to the dialog.
  int m_restarts = 0;
};

TEST_F(OptionsDialogTest, PagesAreListedByScopeInRegistryOrderWithoutEmptyOnes) {
  gui::OptionsDialog& d = open();
  ASSERT_EQ(d.pages().size(), 2u);  // StronaPusta answers count 0
  EXPECT_EQ(d.driver().pages()[0].className, "StronaTestowa");
  EXPECT_EQ(d.driver().pages()[1].className, "StronaFirmy");
  EXPECT_EQ(d.pages()[0]->title, QStringLiteral("Strona testowa"));  // its first heading
  EXPECT_EQ(d.pages()[0]->item->parent()->text(0), gui::scopeHeading("USTAW"));
  EXPECT_EQ(d.pages()[1]->item->parent()->text(0), gui::scopeHeading("FIRMA"));
  EXPECT_NE(gui::scopeHeading("USTAW"), gui::scopeHeading("FIRMA"));
  // Five rows of 30 and the gap: the running line went down by five rows.
  EXPECT_EQ(d.driver().pages()[0].startLine, 5 * 30 + 10 - 25);
  // Traced with the numbers: startLine is 150 + 10 - 25 = 135, and endLine is 135 - 150 = -15.
  // Page coordinates grow upward, so later rows have smaller y and may go below zero.
  EXPECT_EQ(d.driver().pages()[0].endLine, d.driver().pages()[0].startLine - 5 * 30);
}

TEST_F(OptionsDialogTest, GroupsStandInTheirOrderAndTheFirstListedPageIsShown) {
  gui::OptionsDialog& d = open();
  QTreeWidget* list = d.findChild<QTreeWidget*>();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("Dane firmy"));
  EXPECT_EQ(list->topLevelItem(1)->text(0), QStringLiteral("Ustawienia"));
  // Page indexes follow the order of the classes, while the list follows the rank of the scopes.
  // That is why index 1 is on show here although index 0 exists.
  EXPECT_EQ(d.currentPage(), 1) << "the company page comes first in the list";
  EXPECT_TRUE(d.pages()[0]->titleLabel->isHidden()) << "its first heading names the page";
  EXPECT_FALSE(d.pages()[1]->titleLabel->isHidden()) << "a page without a heading keeps it";
  EXPECT_TRUE(d.okButton()->isDefault());
  // A lower rank stands higher in the list. The mixed-case "usTaw" checks that case is ignored,
  // and "cokolwiek" that an unfamiliar scope shares the last rank with UNKNOWN.
  const std::vector<std::pair<std::string, int>> ranks = {
      {"UNKNOWN", 3}, {"CORE", 2}, {"usTaw", 1}, {"FIRMA", 0}, {"cokolwiek", 3}};
  for (const auto& [scope, rank] : ranks) EXPECT_EQ(gui::scopeRank(scope), rank) << scope;
}

TEST_F(OptionsDialogTest, TabFollowsTheLayoutAndFieldsAreNamedByTheirLabels) {
  gui::OptionsDialog& d = open();
  d.showPage(0);
  d.activateWindow();
  // Qt moves keyboard focus only in an active window, so without this wait focusWidget() could be
  // null in the loop below.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
  StronaTestowa& p = testPage();
  QWidget* stopka = view<QWidget>(*p.oStopka);
  QWidget* haslo = view<QWidget>(*p.oHaslo);
  QWidget* rodzaj = view<QWidget>(*p.oRodzaj);
  // The chain runs from the search box and the page list through the page's fields in layout order
  // to its undo button and the dialog's buttons. Comparing whole vectors catches an extra stop as
  // well as a missing one.
  const std::vector<QWidget*> expected = {d.searchBox(),
                                          d.findChild<QTreeWidget*>(),
                                          view<QWidget>(*p.oWlacz),
                                          stopka,
                                          haslo,
                                          rodzaj,
                                          d.pages()[0]->revertButton,
                                          d.okButton(),
                                          d.applyButton(),
                                          d.cancelButton()};
  d.searchBox()->setFocus();
  std::vector<QWidget*> seen{QApplication::focusWidget()};
  // Starts at 1 because the search box was focused directly. The key goes to whatever holds the
  // focus at that moment, so one wrong step shows up in the rest of the chain too.
  for (std::size_t i = 1; i < expected.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    seen.push_back(QApplication::focusWidget());
  }
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(stopka->accessibleName(), QStringLiteral("Stopka"));
  EXPECT_EQ(haslo->accessibleName(), QStringLiteral("Hasło"));
  EXPECT_EQ(rodzaj->accessibleName(), QStringLiteral("Rodzaj"));
  EXPECT_EQ(view<QWidget>(*p.oWlacz)->accessibleName(), QStringLiteral("Włącz stopkę rachunku"));
  auto* label = qobject_cast<QLabel*>(gui::ViewTree::findOuterView(p.oEtykieta.get()));
  ASSERT_NE(label, nullptr);
  // The buddy ties the label to its field in Qt, so a mnemonic in the label would move the focus
  // to that field.
  EXPECT_EQ(label->buddy(), stopka);
  EXPECT_EQ(d.applyButton()->text(), QStringLiteral("&Zastosuj"));
}

TEST_F(OptionsDialogTest, QtSpeaksPolish) {
  ASSERT_TRUE(gui::usePolishQt(qtApp())) << "Qt's Polish translations are installed";
  // translate() returns the source text when it finds no entry, so context and source must match
  // Qt's own strings exactly, ampersand included.
  EXPECT_EQ(QCoreApplication::translate("QLineEdit", "&Undo"), QStringLiteral("&Cofnij"));
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "File &name:"),
            QStringLiteral("Nazwa &pliku:"));
  EXPECT_EQ(QLocale().language(), QLocale::Polish);
}

TEST_F(OptionsDialogTest, ApplySavesAndStaysOpen) {
  gui::OptionsDialog& d = open();
  d.showPage(0);
  ASSERT_TRUE(testPage().oStopka->userSetText("Inna"));
  // Called directly so that the mark is up to date before it is read on the next line.
  d.updateModified();
  ASSERT_TRUE(d.markedModified(0));
  d.applyButton()->click();
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(host().get("cRachunekStopka"), rt::Value("Inna"));
  EXPECT_TRUE(std::filesystem::exists(settingsFile()));
  EXPECT_FALSE(d.markedModified(0)) << "what was applied is the page's state now";
  // Apply has to renew the contents that undo returns to. If it kept the ones from loading, this
  // call would bring back the old footer and the cancel below would find a change to ask about.
  d.revert(0);
  EXPECT_EQ(testPage().oStopka->text(), "Inna") << "undo goes back to what was applied";
  d.cancelButton()->click();
  EXPECT_TRUE(dialogs().record().empty()) << "nothing left to ask about";
  EXPECT_FALSE(d.isVisible());
}

TEST_F(OptionsDialogTest, RowsMapDownwardAndFieldsShareTheirLabelsRow) {
  open();
  StronaTestowa& p = testPage();
  QWidget* check = view<QWidget>(*p.oWlacz);
  QWidget* field = view<QWidget>(*p.oStopka);
  QWidget* combo = view<QComboBox>(*p.oRodzaj);
  QWidget* label = gui::ViewTree::findView(p.oEtykieta.get());
  ASSERT_TRUE(check && field && combo && label);
  // The model's y grows upward and Qt's grows downward, so the row that is 30 lower in the model
  // has a y that is 30 larger here. At the default layout font one unit is one pixel.
  EXPECT_EQ(field->y(), check->y() + 30);
  EXPECT_EQ(label->y(), field->y());
  EXPECT_EQ(field->x(), 150);
  // The drop-down list shows its closed box on its row, 60 below the field.
  EXPECT_EQ(combo->y(), field->y() + 60);
  EXPECT_EQ(combo->height(), 20);
  // Nothing overlaps on a row: the label ends before its field starts.
  EXPECT_LE(label->geometry().right(), field->x());
}

TEST_F(OptionsDialogTest, ALargerFontScalesTheWholeLayout) {
  gui::useLayoutFont(16);
  open();
  StronaTestowa& p = testPage();
  QWidget* check = view<QWidget>(*p.oWlacz);
  QWidget* field = view<QWidget>(*p.oStopka);
  QWidget* combo = view<QComboBox>(*p.oRodzaj);
  ASSERT_TRUE(check && field && combo);
  EXPECT_EQ(QApplication::font().pixelSize(), 16);
  // 30 * 16 / 11 is 43.6 and rounds to 44. In the same way the field's x of 150 becomes 218.2, so
  // 218, and the drop-down's height of 20 becomes 29.1, so 29.
  EXPECT_EQ(field->y(), check->y() + 44) << "30 units at 16/11 pixels a unit";
  EXPECT_EQ(field->x(), 218);
  EXPECT_EQ(combo->height(), 29);
  // The layout font is shared by the whole process, so it is put back for whatever runs next.
  gui::useLayoutFont(gui::kLayoutFontPixels);
}

TEST_F(OptionsDialogTest, TickingTheQtCheckBoxRunsTheCallbackAndDisablesTheField) {
  open();
  StronaTestowa& p = testPage();
  auto* box = view<QCheckBox>(*p.oWlacz);
  auto* edit = view<QLineEdit>(*p.oStopka);
  ASSERT_TRUE(box && edit);
  ASSERT_TRUE(box->isChecked());
  ASSERT_TRUE(edit->isEnabled());  // wczytaj ran the handler itself

  // The click travels from Qt to the model, whose callback disables the model field, and that
  // change has to come back to the Qt line edit. The checks follow the same path.
  box->click();
  EXPECT_FALSE(p.oWlacz->checked());
  // The count is 1 after the first click, so loading the page added nothing to it.
  EXPECT_EQ(p.nWlaczen, 1);
  EXPECT_FALSE(p.oStopka->isEnabled());
  EXPECT_FALSE(edit->isEnabled());

  box->click();
  EXPECT_TRUE(edit->isEnabled());
  EXPECT_EQ(p.nWlaczen, 2);
}

TEST_F(OptionsDialogTest, TypingReachesTheModelAndAProgramValueRunsNoCallback) {
  open();
  StronaTestowa& p = testPage();
  auto* edit = view<QLineEdit>(*p.oStopka);
  ASSERT_NE(edit, nullptr);
  edit->setFocus();
  // The cursor goes to the end so that the typed characters are appended to the loaded footer.
  edit->setCursorPosition(static_cast<int>(edit->text().size()));
  QTest::keyClicks(edit, "!?");
  EXPECT_EQ(p.oStopka->text(), "Dziękujemy za zakupy!?");
  EXPECT_EQ(p.nZmian, 2);  // one bZmiana per keystroke

  // ustawDana() is the program's way to set a value: the Qt field follows, but the change callback
  // does not run. If it did, the count would go past the 2 made by typing.
  p.oStopka->ustawDana("Od programu");
  EXPECT_EQ(edit->text(), QStringLiteral("Od programu"));
  EXPECT_EQ(p.nZmian, 2);

  // The model's maximum length holds in Qt too.
  QTest::keyClicks(edit, QString(60, QLatin1Char('x')));
  // "Od programu" has 11 characters, so 29 of the 60 typed ones fit before the limit of 40 and the
  // remaining 31 are dropped.
  EXPECT_EQ(p.oStopka->text().size(), 40u);
  EXPECT_EQ(edit->text().size(), 40);

  // A longer value from the program is shown whole, not cut to the limit,
  // and typing into it drops the key rather than the text.
  p.oStopka->ustawDana(std::string(50, 'y'));
  EXPECT_EQ(edit->text(), QString(50, QLatin1Char('y')));
  // The cursor is put inside the 50 characters because a key there could push out a later
  // character instead of being refused. Both sides must still hold the 50 untouched.
  edit->setCursorPosition(10);
  QTest::keyClicks(edit, "z");
  EXPECT_EQ(p.oStopka->text(), std::string(50, 'y'));
  EXPECT_EQ(edit->text(), QString(50, QLatin1Char('y')));
  // Deleting in the middle reaches the model as it is.
  p.oStopka->ustawDana("abcdef");
  // Position 3 lies between "c" and "d", so Backspace removes "c". The model's insertion point
  // becomes 2, just after "ab", which shows that the cursor is carried over along with the text.
  edit->setCursorPosition(3);
  QTest::keyClick(edit, Qt::Key_Backspace);
  EXPECT_EQ(p.oStopka->text(), "abdef");
  EXPECT_EQ(p.oStopka->insertionPoint(), 2u);
}

TEST_F(OptionsDialogTest, ModelChangesShowAtOnce) {
  open();
  StronaTestowa& p = testPage();
  auto* combo = view<QComboBox>(*p.oRodzaj);
  auto* box = view<QCheckBox>(*p.oWlacz);
  ASSERT_TRUE(combo && box);
  p.oRodzaj->addItem("trzeci");
  EXPECT_EQ(combo->count(), 3);
  // The model numbers its items from 1, so 3 selects the item just added, which is index 2 in Qt.
  p.oRodzaj->ustawDana(3);
  EXPECT_EQ(combo->currentText(), QStringLiteral("trzeci"));
  p.oWlacz->setCaption("Inny podpis");
  EXPECT_EQ(box->text(), QStringLiteral("Inny podpis"));
  p.oWlacz->hide();
  // isHidden() is checked instead of isVisible() because the company page is the one on show after
  // open(). Widgets of page 0 are not visible then, whatever their own state.
  EXPECT_TRUE(box->isHidden());
  p.oWlacz->show();
  EXPECT_FALSE(box->isHidden());
  const int y = box->y();
  // Lowering the model's y by 30 moves the box down the page, so its Qt y grows by 30, while x is
  // taken over as it is.
  p.oWlacz->setPos({40, p.oWlacz->currentPos().y - 30});
  EXPECT_EQ(box->x(), 40);
  EXPECT_EQ(box->y(), y + 30);
  // Picking in Qt reaches the model.
  combo->setCurrentIndex(1);
  // QComboBox emits activated() only for a choice made by the user, so after setCurrentIndex() the
  // signal is sent by hand. Index 1 in Qt is item 2 in the model.
  emit combo->activated(1);
  EXPECT_EQ(p.oRodzaj->selectedItem(), 2);
}

TEST_F(OptionsDialogTest, AMaskedFieldNeverShowsItsCharacters) {
  open();
  auto* edit = view<QLineEdit>(*testPage().oHaslo);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
  // displayText() is what the line edit paints, while text() would return the real characters. The
  // model keeps the plain value, as the last check shows.
  EXPECT_FALSE(edit->displayText().contains(QStringLiteral("tajne")));
  EXPECT_EQ(testPage().oHaslo->text(), "tajne123");
}

TEST_F(OptionsDialogTest, OkWithARefusingPageSavesNothingAndFocusesTheField) {
  gui::OptionsDialog& d = open();
  // The filter takes page 0 out of the list, so the refusal below has to bring back a page the
  // user could not reach at that moment.
  d.searchBox()->setText(QStringLiteral("konta"));  // lists only the other page
  ASSERT_EQ(d.currentPage(), 1);
  // The test page refuses this value when it is saved. It is set on the page that is not on show,
  // so the dialog must switch pages to reveal the cause.
  testPage().oStopka->ustawDana("zła");
  d.okButton()->click();
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(d.currentPage(), 0);
  EXPECT_TRUE(d.pageListed(0));
  // The dialog's own focusWidget() is used because it names the field even when the window is not
  // active, where the application's focus widget may be null.
  EXPECT_EQ(d.focusWidget(), view<QLineEdit>(*testPage().oStopka));
  // A refusal stops the whole save: the host keeps the old footer, no settings file appears and no
  // restart is requested.
  EXPECT_EQ(host().get("cRachunekStopka"), rt::Value("Dziękujemy za zakupy"));
  EXPECT_FALSE(std::filesystem::exists(settingsFile()));
  EXPECT_EQ(m_restarts, 0);
}

TEST_F(OptionsDialogTest, OkSavesThePagesThenTheOptionsThenRestarts) {
  gui::OptionsDialog& d = open();
  auto* edit = view<QLineEdit>(*testPage().oStopka);
  edit->selectAll();
  QTest::keyClicks(edit, "  Nowa stopka  ");
  d.okButton()->click();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  // The footer was typed with two spaces on either side and is stored without them.
  EXPECT_EQ(host().get("cRachunekStopka"), rt::Value("Nowa stopka"));
  // The page's value reached the settings file: the options were saved
  // after the page.
  core::IniFile ini;
  ini.load(settingsFile());
  // The settings file keeps this text in Base64, so it is decoded before the comparison.
  EXPECT_EQ(core::base64DecodeText(ini.get("Rachunek", "Stopka")), "Nowa stopka");
  EXPECT_EQ(m_restarts, 1);
}

TEST_F(OptionsDialogTest, CancelSavesNothing) {
  gui::OptionsDialog& d = open();
  testPage().oStopka->ustawDana("Inna");
  // The answer is queued before the click because the question is asked and answered inside
  // click().
  dialogs().no();
  d.cancelButton()->click();
  // A value set by the program counts as an unsaved change as well, even though it runs no change
  // callback.
  EXPECT_EQ(dialogs().questions(), std::vector<std::string>{"Zapisać zmiany?"});
  EXPECT_EQ(d.result(), QDialog::Rejected);
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(host().get("cRachunekStopka"), rt::Value("Dziękujemy za zakupy"));
  EXPECT_FALSE(std::filesystem::exists(settingsFile()));
  EXPECT_EQ(m_restarts, 0);
}

TEST_F(OptionsDialogTest, ClosingWithChangesAsksWhetherToSave) {
  {
    SCOPED_TRACE("no changes: closes at once");
    // Nothing was edited, so no answer is queued and the record must stay empty.
    gui::OptionsDialog& d = open();
    d.cancelButton()->click();
    EXPECT_TRUE(dialogs().record().empty());
    EXPECT_FALSE(d.isVisible());
  }
  {
    SCOPED_TRACE("Anuluj: stays open, nothing saved");
    gui::OptionsDialog& d = open();
    ASSERT_TRUE(testPage().oStopka->userSetText("Inna"));
    dialogs().cancel();
    // Closing the window has to ask the same question as the cancel button. With the answer Anuluj
    // the close is refused and the edit stays in the field.
    d.close();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(host().get("cRachunekStopka"), rt::Value("Dziękujemy za zakupy"));
    SCOPED_TRACE("Tak: saves as OK does");
    dialogs().yes();
    d.cancelButton()->click();
    // The list of questions grows over the test: one entry from the refused close and one from the
    // cancel button. The first block added none.
    EXPECT_EQ(dialogs().questions(),
              (std::vector<std::string>{"Zapisać zmiany?", "Zapisać zmiany?"}));
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(host().get("cRachunekStopka"), rt::Value("Inna"));
    EXPECT_TRUE(std::filesystem::exists(settingsFile()));
  }
}

TEST_F(OptionsDialogTest, ChangedPagesAreMarkedUntilUndone) {
  gui::OptionsDialog& d = open();
  d.updateModified();
  EXPECT_FALSE(d.markedModified(0));
  // Remembers the unmarked title, since the mark alters the item's text as well as its font and
  // undo must restore both.
  const QString title = d.pages()[0]->item->text(0);
  ASSERT_TRUE(testPage().oStopka->userSetText("Inna"));
  d.updateModified();
  EXPECT_TRUE(d.markedModified(0));
  EXPECT_FALSE(d.markedModified(1)) << "the other page is untouched";
  EXPECT_NE(d.pages()[0]->item->text(0), title);
  EXPECT_TRUE(d.pages()[0]->item->font(0).italic());
  d.revert(0);
  EXPECT_FALSE(d.markedModified(0));
  EXPECT_EQ(d.pages()[0]->item->text(0), title);
  EXPECT_FALSE(d.pages()[0]->item->font(0).italic());
}

TEST_F(OptionsDialogTest, UndoPutsBackTheLoadedContents) {
  gui::OptionsDialog& d = open();
  StronaTestowa& p = testPage();
  auto* edit = view<QLineEdit>(*p.oStopka);
  edit->selectAll();
  QTest::keyClicks(edit, "zmiana");
  view<QCheckBox>(*p.oWlacz)->click();
  // Taken after the typing and the click, so a callback run by the undo itself would make the
  // number differ at the end.
  const int changes = p.nZmian;
  d.revert(0);
  EXPECT_EQ(edit->text(), QStringLiteral("Dziękujemy za zakupy"));
  EXPECT_TRUE(view<QCheckBox>(*p.oWlacz)->isChecked());
  EXPECT_EQ(p.nZmian, changes);  // restore runs no callback
}

TEST_F(OptionsDialogTest, SearchFiltersPagesByCaptionsAndLabels) {
  gui::OptionsDialog& d = open();
  struct Case {
    const char* text;
    bool testPage;
    bool companyPage;
  };
  // Matching ignores case and Polish diacritics: "KONTA" finds the company page and "HASLO" finds
  // the label "Hasło". The letter ł has no Unicode decomposition, so stripping combining marks
  // would not be enough for it. Headings, captions and labels count, while the contents of fields
  // do not, and an empty text lists both pages.
  const Case cases[] = {
      {"", true, true},
      {"stopkę", true, false},
      {"KONTA", false, true},
      {"hasło", true, false},
      {"HASLO", true, false},
      {"nic takiego", false, false},
      {"tajne", false, false},       // the masked field's value is no caption
      {"Dziękujemy", false, false},  // nor is a field's value
      {"Strona testowa", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    d.searchBox()->setText(QString::fromUtf8(c.text));
    EXPECT_EQ(d.pageListed(0), c.testPage);
    EXPECT_EQ(d.pageListed(1), c.companyPage);
  }
  // The last case of the table left only page 0 listed. This filter removes it, so the dialog must
  // move to a page that is still listed and hide the heading of the group that became empty.
  d.searchBox()->setText(QStringLiteral("konta"));
  EXPECT_EQ(d.currentPage(), 1);  // the page on show went out of the list
  EXPECT_TRUE(d.pages()[0]->item->parent()->isHidden());
}

// A caption longer than the room before the next widget of its row ends
// with an ellipsis there, and the whole caption is in the tooltip; a short
// one is shown whole again.
TEST_F(OptionsDialogTest, ACaptionTooLongForItsRoomEndsWithAnEllipsis) {
  gui::OptionsDialog& d = open();
  StronaTestowa& page = testPage();
  const std::string caption =
      "Podpis o wiele za długi na miejsce, które strona zostawiła mu przed przyciskiem";
  // The page's own rows end at y = -15, so -60 and -90 are free rows below them. The label and the
  // check box are added while the dialog is already open.
  auto label = core::Napis::make(&page, {10, -60}, caption);
  auto box = core::PoleZaznaczenia::make(&page, {10, -90}, caption);
  box->create();
  // The buttons arrive after the captions, so the room for a caption has to be worked out again
  // when a neighbour appears. The captions start at x = 10 and must end by 244, which leaves a gap
  // of 6 before the button at 250.
  for (double y : {-60.0, -90.0}) core::ProstyPrzycisk::make(&page, {250, y}, {100, 20}, "Obok");
  struct Case {
    core::Widget* model;
    std::function<QString()> shown;
  };
  auto* qtLabel = qobject_cast<QLabel*>(gui::ViewTree::findView(label.get()));
  auto* qtBox = view<QCheckBox>(*box);
  ASSERT_TRUE(qtLabel && qtBox);
  // The text is read through a function so that the same case can look at it again after the
  // caption changes.
  const Case cases[] = {{label.get(), [&] { return qtLabel->text(); }},
                        {box.get(), [&] { return qtBox->text(); }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model->className());
    QWidget* q = d.viewOf(c.model);
    EXPECT_LE(q->geometry().right(), 250 - 6);
    EXPECT_TRUE(c.shown().endsWith(QChar(0x2026))) << c.shown().toStdString();
    EXPECT_LE(q->sizeHint().width(), q->width());  // the shortened text fits whole
    EXPECT_EQ(q->toolTip().toStdString(), caption);
    // The new caption fits, so the ellipsis goes and the tooltip is cleared. A tooltip left behind
    // would show the old long text.
    c.model->setCaption("Krótki");
    EXPECT_EQ(c.shown(), QStringLiteral("Krótki"));
    EXPECT_TRUE(q->toolTip().isEmpty());
  }
}

TEST_F(OptionsDialogTest, ARunTimeErrorIsShownAndTheDialogStaysUsable) {
  gui::OptionsDialog& d = open();
  d.showPage(1);
  auto* button = view<QPushButton>(*pageAs<StronaFirmy>(1).oBlad);
  ASSERT_NE(button, nullptr);
  // The button's callback fails on purpose. click() must still return normally, with the error
  // turned into a message, because Qt does not support exceptions passing through its signal
  // delivery.
  button->click();
  EXPECT_EQ(dialogs().messages(), std::vector<std::string>{"Nie można odczytać numeru konta."});
  d.showPage(0);
  view<QCheckBox>(*testPage().oWlacz)->click();
  EXPECT_EQ(testPage().nWlaczen, 1);
}

TEST_F(OptionsDialogTest, ScreenshotsWriteOneNonBlankPngPerPage) {
  gui::OptionsDialog& d = open();
  const auto files = gui::renderPages(d, root() / "png");
  ASSERT_EQ(files.size(), 2u);
  // The number in a file name is the page's index plus one, padded to two digits. It follows the
  // order of the pages, not of the list, where the company page comes first.
  EXPECT_EQ(files[0].filename(), "01-StronaTestowa.png");
  EXPECT_EQ(files[1].filename(), "02-StronaFirmy.png");
  for (const auto& f : files) {
    SCOPED_TRACE(f.string());
    QImage image(QString::fromStdString(f.string()));
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(image.width(), 600);
    // Samples every third pixel in both directions. A blank page would give only a few colours,
    // while drawn text and frames give more than 20.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3) {
      for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
    }
    EXPECT_GT(colours.size(), 20);
  }
}

TEST_F(OptionsDialogTest, AModalWindowOpensAsAQtDialogAndClosesThroughItsSlot) {
  gui::OptionsDialog& d = open();
  auto window = core::OknoModalne::make({300, 120}, "Okno testowe");
  window->create();
  auto label = core::Napis::make(window->drawingArea().get(), {10, 90}, "W oknie");
  // The call returns with the window open, so the test can look at it and close it from Qt.
  window->showWindow();
  QWidget* shown = gui::ViewTree::findView(label.get());
  ASSERT_NE(shown, nullptr);
  QWidget* qtWindow = shown->window();
  EXPECT_NE(qtWindow, &d);
  EXPECT_EQ(qtWindow->windowTitle(), QStringLiteral("Okno testowe"));
  // The model measures 90 up from the bottom of a drawing area 120 high, and the label is 20 high,
  // so in Qt its top is at 120 - 90 - 20 = 10.
  EXPECT_EQ(shown->y(), 120 - 90 - 20);
  // Closing from Qt must destroy the model window and forget the views of its children. The label
  // object is still held here, so a stale entry would be found by the last check.
  qtWindow->close();
  EXPECT_TRUE(window->isDestroyed());
  EXPECT_EQ(gui::ViewTree::findView(label.get()), nullptr);
}

}  // namespace

namespace {

TEST_F(OptionsDialogTest, APopupMenuChoiceAndDismissalReachTheModel) {
  gui::OptionsDialog& d = open();
  auto menu = core::PopupMenu::make(testPage().oStopka.get());
  std::vector<int> picked;
  menu->addItem("Pierwsza");
  menu->addItem("Druga");
  // The callback receives the item's position counted from 1, so "Druga" arrives as 2 although its
  // Qt action has index 1.
  menu->itemSelected = rt::Value(rt::Callback([&](rt::Args& a) {
    picked.push_back(static_cast<int>(a.at(0).asNumber()));
    return rt::Value();
  }));
  struct Case {
    bool choose;
    std::vector<int> picked;
  };
  // The choices add up over both rounds, so the expected list stays {2} after the second one:
  // dismissing the menu must report nothing.
  const Case cases[] = {{true, {2}}, {false, {2}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choose);
    menu->popup(testPage().oStopka.get(), {0, 0});
    QMenu* qtMenu = nullptr;
    // A menu from the earlier round may still be a child of the dialog, so only a visible one is
    // taken.
    for (QMenu* m : d.findChildren<QMenu*>()) {
      if (m->isVisible()) qtMenu = m;
    }
    ASSERT_NE(qtMenu, nullptr);
    ASSERT_EQ(qtMenu->actions().size(), 2);
    EXPECT_EQ(qtMenu->actions()[1]->text(), QStringLiteral("Druga"));
    // Qt hides a menu before it reports the chosen item.
    qtMenu->hide();
    if (c.choose) qtMenu->actions()[1]->trigger();
    // Lets queued work run before the checks. A hidden menu may still report a choice, so hiding
    // alone does not tell whether it was dismissed.
    QApplication::processEvents();
    EXPECT_FALSE(menu->isOpen());
    EXPECT_EQ(picked, c.picked);
  }
}

TEST_F(OptionsDialogTest, AProgressWindowShowsItsStepsAndItsCancelReachesTheModel) {
  gui::OptionsDialog& d = open();
  auto progress = core::OknoPostepu::make(4, "Przeliczanie cen");
  // Turns on the button that lets the user stop the pass; the test below leaves it off and finds
  // no button.
  progress->setPrzerywalne(true);
  QProgressDialog* qtProgress = d.findChild<QProgressDialog*>();
  ASSERT_NE(qtProgress, nullptr);
  EXPECT_EQ(qtProgress->labelText(), QStringLiteral("Przeliczanie cen"));
  EXPECT_EQ(qtProgress->maximum(), 4);
  // Steps close together are drawn together; the last one always is.
  for (int i = 0; i < 4; ++i) progress->zrob();
  EXPECT_EQ(qtProgress->value(), 4);
  QPushButton* cancel = qtProgress->findChild<QPushButton*>();
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(cancel->text(), QStringLiteral("Przerwij"));
  // The click only leaves a flag in the model, which the running pass can read through
  // przerwano(). The window is closed separately by destroy().
  cancel->click();
  EXPECT_TRUE(progress->przerwano());
  progress->destroy();
  QApplication::processEvents();
  // The list is checked first because the Qt window may already be deleted, and then the pointer
  // must not be touched.
  EXPECT_TRUE(d.findChildren<QProgressDialog*>().isEmpty() || !qtProgress->isVisible());
}

// A pass that cannot be stopped: no cancel button, Esc and the close box do
// nothing; a million steps are drawn a few dozen times a second at most and
// the last step is shown.
TEST_F(OptionsDialogTest, AProgressWindowWithoutCancelDrawsItsStepsSparingly) {
  gui::OptionsDialog& d = open();
  constexpr int kSteps = 1000000;
  auto progress = core::OknoPostepu::make(kSteps, "Przeliczanie cen");
  QProgressDialog* qtProgress = d.findChild<QProgressDialog*>();
  ASSERT_NE(qtProgress, nullptr);
  EXPECT_EQ(qtProgress->findChild<QPushButton*>(), nullptr);
  QTest::keyClick(qtProgress, Qt::Key_Escape);
  qtProgress->close();
  EXPECT_TRUE(qtProgress->isVisible());
  EXPECT_FALSE(progress->przerwano());

  QProgressBar* bar = qtProgress->findChild<QProgressBar*>();
  ASSERT_NE(bar, nullptr);
  int drawn = 0;
  // A change of the bar's value stands for one drawing, so the count shows how many of the million
  // steps reached Qt.
  QObject::connect(bar, &QProgressBar::valueChanged, bar, [&] { ++drawn; });
  QElapsedTimer clock;
  clock.start();
  for (int i = 0; i < kSteps; ++i) progress->zrob();
  const qint64 ms = clock.elapsed();
  EXPECT_EQ(qtProgress->value(), kSteps);
  EXPECT_GE(drawn, 1);
  // Allows one drawing per 40 ms plus two for the edges of the run. A run of 400 ms may draw 400 /
  // 40 + 2 = 12 times. The bound grows with the measured time, so a slow machine does not fail the
  // test.
  EXPECT_LE(drawn, ms / 40 + 2) << "drawn " << drawn << " times in " << ms << " ms";
  progress->destroy();
}

}  // namespace

namespace {

TEST_F(OptionsDialogTest, AMultiLineFieldInsertsAtTheCursorTheUserLeft) {
  gui::OptionsDialog& d = open();
  d.showPage(1);
  auto& p = pageAs<StronaFirmy>(1);
  auto* memo = view<QPlainTextEdit>(*p.oOpis);
  ASSERT_NE(memo, nullptr);
  p.oOpis->ustawDana("Faktura\r\nnr  z dnia");
  EXPECT_EQ(memo->toPlainText(), QStringLiteral("Faktura\nnr  z dnia"));
  memo->setFocus();
  // Qt counts the line break as one character, so the place is 7 + 1 + 3 = 11. In the model the
  // break is CR LF and the same place is 12; an insertion that ignored the difference would land
  // one character too early.
  QTextCursor c = memo->textCursor();
  c.setPosition(11);  // after "nr " on the second line
  memo->setTextCursor(c);
  // click() does not move the keyboard focus, so the memo's cursor is still where the lines above
  // put it when the callback inserts "[NR]".
  view<QPushButton>(*p.oWstaw)->click();
  EXPECT_EQ(p.oOpis->text(), "Faktura\r\nnr [NR] z dnia");
  EXPECT_EQ(memo->toPlainText(), QStringLiteral("Faktura\nnr [NR] z dnia"));
  // Typing a line break in Qt gives CR LF in the model.
  memo->setFocus();
  // The insertion left the cursor inside the second line, so it is moved to the end before the new
  // line is typed.
  memo->moveCursor(QTextCursor::End);
  QTest::keyClick(memo, Qt::Key_Return);
  QTest::keyClicks(memo, "ok");
  EXPECT_EQ(p.oOpis->text(), "Faktura\r\nnr [NR] z dnia\r\nok");
}

TEST_F(OptionsDialogTest, ANumberFieldTakesOnlyWhatItsFormatAllows) {
  gui::OptionsDialog& d = open();
  d.showPage(1);
  auto& p = pageAs<StronaFirmy>(1);
  auto* edit = view<QLineEdit>(*p.oKwota);
  ASSERT_NE(edit, nullptr);
  edit->setFocus();
  edit->selectAll();
  // The letter is refused, the comma is taken as the decimal separator, and only two decimals fit,
  // so the final 5 is dropped and 12.34 remains.
  QTest::keyClicks(edit, "12a,345");
  EXPECT_EQ(edit->text().toStdString(), p.oKwota->text());
  EXPECT_EQ(p.oKwota->number(), 12.34);
}

// Needs neither the dialog nor the host, so it stands outside the fixture.
TEST(HostCommandLineTest, ArgumentsAndTheirErrors) {
  struct Case {
    QStringList args;
    const char* error;  // nullptr: accepted
  };
  // --sample takes a folder of its own and replaces the company folder, so giving both is an
  // error. --help is accepted with no folder at all. An option without its value, a year that is
  // not a number and an unknown option have separate messages that name the culprit.
  const Case cases[] = {
      {{"/dane/firma"}, nullptr},
      {{"/dane/firma", "--rok", "2025", "--diagnostics"}, nullptr},
      {{"--sample", "/tmp/f", "--screenshot", "/tmp/png"}, nullptr},
      {{"--help"}, nullptr},
      {{}, "Nie podano folderu firmy."},
      {{"/a", "/b"}, "Podano więcej niż jeden folder firmy."},
      {{"/a", "--sample", "/b"}, "Podaj folder firmy albo --sample, nie oba."},
      {{"/a", "--rok"}, "Brak wartości opcji --rok."},
      {{"/a", "--rok", "dwa"}, "Niepoprawny rok księgowy: dwa."},
      {{"/a", "--kolor"}, "Nieznana opcja --kolor."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    std::string error;
    const auto parsed = gui::parseHostArguments(c.args, error);
    EXPECT_EQ(parsed.has_value(), c.error == nullptr);
    if (c.error) {
      EXPECT_EQ(error, c.error);
    }
  }
  std::string error;
  const auto a = gui::parseHostArguments({"/dane/firma", "--rok", "2025", "--diagnostics"}, error);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->root, std::filesystem::path("/dane/firma"));
  EXPECT_EQ(a->year, 2025);
  EXPECT_TRUE(a->diagnostics);
  EXPECT_FALSE(a->accountingOffice);
  // The switch comes before the folder here, which checks that the order is free and that a switch
  // does not swallow the next argument.
  const auto office = gui::parseHostArguments({"--biuro-rachunkowe", "/dane/firma"}, error);
  ASSERT_TRUE(office);
  EXPECT_TRUE(office->accountingOffice);
  EXPECT_FALSE(office->diagnostics);
  // A restart opens the sample company made by the first run.
  EXPECT_EQ(gui::restartArguments({"--sample", "/tmp/f", "--rok", "2025"}),
            (QStringList{"/tmp/f", "--rok", "2025"}));
}

}  // namespace

namespace {

// Widgets added to a page after it is shown appear; a frame's children are
// placed against the frame; a click on a picture reaches lbClick in the
// picture's own y-up units.
TEST_F(OptionsDialogTest, FramesPicturesAndLateWidgetsAreMirrored) {
  gui::OptionsDialog& d = open();
  StronaTestowa& page = testPage();
  auto frame = core::RamkaGrupujaca::make(&page, {10, 0}, {300, 60}, "Grupa");
  auto inner = core::PoleZaznaczenia::make(frame.get(), {10, 10}, "Wewnątrz");
  auto picture = core::Rysunek::make(&page, {350, 0}, 11, core::toValue(core::Size{100, 50}), true);
  rt::Value clickedAt;
  picture->lbClick = rt::Value(rt::Callback([&](rt::Args& a) {
    clickedAt = a.at(0);
    return rt::Value();
  }));

  QWidget* group = d.viewOf(frame.get());
  auto* box = view<QCheckBox>(*inner);
  QWidget* pictureView = d.viewOf(picture.get());
  ASSERT_TRUE(group && box && pictureView);
  EXPECT_EQ(box->parentWidget(), group);
  // Qt clips a child to its parent's rectangle, so the page's area has to be large enough for the
  // frame added later.
  EXPECT_TRUE(d.pages()[0]->area->rect().contains(group->geometry()));
  // The child's y is measured from the bottom of its frame, which is 60 high, and the box is 20
  // high, so its top is at 60 - 10 - 20 = 30 inside the group.
  EXPECT_EQ(box->geometry().topLeft(), QPoint(10, 60 - 10 - 20));
  box->click();
  EXPECT_TRUE(inner->checked());
  frame->hide();
  EXPECT_FALSE(box->isVisible());

  // The picture is 50 high, so a click 10 below its top is at 50 - 10 = 40 in the model's units,
  // and x stays 5.
  QTest::mouseClick(pictureView, Qt::LeftButton, {}, QPoint(5, 10));
  ASSERT_TRUE(clickedAt.isArray());
  EXPECT_EQ(core::pointFrom(clickedAt), (core::Point{5, 40}));

  // The picture object is still held by this test, but destroying it must remove its view, so the
  // lookup gives null instead of an old widget.
  picture->destroy();
  EXPECT_EQ(d.viewOf(picture.get()), nullptr);
}

}  // namespace

namespace {

// Answers the message box that is about to open by pressing the button with
// the given text, and keeps the box's text.
void pressInNextMessageBox(const QString& button, QString* text) {
  // A message box blocks its caller in its own event loop. The zero timer is set before the box
  // opens and fires inside that loop, when the box is the active modal widget. The text pointer
  // must stay valid until then.
  QTimer::singleShot(0, [button, text] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    *text = box->text();
    for (QAbstractButton* b : box->buttons()) {
      if (b->text() == button) return b->click();
    }
    ADD_FAILURE() << "no button " << button.toStdString();
    // Without the expected button the box would keep the caller blocked, so it is dismissed and
    // the test ends with a failure instead of hanging.
    box->reject();
  });
}

TEST_F(OptionsDialogTest, QuestionsAndMessagesAreMessageBoxesWithPolishButtons) {
  // The real Qt message boxes are used here, not the fixture's scripted answers, so a press has to
  // be scheduled before ask() or fail() is called.
  gui::QtDialogs boxes;
  struct Case {
    const char* press;
    bool answer;
  };
  const Case cases[] = {{"Tak", true}, {"Nie", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.press);
    QString shown;
    pressInNextMessageBox(QString::fromUtf8(c.press), &shown);
    EXPECT_EQ(boxes.ask("Zmiana wymaga ponownego uruchomienia.\r\n\r\nCzy chcesz kontynuować?"),
              c.answer);
    // The line breaks given as CR LF are shown as plain LF.
    EXPECT_EQ(shown,
              QStringLiteral("Zmiana wymaga ponownego uruchomienia.\n\nCzy chcesz kontynuować?"));
  }
  QString shown;
  pressInNextMessageBox(QStringLiteral("OK"), &shown);
  boxes.fail("Nie można zapisać pliku.");
  EXPECT_EQ(shown, QStringLiteral("Nie można zapisać pliku."));
}

TEST_F(OptionsDialogTest, F1OpensTheManualAtTheWidgetsHelpTopic) {
  open();
  StronaTestowa& p = testPage();
  // Gives the field its help topic after the dialog is already built, so a topic copied earlier
  // would be missed when F1 is pressed.
  p.oStopka->create(1273);
  QTest::keyClick(view<QLineEdit>(*p.oStopka), Qt::Key_F1);
  EXPECT_EQ(manual().shownTopics(), std::vector<rt::Value>{rt::Value(1273)});
}

}  // namespace

namespace {

TEST_F(OptionsDialogTest, LeavingAFieldInQtRunsItsLeaveCallback) {
  gui::OptionsDialog& d = open();
  d.showPage(0);
  d.activateWindow();
  // Focus events reach widgets only in an active window, and both the model's focus and the leave
  // callback depend on them.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
  StronaTestowa& p = testPage();
  int left = 0;
  p.oStopka->onLeave([&] { ++left; });
  auto* edit = view<QLineEdit>(*p.oStopka);
  // A real mouse click gives the focus as a user would. Entering the field must not count as
  // leaving it.
  QTest::mouseClick(edit, Qt::LeftButton);
  EXPECT_TRUE(p.oStopka->hasFocus());
  EXPECT_EQ(left, 0);
  QTest::keyClick(edit, Qt::Key_Tab);  // on to the masked field
  EXPECT_EQ(left, 1);
  EXPECT_TRUE(p.oHaslo->hasFocus());
  // The program moving the focus runs no leave callback.
  p.oStopka->setFocus();
  EXPECT_TRUE(edit->hasFocus());
  // This takes the focus away from the field that has the callback, so the count would become 2 if
  // moves made by the program were reported.
  p.oHaslo->setFocus();
  EXPECT_EQ(left, 1);
}

}  // namespace

namespace {

TEST_F(OptionsDialogTest, AFileChosenInTheFileDialogReachesTheField) {
  gui::OptionsDialog& d = open();
  auto field = core::PoleWyboruPliku::make(&testPage(), {150, 0}, {300, 20});
  field->create();
  field->domyslnyPlik = (root() / "faktura").string();
  field->domyslneRozszerzenie = "pdf";
  // An entry pairs a description with a pattern, and the dialog joins them into the form Qt
  // expects, "Dokumenty PDF (*.pdf)".
  field->Filtr = rt::makeArray({rt::Value(rt::makeArray({"Dokumenty PDF", "*.pdf"}))});
  int changes = 0;
  field->onChange([&] { ++changes; });
  const std::string chosen = (root() / "wybrany.pdf").string();
  writeFile(chosen, "%PDF");

  QStringList filters;
  // Runs inside the file dialog's own event loop, which starts during button->click() below. The
  // captured locals are still alive then, because click() returns only after the dialog has
  // closed.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    filters = dialog->nameFilters();
    dialog->selectFile(QString::fromStdString(chosen));
    // accept() is protected in QFileDialog, so it is called by name through the meta-object
    // system.
    QMetaObject::invokeMethod(dialog, "accept");
  });
  // The view of the model is the line edit; its parent also holds the button that opens the file
  // dialog.
  QWidget* box = d.viewOf(field.get())->parentWidget();
  QToolButton* button = box->findChild<QToolButton*>();
  ASSERT_NE(button, nullptr);
  button->click();
  EXPECT_EQ(filters, QStringList{QStringLiteral("Dokumenty PDF (*.pdf)")});
  EXPECT_EQ(field->text(), chosen);
  EXPECT_EQ(view<QLineEdit>(*field)->text().toStdString(), chosen);
  // Taking over the chosen path must run the change callback exactly once.
  EXPECT_EQ(changes, 1);
}

// The field names where a file will be written: the dialog starts at its
// default name and takes a file that does not exist yet, with the default
// extension added to a bare name.
TEST_F(OptionsDialogTest, TheFileDialogStartsAtTheDefaultNameAndTakesANewFile) {
  gui::OptionsDialog& d = open();
  auto field = core::PoleWyboruPliku::make(&testPage(), {150, 0}, {300, 20});
  field->create();
  field->domyslnyPlik = (root() / "Archiwum").string();
  field->domyslneRozszerzenie = "zip";
  // Covers three shapes of entry: a description that already contains its pattern is not given it
  // twice, one without it gets "(*.*)" added, and an entry with no pattern is left out of the
  // list.
  field->Filtr = rt::makeArray({rt::Value(rt::makeArray({"Plik archiwum (*.zip)", "*.zip"})),
                                rt::Value(rt::makeArray({"Wszystkie pliki", "*.*"})),
                                rt::Value(rt::makeArray({"bez wzorca"}))});
  QStringList filters;
  QString directory, started;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    filters = dialog->nameFilters();
    directory = dialog->directory().absolutePath();
    const QStringList selected = dialog->selectedFiles();
    // Reduced to the bare file name, since the folder is checked separately. The default name has
    // no extension, so the dialog must propose "Archiwum.zip".
    started = selected.isEmpty() ? QString() : QFileInfo(selected.first()).fileName();
    // A name with no extension and no such file on disk: it has to be accepted and become "Ov.zip"
    // in the folder where the dialog started.
    dialog->selectFile(QStringLiteral("Ov"));
    QMetaObject::invokeMethod(dialog, "accept");
  });
  d.viewOf(field.get())->parentWidget()->findChild<QToolButton*>()->click();
  EXPECT_EQ(filters, (QStringList{QStringLiteral("Plik archiwum (*.zip)"),
                                  QStringLiteral("Wszystkie pliki (*.*)")}));
  EXPECT_EQ(directory.toStdString(), root().string());
  EXPECT_EQ(started.toStdString(), "Archiwum.zip");
  EXPECT_EQ(field->text(), (root() / "Ov.zip").string());
  EXPECT_FALSE(std::filesystem::exists(root() / "Ov.zip")) << "choosing writes nothing";
}

}  // namespace
