// The host over a real company folder: the sample company, the options
// object and the page classes the library registers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>

#include <chrono>
#include <functional>

#include "gui/qt/geometry.h"
#include "gui/qt/host_session.h"
#include "gui/qt/options_dialog.h"
#include "gui/qt/qt_dialogs.h"
#include "gui/qt/screenshots.h"
#include "gui/qt/widget_views.h"
#include "host/common/prosta_przegladarka.h"
#include "host/common/work_areas.h"
#include "host/core/change_journal.h"
#include "host/core/cloud_drives.h"
#include "host/core/diagnostyka.h"
#include "host/core/ini_file.h"
#include "host/core/widgets.h"
#include "host/core/windows.h"
#include "host/foundation/edycja_reguly_ksiegowan.h"
#include "host/services/sample_company.h"
#include "host/tables/dbf_format.h"
#include "host/tables/dbf_table.h"
#include "host/tables/engine.h"
#include "opcje/opcje.h"
#include "tests/fixtures/host_fixture.h"
#include "tests/fixtures/lock_probe.h"
#include "tests/gui/qt_app.h"

namespace {

using testing_gui::qtApp;

// Asks twice, since the library fills an array the caller provides: the first call, with no array,
// returns the count, and the second fills exactly that many entries. Each entry is a function that
// returns its class object; the order of registration is kept.
std::vector<rt::ClassObject*> registeredPages() {
  const int total = opcje_page_classes(nullptr, 0);
  std::vector<opcje_class_function> functions(static_cast<std::size_t>(total));
  opcje_page_classes(functions.data(), total);
  std::vector<rt::ClassObject*> classes;
  for (auto f : functions) classes.push_back(f());
  return classes;
}

// Every test gets its own sample company below the fixture's root, so it may change tables and
// settings freely. Opening the company is left to the test, as some change the files first.
class CompanyDialogTest : public testing_host::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    // The Qt application has to exist before fonts and widgets are used.
    qtApp();
    // Set for each test, because another test changes the font and a failed assertion there would
    // skip its own reset.
    gui::useLayoutFont(gui::kLayoutFontPixels);
    m_company = root() / "firma";
    services::makeSampleCompany(m_company);
  }
  void TearDown() override {
    // The dialog refers to the host's objects and pages, so it goes before the fixture takes the
    // host down.
    m_dialog.reset();
    HostFixture::TearDown();
  }
  // Without a year the one named in the company's settings file is taken. Calling this again on
  // the same host acts as a new start of the program and reads the settings anew.
  void openCompany(std::optional<int> year = std::nullopt, bool diagnostics = false,
                   bool accountingOffice = false) {
    gui::CompanyFolder folder;
    folder.root = m_company;
    folder.year = year;
    folder.diagnostics = diagnostics;
    folder.accountingOffice = accountingOffice;
    gui::openCompany(host(), folder, OPCJE());
  }

  std::filesystem::path m_company;
  std::unique_ptr<gui::OptionsDialog> m_dialog;
};

TEST_F(CompanyDialogTest, ConfirmingTheSampleCompanyUnchangedAsksNothingAndRecordsNothing) {
  // With diagnostics on, the engine page takes part in the save as well.
  openCompany(std::nullopt, true);
  m_dialog =
      std::make_unique<gui::OptionsDialog>(registeredPages(), host().get("Opcje").asObject());
  m_dialog->show();
  EXPECT_TRUE(m_dialog->save());
  EXPECT_TRUE(dialogs().record().empty()) << dialogs().questions().front();
  EXPECT_FALSE(app().restartRequested());
  // A save that changes nothing must not even create the journal file.
  EXPECT_FALSE(std::filesystem::exists(core::ChangeJournal(m_company).file()))
      << "nobody changed anything";
}

TEST_F(CompanyDialogTest, OpeningTheCompanySetsWhatThePagesRead) {
  openCompany();
  const std::string root = m_company.string() + "/";
  // Most folder variables end in a slash because file names are appended to them directly;
  // KatalogBiura is the exception and has none.
  EXPECT_EQ(host().get("KatalogKorzenia"), rt::Value(root));
  EXPECT_EQ(host().get("KatalogRdzenia"), rt::Value(root + "Rdzen/"));
  EXPECT_EQ(host().get("KatalogBiura"), rt::Value(m_company.string() + "/Biuro"));
  EXPECT_EQ(host().get("RokKsiegowy"), rt::Value(2026));  // the year the settings file names
  EXPECT_EQ(host().get("KatalogDanych"), rt::Value(root + "2026/"));
  ASSERT_TRUE(host().get("Opcje").isObject());
  EXPECT_TRUE(host().get("Opcje").asObject()->isKindOf("Opcje"));
  const rt::Value firma = host().get("oFirma");
  ASSERT_TRUE(firma.isObject());
  EXPECT_FALSE(firma.asObject()->get("email").asText().empty());
  EXPECT_FALSE(firma.asObject()->get("Konto").asText().empty());
  ASSERT_TRUE(host().get("FirmaPelna").isText());
  EXPECT_FALSE(host().get("FirmaPelna").asText().empty());
  EXPECT_FALSE(core::Diagnostyka::wlaczona());
}

TEST_F(CompanyDialogTest, ChoosingTheCompanyAgainReadsItsRecordAnew) {
  openCompany();
  {
    // The guard puts back the work area that was selected before, and the block closes the table
    // again before the host reads it.
    common::SelectionGuard keep;
    common::OtworzZbior("FIRMA");
    ASSERT_TRUE(common::RecLock());
    common::FieldPut("NAZWA_PEL", "Nowa Pełna Nazwa Sp. z o.o.");
    common::RecUnlock();
    common::ZamknijZbior();
  }
  // The host keeps a copy of the name, so a change in the table stays unseen until the company is
  // chosen again.
  EXPECT_NE(host().get("FirmaPelna"), rt::Value("Nowa Pełna Nazwa Sp. z o.o."));
  host().callFunction("WybierzTaFirme");
  EXPECT_EQ(host().get("FirmaPelna"), rt::Value("Nowa Pełna Nazwa Sp. z o.o."));
  EXPECT_EQ(host().get("oFirma").asObject()->get("NazwaPelna"),
            rt::Value("Nowa Pełna Nazwa Sp. z o.o."));
}

TEST_F(CompanyDialogTest, AYearAskedForAndTheDiagnosticsModeAreTaken) {
  // The year passed in wins over the 2026 of the settings file, for the data folder too.
  openCompany(2025, true);
  EXPECT_EQ(host().get("RokKsiegowy"), rt::Value(2025));
  EXPECT_EQ(host().get("KatalogDanych"), rt::Value(m_company.string() + "/2025/"));
  EXPECT_TRUE(core::Diagnostyka::wlaczona());
  EXPECT_FALSE(app().biuroRachunkowe);
}

using testing_host::lockAt;

// Only the exact spelling "FOXCDX" selects that engine; lower case or an unknown name gives
// DBFNTX. The result is checked twice, in the engine setting and in the place of the lock in the
// file, because programs sharing a table must lock the same bytes to see each other.
TEST_F(CompanyDialogTest, TablesAreOpenedWithTheEngineTheOptionsName) {
  struct Case {
    const char* stored;
    tables::Engine engine;
  };
  const Case cases[] = {
      {"FOXCDX", tables::Engine::Foxcdx},
      {"foxcdx", tables::Engine::Dbfntx},  // the engine page would show DBFNTX
      {"DBFNTX", tables::Engine::Dbfntx},
      {"PARADOX", tables::Engine::Dbfntx},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // Starts from the opposite of what is expected, so a call that left the setting alone would
    // fail.
    tables::engineSettings().engine =
        c.engine == tables::Engine::Dbfntx ? tables::Engine::Foxcdx : tables::Engine::Dbfntx;
    core::IniFile ini;
    ini.load(m_company / "Ustawienia.ini");
    ini.update("Rdzen", "CompoundDBE", c.stored);
    ini.save();
    openCompany();
    EXPECT_EQ(tables::engineSettings().engine, c.engine);

    const auto firma = m_company / "2026" / "FIRMA.dbf";
    // The offset of the other scheme is probed as well: a lock must sit at the chosen engine's
    // place and not at the other one.
    const tables::Engine other =
        c.engine == tables::Engine::Dbfntx ? tables::Engine::Foxcdx : tables::Engine::Dbfntx;
    common::SelectionGuard keep;
    common::OtworzZbior("FIRMA");
    ASSERT_TRUE(common::RecLock());
    // The lock type found at the offset is F_WRLCK when the record is held and F_UNLCK when nobody
    // locks that place.
    EXPECT_EQ(lockAt(firma, tables::dbf::lockScheme(c.engine).recordOffset(1)), F_WRLCK);
    EXPECT_EQ(lockAt(firma, tables::dbf::lockScheme(other).recordOffset(1)), F_UNLCK);
    common::RecUnlock();
    common::ZamknijZbior();
  }
}

TEST_F(CompanyDialogTest, TheAccountingOfficeModeIsTakenIntoTheApplicationObject) {
  openCompany(std::nullopt, false, true);
  EXPECT_TRUE(app().biuroRachunkowe);
  // The same flag through the by-name face of the application object, spelled in capitals.
  EXPECT_EQ(host().get("oApp").asObject()->get("BIURORACHUNKOWE"), rt::Value(true));
}

// "Cofnij zmiany" on the bookkeeping page: its restore runs the page's
// handlers, and the Qt widgets follow the enabled states they set.
TEST_F(CompanyDialogTest, UndoOnTheBookkeepingPageBringsBackItsInterlocks) {
  openCompany();
  m_dialog =
      std::make_unique<gui::OptionsDialog>(registeredPages(), host().get("Opcje").asObject());
  m_dialog->show();
  // Fixes that page 0 is the bookkeeping page, since both the field lookup and the revert below go
  // by that number.
  ASSERT_EQ(m_dialog->driver().pages().at(0).className, "OpcjeKsiegowania");
  // The page's fields by their captions, as the user sees them (the
  // section heading of the same text is no field).
  const auto& page = dynamic_cast<const core::Widget&>(*m_dialog->driver().pages()[0].page);
  // Searches the direct children by caption and skips labels, returning null when nothing matches.
  // The first match wins, so a caption must be unique among the fields.
  auto widget = [&](const char* caption) -> core::Widget* {
    for (const auto& child : page.children()) {
      if (child->caption() == caption && !dynamic_cast<core::Napis*>(child.get())) {
        return child.get();
      }
    }
    return nullptr;
  };
  core::Widget* automaticModel = widget("Księguj dokumenty automatycznie według reguł księgowania");
  ASSERT_NE(automaticModel, nullptr);
  auto* automatic = qobject_cast<QCheckBox*>(m_dialog->viewOf(automaticModel));
  QWidget* rules = m_dialog->viewOf(widget("Reguły księgowania"));
  // Both casts and lookups give null on a mismatch; this stops the test before a null pointer is
  // used.
  ASSERT_TRUE(automatic && rules);
  ASSERT_TRUE(automatic->isChecked());
  ASSERT_TRUE(rules->isEnabled());
  // A click in Qt must travel to the page's own widget, whose handler then disables the rules
  // button, and back to the Qt view of that button.
  automatic->click();
  EXPECT_EQ(automaticModel->pobierzDana(), rt::Value(false));
  EXPECT_FALSE(rules->isEnabled());
  // Undo has to run the handlers too: restoring the check mark alone would leave the rules button
  // disabled.
  m_dialog->revert(0);
  EXPECT_TRUE(automatic->isChecked());
  EXPECT_TRUE(rules->isEnabled());
}

// A settings file whose year is no year: the host takes this year, and so
// does loading the options, so the pages read this year's folder.
TEST_F(CompanyDialogTest, AYearTheSettingsFileNamesBadlyGivesWayToThisYear) {
  // Taken from the system clock, so the test does not depend on the year in which it is run.
  const int thisYear =
      static_cast<int>(std::chrono::year_month_day(
                           std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()))
                           .year());
  const std::filesystem::path yearFolder = m_company / std::to_string(thisYear);
  // The sample may not have a folder for this year. Then the 2026 one is copied under the new
  // name; if it exists already, it is used as it is.
  if (!std::filesystem::exists(yearFolder)) {
    std::filesystem::copy(m_company / "2026", yearFolder, std::filesystem::copy_options::recursive);
  }
  core::IniFile ini;
  ini.load(m_company / "Ustawienia.ini");
  // The 0 stands in the file as a readable number but names no year, so the fallback must depend
  // on the value, not just on a missing key.
  ini.update("Ustawienia", "RokKsiegowy", "0");
  ini.save();
  openCompany();
  EXPECT_EQ(host().get("RokKsiegowy"), rt::Value(thisYear));
  EXPECT_EQ(host().get("KatalogDanych"), rt::Value(yearFolder.string() + "/"));
}

TEST_F(CompanyDialogTest, AFolderThatIsNoCompanyIsAClearError) {
  struct Case {
    std::filesystem::path root;
    std::optional<int> year;
    const char* message;
  };
  // Two different failures: a root folder that does not exist, and a proper company without the
  // year asked for. Each message must say which of them it is.
  const Case cases[] = {
      {root() / "brak", std::nullopt, "nie istnieje"},
      {m_company, 1999, "nie ma roku księgowego 1999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    gui::CompanyFolder folder;
    folder.root = c.root;
    folder.year = c.year;
    try {
      gui::openCompany(host(), folder, OPCJE());
      // Reached only when nothing was thrown; without it a call that succeeds would pass
      // unnoticed.
      ADD_FAILURE() << "no error";
    } catch (const rt::RuntimeError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

// In the diagnostics and accounting-office modes, so that every page and
// every button of a page is shown.
TEST_F(CompanyDialogTest, EveryRegisteredPageRendersToAPng) {
  openCompany(std::nullopt, true, true);
  const auto classes = registeredPages();
  m_dialog = std::make_unique<gui::OptionsDialog>(classes, host().get("Opcje").asObject());
  const auto files = gui::renderPages(*m_dialog, root() / "png");
  // One picture for each page the dialog shows.
  EXPECT_EQ(files.size(), m_dialog->pages().size());
  EXPECT_TRUE(dialogs().messages().empty()) << dialogs().messages().front();
  for (const auto& f : files) {
    SCOPED_TRACE(f.string());
    QImage image(QString::fromStdString(f.string()));
    ASSERT_FALSE(image.isNull());
    // Something is drawn on the page area: not all of it is one colour.
    const QRgb first = image.pixel(image.width() / 2, 80);
    bool varied = false;
    for (int y = 60; y < image.height() / 2 && !varied; y += 2) {
      for (int x = image.width() / 3; x < image.width() && !varied; x += 2) {
        varied = image.pixel(x, y) != first;
      }
    }
    EXPECT_TRUE(varied);
  }
}

// Every caption shown whole: a view cut short ends its text with an ellipsis.
void expectCaptionsFit(const core::Widget& parent) {
  for (const auto& child : parent.children()) {
    if (!child->isVisible()) continue;
    expectCaptionsFit(*child);
    QWidget* q = gui::ViewTree::findOuterView(child.get());
    if (!q || child->caption().empty()) continue;
    // Stays empty for views that are neither label nor button, so such widgets pass without a
    // check.
    QString shown;
    if (auto* label = qobject_cast<QLabel*>(q)) shown = label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(q)) shown = button->text();
    // 0x2026 is the single ellipsis character, not three dots.
    EXPECT_FALSE(shown.endsWith(QChar(0x2026))) << "\"" << child->caption() << "\" is cut short";
  }
}

// A tidy window or page: every shown widget lies inside its parent's Qt
// widget, and no two widgets of the same parent overlap on screen. Frames
// may overlap their siblings, as pages draw them around fields on purpose.
void expectTidy(const core::Widget& parent, QSize room) {
  std::vector<std::pair<const core::Widget*, QRect>> shown;
  for (const auto& child : parent.children()) {
    if (!child->isVisible()) continue;
    QWidget* q = gui::ViewTree::findOuterView(child.get());
    // A visible widget without a view is a failure in itself; the loop goes on, so that one gap
    // does not hide the others.
    if (!q) {
      ADD_FAILURE() << child->className() << " \"" << child->caption() << "\" has no view";
      continue;
    }
    // A Qt geometry is given relative to the parent widget, so the room starts at 0,0 at every
    // level.
    EXPECT_TRUE(QRect(QPoint(0, 0), room).contains(q->geometry()))
        << "\"" << child->caption() << "\" (" << child->className() << ") lies outside its parent";
    expectTidy(*child, q->size());
    // Frames are left out of the overlap check only; they must still lie inside the parent, and so
    // must what they contain.
    if (!dynamic_cast<const core::Ramka*>(child.get()))
      shown.emplace_back(child.get(), q->geometry());
  }
  for (std::size_t i = 0; i < shown.size(); ++i) {
    // Starting at i + 1 compares each pair once and no widget with itself. Rectangles that merely
    // touch do not count as overlapping.
    for (std::size_t j = i + 1; j < shown.size(); ++j) {
      EXPECT_FALSE(shown[i].second.intersects(shown[j].second))
          << "\"" << shown[i].first->caption() << "\" (" << shown[i].first->className()
          << ") overlaps \"" << shown[j].first->caption() << "\" (" << shown[j].first->className()
          << ")";
    }
  }
}

TEST_F(CompanyDialogTest, EveryRegisteredPageIsTidyAtTheUsualAndALargeFont) {
  openCompany(std::nullopt, true, true);
  for (int pixels : {11, 16}) {
    SCOPED_TRACE(std::to_string(pixels) + " px");
    // The font is set before the dialog is built, because the layout is made with the font in
    // force at that time. The old dialog is dropped at the end of each round for the same reason.
    gui::useLayoutFont(pixels);
    m_dialog =
        std::make_unique<gui::OptionsDialog>(registeredPages(), host().get("Opcje").asObject());
    m_dialog->show();
    for (std::size_t i = 0; i < m_dialog->pages().size(); ++i) {
      // Index i is used for the Qt pages and for the driver's pages alike; both lists are in the
      // same order.
      const auto& p = m_dialog->pages()[i];
      SCOPED_TRACE(m_dialog->driver().pages()[i].className);
      ASSERT_NE(p->tree, nullptr);
      expectTidy(p->tree->root(), p->area->size());
      expectCaptionsFit(p->tree->root());
    }
    // A folder of its own for each font size, so the second round does not overwrite the pictures
    // of the first.
    const auto files = gui::renderPages(*m_dialog, root() / ("png" + std::to_string(pixels)));
    EXPECT_EQ(files.size(), m_dialog->pages().size());
    m_dialog.reset();
  }
  // Puts the usual size back for code that runs after this test.
  gui::useLayoutFont(gui::kLayoutFontPixels);
}

}  // namespace

namespace {

// The bookkeeping page's rules button opens a modal window with the table
// browser over REGKS: the Qt table shows the browser's rows and headings,
// and moving in Qt moves the browser's current record.
TEST_F(CompanyDialogTest, TheRulesWindowShowsTheTableBrowser) {
  openCompany();
  m_dialog =
      std::make_unique<gui::OptionsDialog>(registeredPages(), host().get("Opcje").asObject());
  m_dialog->show();
  // Found by its text, as the user finds it, because the page gives no access to its button.
  QPushButton* rules = nullptr;
  for (QPushButton* b : m_dialog->findChildren<QPushButton*>()) {
    if (b->text() == QStringLiteral("Reguły księgowania")) rules = b;
  }
  ASSERT_NE(rules, nullptr) << "the bookkeeping page has a rules button";
  // The click returns although the window is modal, so the test can go on to inspect and operate
  // it from here.
  rules->click();
  auto window = core::Windows::of(host()).top<core::OknoModalne>();
  ASSERT_NE(window, nullptr);
  std::shared_ptr<common::ProstaPrzegladarka> browser;
  // The browser is one of the window's own children. The shared pointer keeps it alive after the
  // window closes, so its address can still be looked up at the end.
  for (const auto& w : window->drawingArea()->children()) {
    if (auto b = std::dynamic_pointer_cast<common::ProstaPrzegladarka>(w)) browser = b;
  }
  ASSERT_NE(browser, nullptr);
  QWidget* view = gui::ViewTree::findView(browser.get());
  auto* table = dynamic_cast<QTableView*>(view);
  ASSERT_NE(table, nullptr);
  // At least two rows are needed, since row 1 is read and then made current below.
  ASSERT_GT(browser->rows().size(), 1u);
  EXPECT_EQ(table->model()->rowCount(), static_cast<int>(browser->rows().size()));
  ASSERT_EQ(table->model()->columnCount(), static_cast<int>(browser->columns().size()));
  EXPECT_EQ(table->model()->headerData(0, Qt::Horizontal).toString(),
            gui::messageText(browser->columns()[0].heading));
  // Row 1 instead of row 0, so a model that kept answering with the first row would be caught.
  EXPECT_EQ(table->model()->index(1, 0).data().toString().toStdString(), browser->cellText(1, 0));
  // The frozen first column: a view over the same rows showing only it.
  ASSERT_FALSE(browser->leftFrozen().empty());
  QTableView* frozen = nullptr;
  // The frozen column is a second table view beside the main one, so it is the one found that is
  // not the main table.
  for (QTableView* t : table->parentWidget()->findChildren<QTableView*>()) {
    if (t != table) frozen = t;
  }
  ASSERT_NE(frozen, nullptr);
  EXPECT_TRUE(frozen->isVisibleTo(table->parentWidget()));
  // Sharing one model keeps the two views showing the same rows without copying them.
  EXPECT_EQ(frozen->model(), table->model());
  EXPECT_FALSE(frozen->isColumnHidden(0));
  EXPECT_TRUE(frozen->isColumnHidden(1));
  {
    SCOPED_TRACE("the rules window");
    expectTidy(*window->drawingArea(), table->window()->size());
  }
  // Selecting in Qt must move the browser's own current row, because the edit button below works
  // on that row and not on the Qt selection.
  table->setCurrentIndex(table->model()->index(1, 0));
  EXPECT_EQ(browser->currentRow(), 1);
  // "Edytuj" opens the rule-edit dialog over the current rule.
  QPushButton* edit = nullptr;
  for (QPushButton* b : table->window()->findChildren<QPushButton*>()) {
    if (b->text() == QStringLiteral("Edytuj")) edit = b;
  }
  ASSERT_NE(edit, nullptr);
  edit->click();
  auto rule = core::Windows::of(host()).top<foundation::EdycjaRegulyKsiegowan>();
  ASSERT_NE(rule, nullptr);
  QWidget* symbol = gui::ViewTree::findView(&rule->poleSymbol());
  ASSERT_NE(symbol, nullptr);
  // The edit dialog needs a window of its own, not a place inside the rules window.
  EXPECT_NE(symbol->window(), table->window());
  EXPECT_EQ(symbol->window()->windowTitle(),
            QStringLiteral("Edycja reguły księgowania automatycznego"));
  {
    SCOPED_TRACE("the rule-edit dialog");
    expectTidy(*rule->drawingArea(), symbol->window()->size());
  }
  // Cancelling must also remove the Qt view; a view that stayed would point to a widget that is
  // gone.
  rule->anuluj();
  EXPECT_EQ(gui::ViewTree::findView(&rule->poleSymbol()), nullptr);
  // Made narrower, the browser scrolls sideways: the frozen column stays
  // clear of the scroll bar that appears.
  browser->setSize({250, browser->currentSize().h});
  // Lets Qt carry out the pending resize and layout before positions are measured.
  QApplication::processEvents();
  QScrollBar* sideways = table->horizontalScrollBar();
  ASSERT_TRUE(sideways->isVisible());
  // The scroll bar sits inside the table, so its top is mapped into the coordinates of the table's
  // parent before it is compared.
  EXPECT_LT(frozen->geometry().bottom(), sideways->mapTo(table->parentWidget(), QPoint(0, 0)).y());
  window->userClose();
  EXPECT_EQ(gui::ViewTree::findView(browser.get()), nullptr);
}

}  // namespace

namespace {

// Gives the place of a page in the dialog or -1. A page may be absent, as the engine page depends
// on the diagnostics mode, so callers check the result before using it as an index.
int pageIndex(const gui::OptionsDialog& d, const char* className) {
  for (std::size_t i = 0; i < d.driver().pages().size(); ++i) {
    if (d.driver().pages()[i].className == className) return static_cast<int>(i);
  }
  return -1;
}

// The engine chosen on the page reaches the options file on OK, and the
// program started again opens its tables with that engine's locks.
TEST_F(CompanyDialogTest, TheEngineChosenOnThePageOpensTheTablesAfterTheRestart) {
  openCompany(std::nullopt, true);
  // The start must be the other engine, otherwise the change below would prove nothing.
  ASSERT_EQ(tables::engineSettings().engine, tables::Engine::Dbfntx);
  int restarts = 0;
  // The third argument is what the dialog calls to restart the program; here it only counts, so
  // the test process goes on.
  m_dialog = std::make_unique<gui::OptionsDialog>(std::vector<rt::ClassObject*>{OPCJECOMPOUNDDBE()},
                                                  host().get("Opcje").asObject(),
                                                  [&restarts] { ++restarts; });
  const int i = pageIndex(*m_dialog, "OpcjeCompoundDBE");
  ASSERT_GE(i, 0) << "the diagnostics mode shows the engine page";
  // The page's widgets as the library made them: the label, then the list.
  auto* list = dynamic_cast<core::PoleZwijane*>(
      m_dialog->driver().pages()[i].widget()->children().at(1).get());
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(list->userPickText("FOXCDX"));
  // The answer is prepared before the save, which asks its question while it runs.
  dialogs().yes();
  ASSERT_TRUE(m_dialog->save());
  EXPECT_EQ(restarts, 1);
  // The file has the new engine, the running program still the old one: switching at once would
  // place locks differently from the tables already open.
  EXPECT_EQ(tables::engineSettings().engine, tables::Engine::Dbfntx) << "not before the restart";
  core::IniFile ini;
  ini.load(m_company / "Ustawienia.ini");
  EXPECT_EQ(ini.get("Rdzen", "CompoundDBE"), "FOXCDX");

  // The dialog of the "old" program is removed before the company is opened again.
  m_dialog.reset();
  openCompany(std::nullopt, true);  // as the program started again does
  EXPECT_EQ(tables::engineSettings().engine, tables::Engine::Foxcdx);
  common::SelectionGuard keep;
  common::OtworzZbior("FIRMA");
  ASSERT_TRUE(common::RecLock());
  const auto firma = m_company / "2026" / "FIRMA.dbf";
  EXPECT_EQ(lockAt(firma, tables::dbf::lockScheme(tables::Engine::Foxcdx).recordOffset(1)),
            F_WRLCK);
  common::RecUnlock();
  common::ZamknijZbior();
}

// The archive page in the dialog over a fixture home with OneDrive: the
// sample's stored path is shown, choosing the provider in Qt fills in its
// folder, a pattern button changes the file, and OK stores it in the
// settings file.
TEST_F(CompanyDialogTest, TheArchivePageFillsTheProvidersFolderInTheDialog) {
  const std::filesystem::path home = root() / "dom";
  std::filesystem::create_directories(home / "OneDrive");
  // This is a reference to shared settings, so the assignments below take effect for the page.
  // They are made before the dialog, which looks for the providers' folders.
  auto& env = core::cloudDriveEnvironment();
  env.home = home;
  env.system = core::DesktopSystem::Other;
  // Answers every environment variable with "not set", so cloud folders of the machine running the
  // test cannot slip in.
  env.variable = [](std::string_view) { return std::optional<std::string>(); };
  openCompany();
  m_dialog = std::make_unique<gui::OptionsDialog>(std::vector<rt::ClassObject*>{OPCJEARCHIWUM()},
                                                  host().get("Opcje").asObject());
  m_dialog->show();
  const int i = pageIndex(*m_dialog, "OpcjeArchiwum");
  ASSERT_GE(i, 0);
  m_dialog->showPage(i);
  // The check box, the provider list and the file field, in the order the
  // page made them among its labels.
  const auto& kids = m_dialog->driver().pages()[i].widget()->children();
  // Checked before the fixed places 0, 2 and 4 are used; 1 and 3 are the labels between the
  // fields.
  ASSERT_GE(kids.size(), 5u);
  auto* box = qobject_cast<QCheckBox*>(m_dialog->viewOf(kids[0].get()));
  auto* list = qobject_cast<QComboBox*>(m_dialog->viewOf(kids[2].get()));
  auto* file = qobject_cast<QLineEdit*>(m_dialog->viewOf(kids[4].get()));
  ASSERT_TRUE(box && list && file);
  EXPECT_TRUE(box->isChecked());
  EXPECT_EQ(list->currentText(), QStringLiteral("Inny/własny/ścieżka sieciowa"));
  EXPECT_TRUE(file->isEnabled());
  EXPECT_EQ(file->text().toStdString(), (m_company / "Kopie" / "Ov-%data%.zip").string());

  ASSERT_EQ(list->itemText(0), QStringLiteral("Microsoft OneDrive"));
  list->setCurrentIndex(0);
  // Qt sends `activated` only for a choice made by the user, not for one set from code, so the
  // test sends it itself.
  emit list->activated(0);
  const std::string folder = (home / "OneDrive").string();
  // Choosing the provider replaces the whole path, and the file name falls back to the one without
  // a date: Ov-%data%.zip becomes Ov.zip in the new folder.
  EXPECT_EQ(file->text().toStdString(), folder + "/Ov.zip");
  QPushButton* withDate = nullptr;
  for (QPushButton* b : m_dialog->pages()[i]->area->findChildren<QPushButton*>()) {
    if (b->text() == QStringLiteral("Z datą")) withDate = b;
  }
  ASSERT_NE(withDate, nullptr);
  // The button changes the name alone; the folder filled in by the provider must stay.
  withDate->click();
  EXPECT_EQ(file->text().toStdString(), folder + "/Ov-%data%.zip");
  ASSERT_TRUE(m_dialog->save());
  core::IniFile ini;
  ini.load(m_company / "Ustawienia.ini");
  EXPECT_EQ(ini.get("Rdzen", "ArchiwumChmura"), "tak");
  EXPECT_EQ(ini.get("Rdzen", "ArchiwumChmuraDostawca"), "Microsoft OneDrive");
  EXPECT_EQ(ini.get("Rdzen", "ArchiwumChmuraPlik"), folder + "/Ov-%data%.zip");

  QToolButton* browse = file->parentWidget()->findChild<QToolButton*>();
  ASSERT_NE(browse, nullptr);
  EXPECT_TRUE(browse->isEnabled());
  // Switching the cloud copy off disables all three controls and empties the file field. This
  // happens after the save and is not stored.
  box->click();
  EXPECT_FALSE(file->isEnabled());
  EXPECT_FALSE(list->isEnabled());
  EXPECT_FALSE(browse->isEnabled()) << "no file is chosen while the archive stays local";
  EXPECT_EQ(file->text(), QString());
}

// The first choice of the warehouse mode, made while the dialog opens, has
// the host take the company anew and the dialog load every page again.
TEST_F(CompanyDialogTest, TheFirstChoiceOfTheWarehouseModeReloadsThePages) {
  // GOSP_MAG at 0 means that no mode has been chosen yet. It is cleared in all three years, since
  // a mode left in one of them would not match a first choice.
  for (const char* year : {"2024", "2025", "2026"}) {
    auto t = tables::DbfTable::open(m_company / year / "FIRMA.dbf");
    t->goTop();
    ASSERT_TRUE(t->lockRecord());
    t->put("GOSP_MAG", 0.0);
    t->unlockRecord();
  }
  openCompany();
  // Prepared before the dialog is made, because its constructor already asks the question.
  dialogs().yes();
  m_dialog =
      std::make_unique<gui::OptionsDialog>(registeredPages(), host().get("Opcje").asObject());
  EXPECT_EQ(dialogs().questions().size(), 1u);
  int sales = -1, warehouse = -1;
  // Both places are looked up by class name, as the order of the pages is not fixed here.
  for (std::size_t i = 0; i < m_dialog->driver().pages().size(); ++i) {
    const std::string& name = m_dialog->driver().pages()[i].className;
    if (name == "OpcjeSprzedazy") sales = static_cast<int>(i);
    if (name == "OpcjeGospodarkiMagazynowej") warehouse = static_cast<int>(i);
  }
  ASSERT_GE(sales, 0);
  ASSERT_GE(warehouse, 0);
  // Changed behind the dialog's back before it reloads: the reloaded sales
  // page shows it.
  {
    // The reload is still waiting in the event queue at this point, so this change gets in before
    // the pages read the table again.
    common::SelectionGuard keep;
    common::OtworzZbior("FIRMA");
    ASSERT_TRUE(common::RecLock());
    common::FieldPut("SP_BRUTTO", true);
    common::RecUnlock();
    common::ZamknijZbior();
  }
  // Runs the waiting reload; without it the checks below would see the pages as first loaded.
  QApplication::processEvents();
  // A page's check box by its caption.
  auto box = [&](int index, const char* caption) -> const core::PoleZaznaczenia* {
    const auto* page = m_dialog->driver().pages()[static_cast<std::size_t>(index)].widget();
    for (const auto& child : page->children()) {
      if (child->caption() == caption) return dynamic_cast<core::PoleZaznaczenia*>(child.get());
    }
    return nullptr;
  };
  ASSERT_NE(box(sales, "Sprzedaż w cenach brutto"), nullptr);
  EXPECT_TRUE(box(sales, "Sprzedaż w cenach brutto")->checked());
  // A value that came in by reloading is the page's new starting point, not a change made by the
  // user.
  EXPECT_FALSE(m_dialog->markedModified(sales));
  ASSERT_NE(box(warehouse, "Gospodarka magazynowa"), nullptr);
  EXPECT_TRUE(box(warehouse, "Gospodarka magazynowa")->checked());
  EXPECT_EQ(dialogs().questions().size(), 1u) << "asked once: the reload found the mode chosen";
  // Opened afresh from disk: the answer must have been written to all three years, not just to the
  // current one.
  for (const char* year : {"2024", "2025", "2026"}) {
    auto t = tables::DbfTable::open(m_company / year / "FIRMA.dbf");
    t->goTop();
    EXPECT_EQ(t->get("GOSP_MAG"), rt::Value(1.0)) << year;
  }
}

}  // namespace
