/*
 * Checks the options page that sends the daily archive to a cloud folder, by driving its widgets
 * as a user would and reading the result. A fixture fakes the computer's cloud folders and puts
 * one options object into the host variable Opcje, which the page loads from and saves to.
 * Folders, flags and stored options have to be set before page() is called, because the page reads
 * them while it is built. From there a test ticks, picks, types or presses, compares the page's
 * one-line state, and then saves directly or confirms through the page driver.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/core/cloud_drives.h"
#include "host/core/ini_file.h"
#include "host/core/opcje_rdzenia.h"
#include "host/core/page_driver.h"
#include "pages/settlements/opcje_archiwum.h"
#include "tests/fixtures/host_fixture.h"
#include "tests/pages/page_layout.h"

namespace {

namespace fs = std::filesystem;
using pages::OpcjeArchiwum;

// The entry for a path of the user's own. It closes the provider list in each case below and is
// the sole entry when no provider is found.
const char* const kInny = "Inny/własny/ścieżka sieciowa";
const char* const kBrakPliku = "Proszę wypełnić pole pliku chmury";

// The providers' folders live in a fixture home; nothing of this computer's
// own is read.
class Archiwum : public testing_host::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    m_home = root() / "dom";
    fs::create_directories(m_home);
    // Taken by reference, since the shared environment itself has to change for the page's
    // provider search to see the fake home. The variable lookup returns nothing for each name, so
    // no real environment variable can lead to a real cloud folder.
    auto& env = core::cloudDriveEnvironment();
    env.home = m_home;
    env.system = core::DesktopSystem::Other;
    env.variable = [](std::string_view) { return std::optional<std::string>(); };
    // The test and the host variable share this one object, so what the page saves can be read
    // through m_options, and what a test puts there is what the next page loads.
    m_options = std::dynamic_pointer_cast<core::OpcjeRdzenia>(OPCJERDZENIA()->newObject());
    host().set("Opcje", rt::ObjectPtr(m_options));
  }

  // An existing folder in the home is enough for OneDrive to be found. Like the two helpers below,
  // this returns the folder so that a test can build the expected file path from it.
  std::string oneDrive() {
    fs::create_directories(m_home / "OneDrive");
    return (m_home / "OneDrive").string();
  }
  // Dropbox is recognised through its info.json, which names the folder, so both the folder and
  // that file are created.
  std::string dropbox() {
    const fs::path folder = m_home / "Dropbox";
    fs::create_directories(folder);
    fs::create_directories(m_home / ".dropbox");
    writeFile(m_home / ".dropbox" / "info.json",
              R"({"personal": {"path": ")" + folder.string() + R"("}})");
    return folder.string();
  }
  // The Google folder is remembered in the program's settings file and not in the home, so wiping
  // the home does not remove this entry.
  std::string dyskGoogle() {
    const fs::path folder = m_home / "Dysk Google";
    fs::create_directories(folder);
    core::Ustawienia::ini("Ustawienia", true)
        ->update(core::kGoogleDriveSection, core::kGoogleDriveKey, folder.string());
    return folder.string();
  }

  // Builds the page as the dialog does (count, new, tworzPola, wczytaj).
  std::shared_ptr<OpcjeArchiwum> page() {
    // Each call replaces the driver, so driven() and m_driver speak of the page built last. The
    // returned pointer shares ownership and keeps its page alive on its own.
    m_driver = std::make_unique<core::PageDriver>();
    EXPECT_TRUE(m_driver->add(*OPCJEARCHIWUM()));
    return std::dynamic_pointer_cast<OpcjeArchiwum>(m_driver->pages().at(0).page);
  }
  // Needs a page() call first, as there is no driver before it.
  const core::DriverPage& driven() const { return m_driver->pages().at(0); }

  // The page in one line: the check box ('x' ticked, '-' not), the selected
  // provider, then the file field's text; a field in capitals-free brackets
  // [..] is enabled, in {..} disabled.
  static std::string state(const OpcjeArchiwum& p) {
    auto field = [](const core::Widget& w, const std::string& text) {
      return w.isEnabled() ? "[" + text + "]" : "{" + text + "}";
    };
    return std::string(p.oChmura->checked() ? "x " : "- ") +
           field(*p.oDostawcaChmury, p.oDostawcaChmury->pobierzZawartosc()) + " " +
           field(*p.oPlikChmury, p.oPlikChmury->text());
  }
  static std::vector<std::string> items(const OpcjeArchiwum& p) {
    std::vector<std::string> out;
    for (const auto& i : p.oDostawcaChmury->items()) out.push_back(i.text);
    return out;
  }
  // The page's buttons, in order of creation.
  static std::vector<core::ProstyPrzycisk*> buttons(const OpcjeArchiwum& p) {
    // The pointers are borrowed from the page's children and must not be used after the page is
    // gone.
    std::vector<core::ProstyPrzycisk*> out;
    for (const auto& k : p.children()) {
      if (auto* b = dynamic_cast<core::ProstyPrzycisk*>(k.get())) out.push_back(b);
    }
    return out;
  }
  // Finds the button by its caption and stops at the first match. A missing button fails the test
  // here instead of leaving the state silently unchanged.
  static void press(const OpcjeArchiwum& p, const std::string& caption) {
    for (auto* b : buttons(p)) {
      if (b->caption() == caption) {
        EXPECT_TRUE(b->userPress()) << caption;
        return;
      }
    }
    ADD_FAILURE() << "no button " << caption;
  }
  // Set this before page(), because the number of buttons is settled when the page is built.
  void accountingOffice(bool on) { app().biuroRachunkowe = on; }

  fs::path m_home;
  std::shared_ptr<core::OpcjeRdzenia> m_options;
  std::unique_ptr<core::PageDriver> m_driver;
};

TEST_F(Archiwum, ClassAndLayout) {
  rt::ClassObject* cls = OPCJEARCHIWUM();
  EXPECT_EQ(cls->name(), "OpcjeArchiwum");
  EXPECT_EQ(cls->base()->name(), "OpcjeCustom");
  EXPECT_EQ(cls->sendClass("count"), rt::Value(4));
  EXPECT_EQ(cls->sendClass("scope"), rt::Value("CORE"));

  auto p = page();
  // All positions are relative to the page's start line and shrink down the page, one row each 30
  // units. The four rows stand at y, y - 30, y - 60 and y - 90, which matches the count of 4 and
  // an end line of y - 120. The provider list is 200 high and starts 180 below its row, so its top
  // is y - 30 - 180 + 200 = y - 10, as far above its row as the top of the 20 high file field.
  const double y = driven().startLine;
  EXPECT_EQ(driven().endLine, y - 120);
  const testing_pages::ExpectedChild expected[] = {
      {"PoleZaznaczenia",
       "Umieszczaj ostatnie automatyczne codzienne archiwum w chmurze",
       {10, y},
       {},
       "Zaznacz jeżeli chcesz aby plik archiwum był umieszczany również w chmurze. Korzystanie "
       "z chmury może wiązać się z dodatkowymi opłatami transmisji danych oraz magazynowania",
       true},
      {"Napis", "Dostawca chmury", {10, y - 30}, {}, {}},
      {"PoleZwijane",
       "",
       {110, y - 30 - 180},
       {320, 200},
       "Wybierz dostawcę chmury. Korzystanie z chmury może wiązać się z dodatkowymi opłatami "
       "transmisji danych oraz magazynowania",
       false},
      {"Napis", "Plik chmury", {10, y - 60}, {}, {}},
      {"PoleWyboruPliku",
       "",
       {110, y - 60},
       {290, 20},
       "Wybierz plik do którego ma zostać zapisane archiwum",
       false},
      {"ProstyPrzycisk", "Pojedynczy plik", {10, y - 90}, {130, 20}, {}, true},
      {"ProstyPrzycisk", "Z datą", {150, y - 90}, {130, 20}, {}, true},
  };
  ASSERT_NO_FATAL_FAILURE(testing_pages::expectChildren(*p, expected));
  EXPECT_EQ(p->oPlikChmury->domyslnyPlik, "Archiwum");
  EXPECT_EQ(p->oPlikChmury->domyslneRozszerzenie, "zip");
  ASSERT_TRUE(p->oPlikChmury->Filtr);
  ASSERT_EQ(p->oPlikChmury->Filtr->size(), 2u);
  EXPECT_EQ(*(*p->oPlikChmury->Filtr)[0].asArray(), (rt::Array{"Plik archiwum (*.zip)", "*.zip"}));
  EXPECT_EQ(*(*p->oPlikChmury->Filtr)[1].asArray(), (rt::Array{"Wszystkie pliki", "*.*"}));
  EXPECT_THROW(p->get("oPlikChmury"), rt::RuntimeError) << "members are internal";
}

// The two per-company buttons appear when the accounting office flag is on or gFirmaZrodlo holds a
// real value. Either condition is enough.
TEST_F(Archiwum, PerCompanyButtonsOnlyInSeveralCompaniesMode) {
  struct Case {
    bool office;
    rt::Value firmaZrodlo;  // nothing: the variable does not exist
    bool perCompany;
  };
  // Nothing, blanks, 0 and false count as no source company, while "FIRMA01" and 12 do count. With
  // the office flag on, even an empty text leaves the buttons in place.
  const Case cases[] = {
      {false, {}, false}, {true, {}, true},  {false, "FIRMA01", true}, {false, "  ", false},
      {false, 0, false},  {false, 12, true}, {true, "", true},         {false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.office ? "office, " : "") + c.firmaZrodlo.toDisplay());
    accountingOffice(c.office);
    // The host keeps the variable between rounds, so it is released first. Otherwise a case meant
    // to run without it would see the value of the round before.
    host().release("gFirmaZrodlo");
    if (!c.firmaZrodlo.isNothing()) host().set("gFirmaZrodlo", c.firmaZrodlo);
    auto p = page();
    const auto b = buttons(*p);
    ASSERT_EQ(b.size(), c.perCompany ? 4u : 2u);
    if (c.perCompany) {
      // The extra buttons continue the last row: each is 130 wide with a gap of 10, so after 150
      // come 290 and 430. No row is added, and the end line stays 120 below the start.
      const double y = driven().startLine - 90;
      EXPECT_EQ(b[2]->caption(), "Dla firm");
      EXPECT_EQ(b[2]->currentPos(), (core::Point{290, y}));
      EXPECT_EQ(b[3]->caption(), "Dla firm z datą");
      EXPECT_EQ(b[3]->currentPos(), (core::Point{430, y}));
    }
    EXPECT_EQ(driven().endLine, driven().startLine - 120);
  }
}

// The order of the list is fixed, whatever is found: OneDrive, Dropbox, Google, then the user's
// own path.
TEST_F(Archiwum, ProvidersAreListedWhenTheirFolderIsFound) {
  struct Case {
    bool one, drop, google;
    std::vector<std::string> items;
  };
  const Case cases[] = {
      {false, false, false, {kInny}},
      {true, false, true, {"Microsoft OneDrive", "Dysk Google", kInny}},
      {false, true, false, {"Dropbox", kInny}},
      {true, true, true, {"Microsoft OneDrive", "Dropbox", "Dysk Google", kInny}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.items));
    fs::remove_all(m_home);
    fs::create_directories(m_home);
    // The Google entry lives in the settings file and would outlast the wiped home, so it is
    // removed separately.
    core::Ustawienia::ini("Ustawienia", true)
        ->remove(core::kGoogleDriveSection, core::kGoogleDriveKey);
    if (c.one) oneDrive();
    if (c.drop) dropbox();
    if (c.google) dyskGoogle();
    auto p = page();
    EXPECT_EQ(items(*p), c.items);
    // Items are counted from 1, so the first provider found is preselected, or the own path if
    // there is none.
    EXPECT_EQ(p->oDostawcaChmury->selectedItem(), 1);
  }
  // A damaged info file: Dropbox is not set up.
  fs::remove_all(m_home);
  // Creates a complete Dropbox setup first, so the cut-off JSON written next is all that is wrong
  // with it. The Google entry of the last case is still stored here, but its folder went with the
  // home, and the list shows that the entry alone is not enough.
  dropbox();
  writeFile(m_home / ".dropbox" / "info.json", "{\"personal\": {\"path\": ");
  EXPECT_EQ(items(*page()), std::vector<std::string>{kInny});
}

// Without a provider there is no folder to suggest, so ticking the box enables the file field but
// leaves it empty, and the page refuses until a file is named.
TEST_F(Archiwum, WithNoProviderTheFileMustBeTypedOrBrowsed) {
  auto p = page();
  EXPECT_EQ(state(*p), "- {" + std::string(kInny) + "} {}");
  ASSERT_TRUE(p->oChmura->userTick());
  EXPECT_EQ(state(*p), "x [" + std::string(kInny) + "] []");
  EXPECT_FALSE(p->poprawnie());
  EXPECT_EQ(dialogs().messages(), std::vector<std::string>{kBrakPliku});
  // The refusal also moves the focus to the field the user has to fill.
  EXPECT_EQ(focusedWidget(), p->oPlikChmury.get());
  ASSERT_TRUE(p->oPlikChmury->userSetText("   "));
  EXPECT_FALSE(p->poprawnie()) << "blanks name no file";
  ASSERT_TRUE(p->oPlikChmury->userChooseFile("/mnt/nas/kopie/Ov.zip"));
  EXPECT_TRUE(p->poprawnie());
  // One message for each of the two refusals, and none for the check that passed.
  EXPECT_EQ(dialogs().messages().size(), 2u);
}

// User steps on a page with OneDrive and Dropbox found: the state after each.
TEST_F(Archiwum, UserStepsKeepTheFieldsConsistent) {
  const std::string one = oneDrive(), drop = dropbox();
  const char sep = static_cast<char>(fs::path::preferred_separator);
  struct Step {
    const char* what;
    std::function<void(OpcjeArchiwum&)> act;
    std::string state;
  };
  const std::string inny = kInny;
  // The steps form one chain and each starts from the state left by the one before, so their order
  // matters. Picking a provider sets its folder with Ov.zip, dropping a typed path or pattern;
  // picking the own path empties the field. The buttons keep the folder and change the name:
  // /mnt/nas/a.zip becomes /mnt/nas/Ov-%data%.zip. An empty field yields a separator and Ov.zip,
  // and the next press must not double that separator.
  const Step steps[] = {
      {"loaded", [](OpcjeArchiwum&) {}, "- {Microsoft OneDrive} {}"},
      {"Pojedynczy plik while cleared", [](OpcjeArchiwum& p) { press(p, "Pojedynczy plik"); },
       "- {Microsoft OneDrive} {}"},
      {"tick", [](OpcjeArchiwum& p) { p.oChmura->userTick(); },
       "x [Microsoft OneDrive] [" + one + sep + "Ov.zip]"},
      {"Z datą", [](OpcjeArchiwum& p) { press(p, "Z datą"); },
       "x [Microsoft OneDrive] [" + one + sep + "Ov-%data%.zip]"},
      {"pick Dropbox", [](OpcjeArchiwum& p) { p.oDostawcaChmury->userPickText("Dropbox"); },
       "x [Dropbox] [" + drop + sep + "Ov.zip]"},
      {"type own folder", [](OpcjeArchiwum& p) { p.oPlikChmury->userSetText("/mnt/nas/a.zip"); },
       "x [Dropbox] [/mnt/nas/a.zip]"},
      {"Z datą keeps the typed folder", [](OpcjeArchiwum& p) { press(p, "Z datą"); },
       "x [Dropbox] [/mnt/nas" + std::string(1, sep) + "Ov-%data%.zip]"},
      {"pick the other item", [](OpcjeArchiwum& p) { p.oDostawcaChmury->userPickText(kInny); },
       "x [" + inny + "] []"},
      {"Pojedynczy plik on an empty field", [](OpcjeArchiwum& p) { press(p, "Pojedynczy plik"); },
       "x [" + inny + "] [" + std::string(1, sep) + "Ov.zip]"},
      {"Z datą in the root folder", [](OpcjeArchiwum& p) { press(p, "Z datą"); },
       "x [" + inny + "] [" + std::string(1, sep) + "Ov-%data%.zip]"},
      {"pick OneDrive again",
       [](OpcjeArchiwum& p) { p.oDostawcaChmury->userPickText("Microsoft OneDrive"); },
       "x [Microsoft OneDrive] [" + one + sep + "Ov.zip]"},
      {"clear", [](OpcjeArchiwum& p) { p.oChmura->userTick(); }, "- {Microsoft OneDrive} {}"},
  };
  auto p = page();
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act(*p);
    EXPECT_EQ(state(*p), s.state);
  }
  EXPECT_TRUE(p->poprawnie()) << "a cleared check box needs no file";
  // Clearing the box empties the file, and the save stores it empty, but the chosen provider is
  // still stored, so it is there when the box is ticked again.
  p->zapisz();
  EXPECT_FALSE(m_options->ArchiwumChmura);
  EXPECT_EQ(m_options->ArchiwumChmuraDostawca, "Microsoft OneDrive");
  EXPECT_EQ(m_options->ArchiwumChmuraPlik, "");
}

TEST_F(Archiwum, PatternsOfThePerCompanyButtonsKeepTheFolder) {
  const std::string one = oneDrive();
  const std::string s(1, static_cast<char>(fs::path::preferred_separator));
  // The office flag alone brings the per-company buttons but does not change the suggested name.
  // That takes gFirmaZrodlo, as the next test shows.
  accountingOffice(true);
  auto p = page();
  p->oChmura->userTick();
  EXPECT_EQ(p->oPlikChmury->text(), one + s + "Ov.zip") << "no gFirmaZrodlo: a single file";
  struct Case {
    const char* button;
    std::string file;
  };
  // Each press works on the text left by the previous one, so a pattern must be replaced as a
  // whole and not added to the old name.
  const Case cases[] = {
      {"Dla firm", one + s + "Ov-%id%.zip"},
      {"Z datą", one + s + "Ov-%data%.zip"},
      {"Dla firm z datą", one + s + "Ov-%id%-%data%.zip"},
      {"Pojedynczy plik", one + s + "Ov.zip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    press(*p, c.button);
    EXPECT_EQ(p->oPlikChmury->text(), c.file);
  }
  // By name, as a host would call it: a folder given, then kinds that are none.
  rt::Args given{"/srv/kopie", 4};
  // The first argument replaces the folder, and kind 4 gives the name with both company and date.
  p->send("ustawPlikChmury", given);
  EXPECT_EQ(p->oPlikChmury->text(), "/srv/kopie" + s + "Ov-%id%-%data%.zip");
  // Values outside the range, a fraction, a text and a missing kind must leave the field as it is,
  // without an error.
  for (const rt::Value& kind :
       {rt::Value(0), rt::Value(5), rt::Value(1.5), rt::Value("1"), rt::Value()}) {
    rt::Args a{rt::Value(), kind};
    p->send("ustawPlikChmury", a);
    EXPECT_EQ(p->oPlikChmury->text(), "/srv/kopie" + s + "Ov-%id%-%data%.zip") << kind.toDisplay();
  }
}

// With a source company set, ticking the box suggests the per-company name Ov-%id%.zip at once,
// without a button being pressed.
TEST_F(Archiwum, ChoosingAProviderWithASourceCompanyFillsTheFilePerCompany) {
  const std::string drop = dropbox();
  host().set("gFirmaZrodlo", "FIRMA01");
  auto p = page();
  p->oChmura->userTick();
  EXPECT_EQ(p->oPlikChmury->text(),
            drop + static_cast<char>(fs::path::preferred_separator) + "Ov-%id%.zip");
  EXPECT_EQ(buttons(*p).size(), 4u);
}

// Each case goes from the options to the page and back. The stored path is shown as it is, blanks
// included, and wins over the provider's suggestion even when it is empty.
TEST_F(Archiwum, LoadingShowsTheStoredStateAndSavingKeepsIt) {
  const std::string one = oneDrive(), drop = dropbox();
  struct Case {
    const char* what;
    bool chmura;
    std::string dostawca, plik;
    std::string state;  // after loading
  };
  const Case cases[] = {
      {"cleared, with a stored path", false, "Dropbox", "/mnt/stare/Ov.zip",
       "- {Dropbox} {/mnt/stare/Ov.zip}"},
      {"ticked, a stored path over the provider's default", true, "Dropbox",
       "  /mnt/nas/Ov-%id%.zip ", "x [Dropbox] [  /mnt/nas/Ov-%id%.zip ]"},
      {"ticked, an empty stored path wins too", true, "Dropbox", "", "x [Dropbox] []"},
      {"a provider no longer set up", true, "Dysk Google", "/g/Ov.zip",
       "x [Microsoft OneDrive] [/g/Ov.zip]"},
      {"nothing stored yet", false, "", "", "- {Microsoft OneDrive} {}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_options->ArchiwumChmura = c.chmura;
    m_options->ArchiwumChmuraDostawca = c.dostawca;
    m_options->ArchiwumChmuraPlik = c.plik;
    auto p = page();
    EXPECT_EQ(state(*p), c.state);
    // Filling the fields from the options must not count as a change by the user, not even when a
    // missing provider was replaced.
    EXPECT_FALSE(m_driver->modified(0));
    // A ticked box with no file is refused, so there is nothing to save in this case.
    if (c.chmura && c.plik.empty()) {
      EXPECT_FALSE(p->poprawnie());
      continue;
    }
    EXPECT_TRUE(p->poprawnie());
    p->zapisz();
    EXPECT_EQ(m_options->ArchiwumChmura, c.chmura);
    EXPECT_EQ(m_options->ArchiwumChmuraPlik, c.plik) << "saved exactly as stored";
    // The provider is compared with what the page shows and not with the stored name: "Dysk
    // Google" is no longer set up, so "Microsoft OneDrive" is shown and saved, while /g/Ov.zip is
    // kept.
    EXPECT_EQ(m_options->ArchiwumChmuraDostawca, p->oDostawcaChmury->pobierzZawartosc());
  }
  (void)drop;
  (void)one;
}

// Goes through the driver as the dialog does: confirm() asks the page for its consent first and
// stores only after that.
TEST_F(Archiwum, ConfirmingThroughTheDriverStoresIntoTheOptionsObject) {
  const std::string drop = dropbox();
  auto p = page();
  p->oChmura->userTick();
  press(*p, "Z datą");
  EXPECT_TRUE(m_driver->modified(0));
  EXPECT_TRUE(m_driver->confirm());
  EXPECT_TRUE(m_options->ArchiwumChmura);
  EXPECT_EQ(m_options->ArchiwumChmuraDostawca, "Dropbox");
  EXPECT_EQ(m_options->ArchiwumChmuraPlik,
            drop + static_cast<char>(fs::path::preferred_separator) + "Ov-%data%.zip");

  // Picking the own path empties the file field while the box stays ticked, which is the state the
  // page refuses. The 0 is the index of the one page in the driver.
  p->oDostawcaChmury->userPickText(kInny);
  EXPECT_EQ(m_driver->firstRefusing(), 0);
  EXPECT_FALSE(m_driver->confirm()) << "nothing saved while the file is missing";
  // Still the provider from the first confirmation, so a refused page writes nothing to the
  // options.
  EXPECT_EQ(m_options->ArchiwumChmuraDostawca, "Dropbox");
}

}  // namespace
