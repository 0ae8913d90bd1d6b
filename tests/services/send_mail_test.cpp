// The mail settings record, the SQL connection options and the printing,
// forms and translation options.
#include "host/services/send_mail.h"

#include <gtest/gtest.h>

#include "host/core/base64.h"
#include "host/core/opcje_sql.h"
#include "host/runtime/codepage.h"
#include "host/services/tlumaczenie.h"
#include "tests/fixtures/host_fixture.h"

namespace {

using MailSettings = testing_host::HostFixture;

// Makes a separate record through the class function, so a test can fill and compare several
// without touching the one that SendMail::oUstawienia() shares.
std::shared_ptr<services::SendMailUstawienia> newRecord() {
  return std::dynamic_pointer_cast<services::SendMailUstawienia>(SENDMAILUSTAWIENIA()->newObject());
}

// Sends one record through the INI text, the file on disk, a second record and KopiujZ(), then
// compares both results with the first. A member forgotten in saving, loading or copying shows up
// under its own name.
TEST_F(MailSettings, RecordSavesAndLoadsEveryMemberAndNeverThePasswordInClear) {
  auto r = newRecord();
  r->cAdresSerwera = "smtp.example";
  r->nPortSerwera = 587;
  r->cLogin = "jan@example.pl";
  // The blanks at both ends must survive, which shows that the password is not trimmed on its way
  // through the file.
  r->ZakodujHaslo(" hasło z odstępami ");
  r->lKorzystajZTlsSsl = false;
  r->cAdresEMail = "biuro@example.pl";
  r->lWysylajKopieDoSiebie = true;
  r->lTestWysylajTylkoDoSiebie = true;
  r->cNazwaNadawcy = "Biuro Łąka";
  r->cPodpis = "Jan Kowalski\r\ntel. 600 000 000";
  r->lWysylajNaAdresZDanychFirmy = true;
  r->lSprawdzajSsl = false;
  r->lZadajPotwierdzeniaDostarczenia = true;
  r->lPop3 = true;
  r->cWymusProtokol = "tls12";
  r->nTimeout = 30;
  r->lWysylajKopieDoSiebieUkryta = true;
  r->cTresc = "  W załączeniu %podpis%\r\n";
  r->cSposobLogowania = "gmail-api";
  auto ini = core::IniFile::create();
  // save() takes no path, so loading first is what ties the object to the file that is read back
  // below.
  ini->load(root() / "Ustawienia.ini");
  r->Zapisz(*ini);
  ini->save();
  // "odst" is the plain ASCII part of the password, so the search would find clear text whichever
  // code page serialize() writes.
  EXPECT_EQ(ini->serialize().find("odst"), std::string::npos);
  // An INI value occupies one line, so the line break in the signature has to be stored in another
  // form and restored on loading.
  EXPECT_EQ(ini->get("Poczta", "Podpis").find_first_of("\r\n"), std::string::npos);

  auto back = newRecord();
  auto disk = core::IniFile::create();
  disk->load(root() / "Ustawienia.ini");
  back->Wczytaj(*disk);
  // The password is compared through its decoder, here and for the copy, because the list of
  // member names below leaves it out.
  EXPECT_EQ(back->ZdekodujHaslo(), " hasło z odstępami ");
  auto copy = newRecord();
  copy->KopiujZ(*back);
  for (const auto* rec : {back.get(), copy.get()}) {
    for (const char* m :
         {"cAdresSerwera", "nPortSerwera", "cLogin", "lKorzystajZTlsSsl", "cAdresEMail",
          "lWysylajKopieDoSiebie", "lTestWysylajTylkoDoSiebie", "cNazwaNadawcy", "cPodpis",
          "lWysylajNaAdresZDanychFirmy", "lSprawdzajSsl", "lZadajPotwierdzeniaDostarczenia",
          "lPop3", "cWymusProtokol", "nTimeout", "lWysylajKopieDoSiebieUkryta", "cTresc",
          "cSposobLogowania"}) {
      EXPECT_EQ(rec->get(m), r->get(m)) << m;
    }
  }
  EXPECT_EQ(copy->ZdekodujHaslo(), " hasło z odstępami ");
}

TEST_F(MailSettings, UnreadablePasswordIsKeptAndClearedPasswordIsRemoved) {
  auto ini = core::IniFile::create();
  // The key contains ł, so the text is converted to code page 852, the encoding in which
  // loadBytes() is given it.
  ini->loadBytes(rt::utf8ToCp852("[Poczta]\r\nHasło=zepsute\r\n"), root() / "Ustawienia.ini");
  auto r = newRecord();
  r->Wczytaj(*ini);
  EXPECT_EQ(r->ZdekodujHaslo(), "");
  EXPECT_TRUE(r->hasloNieczytelne());
  // Saving after a failed decode writes the original text back, so opening and saving the settings
  // does not lose a password that could not be read.
  r->Zapisz(*ini);
  EXPECT_EQ(ini->get("Poczta", "Hasło"), "zepsute");
  // Setting an empty password is a deliberate change, unlike the failed decode above: it drops the
  // retained text, and saving removes the key.
  r->ZakodujHaslo("");
  r->Zapisz(*ini);
  EXPECT_FALSE(ini->hasKey("Poczta", "Hasło"));
}

TEST_F(MailSettings, ProgramRecordIsOnePerHostAndReachedByName) {
  rt::Value mail = host().callFunction("SendMail");
  rt::Value a = mail.asObject()->call("oUstawienia");
  rt::Value b = mail.asObject()->call("oUstawienia");
  EXPECT_EQ(a, b);
  // Comparing raw pointers shows that the script-style call and the C++ call reach the very same
  // object, so a change made through one is seen through the other.
  EXPECT_EQ(a.asObject().get(), services::SendMail::oUstawienia().get());
}

TEST_F(MailSettings, SqlOptionsKeepThePasswordEncryptedInMemoryAndOnDisk) {
  auto sql = std::dynamic_pointer_cast<core::OpcjeSQL>(OPCJESQL()->newObject());
  EXPECT_EQ(sql->cRodzaj, "dbf");
  EXPECT_EQ(sql->nPort, 5432);
  sql->cRodzaj = "postgresql";
  sql->cSerwer = "db.biuro";
  sql->cBaza = "firma";
  sql->cUzytkownik = "ksiegowa";
  sql->ZakodujHaslo("pg-hasło");
  auto ini = core::IniFile::create();
  sql->zapisz(*ini);
  // The port was never assigned, so this is the default 5432 from above, written out all the same.
  EXPECT_EQ(ini->get("SQL", "Port"), "5432");
  // The fragment stops before ł, so the search does not depend on the encoding of the text.
  EXPECT_EQ(ini->serialize().find("pg-has"), std::string::npos);
  auto back = std::dynamic_pointer_cast<core::OpcjeSQL>(OPCJESQL()->newObject());
  back->wczytaj(*ini);
  EXPECT_EQ(back->cRodzaj, "postgresql");
  EXPECT_EQ(back->cSerwer, "db.biuro");
  EXPECT_EQ(back->ZdekodujHaslo(), "pg-hasło");
  EXPECT_FALSE(back->hasloNieczytelne());
}

TEST_F(MailSettings, PrintingFormsAndLanguagesByName) {
  auto ini = core::IniFile::create();
  ini->loadBytes("[Drukarka]\r\nPodgladWydruku=nie\r\n[FormularzeFirmy]\r\nLogo=logo.png\r\n");
  rt::Args args{rt::Value(ini)};
  host().callFunction("WczytajOpcjeDrukarkiOgolne", args);
  // Both loaders get the same INI object and publish what they read as host variables, which the
  // checks below fetch by name.
  host().callFunction("WczytajOpcjeFormularzyDlaFirmy", args);
  EXPECT_EQ(host().get("DrukarkaPodgladWydruku"), rt::Value(false));
  EXPECT_EQ(host().get("DrukarkaPDFPokazZalacznik"), rt::Value(true)) << "absent: the default";
  EXPECT_EQ(host().get("FormularzeLogo"), rt::Value("logo.png"));
  host().set("FormularzeLogo", "nowe.png");
  host().callFunction("ZapiszOpcjeFormularzyDlaFirmy", args);
  EXPECT_EQ(ini->get("FormularzeFirmy", "Logo"), "nowe.png");
  // Nothing set this option, so saving writes its default, in the file's own "tak" and "nie"
  // wording.
  EXPECT_EQ(ini->get("FormularzeFirmy", "DrukujStopke"), "tak");
  rt::Args none;
  EXPECT_THROW(host().callFunction("ZapiszOpcjeDrukarkiOgolne", none), rt::RuntimeError);

  rt::Args en{"en"};
  EXPECT_EQ(host().callFunction("TxtLanguage", en), rt::Value("en"));
  // Without an argument the function only reports the language, and the value set by the call
  // before is still in force.
  EXPECT_EQ(host().callFunction("TxtLanguage"), rt::Value("en"));
  rt::Args blank{"  "};
  EXPECT_EQ(host().callFunction("TxtUiLanguage", blank), rt::Value("pl"));

  // The month names are Polish even though TxtLanguage was set to "en" just above. The array is
  // zero-based, so index 9 is the tenth month.
  auto months = host().get("MiesiacE").asArray();
  ASSERT_EQ(months->size(), 12u);
  EXPECT_EQ((*months)[0], rt::Value("Styczeń"));
  EXPECT_EQ((*months)[9], rt::Value("Październik"));
}

}  // namespace
