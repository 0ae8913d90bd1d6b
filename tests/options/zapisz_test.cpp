// Saving: side files, write rules, office settings file, the two passes and
// the keys of other components.
#include <gtest/gtest.h>

#include <ctime>

#include "host/core/base64.h"
#include "host/core/change_journal.h"
#include "host/runtime/codepage.h"
#include "host/services/send_mail.h"
#include "host/services/tlumaczenie.h"
#include "host/services/zasady_placy.h"
#include "tests/options/opcje_helpers.h"

namespace {

using Zapisz = opcje_test::OpcjeFixture;

// Builds a new payroll rules object with one parameter set. A test hands one such object to the
// options and encodes a second, separately built one as the expected text, so the comparison goes
// by content and not by identity.
std::shared_ptr<services::ZasadyPlacy> rules(const char* name, double value) {
  auto r = std::make_shared<services::ZasadyPlacy>();
  r->ustawParametr(name, value);
  return r;
}

// Three states in turn: a blank footer removes an existing side file, a filled one creates its
// file, and blanking the filled one removes it again. The final load then finds neither file.
TEST_F(Zapisz, FootersAreWrittenWhenNotBlankAndDeletedWhenBlank) {
  const auto faktura = yearFolder(2026) / "StopkaFaktury.txt";
  const auto wz = yearFolder(2026) / "StopkaWZ.txt";
  writeFile(faktura, "stara");
  auto o = nowe();
  // Space, tab and both line break characters together still count as blank, so the old file has
  // to go and must not be rewritten with white space.
  o->StopkaFaktury = " \t\r\n ";
  o->StopkaWZ = "Wydał: Łukasz";
  o->zapisz();
  EXPECT_FALSE(std::filesystem::exists(faktura));
  // The side file holds CP852 bytes while the literal is UTF-8, so the expected text is converted
  // before the raw bytes are compared.
  EXPECT_EQ(readFile(wz), rt::utf8ToCp852("Wydał: Łukasz"));
  o->StopkaWZ = "";
  o->zapisz();
  EXPECT_FALSE(std::filesystem::exists(wz));
  auto back = nowe();
  // The leftover text shows that loading resets the field when the footer file is missing. With an
  // untouched field the check below would pass even if the load skipped it.
  back->StopkaFaktury = "x";
  back->wczytaj(rt::Value(), rt::Value());
  EXPECT_EQ(back->StopkaFaktury, "");
  EXPECT_EQ(back->StopkaWZ, "");
}

// An unset menu colour is written as a key with empty text, not left out, and an empty text is
// read back as no value and not as colour 0.
TEST_F(Zapisz, KolorMenuNothingIsStoredEmptyAndLoadsBackAsNothing) {
  auto o = nowe();
  o->zapisz();
  auto disk = naDysku();
  EXPECT_TRUE(disk->hasKey("Ustawienia", "KolorMenu"));
  EXPECT_EQ(disk->get("Ustawienia", "KolorMenu"), "");
  auto back = nowe();
  // A real colour is put in first so that the load has something to clear.
  back->kolorMenu = 4;
  back->wczytaj(rt::Value(), rt::Value());
  EXPECT_FALSE(back->kolorMenu.has_value());
}

// A blank field means two different things when saving: for the two passwords it leaves the stored
// text alone, for the portal key it deletes the key.
TEST_F(Zapisz, BlankCredentialsKeepTheStoredPasswordsButDeleteThePortalKey) {
  auto o = nowe();
  o->ECommerceHaslo = "sklep1";
  o->OcrHaslo = "ocr1";
  o->PortalKlucz = "portal1";
  o->zapisz();
  // The stored texts are kept just as they are on disk, so the later comparison needs no knowledge
  // of how a password is encoded.
  const std::string ecommerce = naDysku()->get("ECommerce", "Hasło");
  const std::string ocr = naDysku()->get("Ocr", "Hasło");

  // This object never loads the file, so its credential fields are still blank when it saves over
  // what the first object stored.
  auto blank = nowe();
  blank->zapisz();
  auto disk = naDysku();
  EXPECT_EQ(disk->get("ECommerce", "Hasło"), ecommerce);
  EXPECT_EQ(disk->get("Ocr", "Hasło"), ocr);
  EXPECT_FALSE(disk->hasKey("Portal", "Klucz"));

  auto back = nowe();
  back->wczytaj(rt::Value(), rt::Value());
  EXPECT_EQ(back->ECommerceHaslo, "sklep1");
  EXPECT_EQ(back->OcrHaslo, "ocr1");
  EXPECT_EQ(back->PortalKlucz, "");
}

TEST_F(Zapisz, MainPayrollRulesGoToTheRootFileWithoutARealOfficeFolder) {
  for (const char* biuro : {"", "Ftp://biuro"}) {
    SCOPED_TRACE(biuro);
    // Without this the second round could pass on the value stored by the first.
    std::filesystem::remove(ustawieniaPath());
    host().set("KatalogBiura", biuro);
    auto o = nowe();
    o->oZasadyPlacy->set("oGlowne", rt::Value(rules("FGSP", 0.1)));
    o->zapisz();
    EXPECT_EQ(naDysku()->get("Place", "ZasadyPlacyGlowne"),
              services::ZasadyPlacy::ZapiszDoB64(rules("FGSP", 0.1).get()));
    EXPECT_FALSE(std::filesystem::exists(officeFolder() / "Ustawienia.ini"));
  }
}

// With a real office folder the main rules land in the office file under the key ZasadyPlacy, and
// the root file gets no ZasadyPlacyGlowne key, so the rules are held in one place.
TEST_F(Zapisz, MainPayrollRulesGoToTheOfficeFileOfARealOfficeFolder) {
  // The section already in the file shows that the save adds its key to the existing content
  // instead of replacing the file.
  writeFile(officeFolder() / "Ustawienia.ini", "[Biuro]\r\nNazwa=Biuro Rachunkowe\r\n");
  auto o = nowe();
  o->oZasadyPlacy->set("oGlowne", rt::Value(rules("ProgPodatkowy", 120000)));
  o->zapisz();
  auto office = core::IniFile::create();
  office->load(officeFolder() / "Ustawienia.ini");
  EXPECT_EQ(office->get("Place", "ZasadyPlacy"),
            services::ZasadyPlacy::ZapiszDoB64(rules("ProgPodatkowy", 120000).get()));
  EXPECT_EQ(office->get("Biuro", "Nazwa"), "Biuro Rachunkowe");
  EXPECT_FALSE(naDysku()->hasKey("Place", "ZasadyPlacyGlowne"));
  EXPECT_TRUE(dialogs().record().empty());
}

// A failed write of the office file is told to the user in one message and does not throw, so the
// rest of the options still reach the root file.
TEST_F(Zapisz, UnwritableOfficeFileIsReportedAndSavingCompletes) {
  // A file where the office folder should be: nothing can be written inside.
  const auto notAFolder = root() / "BiuroPlik";
  writeFile(notAFolder, "x");
  host().set("KatalogBiura", notAFolder.string());
  auto o = nowe();
  o->oZasadyPlacy->set("oGlowne", rt::Value(rules("SkladkaChorobowa", 2.45)));
  o->Nowosci = "zapisane";
  o->zapisz();
  const std::string officeFile = (notAFolder / "Ustawienia.ini").string();
  ASSERT_EQ(dialogs().messages().size(), 1u);
  EXPECT_EQ(dialogs().messages()[0], "Nie można zapisać pliku ustawień biura:\r\n" + officeFile +
                                         "\r\nGłówne zasady płacy nie zostały w nim zapisane.");
  auto disk = naDysku();
  EXPECT_EQ(disk->get("Inne", "Nowosci"), "zapisane");
  // The rules do not fall back to the root file when the office file fails, in line with the
  // message that they were not saved.
  EXPECT_FALSE(disk->hasKey("Place", "ZasadyPlacyGlowne"));
  EXPECT_TRUE(std::filesystem::is_directory(root() / "Temp")) << "GetTempFolder(true) ran";
}

// With the second argument of wczytaj true, the file's year, month and warehouse are not taken
// over. The save then writes 2025 from the first argument, and month 8 and warehouse 3 from the
// public variables, in place of 2020, 1 and 5.
TEST_F(Zapisz, YearKeysAreWrittenFromThePublicVariablesAfterASkipYearLoad) {
  zapiszUstawienia("[Ustawienia]\nRokKsiegowy=2020\nMiesiącKsiegowy=1\nDomyślnyMagazyn=5\n");
  auto o = nowe();
  // The leading blank checks trimming: " 3" is stored as "3". These variables are set before the
  // load on purpose, since a load that read the file's keys would replace them with 5 and 1.
  host().set("cDomyslnyMagazyn", " 3");
  host().set("MiesiacKsiegowy", 8);
  host().set("TypNumeracji", 2);
  o->wczytaj(rt::Value(2025), rt::Value(true));
  o->zapisz();
  auto disk = naDysku();
  EXPECT_EQ(disk->get("Ustawienia", "RokKsiegowy"), "2025");
  EXPECT_EQ(disk->get("Ustawienia", "MiesiącKsiegowy"), "8");
  EXPECT_EQ(disk->get("Ustawienia", "DomyślnyMagazyn"), "3");
  EXPECT_EQ(disk->get("RokKsięgowy2025", "TypNumeracji"), "2");
  // The test sets no value for December, so its key is written with the default 0.
  EXPECT_EQ(disk->get("RokKsięgowy2025", "Grudzień"), "0");
}

TEST_F(Zapisz, KeysOfOtherComponentsSurviveASave) {
  // The sample has a comment ahead of the first section and a semicolon inside a value. Both would
  // be lost by a save that rebuilt the file from parsed keys or cut values at a semicolon.
  const std::string before =
      "; ustawienia programu\r\n[Obcy]\r\nKlucz=wartość ; nie komentarz\r\n"
      "[Magazyn]\r\nNieznany=1\r\n[Ustawienia]\r\nInnyProgram=tak\r\n";
  zapiszUstawienia(before);
  auto o = nowe();
  o->wczytaj(rt::Value(), rt::Value());
  o->zapisz();
  // Looking for the text at position 0 is a test for how the file starts, so the foreign block
  // must keep its place, its bytes and its line ends, not just its keys.
  const std::string after = rt::cp852ToUtf8(readFile(ustawieniaPath()));
  EXPECT_EQ(after.rfind("; ustawienia programu\r\n[Obcy]\r\nKlucz=wartość ; nie komentarz\r\n", 0),
            0u)
      << after;
  auto disk = naDysku();
  // These two foreign keys stand in sections the options write to as well, so a save may not
  // replace a section as a whole.
  EXPECT_EQ(disk->get("Magazyn", "Nieznany"), "1");
  EXPECT_EQ(disk->get("Ustawienia", "InnyProgram"), "tak");
  // The components handed the settings objects wrote their own sections.
  EXPECT_EQ(disk->get("Drukarka", "PDFPokazZalacznik"), "tak");
  EXPECT_EQ(disk->get("FormularzeFirmy", "DrukujStopke"), "tak");
  EXPECT_EQ(disk->get("Poczta", "SposobLogowania"), "haslo");
  EXPECT_EQ(disk->get("Rdzen", "CompoundDBE"), "DBFNTX");
  EXPECT_EQ(disk->get("SQL", "Rodzaj"), "dbf");
}

TEST_F(Zapisz, MultiLineMailTextIsOneLineAndComesBackWhole) {
  // Mixes CRLF, a lone LF, an empty line and Polish letters, because each must come back unchanged
  // after the trip through CP852 and Base64.
  const std::string body = "Szanowni Państwo,\r\nprzesyłamy fakturę.\nPozdrawiamy\r\n\r\nZespół";
  host().set("cFakturaMailTresc", body);
  nowe()->zapisz();
  const std::string stored = naDysku()->get("FakturaMailem", "Tresc");
  EXPECT_EQ(stored.find_first_of("\r\n"), std::string::npos);
  EXPECT_EQ(core::base64Decode(stored), rt::utf8ToCp852(body));
  // Emptied so that the text found after the load can only have come from the file.
  host().set("cFakturaMailTresc", "");
  nowe()->wczytaj(rt::Value(), rt::Value());
  EXPECT_EQ(host().get("cFakturaMailTresc"), rt::Value(body));
}

}  // namespace

namespace {

// Runs the test inside a folder of its own as the working directory.
class InFolder {
 public:
  // The old directory is read in the initializer, before the body changes it, and the destructor
  // puts it back even when the test leaves early by an exception.
  explicit InFolder(const std::filesystem::path& dir) : m_saved(std::filesystem::current_path()) {
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
  }
  ~InFolder() { std::filesystem::current_path(m_saved); }
  // A copy would switch the working directory back a second time, as soon as the first of the two
  // ended.
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  std::filesystem::path m_saved;
};

// An unset folder joined with a file name gives a relative path, which the system resolves against
// the working directory. The test runs in a folder of its own to catch a read, write or delete
// that slips through this way.
TEST_F(Zapisz, WithoutADataOrRootFolderNothingLandsInTheWorkingDirectory) {
  const auto work = root() / "praca";
  InFolder in(work);
  // Bait under the footer's real file name: a relative path would load it, and a save with a blank
  // footer would delete it.
  writeFile(work / "StopkaFaktury.txt", "obca stopka");
  // A missing value and an empty text must both be taken as an unset folder.
  for (const rt::Value& unset : {rt::Value(), rt::Value("")}) {
    SCOPED_TRACE(unset.toDisplay());
    host().set("KatalogDanych", unset);
    auto o = nowe();
    o->wczytaj(rt::Value(), rt::Value(true));  // the year flag keeps the data folder unset
    EXPECT_EQ(o->StopkaFaktury, "") << "no footer is read from the working directory";

    // Blank footers: nothing to delete, the options are saved.
    o->Nowosci = "bez stopek";
    o->zapisz();
    EXPECT_EQ(naDysku()->get("Inne", "Nowosci"), "bez stopek");
    EXPECT_EQ(readFile(work / "StopkaFaktury.txt"), "obca stopka");

    // A footer with nowhere to go is an error, not a file in the working
    // directory.
    o->StopkaWZ = "Wydał: magazyn";
    EXPECT_THROW(o->zapisz(), rt::RuntimeError);
    EXPECT_FALSE(std::filesystem::exists(work / "StopkaWZ.txt"));
  }

  // Second half: the data folder is valid again and the root folder is unset, so now the settings
  // file itself has nowhere to go and the save must throw.
  host().set("KatalogDanych", yearFolder(2026).string() + "/");
  host().set("KatalogKorzenia", "");
  auto o = nowe();
  EXPECT_THROW(o->zapisz(), rt::RuntimeError);
  EXPECT_FALSE(std::filesystem::exists(work / "Ustawienia.ini"));
  // Listing the whole folder also catches stray files under names the test did not think of.
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(work)) {
    left.push_back(e.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{"StopkaFaktury.txt"});
}

// Pins the order in which loading and saving call the host's functions. Each is replaced by a
// recorder that logs the call and then passes it on.
TEST_F(Zapisz, OtherComponentsAreCalledInTheirOrderByLoadingAndSaving) {
  std::vector<std::string> calls;
  auto record = [&](const char* name, rt::Callback then) {
    // The name and the follow-up are captured by value because the host keeps the function after
    // record has returned. The log is captured by reference and outlives the calls made here.
    // "(x)" marks a call with arguments, "()" one without.
    host().defineFunction(name, [&calls, name, then](rt::Args& a) {
      calls.push_back(std::string(name) + (a.empty() ? "()" : "(x)"));
      return then(a);
    });
  };
  auto nothing = [](rt::Args&) { return rt::Value(); };
  for (const char* name : {"WczytajOpcjeDrukarkiOgolne", "WczytajOpcjeFormularzyOgolne",
                           "WczytajOpcjeDrukarkiDlaFirmy", "WczytajOpcjeFormularzyDlaFirmy",
                           "ZapiszOpcjeDrukarkiOgolne", "ZapiszOpcjeFormularzyOgolne",
                           "ZapiszOpcjeDrukarkiDlaFirmy", "ZapiszOpcjeFormularzyDlaFirmy"}) {
    record(name, nothing);
  }
  // A call without arguments must reach the service as nullopt and not as an empty text, so that
  // asking for the language stays distinct from setting it.
  record("TxtLanguage", [](rt::Args& a) {
    return rt::Value(
        services::TxtLanguage(a.empty() ? std::nullopt : std::optional(a[0].asText())));
  });
  record("TxtUiLanguage", [](rt::Args& a) {
    return rt::Value(
        services::TxtUiLanguage(a.empty() ? std::nullopt : std::optional(a[0].asText())));
  });
  record("SendMail", [](rt::Args&) { return rt::Value(SENDMAIL()->self()); });
  record("ZasadyPlacy", [](rt::Args&) { return rt::Value(ZASADYPLACY()->self()); });

  writeFile(officeFolder() / "Ustawienia.ini", "[Place]\r\nZasadyPlacy=\r\n");
  auto o = nowe();
  // The word "real" is just a flag: a non-empty text selects the fixture's office folder, an empty
  // one means no office.
  for (const char* biuro : {"", "real"}) {
    SCOPED_TRACE(biuro);
    host().set("KatalogBiura", *biuro ? officeFolder().string() : std::string());
    calls.clear();
    o->wczytaj(rt::Value(), rt::Value());
    // Both rounds make ten calls, but the main rules move: without an office they are the seventh
    // call, before the company's printer and form options, with one they are the ninth, after
    // them.
    std::vector<std::string> loading = {"WczytajOpcjeDrukarkiOgolne(x)",
                                        "WczytajOpcjeFormularzyOgolne(x)",
                                        "TxtLanguage(x)",
                                        "TxtUiLanguage(x)",
                                        "SendMail()",
                                        "ZasadyPlacy()"};
    if (!*biuro) loading.push_back("ZasadyPlacy()");  // main rules from the root file
    for (const char* c : {"WczytajOpcjeDrukarkiDlaFirmy(x)", "WczytajOpcjeFormularzyDlaFirmy(x)"}) {
      loading.push_back(c);
    }
    if (*biuro) loading.push_back("ZasadyPlacy()");  // main rules from the office file
    loading.push_back("ZasadyPlacy()");              // default rules from the core folder
    EXPECT_EQ(calls, loading);

    calls.clear();
    o->zapisz();
    // The saving order is the same in both rounds, since the choice between root and office file
    // changes where the rules go and not how often ZasadyPlacy is called.
    std::vector<std::string> saving = {"ZapiszOpcjeDrukarkiOgolne(x)",
                                       "ZapiszOpcjeFormularzyOgolne(x)",
                                       "TxtLanguage()",
                                       "SendMail()",
                                       "ZapiszOpcjeDrukarkiDlaFirmy(x)",
                                       "ZapiszOpcjeFormularzyDlaFirmy(x)",
                                       "ZasadyPlacy()",
                                       "ZasadyPlacy()"};
    EXPECT_EQ(calls, saving);
  }
}

TEST_F(Zapisz, ARefusedValueChangesNothingAndNamesTheOption) {
  auto o = nowe();
  o->zapisz();
  const std::string before = readFile(ustawieniaPath());
  o->ArchiwumChmuraPlik = "/kopie/nowa";  // a change of the first pass's base keys
  // A valid change to a side file, to show that the refusal comes before any footer is written.
  o->StopkaWZ = "Wydał:";
  o->Nowosci = "wiersz 1\nwiersz 2";
  try {
    o->zapisz();
    FAIL() << "a line break cannot be stored in a settings file";
  } catch (const rt::RuntimeError& e) {
    EXPECT_NE(std::string(e.what()).find("Opcja Nowosci"), std::string::npos) << e.what();
  }
  EXPECT_EQ(readFile(ustawieniaPath()), before) << "nothing of the refused save was written";
  EXPECT_FALSE(std::filesystem::exists(yearFolder(2026) / "StopkaWZ.txt"));
  // The same object saves once the bad value is corrected, and the earlier change to
  // ArchiwumChmuraPlik is stored too, so a refused save loses nothing that was set.
  o->Nowosci = "wiersz 1";
  o->zapisz();
  EXPECT_EQ(naDysku()->get("Rdzen", "ArchiwumChmuraPlik"), "/kopie/nowa");
}

TEST_F(Zapisz, PublicVariablesTheHostLeftUnsetAreSavedWithTheirDefaults) {
  nowe()->zapisz();
  auto disk = naDysku();
  // The default month is the current local one, so it is worked out at run time. tm_mon counts
  // from 0, hence the 1 added below.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  struct Case {
    const char* section;
    const char* key;
    std::string stored;
  };
  const Case cases[] = {
      {"Magazyn", "DomyslnaIloscTowaruNaDokumencie", "1"},
      {"Magazyn", "UsunLaczoneWZ", "tak"},
      {"Magazyn", "PolaczPozycjeWZ", "nie"},
      {"Magazyn", "PreferowanyTypDokumentuDlaWZ", "0"},
      {"Magazyn", "PoziomWiecejMniejOknaWprowadzaniaDokumentu", "0"},
      {"Ustawienia", "MiesiącKsiegowy", std::to_string(local.tm_mon + 1)},
      {"RokKsięgowy2026", "TypNumeracji", "0"},
      {"RokKsięgowy2026", "Styczeń", "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(disk->get(c.section, c.key), c.stored) << c.key;
}

}  // namespace

namespace {

using ZapiszHistoria = opcje_test::OpcjeFixture;

TEST_F(ZapiszHistoria, EachWrittenValueIsRecordedAsTheUserReadsItAndCredentialsWithoutValues) {
  auto o = nowe();
  o->OcrHaslo = "ocr1";
  o->zapisz();  // the first save of a new file writes every key
  // The first save journals every key, so its file is removed to leave just the changes made
  // below.
  std::filesystem::remove(core::ChangeJournal(root()).file());

  auto again = nowe();
  again->wczytaj(rt::Value(), rt::Value());
  again->zapisz();
  EXPECT_FALSE(std::filesystem::exists(core::ChangeJournal(root()).file()))
      << "a save that changes nothing records nothing";

  again->OcrKompresja = 55;
  again->OcrHaslo = "";
  again->ECommerceHaslo = "nowe-haslo";
  host().set("cFakturaMailTemat", "Faktura nr %numer%\r\nod nas");
  again->zapisz();
  const auto read = core::ChangeJournal(root()).read();
  ASSERT_TRUE(read.warnings.empty());
  std::vector<core::JournalChange> recorded;
  for (const auto& e : read.entries) recorded.push_back(e.change);
  // Returns a pointer into recorded, which stays valid because the vector does not grow after
  // this. A null result means that no change was recorded under the name.
  auto find = [&](const std::string& name) -> const core::JournalChange* {
    for (const auto& c : recorded) {
      if (c.name == name) return &c;
    }
    return nullptr;
  };
  const core::JournalChange* kompresja = find("OcrKompresja");
  ASSERT_NE(kompresja, nullptr);
  EXPECT_EQ(kompresja->where, "Ustawienia.ini [Ocr] Kompresja");
  EXPECT_EQ(kompresja->newValue, "55");
  const core::JournalChange* temat = find("cFakturaMailTemat");
  ASSERT_NE(temat, nullptr);
  EXPECT_EQ(temat->newValue, "Faktura nr %numer%\r\nod nas") << "decoded, not Base64";
  const core::JournalChange* sklep = find("ECommerceHaslo");
  ASSERT_NE(sklep, nullptr);
  // The old value is empty and the new one is a fixed word, so a reader learns that the password
  // changed but not what it is.
  EXPECT_EQ(sklep->oldValue, "");
  EXPECT_EQ(sklep->newValue, "zmieniono");
  // A blank OCR password keeps the stored one, so it is no change at all.
  EXPECT_EQ(find("OcrHaslo"), nullptr);
  const std::string journal = readFile(core::ChangeJournal(root()).file());
  // The raw file is searched as well, since a password could turn up in a field the parsed entries
  // do not show.
  EXPECT_EQ(journal.find("nowe-haslo"), std::string::npos);
  EXPECT_EQ(journal.find("ocr1"), std::string::npos);
  EXPECT_EQ(recorded.size(), 3u) << "nothing else changed";
}

}  // namespace
