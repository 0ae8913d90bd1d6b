// Loading: read rules, older keys, year argument and skip-year flag, office
// folder, side files, payroll rules and undecryptable values.
#include <gtest/gtest.h>

#include "host/core/aes.h"
#include "host/core/base64.h"
#include "host/core/credential_key.h"
#include "host/runtime/codepage.h"
#include "host/services/tlumaczenie.h"
#include "host/services/zasady_placy.h"
#include "tests/options/opcje_helpers.h"

namespace {

using Wczytaj = opcje_test::OpcjeFixture;

// Returns the shared object itself, not a copy. Tests rely on this to compare identity with == and
// to change rules in place.
std::shared_ptr<services::ZasadyPlacy> rulesOf(options::Opcje& o, const char* member) {
  return o.oZasadyPlacy->get(member).as<services::ZasadyPlacy>();
}

// Encodes rules holding one parameter. Tests use it both to write settings files and as the
// expected stored text, so equal rules must encode to equal text.
std::string rulesB64(const char* name, double value) {
  services::ZasadyPlacy r;
  r.ustawParametr(name, value);
  return services::ZasadyPlacy::ZapiszDoB64(&r);
}

TEST_F(Wczytaj, ReadRulesOfSingleKeys) {
  struct Case {
    const char* line;  // section and key line
    const char* target;
    rt::Value expected;
  };
  // Each case starts from an object whose targets differ from the result.
  const Case cases[] = {
      {"[Magazyn]\nUsunLaczoneWZ=x", "MagazynUsunLaczoneWZ", true},
      {"[Magazyn]\nUsunLaczoneWZ=nie", "MagazynUsunLaczoneWZ", false},
      {"[Magazyn]\nPolaczPozycjeWZ=x", "MagazynPolaczPozycjeWZ", false},
      {"[Magazyn]\nPolaczPozycjeWZ=TAK", "MagazynPolaczPozycjeWZ", false},
      {"[Ustawienia]\nDomyślnyMagazyn= 7", "cDomyslnyMagazyn", "  7"},
      {"[Ustawienia]\nDomyślnyMagazyn=ABCD", "cDomyslnyMagazyn", "ABCD"},
      {"[Ustawienia]\nDomyślnyMagazyn=Ł1", "cDomyslnyMagazyn", " Ł1"},
      {"[Place]\nLiczbaMiesiecyZaliczaniaPlacWprzod=0", "nLiczbaMiesiecyZaliczaniaPlacWprzod", 1},
      {"[Place]\nLiczbaMiesiecyZaliczaniaPlacWprzod=-2", "nLiczbaMiesiecyZaliczaniaPlacWprzod", 1},
      {"[Place]\nLiczbaMiesiecyZaliczaniaPlacWprzod=abc", "nLiczbaMiesiecyZaliczaniaPlacWprzod", 1},
      {"[Place]\nLiczbaMiesiecyZaliczaniaPlacWprzod=3", "nLiczbaMiesiecyZaliczaniaPlacWprzod", 3},
      {"[Dsv]\nSeparator=TAB", "DsvSeparator", "\t"},
      {"[Dsv]\nSeparator=;", "DsvSeparator", ";"},
      {"[Ustawienia]\nTrybMenu=2x", "TrybMenu", 2},
      {"[Ustawienia]\nKolorMenu=", "kolorMenu", rt::Value()},
      {"[Ustawienia]\nKolorMenu=255", "kolorMenu", 255},
      {"[Inne]\nInnyKlucz=1", "Nowosci", ""},
      {"[Ocr]\nKompresja=", "OcrKompresja", 33},
      {"[Ocr]\nKompresja=80", "OcrKompresja", 80},
      {"[Place]\nPrzyEksporcieKEDUUwzgledniajWspolnikow=?",
       "lPrzyEksporcieKEDUUwzgledniajWspolnikow", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    zapiszUstawienia(std::string(c.line) + "\n");
    auto o = nowe();
    // These starting values tell "left alone" from "set". An empty KolorMenu must turn the 9 into
    // nothing, while an empty Kompresja must leave the 33. Nowosci has to lose "stare" even though
    // its key is absent, unlike TrybMenu, which a later test shows keeping its value.
    o->kolorMenu = 9;
    o->Nowosci = "stare";
    o->OcrKompresja = 33;
    // Starts as false because the "?" case expects true: text that is not a plain yes or no still
    // turns this option on. A true start would hide a rule that skipped the key.
    o->lPrzyEksporcieKEDUUwzgledniajWspolnikow = false;
    // The two warehouse flags read unknown text in opposite ways. "x" gives true for
    // MagazynUsunLaczoneWZ but false for MagazynPolaczPozycjeWZ, where even "TAK" in capitals
    // gives false.
    host().set("MagazynUsunLaczoneWZ", rt::Value("?"));
    host().set("MagazynPolaczPozycjeWZ", true);
    // The warehouse code is padded on the left to three characters: " 7" becomes "  7" and the
    // longer "ABCD" stays whole. "Ł1" becomes " Ł1", so the width counts characters; in UTF-8
    // bytes it would already be three long.
    host().set("cDomyslnyMagazyn", "?");
    o->wczytaj(rt::Value(), rt::Value());
    // Some keys land in members of the object and others in host variables, so the target is
    // looked up on the object first and on the host if the object has no such member.
    const rt::Value got = o->hasMember(c.target) ? o->get(c.target) : host().get(c.target);
    EXPECT_EQ(got, c.expected);
  }
}

TEST_F(Wczytaj, OlderBookkeepingKeysGiveTheNewerMembersUnlessTheNewerKeyIsThere) {
  const std::string prefix = "KsiegowoscWprowadzanieDokumentow";
  struct Case {
    std::string lines;
    const char* member;
    const char* expected;
  };
  // An older key holds a yes or no that is turned into a text. "tak" picks one text, while "nie"
  // or an unknown "x" picks the other. In the last case the older key alone would give "obecnej
  // daty", but the newer key beside it wins.
  const Case cases[] = {
      {prefix + "DataSprzedazyWplywuWgDatyZdarzGosp=tak", "DataSprzedazyWg",
       "daty zdarzenia gospodarczego"},
      {prefix + "DataSprzedazyWplywuWgDatyZdarzGosp=nie", "DataSprzedazyWg", "daty dokumentu"},
      {prefix + "DataKsiegowaniaNaPodstawieDatyDokumentu=tak", "DataKsiegowaniaWg",
       "daty dokumentu"},
      {prefix + "DataKsiegowaniaNaPodstawieDatyDokumentu=nie", "DataKsiegowaniaWg", "obecnej daty"},
      {prefix + "DataZdarzeniaGospodarczegoNaPodstawieDatyKsiegowania=tak",
       "DataZdarzeniaGospodarczegoWg", "daty księgowania"},
      {prefix + "DataZdarzeniaGospodarczegoNaPodstawieDatyKsiegowania=x",
       "DataZdarzeniaGospodarczegoWg", "daty dokumentu"},
      {prefix + "DataKsiegowaniaNaPodstawieDatyDokumentu=nie\n" + prefix +
           "DataKsiegowaniaWg=daty zdarzenia gospodarczego",
       "DataKsiegowaniaWg", "daty zdarzenia gospodarczego"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    zapiszUstawienia("[Ksiegowosc]\n" + c.lines + "\n");
    auto o = nowe();
    o->wczytaj(rt::Value(), rt::Value());
    EXPECT_EQ(o->get(prefix + c.member), rt::Value(c.expected));
    // The receipt date has no older key and keeps its default.
    EXPECT_EQ(o->KsiegowoscWprowadzanieDokumentowDataWplywuWg, "daty dokumentu");
  }

  // Saving after a load from an older key writes the derived text under the newer key and leaves
  // the older key as it was. The next load then finds both, and the newer one decides.
  zapiszUstawienia("[Ksiegowosc]\n" + prefix + "DataKsiegowaniaNaPodstawieDatyDokumentu=nie\n");
  auto o = nowe();
  o->wczytaj(rt::Value(), rt::Value());
  o->zapisz();
  auto disk = naDysku();
  EXPECT_EQ(disk->get("Ksiegowosc", prefix + "DataKsiegowaniaWg"), "obecnej daty");
  EXPECT_EQ(disk->get("Ksiegowosc", prefix + "DataKsiegowaniaNaPodstawieDatyDokumentu"), "nie");
}

TEST_F(Wczytaj, YearArgumentWinsOverTheFileAndPicksTheDataFolder) {
  zapiszUstawienia(
      "[Ustawienia]\nRokKsiegowy=2022\nMiesiącKsiegowy=4\n"
      "[RokKsięgowy2023]\nTypNumeracji=2\nStyczeń=5\nGrudzień=9\n"
      "[RokKsięgowy2022]\nTypNumeracji=1\nStyczeń=1\n");
  // The footer lies in the 2023 folder, so it is found just when the argument, not the file's
  // 2022, picks the data folder. The spaces and line end around the text must be trimmed and the
  // code page 852 letters converted.
  writeFile(root() / "2023" / "StopkaFaktury.txt", rt::utf8ToCp852("  Stopka 2023 żółw \r\n"));
  auto o = nowe();
  o->wczytaj(rt::Value(2023), rt::Value());
  EXPECT_EQ(host().get("RokKsiegowy"), rt::Value(2023));
  EXPECT_EQ(host().get("KatalogDanych"), rt::Value(rootText() + "2023/"));
  // The month comes from [Ustawienia], which does not depend on the year, so it is 4 although the
  // year in that section was overruled. TypNumeracji is 2 from the 2023 section, not 1 from 2022.
  EXPECT_EQ(host().get("MiesiacKsiegowy"), rt::Value(4));
  EXPECT_EQ(host().get("TypNumeracji"), rt::Value(2));
  EXPECT_EQ(o->StopkaFaktury, "Stopka 2023 żółw");
  EXPECT_EQ(o->StopkaWZ, "");
  auto months = host().get("NumeracjaMiesiaca").asArray();
  // Index 0 is January and index 11 is December. The size is asserted first because the last check
  // reads index 11.
  ASSERT_EQ(months->size(), 12u);
  EXPECT_EQ((*months)[0], rt::Value(5));
  EXPECT_EQ((*months)[1], rt::Value(0)) << "an absent month key gives 0";
  EXPECT_EQ((*months)[11], rt::Value(9));
}

TEST_F(Wczytaj, WithoutArgumentsTheYearComesFromTheFileOrStays) {
  zapiszUstawienia("[Ustawienia]\nRokKsiegowy=2025\n");
  auto o = nowe();
  o->wczytaj(rt::Value(), rt::Value());
  EXPECT_EQ(host().get("RokKsiegowy"), rt::Value(2025));
  EXPECT_EQ(host().get("KatalogDanych"), rt::Value(rootText() + "2025/"));

  zapiszUstawienia("[Inne]\nNowosci=x\n");
  // The second file names no year, so the host's 2026 must stay. The odd data folder is set to
  // show that the path is still rebuilt from the year and not left as it was.
  host().set("RokKsiegowy", 2026);
  host().set("KatalogDanych", "gdzies/indziej/");
  o->wczytaj(rt::Value(), rt::Value());
  EXPECT_EQ(host().get("RokKsiegowy"), rt::Value(2026));
  EXPECT_EQ(host().get("KatalogDanych"), rt::Value(rootText() + "2026/"));
}

TEST_F(Wczytaj, SkipYearFlagLeavesTheYearDependentStateAlone) {
  zapiszUstawienia(
      "[Ustawienia]\nRokKsiegowy=2022\nMiesiącKsiegowy=4\nDomyślnyMagazyn=9\n"
      "[RokKsięgowy2025]\nTypNumeracji=2\nLuty=7\n");
  // The data folder in force before loading. It must still be in force afterwards, although the
  // year argument is 2025.
  const std::string dane = yearFolder(2026).string() + "/";
  writeFile(yearFolder(2026) / "StopkaWZ.txt", "WZ 2026");
  // Each preset differs from what the file offers: warehouse "  1" against 9, month 12 against 4,
  // numbering type 1 against 2. A value that was loaded in spite of the flag would show.
  host().set("cDomyslnyMagazyn", "  1");
  host().set("MiesiacKsiegowy", 12);
  host().set("TypNumeracji", 1);
  auto o = nowe();
  // With the flag set, the year number and the data folder part ways. RokKsiegowy becomes 2025,
  // and February's 7 is read from that year's section, but KatalogDanych keeps pointing to 2026
  // and StopkaWZ is read from there.
  rt::Args args{2025, true};
  o->send("WCZYTAJ", args);  // as the host sends it, by name
  EXPECT_EQ(host().get("RokKsiegowy"), rt::Value(2025)) << "a numeric year still counts";
  EXPECT_EQ(host().get("KatalogDanych"), rt::Value(dane));
  EXPECT_EQ(host().get("cDomyslnyMagazyn"), rt::Value("  1"));
  EXPECT_EQ(host().get("MiesiacKsiegowy"), rt::Value(12));
  EXPECT_EQ(host().get("TypNumeracji"), rt::Value(1));
  EXPECT_EQ(o->StopkaWZ, "WZ 2026") << "footers come from the current data folder";
  EXPECT_EQ((*host().get("NumeracjaMiesiaca").asArray())[1], rt::Value(7))
      << "month numbers come from the current year's section";
}

TEST_F(Wczytaj, MainPayrollRulesComeFromTheOfficeFileOnlyForARealOfficeFolder) {
  // Each source stores its rules under a different parameter name, so the name found after loading
  // tells which source was read.
  zapiszUstawienia("[Place]\nZasadyPlacy=" + rulesB64("Firmy", 1) +
                   "\nZasadyPlacyGlowne=" + rulesB64("ZPliku", 2) + "\n");
  writeFile(officeFolder() / "Ustawienia.ini",
            "[Place]\r\nZasadyPlacy=" + rulesB64("ZBiura", 3) + "\r\n");
  struct Case {
    std::string biuro;
    const char* parameter;  // nullptr: no parameters (empty office file)
  };
  // An empty folder, or one starting with "ftp" in any mix of case, even without "://", falls back
  // to ZasadyPlacyGlowne in the settings file. A local path counts as an office folder even if it
  // does not exist: the result is then empty rules, not the fallback.
  const Case cases[] = {
      {"", "ZPliku"},
      {"FTP://serwer/biuro", "ZPliku"},
      {"fTp.biuro.example", "ZPliku"},
      {officeFolder().string(), "ZBiura"},
      {(root() / "BrakBiura").string(), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.biuro);
    host().set("KatalogBiura", c.biuro);
    auto o = nowe();
    o->wczytaj(rt::Value(), rt::Value());
    // The company's own rules come from the settings file in every case; the office folder decides
    // just the main rules.
    EXPECT_TRUE(rulesOf(*o, "oFirmy")->parametr("Firmy"));
    auto glowne = rulesOf(*o, "oGlowne");
    if (c.parameter) {
      ASSERT_EQ(glowne->parametry().size(), 1u);
      EXPECT_EQ(glowne->parametry()[0].first, c.parameter);
    } else {
      EXPECT_TRUE(glowne->pusta());
    }
  }
}

TEST_F(Wczytaj, BrokenOfficeRulesOrMissingDefaultRulesLeaveThePreviousRulesAndLoadingGoesOn) {
  writeFile(officeFolder() / "Ustawienia.ini", "[Place]\r\nZasadyPlacy=@@nie-base64@@\r\n");
  // The encoded footer serves as a marker. If the office rules that can't be decoded ended the
  // loading early, cRachunekStopka would not receive "koniec".
  zapiszUstawienia("[Portal]\nKlucz=\n[Rachunek]\nStopka=" + core::base64EncodeText("koniec") +
                   "\n");
  auto o = nowe();
  // One object is placed in both slots, so the later checks can tell by identity that the rules
  // were kept, not replaced by equal or empty ones.
  auto before = std::make_shared<services::ZasadyPlacy>();
  before->ustawParametr("Poprzednie", 1);
  o->oZasadyPlacy->set("oGlowne", rt::Value(before));
  o->oZasadyPlacy->set("oDomyslne", rt::Value(before));
  // Blanked on purpose: the later "UTF-8" can then come just from the step that fills in empty
  // values after reading.
  o->DsvEncoding = "";
  o->wczytaj(rt::Value(), rt::Value());
  EXPECT_EQ(rulesOf(*o, "oGlowne"), before);
  EXPECT_EQ(rulesOf(*o, "oDomyslne"), before) << "Place/ZasadyPlacy.xml is missing";
  EXPECT_EQ(o->DsvEncoding, "UTF-8") << "aktualizuj ran";
  EXPECT_TRUE(rulesOf(*o, "oAktualne")->parametr("Poprzednie")) << "uaktualnij ran";
  EXPECT_EQ(host().get("cRachunekStopka"), rt::Value("koniec"));
  EXPECT_TRUE(dialogs().record().empty()) << "loading tells the user nothing";

  o->zapisz();
  EXPECT_EQ(readFile(officeFolder() / "Ustawienia.ini"),
            "[Place]\r\nZasadyPlacy=@@nie-base64@@\r\n")
      << "the unread office rules are not overwritten with the kept ones";
  // A different object with different content counts as a change by the user, so this save may
  // replace the unreadable office text, which the previous save had to leave.
  auto changed = std::make_shared<services::ZasadyPlacy>();
  changed->ustawParametr("Nowe", 2);
  o->oZasadyPlacy->set("oGlowne", rt::Value(changed));
  o->zapisz();
  auto office = core::IniFile::create();
  office->load(officeFolder() / "Ustawienia.ini");
  EXPECT_EQ(office->get("Place", "ZasadyPlacy"), services::ZasadyPlacy::ZapiszDoB64(changed.get()));
}

TEST_F(Wczytaj, DefaultPayrollRulesComeFromTheCoreFolder) {
  // Writes the default rules before loading, since an absent file would leave oDomyslne as it was.
  services::zapiszDomyslneZasadyPlacy(coreFolder());
  zapiszUstawienia("[Place]\nZasadyPlacy=" + rulesB64("StawkaPodatku1", 11) + "\n");
  auto o = nowe();
  o->wczytaj(rt::Value(), rt::Value());
  EXPECT_EQ(rulesOf(*o, "oDomyslne")->parametr("KwotaWolnaOdPodatku"), 30000);
  // The rules in force are a merge. StawkaPodatku1 is 11 from the company's rules, and
  // SkladkaZdrowotna, which those rules do not set, is 9 from the defaults.
  auto aktualne = rulesOf(*o, "oAktualne");
  EXPECT_EQ(aktualne->parametr("StawkaPodatku1"), 11) << "the company's own rules win";
  EXPECT_EQ(aktualne->parametr("SkladkaZdrowotna"), 9);
}

TEST_F(Wczytaj, UndecryptableValuesKeepTheirMembersAndAreNamed) {
  // Three kinds of unreadable value follow: text encrypted under another passphrase, text that is
  // not base64 in an encrypted key, and "%%%" in a key that is base64 without encryption. The
  // portal key, made with the configured passphrase, must still load among them.
  auto other = std::make_shared<core::Aes>("InneHaslo1234567");
  auto mine = core::Aes::fromSettings();
  zapiszUstawienia("[ECommerce]\nHasło=" + other->encrypt("x") +
                   "\n[Ocr]\nHasło=nie*base64\nKompresja=60\n[Portal]\nKlucz=" +
                   mine->encrypt("portal") + "\n[FakturaMailem]\nTemat=%%%\n");
  auto o = nowe();
  o->ECommerceHaslo = "bylo";
  host().set("cFakturaMailTemat", "temat");
  o->wczytaj(rt::Value(), rt::Value());
  EXPECT_EQ(o->ECommerceHaslo, "bylo");
  EXPECT_EQ(o->OcrHaslo, "");
  EXPECT_EQ(o->OcrKompresja, 60) << "loading went on";
  EXPECT_EQ(o->PortalKlucz, "portal");
  EXPECT_EQ(host().get("cFakturaMailTemat"), rt::Value("temat"));
  const std::vector<options::NieodczytanyKlucz> expected = {
      {"ECommerce", "Hasło"}, {"Ocr", "Hasło"}, {"FakturaMailem", "Temat"}};
  // The list is compared as a vector, so the order of the entries counts as well as their section
  // and key names.
  EXPECT_EQ(o->nieodczytaneKlucze(), expected);

  // Saving with the members blank keeps what could not be read.
  o->ECommerceHaslo = "";
  o->zapisz();
  // OcrHaslo was blank after loading and is blank now, so it counts as unchanged. Writing the
  // blank would destroy a password that may still be readable under its own passphrase.
  EXPECT_EQ(naDysku()->get("Ocr", "Hasło"), "nie*base64");
}

TEST_F(Wczytaj, UnreadableValuesStayInTheFileUntilTheirTargetsChange) {
  core::Aes other("InneHaslo1234567");
  const std::string portal = other.encrypt("klucz");
  zapiszUstawienia("[Portal]\nKlucz=" + portal + "\n[FakturaMailem]\nTemat=%%%\nTresc=!!\n");
  auto o = nowe();
  // Both targets are blank before loading, and the failed reads leave them so. The save compares
  // against that state: Temat still matches and keeps "%%%", while Tresc differs and is written.
  host().set("cFakturaMailTemat", "");
  host().set("cFakturaMailTresc", "");
  o->wczytaj(rt::Value(), rt::Value());
  ASSERT_EQ(o->nieodczytaneKlucze().size(), 3u);
  host().set("cFakturaMailTresc", "nowa treść");
  o->zapisz();
  auto disk = naDysku();
  EXPECT_EQ(disk->get("Portal", "Klucz"), portal) << "a blank key that could not be read is kept";
  EXPECT_EQ(disk->get("FakturaMailem", "Temat"), "%%%");
  EXPECT_EQ(disk->get("FakturaMailem", "Tresc"), core::base64EncodeText("nowa treść"))
      << "a changed target is written";
  o->PortalKlucz = "nowy";
  o->zapisz();
  // Checked by decrypting, because the stored text differs on each encryption and can't be
  // predicted.
  EXPECT_EQ(o->decrypt(naDysku()->get("Portal", "Klucz")), std::optional<std::string>("nowy"));
}

TEST_F(Wczytaj, MainRulesThatDidNotComeFromTheOfficeFileDoNotReplaceIt) {
  // The office share is not reachable while loading...
  std::filesystem::remove(officeFolder() / "Ustawienia.ini");
  auto o = nowe();
  // The absent office file gives empty main rules. Those must not be taken for a wish to clear the
  // office's rules once the file is back.
  o->wczytaj(rt::Value(), rt::Value());
  EXPECT_TRUE(rulesOf(*o, "oGlowne")->pusta());
  // ... and is again when saving.
  const std::string office = "[Place]\r\nZasadyPlacy=" + rulesB64("ZBiura", 3) + "\r\n";
  writeFile(officeFolder() / "Ustawienia.ini", office);
  o->zapisz();
  EXPECT_EQ(readFile(officeFolder() / "Ustawienia.ini"), office);
  EXPECT_TRUE(dialogs().record().empty());

  // Rules changed in place are new rules.
  rulesOf(*o, "oGlowne")->ustawParametr("SkladkaWypadkowa", 1.67);
  // The rules object is the same one as at loading and just its content differs. The save
  // therefore has to compare content; a comparison of pointers would miss this change.
  o->zapisz();
  auto saved = core::IniFile::create();
  saved->load(officeFolder() / "Ustawienia.ini");
  EXPECT_EQ(saved->get("Place", "ZasadyPlacy"), rulesB64("SkladkaWypadkowa", 1.67));
}

TEST_F(Wczytaj, DamagedCompanyRulesDoNotEndLoading) {
  zapiszUstawienia("[Place]\nZasadyPlacy=@@@\nKartaPrzychodowScalajPracownikow=tak\n");
  auto o = nowe();
  // Kept to check that the failed read does not swap the object, and used further down to change
  // the rules through the same pointer.
  auto before = rulesOf(*o, "oFirmy");
  o->wczytaj(rt::Value(), rt::Value());
  EXPECT_EQ(rulesOf(*o, "oFirmy"), before);
  EXPECT_TRUE(o->lPlaceKartaPrzychodowScalajPracownikow) << "loading went on";
  EXPECT_EQ(o->nieodczytaneKlucze(),
            (std::vector<options::NieodczytanyKlucz>{{"Place", "ZasadyPlacy"}}));
  // With the rules unchanged since loading, the damaged text stays in the file. After the change
  // in place the same save call replaces it.
  o->zapisz();
  EXPECT_EQ(naDysku()->get("Place", "ZasadyPlacy"), "@@@");
  before->ustawParametr("KwotaWolnaOdPodatku", 30000);  // changed in place
  o->zapisz();
  EXPECT_EQ(naDysku()->get("Place", "ZasadyPlacy"), rulesB64("KwotaWolnaOdPodatku", 30000));
}

TEST_F(Wczytaj, CredentialsFollowThePassphraseSetting) {
  // The passphrase file must exist before the first encryption, because the object makes its
  // cipher then and keeps it.
  writeFile(coreFolder() / "Szyfrowanie.ini",
            rt::utf8ToCp852("[Poświadczenia]\r\nHasło=Zk8WqP3nRt6YbL2s\r\n"));
  auto o = nowe();
  o->OcrHaslo = "ocr-ąś";
  o->zapisz();
  const std::string stored = naDysku()->get("Ocr", "Hasło");
  // An empty result is the sign of a wrong passphrase. Without this check, a setting that was
  // ignored in favour of the default would be harder to recognise.
  EXPECT_FALSE(core::Aes(core::kDefaultCredentialPassphrase).decrypt(stored));
  EXPECT_EQ(core::Aes("Zk8WqP3nRt6YbL2s").decrypt(stored), std::optional<std::string>("ocr-ąś"));
  // A new object has no cipher yet, so it must build one from the setting again, which shows that
  // the password can be read after a restart.
  auto back = nowe();
  back->wczytaj(rt::Value(), rt::Value());
  EXPECT_EQ(back->OcrHaslo, "ocr-ąś");
}

// The SQL password is held in its stored form from loading on. A change of
// passphrase re-encrypts it in the file and drops the passphrase it was
// under; saves after that (the first merges the file as it is now into the
// settings object) must not write the stale form back.
TEST_F(Wczytaj, ASqlPasswordHeldSinceLoadingStaysReadableAfterAChangeOfPassphrase) {
  const std::string first = "Pierwsze-haslo-2026";
  writeFile(coreFolder() / "Szyfrowanie.ini",
            rt::utf8ToCp852("[Poświadczenia]\r\nHasło=" + first + "\r\n"));
  zapiszUstawienia("[SQL]\nRodzaj=postgresql\nHasło=" + core::Aes(first).encrypt("sql-1") +
                   "\n[Ocr]\nKompresja=60\n");
  auto o = nowe();
  o->wczytaj(rt::Value(), rt::Value());
  ASSERT_TRUE(o->Sql()->maHaslo());
  // The file is changed behind the loaded object, which still holds the password text encrypted
  // under the first passphrase. The file is passed together with czyPoswiadczenie, the test for
  // which keys are credentials.
  core::rotateCredentialPassphrase("", {{ustawieniaPath(), options::czyPoswiadczenie}});
  const std::string second = core::credentialPassphrase();
  ASSERT_NE(second, first);
  // Taken after the change of passphrase, so it is the exact text that both saves must leave in
  // place.
  const std::string reencrypted = naDysku()->get("SQL", "Hasło");
  // Two rounds are needed because the second save starts from the settings object as the first one
  // merged it. The values 61 and 62 differ from the loaded 60 and from each other, so each save
  // has something to write.
  for (int kompresja : {61, 62}) {
    o->OcrKompresja = kompresja;
    o->zapisz();
    // Proves that the save reached the file. Otherwise the password check below would pass without
    // any write.
    EXPECT_EQ(naDysku()->get("Ocr", "Kompresja"), std::to_string(kompresja));
    EXPECT_EQ(naDysku()->get("SQL", "Hasło"), reencrypted) << "save " << kompresja;
  }
  EXPECT_EQ(core::Aes(second).decrypt(naDysku()->get("SQL", "Hasło")),
            std::optional<std::string>("sql-1"));
}

TEST_F(Wczytaj, SecondLoadStartsFromCurrentValues) {
  zapiszUstawienia("[Ustawienia]\nTrybMenu=3\n");
  auto o = nowe();
  o->wczytaj(rt::Value(), rt::Value());
  EXPECT_EQ(o->TrybMenu, 3);
  // Changed in memory and not saved. The second file has no OcrLogin key, so loading must not put
  // back the default or an earlier value.
  o->OcrLogin = "zmieniony";
  zapiszUstawienia("[Inne]\nNowosci=n\n");
  o->wczytaj(rt::Value(), rt::Value());
  EXPECT_EQ(o->TrybMenu, 3) << "an absent key keeps the value, not the default";
  EXPECT_EQ(o->OcrLogin, "zmieniony");
  EXPECT_EQ(o->Nowosci, "n");
}

TEST_F(Wczytaj, LanguagesArePassedAlsoWhenEmpty) {
  // Both languages are set to "de" first because they live outside the options object. The file
  // has no Język key, yet it is passed on as empty and the language becomes "pl"; skipping it
  // would leave "de" behind.
  services::TxtLanguage("de");
  services::TxtUiLanguage("de");
  zapiszUstawienia("[Tłumaczenie]\nJęzyk-UI=en\n");
  nowe()->wczytaj(rt::Value(), rt::Value());
  EXPECT_EQ(services::TxtLanguage(), "pl");
  EXPECT_EQ(services::TxtUiLanguage(), "en");
}

TEST_F(Wczytaj, OtherComponentsLoadTheirKeysFromTheSameFile) {
  zapiszUstawienia(
      "[Drukarka]\nPDFPokazZalacznik=nie\n[Formularze]\nCzcionka=Courier\n"
      "[DrukarkaFirmy]\nLiczbaKopiiFaktury=2\n[Poczta]\nAdresSerwera=smtp.example\n"
      "Podpis=" +
      core::base64EncodeText("Jan\r\nKowalski") + "\n");
  nowe()->wczytaj(rt::Value(), rt::Value());
  EXPECT_EQ(host().get("DrukarkaPDFPokazZalacznik"), rt::Value(false));
  EXPECT_EQ(host().get("FormularzeCzcionka"), rt::Value("Courier"));
  EXPECT_EQ(host().get("DrukarkaLiczbaKopiiFaktury"), rt::Value(2));
  rt::Value record = host().callFunction("SendMail").asObject()->call("oUstawienia");
  EXPECT_EQ(record.asObject()->get("cAdresSerwera"), rt::Value("smtp.example"));
  EXPECT_EQ(record.asObject()->get("cPodpis"), rt::Value("Jan\r\nKowalski"));
}

TEST_F(Wczytaj, ASettingsFileInUtf8IsReadRightToldAndWrittenBackInCodePage852) {
  const std::string text =
      "\xEF\xBB\xBF[Ustawienia]\r\nRokKsiegowy=2026\r\nMiesiącKsiegowy=7\r\n"
      "DomyślnyMagazyn=M1\r\n";
  writeFile(ustawieniaPath(), text);
  auto o = nowe();
  o->wczytaj(rt::Value(), rt::Value());
  EXPECT_EQ(host().get("MiesiacKsiegowy"), rt::Value(7));
  EXPECT_EQ(host().get("cDomyslnyMagazyn"), rt::Value(" M1"));
  ASSERT_EQ(dialogs().messages().size(), 1u);
  EXPECT_NE(dialogs().messages()[0].find("UTF-8"), std::string::npos) << dialogs().messages()[0];
  o->zapisz();
  const std::string stored = readFile(ustawieniaPath());
  EXPECT_EQ(stored.find("\xEF\xBB\xBF"), std::string::npos);
  EXPECT_NE(stored.find(rt::utf8ToCp852("MiesiącKsiegowy=7")), std::string::npos);
  auto disk = naDysku();
  EXPECT_FALSE(disk->readAsUtf8());
  int months = 0;
  for (const auto& k : disk->keys("Ustawienia")) months += k == "MiesiącKsiegowy";
  EXPECT_EQ(months, 1) << "no empty duplicate in code page 852";
}

}  // namespace
