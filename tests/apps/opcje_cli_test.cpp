// The command line over a company folder: show, get and set through the
// options object, credentials never printed, errors and exit codes.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "host/core/aes.h"
#include "host/core/base64.h"
#include "host/core/ini_file.h"
#include "host/services/sample_company.h"
#include "tests/fixtures/host_fixture.h"

namespace {

struct Result {
  int code;
  std::string out;  // stdout and stderr together
};

std::string quote(const std::string& arg) {
  std::string q = "'";
  for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

Result run(const std::string& args, const std::string& input = "") {
  std::string cmd = std::string(OPCJE_CLI_PATH) + " " + args + " 2>&1";
  if (!input.empty()) cmd = "printf '%s\\n' " + quote(input) + " | " + cmd;
  FILE* p = popen(cmd.c_str(), "r");
  Result r{-1, {}};
  if (!p) return r;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

class Cli : public testing_host::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    company = root() / "firma";
    services::makeSampleCompany(company, {{2026}, 5});
    dir = quote(company.string());
  }
  std::shared_ptr<core::IniFile> settings() {
    auto ini = core::IniFile::create();
    ini->load(company / "Ustawienia.ini");
    return ini;
  }
  std::filesystem::path company;
  std::string dir;
};

TEST_F(Cli, ShowListsMembersAndPublicVariablesAndHidesCredentials) {
  ASSERT_EQ(run("set " + dir + " OcrHaslo -", "sekret-ocr").code, 0);
  const Result r = run("show " + dir);
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("TrybMenu = 1\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("kolorMenu = (nic)\n"), std::string::npos);
  EXPECT_NE(r.out.find("OcrHaslo = (ustawione)\n"), std::string::npos);
  EXPECT_NE(r.out.find("PortalKlucz = (nie ustawione)\n"), std::string::npos);
  EXPECT_NE(r.out.find("RokKsiegowy = 2026\n"), std::string::npos);
  EXPECT_NE(r.out.find("DsvSeparator = \";\"\n"), std::string::npos);
  EXPECT_EQ(r.out.find("sekret-ocr"), std::string::npos);
  EXPECT_EQ(r.out.find("lMaksymalizujOkna"), std::string::npos) << "internal members stay hidden";
}

TEST_F(Cli, SetGoesThroughTheEncodingsOfTheCatalogue) {
  struct Case {
    const char* name;
    const char* value;
    const char* section;
    const char* key;
    const char* stored;  // nullptr: not stored in clear
    const char* shown;
  };
  const Case cases[] = {
      {"dsvseparator", "\t", "Dsv", "Separator", "TAB", "\"\\t\""},
      {"KolorMenu", "", "Ustawienia", "KolorMenu", "", "(nic)"},
      {"KOLORMENU", "12", "Ustawienia", "KolorMenu", "12", "12"},
      {"MaksymalizujOkna", "tak", "Ustawienia", "MaksymalizujOkna", "tak", "tak"},
      {"cDomyslnyMagazyn", "7", "Ustawienia", "DomyślnyMagazyn", "7", "\"  7\""},
      {"nLiczbaMiesiecyZaliczaniaPlacWprzod", "0", "Place", "LiczbaMiesiecyZaliczaniaPlacWprzod",
       "0", "1"},
      {"PortalKlucz", "klucz-123", "Portal", "Klucz", nullptr, "(ustawione)"},
      {"cRachunekStopka", "Dzięki", "Rachunek", "Stopka", nullptr, "\"Dzięki\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result set = run("set " + dir + " " + c.name + " " + quote(c.value));
    ASSERT_EQ(set.code, 0) << set.out;
    const std::string stored = settings()->get(c.section, c.key);
    if (c.stored) {
      EXPECT_EQ(stored, c.stored);
    } else {
      EXPECT_EQ(stored.find(c.value), std::string::npos);
      EXPECT_FALSE(stored.empty());
    }
    const Result got = run("get " + dir + " " + c.name);
    EXPECT_EQ(got.code, 0);
    EXPECT_EQ(got.out, std::string(c.shown) + "\n");
  }
  EXPECT_EQ(core::base64DecodeText(settings()->get("Rachunek", "Stopka")),
            std::optional<std::string>("Dzięki"));
  EXPECT_EQ(
      core::Aes(core::kDefaultCredentialPassphrase).decrypt(settings()->get("Portal", "Klucz")),
      std::optional<std::string>("klucz-123"));
}

TEST_F(Cli, ErrorsHaveClearMessagesAndExitCodes) {
  struct Case {
    std::string args;
    int code;
    const char* message;
  };
  const Case cases[] = {
      {"", 2, "Użycie: opcje POLECENIE"},
      {"--help", 0, "show KATALOG"},
      {"show", 2, "Użycie: opcje show KATALOG"},
      {"get " + dir, 2, "Użycie: opcje get KATALOG NAZWA"},
      {"set --help", 0, "WARTOŚĆ \"-\""},
      {"show /nie/ma/takiego", 1, "Katalog firmy nie istnieje: /nie/ma/takiego"},
      {"get " + dir + " NieMaTakiej", 1, "nieznana opcja: NieMaTakiej"},
      {"get " + dir + " oAes", 1, "nieznana opcja: oAes"},
      {"set " + dir + " TrybMenu abc", 1, "TrybMenu: oczekiwano liczby, podano \"abc\""},
      {"set " + dir + " UkryjCeneZakupu moze", 1, "oczekiwano wartości tak albo nie"},
      {"set " + dir + " Sql x", 1, "tylko do odczytu: Sql"},
      {"set " + dir + " DrukarkaMaksEgzemplarzyNaRaz 3", 1, "nie jest zapisywana przez opcje"},
      {"set " + dir + " NumeracjaMiesiaca 1,2", 1, "oczekiwano 12 liczb"},
      {"nieznane", 2, "nieznane polecenie: nieznane"},
  };
  const std::string before = testing_host::HostFixture::readFile(company / "Ustawienia.ini");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = run(c.args);
    EXPECT_EQ(r.code, c.code) << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
  }
  EXPECT_EQ(testing_host::HostFixture::readFile(company / "Ustawienia.ini"), before)
      << "a refused change saves nothing";
}

}  // namespace
