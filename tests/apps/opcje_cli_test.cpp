// The command line over a company folder: show, get, set, unset and
// describe through the options object, credentials never printed, values
// checked, errors and exit codes, conventions of the argument parser.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "host/core/aes.h"
#include "host/core/base64.h"
#include "host/core/change_journal.h"
#include "host/core/ini_file.h"
#include "host/services/company_folder.h"
#include "host/services/sample_company.h"
#include "host/tables/dbf_table.h"
#include "tests/fixtures/host_fixture.h"
#include "tests/fixtures/processes.h"

namespace {

// What one run of the tool left behind. The code is the exit status the shell reports, or -1 when
// the command could not be started or the shell didn't exit normally. all() is for messages that
// may come on either stream.
struct Result {
  int code;
  std::string out;  // standard output
  std::string err;  // standard error
  std::string all() const { return out + err; }
};

// Makes one shell word of any text. A single quote can't stand inside single quotes, so it closes
// them, adds an escaped quote and opens them again: a'b becomes 'a'\''b'.
std::string quote(const std::string& arg) {
  std::string q = "'";
  for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The arguments are shell text, so callers quote what needs it themselves. A non-empty input is
// piped in with a line end added, and the pipeline's status is still the tool's, as the last
// command in it.
Result run(const std::string& args, const std::string& input = "") {
  // Standard error goes to a file, so that one pipe is enough and reading it can't block on the
  // other stream. The process number in the name keeps the forked workers of the concurrency tests
  // from sharing a file.
  const std::string errFile = testing::TempDir() + "opcje-cli-err-" + std::to_string(::getpid());
  std::string cmd = std::string(OPCJE_CLI_PATH) + " " + args + " 2>" + quote(errFile);
  if (!input.empty()) cmd = "printf '%s\\n' " + quote(input) + " | " + cmd;
  FILE* p = popen(cmd.c_str(), "r");
  Result r{-1, {}, {}};
  if (!p) return r;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Read after pclose, when the command has ended and the file is complete.
  std::ifstream e(errFile, std::ios::binary);
  std::stringstream ss;
  ss << e.rdbuf();
  r.err = ss.str();
  std::remove(errFile.c_str());
  return r;
}

// Starts the tool with `args`, its output thrown away, and kills it after
// `after`; true when the kill landed before it ended.
bool killedAfter(const std::vector<std::string>& args, std::chrono::microseconds after) {
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    const int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    dup2(devnull, 2);
    std::vector<char*> argv{const_cast<char*>(OPCJE_CLI_PATH)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(OPCJE_CLI_PATH, argv.data());
    // Reached only when execv failed. _exit leaves without the exit handlers and stream flushing
    // that belong to the test process.
    _exit(127);
  }
  std::this_thread::sleep_for(after);
  // A tool that has already ended is still waiting to be collected, so the signal does no harm
  // then; waitpid reports a normal exit and the result is false.
  kill(pid, SIGKILL);
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFSIGNALED(status);
}

// Gives each test a sample company of its own with the year 2026. The tests change it through the
// tool and then look at the files directly, so that a mistake shared by set and get would still
// show.
class Cli : public testing_host::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    company = root() / "firma";
    // The 5 is the number of goods the copy to SQL later reports for TOWAR.
    services::makeSampleCompany(company, {{2026}, 5});
    // Already quoted for the command line; file access in the tests uses company instead.
    dir = quote(company.string());
  }
  // Loads the file anew at each call, so a test sees what the tool has just written. An object
  // kept from before a run would hold the old values.
  std::shared_ptr<core::IniFile> settings() {
    auto ini = core::IniFile::create();
    ini->load(company / "Ustawienia.ini");
    return ini;
  }
  std::filesystem::path keyFile() const {
    return company / services::kCoreFolderName / "Szyfrowanie.ini";
  }
  // The company's credential passphrase as its core folder holds it.
  std::string passphrase(const char* key = "Hasło") const {
    auto ini = core::IniFile::create();
    ini->load(keyFile());
    return ini->get("Poświadczenia", key);
  }
  std::filesystem::path company;
  std::string dir;
};

TEST_F(Cli, ShowListsMembersAndPublicVariablesAndHidesCredentials) {
  // With "-" as the value the tool reads the credential from standard input, which keeps it off
  // the command line.
  ASSERT_EQ(run("set " + dir + " OcrHaslo -", "sekret-ocr").code, 0);
  const Result r = run("show " + dir);
  ASSERT_EQ(r.code, 0) << r.all();
  EXPECT_NE(r.out.find("TrybMenu = 1\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("kolorMenu = (nic)\n"), std::string::npos);
  EXPECT_NE(r.out.find("OcrHaslo = (ustawione)\n"), std::string::npos);
  EXPECT_NE(r.out.find("PortalKlucz = (nie ustawione)\n"), std::string::npos);
  EXPECT_NE(r.out.find("RokKsiegowy = 2026\n"), std::string::npos);
  EXPECT_NE(r.out.find("DsvSeparator = \";\"\n"), std::string::npos);
  // The listing may tell that the password is set but must not contain it.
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
    const char* shown;   // nullptr: a credential, nothing on standard output
  };
  // The names are spelt in mixed case on purpose, as in dsvseparator and KOLORMENU: the tool has
  // to find them anyway. The stored and shown forms can differ: a tab is written as TAB and comes
  // back as a tab, and warehouse 7 is written as 7 but shown padded to three places.
  const Case cases[] = {
      {"dsvseparator", "\t", "Dsv", "Separator", "TAB", "\t"},
      {"KolorMenu", "", "Ustawienia", "KolorMenu", "", ""},
      {"KOLORMENU", "12", "Ustawienia", "KolorMenu", "12", "12"},
      {"MaksymalizujOkna", "tak", "Ustawienia", "MaksymalizujOkna", "tak", "tak"},
      {"cDomyslnyMagazyn", "7", "Ustawienia", "DomyślnyMagazyn", "7", "  7"},
      {"nLiczbaMiesiecyZaliczaniaPlacWprzod", "2", "Place", "LiczbaMiesiecyZaliczaniaPlacWprzod",
       "2", "2"},
      {"PortalKlucz", "klucz-123", "Portal", "Klucz", nullptr, nullptr},
      {"cRachunekStopka", "Dzięki \"wam\"", "Rachunek", "Stopka", nullptr, "Dzięki \"wam\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result set = run("set " + dir + " " + c.name + " " + quote(c.value));
    ASSERT_EQ(set.code, 0) << set.all();
    const std::string stored = settings()->get(c.section, c.key);
    if (c.stored) {
      EXPECT_EQ(stored, c.stored);
    } else {
      // For a value kept encrypted or encoded it is enough here that the clear text is absent and
      // something was written; what was written is decoded after the loop.
      EXPECT_EQ(stored.find(c.value), std::string::npos);
      EXPECT_FALSE(stored.empty());
    }
    const Result got = run("get " + dir + " " + c.name);
    EXPECT_EQ(got.code, 0);
    EXPECT_EQ(got.out, c.shown ? std::string(c.shown) + "\n" : std::string());
  }
  EXPECT_EQ(core::base64DecodeText(settings()->get("Rachunek", "Stopka")),
            std::optional<std::string>("Dzięki \"wam\""));
  // Under the installation's own passphrase, which the first credential made.
  const std::string portal = settings()->get("Portal", "Klucz");
  // Both halves matter: the value opens under the company's passphrase, and the built-in one gives
  // no text at all.
  EXPECT_EQ(core::Aes(passphrase()).decrypt(portal), std::optional<std::string>("klucz-123"));
  EXPECT_FALSE(core::Aes(core::kDefaultCredentialPassphrase).decrypt(portal));
}

TEST_F(Cli, GetPrintsTheRawValueThatSetTakesBack) {
  // What get prints goes back through set unchanged: no quotes are added.
  const Result got = run("get " + dir + " DsvEncoding");
  ASSERT_EQ(got.code, 0) << got.all();
  EXPECT_EQ(got.out, "UTF-8\n");
  // Drops the line end that get adds, which leaves the value itself.
  std::string value = got.out.substr(0, got.out.size() - 1);
  ASSERT_EQ(run("set " + dir + " DsvEncoding " + quote(value)).code, 0);
  EXPECT_EQ(settings()->get("Dsv", "Kodowanie"), "UTF-8");
  EXPECT_EQ(run("get " + dir + " UkryjCeneZakupu").out, "nie\n");
  EXPECT_EQ(run("get " + dir + " NumeracjaMiesiaca").out, "0,0,0,0,0,0,0,0,0,0,0,0\n");

  // A credential never reaches standard output; the exit code tells whether it is set.
  Result cred = run("get " + dir + " ECommerceHaslo");
  // Code 8 means that the credential exists in the catalogue but is not set. A script can tell
  // this from an unknown name, which gives 3.
  EXPECT_EQ(cred.code, 8);
  EXPECT_EQ(cred.out, "");
  EXPECT_EQ(cred.err, "ECommerceHaslo: nie ustawione\n");
  ASSERT_EQ(run("set " + dir + " ECommerceHaslo -", "tajne-haslo").code, 0);
  cred = run("get " + dir + " ECommerceHaslo");
  EXPECT_EQ(cred.code, 0);
  EXPECT_EQ(cred.out, "");
  EXPECT_EQ(cred.err, "ECommerceHaslo: ustawione\n");

  const Result json = run("show --json " + dir);
  ASSERT_EQ(json.code, 0) << json.all();
  // rfind from position 0 tests that the output begins with this text, without searching the rest.
  EXPECT_EQ(json.out.rfind("{\n  \"opcje\": {\n", 0), 0u) << json.out;
  for (const char* part :
       {"\"DsvSeparator\": \";\"", "\"kolorMenu\": null", "\"TrybMenu\": 1",
        "\"UkryjCeneZakupu\": false", "\"ECommerceHaslo\": {\"ustawione\": true}",
        "\"PortalKlucz\": {\"ustawione\": false}", "\"RokKsiegowy\": 2026",
        "\"zmiennePubliczne\": {"}) {
    EXPECT_NE(json.out.find(part), std::string::npos) << part << "\n" << json.out;
  }
  // Checked on both streams, since a secret in a warning would be as bad as one in the JSON.
  EXPECT_EQ(json.all().find("tajne-haslo"), std::string::npos);
}

TEST_F(Cli, UnsetPutsBackTheDefaultAndRemovesACredential) {
  ASSERT_EQ(run("set " + dir + " OcrKompresja 80").code, 0);
  ASSERT_EQ(run("set " + dir + " ECommerceHaslo sekret").code, 0);
  ASSERT_FALSE(settings()->get("ECommerce", "Hasło").empty());
  // A blank credential is refused rather than silently keeping the old one.
  const Result blank = run("set " + dir + " ECommerceHaslo ''");
  EXPECT_EQ(blank.code, 4);
  EXPECT_NE(blank.err.find("opcje unset"), std::string::npos) << blank.err;

  // The default is written out as 50 rather than the key being removed. A credential has its value
  // emptied instead, and get then answers 8 again.
  EXPECT_EQ(run("unset " + dir + " OcrKompresja").code, 0);
  EXPECT_EQ(run("get " + dir + " OcrKompresja").out, "50\n");
  EXPECT_EQ(settings()->get("Ocr", "Kompresja"), "50");
  EXPECT_EQ(run("unset " + dir + " ECommerceHaslo").code, 0);
  EXPECT_EQ(settings()->get("ECommerce", "Hasło"), "");
  EXPECT_EQ(run("get " + dir + " ECommerceHaslo").code, 8);
  EXPECT_EQ(run("unset " + dir + " NieMaTakiej").code, 3);
}

// Credentials stored before the installation had a passphrase of its own
// (under the built-in one) still read, stay as they are while unchanged, and
// a credential stored now makes the installation's passphrase.
TEST_F(Cli, OldCredentialsStillReadAndTheFirstStoredMakesTheInstallationsPassphrase) {
  const core::Aes builtIn(core::kDefaultCredentialPassphrase);
  {
    // Puts a value into the file the way an installation without its own passphrase holds it. The
    // object is gone at the end of the block, before the tool opens the file.
    auto ini = settings();
    ini->update("Ocr", "Hasło", builtIn.encrypt("stare-ocr"));
    ini->save();
  }
  const std::string old = settings()->get("Ocr", "Hasło");
  EXPECT_EQ(run("get " + dir + " OcrHaslo").code, 0) << "the old value reads";
  // The whole settings file is saved here for the sake of another option. Encrypting the password
  // again on that occasion would change its bytes or call for a passphrase.
  ASSERT_EQ(run("set " + dir + " Nowosci inne").code, 0);
  EXPECT_EQ(settings()->get("Ocr", "Hasło"), old) << "an unchanged credential keeps its bytes";
  EXPECT_FALSE(std::filesystem::exists(keyFile())) << "no credential stored, no passphrase made";

  const Result made = run("set " + dir + " OcrHaslo -", "nowe-ocr");
  ASSERT_EQ(made.code, 0) << made.all();
  struct stat st {};
  ASSERT_EQ(::stat(keyFile().c_str(), &st), 0);
  // The mask removes the file type and leaves the permission bits: the owner reads and writes, the
  // group reads, others have no access.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  const std::string mine = passphrase();
  EXPECT_EQ(mine.size(), 44u);
  EXPECT_NE(mine, core::kDefaultCredentialPassphrase);
  EXPECT_EQ(made.all().find(mine), std::string::npos);
  EXPECT_EQ(readFile(company / "HistoriaZmian.jsonl").find(mine), std::string::npos);
  const std::string stored = settings()->get("Ocr", "Hasło");
  EXPECT_EQ(core::Aes(mine).decrypt(stored), std::optional<std::string>("nowe-ocr"));
  // Checks that the new passphrase was really used, not merely created beside the old way of
  // encrypting.
  EXPECT_FALSE(builtIn.decrypt(stored)) << "the built-in passphrase no longer reads it";
  // A second credential must reuse the passphrase. Drawing another would leave the first
  // credential unreadable.
  ASSERT_EQ(run("set " + dir + " ECommerceHaslo -", "drugie").code, 0);
  EXPECT_EQ(passphrase(), mine) << "made once";
  EXPECT_EQ(core::Aes(mine).decrypt(settings()->get("ECommerce", "Hasło")),
            std::optional<std::string>("drugie"));

  // Another installation draws a passphrase of its own.
  const std::filesystem::path other = root() / "inna";
  services::makeSampleCompany(other, {{2026}, 5});
  ASSERT_EQ(run("set " + quote(other.string()) + " OcrHaslo -", "nowe-ocr").code, 0);
  auto otherKey = core::IniFile::create();
  otherKey->load(other / services::kCoreFolderName / "Szyfrowanie.ini");
  EXPECT_NE(otherKey->get("Poświadczenia", "Hasło"), mine);
}

// opcje klucz over a company with credentials under the built-in passphrase,
// under its own and one under a passphrase it never had.
TEST_F(Cli, KluczReencryptsEveryCredentialOfTheCompanyAndNeverShowsASecret) {
  ASSERT_EQ(run("set " + dir + " OcrHaslo -", "ocr-1").code, 0);
  ASSERT_EQ(run("set " + dir + " PortalKlucz -", "portal-2").code, 0);
  const std::string first = passphrase();
  const core::Aes builtIn(core::kDefaultCredentialPassphrase);
  // Encrypted under a passphrase the company doesn't know. It can't be encrypted again, so it has
  // to be reported and left byte for byte as it was.
  const std::string foreign = core::Aes("Obce-haslo-szyfrowania").encrypt("obce");
  {
    auto ini = settings();
    ini->update("Poczta", "Hasło", builtIn.encrypt("poczta-3"));
    ini->update("SQL", "Hasło", core::Aes(first).encrypt("sql-4"));
    ini->update("ECommerce", "Hasło", foreign);
    ini->save();
  }
  const std::filesystem::path mail = company / services::kCoreFolderName / "Poczta.ini";
  // A credential outside the settings file, to prove that the change reaches the core folder's
  // mail file as well.
  writeFile(mail, "[KontoGoogle]\r\nKonto=anna@example.com\r\nToken=" + builtIn.encrypt("token-5") +
                      "\r\n");
  struct Stored {
    std::filesystem::path file;
    const char* section;
    const char* key;
    const char* clear;
  };
  // The five values the change has to convert: two stored by the tool, one encrypted under the
  // company's passphrase by hand and two under the built-in one. This is the 5 in the message
  // expected below; the foreign ECommerce value is not counted.
  const Stored all[] = {{company / "Ustawienia.ini", "Ocr", "Hasło", "ocr-1"},
                        {company / "Ustawienia.ini", "Portal", "Klucz", "portal-2"},
                        {company / "Ustawienia.ini", "Poczta", "Hasło", "poczta-3"},
                        {company / "Ustawienia.ini", "SQL", "Hasło", "sql-4"},
                        {mail, "KontoGoogle", "Token", "token-5"}};
  auto value = [](const Stored& v) {
    auto ini = core::IniFile::create();
    ini->load(v.file);
    return ini->get(v.section, v.key);
  };
  std::string printed;
  // Grows with each passphrase used. The check below holds the list by reference, so a later call
  // also proves that the earlier passphrases no longer open anything, and the end of the test
  // looks for all of them in the output and the history.
  std::vector<std::string> secrets = {first};
  auto everyValueIsUnder = [&](const std::string& pass) {
    SCOPED_TRACE("every credential under the new passphrase, and only under it");
    for (const Stored& v : all) {
      const std::string stored = value(v);
      EXPECT_EQ(core::Aes(pass).decrypt(stored), std::optional<std::string>(v.clear)) << v.key;
      for (const std::string& other : secrets) {
        if (other != pass) {
          EXPECT_FALSE(core::Aes(other).decrypt(stored)) << v.key;
        }
      }
      EXPECT_FALSE(builtIn.decrypt(stored)) << v.key;
    }
    // While a change is going on the file holds the old passphrase too. Once finished, the old one
    // must be gone, or it could still be used for reading.
    EXPECT_EQ(passphrase("PoprzednieHasło"), "") << "the old passphrase is gone";
    EXPECT_EQ(settings()->get("ECommerce", "Hasło"), foreign) << "an unreadable value stays";
  };

  // Without a further argument the tool draws the passphrase itself.
  Result r = run("klucz " + dir);
  printed += r.all();
  ASSERT_EQ(r.code, 0) << r.all();
  EXPECT_EQ(r.out, "Ustawiono nowe hasło szyfrowania; zaszyfrowano nim ponownie 5 poświadczeń.\n");
  EXPECT_NE(r.err.find("nie można odczytać wartości Ustawienia.ini [ECommerce] Hasło"),
            std::string::npos)
      << r.err;
  const std::string second = passphrase();
  secrets.push_back(second);
  EXPECT_NE(second, first);
  EXPECT_EQ(second.size(), 44u);
  everyValueIsUnder(second);
  EXPECT_EQ(run("get " + dir + " OcrHaslo").code, 0);

  // A passphrase of the administrator's, read without echo.
  const std::string chosen = "Wybrane-hasło-szyfrowania-2026";
  secrets.push_back(chosen);
  r = run("klucz " + dir + " -", chosen);
  printed += r.all();
  ASSERT_EQ(r.code, 0) << r.all();
  EXPECT_EQ(passphrase(), chosen);
  everyValueIsUnder(chosen);

  // Refused: nothing changes.
  struct Refused {
    std::string args, input;
    int code;
  };
  // Too short, blank and equal to the built-in passphrase are refused as values with 4. A
  // passphrase written on the command line is refused as wrong usage with 2.
  const Refused refused[] = {{" -", "za-krotkie", 4},
                             {" -", "   ", 4},
                             {" -", std::string(core::kDefaultCredentialPassphrase), 4},
                             {" " + quote(chosen + "x"), "", 2}};
  for (const auto& [args, input, code] : refused) {
    SCOPED_TRACE(args + " / " + input);
    r = run("klucz " + dir + args, input);
    printed += r.all();
    EXPECT_EQ(r.code, code) << r.all();
    EXPECT_EQ(passphrase(), chosen);
  }
  // The key file has been rewritten twice by now and must still have the permissions it was
  // created with.
  EXPECT_EQ(mode_t(std::filesystem::status(keyFile()).permissions()), 0640u);

  // The history has to show that the passphrase was changed, under its name, without either the
  // passphrases or the credentials.
  const std::string journal = readFile(company / "HistoriaZmian.jsonl");
  EXPECT_NE(journal.find("\"nazwa\":\"Hasło szyfrowania\""), std::string::npos) << journal;
  for (const std::string& secret : secrets) {
    EXPECT_EQ(printed.find(secret), std::string::npos) << "a passphrase was printed";
    EXPECT_EQ(journal.find(secret), std::string::npos) << "a passphrase is in the history";
  }
  for (const Stored& v : all) {
    EXPECT_EQ(printed.find(v.clear), std::string::npos) << v.clear;
    EXPECT_EQ(journal.find(v.clear), std::string::npos) << v.clear;
  }
}

// `opcje klucz` killed at random moments: after every kill each credential
// still reads under what the core folder holds, and the next run finishes
// the change. OPCJE_ZABICIA=N sets the number of kills.
TEST_F(Cli, KilledKluczLeavesEveryCredentialReadable) {
  ASSERT_EQ(run("set " + dir + " OcrHaslo -", "ocr-1").code, 0);
  ASSERT_EQ(run("set " + dir + " PortalKlucz -", "portal-2").code, 0);
  ASSERT_EQ(run("set " + dir + " ECommerceHaslo -", "sklep-3").code, 0);
  const std::filesystem::path mail = company / services::kCoreFolderName / "Poczta.ini";
  writeFile(mail, "[KontoGoogle]\r\nToken=" +
                      core::Aes(core::kDefaultCredentialPassphrase).encrypt("token-4") + "\r\n");
  // Aes::fromSettings in this process finds the passphrases through this host variable, so it has
  // to point at the test company.
  host().set("KatalogRdzenia", (company / services::kCoreFolderName).string() + "/");
  const std::pair<const char*, const char*> keys[] = {
      {"Ocr", "ocr-1"}, {"Portal", "portal-2"}, {"ECommerce", "sklep-3"}};
  // Counts how many of the four credentials no longer give their clear text. The settings and the
  // mail file are read again at each call, because a kill may have stopped the change between
  // them.
  auto unreadable = [&] {
    // A fresh cipher over the passphrases the core folder holds now.
    const auto cipher = core::Aes::fromSettings();
    int n = 0;
    auto ini = settings();
    for (const auto& [section, clear] : keys) {
      const std::string key = std::string(section) == "Portal" ? "Klucz" : "Hasło";
      if (cipher->decrypt(ini->get(section, key)) != std::optional<std::string>(clear)) ++n;
    }
    auto google = core::IniFile::create();
    google->load(mail);
    if (cipher->decrypt(google->get("KontoGoogle", "Token")) !=
        std::optional<std::string>("token-4")) {
      ++n;
    }
    return n;
  };
  // Times a complete run, which gives the span within which a kill can still catch the tool at
  // work.
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(run("klucz " + dir).code, 0);
  const auto once =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0)
          .count();
  int kills = 20;
  // A value that is not a number reads as 0 and is raised to 1, so the loop runs at least once.
  if (const char* env = std::getenv("OPCJE_ZABICIA")) kills = std::clamp(std::atoi(env), 1, 100000);
  // The fixed seed repeats the same random numbers, but the delays still depend on the time
  // measured above.
  std::mt19937 random(2026);
  std::uniform_int_distribution<long> when(once / 10, once);
  int killed = 0, lost = 0, cutShort = 0;
  for (int i = 0; i < kills; ++i) {
    if (killedAfter({"klucz", company}, std::chrono::microseconds(when(random)))) ++killed;
    // A previous passphrase left in the file marks a change that was cut short. Such a state is
    // allowed; what counts is that the credentials can be read in it.
    if (!passphrase("PoprzednieHasło").empty()) ++cutShort;
    lost += unreadable();
  }
  std::printf("klucz: zabite %d z %d, przerwane zmiany %d, nieczytelne poświadczenia %d\n", killed,
              kills, cutShort, lost);
  // Without a single kill that landed, the zero below would prove nothing.
  EXPECT_GT(killed, 0);
  EXPECT_EQ(lost, 0);
  // An uninterrupted run has to pick up whatever the last kill left and drop the previous
  // passphrase.
  const Result last = run("klucz " + dir);
  ASSERT_EQ(last.code, 0) << last.all();
  EXPECT_EQ(passphrase("PoprzednieHasło"), "");
  EXPECT_EQ(unreadable(), 0);
  EXPECT_EQ(core::Aes(passphrase()).decrypt(settings()->get("Ocr", "Hasło")),
            std::optional<std::string>("ocr-1"));
}

// A credential set while `opcje klucz` is about to start: the set has
// encrypted it under the passphrase of that moment and waits for the
// settings file; it is stopped there while the change of passphrase runs to
// its end (dropping the old passphrase), then let go. What its save writes
// must still open under the passphrase the core folder keeps.
TEST_F(Cli, ACredentialEncryptedBeforeKluczAndSavedAfterItStaysReadable) {
  ASSERT_EQ(run("set " + dir + " OcrHaslo -", "ocr-1").code, 0);
  const std::string before = passphrase();
  ASSERT_FALSE(before.empty());
  // One pipe feeds the password to the child, the other brings back its messages.
  int in[2], err[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(err), 0);
  pid_t pid = -1;
  std::string said;
  {
    // Holding the settings file until the set waits for it: by then it has
    // encrypted the new value.
    core::IniFile holder;
    // The file stays locked for as long as this callback runs, so the child, started inside it,
    // can't save before the callback returns.
    holder.changeLocked(company / "Ustawienia.ini", [&](core::IniFile&) {
      pid = fork();
      if (pid == 0) {
        dup2(in[0], 0);
        dup2(err[1], 2);
        // After dup2 the child needs just its standard streams. A copy of the writing end of its
        // own input would keep that input from ever ending.
        for (int fd : {in[0], in[1], err[0], err[1]}) close(fd);
        const std::string folder = company.string();
        execl(OPCJE_CLI_PATH, OPCJE_CLI_PATH, "set", folder.c_str(), "ECommerceHaslo", "-",
              "--czekaj", "120", static_cast<char*>(nullptr));
        _exit(127);
      }
      // The parent gives up the ends that belong to the child; with err[1] still open here,
      // reading the messages would not come to an end when the child exits.
      close(in[0]);
      close(err[1]);
      ASSERT_EQ(write(in[1], "sklep-2\n", 8), 8);
      close(in[1]);
      char buf[512];
      ssize_t n;
      // The message may arrive in pieces, so the search is made in everything collected so far.
      // The loop also ends when the child closes its output, and the check below then fails.
      while (said.find("czekam") == std::string::npos && (n = read(err[0], buf, sizeof buf)) > 0) {
        said.append(buf, static_cast<std::size_t>(n));
      }
      ASSERT_NE(said.find("czekam"), std::string::npos) << said;
      ASSERT_EQ(kill(pid, SIGSTOP), 0);
      int status = 0;
      // WUNTRACED makes waitpid report a stopped child. Waiting for it here ensures that the child
      // stands still before the lock is released on return; otherwise it could save first and the
      // order under test would be lost.
      ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
      ASSERT_TRUE(WIFSTOPPED(status));
    });
  }
  // An assertion in the callback leaves just the callback, so the child is checked again here:
  // kill with -1 would address every process this user may signal.
  ASSERT_GT(pid, 0);
  const Result changed = run("klucz " + dir);
  // Resumed before the result of the change is checked, so that a failure doesn't leave a stopped
  // child behind. Its messages are then read to the end and the process is collected.
  kill(pid, SIGCONT);
  char buf[512];
  ssize_t n;
  while ((n = read(err[0], buf, sizeof buf)) > 0) said.append(buf, static_cast<std::size_t>(n));
  close(err[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_EQ(changed.code, 0) << changed.all();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
  const std::string now = passphrase();
  EXPECT_NE(now, before);
  EXPECT_EQ(passphrase("PoprzednieHasło"), "");
  const core::Aes cipher(now);
  auto ini = settings();
  // The child had the value encrypted under the passphrase of its start. To be readable now, it
  // must have been encrypted again at the save.
  EXPECT_EQ(cipher.decrypt(ini->get("ECommerce", "Hasło")), std::optional<std::string>("sklep-2"))
      << "the value saved after the change is under the passphrase kept";
  EXPECT_EQ(cipher.decrypt(ini->get("Ocr", "Hasło")), std::optional<std::string>("ocr-1"));
}

TEST_F(Cli, ValuesAreCheckedAgainstWhatTheOptionTakes) {
  struct Case {
    const char* name;
    const char* value;
    bool taken;
    const char* allowed;  // in the refusal
  };
  // The pairs sit on both sides of a limit, such as 100 and 101 for the compression. Values are
  // compared exactly, unlike names: foxcdx is refused. A year is taken only when the company has
  // its folder.
  const Case cases[] = {
      {"compoundDBE", "FOXCDX", true, ""},
      {"compoundDBE", "foxcdx", false, "\"DBFNTX\" albo \"FOXCDX\""},
      {"KsiegowoscWprowadzanieDokumentowDataSprzedazyWg", "obecnej daty", true, ""},
      {"KsiegowoscWprowadzanieDokumentowDataWplywuWg", "jutra", false,
       "\"daty dokumentu\", \"daty księgowania\", \"daty zdarzenia gospodarczego\" albo \"obecnej "
       "daty\""},
      {"OcrKompresja", "100", true, ""},
      {"OcrKompresja", "101", false, "liczba całkowita od 0 do 100"},
      {"OcrKompresja", "12.5", false, "liczba całkowita od 0 do 100"},
      {"TrybMenu", "0", false, "liczba całkowita od 1"},
      {"nLiczbaMiesiecyZaliczaniaPlacWprzod", "0", false, "liczba całkowita od 1"},
      {"RokKsiegowy", "2026", true, ""},
      {"RokKsiegowy", "2031", false, "firma nie ma folderu roku 2031"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " = " + c.value);
    const std::string before = testing_host::HostFixture::readFile(company / "Ustawienia.ini");
    const Result r = run("set " + dir + " " + c.name + " " + quote(c.value));
    if (c.taken) {
      EXPECT_EQ(r.code, 0) << r.all();
      EXPECT_EQ(run("get " + dir + " " + c.name).out, std::string(c.value) + "\n");
    } else {
      EXPECT_EQ(r.code, 4) << r.all();
      EXPECT_NE(r.err.find(c.allowed), std::string::npos) << r.err;
      // Compared as whole bytes, so even a harmless rewriting of the file by a refused set would
      // be noticed.
      EXPECT_EQ(testing_host::HostFixture::readFile(company / "Ustawienia.ini"), before);
    }
  }
  // describe needs no company folder, and it answers with the catalogue's spelling of the name,
  // not the one typed.
  const Result d = run("describe ocrkompresja");
  ASSERT_EQ(d.code, 0) << d.all();
  EXPECT_EQ(d.out,
            "Nazwa: OcrKompresja\nRodzaj: składowa opcji\nTyp: liczba\nWartość domyślna: 50\n"
            "Dozwolone wartości: liczba całkowita od 0 do 100\n"
            "Zapis: Ustawienia.ini, sekcja [Ocr], klucz Kompresja\n");
  EXPECT_NE(run("describe compoundDBE").out.find("sekcja [Rdzen], klucz CompoundDBE"),
            std::string::npos);
  EXPECT_NE(run("describe PortalKlucz").out.find("Wartość domyślna: (nie ustawione)"),
            std::string::npos);
  EXPECT_EQ(run("describe NieMaTakiej").code, 3);
}

TEST_F(Cli, ErrorsHaveClearMessagesAndExitCodes) {
  struct Case {
    std::string args;
    int code;
    const char* message;
  };
  const std::filesystem::path empty = root() / "pusty";
  // The codes form groups: 2 for wrong usage, 3 for an unknown option, 4 for a value or option
  // that can't be set, 5 for a missing folder, company or year. Internal names such as oAes and
  // Sql count as unknown.
  const Case cases[] = {
      {"", 2, "Użycie: opcje POLECENIE"},
      {"--help", 0, "show FOLDER_FIRMY"},
      {"--help", 0, "  7  plik ustawień zajęty"},
      {"--version", 0, "opcje " OPCJE_VERSION "\n"},
      {"show", 2, "Użycie: opcje show FOLDER_FIRMY"},
      {"get " + dir, 2, "brak argumentu NAZWA"},
      {"get " + dir + " A B", 2, "za dużo argumentów"},
      {"set --help", 0, "WARTOŚĆ \"-\""},
      {"show " + dir + " --bzdura", 2, "nieznana opcja --bzdura polecenia show"},
      {"show /nie/ma/takiego", 5, "Folder firmy nie istnieje: /nie/ma/takiego"},
      {"get " + dir + " NieMaTakiej", 3, "nieznana opcja: NieMaTakiej"},
      {"get " + dir + " oAes", 3, "nieznana opcja: oAes"},
      {"set " + dir + " TrybMenu abc", 4, "TrybMenu: oczekiwano liczby, podano \"abc\""},
      {"set " + dir + " UkryjCeneZakupu moze", 4, "oczekiwano wartości tak albo nie"},
      {"set " + dir + " Sql x", 3, "nieznana opcja: Sql"},
      {"set " + dir + " DrukarkaMaksEgzemplarzyNaRaz 3", 4, "nie jest zapisywana przez opcje"},
      {"set " + dir + " NumeracjaMiesiaca 1,2", 4, "oczekiwano 12 liczb"},
      {"set " + dir + " TrybMenu 2 --czekaj x", 2, "--czekaj"},
      {"nieznane", 2, "nieznane polecenie: nieznane"},
      {"set " + quote(empty.string()) + " TrybMenu 1", 5, "nie ma firmy"},
      {"show " + quote(empty.string()), 5, "opcje sample FOLDER"},
      {"show " + dir + " --rok 1999", 5, "nie ma roku księgowego 1999"},
      {"show " + dir + " --rok dwa", 2, "--rok: oczekiwano roku"},
  };
  const std::string before = testing_host::HostFixture::readFile(company / "Ustawienia.ini");
  ASSERT_TRUE(std::filesystem::create_directory(empty));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = run(c.args);
    EXPECT_EQ(r.code, c.code) << r.all();
    // Searched on both streams, because help is a success and an error message isn't, yet the
    // table holds both.
    EXPECT_NE(r.all().find(c.message), std::string::npos) << r.all();
  }
  EXPECT_EQ(testing_host::HostFixture::readFile(company / "Ustawienia.ini"), before)
      << "a refused change saves nothing";
  EXPECT_TRUE(std::filesystem::is_empty(empty))
      << "no settings file is made in a folder without a company";
}

TEST_F(Cli, TheYearIsTheOneAskedForElseTheSettingsFilesElseTheCurrentOne) {
  const int now = services::currentYear();
  const std::filesystem::path other = root() / "bez-roku";
  // Two years, so that the choice between them can be observed.
  services::makeSampleCompany(other, {{2020, now}, 5});
  const std::string at = quote(other.string());
  {
    auto ini = core::IniFile::create();
    ini->load(other / "Ustawienia.ini");
    ini->remove("Ustawienia", "RokKsiegowy");
    ini->save();
  }
  // No year in the settings file: the current one.
  Result r = run("set " + at + " StopkaFaktury " + quote("Dziękujemy"));
  ASSERT_EQ(r.code, 0) << r.out;
  // The invoice footer is kept in a text file of the year's folder, which shows which year the
  // tool really opened.
  EXPECT_TRUE(std::filesystem::exists(other / std::to_string(now) / "StopkaFaktury.txt"));
  auto ini = core::IniFile::create();
  ini->load(other / "Ustawienia.ini");
  EXPECT_EQ(ini->get("Ustawienia", "RokKsiegowy"), std::to_string(now));
  // A missing year must not turn into a section named after year 0 or after no year.
  for (const auto& section : ini->sections()) {
    EXPECT_NE(section, "RokKsięgowy0");
    EXPECT_NE(section, "RokKsięgowy");
  }
  r = run("show " + at);
  EXPECT_NE(r.out.find("RokKsiegowy = " + std::to_string(now) + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("/bez-roku/" + std::to_string(now) + "/\""), std::string::npos) << r.out;

  // --rok chooses; the year opened is the settings file's from then on.
  r = run("set " + at + " --rok 2020 UkryjCeneZakupu tak");
  ASSERT_EQ(r.code, 0) << r.out;
  // The set above stored 2020 together with its own option, so a get without --rok now opens that
  // year; the last line shows that --rok still overrides it.
  EXPECT_EQ(run("get " + at + " RokKsiegowy").out, "2020\n");
  EXPECT_EQ(run("get " + at + " KatalogDanych").out, (other / "2020").string() + "/\n");
  EXPECT_EQ(run("get " + at + " RokKsiegowy --rok " + std::to_string(now)).out,
            std::to_string(now) + "\n");
}

TEST_F(Cli, AFailedCopyToSqlSaysNothingWasCopiedAndLeavesNoDatabaseFile) {
  const std::filesystem::path file = root() / "firma.sqlite";
  const std::string target = " sqlite " + quote(file.string());
  {
    // Another program holds the goods table: the copy stops after FIRMA.
    auto towar = tables::DbfTable::open(tables::findTableFile(company / "2026", "TOWAR"));
    // The lock ends with this block, so the copy after it can succeed on the same target.
    ASSERT_TRUE(towar->lockFile());
    const Result r = run("do-sql " + dir + target);
    EXPECT_EQ(r.code, 1) << r.all();
    EXPECT_NE(r.err.find("jest używana przez innego użytkownika"), std::string::npos) << r.all();
    EXPECT_NE(r.err.find("nic nie skopiowano"), std::string::npos) << r.all();
    // The copy had already begun when it met the locked table, so the database and its lock file
    // must have been removed again.
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(std::filesystem::exists(file.string() + "-blokady"));
  }
  ASSERT_EQ(run("do-sql " + dir + target).code, 0);
  // A database that was there before a failed copy stays.
  const Result again = run("do-sql " + dir + target);
  // This copy fails because the target exists. Cleaning up must remove what the failed run made,
  // not a database from an earlier one.
  EXPECT_EQ(again.code, 1) << again.all();
  EXPECT_NE(again.err.find("nic nie skopiowano"), std::string::npos) << again.all();
  EXPECT_TRUE(std::filesystem::exists(file));
}

// Workstations running `opcje set` at once, each on a key of its own (or one
// on the OCR password): a fresh `opcje get` before each set must still show
// what that process set last. OPCJE_WSPOLBIEZNOSC="PROCESSES,SETS" sets the
// size (scripts/wspolbieznosc runs the long series).
std::optional<std::string> storedPassword(const std::filesystem::path& company) {
  // Depends on the host variable KatalogRdzenia for the passphrase, which the password test sets
  // first. A value that can't be decrypted gives no text and so counts as a lost password.
  auto ini = core::IniFile::create();
  ini->load(company / "Ustawienia.ini");
  return core::Aes::fromSettings()->decrypt(ini->get("Ocr", "Hasło"));
}

int concurrentSets(const std::filesystem::path& company, const std::string& dir, int processes,
                   int sets, bool password) {
  const char* const names[] = {
      "Nowosci",        "cBramkaMikroJpk", "ECommerceSklep", "ECommerceUri",
      "ECommerceLogin", "OcrDostawca",     "OcrLogin",       "cEMailDoKontakuPomocyTechnicznej"};
  return testing_host::inProcesses(processes, [&](int p) {
    int undone = 0;
    // In the password test worker 0 takes the OCR password and the others keep their own names, so
    // no two workers write the same option.
    const std::string name = password && p == 0 ? "OcrHaslo" : names[p % std::size(names)];
    for (int i = 0; i < sets; ++i) {
      const std::string value = "p" + std::to_string(p) + "-" + std::to_string(i);
      if (password && p == 0) {
        // The tool shows only whether a password is set: read it from the file.
        if (i > 0 && storedPassword(company) != "p0-" + std::to_string(i - 1)) ++undone;
        // 255 reports a command that failed, as distinct from a count of lost values.
        if (run("set " + dir + " OcrHaslo -", value).code != 0) return 255;
        continue;
      }
      if (i > 0) {
        const Result got = run("get " + dir + " " + name);
        const std::string last = "p" + std::to_string(p) + "-" + std::to_string(i - 1);
        if (got.code != 0) return 255;
        // In the password test the other workers read just to add load; the password alone is
        // counted.
        if (!password && got.out != last + "\n") ++undone;
      }
      if (run("set " + dir + " " + name + " " + value).code != 0) return 255;
    }
    return undone;
  });
}

std::pair<int, int> raceSize() {
  int processes = 6, sets = 6;
  if (const char* env = std::getenv("OPCJE_WSPOLBIEZNOSC")) {
    // Parts that can't be read keep their defaults: "4" gives 4 processes with 6 sets.
    std::sscanf(env, "%d,%d", &processes, &sets);
  }
  // At most 8 processes, as many as there are names, so none is used twice. With at most 250 sets
  // a worker can count 249 lost values, which stays clear of the 255 for a failed command.
  return {std::clamp(processes, 1, 8), std::clamp(sets, 1, 250)};
}

TEST_F(Cli, ConcurrentSetsOfDifferentKeysLoseNone) {
  const auto [processes, sets] = raceSize();
  const int undone = concurrentSets(company, dir, processes, sets, false);
  ASSERT_GE(undone, 0) << "every opcje get and set exited 0";
  int lost = undone;
  // Section and key of the first six names of concurrentSets, in the same order. Workers beyond
  // the sixth are covered by their own reads only.
  const char* const names[] = {"Nowosci", "BramkaMikroJPK", "Sklep", "Uri", "Login", "Dostawca"};
  const char* const sections[] = {"Inne", "JPK", "ECommerce", "ECommerce", "ECommerce", "Ocr"};
  auto ini = settings();
  for (int p = 0; p < processes && p < 6; ++p) {
    // The last value of a worker has no later get to check it, so it is looked up here. With 6
    // sets, worker 2 must have left "p2-5".
    const std::string last = "p" + std::to_string(p) + "-" + std::to_string(sets - 1);
    if (ini->get(sections[p], names[p]) != last) ++lost;
  }
  std::printf("opcje set: zmiany utracone %d z %d\n", lost, processes * sets);
  EXPECT_EQ(lost, 0);
}

TEST_F(Cli, APasswordSetSurvivesConcurrentSetsOfOtherKeys) {
  const auto [processes, sets] = raceSize();
  // The credential passphrase is the company's.
  host().set("KatalogRdzenia", (company / services::kCoreFolderName).string() + "/");
  // At least two processes, because the password needs another writer that could overwrite it with
  // an old copy.
  const int undone = concurrentSets(company, dir, std::max(processes, 2), sets, true);
  ASSERT_GE(undone, 0);
  // Adds the check of the final password, which no round of worker 0 has made.
  const int reverted =
      undone + (storedPassword(company) == "p0-" + std::to_string(sets - 1) ? 0 : 1);
  std::printf("opcje set: hasła cofnięte %d z %d\n", reverted, sets);
  EXPECT_EQ(reverted, 0);
}

// `opcje set` killed at random moments on a 1 MB settings file: the file is
// whole after every kill, and once the next save has run no temporary file
// is left. OPCJE_ZABICIA=N sets the number of kills.
TEST_F(Cli, KilledSetsLeaveTheFileWholeAndNothingBehind) {
  const std::filesystem::path file = company / "Ustawienia.ini";
  std::string other;
  for (int k = 0; k < 10000; ++k) {
    // About 100 bytes a key, so 10000 keys make roughly 1 MB. The size stretches the time of
    // writing and gives the kills something to interrupt.
    other += "Klucz" + std::to_string(k) + "=" + std::string(90, 'a' + k % 26) + "\r\n";
  }
  writeFile(file, readFile(file) + "[InnySkladnik]\r\n" + other);
  auto intact = [&] {
    auto ini = core::IniFile::create();
    ini->load(file);
    // Every 97th key, 104 in all, spread over the whole file, so a cut or mixed-up part is found
    // without checking each line. The year at the end covers the part the sample company wrote.
    for (int k = 0; k < 10000; k += 97) {
      if (ini->get("InnySkladnik", "Klucz" + std::to_string(k)) != std::string(90, 'a' + k % 26)) {
        return false;
      }
    }
    return ini->get("Ustawienia", "RokKsiegowy") == "2026";
  };
  int kills = 25;
  if (const char* env = std::getenv("OPCJE_ZABICIA")) kills = std::clamp(std::atoi(env), 1, 100000);
  // How long one set takes here, to kill inside that time. The first save
  // also fills in the keys the sample lacks, so the second is the one timed.
  ASSERT_EQ(run("set " + dir + " Nowosci przed").code, 0);
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(run("set " + dir + " Nowosci start").code, 0);
  const auto once =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0)
          .count();
  std::mt19937 random(12345);
  std::uniform_int_distribution<long> when(once / 8, once);
  int corrupt = 0, killed = 0;
  for (int i = 0; i < kills; ++i) {
    const std::string value = "v" + std::to_string(i);
    if (killedAfter({"set", company, "Nowosci", value}, std::chrono::microseconds(when(random)))) {
      ++killed;
    }
    // A killed set may leave either the old or the new value of Nowosci; intact looks at the rest
    // of the file, which has to be whole in both cases.
    if (!intact()) ++corrupt;
  }
  auto strays = [&] {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(company)) {
      if (e.path().filename().string().find(".tmp-") != std::string::npos) ++n;
    }
    return n;
  };
  // Only printed: a kill may leave a temporary file, and the next save has to clear it away.
  const int straysBefore = strays();
  ASSERT_EQ(run("set " + dir + " Nowosci koniec").code, 0);
  const int straysAfter = strays();
  std::printf(
      "zabite: %d z %d, uszkodzone pliki: %d, pliki tymczasowe: %d (po następnym zapisie: "
      "%d)\n",
      killed, kills, corrupt, straysBefore, straysAfter);
  EXPECT_GT(killed, 0) << "some kill landed before the set ended";
  EXPECT_EQ(corrupt, 0);
  EXPECT_EQ(straysAfter, 0);
  EXPECT_TRUE(intact());
  EXPECT_EQ(settings()->get("Inne", "Nowosci"), "koniec");
}

TEST_F(Cli, EveryCommandTakesHelpAndDoubleDashEndsOptions) {
  const std::filesystem::path cwd = std::filesystem::current_path();
  // The folder names below are relative, so the tool has to run inside the test's own directory.
  // The old directory is put back before the remaining commands.
  std::filesystem::current_path(root());
  for (const char* command : {"sample", "show", "get", "set", "unset", "describe", "do-sql",
                              "z-sql", "historia", "klucz"}) {
    SCOPED_TRACE(command);
    const Result r = run(std::string(command) + " --help");
    EXPECT_EQ(r.code, 0) << r.all();
    // The text must stand at the very beginning, with the name of the command asked about.
    EXPECT_EQ(r.out.rfind(std::string("Użycie: opcje ") + command, 0), 0u) << r.out;
    EXPECT_NE(r.out.find("Kody wyjścia:"), std::string::npos);
  }
  EXPECT_FALSE(std::filesystem::exists(root() / "--help")) << "sample --help made no company";
  // After "--" a value may start with a dash, and "--help" is a folder name.
  const Result made = run("sample -- --help");
  EXPECT_EQ(made.code, 0) << made.all();
  EXPECT_TRUE(std::filesystem::exists(root() / "--help" / "Ustawienia.ini"));
  std::filesystem::current_path(cwd);
  EXPECT_EQ(run("set " + dir + " cRachunekStopka -- --koniec--").code, 0);
  EXPECT_EQ(run("get " + dir + " cRachunekStopka").out, "--koniec--\n");
}

TEST_F(Cli, SystemErrorsReachTheUserInPolish) {
  // A company folder given where a file stands.
  const std::filesystem::path file = root() / "plik";
  // A path that leads through an ordinary file makes the system itself report an error, which the
  // tool has to translate and not pass on in English.
  std::ofstream(file) << "x";
  const Result r = run("sample " + quote((file / "firma").string()));
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.err.find("to nie jest folder"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("filesystem error"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Not a directory"), std::string::npos) << r.err;
}

TEST_F(Cli, ASettingsFileHeldByAnotherProgramIsWaitedForThenGivenUp) {
  const std::string before = testing_host::HostFixture::readFile(company / "Ustawienia.ini");
  const int fd = ::open((company / "Ustawienia.ini").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  struct flock fl {};
  // The zeroed start and length make the lock cover the whole file. An F_OFD_SETLK lock belongs to
  // this open file, so closing fd releases it.
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &fl), 0);
  const auto start = std::chrono::steady_clock::now();
  const Result r = run("set " + dir + " TrybMenu 2 --czekaj 1.5");
  const auto waited = std::chrono::steady_clock::now() - start;
  ::close(fd);
  // 7 stands for a busy settings file. The tool must say at first that it is waiting and at the
  // end that nothing was saved.
  EXPECT_EQ(r.code, 7) << r.all();
  EXPECT_NE(r.err.find("jest zajęty przez inny program; czekam"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("zmian nie zapisano"), std::string::npos) << r.err;
  // Giving up earlier than the 1.5 seconds asked for would be an error as well.
  EXPECT_GE(waited, std::chrono::milliseconds(1500));
  EXPECT_EQ(testing_host::HostFixture::readFile(company / "Ustawienia.ini"), before);
  // Released, the same change goes through.
  EXPECT_EQ(run("set " + dir + " TrybMenu 2 --czekaj 1.5").code, 0);
  EXPECT_EQ(settings()->get("Ustawienia", "TrybMenu"), "2");
}

TEST_F(Cli, CopyToSqlAndBackTakesBothSpellingsOfReplace) {
  const std::string db = quote((root() / "firma.db").string());
  const Result to = run("do-sql " + dir + " sqlite " + db);
  ASSERT_EQ(to.code, 0) << to.all();
  EXPECT_NE(to.out.find("2026 TOWAR: 5 rekordów\n"), std::string::npos) << to.out;
  EXPECT_NE(to.out.find("Skopiowano tabele firmy z folderu"), std::string::npos) << to.out;
  // The company already has tables, so copying back needs the user's explicit word; without it the
  // tool stops with 1.
  const Result refused = run("z-sql " + dir + " sqlite " + db);
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(refused.err.find("użyj --zastąp"), std::string::npos) << refused.err;
  // The spelling without the Polish letter is for keyboards and scripts that can't produce it.
  for (const char* option : {"--zastąp", "--zastap"}) {
    SCOPED_TRACE(option);
    const Result back = run("z-sql " + dir + " sqlite " + db + " " + option);
    EXPECT_EQ(back.code, 0) << back.all();
  }
  EXPECT_EQ(run("do-sql " + dir + " mysql x").code, 2);
}

}  // namespace

namespace {

// Writes the history file directly, so that a test can choose dates and add damaged lines that the
// tool itself would not produce.
class CliHistory : public Cli {
 protected:
  void write(const std::vector<core::JournalEntry>& entries, const std::string& extra = "") {
    std::ofstream f(core::ChangeJournal(company).file(), std::ios::binary | std::ios::app);
    for (const auto& e : entries) f << core::ChangeJournal::toLine(e) << "\n";
    f << extra;
  }
  static core::JournalEntry entry(const char* time, const char* where, const char* name,
                                  const char* before, const char* after) {
    // The fixed user, computer and program appear in the listing as jan@biuro-1 (okno opcji).
    return {time, "jan", "biuro-1", "okno opcji", {where, name, before, after}};
  }
};

TEST_F(CliHistory, ListsNewestFirstFilteredByNameAndDate) {
  write({entry("2026-03-01T10:00:00+01:00", "Sprzedaż", "Sprzedaż w cenach brutto", "nie", "tak"),
         entry("2026-06-15T12:30:00+02:00", "Ustawienia.ini [Ocr] Hasło", "OcrHaslo", "",
               "zmieniono"),
         entry("2026-12-24T08:00:00+01:00", "Ustawienia.ini [Dsv] Separator", "DsvSeparator", ";",
               ",")},
        "uszkodzony wiersz\n");
  const Result all = run("historia " + dir);
  ASSERT_EQ(all.code, 0) << all.out;
  const std::size_t dsv = all.out.find("DsvSeparator");
  const std::size_t ocr = all.out.find("OcrHaslo: zmieniono");
  const std::size_t brutto = all.out.find("Sprzedaż w cenach brutto: „nie” → „tak”");
  ASSERT_NE(dsv, std::string::npos) << all.out;
  ASSERT_NE(ocr, std::string::npos) << all.out;
  ASSERT_NE(brutto, std::string::npos) << all.out;
  // The entries were written oldest first, so rising positions here prove that the tool turns the
  // order round.
  EXPECT_LT(dsv, ocr);
  EXPECT_LT(ocr, brutto);
  EXPECT_NE(all.out.find("2026-12-24 08:00:00 +01:00  jan@biuro-1 (okno opcji)"),
            std::string::npos);
  // The damaged text is the fourth line, after three entries. It is named on standard error and
  // the other three are still listed.
  EXPECT_NE(all.err.find("Pominięto uszkodzony wiersz 4 pliku HistoriaZmian.jsonl."),
            std::string::npos);

  // Both ends of the range count: the change made at 10:00 on 1 March is found with --do
  // 2026-03-01. Starting from 2 March leaves nothing under the name brutto.
  const Result named = run("historia " + dir + " brutto --od 2026-01-01 --do 2026-03-01");
  ASSERT_EQ(named.code, 0) << named.out;
  EXPECT_NE(named.out.find("Sprzedaż w cenach brutto"), std::string::npos);
  EXPECT_EQ(named.out.find("DsvSeparator"), std::string::npos);
  const Result none = run("historia " + dir + " brutto --od 2026-03-02");
  EXPECT_NE(none.out.find("Brak zmian do pokazania."), std::string::npos) << none.out;
}

TEST_F(CliHistory, ASetIsRecordedWithTheCommandLineAsItsProgram) {
  // The sample's settings file lacks the keys of other components: the
  // first save writes them, and that is recorded too.
  ASSERT_EQ(run("set " + dir + " OcrKompresja 41").code, 0);
  // With the history removed, the two sets that follow are its only entries, which is what the
  // count of two lines at the end relies on.
  std::filesystem::remove(core::ChangeJournal(company).file());
  ASSERT_EQ(run("set " + dir + " OcrKompresja 42").code, 0);
  ASSERT_EQ(run("set " + dir + " OcrHaslo -", "tajne-haslo").code, 0);
  const Result r = run("historia " + dir);
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("(wiersz poleceń)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Ustawienia.ini [Ocr] Kompresja: OcrKompresja: „"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("„41” → „42”"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("OcrHaslo: zmieniono"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("tajne-haslo"), std::string::npos);
  EXPECT_LT(r.out.find("OcrHaslo"), r.out.find("OcrKompresja")) << "newest first";
  const Result json = run("historia " + dir + " --json 2>/dev/null");
  EXPECT_EQ(std::count(json.out.begin(), json.out.end(), '\n'), 2) << json.out;
}

TEST_F(CliHistory, JsonForScriptsAndBadArguments) {
  write({entry("2026-03-01T10:00:00+01:00", "Sprzedaż", "Sprzedaż w cenach brutto", "nie", "tak"),
         entry("2026-03-02T10:00:00+01:00", "Sprzedaż", "Sprzedaż w cenach brutto", "tak", "nie")});
  const Result r = run("historia " + dir + " --json 2>/dev/null");
  ASSERT_EQ(r.code, 0) << r.out;
  std::istringstream lines(r.out);
  std::vector<core::JournalEntry> read;
  // Each output line is one entry and is read back with the journal's own parser, so the JSON
  // keeps the form of the history file.
  for (std::string line; std::getline(lines, line);) {
    core::JournalEntry e;
    ASSERT_TRUE(core::ChangeJournal::fromLine(line, e)) << line;
    read.push_back(e);
  }
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].time, "2026-03-02T10:00:00+01:00") << "newest first";
  struct Case {
    const char* args;
    int code;
    const char* told;
  };
  // Month 13 has the right shape but is no date, --do lacks its value, and --kolor doesn't exist;
  // all three are wrong usage and give 2.
  const Case cases[] = {
      {" --od 2026-13-01", 2, "--od wymaga daty w postaci RRRR-MM-DD"},
      {" --do", 2, "--do wymaga wartości DATA"},
      {" --kolor", 2, "nieznana opcja --kolor"},
  };
  for (const Case& c : cases) {
    const Result bad = run("historia " + dir + c.args);
    EXPECT_EQ(bad.code, c.code) << c.args;
    EXPECT_NE(bad.err.find(c.told), std::string::npos) << bad.all();
  }
  EXPECT_EQ(run("historia " + quote((company / "brak").string())).code, 5);
}

}  // namespace
